/*
 * Loads c_language.csv through UpdateLanguage::Init and compares the resulting table, raised
 * errors and log entries with what each file's text should give. Two copies matter: the built-in
 * one in the package and the patched one under the persistent path, which is tried first. Each
 * test sets up a TestWorld before it places files or asks for that path, then runs Init, then
 * reads Texts and get_text. The parameterised suites cover record syntax, header counts, faults in
 * the middle of a file and odd things at the patched path; the single tests cover choosing between
 * the copies and falling back.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "boot/MonoTool.h"
#include "platform/core/Exception.h"
#include "platform/core/FormatError.h"
#include "support/ScopedWorkingFolder.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestWorld.h"
#include "update/UpdateLanguage.h"

namespace {

namespace fs = std::filesystem;
using LanCol = UpdateLanguage::LanCol;
using keel::test::ScopedWorkingFolder;
using keel::test::TestWorld;
using keel::test::WriteFile;

const std::string kHeaders = "id,ch,en\nstring,string,string\n键,中文,英文\n#,#,#\n";

void WriteBuiltin(const TestWorld& world, const std::string& text) {
    world.WritePackageFile("resources/c_language.csv", text);
}

// Worked out on each call because the persistent path depends on the platform of the current
// TestWorld; call it only once a world exists. With an empty persistent path the result would be
// the relative name alone, resolved against the working folder.
fs::path PatchedCopy() {
    return fs::path(KSN::MonoTool::GetPersistentPath()) / "c_language.csv.bytes";
}

// Gives the keys in the table's own iteration order. The lists they are compared with are in file
// order and in alphabetical order at once, so these tests do not tell the two apart.
std::vector<std::string> Keys(const UpdateLanguage& lang) {
    std::vector<std::string> keys;
    for (const auto& [key, row] : lang.Texts()) {
        keys.push_back(key);
    }
    return keys;
}

// One record after the four headers of the built-in copy, and the row it gives; no row: Init
// raises engine::FormatError.
struct RecordCase {
    const char* name;
    std::string line;
    std::optional<LanCol> row;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the short name in failure
// messages in place of the object's raw bytes.
void PrintTo(const RecordCase& row, std::ostream* out) {
    *out << row.name;
}

class UpdateLanguageRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(UpdateLanguageRecordTest, ReadsTheFields) {
    const RecordCase& record = GetParam();
    TestWorld world;
    WriteBuiltin(world, kHeaders + record.line + "\n");
    UpdateLanguage lang;
    if (!record.row) {
        EXPECT_THROW(lang.Init(), engine::FormatError);
        // The faulty record is the only one, so nothing was stored before the error.
        EXPECT_TRUE(lang.Texts().empty());
        return;
    }
    lang.Init();
    // Must stop the test when it fails, because the next line dereferences begin().
    ASSERT_EQ(lang.Texts().size(), 1u);
    EXPECT_EQ(lang.Texts().begin()->second, *record.row);
}

// Only the first three fields of a record count, and fewer than three is an error. ",,," splits
// into four empty fields, so it is accepted with an empty key. The unclosed quote in a,"b,c takes
// in the second comma, which leaves two fields, hence the error. Quotes have a meaning only when
// they open the field: a"b"c stays as written. Four quotes in a row give an empty text here, not a
// single quote character. The byte FF is not valid UTF-8 and turns into EF BF BD, the encoding of
// U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateLanguageRecordTest,
    ::testing::Values(
        RecordCase{"Plain", "tip,提示,Tip", LanCol{"tip", "提示", "Tip"}},
        RecordCase{"QuotedComma", R"(greeting,"Hello, world",Hi)", LanCol{"greeting", "Hello, world", "Hi"}},
        RecordCase{"DoubledQuotes", R"(quote,"say ""yes""",x)", LanCol{"quote", R"(say "yes")", "x"}},
        RecordCase{"FourQuotesAreEmpty", R"(empty,"""",x)", LanCol{"empty", "", "x"}},
        RecordCase{"OnlyCommas", ",,,", LanCol{"", "", ""}},
        RecordCase{"QuotesInsideAnUnquotedField", R"(k,a"b"c,x)", LanCol{"k", R"(a"b"c)", "x"}},
        RecordCase{"FurtherFieldsIgnored", R"(k,中,en,extra,"more, still")", LanCol{"k", "中", "en"}},
        RecordCase{"NotUtf8BecomesReplacement", "k,\xFF中,x", LanCol{"k", "\xEF\xBF\xBD中", "x"}},
        RecordCase{"UnclosedQuoteSwallowsTheRest", R"(a,"b,c)", std::nullopt},
        RecordCase{"TwoFields", "a,b", std::nullopt}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(UpdateLanguageTest, BuiltinCopyDropsCarriageReturnsEmptyLinesAndTheFinalLineFeed) {
    TestWorld world;
    // The byte order mark falls in the first header line, so it never touches a key. The blank
    // line between the records must be dropped before fields are counted, or it would be refused
    // for having fewer than three.
    WriteBuiltin(world, "\xEF\xBB\xBFh1\r\nh2\r\nh3\r\nh4\r\nfixBtn,修复,Fix\r\n\r\nokBtn,确定,OK\r\n");
    UpdateLanguage lang;
    lang.Init();
    EXPECT_EQ(Keys(lang), (std::vector<std::string>{"fixBtn", "okBtn"}));
    // get_text returns the second column, the one headed ch, not the English one.
    EXPECT_EQ(lang.get_text("fixBtn"), "修复");
    EXPECT_EQ(lang.get_text("okBtn"), "确定");
    // An unknown key gives an empty string and no error, and the same holds after UnInit has
    // emptied the table.
    EXPECT_EQ(lang.get_text("missing"), "");

    lang.Init();
    EXPECT_EQ(lang.Texts().size(), 2u) << "a second Init reloads instead of finding every key twice";

    lang.UnInit();
    EXPECT_TRUE(lang.Texts().empty());
    EXPECT_EQ(lang.get_text("fixBtn"), "");
}

struct HeaderCase {
    const char* name;
    const char* text;
    bool accepted;
};

void PrintTo(const HeaderCase& row, std::ostream* out) {
    *out << row.name;
}

class UpdateLanguageHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(UpdateLanguageHeaderTest, BuiltinCopyNeedsFourLines) {
    TestWorld world;
    WriteBuiltin(world, GetParam().text);
    UpdateLanguage lang;
    if (GetParam().accepted) {
        EXPECT_NO_THROW(lang.Init());
        EXPECT_TRUE(lang.Texts().empty());
    } else {
        EXPECT_THROW(lang.Init(), engine::FormatError);
    }
}

// The text after the last line feed counts as a line even when it is empty: "h1\nh2\nh3\n" makes
// four lines and passes, while "h1\nh2\nh3" makes three and is refused. A file with headers and no
// records is valid and gives an empty table.
INSTANTIATE_TEST_SUITE_P(Table, UpdateLanguageHeaderTest,
                         ::testing::Values(HeaderCase{"Empty", "", false},
                                           HeaderCase{"ThreeLines", "h1\nh2\nh3", false},
                                           HeaderCase{"ThreeLinesAndFinalLineFeed", "h1\nh2\nh3\n", true},
                                           HeaderCase{"FourHeadersOnly", "h1\nh2\nh3\nh4", true}),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) {
                             return std::string(info.param.name);
                         });

struct FaultCase {
    const char* name;
    std::string records;
    std::vector<std::string> keptKeys;
};

void PrintTo(const FaultCase& row, std::ostream* out) {
    *out << row.name;
}

class UpdateLanguageFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(UpdateLanguageFaultTest, RaisesAndKeepsTheRowsBefore) {
    TestWorld world;
    WriteBuiltin(world, kHeaders + GetParam().records);
    UpdateLanguage lang;
    try {
        lang.Init();
        FAIL() << "expected a format error";
    } catch (const engine::FormatError& error) {
        EXPECT_NE(std::string(error.what()).find("line 7"), std::string::npos) << error.what();
    }
    // Reading stops at the fault: a and b were stored before it and remain, while c on the
    // following line is never reached.
    EXPECT_EQ(Keys(lang), GetParam().keptKeys);
    EXPECT_EQ(lang.get_text("a"), "1") << "the first row of a key stays";
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateLanguageFaultTest,
    ::testing::Values(FaultCase{"DuplicateKey", "a,1,x\nb,2,y\na,3,z\nc,4,w\n", {"a", "b"}},
                      FaultCase{"TooFewFields", "a,1,x\nb,2,y\nbad,row\nc,4,w\n", {"a", "b"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(UpdateLanguageTest, NeitherCopyRaises) {
    TestWorld world;
    UpdateLanguage lang;
    EXPECT_THROW(lang.Init(), engine::Exception);
}

TEST(UpdateLanguageTest, PatchedCopyIsPreferredAndEndsLinesAtCarriageReturnsToo) {
    TestWorld world;
    WriteBuiltin(world, kHeaders + "fixBtn,内置,Fix\n");
    WriteFile(PatchedCopy(), "h1\rh2\r\nh3\nh4\rfixBtn,补丁,Fix\r\rokBtn,确定,OK");
    UpdateLanguage lang;
    lang.Init();
    EXPECT_EQ(Keys(lang), (std::vector<std::string>{"fixBtn", "okBtn"}));
    EXPECT_EQ(lang.get_text("fixBtn"), "补丁");
    EXPECT_EQ(lang.get_text("okBtn"), "确定");
}

// A patch that brought a broken language file must not keep the update screen from starting: the
// built-in copy is used instead, whole, and the fault is logged with the file and its line.
TEST(UpdateLanguageTest, ABrokenPatchedCopyFallsBackToTheBuiltinCopy) {
    for (const char* records : {"a,1,x\nb,2,y\na,3,z\nc,4,w\n", "a,1,x\nb,2,y\nbad,row\nc,4,w\n"}) {
        SCOPED_TRACE(records);
        // Built anew in each pass, so the single error expected in the log belongs to this pass
        // alone.
        TestWorld world;
        WriteBuiltin(world, kHeaders + "fixBtn,内置,Fix\nokBtn,确定,OK\n");
        WriteFile(PatchedCopy(), kHeaders + records);
        UpdateLanguage lang;
        EXPECT_NO_THROW(lang.Init());
        EXPECT_EQ(Keys(lang), (std::vector<std::string>{"fixBtn", "okBtn"})) << "no patched row stays";
        EXPECT_EQ(lang.get_text("fixBtn"), "内置");
        // Stops here when the log is empty, since back() on the next line needs an entry.
        ASSERT_EQ(world.log().Count(engine::LogType::Error), 1u);
        const std::string logged = world.log().Entries().back().line;
        EXPECT_NE(logged.find(PatchedCopy().string() + " line 7"), std::string::npos) << logged;
        EXPECT_NE(logged.find("built-in"), std::string::npos) << logged;
    }
}

// Both copies fail, and the error that leaves Init is the second one, about the built-in copy,
// because there is nothing further to fall back to.
TEST(UpdateLanguageTest, ABrokenPatchedCopyWithABrokenBuiltinOneRaisesTheBuiltinFault) {
    TestWorld world;
    WriteBuiltin(world, kHeaders + "only,two\n");
    WriteFile(PatchedCopy(), kHeaders + "bad,row\n");
    UpdateLanguage lang;
    try {
        lang.Init();
        FAIL() << "expected a format error";
    } catch (const engine::FormatError& error) {
        EXPECT_NE(std::string(error.what()).find("built-in"), std::string::npos) << error.what();
    }
}

TEST(UpdateLanguageTest, PatchedCopyWithOnlyHeadersGivesAnEmptyTable) {
    TestWorld world;
    WriteBuiltin(world, kHeaders + "fixBtn,内置,Fix\n");
    // Two lines would be too few for the built-in copy, but a patched copy this short is accepted
    // as having no rows. It also does not trigger the fallback, so fixBtn from the package is
    // absent.
    WriteFile(PatchedCopy(), "h1\nh2\n");
    UpdateLanguage lang;
    EXPECT_NO_THROW(lang.Init());
    EXPECT_TRUE(lang.Texts().empty());
}

// Something at the patched copy's path that is not a readable file.
struct PatchedPathCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    // A folder or a link to nothing is no copy at all: the built-in copy is used. A file that cannot
    // be opened or read is a copy without rows.
    bool usesBuiltin;
};

void PrintTo(const PatchedPathCase& row, std::ostream* out) {
    *out << row.name;
}

// Creates a folder at the very path where the file is expected, along with its parents.
void MakeFolder(const fs::path& file) {
    fs::create_directories(file);
}

void MakeDanglingLink(const fs::path& file) {
    fs::create_directories(file.parent_path());
    fs::create_symlink(file.parent_path() / "missing", file);
}

// open(2) refuses a socket with ENXIO whoever the user is, unlike a file without read permission,
// which root opens anyway.
void MakeSocket(const fs::path& file) {
    fs::create_directories(file.parent_path());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array, so a long temporary path must fail here rather than be cut
    // short. The zeroed struct and the copy of at most one byte less than the array keep the path
    // terminated.
    ASSERT_LT(file.string().size(), sizeof(address.sun_path));
    std::strncpy(address.sun_path, file.c_str(), sizeof(address.sun_path) - 1);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    // bind is what creates the socket's entry in the file system, and closing the descriptor does
    // not remove it, so the path still holds a socket when Init runs.
    EXPECT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(descriptor);
}

// This process's memory opens as a regular file, and reading from offset 0, which is never mapped,
// fails with EIO.
void MakeUnreadableFile(const fs::path& file) {
    fs::create_directories(file.parent_path());
    fs::create_symlink("/proc/self/mem", file);
}

class UpdateLanguagePatchedPathTest : public ::testing::TestWithParam<PatchedPathCase> {};

TEST_P(UpdateLanguagePatchedPathTest, UnusablePatchedCopy) {
    TestWorld world;
    WriteBuiltin(world, kHeaders + "fixBtn,内置,Fix\n");
    GetParam().make(PatchedCopy());
    // An ASSERT inside a helper returns only from that helper, so the test has to check for it
    // here before going on.
    ASSERT_FALSE(HasFatalFailure());
    UpdateLanguage lang;
    EXPECT_NO_THROW(lang.Init());
    EXPECT_EQ(lang.get_text("fixBtn"), GetParam().usesBuiltin ? "内置" : "");
}

INSTANTIATE_TEST_SUITE_P(Table, UpdateLanguagePatchedPathTest,
                         ::testing::Values(PatchedPathCase{"Folder", MakeFolder, true},
                                           PatchedPathCase{"DanglingLink", MakeDanglingLink, true},
                                           PatchedPathCase{"CannotBeOpened", MakeSocket, false},
                                           PatchedPathCase{"ReadFails", MakeUnreadableFile, false}),
                         [](const ::testing::TestParamInfo<PatchedPathCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(UpdateLanguageTest, PlatformWithoutPersistentPathHasNoPatchedCopy) {
    TestWorld world(engine::RuntimePlatform::OSXPlayer);
    ASSERT_EQ(KSN::MonoTool::GetPersistentPath(), "");
    WriteBuiltin(world, kHeaders + "fixBtn,内置,Fix\n");
    keel::test::TempFolder workingFolder;
    // A decoy: joining the empty persistent path with the file name would give this relative name,
    // and Init would then pick up the patched text.
    WriteFile(workingFolder.path() / "c_language.csv.bytes", kHeaders + "fixBtn,补丁,Fix\n");
    UpdateLanguage lang;
    {
        // The decoy's folder is the working folder just while Init runs, which is when a relative
        // name would be resolved.
        const ScopedWorkingFolder inside(workingFolder.path());
        lang.Init();
    }
    EXPECT_EQ(lang.get_text("fixBtn"), "内置");
}

}  // namespace
