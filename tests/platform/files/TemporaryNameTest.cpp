/*
 * Checks the names given to temporary files: the form ".keel-", 16 lower-case hex digits, a dash,
 * a decimal counter and ".tmp". Next makes them, IsTemporary judges the form alone, and IsOwn also
 * ties a name to the running process. The last test forks to show that a child gets a token of its
 * own.
 */
#include "platform/files/TemporaryName.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "support/ChildProcess.h"

namespace {

using engine::TemporaryName;

TEST(TemporaryNameTest, NamesGivenOutAreOfTheSchemeTheProcessOwnsThemAndNoneRepeats) {
    std::set<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = TemporaryName::Next();
        EXPECT_TRUE(TemporaryName::IsTemporary(name)) << name;
        EXPECT_TRUE(TemporaryName::IsOwn(name)) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 1000u);
}

TEST(TemporaryNameTest, OnlyNamesOfTheSchemeExactlyAreRecognised) {
    for (const char* name : {".keel-0123456789abcdef-0.tmp", ".keel-0123456789abcdef-1234567.tmp"}) {
        EXPECT_TRUE(TemporaryName::IsTemporary(name)) << name;
    }
    // Each entry breaks the form in some way, such as 15 or 17 hex digits, a missing counter, a
    // letter after it, or text before or after the name.
    for (const char* name :
         {"keel-0123456789abcdef-0.tmp", ".keel-0123456789ABCDEF-0.tmp", ".keel-0123456789abcde-0.tmp",
          ".keel-0123456789abcdef0-0.tmp", ".keel-0123456789abcdef-.tmp", ".keel-0123456789abcdef-1x.tmp",
          ".keel-0123456789abcdef-1.tmp.bak", ".keel-0123456789abcdef-1.TMP", "x.keel-0123456789abcdef-1.tmp",
          ".keel-0123456789abcdef_1.tmp", "a.ab.tmp", "a.ab.tmp.Xy12Zq", ".keel--0.tmp", ".keel-.tmp", ""}) {
        EXPECT_FALSE(TemporaryName::IsTemporary(name)) << name;
    }
}

// A forked child is another process: its parent's names are not its own, so a sweep in one never
// spares the files the other left behind.
TEST(TemporaryNameTest, AForkedChildGivesOutNamesOfItsOwn) {
    const std::string parentName = TemporaryName::Next();
    const keel::test::ChildProcess::Killed child = keel::test::ChildProcess::KillAfter([&parentName] {
        const std::string childName = TemporaryName::Next();
        // The first 22 characters are ".keel-" (6) and the token (16), so the differing counters
        // do not matter. The child cannot use the parent's assertions, so it reports by throwing,
        // which keeps workReturned from being true.
        if (TemporaryName::IsOwn(parentName) || childName.substr(0, 22) == parentName.substr(0, 22)) {
            throw std::runtime_error("the child kept its parent's token");
        }
    });
    EXPECT_TRUE(child.workReturned);
    EXPECT_TRUE(TemporaryName::IsOwn(parentName));
}

}  // namespace
