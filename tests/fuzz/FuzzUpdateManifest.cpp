// Any body the content host might send as the update manifest, read as a
// build with a key reads it (the development key, which the seeds are signed
// with) and as one without. Nothing may raise; what the keyed build takes,
// the key-less build takes too with the same members, marked signed only
// there, and its hash is 64 lower-case hexadecimal digits.
#include "update/Updater.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

using namespace nimbral;

namespace {

const TUpdateKey& DevelopmentKey()
{
    static const TUpdateKey Key = [] {
        std::ifstream In(NIMBRAL_FUZZ_UPDATE_KEY);
        std::ostringstream Pem;
        Pem << In.rdbuf();
        return TUpdateKey(Pem.str());
    }();
    return Key;
}

bool SameMembers(const TUpdateInfo& A, const TUpdateInfo& B)
{
    return A.Version == B.Version && A.MinVersion == B.MinVersion && A.Url == B.Url && A.Sha256 == B.Sha256 &&
           A.Size == B.Size && A.Notes == B.Notes && A.ReleasedAt == B.ReleasedAt;
}

bool IsLowerHexHash(const std::string& Text)
{
    return Text.size() == 64 &&
           std::all_of(Text.begin(), Text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    TUpdateInfo Keyed;
    TUpdateInfo Plain;
    const bool TakenKeyed = ReadUpdateManifest(Text, Keyed, DevelopmentKey());
    const bool TakenPlain = ReadUpdateManifest(Text, Plain);
    if (Keyed.Signed != TakenKeyed || Plain.Signed)
        std::abort();
    if (TakenKeyed && (!TakenPlain || !SameMembers(Keyed, Plain) || !IsLowerHexHash(Keyed.Sha256)))
        std::abort();
    return 0;
}
