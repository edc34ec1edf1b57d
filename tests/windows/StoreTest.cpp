// The token store on Windows: the system's data protection for the current
// user and the token file under APPDATA.

#include "platform/DataProtection.h"
#include "store/TokenStore.h"

#include "support/ChildProgram.h"
#include "support/HexText.h"
#include "support/Wine.h"

#include <windows.h>
#include <dpapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using nimbral::platform::ProtectForUser;
using nimbral::platform::UnprotectForUser;

// A non-ASCII token, so each round trip shows that multi-byte UTF-8 passes through unchanged.
const std::string KoreanToken = "김민수의-토큰-안녕하세요";

std::string ReadAll(const fs::path& File)
{
    std::ifstream In(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

void WriteAll(const fs::path& File, const std::string& Bytes)
{
    // trunc makes a shorter text replace the whole file. The temporary stream is flushed and
    // closed at the end of the statement.
    std::ofstream(File, std::ios::binary | std::ios::trunc) << Bytes;
}

// APPDATA and the current folder of one test, put back when it ends.
class WindowsTokenStore : public ::testing::Test {
protected:
    WindowsTokenStore()
    {
        // The folder is named by process id, so runs in parallel processes do not share a root.
        FRoot = fs::temp_directory_path() / ("nimbral-store-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(FRoot);
        wchar_t Saved[32768];
        // 32768 characters is the size limit of an environment variable. A length of 0 (unset) or
        // one that did not fit leaves FSavedAppData empty, and the destructor then unsets APPDATA.
        const DWORD Length = GetEnvironmentVariableW(L"APPDATA", Saved, 32768);
        if (Length > 0 && Length < 32768) {
            FSavedAppData = std::wstring(Saved, Length);
        }
        FSavedFolder = fs::current_path();
        // APPDATA now points at FRoot/Roaming, the folder TokenFile expects the store to use.
        SetAppData((FRoot / "Roaming").wstring());
    }
    ~WindowsTokenStore() override
    {
        // The current folder is put back before removal, since a test may have made FRoot the
        // current folder and the process cannot delete its own current folder.
        fs::current_path(FSavedFolder);
        SetEnvironmentVariableW(L"APPDATA", FSavedAppData ? FSavedAppData->c_str() : nullptr);
        // Errors are ignored so that clean-up can never throw from a destructor.
        std::error_code Ignored;
        fs::remove_all(FRoot, Ignored);
    }

    // std::nullopt unsets APPDATA, because a null value removes the variable.
    static void SetAppData(const std::optional<std::wstring>& Value)
    {
        SetEnvironmentVariableW(L"APPDATA", Value ? Value->c_str() : nullptr);
    }
    fs::path TokenFile() const { return FRoot / "Roaming" / "NimbralClient" / "auth.dat"; }

    fs::path FRoot;

private:
    std::optional<std::wstring> FSavedAppData;
    fs::path FSavedFolder;
};

TEST(WindowsDataProtection, RoundTripOfKoreanText)
{
    // The second argument is the description stored inside the blob, which the file test reads
    // back.
    const auto Blob = ProtectForUser(KoreanToken, "NimbralClient auth");
    ASSERT_TRUE(Blob);
    EXPECT_EQ(Blob->find(KoreanToken), std::string::npos);
    EXPECT_EQ(UnprotectForUser(*Blob), KoreanToken);
    // Bytes that are not a protected blob give an empty optional rather than throwing.
    EXPECT_FALSE(UnprotectForUser("not a protected blob"));
}

TEST(WindowsDataProtection, DamagedBlobIsRefused)
{
    NIMBRAL_SKIP_UNDER_WINE("DPAPI's integrity check of a damaged blob");
    auto Blob = ProtectForUser(KoreanToken, "NimbralClient auth");
    ASSERT_TRUE(Blob);
    // This flips the low bit of a middle byte and of the last byte; each change alone must be
    // refused.
    for (const std::size_t At : {Blob->size() / 2, Blob->size() - 1}) {
        std::string Damaged = *Blob;
        Damaged[At] ^= 0x01;
        EXPECT_FALSE(UnprotectForUser(Damaged)) << "byte " << At;
    }
}

// Needs a second account on the runner: NIMBRAL_OTHER_USER and
// NIMBRAL_OTHER_PASSWORD name it, and the build folder must be readable to it.
TEST(WindowsDataProtection, AnotherAccountCannotUnprotect)
{
    NIMBRAL_SKIP_UNDER_WINE("DPAPI's per-user keys");
    wchar_t User[256];
    wchar_t Password[256];
    if (GetEnvironmentVariableW(L"NIMBRAL_OTHER_USER", User, 256) == 0 ||
        GetEnvironmentVariableW(L"NIMBRAL_OTHER_PASSWORD", Password, 256) == 0) {
        GTEST_SKIP() << "no second account given (NIMBRAL_OTHER_USER, NIMBRAL_OTHER_PASSWORD)";
    }
    const auto Blob = ProtectForUser(KoreanToken, "NimbralClient auth");
    ASSERT_TRUE(Blob);
    // The blob goes to the probe as hex because raw bytes cannot travel in a command line.
    const std::string Hex = nimbral::wintest::ToHex(*Blob);
    const std::wstring Arguments = L"unprotect-hex " + std::wstring(Hex.begin(), Hex.end());

    // Run as this account, the probe opens it: the probe works.
    EXPECT_EQ(nimbral::wintest::RunChild(NIMBRAL_TOKEN_PROBE, Arguments).ExitCode, 3u);

    // The probe exits with 3 when it unprotects the blob, 0 when it is refused, and 2 on failure.
    // The same-account run gave 3, so a 0 from the other account means the protection held. Code
    // starts at 2 so a failed read of the exit code counts as probe failure.
    std::wstring CommandLine = L"\"" + fs::path(NIMBRAL_TOKEN_PROBE).wstring() + L"\" " + Arguments;
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Info{};
    // LOGON_WITH_PROFILE loads the other account's profile for the child process.
    ASSERT_TRUE(CreateProcessWithLogonW(User, L".", Password, LOGON_WITH_PROFILE, nullptr, CommandLine.data(), 0,
                                        nullptr, nullptr, &Startup, &Info));
    ASSERT_EQ(WaitForSingleObject(Info.hProcess, 60000), WAIT_OBJECT_0);
    DWORD Code = 2;
    GetExitCodeProcess(Info.hProcess, &Code);
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
    EXPECT_EQ(Code, 0u) << "the other account unprotected our blob (3) or the probe failed (2)";
}

TEST_F(WindowsTokenStore, FileUnderAppDataHoldsExactlyTheBlob)
{
    ASSERT_TRUE(nimbral::SaveToken("first"));
    // The second save must replace the first token in place, not add beside it.
    ASSERT_TRUE(nimbral::SaveToken(KoreanToken));  // replaces the file
    EXPECT_EQ(nimbral::GetTokenFilePath(), TokenFile());
    EXPECT_EQ(nimbral::LoadToken(), KoreanToken);

    // The whole file is one blob, protected as the store's with its
    // description and nothing around it.
    std::string Blob = ReadAll(TokenFile());
    // The file is decrypted here directly with CryptUnprotectData, without the store's code, to
    // show it is one bare blob. UI_FORBIDDEN keeps it from prompting, and LocalFree releases both
    // outputs the call allocated.
    DATA_BLOB In{static_cast<DWORD>(Blob.size()), reinterpret_cast<BYTE*>(Blob.data())};
    DATA_BLOB Out{};
    LPWSTR Description = nullptr;
    ASSERT_TRUE(CryptUnprotectData(&In, &Description, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &Out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Out.pbData), Out.cbData), KoreanToken);
    EXPECT_STREQ(Description, L"NimbralClient auth");
    LocalFree(Out.pbData);
    LocalFree(Description);
    // Only one entry is left in the folder, so saving leaves no temporary or backup file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(TokenFile().parent_path()), fs::directory_iterator()), 1);

    // Saving an empty token deletes the file instead of writing an empty blob.
    EXPECT_TRUE(nimbral::SaveToken(""));
    EXPECT_FALSE(fs::exists(TokenFile()));
}

TEST_F(WindowsTokenStore, DamagedFileIsDeletedAndEmptyFileStays)
{
    ASSERT_TRUE(nimbral::SaveToken(KoreanToken));
    // LoadToken must delete a file it cannot unprotect, yet leave an empty file in place and still
    // return an empty token for it.
    WriteAll(TokenFile(), "not a protected blob");
    EXPECT_EQ(nimbral::LoadToken(), "");
    EXPECT_FALSE(fs::exists(TokenFile()));

    WriteAll(TokenFile(), "");
    EXPECT_EQ(nimbral::LoadToken(), "");
    EXPECT_TRUE(fs::exists(TokenFile()));
}

TEST_F(WindowsTokenStore, AppDataIsJoinedAsTheSystemJoinsPaths)
{
    // The current folder is set first so that the relative folder created below lands inside FRoot
    // and is removed with it.
    fs::current_path(FRoot);
    SetAppData(std::nullopt);  // unset: relative to the current folder
    EXPECT_EQ(nimbral::GetTokenFilePath(), fs::path(L"NimbralClient\\auth.dat"));
    EXPECT_TRUE(fs::is_directory(FRoot / "NimbralClient"));

    SetAppData((FRoot / "Trailing").wstring() + L"\\");
    // A trailing backslash in APPDATA is not doubled when the rest of the path is joined on.
    EXPECT_EQ(nimbral::GetTokenFilePath().wstring(), (FRoot / "Trailing").wstring() + L"\\NimbralClient\\auth.dat");

    // Characters no path may hold raise from the path and the load only.
    SetAppData((FRoot / "bad|name").wstring());
    // The '|' makes the path invalid: the path and the load throw, the save reports false, and
    // clearing throws nothing.
    EXPECT_THROW(nimbral::GetTokenFilePath(), std::runtime_error);
    EXPECT_THROW(nimbral::LoadToken(), std::runtime_error);
    EXPECT_FALSE(nimbral::SaveToken(KoreanToken));
    EXPECT_NO_THROW(nimbral::ClearToken());
}

}  // namespace
