/*
 * Reads a record file, signs its bytes through ModuleSigner under the name RecordSignature derives
 * from the path, and writes the signature to the address derived from the same path.
 */
#include "publisher/RecordSigner.h"

#include <cstdint>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/files/DurableFile.h"
#include "platform/files/InputFile.h"
#include "publisher/ModuleSigner.h"
#include "update/RecordSignature.h"

namespace engine {

void RecordSigner::SignBeside(const std::filesystem::path& record, std::string_view privateKey) {
    const Outcome<std::vector<std::uint8_t>> bytes = InputFile::ReadBytes(record);
    // Nothing has been written yet if reading or signing fails, so an existing signature file
    // stays as it was.
    if (!bytes.IsSuccess()) {
        throw Exception(bytes.GetError());
    }
    const std::vector<std::uint8_t> signature =
        ModuleSigner::Sign(RecordSignature::SignedName(record.string()), bytes.GetValue(), privateKey);
    DurableFile::Write(RecordSignature::SignatureAddress(record.string()), signature);
}

}  // namespace engine
