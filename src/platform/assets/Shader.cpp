/*
 * Keeps a process-wide table of shaders by name and runs their kernels over pixels. Register fills
 * the table, Find searches it, and Apply checks for a kernel and a matching buffer size before it
 * calls the kernel.
 */
#include "platform/assets/Shader.h"

#include <map>
#include <memory>

#include "platform/core/Exception.h"

namespace engine {

namespace {

std::map<std::string, std::unique_ptr<Shader>, std::less<>>& Registry() {
    static auto* shaders = new std::map<std::string, std::unique_ptr<Shader>, std::less<>>();  // never freed
    return *shaders;
}

}  // namespace

Shader& Shader::Register(std::string name, Kernel kernel) {
    auto& shaders = Registry();
    auto found = shaders.find(name);
    if (found == shaders.end()) {
        auto shader = std::make_unique<Shader>(Passkey{}, name);
        found = shaders.emplace(std::move(name), std::move(shader)).first;
    }
    // A known name keeps its Shader object and only the kernel changes, so references handed out
    // earlier draw with the new one; an empty kernel makes the shader unsupported again.
    found->second->m_kernel = std::move(kernel);
    return *found->second;
}

Shader* Shader::Find(std::string_view name) {
    auto& shaders = Registry();
    const auto found = shaders.find(name);
    return found == shaders.end() ? nullptr : found->second.get();
}

void Shader::Apply(const Material& material, std::span<std::uint8_t> rgba, std::int32_t width,
                   std::int32_t height) const {
    if (!IsSupported()) {
        throw Exception("shader " + m_name + " is not supported: it has no kernel");
    }
    // Signs are tested first, as a negative size would turn huge in the cast. A 2 x 3 image needs
    // 24 bytes.
    if (width < 0 || height < 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        throw Exception("shader " + m_name + ": " + std::to_string(rgba.size()) + " bytes are not " +
                        std::to_string(width) + " x " + std::to_string(height) + " RGBA pixels");
    }
    m_kernel(material, rgba, width, height);
}

}  // namespace engine
