/*
 * Reads a local file or a zip entry in steps and hands the bytes to a WebResponse. The first
 * Step() parses the address and opens the source; each later one reads at most one chunk and
 * appends it, until an empty read marks the response as succeeded. A false from Step() means that
 * there is nothing more to do, and the caller drops the transfer. Failures are reported through
 * the response, and exceptions are turned into such failures, so that none reaches the network
 * loop.
 */
#include "platform/net/FileTransfer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/net/WebResponse.h"

namespace engine {

namespace {

// 1 MiB, the size of the one buffer that is allocated at construction and reused for every read.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

struct LocalAddress {
    std::string path;
    bool inArchive = false;
    std::string entry{};
};

// The casts to unsigned char are needed because std::tolower is undefined for negative values,
// which a plain char holds for non-ASCII bytes where char is signed.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool HasScheme(std::string_view address) {
    const auto end = address.find("://");
    if (end == std::string_view::npos || end == 0) {
        return false;
    }
    return std::all_of(address.begin(), address.begin() + end, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

std::optional<LocalAddress> ParseLocalAddress(std::string_view address) {
    constexpr std::string_view jarHeader = "jar:file://";
    constexpr std::string_view fileHeader = "file://";
    if (StartsWithNoCase(address, jarHeader)) {
        const std::string_view rest = address.substr(jarHeader.size());
        // The first "!/" splits the text: /d/a.zip!/x/y.txt gives the path /d/a.zip and the entry
        // x/y.txt. The entry name gets no leading slash.
        const auto separator = rest.find("!/");
        if (separator == std::string_view::npos) {
            return LocalAddress{.path = std::string(rest)};
        }
        return LocalAddress{.path = std::string(rest.substr(0, separator)),
                            .inArchive = true,
                            .entry = std::string(rest.substr(separator + 2))};
    }
    if (StartsWithNoCase(address, fileHeader)) {
        return LocalAddress{.path = std::string(address.substr(fileHeader.size()))};
    }
    // Checked last, so that an address with some other scheme is refused instead of being looked
    // up as an oddly named file.
    if (HasScheme(address)) {
        return std::nullopt;
    }
    return LocalAddress{.path = std::string(address)};
}

}  // namespace

FileTransfer::FileTransfer(std::string address, std::shared_ptr<WebResponse> response)
    : m_address(std::move(address)), m_response(std::move(response)), m_chunk(kChunkBytes) {}

bool FileTransfer::Step() {
    if (m_response->IsDone()) {
        return false;
    }
    try {
        if (!m_opened) {
            // Set before the attempt, so that an Open() that throws is not tried a second time.
            m_opened = true;
            return Open();
        }
        return ReadNext();
    } catch (const std::exception& error) {
        m_response->Fail(error.what());
        return false;
    }
}

bool FileTransfer::ReadNext() {
    const std::int64_t count = ReadChunk();
    if (count < 0) {
        return false;
    }
    // The end of the source shows only as a read of nothing. A file of 2.5 MiB takes one step to
    // open, three to read (1, 1 and 0.5 MiB) and a fifth that gets 0 bytes and succeeds.
    if (count == 0) {
        m_response->Succeed();
        return false;
    }
    return m_response->Append({m_chunk.data(), static_cast<std::size_t>(count)});
}

bool FileTransfer::Open() {
    const auto local = ParseLocalAddress(m_address);
    if (!local) {
        m_response->Fail("unsupported address: " + m_address);
        return false;
    }
    return local->inArchive ? OpenEntry(local->path, local->entry) : OpenFile(local->path);
}

bool FileTransfer::OpenFile(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        m_response->Fail("file not found: " + path);
        return false;
    }
    // Symbolic links are followed here, so a link to a regular file is accepted. A named pipe must
    // not get through: opening it could block the thread that serves every other transfer.
    if (!std::filesystem::is_regular_file(status)) {
        m_response->Fail("not a regular file: " + path);
        return false;
    }
    m_file.open(path, std::ios::binary);
    if (!m_file) {
        m_response->Fail("cannot open " + path + ": " + std::strerror(errno));
        return false;
    }
    const auto size = std::filesystem::file_size(path, error);
    // A size that cannot be read is not fatal: the read goes on without an announced size.
    // Otherwise the response decides whether to continue.
    return error || m_response->ExpectSize(size);
}

bool FileTransfer::OpenEntry(const std::string& path, const std::string& entry) {
    Outcome<ZipReader> archive = ZipReader::OpenFile(path);
    if (!archive.IsSuccess()) {
        m_response->Fail("cannot open archive " + path + ": " + archive.GetError());
        return false;
    }
    m_archive.emplace(std::move(archive).TakeValue());
    const std::optional<std::uint64_t> index = m_archive->Locate(entry);
    if (!index) {
        m_response->Fail("entry " + entry + " not found in " + path);
        return false;
    }
    // Caught here rather than in Step(), whose message would lack the names of the entry and the
    // archive.
    try {
        m_entry.emplace(m_archive->OpenEntry(*index));
    } catch (const std::exception& error) {
        m_response->Fail("cannot read entry " + entry + " of " + path + ": " + error.what());
        return false;
    }
    return m_response->ExpectSize(m_entry->DeclaredSize());
}

std::int64_t FileTransfer::ReadChunk() {
    // m_entry is set only once an archive entry has been opened, so it tells which of the two
    // sources to read.
    if (m_entry) {
        try {
            return static_cast<std::int64_t>(m_entry->Read(m_chunk));
        } catch (const std::exception& error) {
            m_response->Fail("cannot read " + m_address + ": " + error.what());
            return -1;
        }
    }
    m_file.read(reinterpret_cast<char*>(m_chunk.data()), static_cast<std::streamsize>(m_chunk.size()));
    // Only bad() counts as an error. A short last read also sets the fail bit, yet its bytes are
    // valid and gcount() reports them; the read after it yields 0.
    if (m_file.bad()) {
        m_response->Fail("cannot read " + m_address + ": " + std::strerror(errno));
        return -1;
    }
    return m_file.gcount();
}

}  // namespace engine
