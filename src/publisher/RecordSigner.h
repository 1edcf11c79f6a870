#pragma once

#include <filesystem>
#include <string_view>

namespace engine {

// The publisher's side of record signatures (update/RecordSignature verifies them on the device):
// writes the detached signature of a version record beside it. Stateless; safe from any thread.
class RecordSigner {
public:
    // Signs the bytes of `record` under its file name with the 64-hex-digit Ed25519 `privateKey` and
    // writes the 64 bytes durably to RECORD.sig, replacing an older one. Throws engine::Exception for
    // an unreadable record, a malformed key or a failed write, naming the file.
    static void SignBeside(const std::filesystem::path& record, std::string_view privateKey);
};

}  // namespace engine
