// The update screen's language file, once as the patched copy in the persistent path (which a
// patch replaces) and once as the package's built-in copy. Init raises engine::FormatError for a
// malformed record and keeps the rows before it; every key it keeps must give its text.

#include <filesystem>
#include <string>

#include "FuzzTarget.h"
#include "boot/MonoTool.h"
#include "platform/core/FormatError.h"
#include "support/TestFiles.h"
#include "update/UpdateLanguage.h"

namespace {

void LoadAndCheck() {
    UpdateLanguage language;
    try {
        language.Init();
    } catch (const engine::FormatError&) {
    }
    for (const auto& [key, row] : language.Texts()) {
        keel::fuzz::Require(key == row.Id && language.get_text(key) == row.Ch,
                            "a key that does not give its text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = keel::fuzz::Text(data, size);
    keel::test::TestWorld& world = keel::fuzz::SharedWorld();
    const std::filesystem::path patched =
        std::filesystem::path(KSN::MonoTool::GetPersistentPath()) / "c_language.csv.bytes";

    keel::test::WriteFile(patched, text);
    LoadAndCheck();

    std::filesystem::remove(patched);
    world.WritePackageFile("resources/c_language.csv", text);
    LoadAndCheck();
    return 0;
}
