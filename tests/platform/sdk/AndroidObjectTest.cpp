/*
 * Checks how AndroidObject creates instances and calls static methods through classes registered
 * in AndroidClassRegistry. The registry is shared by the whole process, so the fixture registers
 * its two classes before each test and resets the registry afterwards. Errors are told apart by
 * type: a failed lookup gives the engine's Exception, while an error thrown by a registered
 * function must come through as it is.
 */
#include "platform/sdk/AndroidObject.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/core/Exception.h"
#include "platform/sdk/AndroidClassRegistry.h"

namespace engine {
namespace {

// Stands for an exception raised on the Android side.
struct AndroidSideError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class AndroidObjectTest : public ::testing::Test {
protected:
    AndroidObjectTest() {
        // The constructor lambda captures the fixture, so this registration must not outlive the
        // test.
        AndroidClassRegistry::Instance().Register({
            .name = "com.example.Echo",
            .construct = [this] { ++constructed; },
            .staticMethods = {{"Echo", [](const std::string& text) { return "echo:" + text; }},
                              {"Fail",
                               [](const std::string&) -> std::string { throw AndroidSideError("boom"); }}},
        });
        // The class is known but its constructor throws, which separates a failing constructor
        // from a failed lookup.
        AndroidClassRegistry::Instance().Register({
            .name = "com.example.Refusing",
            .construct = [] { throw AndroidSideError("no constructor"); },
            .staticMethods = {},
        });
    }
    // Register refuses a name it already holds, so without this the next test's fixture could not
    // be built.
    ~AndroidObjectTest() override { AndroidClassRegistry::Instance().Reset(); }

    int constructed = 0;
};

TEST_F(AndroidObjectTest, EveryInstanceRunsTheConstructorAndCallsStaticMethodsWithOneText) {
    const AndroidObject first("com.example.Echo");
    const AndroidObject second("com.example.Echo");

    EXPECT_EQ(constructed, 2);
    EXPECT_EQ(first.CallStatic("Echo", "abc"), "echo:abc");
    EXPECT_EQ(second.CallStatic("Echo", ""), "echo:");
}

TEST_F(AndroidObjectTest, MissingClassesAndMethodsAreEngineErrorsAndAndroidSideErrorsPassUnchanged) {
    EXPECT_THROW(AndroidObject("com.example.Missing"), Exception);
    EXPECT_THROW(AndroidObject("com.example.Refusing"), AndroidSideError);

    const AndroidObject echo("com.example.Echo");
    EXPECT_THROW(echo.CallStatic("echo", "x"), Exception);  // method names are case-sensitive
    // AndroidSideError does not derive from Exception, so wrapping it in an engine error would
    // fail this check.
    EXPECT_THROW(echo.CallStatic("Fail", "x"), AndroidSideError);
}

TEST_F(AndroidObjectTest, RegistryRefusesDuplicatesAndResetKeepsLiveInstancesWorking) {
    EXPECT_THROW(AndroidClassRegistry::Instance().Register(
                     {.name = "com.example.Echo", .construct = {}, .staticMethods = {}}),
                 Exception);

    // Created before the reset, so it must keep what it needs from the class for itself. The
    // fixture then resets an already empty registry, which has to work too.
    const AndroidObject before("com.example.Echo");
    AndroidClassRegistry::Instance().Reset();

    EXPECT_EQ(AndroidClassRegistry::Instance().Find("com.example.Echo"), nullptr);
    EXPECT_THROW(AndroidObject("com.example.Echo"), Exception);
    EXPECT_EQ(before.CallStatic("Echo", "still"), "echo:still");
}

}  // namespace
}  // namespace engine
