/*
 * Table-driven tests of three launcher message functions, each called directly with no window or
 * browser. DecodeLauncherMessage turns a page's JSON text into an optional typed message.
 * IsFromWebOrigin compares a document's address with the web origin. IsLoginUrl spots sign-in
 * addresses. Each case pairs an input with its expected result, and SCOPED_TRACE or a streamed
 * value tags any failure with that input.
 */
#include "launcher/LauncherMessage.h"

#include <gtest/gtest.h>

namespace nimbral {
namespace {

// When Decoded is false, the remaining fields are never read.
struct TDecodeCase {
    const char* Text;
    bool Decoded;
    TLauncherAction Action;
    std::int32_t PcId;
    const char* PcName;
    const char* Token;
};

// The cases pin the decoding rules. pcId may be an integer or a string of digits, and null or a
// missing pcId gives 0. Fractions, booleans, other strings and values beyond 32 bits, such as
// 4294967296, drop the message. Members that an action does not use are ignored whatever their
// type. The action must match exactly, letter case included, and anything but a complete JSON
// object is dropped.
TEST(LauncherMessageTest, DecodesTheThreeActionsAndDropsTheRest)
{
    using enum TLauncherAction;
    const TDecodeCase Cases[] = {
        {R"({"action":"connect-pc","pcId":7,"pcName":"강남 1호점 · PC 07"})", true, ConnectPc, 7, "강남 1호점 · PC 07", ""},
        {R"({"action":"connect-pc","pcId":"12"})", true, ConnectPc, 12, "", ""},
        {R"({"action":"connect-pc","pcId":null,"pcName":null})", true, ConnectPc, 0, "", ""},
        {R"({"action":"connect-pc","pcId":-3})", true, ConnectPc, -3, "", ""},
        {R"({"action":"connect-pc"})", true, ConnectPc, 0, "", ""},
        {R"({"action":"auth-token","token":"tok-1","pcId":{}})", true, AuthToken, 0, "", "tok-1"},
        {R"({"action":"auth-token"})", true, AuthToken, 0, "", ""},
        {R"({"action":"logout","token":[1]})", true, Logout, 0, "", ""},
        // Members that do not convert drop the message.
        {R"({"action":"connect-pc","pcId":1.5})", false, Logout, 0, "", ""},
        {R"({"action":"connect-pc","pcId":"12a"})", false, Logout, 0, "", ""},
        {R"({"action":"connect-pc","pcId":true})", false, Logout, 0, "", ""},
        {R"({"action":"connect-pc","pcId":4294967296})", false, Logout, 0, "", ""},
        {R"({"action":"connect-pc","pcId":3,"pcName":{}})", false, Logout, 0, "", ""},
        {R"({"action":"auth-token","token":["x"]})", false, Logout, 0, "", ""},
        {R"({"action":"auth-token","token":12345})", false, Logout, 0, "", ""},
        {R"({"action":"connect-pc","pcId":3,"pcName":7})", false, Logout, 0, "", ""},
        {R"({"action":{"x":1}})", false, Logout, 0, "", ""},
        // Not an action of ours, or not an object at all.
        {R"({"action":"Connect-PC","pcId":3})", false, Logout, 0, "", ""},
        {R"({"action":""})", false, Logout, 0, "", ""},
        {R"({"pcId":3})", false, Logout, 0, "", ""},
        {R"(["connect-pc"])", false, Logout, 0, "", ""},
        {R"("{\"action\":\"logout\"}")", false, Logout, 0, "", ""},
        {"42", false, Logout, 0, "", ""},
        {"null", false, Logout, 0, "", ""},
        {"{\"action\":\"logout\"", false, Logout, 0, "", ""},
        {"", false, Logout, 0, "", ""},
    };
    for (const TDecodeCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        const auto Message = DecodeLauncherMessage(C.Text);
        // ASSERT_EQ ends the whole test at the first case whose decoding disagrees, since the
        // checks after it would read an empty optional.
        ASSERT_EQ(Message.has_value(), C.Decoded);
        if (!Message)
            continue;
        EXPECT_EQ(Message->Action, C.Action);
        EXPECT_EQ(Message->PcId, C.PcId);
        EXPECT_EQ(Message->PcName, C.PcName);
        EXPECT_EQ(Message->Token, C.Token);
    }
}

// Scheme and host compare without regard to letter case, and an explicit default port 443 or user
// information is ignored. Another port, scheme or host, a longer host, an origin found only in the
// query, and about:, data:, "null" or empty sources are all refused.
TEST(LauncherMessageTest, OnlyDocumentsOfTheWebOriginSpeakForTheUser)
{
    const char* const Web = "https://web.example";
    const std::pair<const char*, bool> Cases[] = {
        {"https://web.example/app/launch?v=1.0", true},
        {"HTTPS://Web.Example:443/app/login#x", true},
        {"https://user@web.example/", true},
        {"https://web.example:8443/app/launch", false},
        {"http://web.example/app/launch", false},
        {"https://evil.example/app/launch", false},
        {"https://web.example.evil.example/", false},
        {"https://evil.example/?https://web.example/", false},
        {"about:blank", false},
        {"data:text/html,x", false},
        {"null", false},
        {"", false},
    };
    for (const auto& [Source, Expected] : Cases)
        EXPECT_EQ(IsFromWebOrigin(Source, Web), Expected) << Source;
    // The development service's origin, against the other name of its host.
    EXPECT_TRUE(IsFromWebOrigin("http://127.0.0.1:18080/app/launch", "http://127.0.0.1:18080"));
    // Hosts are compared as written, with no name lookup, so localhost does not match 127.0.0.1.
    EXPECT_FALSE(IsFromWebOrigin("http://localhost:18080/app/launch", "http://127.0.0.1:18080"));
}

// Every true case holds "/login" in some letter case, whether in the path, the query or the
// fragment, even as the start of a longer word; the hyphenated form does not count.
TEST(LauncherMessageTest, LoginAddressesAreFoundAnywhereWithLettersFolded)
{
    const std::pair<const char*, bool> Cases[] = {
        {"http://127.0.0.1:18080/app/login", true},
        {"https://web.example/APP/LOGIN?next=1", true},
        {"https://web.example/app/launch?v=1.0&back=%2F/LOGIN", true},
        {"https://web.example/app/launch#/login", true},
        {"https://web.example/app/logins", true},
        {"https://web.example/app/launch?v=1.0", false},
        {"https://web.example/app/log-in", false},
        {"", false},
    };
    for (const auto& [Url, Expected] : Cases)
        EXPECT_EQ(IsLoginUrl(Url), Expected) << Url;
}

}  // namespace
}  // namespace nimbral
