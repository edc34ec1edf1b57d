// Libraries loaded at run time. A "dwmapi.dll" of the test's own lies in
// this test program's folder, where a load by the bare name would find it
// before the system's; the client's loads must not take it.
#include "platform/LibrarySearch.h"
#include "platform/NativeWindow.h"
#include "platform/win32/Module.h"
#include "support/Wine.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace nimbral {
namespace {

namespace fs = std::filesystem;

fs::path ModuleFile(HMODULE Module)
{
    wchar_t Path[MAX_PATH] = {};
    GetModuleFileNameW(Module, Path, MAX_PATH);
    return Path;
}

fs::path SystemFolder()
{
    wchar_t Path[MAX_PATH] = {};
    GetSystemDirectoryW(Path, MAX_PATH);
    return Path;
}

bool SamePath(const fs::path& A, const fs::path& B)
{
    return CompareStringOrdinal(A.c_str(), -1, B.c_str(), -1, TRUE) == CSTR_EQUAL;
}

TEST(ModuleLoad, ASystemLibraryComesFromTheSystemFolderNotFromBesideTheProgram)
{
    ASSERT_TRUE(fs::exists(ModuleFile(nullptr).parent_path() / "dwmapi.dll")) << "the planted library is missing";

    platform::ApplyWindowFrameStyle(nullptr);  // binds the window manager's library
    const HMODULE Loaded = GetModuleHandleW(L"dwmapi.dll");
    ASSERT_NE(Loaded, nullptr);
    EXPECT_TRUE(SamePath(ModuleFile(Loaded).parent_path(), SystemFolder())) << ModuleFile(Loaded);
    EXPECT_EQ(GetProcAddress(Loaded, "NimbralPlanted"), nullptr);

    const win32::TModule Again = win32::LoadSystemLibrary(L"dwmapi.dll");
    EXPECT_EQ(Again.get(), Loaded);
    EXPECT_FALSE(win32::LoadSystemLibrary(L"nimbral-nowhere.dll"));
}

// What the toolkit loads by a bare name, once the program has narrowed the
// search at its start.
TEST(ModuleLoad, ABareNameFindsTheSystemLibraryOnceTheSearchIsNarrowed)
{
    ASSERT_TRUE(fs::exists(ModuleFile(nullptr).parent_path() / "dwmapi.dll")) << "the planted library is missing";
    ASSERT_EQ(GetModuleHandleW(L"dwmapi.dll"), nullptr) << "loaded before the test";

    platform::SearchSystemFolderOnlyForLibraries();
    const HMODULE Loaded = LoadLibraryW(L"dwmapi.dll");
    ASSERT_NE(Loaded, nullptr);
    EXPECT_TRUE(SamePath(ModuleFile(Loaded).parent_path(), SystemFolder())) << ModuleFile(Loaded);
    EXPECT_EQ(GetProcAddress(Loaded, "NimbralPlanted"), nullptr);
    FreeLibrary(Loaded);
}

TEST(ModuleLoad, ALibraryOfOurOwnIsLoadedByItsFullPathOnly)
{
    const fs::path Crypto = wintest::HostPathToWindows(NIMBRAL_CRYPTO_DLL);
    const win32::TModule Own = win32::LoadLibraryFile(Crypto);
    ASSERT_TRUE(Own) << "error " << GetLastError();
    EXPECT_TRUE(SamePath(ModuleFile(Own.get()), Crypto)) << ModuleFile(Own.get());
    EXPECT_NE(win32::ExportedFunction<void (*)()>(Own, "Nimbral_DeriveKey"), nullptr);
    EXPECT_EQ(win32::ExportedFunction<void (*)()>(Own, "NimbralPlanted"), nullptr);

    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(win32::LoadLibraryFile(Crypto.filename()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace nimbral
