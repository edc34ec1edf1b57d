// The token store on Linux: real files under a home folder of the test's own,
// and the store run as another real user account.

#include "store/TokenStore.h"

#include "UserHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbral {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class TokenStore : public test::UserHome {};

std::vector<std::string> FolderEntries(const fs::path& Folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Folder))
        names.push_back(e.path().filename().string());
    return names;
}

TEST_F(TokenStore, RoundTripKeepsTheTextAndHidesIt) {
    const std::string tokens[] = {
        "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjMifQ.c2lnbmF0dXJl",
        "김민수의-토큰-안녕하세요",
        std::string("nul\0inside", 10),
        std::string(70000, 'x') + "끝",
    };
    for (const auto& token : tokens) {
        ASSERT_TRUE(SaveToken(token));
        EXPECT_EQ(LoadToken(), token);
        const std::string blob = ReadFile(TokenFile());
        EXPECT_EQ(blob.find(token.substr(0, 8)), std::string::npos) << "readable token bytes in the file";
        struct stat st {};
        ASSERT_EQ(::stat(TokenFile().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(FolderEntries(TokenFolder()), std::vector<std::string>{"auth.dat"});  // nothing left beside it
    }
}

TEST_F(TokenStore, XdgDefaultsUnderHome) {
    FEnv.Set("XDG_CONFIG_HOME", std::nullopt);
    FEnv.Set("XDG_DATA_HOME", "relative/is/ignored");
    ASSERT_TRUE(SaveToken("토큰"));
    EXPECT_EQ(GetTokenFilePath(), FHome / ".config" / "NimbralClient" / "auth.dat");
    EXPECT_TRUE(fs::is_regular_file(FHome / ".config" / "NimbralClient" / "auth.dat"));
    EXPECT_TRUE(fs::is_regular_file(FHome / ".local" / "share" / "NimbralClient" / "user.key"));
    EXPECT_EQ(LoadToken(), "토큰");
}

TEST_F(TokenStore, EmptyTokenDeletesTheFile) {
    ASSERT_TRUE(SaveToken("stored"));
    EXPECT_TRUE(SaveToken(""));
    EXPECT_FALSE(fs::exists(TokenFile()));
    EXPECT_EQ(LoadToken(), "");
    EXPECT_TRUE(SaveToken(""));  // nothing to delete: still true
}

TEST_F(TokenStore, MissingFileLoadsEmptyAndMakesTheFolder) {
    ASSERT_FALSE(fs::exists(TokenFolder()));
    EXPECT_EQ(LoadToken(), "");
    EXPECT_TRUE(fs::is_directory(TokenFolder()));
    EXPECT_FALSE(fs::exists(TokenFile()));
}

TEST_F(TokenStore, ClearWithoutFileDoesNothingAndWithOneDeletesIt) {
    EXPECT_NO_THROW(ClearToken());
    EXPECT_TRUE(fs::is_directory(TokenFolder()));
    ASSERT_TRUE(SaveToken("stored"));
    ClearToken();
    EXPECT_FALSE(fs::exists(TokenFile()));
}

// What cannot be read, or is empty, is not the store's to delete.
TEST_F(TokenStore, EmptyOrUnreadableFileLoadsEmptyAndStays) {
    WriteFile(TokenFile(), "");
    EXPECT_EQ(LoadToken(), "");
    EXPECT_TRUE(fs::is_regular_file(TokenFile()));
    fs::remove(TokenFile());

    fs::create_directory(TokenFile());
    EXPECT_EQ(LoadToken(), "");
    EXPECT_FALSE(SaveToken("stored"));
    ClearToken();  // deletes files only
    EXPECT_TRUE(fs::is_directory(TokenFile()));
}

TEST_F(TokenStore, BlobThatCannotBeUnprotectedIsDeleted) {
    struct TCase {
        const char* Name;
        std::function<void(std::string& Blob)> Damage;
    };
    const fs::path key = KeyFile();
    const auto flip = [](std::size_t At) {
        return [At](std::string& Blob) { Blob[At < Blob.size() ? At : Blob.size() - 1] ^= 0x01; };
    };
    const TCase cases[] = {
        {"magic", flip(0)},
        {"nonce", flip(6)},
        {"ciphertext", flip(20)},
        {"tag", flip(std::string::npos)},
        {"cut short", [](std::string& Blob) { Blob.resize(20); }},
        {"one byte less", [](std::string& Blob) { Blob.pop_back(); }},
        {"one byte more", [](std::string& Blob) { Blob.push_back('\0'); }},
        {"not ours at all", [](std::string& Blob) { Blob = test::RandomBytes(80, 7); }},
        {"another key", [key](std::string&) {
             fs::remove(key);
             WriteFile(key, test::RandomBytes(32, 11));
             fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
         }},
        {"no key", [key](std::string&) { fs::remove(key); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SaveToken("a token of some length")) << c.Name;
        std::string blob = ReadFile(TokenFile());
        c.Damage(blob);
        WriteFile(TokenFile(), blob);
        EXPECT_EQ(LoadToken(), "") << c.Name;
        EXPECT_FALSE(fs::exists(TokenFile())) << c.Name;
    }
}

TEST_F(TokenStore, UnusableFolderPathRaisesOnlyFromLoadAndGetPath) {
    WriteFile(FHome / "a-file", "x");
    const fs::path cases[] = {
        FHome / "a-file" / "config",           // a part that is a file
        FHome / std::string(300, 'n'),         // a name too long
    };
    for (const auto& config : cases) {
        FEnv.Set("XDG_CONFIG_HOME", config.string());
        EXPECT_THROW(GetTokenFilePath(), fs::filesystem_error) << config;
        EXPECT_THROW(LoadToken(), fs::filesystem_error) << config;
        bool saved = true;
        EXPECT_NO_THROW(saved = SaveToken("stored")) << config;
        EXPECT_FALSE(saved) << config;
        EXPECT_NO_THROW(ClearToken()) << config;
    }
}

// A write that fails half-way must not cost the token stored before.
TEST_F(TokenStore, FailedWriteKeepsTheStoredToken) {
    ASSERT_TRUE(SaveToken("kept"));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool stored = SaveToken(std::string(4096, 'z'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(stored);
    EXPECT_EQ(LoadToken(), "kept");
    EXPECT_EQ(FolderEntries(TokenFolder()), std::vector<std::string>{"auth.dat"});
}

std::string Output(const std::string& Command) {
    std::string out;
    FILE* p = ::popen(Command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr)
        out += buf;
    ::pclose(p);
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// A token file copied into another real user's folder cannot be unprotected
// there: that user's key is not ours.
TEST_F(TokenStore, AnotherUsersCopyCannotBeUnprotected) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "running a program as another user needs root";
    if (::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "setpriv (util-linux) is missing";
    constexpr uid_t kNobody = 65534;

    test::TTempDir other;
    const fs::path probe = other / "token_probe";
    fs::copy_file(NIMBRAL_TOKEN_PROBE, probe);
    ASSERT_EQ(::chmod(probe.c_str(), 0755), 0);
    ASSERT_EQ(::chown(other.Path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(other.Path().c_str(), 0700), 0);
    const std::string run = "setpriv --reuid=65534 --regid=65534 --clear-groups env -i HOME='" +
                            other.Path().string() + "' XDG_CONFIG_HOME='" + (other / "config").string() +
                            "' XDG_DATA_HOME='" + (other / "data").string() + "' '" + probe.string() + "' ";
    // That user has a key and a token of their own.
    ASSERT_EQ(Output(run + "save mine"), "saved=1");
    ASSERT_EQ(Output(run + "load"), "[mine]");

    ASSERT_TRUE(SaveToken("root's token"));
    const fs::path copy = other / "config" / "NimbralClient" / "auth.dat";
    fs::copy_file(TokenFile(), copy, fs::copy_options::overwrite_existing);
    ASSERT_EQ(::chown(copy.c_str(), kNobody, kNobody), 0);

    EXPECT_EQ(Output(run + "load"), "[]");
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(LoadToken(), "root's token");  // ours is untouched
}

}  // namespace
}  // namespace nimbral
