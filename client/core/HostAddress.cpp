/*
 * Decides whether a text names a host by trying, in turn, dotted-decimal IPv4, the IPv6 text forms
 * and a dotted host name. Each reader walks a string_view with TakeUntil, which cuts off one part
 * and moves the view past the separator. Callers must therefore catch empty parts and trailing
 * separators themselves. IPv6 is split at its single "::" and the groups on each side are counted.
 */
#include "core/HostAddress.h"

#include <algorithm>
#include <optional>

namespace nimbral {

namespace {

constexpr std::size_t None = std::string_view::npos;

bool IsDigit(char C)
{
    return C >= '0' && C <= '9';
}

bool IsHexDigit(char C)
{
    return IsDigit(C) || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

bool IsLetterOrDigit(char C)
{
    return IsDigit(C) || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

bool AllOf(std::string_view Text, bool (*Test)(char))
{
    return std::all_of(Text.begin(), Text.end(), Test);
}

// The part of Text before the first Separator, and Text moved past it (to
// the end when there is none).
std::string_view TakeUntil(std::string_view& Text, char Separator)
{
    const std::size_t At = Text.find(Separator);
    const std::string_view Part = Text.substr(0, At);
    Text = At == None ? std::string_view() : Text.substr(At + 1);
    return Part;
}

bool IsOctet(std::string_view Part)
{
    if (Part.empty() || Part.size() > 3 || !AllOf(Part, IsDigit) || (Part.size() > 1 && Part[0] == '0')) {
        return false;
    }
    int Value = 0;
    for (const char C : Part) {
        Value = Value * 10 + (C - '0');
    }
    return Value <= 255;
}

bool IsIpv4(std::string_view Text)
{
    for (int Octet = 0; Octet < 4; ++Octet) {
        const bool Last = Octet == 3;
        // Each of the first three octets must be followed by a dot and the fourth by none. So
        // "1.2.3" fails on an empty fourth part, and "1.2.3.4.5" fails on the dot still left after
        // "4".
        if (Last == (Text.find('.') != None) || !IsOctet(TakeUntil(Text, '.'))) {
            return false;
        }
    }
    return true;
}

// How many 16-bit groups a run of colon-separated groups stands for (an IPv4
// tail, where allowed, stands for two); none when it is no such run.
std::optional<int> Ipv6Groups(std::string_view Run, bool MayEndInIpv4)
{
    int Groups = 0;
    while (!Run.empty()) {
        if (Run.find(':') == None && MayEndInIpv4 && Run.find('.') != None) {
            return IsIpv4(Run) ? std::optional(Groups + 2) : std::nullopt;
        }
        const bool More = Run.find(':') != None;
        const std::string_view Group = TakeUntil(Run, ':');
        // A colon with nothing after it ("1:") leaves Run empty while More is true and is refused.
        if (Group.empty() || Group.size() > 4 || !AllOf(Group, IsHexDigit) || (More && Run.empty())) {
            return std::nullopt;
        }
        ++Groups;
    }
    return Groups;
}

bool IsIpv6(std::string_view Text)
{
    const std::size_t Gap = Text.find("::");
    if (Gap == None) {
        return Ipv6Groups(Text, true) == 8;
    }
    const std::string_view Tail = Text.substr(Gap + 2);
    if (Tail.find("::") != None) {
        return false;
    }
    const std::optional<int> Before = Ipv6Groups(Text.substr(0, Gap), false);
    const std::optional<int> After = Ipv6Groups(Tail, true);
    // The gap stands for at least one zero group, so both sides together hold at most seven.
    // "fe80::1" gives 1 + 1, and "::" alone gives 0 + 0, since an empty run counts no groups.
    return Before && After && *Before + *After <= 7;
}

bool IsLabel(std::string_view Label)
{
    return !Label.empty() && Label.size() <= 63 && Label.front() != '-' && Label.back() != '-' &&
           AllOf(Label, [](char C) { return IsLetterOrDigit(C) || C == '-'; });
}

bool IsHostName(std::string_view Text)
{
    if (Text.empty() || Text.size() > 253) {
        return false;
    }
    std::string_view Label;
    do {
        const bool More = Text.find('.') != None;
        Label = TakeUntil(Text, '.');
        // A trailing dot ("host.") empties Text while More is true and is refused.
        if (!IsLabel(Label) || (More && Text.empty())) {
            return false;
        }
    } while (!Text.empty());
    // A name that ends in digits alone would be read as an address
    // ("10.0.0.256", "7").
    return !AllOf(Label, IsDigit);
}

}  // namespace

bool IsHostAddress(std::string_view Text)
{
    return IsIpv4(Text) || IsIpv6(Text) || IsHostName(Text);
}

}  // namespace nimbral
