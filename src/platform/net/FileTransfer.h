#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive/ZipReader.h"

namespace engine {

class WebResponse;

// A read of a local file or of one entry of a zip archive, feeding a WebResponse. Addresses:
// file://PATH, a plain PATH, jar:file://PATH (the file) and jar:file://PATH!/ENTRY (the entry
// ENTRY of the zip archive PATH). The text after the scheme is the path as it stands: nothing is
// percent-decoded, because callers build these addresses by joining a header and a path.
// Created, stepped and destroyed on the network thread; one chunk per Step(), so a large file
// neither holds up other transfers nor delays an abort.
class FileTransfer {
public:
    FileTransfer(std::string address, std::shared_ptr<WebResponse> response);

    // Reads the next chunk; false once the response is finished (read, failed or aborted).
    bool Step();
    WebResponse& Response() const { return *m_response; }

private:
    bool Open();
    bool ReadNext();
    bool OpenFile(const std::string& path);
    bool OpenEntry(const std::string& path, const std::string& entry);
    // Bytes read into m_chunk; -1 on a read error (reported through the response).
    std::int64_t ReadChunk();

    std::string m_address;
    std::shared_ptr<WebResponse> m_response;
    bool m_opened = false;
    std::ifstream m_file;
    // The entry reads through the archive's reader, so it is declared after it.
    std::optional<ZipReader> m_archive;
    std::optional<ZipReader::EntryStream> m_entry;
    std::vector<std::uint8_t> m_chunk;
};

}  // namespace engine
