/*
 * Builds the name and address that belong to a record's detached signature and turns
 * ModuleSignature's yes or no into an Outcome. Check does not ask IsRequired; the caller decides
 * whether a signature is needed at all.
 */
#include "update/RecordSignature.h"

#include "platform/host/Application.h"
#include "platform/modules/ModuleSignature.h"

bool RecordSignature::IsRequired(const engine::Application& application) {
    return application.SettingBool("requireSignedRecords", false);
}

std::string RecordSignature::SignedName(std::string_view address) {
    const std::size_t slash = address.find_last_of('/');
    return std::string(slash == std::string_view::npos ? address : address.substr(slash + 1));
}

std::string RecordSignature::SignatureAddress(std::string_view address) {
    return std::string(address) + std::string(kSuffix);
}

engine::Outcome<> RecordSignature::Check(std::string_view address, std::span<const std::uint8_t> record,
                                         std::span<const std::uint8_t> signature,
                                         const std::vector<std::string>& trustedKeys) {
    if (engine::ModuleSignature::Verify(SignedName(address), record, signature, trustedKeys)) {
        return engine::Success();
    }
    return engine::Failure{std::string(address) + ": its signature " + SignatureAddress(address) +
                           " does not verify under any key of app.json \"moduleKeys\" (" +
                           std::to_string(signature.size()) + " bytes)"};
}
