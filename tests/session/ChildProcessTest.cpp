// The process facility with a real child (tests/support/ProcessProbe.cpp):
// values arrive as single arguments, the exit code reads "still active"
// while the child runs, then its own code; terminate, the working folder,
// and what a start that fails reports. Built for Linux and for Windows
// (run under Wine).

#include "platform/ChildProcess.h"
#include "support/SystemMessage.h"
#include "update/PathText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace nimbral::test {
namespace {

namespace fs = std::filesystem;
using platform::TChildProcess;

class TChildProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own folder under the system temp path, named with a random number and
        // the test's name, so two tests never share output files.
        Dir = fs::temp_directory_path() /
              ("nimbral-process-" + std::to_string(std::random_device{}()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        // Every Start below is given "work" as its working folder, so the probe's relative output
        // names land there.
        fs::create_directories(Dir / "work");
    }
    void TearDown() override
    {
        // Removal errors are swallowed, so a file that cannot be removed does not turn teardown
        // into a test failure.
        std::error_code Ignored;
        fs::remove_all(Dir, Ignored);
    }

    // The probe's command: it writes Values to the file Output.
    static std::vector<std::string> ProbeArgv(const std::string& Output, int SleepMs, int ExitCode,
                                              const std::vector<std::string>& Values = {})
    {
        // Argument order is program, output file, sleep in milliseconds, exit code, then Values;
        // the probe writes each value to Output, one per line.
        std::vector<std::string> Argv{NIMBRAL_PROCESS_PROBE, Output, std::to_string(SleepMs),
                                      std::to_string(ExitCode)};
        Argv.insert(Argv.end(), Values.begin(), Values.end());
        return Argv;
    }

    static std::vector<std::string> Lines(const fs::path& File)
    {
        // Binary mode keeps any carriage return in a line, so a value that gained one on its way
        // through the command line fails the comparison.
        std::ifstream In(File, std::ios::binary);
        std::vector<std::string> Read;
        for (std::string Line; std::getline(In, Line);)
            Read.push_back(Line);
        return Read;
    }

    fs::path Dir;
};

TEST_F(TChildProcessTest, ValuesWithBlanksAndQuotesArriveAsOneArgumentEach)
{
    // Each value exercises a quoting rule: blanks, a tab, embedded quotes, a value that looks like
    // further options, backslashes before a quote or at the end, a lone quote, and the empty
    // string, which must still arrive as its own argument and line.
    const std::vector<std::string> Values = {
        "plain", "two words", "tab\there", "say \"hi\"", "--launch-token=a b\"c --quit-after",
        "back\\slash", "trailing\\", "quoted trailing\\\" x\\\\", "\"", ""};
    // The output path is absolute under Dir, so the file's location does not depend on the working
    // folder.
    TChildProcess::TStart Started =
        TChildProcess::Start(ProbeArgv(PathText(Dir / "argv.txt"), 0, 0, Values), Dir / "work");
    ASSERT_TRUE(Started.Process.IsOpen()) << Started.ErrorText;
    ASSERT_TRUE(Started.Process.Wait());
    // Comparing whole vectors checks count and order too, so one value split in two or two values
    // joined both fail.
    EXPECT_EQ(Lines(Dir / "argv.txt"), Values);
}

TEST_F(TChildProcessTest, RunsInItsWorkingFolder)
{
    // The output name is relative, so finding it under Dir/work proves the child ran in the folder
    // passed to Start.
    TChildProcess::TStart Started = TChildProcess::Start(ProbeArgv("here.txt", 0, 0, {"x"}), Dir / "work");
    ASSERT_TRUE(Started.Process.IsOpen()) << Started.ErrorText;
    ASSERT_TRUE(Started.Process.Wait());
    EXPECT_EQ(Lines(Dir / "work" / "here.txt"), std::vector<std::string>{"x"});
}

TEST_F(TChildProcessTest, StillActiveWhileRunningThenItsExitCodeUntilClosed)
{
    // The 600 ms sleep keeps the child running for the first ExitCode read; 42 is the code it
    // reports afterwards.
    TChildProcess::TStart Started = TChildProcess::Start(ProbeArgv("out.txt", 600, 42), Dir / "work");
    TChildProcess& Child = Started.Process;
    ASSERT_TRUE(Child.IsOpen()) << Started.ErrorText;
    EXPECT_NE(Child.Id(), 0u);
    // While the handle is open and the child runs, ExitCode gives platform::StillActive, not
    // nullopt.
    EXPECT_EQ(Child.ExitCode(), platform::StillActive);
    ASSERT_TRUE(Child.Wait());
    // Read twice: reading does not use the exit up.
    EXPECT_EQ(Child.ExitCode(), 42u);
    EXPECT_EQ(Child.ExitCode(), 42u);
    // After Close every query reports "no process": Id 0, ExitCode nullopt, and Wait and Terminate
    // return false.
    Child.Close();
    EXPECT_FALSE(Child.IsOpen());
    EXPECT_EQ(Child.Id(), 0u);
    EXPECT_EQ(Child.ExitCode(), std::nullopt);
    EXPECT_FALSE(Child.Wait());
    EXPECT_FALSE(Child.Terminate(0));
}

TEST_F(TChildProcessTest, TerminateEndsARunningChild)
{
    // The 60 s sleep means the child cannot end by itself during the test, so its exit can only
    // come from Terminate.
    TChildProcess::TStart Started = TChildProcess::Start(ProbeArgv("out.txt", 60000, 0), Dir / "work");
    TChildProcess& Child = Started.Process;
    ASSERT_TRUE(Child.IsOpen()) << Started.ErrorText;
    ASSERT_TRUE(Child.Terminate(7));
    ASSERT_TRUE(Child.Wait());
    // The expected code is NIMBRAL_TERMINATED_EXIT_CODE, not the 7 passed to Terminate; the build
    // constant holds the value each platform reports.
    EXPECT_EQ(Child.ExitCode(), NIMBRAL_TERMINATED_EXIT_CODE);
}

// The failure is said in the system's own words, and in nothing else: on
// Windows FormatMessageW's text for the error, on Linux strerror's.
TEST_F(TChildProcessTest, AStartThatFailsSaysWhyAndHoldsNoProcess)
{
    // A plain text file; starting it gives the "not a program" case.
    std::ofstream(Dir / "not-a-program") << "text";
#ifdef _WIN32
    // The expected texts come from SystemMessage for these error codes, so they match the system's
    // own wording on the machine running the test.
    const std::string Missing = SystemMessage(ERROR_FILE_NOT_FOUND);
    const std::string NotAProgram = SystemMessage(ERROR_BAD_EXE_FORMAT);
    const std::string Invalid = SystemMessage(ERROR_INVALID_PARAMETER);
#else
    const std::string Missing = "No such file or directory";
    const std::string NotAProgram = "Permission denied";  // a file without the right to run it
    const std::string Invalid = "Invalid argument";
#endif
    // Every case must fail before any child exists: a missing path, a file that cannot run, a
    // value holding a NUL (the length 3 keeps it), and an empty argument list.
    const struct {
        const char* Case;
        std::vector<std::string> Argv;
        std::string Text;
    } Cases[] = {
        {"missing program", {PathText(Dir / "missing-program"), "x"}, Missing},
        {"not a program", {PathText(Dir / "not-a-program")}, NotAProgram},
        {"NUL inside a value", ProbeArgv("out.txt", 0, 0, {std::string("a\0b", 3)}), Invalid},
        {"nothing to start", {}, Invalid},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        TChildProcess::TStart Started = TChildProcess::Start(C.Argv, Dir / "work");
        // A failed start still returns a TStart, whose Process is closed with Id 0, so callers can
        // rely on IsOpen alone.
        EXPECT_FALSE(Started.Process.IsOpen());
        EXPECT_EQ(Started.Process.Id(), 0u);
        // An empty expected text would let an empty ErrorText pass, so it is rejected first.
        ASSERT_FALSE(C.Text.empty());
        EXPECT_EQ(Started.ErrorText, C.Text);
    }
    // Only the NUL case names "out.txt"; its absence shows the probe never ran with a cut-short
    // argument.
    EXPECT_FALSE(fs::exists(Dir / "work" / "out.txt"));
}

TEST_F(TChildProcessTest, AMovedHandleBelongsToItsNewOwner)
{
    TChildProcess::TStart Started = TChildProcess::Start(ProbeArgv("out.txt", 0, 3), Dir / "work");
    // The child exits at once with code 3; after the move only Moved holds the handle, so it waits
    // and reads the code while the source reports closed.
    TChildProcess Moved = std::move(Started.Process);
    EXPECT_FALSE(Started.Process.IsOpen());
    ASSERT_TRUE(Moved.IsOpen());
    ASSERT_TRUE(Moved.Wait());
    EXPECT_EQ(Moved.ExitCode(), 3u);
}

}  // namespace
}  // namespace nimbral::test
