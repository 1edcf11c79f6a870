#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetKind.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Ref.h"

namespace engine {

// A component field Ref<T> of an asset type, in a scene or template document:
//   {"asset": "icons/hero_bg", "kind": "texture", "bundle": "ui/common.jpg"}
// "asset" is the asset's name in its bundle (folders included, no suffix); "kind" (optional) must
// be the field type's kind (AssetKindKey); "bundle" (optional) is the list name of the bundle that
// holds it, the document's own bundle when left out. null is an empty field.
//
// Reading, the reference resolves in the document's BundleScope; a reference that is well formed
// but names a bundle or an asset that is not there leaves the field empty and is reported (the
// document is still built). A value of another shape is an error, which fails the document.
// Writing, an asset of the document's own bundle is written without "bundle", and an asset made
// in code (with no name) as null.
//
// Include this header in the source file that registers a component with such a field.
struct AssetReference {
    std::string asset;
    std::string bundle;

    // Throws engine::Exception for a value that is not such an object, or of another kind.
    static AssetReference Parse(const nlohmann::json& json, AssetKind kind);
    static nlohmann::json Write(const Asset* asset, AssetKind kind, const ReferenceResolver& resolver);
    // Within a live copy, an asset is carried over as it is, as {"kept": KEY} (ReferenceResolver::
    // Keep); KeptKey reads such a value back and is empty for every other one.
    static nlohmann::json WriteKept(std::size_t key);
    static std::optional<std::size_t> KeptKey(const nlohmann::json& json);

    // The bundle the reference names in the resolver's scope; null, reported, when there is none.
    AssetBundle* FindBundle(AssetKind kind, const ReferenceResolver& resolver) const;
    void ReportMissing(AssetKind kind, const ReferenceResolver& resolver) const;
};

template <BundleAsset T>
struct FieldCodec<Ref<T>> {
    static nlohmann::json Read(const Ref<T>& value, const ReferenceResolver& resolver) {
        if (value) {
            if (const auto key = resolver.Keep(*value.Get())) {
                return AssetReference::WriteKept(*key);
            }
        }
        return AssetReference::Write(value.Get(), T::kKind, resolver);
    }
    static void Write(Ref<T>& value, const nlohmann::json& json, const ReferenceResolver& resolver) {
        value = nullptr;
        if (json.is_null()) {
            return;
        }
        if (const auto key = AssetReference::KeptKey(json)) {
            value = dynamic_cast<T*>(resolver.Kept(*key));
            return;
        }
        const AssetReference reference = AssetReference::Parse(json, T::kKind);
        AssetBundle* bundle = reference.FindBundle(T::kKind, resolver);
        if (bundle == nullptr) {
            return;
        }
        value = bundle->LoadAsset<T>(reference.asset);
        if (!value) {
            reference.ReportMissing(T::kKind, resolver);
        }
    }
};

}  // namespace engine
