// The text layout on 10,000 glyphs (a paragraph of Latin words and 2,500 different ideographs,
// wrapped into a 1920-pixel column) with a warm glyph atlas, where every glyph is already
// rendered, against a cold one, where each different glyph is rendered by FreeType and packed
// into the atlas first; and the drawing of the warm layout into a 1920x1080 frame.
#include <benchmark/benchmark.h>

#include <string>

#include "RatioReporter.h"
#include "platform/core/Utf8.h"
#include "platform/raster/Rasteriser.h"
#include "platform/text/FontChain.h"
#include "platform/text/TextLayout.h"
#include "platform/text/TextPainter.h"

namespace {

constexpr int kGlyphs = 10000;
constexpr engine::Rect kColumn{0, 0, 1920, 1080};

std::string Paragraph() {
    std::string text;
    for (int i = 0; i < kGlyphs; ++i) {
        if (i % 4 == 0) {
            text += "word ";
            i += 4;
            continue;
        }
        const char32_t ideograph = 0x4E00 + static_cast<char32_t>((i * 7) % 2500);
        engine::Utf8::Append(text, ideograph);
    }
    return text;
}

engine::FontChain& Fonts() {
    static engine::FontChain fonts = engine::FontChain::SystemDefault().TakeValue();
    return fonts;
}

engine::TextSettings Settings() {
    engine::TextSettings settings;
    settings.fontSize = 16;
    settings.verticalOverflow = engine::VerticalWrapMode::Overflow;
    return settings;
}

void LayoutWarmAtlas(benchmark::State& state) {
    const std::string text = Paragraph();
    engine::GlyphAtlas atlas;
    engine::TextLayout layout(Fonts(), atlas);
    benchmark::DoNotOptimize(layout.Lay(text, Settings(), kColumn));
    for (auto _ : state) {
        engine::TextLayoutResult result = layout.Lay(text, Settings(), kColumn);
        benchmark::DoNotOptimize(result.vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

void LayoutColdAtlas(benchmark::State& state) {
    const std::string text = Paragraph();
    for (auto _ : state) {
        engine::GlyphAtlas atlas;
        engine::TextLayout layout(Fonts(), atlas);
        engine::TextLayoutResult result = layout.Lay(text, Settings(), kColumn);
        benchmark::DoNotOptimize(result.vertices.data());
        state.counters["glyphs rendered"] = static_cast<double>(atlas.GlyphCount());
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

void DrawWarmLayout(benchmark::State& state) {
    const std::string text = Paragraph();
    engine::GlyphAtlas atlas;
    engine::TextLayout layout(Fonts(), atlas);
    const engine::TextLayoutResult result = layout.Lay(text, Settings(), kColumn);
    engine::Image frame(1920, 1080, {20, 28, 48, 255});
    engine::Rasteriser rasteriser(frame);
    for (auto _ : state) {
        engine::TextPainter::Draw(rasteriser, result, atlas, engine::TextPainter::FlipToImage(1080));
        rasteriser.Flush();
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

}  // namespace

BENCHMARK(LayoutWarmAtlas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LayoutColdAtlas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DrawWarmLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    keel::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("LayoutColdAtlas/real_time", "LayoutWarmAtlas/real_time");
    reporter.PrintRatio("DrawWarmLayout/real_time", "LayoutWarmAtlas/real_time");
    benchmark::Shutdown();
    return 0;
}
