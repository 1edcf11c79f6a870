// The check every archive entry name passes before anything is written under it: an accepted name
// must stay below the folder it is joined to, whatever its bytes.

#include <algorithm>
#include <filesystem>
#include <string>

#include "FuzzTarget.h"
#include "platform/files/SafeEntryPath.h"

namespace {

bool IsPlainSegment(const std::string& segment) {
    return !segment.empty() && segment != "." && segment != ".." &&
           segment.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using keel::fuzz::Require;
    const std::string_view name = keel::fuzz::Text(data, size);
    const engine::Outcome<engine::SafeEntryPath> parsed = engine::SafeEntryPath::Parse(name);
    if (!parsed.IsSuccess()) {
        Require(!parsed.GetError().empty(), "a refused entry name without a reason");
        return 0;
    }
    const engine::SafeEntryPath* path = &parsed.GetValue();
    // An empty segment list passes here, which the folder itself relies on.
    Require(std::all_of(path->Segments().begin(), path->Segments().end(), IsPlainSegment),
            "an accepted entry path with a segment that is not plain");
    Require(path->IsFolderItself() == path->Text().empty(), "the folder itself told apart wrongly");
    // The condition keeps back() from being called on an empty list, which would be undefined.
    Require(path->FileName() == (path->IsFolderItself() ? std::string() : path->Segments().back()),
            "the file name is not the last segment");
    const std::filesystem::path folder = "/unpack/folder";
    // Normalising is purely lexical, so the folder need not exist. A text of "a/../../x" would
    // give "/unpack/x", then "../x" relative to the folder, and fail on its first element. An
    // absolute text would replace the folder in the join and fail likewise.
    const std::filesystem::path joined = (folder / path->Text()).lexically_normal();
    const std::filesystem::path below = joined.lexically_relative(folder);
    Require(!below.empty() && *below.begin() != "..", "an accepted entry path leaves its folder");
    // Compared with the accepted text, not the raw name: parsing may rewrite a name once, but a
    // second pass must change nothing.
    const engine::Outcome<engine::SafeEntryPath> again = engine::SafeEntryPath::Parse(path->Text());
    Require(again.IsSuccess() && again.GetValue().Text() == path->Text(),
            "an accepted path's text is not accepted as itself");
    return 0;
}
