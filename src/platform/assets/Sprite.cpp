/*
 * Reads and writes a sprite's JSON document and pairs it with its texture. Decode parses the
 * layout, reads the texture it names from the source and checks the rectangle against the
 * texture's size; the decoded texture then travels inside the Sprite. OnKept passes it to the
 * bundle's table and keeps a Ref to the texture the table returns, so GetTexture has nothing to
 * give before that call.
 */
#include "platform/assets/Sprite.h"

#include <cmath>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/assets/AssetSource.h"
#include "platform/assets/LoadedAssetTable.h"
#include "platform/core/Exception.h"

namespace engine {

namespace {

// Never returns, so the code after a failed check can use the checked value without a branch of
// its own.
[[noreturn]] void Fail(const std::string& why) {
    throw Exception("malformed sprite: " + why);
}

// A number a float holds; nothing for anything else (a cast of a larger double is undefined).
std::optional<float> AsFloat(const nlohmann::json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    const double number = value.get<double>();
    // For example, 1e39 is a finite double but lies above the float limit of about 3.4e38, so it
    // gives nothing.
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
        return std::nullopt;
    }
    return static_cast<float>(number);
}

// N finite numbers under `key`, or `fallback` when the member is absent.
template <std::size_t N>
std::array<float, N> Numbers(const nlohmann::json& document, const char* key, std::array<float, N> fallback) {
    // Only an absent member takes the fallback; one that is present but null is not an array and
    // fails.
    const auto found = document.find(key);
    if (found == document.end()) {
        return fallback;
    }
    if (!found->is_array() || found->size() != N) {
        Fail(std::string("\"") + key + "\" must be " + std::to_string(N) + " numbers, not " + found->dump());
    }
    std::array<float, N> numbers{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<float> number = AsFloat((*found)[i]);
        if (!number) {
            Fail(std::string("\"") + key + "\" must be " + std::to_string(N) + " numbers, not " + found->dump());
        }
        numbers[i] = *number;
    }
    return numbers;
}

// Refusing unknown members catches a misspelt optional key, which would otherwise quietly leave
// the default in force.
void CheckMembers(const nlohmann::json& document) {
    for (const auto& [key, value] : document.items()) {
        if (key != "texture" && key != "rect" && key != "pivot" && key != "border" && key != "pixelsPerUnit") {
            Fail("unknown member \"" + key + "\"");
        }
    }
}

}  // namespace

Sprite::Layout Sprite::ParseLayout(const std::vector<std::uint8_t>& bytes) {
    const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        Fail("not a JSON object");
    }
    CheckMembers(document);
    if (!document.contains("texture") || !document["texture"].is_string() || document["texture"].empty()) {
        Fail("no texture name");
    }
    // Numbers would turn an absent rectangle into four zeros, so its absence is reported here
    // under its own message.
    if (!document.contains("rect")) {
        Fail("no \"rect\"");
    }
    Layout layout;
    layout.texture = document["texture"].get<std::string>();
    const auto rect = Numbers<4>(document, "rect", {});
    layout.rect = {rect[0], rect[1], rect[2], rect[3]};
    if (!(layout.rect.width > 0 && layout.rect.height > 0)) {
        Fail("the rectangle is empty");
    }
    layout.pivot = Numbers<2>(document, "pivot", layout.pivot);
    const auto border = Numbers<4>(document, "border", {});
    layout.border = {border[0], border[1], border[2], border[3]};
    // Opposite borders may meet but not overlap: on a rectangle 32 wide, left 16 and right 16
    // pass, while 16 and 17 fail.
    if (border[0] < 0 || border[1] < 0 || border[2] < 0 || border[3] < 0 ||
        layout.border.left + layout.border.right > layout.rect.width ||
        layout.border.bottom + layout.border.top > layout.rect.height) {
        Fail("the border does not fit the rectangle");
    }
    if (document.contains("pixelsPerUnit")) {
        // A value that is not a number, or is too large for a float, becomes 0 and so fails the
        // positive check below; an absent member keeps the default of 100.
        layout.pixelsPerUnit = AsFloat(document["pixelsPerUnit"]).value_or(0.0f);
    }
    if (!(layout.pixelsPerUnit > 0)) {
        Fail("pixelsPerUnit must be a positive number");
    }
    return layout;
}

Sprite::Data Sprite::Decode(std::vector<std::uint8_t> bytes, const AssetSource& source) {
    Layout layout = ParseLayout(bytes);
    std::optional<std::vector<std::uint8_t>> png = source.ReadAsset(layout.texture, AssetKind::Texture);
    if (!png) {
        Fail("no texture \"" + layout.texture + "\" in the bundle");
    }
    Texture2D::Data texture = Texture2D::Decode(std::move(*png));
    const Rect& rect = layout.rect;
    // The rectangle may touch the texture's far edges: x 96 with width 32 fits a texture 128 wide.
    if (rect.x < 0 || rect.y < 0 || rect.x + rect.width > static_cast<float>(texture.width) ||
        rect.y + rect.height > static_cast<float>(texture.height)) {
        Fail("the rectangle " + nlohmann::json{rect.x, rect.y, rect.width, rect.height}.dump() +
             " reaches outside the texture \"" + layout.texture + "\" (" + std::to_string(texture.width) + " x " +
             std::to_string(texture.height) + ")");
    }
    return {std::move(layout), std::move(texture)};
}

// Writes all five members, defaults included, with the border in the left, bottom, right, top
// order that ParseLayout reads.
std::string Sprite::Encode(const Layout& layout) {
    const Rect& rect = layout.rect;
    const Border& border = layout.border;
    return nlohmann::json{{"texture", layout.texture},
                          {"rect", {rect.x, rect.y, rect.width, rect.height}},
                          {"pivot", layout.pivot},
                          {"border", {border.left, border.bottom, border.right, border.top}},
                          {"pixelsPerUnit", layout.pixelsPerUnit}}
        .dump();
}

Sprite::Sprite(Data data) : m_layout(std::move(data.layout)), m_decodedTexture(std::move(data.texture)) {}

// Does its work once: after the first call there is no decoded texture left and later calls return
// at once.
void Sprite::OnKept(LoadedAssetTable& table) {
    if (!m_decodedTexture) {
        return;
    }
    // The table may answer with a texture already loaded under this name, so the Ref is taken from
    // its reply and not from the object made here. The cast relies on the Texture2D type given as
    // part of the key.
    Asset& texture = table.Keep(typeid(Texture2D), m_layout.texture,
                                std::make_unique<Texture2D>(std::move(*m_decodedTexture)));
    // Moving the data out leaves the optional engaged, so without this reset a second call would
    // offer a texture made from moved-from data.
    m_decodedTexture.reset();
    m_texture = static_cast<Texture2D*>(&texture);
}

}  // namespace engine
