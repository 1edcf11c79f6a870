/*
 * Checks the text form of the update screen: a TerminalUpdateScreen reads the UpdateUI controls of
 * a small scene and draws them as a progress bar, with log lines printed above it. The fixture
 * sends all output into a memory stream. Shown replays those bytes as a terminal would, so most
 * expectations describe what the user finally sees, while those on Bytes check the raw output.
 */
#include "apps/player/TerminalUpdateScreen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/player/TerminalLogSink.h"
#include "platform/core/Log.h"
#include "platform/scene/SceneDocument.h"
#include "support/TestWorld.h"
#include "update/UpdateUI.h"

namespace keel::player {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::MatchesRegex;

// The controls of the update screen this screen reads: bar, information line and the dialog.
const char* kScreenDocument = R"({"objects": [{"name": "Update",
  "components": [{"type": "UpdateUI", "fields": {
    "progressBar": {"object": "Update/Progress", "type": "engine.Slider"},
    "txtInfo": {"object": "Update/Info", "type": "engine.Text"},
    "dialog": "Update/Dialog",
    "dialogTitle": {"object": "Update/Dialog/Title", "type": "engine.Text"},
    "dialogContent": {"object": "Update/Dialog/Content", "type": "engine.Text"},
    "dialogBtn0": {"object": "Update/Dialog/Ok", "type": "engine.Button"},
    "dialogBtn1": {"object": "Update/Dialog/Cancel", "type": "engine.Button"}}}],
  "children": [
    {"name": "Progress", "components": [{"type": "engine.Slider", "fields": {"minValue": 0, "maxValue": 1}}]},
    {"name": "Info", "components": [{"type": "engine.Text"}]},
    {"name": "Dialog", "active": false, "children": [
      {"name": "Title", "components": [{"type": "engine.Text"}]},
      {"name": "Content", "components": [{"type": "engine.Text"}]},
      {"name": "Ok", "components": [{"type": "engine.Button"}]},
      {"name": "Cancel", "components": [{"type": "engine.Button"}]}]}]}]})";

// What a terminal shows for a byte stream: carriage return, erase to the end of the line (ESC [ K)
// and line feed act; every other byte is written at the cursor.
std::vector<std::string> Shown(const std::string& bytes) {
    // There is at least one line from the start, so back() is valid and empty input gives one
    // empty line. A trailing line feed likewise leaves an empty last line. Columns count bytes, so
    // a Chinese character in UTF-8 takes three of them.
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string& line = lines.back();
        if (bytes[i] == '\r') {
            column = 0;
        } else if (bytes[i] == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (bytes.compare(i, 3, "\033[K") == 0) {
            line.erase(std::min(column, line.size()));
            // With the loop's own increment this passes over all three bytes of the sequence.
            i += 2;
        } else {
            // After a carriage return the cursor stands inside the old text, which is overwritten
            // byte by byte; what lies beyond the new text stays until it is erased.
            if (column < line.size()) {
                line[column] = bytes[i];
            } else {
                line.push_back(bytes[i]);
            }
            ++column;
        }
    }
    return lines;
}

// One stream for the screen and the log lines, as when standard output and standard error are
// the same terminal.
class TerminalUpdateScreenTest : public ::testing::Test {
protected:
    // The buffer and size members must stay declared before m_stream: members are initialised in
    // declaration order, and their default values would otherwise overwrite what open_memstream
    // stored.
    TerminalUpdateScreenTest() : m_stream(open_memstream(&m_buffer, &m_size)) {
        // The scene sets no btnFix or btnFixText, so UpdateUI::Init would throw here; the tests
        // use only SetProgress, SetInfo and ShowDialog.
        engine::SceneDocument::Instantiate(m_world.world(), nlohmann::json::parse(kScreenDocument));
        m_ui = m_world->FindObjectOfType<UpdateUI>();
        m_screen = std::make_unique<TerminalUpdateScreen>(m_stream, m_stream);
    }
    ~TerminalUpdateScreenTest() override {
        // The stream is closed first because closing may still write to the buffer, which the
        // caller of open_memstream must free afterwards.
        std::fclose(m_stream);
        std::free(m_buffer);
    }

    std::string Bytes() {
        // The buffer pointer and size are up to date only after a flush, and later writes may move
        // the buffer, hence the copy.
        std::fflush(m_stream);
        return std::string(m_buffer, m_size);
    }

    void Show(float progress, const std::string& info) {
        m_ui->SetProgress(progress);
        m_ui->SetInfo(info);
        m_screen->Draw(m_world.world());
    }

    test::TestWorld m_world;
    char* m_buffer = nullptr;
    size_t m_size = 0;
    std::FILE* m_stream;
    UpdateUI* m_ui = nullptr;
    std::unique_ptr<TerminalUpdateScreen> m_screen;
};

// The bar has 30 cells, so 0.5 fills 15 of them.
const std::string kHalf = "[###############...............] 50% 正在下载";

TEST_F(TerminalUpdateScreenTest, LinesPrintedWhileTheBarIsShownLandAboveItAndTheBarStaysLast) {
    Show(0.5f, "正在下载");
    m_screen->PrintAbove("first line\n");
    m_screen->PrintAbove("second line\n");
    EXPECT_THAT(Shown(Bytes()), ElementsAre("first line", "second line", kHalf));

    // The new information is shorter than the old, so a redraw that did not erase the rest of the
    // line would leave its tail visible.
    Show(1.0f, "完成");
    m_screen->Draw(m_world.world());
    m_screen->Finish();
    EXPECT_THAT(Shown(Bytes()),
                ElementsAre("first line", "second line", "[##############################] 100% 完成", ""))
        << "a new value redraws the bar in place, and an unchanged one not at all";

    // Compared as raw bytes, since Shown would hide any control sequence written around the line.
    m_screen->PrintAbove("after the bar\n");
    EXPECT_THAT(Bytes(), EndsWith("100% 完成\nafter the bar\n")) << "once finished, lines print as they are";
}

TEST_F(TerminalUpdateScreenTest, BeforeTheFirstBarLinesPrintAsTheyAre) {
    m_screen->PrintAbove("early line\n");
    EXPECT_EQ(Bytes(), "early line\n");
}

TEST_F(TerminalUpdateScreenTest, TheEngineLogGoesThroughTheScreenInTheConsolesForm) {
    const auto sink = std::make_shared<TerminalLogSink>(*m_screen);
    engine::Log::AddSink(sink);
    Show(0.5f, "正在下载");
    engine::Log::Warning("[UpdateManager] slow download");
    // The log is shared by the whole process, and this sink was built on the fixture's screen, so
    // it must be removed before the screen goes.
    engine::Log::RemoveSink(sink);

    const std::vector<std::string> lines = Shown(Bytes());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(
        lines[0],
        MatchesRegex(R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\.[0-9]{3}Z W \[UpdateManager\] slow download)"));
    EXPECT_EQ(lines[1], kHalf);
}

TEST_F(TerminalUpdateScreenTest, TheBarReturnsBelowADialog) {
    Show(0.5f, "正在下载");
    m_ui->ShowDialog("网络错误", false);
    m_screen->Draw(m_world.world());
    m_screen->PrintAbove("log line\n");

    // The first bar stays above the dialog as an ordinary line, and a second one is drawn under
    // the log line, so the bar is last again.
    EXPECT_THAT(Shown(Bytes()), ElementsAre(kHalf, "+-- ", "| 网络错误", "[ ? ] ", "+--", "log line", kHalf));
}

}  // namespace
}  // namespace keel::player
