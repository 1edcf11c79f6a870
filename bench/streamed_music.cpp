// A piece of music played the way a game plays it: 60 s of Ogg Vorbis, 44.1 kHz stereo, fetched
// by KSN::WebAudioLoader (from a table fetcher, so no network time counts), streamed through an
// AudioSource and mixed at 60 frames per second into a capture output; against a plain
// sf_readf_float loop decoding the same bytes. Both are CPU time of the whole process. Then the
// peak resident size of a process that plays the piece streamed, and of one that plays it
// decompressed on load, each over a process that only read the file.
//
//   keel_bench_streamed_music [ROUNDS]
//   keel_bench_streamed_music --read-only | --streamed | --decompressed FILE   (the measured processes)
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClipRequest.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/CaptureAudioOutput.h"
#include "platform/host/RuntimePlatform.h"
#include "platform/scene/World.h"
#include "resources/WebAudioLoader.h"
#include "support/AudioFiles.h"
#include "support/ChildProcess.h"
#include "support/TableWebFetcher.h"
#include "support/TempFolder.h"
#include "support/TestWorld.h"

namespace {

constexpr int kSeconds = 60;
constexpr int kFrequency = 44100;
constexpr double kFrame = 1.0 / 60;
constexpr char kUrl[] = "https://cdn.bench/music/theme.ogg";

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Played {
    std::int64_t frames = 0;
    std::uint64_t checksum = 0;
};

// Fetches and plays the piece to its end in a world of its own: through WebAudioLoader (streamed)
// or through a decompressing AudioClipRequest.
Played PlayThroughTheWorld(const std::string& body, bool streamed) {
    auto fetcher = std::make_shared<keel::test::TableWebFetcher>();
    fetcher->Serve(kUrl, body);
    keel::test::TestWorld world(engine::RuntimePlatform::Android, nullptr, std::nullopt, fetcher);
    auto output = std::make_unique<engine::CaptureAudioOutput>(kFrequency);
    engine::CaptureAudioOutput& capture = *output;
    engine::AudioMixer::Obtain(world.world()).SetOutput(std::move(output));
    engine::SceneObject& object = world->CreateObject("Music");
    engine::AudioSource& source = object.AddComponent<engine::AudioSource>();
    std::unique_ptr<engine::AudioClip> decompressed;
    if (streamed) {
        KSN::WebAudioLoader& loader = object.AddComponent<KSN::WebAudioLoader>();
        loader.m_AudioSource = &source;
        loader.m_AudioURL = kUrl;
        loader.StartPlay();
    } else {
        const auto request = engine::AudioClipRequest::Get(kUrl, engine::AudioType::Unknown, false);
        while (!request->IsDone()) {
            world.Frame(kFrame);
        }
        decompressed = request->TakeClip();
        source.clip = decompressed.get();
        source.Play();
    }
    while (!source.IsPlaying()) {
        world.Frame(kFrame);
    }
    while (source.IsPlaying()) {
        world.Frame(kFrame);
    }
    return {capture.FramesWritten(), capture.Checksum()};
}

// The peer: libsndfile's own read loop over the same bytes, in blocks of one frame's worth.
Played DecodeLoop(const std::string& body) {
    struct Memory {
        const std::string* bytes;
        sf_count_t at = 0;
    } memory{&body};
    SF_VIRTUAL_IO io{
        [](void* user) { return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes->size()); },
        [](sf_count_t offset, int whence, void* user) {
            Memory& m = *static_cast<Memory*>(user);
            const auto size = static_cast<sf_count_t>(m.bytes->size());
            m.at = std::clamp<sf_count_t>((whence == SEEK_CUR   ? m.at
                                           : whence == SEEK_END ? size
                                                                : 0) +
                                              offset,
                                          0, size);
            return m.at;
        },
        [](void* out, sf_count_t count, void* user) {
            Memory& m = *static_cast<Memory*>(user);
            const sf_count_t taken =
                std::min<sf_count_t>(count, static_cast<sf_count_t>(m.bytes->size()) - m.at);
            std::copy_n(m.bytes->data() + m.at, taken, static_cast<char*>(out));
            m.at += taken;
            return taken;
        },
        [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
        [](void* user) { return static_cast<Memory*>(user)->at; },
    };
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (file == nullptr) {
        std::fprintf(stderr, "the peer cannot open the file: %s\n", sf_strerror(nullptr));
        std::exit(1);
    }
    std::vector<float> block(735 * 2);
    Played played;
    played.checksum = engine::CaptureAudioOutput::kChecksumStart;
    for (sf_count_t frames; (frames = sf_readf_float(file, block.data(), 735)) > 0;) {
        played.frames += frames;
        played.checksum =
            engine::CaptureAudioOutput::ChecksumOf(std::span(block).first(frames * 2), played.checksum);
    }
    sf_close(file);
    return played;
}

std::string MakeBody() {
    const std::vector<std::uint8_t> file = keel::test::ToneFile(
        {keel::test::ToneCodec::Vorbis, 2, kFrequency, std::int64_t{kSeconds} * kFrequency, 11});
    return {file.begin(), file.end()};
}

std::string ReadBody(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This process's peak resident size in KiB (VmHWM: the high-water mark of this program image
// alone, where a spawned child's rusage would start from its parent's).
long PeakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// The peak resident size, in MiB, of this program started again as `mode` on the file at `path`
// (a fresh process: the pool's threads do not survive a fork).
double PeakMiB(const char* mode, const std::string& path) {
    std::string output;
    if (keel::test::ChildProcess::RunCapturing({"/proc/self/exe", mode, path}, output) != 0) {
        std::fprintf(stderr, "a measuring process failed\n");
        std::exit(1);
    }
    return static_cast<double>(std::atol(output.c_str())) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode.starts_with("--") && argc > 2) {
        const std::string body = ReadBody(argv[2]);
        if (mode != "--read-only") {
            PlayThroughTheWorld(body, mode == "--streamed");
        }
        std::printf("%ld\n", PeakKiB());
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string body = MakeBody();
    std::printf("%d s of Ogg Vorbis, %d Hz stereo: %.2f MiB\n", kSeconds, kFrequency,
                body.size() / 1048576.0);

    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const double start = CpuSeconds();
        const Played ours = PlayThroughTheWorld(body, true);
        const double middle = CpuSeconds();
        const Played peer = DecodeLoop(body);
        const double end = CpuSeconds();
        if (ours.frames != peer.frames || ours.checksum != peer.checksum) {
            std::fprintf(stderr, "played %lld frames, the loop decoded %lld (checksums %s)\n",
                         static_cast<long long>(ours.frames), static_cast<long long>(peer.frames),
                         ours.checksum == peer.checksum ? "equal" : "differ");
            return 1;
        }
        ratios.push_back((middle - start) / (end - middle));
        std::printf("round %d: played %lld frames in %.3f s CPU, the decode loop %.3f s; ratio %.2f\n",
                    round + 1, static_cast<long long>(ours.frames), middle - start, end - middle,
                    ratios.back());
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("ratio streamed playback/decode loop (CPU time): median %.2f (%.2f to %.2f)\n",
                ratios[ratios.size() / 2], ratios.front(), ratios.back());

    const keel::test::TempFolder folder;
    const std::string path = (folder.path() / "theme.ogg").string();
    std::ofstream(path, std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));
    const double baseline = PeakMiB("--read-only", path);
    const double streamed = PeakMiB("--streamed", path);
    const double decompressed = PeakMiB("--decompressed", path);
    std::printf(
        "peak resident size over a process that only read the file: streamed %.1f MiB, decompressed on load "
        "%.1f MiB (its samples alone %.1f MiB)\n",
        streamed - baseline, decompressed - baseline, kSeconds * kFrequency * 2 * 4 / 1048576.0);
    return 0;
}
