#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/core/UniqueFd.h"
#include "platform/files/ExistingFiles.h"
#include "platform/files/SafeEntryPath.h"

namespace engine {

// The files of one unpack, written below an output folder so that each appears at its final path
// only once its data is durable. Every file is first written to a temporary file beside its final
// path, named by keel's temporary scheme (TemporaryName, shared with TemporaryFile); Commit makes
// all of them durable with one syncfs, renames each into place (RenameIntoPlace) and makes the
// renames durable with a second syncfs. An fsync per file, or per folder, would cost one journal
// commit each.
//
// Folders below the output folder are opened and created one segment at a time without following
// symbolic links: a link that is already inside the output folder makes the write fail instead of
// leading it elsewhere. A file already at a final path is replaced or kept as `existing` says;
// when kept, it is never overwritten, not even by a file that appears while the batch runs.
//
// Threads: MakeFolder, Keeps and WriteFile may be called concurrently from any threads; Commit once,
// after every one of those calls has returned. A batch that is destroyed without a successful Commit
// removes its temporary files and the folders it created, as far as they are empty, so a failed
// unpack leaves the files below the output folder as they were.
class DurableFileBatch {
public:
    using Sink = std::function<void(std::span<const std::uint8_t>)>;
    // Writes a file's whole content, chunk by chunk, into the sink it is given.
    using Producer = std::function<void(const Sink&)>;

    // Creates the output folder (with its parents) when it is missing. Throws engine::Exception
    // when it cannot be created or opened.
    DurableFileBatch(const std::filesystem::path& folder, ExistingFiles existing);
    ~DurableFileBatch();
    DurableFileBatch(const DurableFileBatch&) = delete;
    DurableFileBatch& operator=(const DurableFileBatch&) = delete;

    // Creates the folder and its parents when missing. Throws engine::Exception when a file or a
    // link stands in the way or the folder cannot be made.
    void MakeFolder(const SafeEntryPath& folder);
    // Whether existing files are kept and something is already at the path: the entry is skipped.
    bool Keeps(const SafeEntryPath& file) const;
    // Writes the temporary file of `file` with what `produce` hands to its sink. Throws
    // engine::Exception for a failed write and for a folder at the file's path (which Commit could
    // not replace); whatever `produce` throws passes through. No temporary file is left behind then.
    void WriteFile(const SafeEntryPath& file, const Producer& produce);
    // Throws engine::Exception when the data cannot be made durable (nothing has been renamed then)
    // or a rename fails (the files renamed before it stay in place).
    void Commit();

private:
    struct Pending {
        SafeEntryPath file;
        std::string temporaryName;
        bool placed = false;
    };

    // The folder at `segments` below the output folder; created when `create` is set. Throws
    // engine::Exception, or returns a closed descriptor when the folder is missing and not created.
    UniqueFd OpenFolder(std::span<const std::string> segments, bool create);
    UniqueFd OpenExistingFolder(std::span<const std::string> segments) const;
    void PlaceAll(const std::vector<std::size_t>& pending, int folder);
    void Discard() noexcept;

    const ExistingFiles m_Existing;
    UniqueFd m_Root;

    std::mutex m_Mutex;  // guards m_Pending and m_CreatedFolders
    std::vector<Pending> m_Pending;
    std::vector<std::vector<std::string>> m_CreatedFolders;
    bool m_Committed = false;
};

}  // namespace engine
