/*
 * Feeds one list of awkward entries to the zip and 7z builders and checks the archives with
 * readers that share no code with the builders' own classes. ReadZip and ReadSevenZip turn an
 * archive held in memory into ReadEntry values through libzip and libarchive, while the unzip and
 * 7z programs test and list a file written to a temporary folder. WithEntries and ExpectedEntries
 * describe the same content, one as input and one as result, so a change to either needs the other
 * changed too.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/ThreadUtf8Locale.h"
#include "support/ChildProcess.h"
#include "support/SevenZipBuilder.h"
#include "support/TempFolder.h"
#include "support/ZipBuilder.h"

namespace {

using keel::test::ChildProcess;
using keel::test::SevenZipBuilder;
using keel::test::TempFolder;
using keel::test::ZipBuilder;

// What a reader found: the data is the content of a file and the target of a symlink.
struct ReadEntry {
    std::string name;
    // The file type bits alone (S_IFREG, S_IFDIR or S_IFLNK), without permissions.
    mode_t type;
    std::string data;

    bool operator==(const ReadEntry&) const = default;
    // Orders by name first; Sorted relies on it.
    auto operator<=>(const ReadEntry&) const = default;
};

// Used by googletest for failure messages. The type prints in octal, a regular file as 100000, and
// the data only as a size, since it may be binary.
std::ostream& operator<<(std::ostream& out, const ReadEntry& entry) {
    return out << "{" << entry.name << ", " << std::oct << entry.type << std::dec << ", " << entry.data.size()
               << " bytes}";
}

// Hostile names as safe-unpacking tests need them, and names that need UTF-8.
const std::vector<ReadEntry> kEntries = {
    {"plain.txt", S_IFREG, "hello"},
    {"empty", S_IFREG, ""},
    {"nested/dir/binary.bytes", S_IFREG, std::string("\0\x01\xff\0zero", 8)},
    {"资源/配置.json", S_IFREG, "{\"配置\": 1}"},
    {"../evil", S_IFREG, "climbs out"},
    {"/abs/path", S_IFREG, "absolute"},
    {"a/../../b", S_IFREG, "climbs through"},
    {"link", S_IFLNK, "../../etc/passwd"},
    {"abs-link", S_IFLNK, "/etc"},
};

std::string Deflatable() {
    return std::string(10000, 'k');
}

// Works with either builder, since both offer the same Add calls. The directory goes in last and
// without a slash, so each test sees what the builder or reader makes of the name.
template <class Builder>
Builder WithEntries(Builder builder) {
    for (const ReadEntry& entry : kEntries) {
        if (entry.type == S_IFLNK) {
            builder.AddSymlink(entry.name, entry.data);
        } else {
            builder.Add(entry.name, entry.data);
        }
    }
    builder.AddDirectory("folder");
    return builder;
}

// The caller gives the directory's name because readers spell it differently: "folder/" from the
// libraries and unzip, "folder" from 7z. It comes last, as in WithEntries, which matters where
// results are compared unsorted.
std::vector<ReadEntry> ExpectedEntries(std::string directoryName) {
    std::vector<ReadEntry> expected = kEntries;
    expected.push_back({std::move(directoryName), S_IFDIR, ""});
    return expected;
}

struct ZipRead {
    std::vector<ReadEntry> entries;
    // The compression method of each entry, at the same index as in `entries`.
    std::vector<int32_t> methods;
};

ZipRead ReadZip(const std::vector<uint8_t>& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // Borrows the bytes, so they must outlive the archive opened on them.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open_from_source(source, ZIP_RDONLY, &error),
                                                           zip_discard);
    if (!archive) {
        // A failed open leaves the source with the caller; a successful one hands it to the
        // archive.
        zip_source_free(source);
        ADD_FAILURE() << "libzip cannot open the archive: " << zip_error_strerror(&error);
        return {};
    }
    ZipRead read;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive.get(), 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive.get(), i, 0, &stat);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive.get(), i, 0, &system, &attributes);
        std::string data(stat.size, '\0');
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive.get(), i, 0),
                                                                zip_fclose);
        EXPECT_EQ(zip_fread(file.get(), data.data(), data.size()), static_cast<zip_int64_t>(data.size()));
        EXPECT_EQ(system, ZIP_OPSYS_UNIX);
        // The raw name skips any conversion, so the stored bytes themselves are compared. Shifting
        // by 16 brings down the unix mode, and the mask cuts 0100644 to 0100000.
        read.entries.push_back(
            {zip_get_name(archive.get(), i, ZIP_FL_ENC_RAW), (attributes >> 16) & S_IFMT, data});
        read.methods.push_back(stat.comp_method);
    }
    return read;
}

std::string ErrorText(archive* reader) {
    const char* text = archive_error_string(reader);
    // libarchive returns null when no error is set, and a std::string cannot be made from null.
    return text != nullptr ? text : "(no error text)";
}

// Lets a comparison ignore the order in which an archive keeps its entries.
template <class T>
std::vector<T> Sorted(std::vector<T> items) {
    std::sort(items.begin(), items.end());
    return items;
}

std::vector<ReadEntry> ReadSevenZip(const std::vector<uint8_t>& bytes) {
    // libarchive converts names through the current locale, so this is declared first and outlives
    // the reader.
    const engine::ThreadUtf8Locale utf8;
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    archive_read_support_format_7zip(reader.get());
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        ADD_FAILURE() << "libarchive cannot open the archive: " << ErrorText(reader.get());
        return {};
    }
    std::vector<ReadEntry> entries;
    archive_entry* header = nullptr;
    int result = ARCHIVE_OK;
    // Any result but ARCHIVE_OK ends the loop, a warning included; the check for ARCHIVE_EOF below
    // tells a complete read from one that broke off. The header is valid only until the next call,
    // so its values are copied out.
    while ((result = archive_read_next_header(reader.get(), &header)) == ARCHIVE_OK) {
        ReadEntry entry{archive_entry_pathname_utf8(header), archive_entry_filetype(header), {}};
        if (entry.type == S_IFLNK) {
            // A symlink's target comes from the header, not from the entry's data.
            entry.data = archive_entry_symlink_utf8(header);
        } else {
            entry.data.resize(static_cast<size_t>(archive_entry_size(header)));
            EXPECT_EQ(archive_read_data(reader.get(), entry.data.data(), entry.data.size()),
                      static_cast<la_ssize_t>(entry.data.size()));
        }
        entries.push_back(entry);
    }
    EXPECT_EQ(result, ARCHIVE_EOF) << ErrorText(reader.get());
    return entries;
}

// Names an independent tool lists, one per line after the given prefix.
std::vector<std::string> ListedNames(const std::string& listing, const std::string& prefix) {
    std::vector<std::string> names;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // An empty prefix takes every line whole; with "Path = ", the line "Path = big" gives
        // "big".
        if (line.starts_with(prefix)) {
            names.push_back(line.substr(prefix.size()));
        }
    }
    return names;
}

std::vector<std::string> Names(const std::vector<ReadEntry>& entries) {
    std::vector<std::string> names;
    for (const ReadEntry& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

TEST(ZipBuilderTest, EntriesComeBackExactly) {
    const ZipRead read = ReadZip(WithEntries(ZipBuilder()).Build());
    // Compared unsorted, so the order of adding must survive as well.
    EXPECT_EQ(read.entries, ExpectedEntries("folder/"));
}

TEST(ZipBuilderTest, CompressionIsChosenPerBuilderAndPerEntry) {
    const ZipRead read = ReadZip(ZipBuilder(ZipBuilder::Compression::Store)
                                     .Add("stored", Deflatable())
                                     .Add("deflated", Deflatable(), ZipBuilder::Compression::Deflate)
                                     .AddSymlink("link", Deflatable())
                                     .Build());
    // The middle entry's own choice wins over the builder's Store; the last check shows that a
    // builder given no choice deflates.
    EXPECT_EQ(read.methods, (std::vector<int32_t>{ZIP_CM_STORE, ZIP_CM_DEFLATE, ZIP_CM_STORE}));
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[1].data, Deflatable());
    EXPECT_EQ(ReadZip(ZipBuilder().Add("default", Deflatable()).Build()).methods,
              std::vector<int32_t>{ZIP_CM_DEFLATE});
}

TEST(ZipBuilderTest, UnzipToolAcceptsTheFileAndListsTheSameNames) {
    TempFolder folder;
    const auto file = folder.path() / "hostile.zip";
    const ZipBuilder builder = WithEntries(ZipBuilder());
    builder.WriteTo(file);
    EXPECT_EQ(ReadZip(builder.Build()).entries, ExpectedEntries("folder/"));

    // -t makes unzip check every entry's data against its checksum; -Z1 below prints bare names,
    // one per line.
    const ChildProcess::Captured test = ChildProcess::RunCapturingBoth({"unzip", "-tq", file});
    EXPECT_EQ(test.status, 0) << test.output << test.errors;
    const ChildProcess::Captured list = ChildProcess::RunCapturingBoth({"unzip", "-Z1", file});
    ASSERT_EQ(list.status, 0) << list.output << list.errors;
    EXPECT_EQ(ListedNames(list.output, ""), Names(ExpectedEntries("folder/")));
}

TEST(ZipBuilderTest, EqualInputGivesEqualBytes) {
    EXPECT_EQ(WithEntries(ZipBuilder()).Build(), WithEntries(ZipBuilder()).Build());
}

TEST(SevenZipBuilderTest, EntriesComeBackExactly) {
    // The reader marks a directory with a trailing '/'.
    EXPECT_EQ(Sorted(ReadSevenZip(WithEntries(SevenZipBuilder()).Build())),
              Sorted(ExpectedEntries("folder/")));
}

TEST(SevenZipBuilderTest, SevenZipToolAcceptsTheFileAndListsTheSameNames) {
    TempFolder folder;
    const auto file = folder.path() / "hostile.7z";
    WithEntries(SevenZipBuilder()).Add("big", Deflatable()).WriteTo(file);

    // 7z converts names through the locale, so a UTF-8 one is set for the Chinese names to come
    // out as the same bytes.
    const ChildProcess::Captured test =
        ChildProcess::RunCapturingBoth({"env", "LC_ALL=C.UTF-8", "7z", "t", file});
    EXPECT_EQ(test.status, 0) << test.output << test.errors;
    const ChildProcess::Captured list =
        ChildProcess::RunCapturingBoth({"env", "LC_ALL=C.UTF-8", "7z", "l", "-slt", file});
    ASSERT_EQ(list.status, 0) << list.output << list.errors;
    std::vector<std::string> expected = Names(ExpectedEntries("folder"));
    expected.push_back("big");
    // The first "Path = " line names the archive itself.
    std::vector<std::string> listed = ListedNames(list.output, "Path = ");
    // Erasing the first element of an empty vector would be undefined, so the test stops here
    // instead.
    ASSERT_FALSE(listed.empty());
    listed.erase(listed.begin());
    EXPECT_EQ(Sorted(listed), Sorted(expected));
    // Also matches LZMA2, whose name starts the same way.
    EXPECT_NE(list.output.find("Method = LZMA"), std::string::npos) << list.output;
}

}  // namespace
