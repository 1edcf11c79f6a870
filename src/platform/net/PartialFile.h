#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Outcome.h"
#include "platform/core/Sha256Digest.h"
#include "platform/core/UniqueFd.h"
#include "platform/net/BodySink.h"

namespace engine {

// The file a resumable download (ResumableDownload) fills, kept between its attempts and between
// runs of the process, so that a dropped connection or a kill costs only the bytes not received yet.
// Its name is ".keel-partial-" and 32 lowercase hex digits (the start of the SHA-256 of what the
// download is: NameFor), in the folder of the files it is for. That is not keel's temporary scheme,
// so the start-up sweep (TemporaryFileSweep) keeps it; SweepExcept removes the ones no download
// wants any more.
//
// As a BodySink it writes an answer from the byte the answer starts at, cutting off what the file
// held beyond it, and digests the whole file (SHA-256): the bytes it already held, read back from
// the disk when the answer starts, then every byte written. An answer that starts past the end of
// what the file holds cannot be used; Start refuses it and RangeRefused() tells so. The file is not
// flushed: after a power loss its tail may be torn, which the digest (or the archive's own checks)
// then refuses, and the download starts over.
//
// Threads: Start and Write on the fetcher's thread during a transfer; the rest on the owner's thread
// while no transfer writes to it (before the request, or once it is done).
class PartialFile final : public BodySink {
public:
    static std::string NameFor(std::string_view identity);
    static bool IsPartial(std::string_view fileName);
    // Removes the partial files directly in `folder` (not below it) whose names `keep` does not list;
    // returns how many. A missing folder holds none. Links are never followed.
    static Outcome<std::uint64_t> SweepExcept(const std::filesystem::path& folder,
                                              const std::vector<std::string>& keep);

    // Opens the partial file at `path` for writing, creating it empty (permissions 0644) when there
    // is none; never through a link. The folder must exist.
    static Outcome<std::shared_ptr<PartialFile>> Open(const std::filesystem::path& path);

    // Bytes the file held when opened.
    std::uint64_t HeldBytes() const { return m_heldBytes; }
    Outcome<> Start(std::uint64_t offset) override;
    Outcome<> Write(std::span<const std::uint8_t> bytes) override;
    // Whether Start refused an answer that began past the bytes held.
    bool RangeRefused() const { return m_rangeRefused; }
    // The SHA-256 of the whole file as written: the bytes up to the answer's start and the answer.
    // Once only, after the transfer; absent when no answer started.
    std::optional<Sha256Digest::Value> Digest();
    // Empties the file, so the next attempt fetches everything.
    Outcome<> Clear();

private:
    PartialFile(std::filesystem::path path, UniqueFd file, std::uint64_t heldBytes);
    Failure Failed(std::string_view step) const;
    Outcome<> DigestHeld(std::uint64_t bytes);

    const std::filesystem::path m_path;
    UniqueFd m_file;
    std::uint64_t m_heldBytes;
    std::unique_ptr<Sha256Digest> m_digest;  // set once an answer started
    bool m_rangeRefused = false;
};

}  // namespace engine
