// The launcher page's messages reaching the main window: sign-in, sign-out
// and what is dropped, with the service API on a recording server.

#include "store/TokenStore.h"
#include "support/MainWindowFixture.h"

namespace nimbral::test {
namespace {

using TLauncherMessagesTest = TMainWindowFixture;

// The /me reply; the test expects its data.name to become FUser.Name.
const char* const MeAnswer =
    R"({"success":true,"message":"","data":{"id":3,"name":"김민준","email":"minjun@example.kr"}})";

// Turns recorded requests into "METHOD path" strings so their order can be compared.
std::vector<std::string> Paths(const std::vector<TRecordedRequest>& Requests)
{
    std::vector<std::string> P;
    for (const auto& R : Requests)
        P.push_back(R.Method + " " + R.Path);
    return P;
}

TEST_F(TLauncherMessagesTest, AuthTokenSignsInStoresTheTokenAndStartsThePoll)
{
    // /me gets MeAnswer and every other path gets success with null data, so the poll's requests
    // succeed.
    Api.SetHandler([](const httplib::Request& Req, httplib::Response& Res) {
        Res.set_content(Req.path == "/api/v1/me" ? MeAnswer : R"({"success":true,"data":null})",
                        "application/json");
    });
    TfrmMain& F = Open();
    // Set first to show that a new token clears it.
    F.FRecoveryFailed = true;
    Browser->PostWebMessage(R"({"action":"auth-token","token":"토큰-1"})");

    EXPECT_EQ(F.FApiClient->AuthToken(), "토큰-1");
    EXPECT_EQ(LoadToken(), "토큰-1");
    EXPECT_FALSE(F.FRecoveryFailed);
    EXPECT_EQ(F.FUser.Name, "김민준");
    EXPECT_TRUE(F.tmrRefresh.Enabled());
    const auto Requests = Api.Requests();
    ASSERT_FALSE(Requests.empty());
    // The sign-in's first request is expected to be /me, carrying the new token as a Bearer
    // header.
    EXPECT_EQ(Paths(Requests)[0], "GET /api/v1/me");
    EXPECT_EQ(Requests[0].Header("Authorization"), "Bearer 토큰-1");
    // The raw message is the first thing logged, before any handling.
    EXPECT_EQ(LogTexts()[0], R"(PcBang webmsg: {"action":"auth-token","token":"토큰-1"})");
    EXPECT_TRUE(Logged("auth-token received, FApiClient initialized"));
}

TEST_F(TLauncherMessagesTest, ASecondTokenReplacesTheFirstInTheSameClient)
{
    TfrmMain& F = Open();
    // The client's address is kept to show that the second token goes into the same client, not a
    // new one.
    const TApiClient* Client = F.FApiClient.get();
    Browser->PostWebMessage(R"({"action":"auth-token","token":"first"})");
    Browser->PostWebMessage(R"({"action":"auth-token","token":"second"})");
    EXPECT_EQ(F.FApiClient.get(), Client);
    EXPECT_EQ(F.FApiClient->AuthToken(), "second");
    EXPECT_EQ(LoadToken(), "second");
}

TEST_F(TLauncherMessagesTest, AnEmptyTokenSignsOutLocallyAndLeavesThePollAsItWas)
{
    // An empty token clears the token and removes the token file, but sends no logout and leaves
    // the refresh timer running.
    TfrmMain& F = Open();
    Browser->PostWebMessage(R"({"action":"auth-token","token":"t"})");
    ASSERT_TRUE(F.tmrRefresh.Enabled());
    // Cleared so only requests caused by the empty token would show.
    Api.ClearRequests();

    Browser->PostWebMessage(R"({"action":"auth-token","token":""})");
    EXPECT_EQ(F.FApiClient->AuthToken(), "");
    EXPECT_FALSE(std::filesystem::exists(TokenFile()));
    EXPECT_TRUE(F.tmrRefresh.Enabled());
    EXPECT_TRUE(Api.Requests().empty());
}

TEST_F(TLauncherMessagesTest, AuthTokenCreatesTheClientWhenThereIsNone)
{
    // With the client removed, even an empty token is expected to create one, pointed at the
    // fixture's API origin.
    TfrmMain& F = Open();
    F.FApiClient.reset();
    Browser->PostWebMessage(R"({"action":"auth-token","token":""})");
    ASSERT_NE(F.FApiClient, nullptr);
    EXPECT_EQ(F.FApiClient->BaseURL(), Api.Origin());
}

TEST_F(TLauncherMessagesTest, LogoutForgetsTheSessionAndTheTokenAndTellsTheService)
{
    // Logout is expected to send exactly one POST to the logout path, still carrying the old
    // token, and only then clear the token and its file.
    TfrmMain& F = Open();
    Browser->PostWebMessage(R"({"action":"auth-token","token":"t-out"})");
    // Set by hand so the test can tell which fields logout resets and which it leaves.
    F.FHasActiveSession = true;
    F.FCurrentSession.Id = 5;
    F.FRemoteViewerActive = true;
    F.FRecovering = true;
    F.FRecoveryFailed = true;
    Api.ClearRequests();

    Browser->PostWebMessage(R"({"action":"logout"})");
    EXPECT_FALSE(F.tmrRefresh.Enabled());
    EXPECT_FALSE(F.FHasActiveSession);
    EXPECT_EQ(F.FCurrentSession, TSessionInfo{});
    EXPECT_EQ(F.FApiClient->AuthToken(), "");
    EXPECT_FALSE(std::filesystem::exists(TokenFile()));
    EXPECT_FALSE(F.FRecoveryFailed);
    // Only the client's view of the session goes: the viewer and recovery stay.
    EXPECT_TRUE(F.FRemoteViewerActive);
    EXPECT_TRUE(F.FRecovering);
    ASSERT_EQ(Api.Requests().size(), 1u);
    EXPECT_EQ(Paths(Api.Requests())[0], "POST /api/v1/auth/logout");
    EXPECT_EQ(Api.Last().Header("Authorization"), "Bearer t-out");
    EXPECT_TRUE(Logged("logout processed, token cleared"));
}

TEST_F(TLauncherMessagesTest, MessagesThatCannotBeActedOnChangeNothing)
{
    // Every text here either fails to decode or decodes to something the window does not act on. A
    // connect-pc with pcId 0, -1 or no pcId decodes with a pcId of 0 or less, yet no session
    // starts. None of these may touch the token, the poll, the session or the service.
    TfrmMain& F = Open();
    Browser->PostWebMessage(R"({"action":"auth-token","token":"keep"})");
    Api.ClearRequests();
    LogLines.clear();
    const char* const Dropped[] = {
        "not json",
        "[]",
        R"("text")",
        "null",
        R"({"action":"Auth-Token","token":"other"})",
        R"({"action":"auth-token","token":{"t":1}})",
        R"({"action":"logout","x":1)",
        R"({"action":"connect-pc","pcId":0})",
        R"({"action":"connect-pc","pcId":-1})",
        R"({"action":"connect-pc"})",
        R"({"action":"connect-pc","pcId":"seven"})",
        R"({"action":"connect-pc","pcId":2.5})",
    };
    for (const char* Text : Dropped)
        Browser->PostWebMessage(Text);
    // The empty text is posted apart because it is not logged, so it falls outside the count
    // below.
    Browser->PostWebMessage("");

    EXPECT_EQ(F.FApiClient->AuthToken(), "keep");
    EXPECT_EQ(LoadToken(), "keep");
    EXPECT_TRUE(F.tmrRefresh.Enabled());
    EXPECT_FALSE(F.FHasActiveSession);
    EXPECT_TRUE(Api.Requests().empty());
    // Each non-empty text is logged as it came, and nothing else.
    ASSERT_EQ(LogTexts().size(), std::size(Dropped));
    for (std::size_t I = 0; I < std::size(Dropped); ++I)
        EXPECT_EQ(LogTexts()[I], std::string("PcBang webmsg: ") + Dropped[I]);
}

TEST_F(TLauncherMessagesTest, OnlyTheWebOriginsDocumentsAreHeardAndOthersAreNotLogged)
{
    // Messages from any other origin are dropped before they are even logged, including the same
    // host over https or on port 8080. The last post shows that the web origin still matches when
    // written in capitals with its default port 80.
    TfrmMain& F = Open();
    LogLines.clear();
    const char* const Foreign[] = {
        "http://evil.invalid/app/launch",    // a page the launcher page linked to
        "http://web.invalid:8080/frame",     // a frame of another origin
        "https://web.invalid/app/launch",
        "about:blank",
        "",
    };
    for (const char* Source : Foreign)
        Browser->PostWebMessageFrom(Source, R"({"action":"auth-token","token":"foreign"})");
    EXPECT_EQ(F.FApiClient->AuthToken(), "");
    EXPECT_FALSE(std::filesystem::exists(TokenFile()));
    EXPECT_TRUE(LogLines.empty());

    Browser->PostWebMessageFrom("HTTP://Web.Invalid:80/app/login", R"({"action":"auth-token","token":"own"})");
    EXPECT_EQ(F.FApiClient->AuthToken(), "own");
}

}  // namespace
}  // namespace nimbral::test
