#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/scene/Object.h"

namespace engine {

class Material;

// A shader, known by its name: materials name the shader that draws with them and are bound to it
// when it is registered (Material). keel draws on the CPU, so a shader is supported when it has a
// kernel: a function that shades RGBA8 pixels in place with a material's parameters. A shader
// registered without one (a name the game knows of but this build cannot draw) is found but not
// supported.
//
// The registry is process-wide and never forgets a shader, so a Ref<Shader> stays valid; a second
// registration of a name replaces its kernel. Main thread only.
class Shader final : public Object {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    using Kernel = std::function<void(const Material& material, std::span<std::uint8_t> rgba, std::int32_t width,
                                      std::int32_t height)>;

    static Shader& Register(std::string name, Kernel kernel = {});
    // The registered shader of that name; null when there is none.
    static Shader* Find(std::string_view name);

    Shader(Passkey, std::string name) : m_name(std::move(name)) {}

    const std::string& GetName() const { return m_name; }
    bool IsSupported() const { return static_cast<bool>(m_kernel); }
    // Shades `rgba` (width x height pixels of 4 bytes). Throws engine::Exception when the shader is
    // not supported or the pixels do not match the size.
    void Apply(const Material& material, std::span<std::uint8_t> rgba, std::int32_t width, std::int32_t height) const;

private:
    std::string m_name;
    Kernel m_kernel;
};

}  // namespace engine
