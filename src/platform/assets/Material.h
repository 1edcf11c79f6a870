#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetKind.h"
#include "platform/assets/Shader.h"
#include "platform/scene/Ref.h"
#include "platform/assets/Asset.h"

namespace engine {

// A material: the name of the shader that draws with it, that shader once bound (Shader), and its
// named float and integer parameters. A material is bound to the shader of its name registered
// when it is made; with none registered it keeps the name alone, and SetShader binds it later. In a
// bundle it is the JSON document
//   {"shader": "Blur", "floats": {"_Radius": 2.5}, "ints": {"_Iterations": 3}}
// ("floats" and "ints" may be left out). A material loaded from a bundle is owned by that bundle
// (see AssetBundle) and shared by everyone who loads it; main thread only.
class Material final : public Asset {
public:
    struct Data {
        std::string shader;
        std::map<std::string, float, std::less<>> floats;
        std::map<std::string, std::int32_t, std::less<>> ints;
    };
    static constexpr AssetKind kKind = AssetKind::Material;
    // Throws engine::Exception for text that is not such a document: no shader name, a parameter
    // that is not a number, an integer parameter with a fraction or outside 32 bits.
    static Data Decode(std::vector<std::uint8_t> bytes);
    // The document Decode reads.
    static std::string Encode(const Data& data);

    explicit Material(Data data);
    explicit Material(std::string shaderName);

    const std::string& ShaderName() const { return m_data.shader; }
    // Renames the shader and binds the one registered under the new name, or none.
    void SetShaderName(std::string name);
    // Null while no shader of the material's name is bound.
    Shader* GetShader() const { return m_shader.Get(); }
    // Binds `shader` and takes its name.
    void SetShader(Shader& shader);

    bool HasFloat(std::string_view name) const { return m_data.floats.contains(name); }
    // 0 for a parameter that was never set.
    float GetFloat(std::string_view name) const;
    void SetFloat(std::string_view name, float value);

    bool HasInt(std::string_view name) const { return m_data.ints.contains(name); }
    std::int32_t GetInt(std::string_view name) const;
    void SetInt(std::string_view name, std::int32_t value);

private:
    Data m_data;
    Ref<Shader> m_shader;
};

}  // namespace engine
