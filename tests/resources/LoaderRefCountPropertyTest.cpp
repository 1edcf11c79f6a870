/*
 * Drives two loaders with a seeded random mix of operations and keeps a plain record of each
 * request and scene load beside them. An operation changes loader and record together, and the
 * request callbacks move a record from pending to its end state. Frame steps the world, settles
 * the open scene load and compares reference counts with the record. After the last operation the
 * test waits until nothing loads, compares exactly, gives everything back and checks that file
 * descriptors and detached assets are back at the levels noted in SetUp.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "LoaderFixture.h"
#include "platform/assets/DetachedAssets.h"
#include "platform/assets/TextAsset.h"
#include "platform/core/TaskPool.h"
#include "platform/scene/World.h"

// Random requests, releases, scene loads, byte loads, frames, files appearing and breaking, and
// loaders destroyed and made again, over two loaders and thirty bundles with acyclic and cyclic
// dependencies, checked after every frame against a plain model of who holds what.
namespace {

using keel::test::LoaderFixture;

constexpr int kBundles = 30;
// Bundles from here on are always on disk and intact, and the only ones byte loads read: a
// full-path read of a file that has gone is retried without end.
constexpr int kFirstSteady = 25;
constexpr int kOperations = 1500;

// Index 7 gives 107, then 07, then b07.jpg. The two digits are parsed back into an index
// elsewhere, so kBundles must not go above 100.
std::string BundleName(int index) {
    return "b" + std::to_string(100 + index).substr(1) + ".jpg";
}
std::string Stem(int index) {
    return BundleName(index).substr(0, 3);
}

class LoaderRefCountPropertyTest : public ::testing::TestWithParam<unsigned>, protected LoaderFixture {
protected:
    // A request counts as a holder only while Served. Pending leads to Served, Failed or
    // Cancelled, and Served leads to Released; nothing leaves the other three.
    enum class State { Pending, Served, Failed, Cancelled, Released };
    enum class File { Present, Missing, Broken };

    // The callbacks keep a raw pointer to this, so it lives behind a unique_ptr in m_Requests and
    // is not removed before the test ends.
    struct Modelled {
        int slot = 0;
        int generation = 0;
        std::shared_ptr<ABRequest> handle;
        std::string asset;
        bool assetExists = false;
        State state = State::Pending;
        int terminalCallbacks = 0;
    };
    // generation goes up whenever the slot's loader is replaced, which tells requests of the
    // current loader from those of a destroyed one.
    struct Slot {
        AssetbundleLoader* loader = nullptr;
        int generation = 0;
        std::map<int, int> levels;  // bundle index -> scene loads held
    };
    struct PendingLevel {
        int slot = 0;
        int generation = 0;
        int bundle = 0;
        long errorsAtStart = 0;
        // Shared with the callback, so a scene load that finishes after its record was dropped
        // still writes to live memory.
        std::shared_ptr<bool> called = std::make_shared<bool>(false);
    };

    // The seed comes first because MakeBundles already draws from m_Random. The two baselines are
    // taken after Quiesce, so whatever the loaders keep open from initialization belongs to them.
    void SetUp() override {
        m_Random.seed(GetParam());
        MakeBundles();
        m_Slots[0].loader = &loader();
        m_Slots[1].loader = &AddLoader();
        for (Slot& slot : m_Slots) {
            ASSERT_TRUE(InitLoader(*slot.loader));
        }
        Quiesce();
        m_Descriptors = OpenDescriptors();
        m_Detached = engine::DetachedAssets::Instance().Count();
    }

    // Forward dependencies go to higher indices and so cannot form a cycle by themselves; the
    // extra backward one makes a cycle when the lower bundle also leads back to this one.
    void MakeBundles() {
        std::vector<Bundle> bundles;
        for (int i = 0; i < kBundles; ++i) {
            std::vector<std::string> deps;
            for (int d = i + 1; d < kBundles; ++d) {
                if (Chance(0.06)) {
                    deps.push_back(BundleName(d));
                }
            }
            if (i > 0 && Chance(0.1)) {
                deps.push_back(BundleName(Pick(i)));  // closes a cycle now and then
            }
            m_Deps[i] = deps;
            m_Files[i] = i < kFirstSteady && Chance(0.1) ? File::Missing : File::Present;
            engine::AssetBundleWriter contents;
            contents.AddText(Stem(i), Stem(i)).AddText("x", "x");
            // Scenes exist in bundles 0, 3, 6 and so on up to 27, so a LoadLevel on another bundle
            // finds no scene.
            if (i % 3 == 0) {
                contents.AddScene(Stem(i), {{"objects", {{{"name", "Level" + Stem(i)}}}}});
            }
            // The bytes are kept for Appear, and must be taken before contents is moved into the
            // list.
            if (m_Files[i] == File::Missing) {
                m_Missing[i] = contents.ToBytes();
            }
            bundles.push_back({BundleName(i), std::move(contents), deps, m_Files[i] == File::Present});
        }
        Publish(std::move(bundles));
        for (int i = 0; i < kBundles; ++i) {
            if (i < kFirstSteady && m_Files[i] == File::Present && Chance(0.07)) {
                Break(i);
            }
        }
    }

    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_Random) < p; }
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_Random); }

    // The bad contents are written beside the target and renamed over it. The rename swaps the
    // name in one step, so a reader opens either the old file or the new one, and a descriptor
    // already open keeps the old contents.
    void Break(int index) {
        const std::filesystem::path target = Writable(BundleName(index));
        WriteWritable(BundleName(index) + ".new", {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'});
        std::filesystem::rename(Writable(BundleName(index) + ".new"), target);
        m_Files[index] = File::Broken;
    }
    void Appear(int index) {
        // A file that appeared and was broken later exists, so it is not mended: Broken is final.
        if (m_Missing.contains(index) && !std::filesystem::exists(Writable(BundleName(index)))) {
            WriteWritable(BundleName(index) + ".new", m_Missing[index]);
            std::filesystem::rename(Writable(BundleName(index) + ".new"), Writable(BundleName(index)));
            m_Files[index] = File::Present;
        }
    }

    // What each open descriptor refers to (the iteration's own one included), in order.
    static std::multiset<std::string> OpenDescriptors() {
        std::multiset<std::string> targets;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            targets.insert(std::filesystem::read_symlink(entry.path(), error).string());
        }
        return targets;
    }

    // Walks the dependencies from root and returns their indices with root's own. A bundle is
    // opened only when first inserted into seen, so cycles end: with 4 needing 9 and 9 needing 4,
    // Closure(4) is {4, 9}.
    std::set<int> Closure(int root) const {
        std::set<int> seen{root};
        std::vector<int> open{root};
        while (!open.empty()) {
            const int at = open.back();
            open.pop_back();
            for (const std::string& dep : m_Deps.at(at)) {
                const int index = std::stoi(dep.substr(1, 2));
                if (seen.insert(index).second) {
                    open.push_back(index);
                }
            }
        }
        return seen;
    }

    bool Alive(const Modelled& request) const {
        return m_Slots[request.slot].generation == request.generation;
    }

    void Request(int slot, int bundle, bool existing) {
        auto modelled = std::make_unique<Modelled>();
        Modelled* m = modelled.get();
        m->slot = slot;
        m->generation = m_Slots[slot].generation;
        m->asset = existing ? Stem(bundle) : "nothing";
        m->assetExists = existing;
        // Both callbacks read m->handle, which is set when this call returns, so they rely on not
        // being run inside it.
        m->handle = m_Slots[slot].loader->LoadAssetAsync(
            engine::AssetType::Of<engine::TextAsset>(), BundleName(bundle), m->asset,
            [this, m](const KSN::ResData& data, const std::any&) {
                ++m->terminalCallbacks;
                EXPECT_TRUE(m->assetExists) << "a missing asset was served";
                EXPECT_EQ(static_cast<const engine::TextAsset&>(*data.m_Obj).Text(), m->asset);
                EXPECT_EQ(data.m_Id, m->handle->LoadIndex);
                EXPECT_EQ(m->state, State::Pending);
                m->state = State::Served;
                m_History.push_back("  served " + Describe(*m));
                InOrder(*m);
                if (Chance(0.2)) {
                    m_History.push_back("  release inside its callback");
                    // The state is still Served during this call, so a Cancel sent by the release
                    // would fail the Pending check in the error callback.
                    m_Slots[m->slot].loader->UnloadPrefab(m->handle);
                    m->state = State::Released;
                }
            },
            [this, m](ABRequestResult result) {
                ++m->terminalCallbacks;
                EXPECT_EQ(m->state, State::Pending);
                m->state = result == ABRequestResult::Cancel ? State::Cancelled : State::Failed;
                m_History.push_back("  error " + std::to_string(static_cast<int>(result)) + " " +
                                    Describe(*m));
                // A Cancel is left out of the order check because it arrives at the moment of
                // release, possibly ahead of earlier requests of its batch.
                if (result == ABRequestResult::LoadError) {
                    InOrder(*m);
                }
            });
        ASSERT_TRUE(m->handle);
        m_Requests.push_back(std::move(modelled));
    }

    static std::string Describe(const Modelled& m) {
        return m.handle->abName + "/" + m.asset + " #" + std::to_string(m.handle->LoadIndex) + " batch " +
               std::to_string(m.handle->abRefId) + " loader " + std::to_string(m.slot) + "." +
               std::to_string(m.generation);
    }

    // The batch's callbacks come in LoadIndex order.
    void InOrder(const Modelled& m) {
        // Slot and generation are folded into one number, slot 1 in generation 2 giving 1002, so a
        // new loader's batches do not continue an old one's order. A new key starts at 0, so
        // LoadIndex has to begin above 0.
        std::int64_t& last = m_LastIndex[{m.slot * 1000 + m.generation, m.handle->abRefId}];
        EXPECT_LT(last, m.handle->LoadIndex);
        last = m.handle->LoadIndex;
    }

    void Release() {
        if (m_Requests.empty()) {
            return;
        }
        Modelled& m = *m_Requests[Pick(static_cast<int>(m_Requests.size()))];
        if (!Alive(m)) {
            return;
        }
        // Copied first, because UnloadPrefab runs the error callback of a pending request, which
        // changes m.state.
        const State before = m.state;
        m_History.push_back("  release " + Describe(m));
        m_Slots[m.slot].loader->UnloadPrefab(m.handle);
        switch (before) {
            case State::Pending:
                EXPECT_EQ(m.state, State::Cancelled)
                    << "a request released before it was served is cancelled at once";
                break;
            case State::Served:
                m.state = State::Released;
                break;
            default:
                EXPECT_EQ(m.state, before);
        }
    }

    void LoadLevel(int slot, int bundle) {
        if (m_Level) {
            return;
        }
        // Set before the call, so an error logged inside LoadLevel already counts as new against
        // errorsAtStart. One scene load is open at a time, which lets a new log line be put down
        // to it.
        m_Level =
            PendingLevel{slot, m_Slots[slot].generation, bundle, Count("[AssetbundleLoader] LoadLevel ")};
        m_Slots[slot].loader->LoadLevel(BundleName(bundle), "", engine::LoadSceneMode::Single,
                                        [called = m_Level->called] { *called = true; });
    }

    // Turns the open scene load into a hold once its callback ran, or drops it when its loader was
    // replaced or a new LoadLevel line was logged. Until then it stays open and LoadLevel starts
    // no other.
    void SettleLevel() {
        if (!m_Level) {
            return;
        }
        Slot& slot = m_Slots[m_Level->slot];
        if (slot.generation != m_Level->generation) {
            m_Level.reset();
        } else if (*m_Level->called) {
            ++slot.levels[m_Level->bundle];
            m_Level.reset();
        } else if (Count("[AssetbundleLoader] LoadLevel ") > m_Level->errorsAtStart) {
            m_Level.reset();
        }
    }

    void UnloadLevel(int slot, int bundle) {
        m_Slots[slot].loader->UnloadLevel(BundleName(bundle));
        // The whole entry goes, whatever its count: one UnloadLevel is expected to give back all
        // scene loads of the bundle, so three loads need one call.
        m_Slots[slot].levels.erase(bundle);
    }

    // Nothing is entered in the model, so the exact check also shows that byte loads leave no
    // reference behind. The counter belongs to this one load and fails on a second delivery.
    void LoadBytes(int slot, int bundle) {
        auto calls = std::make_shared<int>(0);
        m_Slots[slot].loader->LoadBytesAsync(
            BundleName(bundle), [calls, bundle](const std::vector<std::uint8_t>& bytes) {
                EXPECT_EQ(++*calls, 1);
                EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Stem(bundle));
            });
    }

    // The generation step makes the old loader's requests dead to the model. No frame is stepped
    // after Initialize, so the next operations may meet a loader that is still starting.
    void Recreate(int slot) {
        if (m_Level && m_Level->slot == slot) {
            m_Level.reset();
        }
        world()->Destroy(*m_Slots[slot].loader);
        ++m_Slots[slot].generation;
        m_Slots[slot].levels.clear();
        m_Slots[slot].loader = &AddLoader();
        m_Slots[slot].loader->Initialize("codeconfig", kList, nullptr);
    }

    void Frame() {
        if (Chance(0.5)) {
            engine::TaskPool::Instance().WaitAll();
        }
        static constexpr double kLengths[] = {0.02, 0.1, 0.5};
        world().Frame(kLengths[Pick(3)]);
        // Comes before Check, so a scene load that finished in this frame is counted as a hold.
        SettleLevel();
        Check(false);
    }

    // After every frame: the counts of each batch are its served and unreleased requests, at most
    // ten fetches run, and each bundle is held at least by everyone the model knows holds it; when
    // nothing is loading, exactly by them.
    void Check(bool quiet) {
        for (int s = 0; s < 2; ++s) {
            const Slot& slot = m_Slots[s];
            BundleStore& store = *slot.loader->Store();
            std::map<std::pair<std::string, std::int64_t>, int> held;
            std::map<int, int> expected;
            for (const auto& m : m_Requests) {
                if (m->slot == s && Alive(*m) && m->state == State::Served) {
                    const int bundle = std::stoi(m->handle->abName.substr(1, 2));
                    // A batch holds one store reference however many of its requests are served,
                    // so the closure is added for the first alone. Three served requests in one
                    // batch of b07, which needs b09, give held 3, but expected 1 for 7 and 1 for
                    // 9.
                    if (held[{m->handle->abName, m->handle->abRefId}]++ == 0) {
                        for (int member : Closure(bundle)) {
                            ++expected[member];
                        }
                    }
                }
            }
            for (const auto& [key, count] : held) {
                EXPECT_EQ(slot.loader->AssetRefCount(key.first, key.second), count) << key.first;
            }
            for (const auto& [bundle, loads] : slot.levels) {
                for (int member : Closure(bundle)) {
                    // Scene loads are not shared like batches: two loads of b03 add 2 to each
                    // bundle in its closure.
                    expected[member] += loads;
                }
            }
            if (store.Fetcher() != nullptr) {
                EXPECT_LE(store.Fetcher()->ActiveFetches(), 10);
            }
            for (int i = 0; i < kBundles; ++i) {
                const int refs = store.ReferenceCount(BundleName(i));
                if (quiet) {
                    EXPECT_EQ(refs, expected[i])
                        << BundleName(i) << " of loader " << s << Holders(s) << History();
                    EXPECT_EQ(store.IsActive(BundleName(i)), refs > 0);
                } else {
                    // Work under way may hold references the model does not know of, so more than
                    // expected is allowed here, while fewer would mean a bundle was given back too
                    // early.
                    EXPECT_GE(refs, expected[i])
                        << BundleName(i) << " of loader " << s << Holders(s) << History();
                }
            }
        }
    }

    std::string Holders(int s) const {
        std::string text = "\nheld by:";
        for (const auto& m : m_Requests) {
            if (m->slot == s && Alive(*m) && m->state == State::Served) {
                text += " " + Describe(*m);
                for (int member : Closure(std::stoi(m->handle->abName.substr(1, 2)))) {
                    text += " " + std::to_string(member);
                }
                text += ";";
            }
        }
        for (const auto& [bundle, loads] : m_Slots[s].levels) {
            text += " level " + BundleName(bundle) + " x" + std::to_string(loads) + ";";
        }
        return text;
    }

    std::string History() const {
        std::string text;
        for (const std::string& line : m_History) {
            text += "\n  " + line;
        }
        return text;
    }

    // Not const, because it settles the scene load first; without that a finished load would keep
    // m_Level set and the wait would not end.
    bool IsQuiet() {
        SettleLevel();
        for (const Slot& slot : m_Slots) {
            const BundleStore* store = slot.loader->Store();
            if (slot.loader->HasLoading() || store->PendingGets() > 0 ||
                (store->Fetcher() != nullptr &&
                 (store->Fetcher()->ActiveFetches() > 0 || store->Fetcher()->WaitingFetches() > 0))) {
                return false;
            }
        }
        return !m_Level;
    }

    // Steps until both loaders are idle, waiting for the task pool before each look. A failed
    // ASSERT returns from this method, not from its caller.
    void Quiesce() {
        ASSERT_TRUE(StepUntil([&] {
            engine::TaskPool::Instance().WaitAll();
            return IsQuiet();
        })) << DumpLog();
        world().Frames(2, 0.1);
    }

    // Set-up, operations and callbacks draw from this one generator, so adding, removing or moving
    // a draw changes the rest of the run for a given seed.
    std::mt19937 m_Random;
    std::map<int, std::vector<std::string>> m_Deps;
    std::map<int, File> m_Files;
    std::map<int, std::vector<std::uint8_t>> m_Missing;
    Slot m_Slots[2];
    std::deque<std::unique_ptr<Modelled>> m_Requests;
    std::map<std::pair<int, std::int64_t>, std::int64_t> m_LastIndex;
    std::optional<PendingLevel> m_Level;
    std::vector<std::string> m_History;
    std::multiset<std::string> m_Descriptors;
    std::size_t m_Detached = 0;
};

TEST_P(LoaderRefCountPropertyTest, CountsMatchTheModelAndEverythingIsReturnedOnceQuiet) {
    for (int op = 0; op < kOperations && !HasFailure(); ++op) {
        const int slot = Pick(2);
        const int bundle = Pick(kBundles);
        const int choice = Pick(100);
        m_History.push_back(std::to_string(choice) + " slot " + std::to_string(slot) + " " +
                            BundleName(bundle));
        // Out of 100 draws on average: 35 requests, 20 releases, 5 scene loads, 3 scene unloads, 3
        // byte loads, 2 appearing files, 1 breaking, 1 loader replaced and 30 frames.
        if (choice < 35) {
            Request(slot, bundle, !Chance(0.15));
        } else if (choice < 55) {
            Release();
        } else if (choice < 60) {
            LoadLevel(slot, bundle);
        } else if (choice < 63) {
            UnloadLevel(slot, bundle);
        } else if (choice < 66) {
            LoadBytes(slot, kFirstSteady + Pick(kBundles - kFirstSteady));
        } else if (choice < 68) {
            Appear(bundle);
        } else if (choice < 69) {
            if (bundle < kFirstSteady && m_Files[bundle] == File::Present) {
                Break(bundle);
            }
        } else if (choice < 70) {
            Recreate(slot);
        } else {
            Frame();
        }
    }
    Quiesce();
    Check(true);

    // A request of a living loader must have ended exactly once; one whose loader was destroyed in
    // flight may have had no callback. The release here also hits requests already given back,
    // which has to change nothing.
    for (const auto& m : m_Requests) {
        if (Alive(*m)) {
            EXPECT_EQ(m->terminalCallbacks, 1) << m->handle->abName << " " << m->asset;
            m_Slots[m->slot].loader->UnloadPrefab(m->handle);
        } else {
            EXPECT_LE(m->terminalCallbacks, 1);
        }
    }
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < kBundles; ++i) {
            UnloadLevel(s, i);
        }
    }
    Quiesce();
    for (const Slot& slot : m_Slots) {
        EXPECT_EQ(slot.loader->Store()->ActiveCount(), 0u);
        EXPECT_FALSE(slot.loader->HasLoading());
    }
    // A worker may drop the last hold on an archive just after its task reported done.
    for (int frame = 0; frame < 10 && OpenDescriptors() != m_Descriptors; ++frame) {
        engine::TaskPool::Instance().WaitAll();
        world().Frame(0.1);
    }
    EXPECT_EQ(OpenDescriptors(), m_Descriptors);
    EXPECT_EQ(engine::DetachedAssets::Instance().Count(), m_Detached);
}

// Each seed becomes a test of its own; the suffix is the position, so the one ending in /0 runs
// seed 1.
INSTANTIATE_TEST_SUITE_P(Seeds, LoaderRefCountPropertyTest,
                         ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

}  // namespace
