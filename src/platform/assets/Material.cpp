/*
 * Converts materials between JSON bytes and Data, and keeps a live material's shader name and
 * bound shader in step. Decode validates the whole document before a Material exists, so the
 * constructor only has to look up the shader by name. Later changes go through the setters, which
 * touch memory only; Encode turns Data back into text.
 */
#include "platform/assets/Material.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/core/Exception.h"

namespace engine {

namespace {

const nlohmann::json& Parameters(const nlohmann::json& document, const char* key) {
    // Static because the function returns a reference, which must outlive the call when the key is
    // absent.
    static const nlohmann::json kNone = nlohmann::json::object();
    // Needed before the lookup below: operator[] on a const JSON object must not be given a
    // missing key.
    if (!document.contains(key)) {
        return kNone;
    }
    const nlohmann::json& parameters = document[key];
    if (!parameters.is_object()) {
        throw Exception(std::string("malformed material: \"") + key + "\" is not an object");
    }
    return parameters;
}

std::int32_t WholeNumber(const std::string& name, const nlohmann::json& value) {
    // A value that is not a number becomes NaN, so the one test below rejects it together with
    // fractions and values out of range: 3.0 passes as 3, while 2.5 and 2147483648 throw. The
    // range must be checked before the cast, which is undefined for a double that does not fit.
    const double number = value.is_number() ? value.get<double>() : std::nan("");
    if (!std::isfinite(number) || std::trunc(number) != number ||
        number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max()) {
        throw Exception("malformed material: integer parameter " + name + " is " + value.dump());
    }
    return static_cast<std::int32_t>(number);
}

}  // namespace

Material::Data Material::Decode(std::vector<std::uint8_t> bytes) {
    // With exceptions turned off, a syntax error yields a discarded value, reported below as the
    // engine's own Exception.
    const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        throw Exception("malformed material: not a JSON object");
    }
    if (!document.contains("shader") || !document["shader"].is_string()) {
        throw Exception("malformed material: no shader name");
    }
    Data data{document["shader"].get<std::string>(), {}, {}};
    for (const auto& [name, value] : Parameters(document, "floats").items()) {
        if (!value.is_number()) {
            throw Exception("malformed material: float parameter " + name + " is " + value.dump());
        }
        data.floats.emplace(name, value.get<float>());
    }
    for (const auto& [name, value] : Parameters(document, "ints").items()) {
        data.ints.emplace(name, WholeNumber(name, value));
    }
    return data;
}

std::string Material::Encode(const Data& data) {
    // Both parameter objects are written even when empty, and Decode accepts them as such.
    nlohmann::json document{
        {"shader", data.shader}, {"floats", nlohmann::json::object()}, {"ints", nlohmann::json::object()}};
    for (const auto& [name, value] : data.floats) {
        document["floats"][name] = value;
    }
    for (const auto& [name, value] : data.ints) {
        document["ints"][name] = value;
    }
    return document.dump();
}

// m_shader is looked up from m_data.shader, not from the moved-from argument; this relies on
// m_data being declared first.
Material::Material(Data data) : m_data(std::move(data)), m_shader(Shader::Find(m_data.shader)) {}

Material::Material(std::string shaderName) : Material(Data{std::move(shaderName), {}, {}}) {}

void Material::SetShaderName(std::string name) {
    m_data.shader = std::move(name);
    m_shader = Shader::Find(m_data.shader);
}

void Material::SetShader(Shader& shader) {
    // The name comes from the shader itself and no registry lookup takes place, so this binds
    // exactly the object given.
    m_data.shader = shader.GetName();
    m_shader = &shader;
}

float Material::GetFloat(std::string_view name) const {
    const auto found = m_data.floats.find(name);
    // A stored 0 and a missing parameter look alike here; HasFloat tells them apart.
    return found == m_data.floats.end() ? 0.0f : found->second;
}

void Material::SetFloat(std::string_view name, float value) {
    m_data.floats.insert_or_assign(std::string(name), value);
}

std::int32_t Material::GetInt(std::string_view name) const {
    const auto found = m_data.ints.find(name);
    return found == m_data.ints.end() ? 0 : found->second;
}

void Material::SetInt(std::string_view name, std::int32_t value) {
    m_data.ints.insert_or_assign(std::string(name), value);
}

}  // namespace engine
