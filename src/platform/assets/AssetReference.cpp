/*
 * Turns asset references in documents into checked names and back, and finds the bundle that a
 * reference means. Parse throws on a malformed value, while FindBundle and ReportMissing only
 * report to the resolver, so a well-formed reference to something absent does not stop the
 * reading. The bundle scope comes from the resolver on both the reading and the writing side.
 */
#include "platform/assets/AssetReference.h"

#include "platform/assets/BundleScope.h"
#include "platform/core/Exception.h"

namespace engine {

namespace {

// An absent key and an empty text both come back empty, but a present null is not a string and
// throws.
std::string OptionalText(const nlohmann::json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end()) {
        return {};
    }
    if (!found->is_string()) {
        throw Exception(std::string("the asset reference's \"") + key + "\" must be a text, not " + found->dump());
    }
    return found->get<std::string>();
}

std::string Describe(const AssetReference& reference, AssetKind kind) {
    return std::string(AssetKindKey(kind)) + " '" + reference.asset + "'";
}

}  // namespace

AssetReference AssetReference::Parse(const nlohmann::json& json, AssetKind kind) {
    if (!json.is_object() || !json.contains("asset")) {
        throw Exception("an asset reference must be an object {\"asset\": NAME, ...}, not " + json.dump());
    }
    AssetReference reference{OptionalText(json, "asset"), OptionalText(json, "bundle")};
    // The key is known to be present here, so this catches {"asset": ""}.
    if (reference.asset.empty()) {
        throw Exception("the asset reference names no asset");
    }
    const std::string kindKey = OptionalText(json, "kind");
    if (!kindKey.empty() && kindKey != AssetKindKey(kind)) {
        throw Exception("the asset reference to '" + reference.asset + "' is of kind '" + kindKey + "', the field takes '" +
                        std::string(AssetKindKey(kind)) + "'");
    }
    // Refusing unknown members makes a misspelt "bundle" fail here; ignored, it would leave the
    // bundle name empty and the asset would be sought in the document's own bundle.
    for (const auto& [key, value] : json.items()) {
        if (key != "asset" && key != "kind" && key != "bundle") {
            throw Exception("the asset reference to '" + reference.asset + "' has an unknown member '" + key + "'");
        }
    }
    return reference;
}

nlohmann::json AssetReference::Write(const Asset* asset, AssetKind kind, const ReferenceResolver& resolver) {
    if (asset == nullptr || asset->PathInBundle().empty()) {
        // The null pointer converts to a JSON null, which reads back as an empty field.
        return nullptr;
    }
    nlohmann::json json{{"asset", asset->PathInBundle()}, {"kind", AssetKindKey(kind)}};
    const auto* scope = dynamic_cast<const BundleScope*>(resolver.Scope());
    const AssetBundle* bundle = asset->GetBundle();
    // With no BundleScope, no bundle counts as the document's own, so any non-empty list name is
    // written.
    if (bundle != nullptr && !bundle->ListName().empty() && (scope == nullptr || !scope->IsOwn(*bundle))) {
        json["bundle"] = bundle->ListName();
    }
    return json;
}

nlohmann::json AssetReference::WriteKept(std::size_t key) { return {{"kept", key}}; }

std::optional<std::size_t> AssetReference::KeptKey(const nlohmann::json& json) {
    // The single-member test keeps the forms apart: {"kept": 3} gives 3, while {"kept": 3,
    // "asset": "a"} and {"kept": -1} give nothing.
    const auto found = json.is_object() && json.size() == 1 ? json.find("kept") : json.end();
    if (found == json.end() || !found->is_number_unsigned()) {
        return std::nullopt;
    }
    return found->get<std::size_t>();
}

AssetBundle* AssetReference::FindBundle(AssetKind kind, const ReferenceResolver& resolver) const {
    const auto* scope = dynamic_cast<const BundleScope*>(resolver.Scope());
    // An empty bundle name is passed on as it is; a missing scope and a failed lookup both end in
    // the report below.
    AssetBundle* found = scope == nullptr ? nullptr : scope->Find(bundle);
    if (found == nullptr) {
        resolver.ReportUnresolved(Describe(*this, kind) + (bundle.empty() ? std::string(": the document has no bundle")
                                                                           : ": bundle '" + bundle + "' is not loaded"));
    }
    return found;
}

void AssetReference::ReportMissing(AssetKind kind, const ReferenceResolver& resolver) const {
    resolver.ReportUnresolved(Describe(*this, kind) + ": not in bundle '" + (bundle.empty() ? "(its own)" : bundle) + "'");
}

}  // namespace engine
