/*
 * Adapts TemporaryFile, which reports failures as Outcome values, to callers that expect
 * exceptions. Construction leaves an empty, closed file for a writer that works by path. Commit
 * must come after that writer has finished, since it puts whatever the file then holds at the
 * target.
 */
#include "platform/files/AtomicFile.h"

#include <utility>

#include "platform/core/Exception.h"

namespace {

engine::TemporaryFile CreateClosed(const std::filesystem::path& target) {
    engine::Outcome<engine::TemporaryFile> created = engine::TemporaryFile::Create(target);
    if (!created.IsSuccess()) {
        throw engine::Exception(created.GetError());
    }
    // The writer opens the file by its path itself.
    if (const engine::Outcome<> closed = created.GetValue().Close(); !closed.IsSuccess()) {
        throw engine::Exception(closed.GetError());
    }
    return std::move(created).TakeValue();
}

}  // namespace

AtomicFile::AtomicFile(const std::filesystem::path& target) : m_temporary(CreateClosed(target)) {}

void AtomicFile::Commit() {
    if (const engine::Outcome<bool> placed = m_temporary.Place(engine::ExistingFiles::Replace);
        !placed.IsSuccess()) {
        throw engine::Exception(placed.GetError());
    }
}
