// Which texts name a host (an IP literal or a host name), as the viewer's
// address must: one table, the same on every platform.

#include "core/HostAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace nimbral {
namespace {

TEST(HostAddress, IpLiteralsAndHostNamesAreHostsAndNothingElseIs)
{
    const std::string Name63(63, 'c');
    const struct {
        std::string Text;
        bool Host;
    } Cases[] = {
        // IPv4
        {"10.0.0.5", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"256.0.0.1", false},
        {"10.0.0", false},
        {"10.0.0.5.6", false},
        {"10.0.0.", false},
        {"010.0.0.5", false},  // octal to some readers
        {"10..0.5", false},
        {"10.0.0.256", false},  // not a name either: its last label is a number
        {"7", false},
        // IPv6
        {"::", true},
        {"::1", true},
        {"fe80::1", true},
        {"2001:DB8:0:0:8:800:200C:417A", true},
        {"2001:db8::8:800:200c:417a", true},
        {"::ffff:10.0.0.5", true},
        {"1:2:3:4:5:6:7:8", true},
        {"1:2:3:4:5:6:7", false},
        {"1:2:3:4:5:6:7:8:9", false},
        {"1::2:3:4:5:6:7:8", false},
        {"1::2::3", false},
        {":::", false},
        {"1:2:3:4:5:6:7:", false},
        {"12345::1", false},
        {"::g", false},
        {"::ffff:10.0.0.256", false},
        {"[::1]", false},
        {"fe80::1%eth0", false},
        // host names
        {"localhost", true},
        {"pc-07.seoul.example.kr", true},
        {"PC07.Example.KR", true},
        {"a", true},
        {"1pc.example", true},
        {std::string(63, 'a') + ".kr", true},
        {std::string(64, 'a') + ".kr", false},
        {Name63 + "." + Name63 + "." + Name63 + "." + std::string(61, 'd'), true},  // 253 in all
        {Name63 + "." + Name63 + "." + Name63 + "." + std::string(62, 'd'), false},
        {"-pc.example", false},
        {"pc-.example", false},
        {"pc..example", false},
        {".example", false},
        {"example.", false},
        {"pc_07.example", false},
        {"서울.kr", false},
        // what would reach the viewer as something else
        {"", false},
        {"--config=evil.conf", false},
        {"-c", false},
        {"10.0.0.5 --subscription", false},
        {"10.0.0.5\t", false},
        {"\"10.0.0.5\"", false},
        {"host/path", false},
        {"user@host", false},
        {"host:47989", false},
        {std::string("10.0.0.5\0x", 10), false},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(IsHostAddress(C.Text), C.Host) << '"' << C.Text << '"';
    }
}

}  // namespace
}  // namespace nimbral
