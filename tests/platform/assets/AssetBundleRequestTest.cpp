/*
 * Loads bundles by address from a loopback HTTP server and from files on disk, and checks what is
 * delivered, what is cached and which error is told. The remote fixture serves one bundle whose
 * text asset "greeting" says "hello". The server's request count tells a download from a cache
 * hit, and the files below the cache folder show what was stored. Two caches occur: the world's
 * own, used when a keyed request names none, and m_cache, passed explicitly. The local tests count
 * open descriptors too, because a loaded bundle keeps its file open. Greeting() waits for a
 * request and takes its bundle, so nothing is left to hand over afterwards.
 */
#include "platform/assets/AssetBundleRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/ContentCache.h"
#include "platform/assets/TextAsset.h"
#include "platform/core/Exception.h"
#include "publisher/AssetBundleWriter.h"
#include "support/ExpectSuccess.h"
#include "support/LoopbackCdn.h"
#include "support/TestWorld.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using keel::test::LoopbackCdn;
using keel::test::TestWorld;
using ::testing::HasSubstr;

// Upper bound for one wait, so that a request that never finishes fails its test instead of
// hanging it.
constexpr auto kTimeout = 10s;

// Different texts let a test tell which of several copies of a bundle was read, such as "old" from
// the cache and "hello" from the server.
std::vector<std::uint8_t> BundleSaying(std::string_view text) {
    return AssetBundleWriter().AddText("greeting", text).ToBytes();
}

// Zero bytes survive, since the length comes from the iterators and not from a terminator; a
// route's body is given as a string.
std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The greeting of the bundle the request delivered; "(error)" with the request's error otherwise.
std::string Greeting(const std::shared_ptr<AssetBundleRequest>& request) {
    // ASSERT_TRUE cannot be used in a function that returns a value, so a timeout is recorded here
    // and the code goes on.
    EXPECT_TRUE(request->WaitForCompletion(kTimeout)) << request->Url();
    // The bundle is owned here and destroyed on return, so a Ref to its asset would be empty for
    // the caller; the text is copied out instead.
    const std::unique_ptr<AssetBundle> bundle = request->Get();
    if (!bundle) {
        // The two texts have different sources: Error() speaks of fetching the address,
        // BundleError() of content that is not a usable bundle.
        return "(error) " + request->Error() + request->BundleError();
    }
    const Ref<TextAsset> greeting = bundle->LoadAsset<TextAsset>("greeting");
    return greeting ? greeting->Text() : "(no greeting)";
}

// Collects regular files at any depth, in no particular order. Folders are left out, and a folder
// that does not exist gives an empty list, where the iterator alone would throw.
std::vector<std::filesystem::path> FilesBelow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    return files;
}

// Relies on Linux, where /proc/self/fd has one entry for each open descriptor. The descriptor used
// to read that folder is counted too, in the same way on each call, so compare two results rather
// than trusting one.
std::size_t OpenDescriptors() {
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Fixture for bundles fetched over HTTP, with the server and the bundle's route ready before the
// test body runs.
class AssetBundleRequestTest : public ::testing::Test {
protected:
    AssetBundleRequestTest() {
        m_cdn.SetRoute("/ui/main.jpg", AsText(BundleSaying("hello")));
        m_url = m_cdn.Url("ui/main.jpg");
    }

    // Counts what reached the server for the bundle's route; a load answered from the cache leaves
    // it unchanged.
    int Requests() const { return m_cdn.RequestCount("/ui/main.jpg"); }

    // Must stay above m_cache: members are built in declaration order, and m_cache takes its
    // folder from this one.
    TestWorld world;
    LoopbackCdn m_cdn;
    std::string m_url;
    ContentCache m_cache{world.writableFolder() / "cache"};
};

// One address goes through versions 1, 1, 2, 0 and no version, and the server sees 1, 1, 2, 3 and
// 4 requests in total.
TEST_F(AssetBundleRequestTest, VersionedLoadComesFromTheCacheTheSecondTime) {
    // Requests that are given a version but no cache use this one, so the object sees what they
    // store.
    const ContentCache cache = ContentCache::ForWorld();
    EXPECT_EQ(cache.Folder(), world.writableFolder() / "ContentCache");

    EXPECT_EQ(Greeting(AssetBundleRequest::Get(m_url, 1u)), "hello");
    EXPECT_EQ(Requests(), 1);
    EXPECT_TRUE(cache.IsVersionCached(m_url, 1));
    EXPECT_EQ(Greeting(AssetBundleRequest::Get(m_url, 1u)), "hello");
    EXPECT_EQ(Requests(), 1) << "the second load must come from the cache";

    EXPECT_FALSE(cache.IsVersionCached(m_url, 2));
    EXPECT_EQ(Greeting(AssetBundleRequest::Get(m_url, 2u)), "hello");
    EXPECT_EQ(Requests(), 2);
    // Version 2 is the one kept; version 1 goes although nothing asked for its removal by number.
    EXPECT_TRUE(cache.ClearOtherCachedVersions(m_url, 2));
    EXPECT_FALSE(cache.IsVersionCached(m_url, 1));
    EXPECT_TRUE(cache.IsVersionCached(m_url, 2));

    // Version 0 and plain requests bypass the cache.
    EXPECT_EQ(Greeting(AssetBundleRequest::Get(m_url, 0u)), "hello");
    EXPECT_EQ(Greeting(AssetBundleRequest::Get(m_url)), "hello");
    EXPECT_EQ(Requests(), 4);
    // The one file is version 2: version 1 was cleared above, and the two loads that bypass the
    // cache stored nothing.
    EXPECT_EQ(FilesBelow(cache.Folder()).size(), 1u);

    EXPECT_TRUE(cache.ClearAll());
    EXPECT_FALSE(cache.IsVersionCached(m_url, 2));
}

TEST_F(AssetBundleRequestTest, HashedLoadComesFromTheCacheWhileTheHashIsTheSame) {
    const Hash128 first = Hash128::OfText("first");
    const Hash128 second = Hash128::OfText("second");
    EXPECT_EQ(Greeting(AssetBundleRequest::Get(m_url, first)), "hello");
    EXPECT_EQ(Greeting(AssetBundleRequest::Get(m_url, first)), "hello");
    EXPECT_EQ(Requests(), 1);
    EXPECT_EQ(Greeting(AssetBundleRequest::Get(m_url, second)), "hello");
    EXPECT_EQ(Requests(), 2);
    // A default Hash128 acts as version 0 does: the load goes to the server and adds no file,
    // which is why two files remain below after three downloads.
    EXPECT_EQ(Greeting(AssetBundleRequest::Get(m_url, Hash128())), "hello");
    EXPECT_EQ(Requests(), 3);
    const ContentCache cache = ContentCache::ForWorld();
    // A new hash does not push out the old one; both copies stay until they are cleared.
    EXPECT_TRUE(cache.IsCached(m_url, ContentCache::Key::ForHash(first)));
    EXPECT_TRUE(cache.IsCached(m_url, ContentCache::Key::ForHash(second)));
    EXPECT_EQ(FilesBelow(cache.Folder()).size(), 2u);
}

// The request is taken by value so that the suspended coroutine keeps it alive, while greeting is
// a reference and has to outlive the routine. Awaiting gives the routine the bundle itself, which
// is destroyed when the routine ends, so the text is copied out.
Routine AwaitBundle(std::shared_ptr<AssetBundleRequest> request, std::string& greeting) {
    const std::unique_ptr<AssetBundle> bundle = co_await request;
    greeting = bundle ? bundle->LoadAsset<TextAsset>("greeting")->Text() : "(none)";
}

TEST_F(AssetBundleRequestTest, RoutineAwaitsTheRequestAndReceivesTheBundle) {
    struct Host : Component {};
    Host& host = world->CreateObject("host").AddComponent<Host>();
    const auto request = AssetBundleRequest::Get(m_url);
    std::string greeting;
    host.StartRoutine(AwaitBundle(request, greeting));
    ASSERT_TRUE(request->WaitForCompletion(kTimeout));
    // A finished request does not resume the routine by itself; that happens in world.Frame(). By
    // then the routine has taken the bundle, so Get() finds none afterwards.
    EXPECT_EQ(greeting, "");
    world.Frame();
    EXPECT_EQ(greeting, "hello");
    EXPECT_EQ(request->Get(), nullptr) << "the bundle is handed over once";
}

TEST_F(AssetBundleRequestTest, FailuresAreReportedAndNothingIsCached) {
    m_cdn.SetRoute("/page.jpg", "<html>maintenance</html>");
    m_cdn.InjectFault("/ui/main.jpg", {.status = 404, .times = 1});
    const ContentCache::Key key = ContentCache::Key::ForVersion(3);

    // An HTTP failure fills Error() and leaves BundleError() empty. The page below is the reverse
    // case: it arrives without trouble but is not a bundle.
    const auto missing = AssetBundleRequest::Get(m_url, key, m_cache);
    EXPECT_THAT(Greeting(missing), HasSubstr("(error)"));
    EXPECT_THAT(missing->Error(), HasSubstr("404"));
    EXPECT_EQ(missing->ResponseCode(), 404);
    EXPECT_EQ(missing->BundleError(), "");

    const std::string pageUrl = m_cdn.Url("page.jpg");
    const auto page = AssetBundleRequest::Get(pageUrl, key, m_cache);
    EXPECT_THAT(Greeting(page), HasSubstr("(error)"));
    EXPECT_EQ(page->Error(), "");
    EXPECT_EQ(page->BundleError(), pageUrl + ": not a zip archive");

    // The keys are asked for and the files are counted as well, because a leftover temporary file
    // would not show up under a key.
    EXPECT_FALSE(m_cache.IsCached(m_url, key));
    EXPECT_FALSE(m_cache.IsCached(pageUrl, key));
    EXPECT_TRUE(FilesBelow(m_cache.Folder()).empty());

    // A plain path is an address too; a missing file is reported through Error(), like a failed
    // download.
    const auto file = AssetBundleRequest::Get((world.writableFolder() / "absent.jpg").string());
    EXPECT_THAT(Greeting(file), HasSubstr("(error)"));
    EXPECT_NE(file->Error(), "");

    // The delay keeps the request unfinished, so that Abort() meets it under way. IsDone() must be
    // true at once, without a wait, and the second Abort() must change nothing.
    m_cdn.InjectFault("/ui/main.jpg", {.delay = 5s});
    const auto aborted = AssetBundleRequest::Get(m_url, key, m_cache);
    aborted->Abort();
    aborted->Abort();
    EXPECT_TRUE(aborted->IsDone());
    EXPECT_EQ(aborted->Error(), "aborted");
    EXPECT_EQ(aborted->Get(), nullptr);
}

TEST_F(AssetBundleRequestTest, BrokenCachedCopyIsFetchedAgainAndReplaced) {
    const ContentCache::Key key = ContentCache::Key::ForVersion(7);
    // A hundred equal bytes are no archive, so the cache holds an entry under the right key that
    // cannot be opened.
    const std::vector<std::uint8_t> garbage(100, 0x42);
    m_cache.Store(m_url, key, garbage);

    EXPECT_EQ(Greeting(AssetBundleRequest::Get(m_url, key, m_cache)), "hello");
    EXPECT_EQ(Requests(), 1);
    EXPECT_TRUE(world.log().Contains("[AssetBundleRequest] the cached copy of " + m_url + " does not open"));
    // The count stays at 1 on this second load, which shows that the download above replaced the
    // garbage and was not merely delivered.
    EXPECT_EQ(Greeting(AssetBundleRequest::Get(m_url, key, m_cache)), "hello");
    EXPECT_EQ(Requests(), 1);
}

TEST_F(AssetBundleRequestTest, CacheWritesReplaceWholeFilesOrNothing) {
    const ContentCache::Key key = ContentCache::Key::ForVersion(1);
    m_cache.Store(m_url, key, BundleSaying("old"));
    const auto cachedFile = m_cache.Find(m_url, key);
    ASSERT_TRUE(cachedFile);
    auto open = keel::test::ExpectSuccess(AssetBundle::LoadFromFile(*cachedFile));
    ASSERT_NE(open, nullptr);

    // A new copy is renamed over the old one: the bundle reading the old file is not disturbed.
    m_cache.Store(m_url, key, BundleSaying("new, and longer than the old one"));
    // The asset is first asked for here, after the second Store, so its bytes come from the old
    // file through the open descriptor. A rename gives the path a new file and leaves the open one
    // as it was.
    const Ref<TextAsset> old = open->LoadAsset<TextAsset>("greeting");
    ASSERT_TRUE(old) << "the open bundle's file was changed under it";
    EXPECT_EQ(old->Text(), "old");
    EXPECT_EQ(Greeting(AssetBundleRequest::Get(m_url, key, m_cache)), "new, and longer than the old one");
    EXPECT_EQ(Requests(), 0);

    // A store that cannot be renamed into place leaves neither the file nor its temporary; the
    // request still delivers the bundle it received and says why it was not cached.
    const ContentCache::Key blocked = ContentCache::Key::ForVersion(9);
    const std::filesystem::path blocker = cachedFile->parent_path() / blocked.fileName;
    // A folder stands where the cached file should go, and a file cannot be renamed over a folder.
    // The inner folder makes it non-empty, so a plain remove would fail as well.
    std::filesystem::create_directories(blocker / "occupied");
    EXPECT_THROW(m_cache.Store(m_url, blocked, BundleSaying("x")), Exception);
    // FilesBelow() skips the blocking folders, so the version 1 file is the single entry; a
    // temporary left by the failed store would be a second one.
    EXPECT_EQ(FilesBelow(cachedFile->parent_path()), std::vector<std::filesystem::path>{*cachedFile});
    // "hello" can only be the server's copy, as the bundles stored by hand here say other things.
    EXPECT_EQ(Greeting(AssetBundleRequest::Get(m_url, blocked, m_cache)), "hello");
    EXPECT_TRUE(world.log().Contains("[AssetBundleRequest] cannot cache " + m_url));
    EXPECT_EQ(FilesBelow(cachedFile->parent_path()), std::vector<std::filesystem::path>{*cachedFile});
}

TEST_F(AssetBundleRequestTest, AddressesNeverReachOutsideTheCache) {
    const ContentCache::Key key = ContentCache::Key::ForVersion(1);
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    for (const std::string address : {"http://cdn/../../../../etc/evil", "../../outside", "/", "..", "",
                                      "http://cdn/a.jpg?x=/../../../b"}) {
        m_cache.Store(address, key, bytes);
        const auto file = m_cache.Find(address, key);
        ASSERT_TRUE(file) << address;
        const auto relative = std::filesystem::relative(*file, m_cache.Folder());
        // Exactly two parts, a folder and a file name, means that slashes and dots of the address
        // did not become steps of the path.
        EXPECT_EQ(std::distance(relative.begin(), relative.end()), 2) << address << " went to " << *file;
        // Needed besides the count: "../x" has two parts as well, yet lies outside the cache.
        EXPECT_NE(*relative.begin(), "..") << address;
    }
    // Six addresses under one key gave six files, so no two of them share a place, not even the
    // empty one and "/".
    EXPECT_EQ(FilesBelow(m_cache.Folder()).size(), 6u);
    // file://PATH and PATH are one address; a query does not make another.
    m_cache.Store("file:///data/b.jpg?v=1", key, bytes);
    EXPECT_TRUE(m_cache.IsCached("/data/b.jpg", key));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Fixture for bundles that already lie on disk; the test that needs a server makes its own.
class LocalBundleRequestTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const auto path = world.writableFolder() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    TestWorld world;
    ContentCache m_cache{world.writableFolder() / "cache"};
};

TEST_F(LocalBundleRequestTest, LocalBundlesOpenInPlaceWithOneDescriptorEachAndNoCachedCopy) {
    const std::string file = Write("main.jpg", BundleSaying("hello")).string();
    const ContentCache::Key key = ContentCache::Key::ForVersion(7);
    const std::size_t before = OpenDescriptors();
    std::vector<std::unique_ptr<AssetBundle>> held;
    // Four spellings of one path: bare, with a scheme, with the jar: prefix and with the scheme in
    // capitals.
    for (const std::string& address : {file, "file://" + file, "jar:file://" + file, "FILE://" + file}) {
        // A key and a cache are passed although a local file must ignore both; the checks after
        // the loop look for a copy.
        const auto request = AssetBundleRequest::Get(address, key, m_cache);
        ASSERT_TRUE(request->WaitForCompletion(kTimeout)) << address;
        std::unique_ptr<AssetBundle> bundle = request->Get();
        ASSERT_NE(bundle, nullptr) << address << ": " << request->Error() << request->BundleError();
        EXPECT_EQ(bundle->LoadAsset<TextAsset>("greeting")->Text(), "hello");
        held.push_back(std::move(bundle));
        // The request still exists at this point, so the count also shows that it keeps no
        // descriptor besides the bundle's.
        EXPECT_EQ(OpenDescriptors(), before + held.size()) << address;
    }
    EXPECT_TRUE(FilesBelow(m_cache.Folder()).empty()) << "a local file is never copied into the cache";
    EXPECT_FALSE(m_cache.IsVersionCached(file, 7));

    // The open file is read, not the path: a bundle written over it later changes nothing.
    const auto replacement = Write("other.jpg", BundleSaying("replaced"));
    std::filesystem::rename(replacement, file);
    EXPECT_EQ(held.front()->LoadAsset<TextAsset>("greeting")->Text(), "hello");

    // The bundle objects stay in held, so the drop back to the first count must come from Unload()
    // closing the files.
    for (auto& bundle : held) {
        bundle->Unload(true);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(LocalBundleRequestTest, MissingNotABundleAndUnreadableAreToldApart) {
    LoopbackCdn cdn;
    cdn.SetRoute("/page.jpg", "<html>maintenance</html>");
    std::filesystem::create_directories(world.writableFolder() / "folder.jpg");
    const std::string garbage = Write("garbage.jpg", {'n', 'o', 'p', 'e'}).string();
    // A row fills just one of error and bundleError, and the empty one demands an empty text. In
    // this table notFound goes with error: nothing was found at the address, whereas a bundleError
    // means that something was there but is no bundle.
    struct Case {
        std::string address;
        bool notFound;
        std::string error;        // part of Error(), or "" for none
        std::string bundleError;  // part of BundleError(), or "" for none
    };
    const std::string folder = world.writableFolder().string();
    // The third row walks through a regular file as if it were a folder. The system reports that
    // with another code than a missing file (ENOTDIR, not ENOENT), and it has to count as not
    // found too.
    const std::vector<Case> cases{
        {folder + "/absent.jpg", true, "file not found: " + folder + "/absent.jpg", ""},
        {"file://" + folder + "/absent.jpg", true, "file not found", ""},
        {"file://" + folder + "/garbage.jpg/x.jpg", true, "file not found", ""},
        {folder + "/folder.jpg", false, "", "not a regular file"},
        {garbage, false, "", garbage + ": not a zip archive"},
        {cdn.Url("absent.jpg"), true, "404", ""},
        {cdn.Url("page.jpg"), false, "", "not a zip archive"},
    };
    for (const Case& c : cases) {
        const auto request = AssetBundleRequest::Get(c.address);
        ASSERT_TRUE(request->WaitForCompletion(kTimeout)) << c.address;
        EXPECT_EQ(request->Get(), nullptr) << c.address;
        EXPECT_EQ(request->IsNotFound(), c.notFound) << c.address;
        if (c.error.empty()) {
            EXPECT_EQ(request->Error(), "") << c.address;
        } else {
            EXPECT_THAT(request->Error(), HasSubstr(c.error)) << c.address;
        }
        if (c.bundleError.empty()) {
            EXPECT_EQ(request->BundleError(), "") << c.address;
        } else {
            EXPECT_THAT(request->BundleError(), HasSubstr(c.bundleError)) << c.address;
        }
    }
}

// In a child process whose descriptor limit is lowered: bundles are held until the process runs out
// of descriptors, and the request says so instead of calling the file broken.
void HoldBundlesUntilOutOfDescriptors(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "held.jpg";
    AssetBundleWriter().AddText("greeting", "hello").WriteFile(file);
    rlimit original{};
    // The loop below tries up to 100 bundles and holds one descriptor for each, so with 64 it
    // meets the limit before it ends.
    const rlimit lowered{64, 64};
    if (getrlimit(RLIMIT_NOFILE, &original) != 0 || setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
        std::exit(3);
    }
    // The exit status names the result: 0 the expected error, 3 the limit could not be lowered, 4
    // a timeout, 5 an error of the wrong kind, 6 no failure in 100 loads.
    int status = 6;
    std::string outcome;
    std::vector<std::unique_ptr<AssetBundle>> held;
    for (int i = 0; i < 100 && status == 6; ++i) {
        const auto request = AssetBundleRequest::Get("file://" + file.string());
        if (!request->WaitForCompletion(kTimeout)) {
            status = 4;
        } else if (std::unique_ptr<AssetBundle> bundle = request->Get()) {
            held.push_back(std::move(bundle));
        } else {
            // Written as "held N; Error|BundleError|IsNotFound", so a good result ends in "||0";
            // the parent matches this text.
            outcome = "held " + std::to_string(held.size()) + "; " + request->Error() + "|" + request->BundleError() +
                      "|" + (request->IsNotFound() ? "1" : "0");
            status = request->BundleError().empty() && !request->IsNotFound() ? 0 : 5;
        }
    }
    // The process's own teardown (a leak check among it) needs descriptors again.
    held.clear();
    setrlimit(RLIMIT_NOFILE, &original);
    // EXPECT_EXIT compares its pattern with what the child writes to stderr, so the outcome has to
    // go there.
    std::fprintf(stderr, "%s\n", outcome.c_str());
    std::exit(status);
}

TEST_F(LocalBundleRequestTest, RunningOutOfDescriptorsIsAClearErrorNotABrokenBundle) {
    // This style starts the test program anew for the child. A mere fork copies the calling thread
    // alone, and a lock held by another thread would stay locked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer build's type checks probe memory through a pipe, which a process out of
    // descriptors cannot make: every virtual call there would be reported and end the child.
    GTEST_SKIP() << "a process out of descriptors cannot run under the sanitizer's type checks";
#endif
    // The pattern asks for at least one held bundle, so a failure on the very first load does not
    // pass. The ending demands an empty BundleError() and a false IsNotFound().
    EXPECT_EXIT(HoldBundlesUntilOutOfDescriptors(world.writableFolder()), ::testing::ExitedWithCode(0),
                "held [1-9][0-9]*; cannot open .*held.jpg: too many open files \\(every loaded bundle keeps its "
                "file open; the descriptor limit of the process is reached\\)\\|\\|0");
}

}  // namespace
}  // namespace engine
