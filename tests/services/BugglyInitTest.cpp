/*
 * Checks that a scene component enables the crash handler by the end of its first frame, and that
 * a real crash then leaves a report. The scene is built before the fork, so the child owns a copy
 * of the world while both processes see the same folder on disk. The child crashes; the parent
 * collects its error output, its exit state and the report.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/scene/SceneDocument.h"
#include "platform/sdk/CrashReporter.h"
#include "services/BugglyInit.h"
#include "support/TestWorld.h"

namespace {

using keel::test::TestWorld;

std::vector<std::filesystem::path> Reports(const std::filesystem::path& writable) {
    std::vector<std::filesystem::path> reports;
    const auto folder = engine::CrashReporter::ReportFolder(writable);
    // Iterating a folder that does not exist would throw, so no folder counts as no reports.
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            reports.push_back(entry.path());
        }
    }
    return reports;
}

// The handler it enables is the process's, so the whole start runs in a child that then crashes.
TEST(BugglyInitTest, BeforeItsFirstFrameTheCrashReporterIsReadyQuietly) {
    TestWorld world;
    engine::SceneDocument::Instantiate(world.world(),
                                       nlohmann::json::parse(R"({"objects": [{"name": "GameMain",
        "components": [{"type": "BugglyInit", "fields": {"m_AndroidId": "crash-app-7"}}]}]})"));
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(errors[1], STDERR_FILENO);
        const bool readyTooEarly = engine::CrashReporter::Instance().IsHandlerEnabled();
        world.Frame();
        if (readyTooEarly || !engine::CrashReporter::Instance().IsHandlerEnabled() ||
            engine::CrashReporter::Instance().IsDebugMode()) {
            // _exit leaves without running the parent's inherited clean-up. Status 3 means the
            // handler state was wrong, 4 that the signal did not kill the child.
            _exit(3);
        }
        raise(SIGSEGV);
        _exit(4);
    }
    // While the parent holds this write end open, the read loop would never see the end of the
    // stream.
    close(errors[1]);
    std::string standardError;
    char buffer[1024];
    // Drained before waitpid, since a child blocked on a full pipe could never exit.
    for (ssize_t count; (count = read(errors[0], buffer, sizeof buffer)) > 0;) {
        standardError.append(buffer, static_cast<size_t>(count));
    }
    close(errors[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto reports = Reports(world.writableFolder());
    ASSERT_EQ(reports.size(), 1u);
    std::stringstream report;
    report << std::ifstream(reports[0]).rdbuf();
    EXPECT_TRUE(report.str().starts_with("app id: crash-app-7\n")) << report.str();
    EXPECT_EQ(standardError.find("reason:"), std::string::npos) << "debug mode is off";
}

}  // namespace
