// The client's own API reader and manifest reader against the service: what
// the service sends is what the client reads, member for member.
#include "DevServiceFixture.h"

#include "api/ApiClient.h"
#include "update/Updater.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace nimbral::devservice::test {
namespace {

// Reads the whole file in binary mode, so the text comes back exactly as the sign tool wrote it
// and can be compared byte for byte with what the service returns.
std::string ReadText(const std::filesystem::path& APath)
{
    std::ifstream In(APath, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

TEST_F(DevServiceTest, ClientReadsTheAccountAndSessionAnswers)
{
    // The client is pointed at the fixture's running service. Login stores the session in Api, and
    // every later call in this test relies on it.
    TApiClient Api(Service.Origin(), TApiTimeouts{2000, 2000});
    TUserInfo User;
    ASSERT_TRUE(Api.Login("minjun.kim@nimbral.dev", "nimbral1234", User).Success);
    EXPECT_TRUE(Api.IsLoggedIn());
    // Aggregate initialisation follows TUserInfo's member order; the whole record must match both
    // after Login and after GetMe.
    const TUserInfo Expected{1, "김민준", "minjun.kim@nimbral.dev", 1260, true, "2027-01-31", "전용 PC 월정액", 52};
    EXPECT_EQ(User, Expected);
    TUserInfo Me;
    EXPECT_TRUE(Api.GetMe(Me).Success);
    EXPECT_EQ(Me, Expected);

    std::string Url;
    // The magic login URL must point at the same origin's /app/magic page with a code parameter.
    EXPECT_TRUE(Api.GetMagicLoginUrl("/app/launch", Url).Success);
    EXPECT_TRUE(Url.starts_with(Service.Origin() + "/app/magic?code=")) << Url;

    TSessionInfo Created;
    TApiResponse Response = Api.CreateSession(105, Created);
    ASSERT_TRUE(Response.Success) << Response.Message;
    EXPECT_EQ(Response.StatusCode, 201);
    EXPECT_GE(Created.Id, 1);
    EXPECT_EQ(Created.PcId, 105);
    EXPECT_EQ(Created.Status, "active");
    EXPECT_FALSE(Created.Token.empty());
    EXPECT_EQ(Created.PcName, "홍대 2호점 · PC 15");
    EXPECT_EQ(Created.PcIP, "10.20.2.15");
    EXPECT_EQ(Created.PcPort, 47989);
    EXPECT_EQ(Created.MileageBalance, 3500);
    EXPECT_TRUE(Created.HasSubscription);
    EXPECT_TRUE(Created.IsDedicated);

    TSessionInfo Current;
    EXPECT_TRUE(Api.GetCurrentSession(Current).Success);
    // The current-session poll leaves the billing members at their defaults, so the expected value
    // is the created session with those four reset.
    TSessionInfo Polled = Created;  // the poll carries no billing values
    Polled.UserRatePerHour = 0;
    Polled.MileageBalance = 0;
    Polled.HasSubscription = false;
    Polled.IsDedicated = false;
    EXPECT_EQ(Current, Polled);

    TSessionInfo Second;
    // A second session while one is active is refused with 409, and Message must carry the
    // service's reason.
    Response = Api.CreateSession(101, Second);
    EXPECT_FALSE(Response.Success);
    EXPECT_EQ(Response.StatusCode, 409);
    EXPECT_FALSE(Response.Message.empty()) << "shown to the user as the reason";

    EXPECT_TRUE(Api.DisconnectSession(Created.Id).Success);
    EXPECT_TRUE(Api.GetCurrentSession(Current).Success);
    // After disconnecting, GetCurrentSession still succeeds but reports Id 0.
    EXPECT_EQ(Current.Id, 0) << "no session";
    EXPECT_TRUE(Api.DisconnectMyPc().Success);

    Api.Logout();
    // Logout drops the token, so the same call that succeeded earlier now comes back 401.
    EXPECT_EQ(Api.GetMe(Me).StatusCode, 401);
}

TEST_F(DevServiceTest, ClientStartsWithoutUpdateOnTheDefaultManifest)
{
    TUpdateInfo Info;
    ASSERT_TRUE(FetchUpdateInfo(Service.Origin() + "/client/version.json", Info));
    // The default manifest asks no build to update, even one reporting version 0.0.0.
    EXPECT_FALSE(IsUpdateRequired("0.0.0", Info));
    EXPECT_FALSE(IsUpdateRequired("0.9.0", Info));

    // Control reconfigures the running service. Here it serves a manifest with version 1.2.0 and
    // no min_version.
    Control("manifest", {{"version", "1.2.0"}, {"url", Service.Origin() + "/client/packages/p.zip"}});
    ASSERT_TRUE(FetchUpdateInfo(Service.Origin() + "/client/version.json", Info));
    EXPECT_TRUE(IsUpdateRequired("0.9.0", Info)) << "no min_version: every older build updates";
    // With the manifest answered by status 500, FetchUpdateInfo returns false.
    Control("manifest", {{"status", 500}});
    EXPECT_FALSE(FetchUpdateInfo(Service.Origin() + "/client/version.json", Info));
}

// The development key pair, as the demo and the end-to-end tests use it: a
// manifest signed with its private half goes through the service unchanged
// and is read as signed by a client that carries its public half.
TEST_F(DevServiceTest, AManifestSignedWithTheDevelopmentKeyReachesTheClientSigned)
{
    // The process id in the name keeps concurrent test processes from sharing one temporary file.
    const std::filesystem::path Manifest =
        std::filesystem::temp_directory_path() / ("nimbral-signed-" + std::to_string(::getpid()) + ".json");
    std::ofstream(Manifest) << R"({"version":"1.2.0","min_version":"1.2.0","url":")" << Service.Origin()
                            << R"(/client/packages/p.zip","sha256":")" << std::string(64, 'a') << R"("})";
    const std::string Sign = std::string(NIMBRAL_SIGN_TOOL) + " --key " + NIMBRAL_DEVELOPMENT_KEY + ".pem " +
                             Manifest.string();
    // The sign tool rewrites the manifest file in place and must exit with status zero.
    ASSERT_EQ(std::system(Sign.c_str()), 0);
    const std::string Signed = ReadText(Manifest);
    std::filesystem::remove(Manifest);

    // The signed text is posted unchanged, and the service must hand the identical bytes back on
    // the public path.
    ASSERT_EQ(Service.Post("/_control/manifest", Signed).Status, 200);
    EXPECT_EQ(Service.Get("/client/version.json").Body, Signed);
    // The key is the public half, read from the file beside the private key's path.
    const TUpdateKey Key(ReadText(std::string(NIMBRAL_DEVELOPMENT_KEY) + ".pub.pem"));
    TUpdateInfo Info;
    ASSERT_TRUE(FetchUpdateInfo(Service.Origin() + "/client/version.json", Info, Key));
    EXPECT_TRUE(Info.Signed);
    // min_version 1.2.0 is above 1.1.0, so the signed manifest requires the update.
    EXPECT_TRUE(IsUpdateRequired("1.1.0", Info));
}

}  // namespace
}  // namespace nimbral::devservice::test
