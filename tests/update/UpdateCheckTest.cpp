// FetchUpdateInfo against a local server, and the decision made at start.

#include "update/Updater.h"

#include <gtest/gtest.h>

#include "support/TestServer.h"

#include <chrono>
#include <thread>

namespace nimbral {
namespace {

// The manifest has every member FetchUpdateInfo reads, plus an "extra" object it must pass over.
// Its size, 12345678901, is above 4294967295, so it only survives in a 64-bit integer. Its notes
// hold a JSON "\n" escape that must come out as a real line break.
constexpr char kFull[] = R"({"version":"1.3.0","min_version":"1.2.0","url":"https://cdn/x.zip",
  "sha256":"ABCDEF0123","size":12345678901,"notes":"첫 줄\n둘째 줄","released_at":"2026-12-01",
  "extra":{"ignored":true}})";

TEST(FetchUpdateInfo, ReadsEveryMemberOfTheManifest) {
    test::TTestServer server;
    server.Answer(200, kFull);
    TUpdateInfo info;
    // ASSERT stops the test here, because after a failed fetch the member checks below would only
    // report empty fields.
    ASSERT_TRUE(FetchUpdateInfo(server.Origin() + "/client/version.json", info));
    EXPECT_EQ(info.Version, "1.3.0");
    EXPECT_EQ(info.MinVersion, "1.2.0");
    EXPECT_EQ(info.Url, "https://cdn/x.zip");
    EXPECT_EQ(info.Sha256, "abcdef0123");  // stored in lower case
    EXPECT_EQ(info.Size, 12345678901);
    EXPECT_EQ(info.Notes, "첫 줄\n둘째 줄");
    EXPECT_EQ(info.ReleasedAt, "2026-12-01");

    // This is the request as the server received it. A bare GET asking for JSON, with no
    // credentials or cookies, is all the manifest fetch may send.
    const auto request = server.Last();
    EXPECT_EQ(request.Method, "GET");
    EXPECT_EQ(request.Path, "/client/version.json");
    EXPECT_EQ(request.Header("Accept"), "application/json");
    EXPECT_FALSE(request.HasHeader("Authorization"));
    EXPECT_FALSE(request.HasHeader("Cookie"));
}

// A content host that moved its manifest: the redirect is followed, as
// WinHTTP follows it on Windows, rather than skipping a forced update.
TEST(FetchUpdateInfo, AManifestBehindARedirectIsRead) {
    test::TTestServer server;
    // Only /cdn/version.json gets the manifest; every other path, including the one asked for,
    // gets a 302 to it. A read manifest therefore proves that one hop was followed.
    server.SetHandler([](const httplib::Request& Req, httplib::Response& Res) {
        if (Req.path == "/cdn/version.json") {
            Res.set_content(kFull, "application/json");
        } else {
            Res.status = 302;
            Res.set_header("Location", "/cdn/version.json");
        }
    });
    TUpdateInfo info;
    ASSERT_TRUE(FetchUpdateInfo(server.Origin() + "/client/version.json", info));
    // MinVersion is the member the start-up decision rests on, so it is the one checked after the
    // hop.
    EXPECT_EQ(info.MinVersion, "1.2.0");
}

TEST(FetchUpdateInfo, TellsUsableManifestsFromTheRest) {
    struct TCase {
        const char* What;
        int Status;
        std::string Body;
        bool Expected;
        const char* MinVersion;  // what MinVersion holds afterwards
    };
    // An absent or null min_version falls back to version ("1.2.0"), while an empty one stays
    // empty, and a numeric version becomes the text "1.5". The rows marked "9.0" fail after
    // MinVersion was already filled, so a caller must go by the return value and never by what
    // info holds.
    const TCase cases[] = {
        {"min_version absent", 200, R"({"version":"1.2.0","url":"u"})", true, "1.2.0"},
        {"min_version null", 200, R"({"version":"1.2.0","min_version":null,"url":"u"})", true, "1.2.0"},
        {"min_version empty", 200, R"({"version":"1.2.0","min_version":"","url":"u"})", true, ""},
        {"version as a number", 200, R"({"version":1.5,"url":"u"})", true, "1.5"},
        {"status 404", 404, kFull, false, ""},
        {"status 500", 500, kFull, false, ""},
        {"status 201", 201, kFull, false, ""},
        {"empty body", 200, "", false, ""},
        {"not JSON", 200, "<html>", false, ""},
        {"an array", 200, "[1,2]", false, ""},
        {"a string", 200, "\"1.2.0\"", false, ""},
        {"size not numeric", 200, R"({"version":"9.0","min_version":"9.0","url":"u","size":"big"})", false, "9.0"},
        {"notes an object", 200, R"({"version":"9.0","url":"u","notes":{}})", false, "9.0"},
        {"url an array", 200, R"({"version":"9.0","url":[]})", false, "9.0"},
        {"version missing", 200, R"({"min_version":"9.0","url":"u"})", false, "9.0"},
        {"version empty", 200, R"({"version":"","min_version":"9.0","url":"u"})", false, "9.0"},
        {"url missing", 200, R"({"version":"9.0"})", false, "9.0"},
        {"url null", 200, R"({"version":"9.0","url":null})", false, "9.0"},
        {"url empty", 200, R"({"version":"9.0","url":""})", false, "9.0"},
    };
    // One server serves every row, and each Answer replaces the reply before that row's fetch.
    test::TTestServer server;
    for (const auto& c : cases) {
        server.Answer(c.Status, c.Body);
        // A fresh TUpdateInfo per row keeps one row's leftovers from satisfying the next row's
        // MinVersion check.
        TUpdateInfo info;
        EXPECT_EQ(FetchUpdateInfo(server.Origin() + "/client/version.json", info), c.Expected) << c.What;
        EXPECT_EQ(info.MinVersion, c.MinVersion) << c.What;
    }
}

TEST(FetchUpdateInfo, DecodesTheDeclaredCharset) {
    test::TTestServer server;
    // "공지" in EUC-KR.
    server.Answer(200, "{\"version\":\"1.0\",\"url\":\"u\",\"notes\":\"\xB0\xF8\xC1\xF6\"}",
                  "application/json; charset=EUC-KR");
    TUpdateInfo info;
    ASSERT_TRUE(FetchUpdateInfo(server.Origin() + "/client/version.json", info));
    // Notes are compared as UTF-8, so a pass means the body was converted from the charset named
    // in Content-Type rather than kept as raw bytes.
    EXPECT_EQ(info.Notes, "공지");
}

TEST(FetchUpdateInfo, NoAnswerGivesFalse) {
    TUpdateInfo info;
    // It is pre-filled so the next line can show that a failed fetch clears it.
    info.Version = "stale";
    EXPECT_FALSE(FetchUpdateInfo("http://127.0.0.1:1/client/version.json", info));  // refused
    EXPECT_EQ(info.Version, "");  // reset even when nothing came

    // This server answers correctly, but only after 800 ms. That delay lies between the two
    // time-outs given below, 1000 and 100, so only the 100 ms bound can make the fetch fail.
    test::TTestServer server;
    server.SetHandler([](const httplib::Request&, httplib::Response& Res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Res.set_content(kFull, "application/json");
    });
    // Waiting longer than the response time-out would read a good manifest.
    EXPECT_FALSE(FetchUpdateInfo(server.Origin() + "/client/version.json", info, {}, {1000, 100}));
}

TEST(IsUpdateRequired, OnlyWhenOlderThanTheLowestAllowedVersion) {
    struct TCase {
        const char* Current;
        const char* MinVersion;
        bool Expected;
    };
    const TCase cases[] = {
        {"1.1.9", "1.2.0", true},  {"1.1.0", "1.0.0", false}, {"1.2.0", "1.2.0", false},
        {"1.2.0", "", false},      {"0.0.0", "0.0.1", true},  {"0.0.0", "0", false},
        {"1.2.0.1", "1.2", false},
    };
    for (const auto& c : cases) {
        TUpdateInfo info;
        info.MinVersion = c.MinVersion;
        EXPECT_EQ(IsUpdateRequired(c.Current, info), c.Expected) << c.Current << " / " << c.MinVersion;
    }
}

}  // namespace
}  // namespace nimbral
