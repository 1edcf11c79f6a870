/*
 * Drives one run of a packaged game from the command line to an exit status. The constructor sets
 * up where log lines go and the destructor undoes it, also when Run throws. Run reads the input
 * script, builds the world, applies the settings and loads the first scene, then repeats a fixed
 * cycle until ShouldStop: feed input, run a frame, capture, draw the terminal screen, confirm
 * dialogs, sleep. The pictures and the figures for the closing line are taken before the world is
 * shut down.
 */
#include "apps/player/Player.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "apps/player/DescriptorLimit.h"
#include "apps/player/FrameCapture.h"
#include "apps/player/InputScript.h"
#include "apps/player/PngFile.h"
#include "apps/player/TerminalLogSink.h"
#include "boot/GameMain.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "update/UpdateUI.h"

#include "platform/core/Exception.h"
#include "platform/core/FileLogSink.h"
#include "platform/core/Log.h"
#include "platform/core/RealClock.h"
#include "platform/host/Application.h"
#include "platform/host/BuiltinResources.h"
#include "platform/host/Screen.h"
#include "platform/host/Settings.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/World.h"

namespace keel::player {

namespace {
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr const char* kFirstScene = "scenes/boot.scene";
constexpr const char* kSettingsFile = "settings.sqlite";
}  // namespace

namespace {

// Reads the game's own global state, so it can be asked without a world; with no GameMain instance
// the answer is no.
bool GameStarted() {
    return GameMain::m_Instance && GameMain::m_Instance->m_IsStartGame;
}

}  // namespace

Player::Player(PlayerOptions options) : m_options(std::move(options)) {
    // The progress display is for a person at a terminal; with output sent to a file or pipe the
    // log's sinks stay as they are.
    if (!m_options.headless && ::isatty(STDOUT_FILENO) != 0) {
        m_screen = std::make_unique<TerminalUpdateScreen>(stdout, stderr);
        // The console sink would write its lines across the progress line.
        m_screenLog = std::make_shared<TerminalLogSink>(*m_screen);
        engine::Log::ClearSinks();
        engine::Log::AddSink(m_screenLog);
    }
    // Added after the sinks are cleared above, or the file would lose its lines whenever the
    // terminal screen is used.
    if (m_options.logFile) {
        m_fileLog = std::make_shared<engine::FileLogSink>(*m_options.logFile);
        engine::Log::AddSink(m_fileLog);
    }
}

Player::~Player() {
    if (m_fileLog) {
        engine::Log::RemoveSink(m_fileLog);
    }
    if (m_screen) {
        // A run that ended in an exception leaves the bar drawn; its message starts below it.
        m_screen->Finish();
    }
    // Without a terminal screen the sinks were not cleared, so there is nothing to put back.
    if (m_screenLog) {
        engine::Log::ResetSinks();
    }
}

std::unique_ptr<engine::World> Player::MakeWorld() const {
    engine::WorldSetup setup;
    // Built first, because the settings file and the resource folder are both located through it.
    setup.application = std::make_unique<engine::Application>(
        engine::Application::FromPackage(m_options.package, m_options.overrides));
    const std::filesystem::path package = setup.application->PackagePath();
    setup.settings = engine::Settings::OpenFile(
        std::filesystem::path(setup.application->PersistentDataPath()) / kSettingsFile);
    setup.clock = std::make_unique<engine::RealClock>();
    setup.resources = std::make_unique<engine::BuiltinResources>(package / "resources");
    return std::make_unique<engine::World>(std::move(setup));
}

void Player::ApplySettings(engine::World& world) const {
    for (const auto& [key, value] : m_options.settings) {
        world.GetSettings().SetInt(key, value);
    }
    // The resolution goes in before the safe area, which the option parser has checked against
    // that same size.
    if (m_options.resolution) {
        world.GetScreen().SetResolution(m_options.resolution->first, m_options.resolution->second);
    }
    if (m_options.safeArea) {
        world.GetScreen().SetSafeArea(*m_options.safeArea);
    }
}

std::optional<InputScript> Player::ReadInputScript() const {
    if (!m_options.inputFile) {
        return std::nullopt;
    }
    engine::Outcome<InputScript> script = InputScript::Read(*m_options.inputFile);
    if (!script.IsSuccess()) {
        throw engine::Exception(script.GetError());
    }
    return std::move(script).TakeValue();
}

// Conditions combine as whichever comes first: with --until started and --seconds 60, the run ends
// at the start of the game or after 60 seconds. With no limit given, only a quit request ends it.
bool Player::ShouldStop(const engine::World& world, double startedAt) const {
    if (world.GetApplication().IsQuitRequested()) {
        return true;
    }
    if (m_options.untilStarted && GameStarted()) {
        return true;
    }
    if (m_options.frames) {
        // Tested before each frame, so --frames 0 stops before the first one.
        return world.GetTime().frameCount() >= *m_options.frames;
    }
    if (m_options.seconds) {
        return world.GetClock().Now() - startedAt >= *m_options.seconds;
    }
    return false;
}

// Presses the dialog's first button on behalf of an unattended run. It does nothing unless the
// dialog is visible in the hierarchy and has that button, so it can be called after every frame.
void Player::ConfirmDialogs(const engine::World& world) const {
    const UpdateUI* ui = world.FindObjectOfType<UpdateUI>();
    if (ui == nullptr || !ui->dialog || !ui->dialog->ActiveInHierarchy() || !ui->dialogBtn0) {
        return;
    }
    const std::string content = ui->dialogContent ? ui->dialogContent->PlainText() : std::string();
    // Only the first line is logged; without a line break find returns npos and substr keeps the
    // whole text.
    engine::Log::Info("[keel-player] confirming the dialog: " + content.substr(0, content.find('\n')));
    ui->dialogBtn0->Press();
}

int Player::Run() {
    // Read before anything is built, so a bad script ends the run before the package is opened.
    std::optional<InputScript> input = ReadInputScript();
    if (const auto limit = DescriptorLimit::RaiseToHard(); !limit.IsSuccess()) {
        // Only a warning: the run goes on with the limit it already has.
        engine::Log::Warning("[keel-player] " + limit.GetError());
    }
    std::unique_ptr<engine::World> world = MakeWorld();
    ApplySettings(*world);
    FrameCapture capture(m_options);
    // A headless run that takes no picture lays its canvases out (pointer events need them) but
    // draws no pixels.
    const bool picturesTaken = m_options.screenshot.has_value() || capture.WantsFrames();
    world->SetFramePixelsWanted(!m_options.headless || picturesTaken);
    const std::filesystem::path scene =
        std::filesystem::path(world->GetApplication().PackagePath()) / kFirstScene;
    engine::SceneDocument::LoadScene(*world, scene);

    // Taken after the scene is loaded, so loading does not count towards --seconds, capture times
    // or script times.
    const double startedAt = world->GetClock().Now();
    auto nextFrame = std::chrono::steady_clock::now();
    while (!ShouldStop(*world, startedAt)) {
        if (input) {
            // Input goes in before the frame, so that this frame already sees it.
            input->Apply(world->GetInput(), world->GetClock().Now() - startedAt);
        }
        world->Frame();
        // The clock is read again, so a capture carries the time at which its frame ended, not the
        // time used for the input.
        capture.AfterFrame(*world, world->GetClock().Now() - startedAt);
        if (m_screen) {
            m_screen->Draw(*world);
        }
        if (m_options.confirmDialogs) {
            ConfirmDialogs(*world);
        }
        // The deadline advances from the last deadline, not from now, so small delays do not add
        // up. After a 40 ms frame the deadlines at 16.7 and 33.3 ms have passed, and the next
        // frames run without sleeping until the schedule is caught up.
        nextFrame += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kFrameSeconds));
        std::this_thread::sleep_until(nextFrame);
    }
    if (m_screen) {
        m_screen->Finish();
    }
    const bool started = GameStarted();
    const auto frames = world->GetTime().frameCount();
    const double seconds = world->GetClock().Now() - startedAt;
    if (m_options.screenshot) {
        PngFile::Write(FrameCapture::FrameOf(*world), *m_options.screenshot);
    }
    // This throws when a sheet was asked for but no frame was captured; the screenshot is already
    // written by then.
    capture.Finish();
    world->Shutdown();
    engine::Log::Info("[keel-player] stopped after " + std::to_string(frames) + " frames in " +
                      std::to_string(seconds) + " s");
    return m_options.untilStarted && !started ? kNotStarted : 0;
}

}  // namespace keel::player
