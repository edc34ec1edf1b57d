#include "update/UpdateSignature.h"

#include "platform/EcdsaP256.h"
#include "update/Updater.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace nimbral {

namespace {

constexpr std::size_t kSignatureBytes = 64;

int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The 64 bytes of a signature in standard base64, read strictly: only the
// alphabet, padded to a multiple of four, no blanks or line breaks, and the
// bits the padding leaves over all zero. The same rules on both platforms,
// which the system decoders (each lenient in its own way) would not give.
std::optional<std::array<std::uint8_t, kSignatureBytes>> DecodeSignature(std::string_view Text) {
    if (Text.size() % 4 != 0)
        return std::nullopt;
    const std::size_t Padding = Text.ends_with("==") ? 2 : Text.ends_with('=') ? 1 : 0;
    if (Text.size() / 4 * 3 - Padding != kSignatureBytes)
        return std::nullopt;

    std::array<std::uint8_t, kSignatureBytes> Bytes{};
    std::size_t Out = 0;
    std::uint32_t Bits = 0;
    int BitCount = 0;
    for (const char c : Text.substr(0, Text.size() - Padding)) {
        const int Digit = Base64Digit(c);
        if (Digit < 0)
            return std::nullopt;
        Bits = (Bits << 6) | static_cast<std::uint32_t>(Digit);
        BitCount += 6;
        if (BitCount >= 8) {
            BitCount -= 8;
            Bytes[Out++] = static_cast<std::uint8_t>(Bits >> BitCount);
            Bits &= (1u << BitCount) - 1;
        }
    }
    if (Bits != 0)
        return std::nullopt;
    return Bytes;
}

}  // namespace

std::string UpdateSignedText(const TUpdateInfo& Info) {
    return "nimbral-update-v1\n" + Info.Version + "\n" + Info.MinVersion + "\n" + Info.Sha256 + "\n";
}

TUpdateKey::TUpdateKey(std::string_view Pem) : FGiven(!Pem.empty()) {
    if (!FGiven)
        return;
    try {
        FKey = std::make_shared<const platform::TEcdsaP256PublicKey>(Pem);
    } catch (const std::runtime_error&) {
        // Stays a given key without a usable key: it accepts nothing.
    }
}

bool TUpdateKey::Verifies(const TUpdateInfo& Info, std::string_view Signature) const {
    if (!FKey)
        return false;
    const auto Bytes = DecodeSignature(Signature);
    return Bytes && FKey->Verify(UpdateSignedText(Info), *Bytes);
}

}  // namespace nimbral
