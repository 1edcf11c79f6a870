// Encoded audio, as bundles and downloads carry it: loading refuses with a reason what it cannot
// decode; what it accepts decodes the frames that are present, within the clip's bounds, both
// decompressed on load and streamed block by block.

#include <memory>
#include <vector>

#include "FuzzTarget.h"
#include "platform/assets/AudioClip.h"

namespace {

using engine::AudioClip;
using engine::AudioClipLoadType;
using keel::fuzz::Require;

void Stream(const AudioClip& clip) {
    engine::Outcome<std::unique_ptr<engine::AudioDecoder>> decoder = clip.OpenDecoder();
    Require(decoder.IsSuccess(), "a streamed clip whose decoder does not open again");
    std::vector<float> block(1024 * static_cast<std::size_t>(clip.Channels()));
    std::int64_t frames = 0;
    while (frames <= AudioClip::kMaxDecodedSamples) {
        const engine::Outcome<std::int64_t> read = decoder.GetValue()->Read(block);
        if (!read.IsSuccess() || read.GetValue() == 0) {
            return;
        }
        Require(read.GetValue() <= 1024, "a read of more frames than asked for");
        frames += read.GetValue();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    engine::Outcome<AudioClip::Data> decoded = AudioClip::Load(bytes, AudioClipLoadType::DecompressOnLoad);
    if (decoded.IsSuccess()) {
        const AudioClip clip(std::move(decoded).TakeValue());
        Require(clip.PcmSamples().size() == static_cast<std::size_t>(clip.Samples() * clip.Channels()),
                "a decoded clip whose samples are not its frames");
    } else {
        Require(!decoded.GetError().empty(), "a refusal without a reason");
    }
    engine::Outcome<AudioClip::Data> streamed = AudioClip::Load(bytes, AudioClipLoadType::Streaming);
    if (streamed.IsSuccess()) {
        Stream(AudioClip(std::move(streamed).TakeValue()));
    }
    return 0;
}
