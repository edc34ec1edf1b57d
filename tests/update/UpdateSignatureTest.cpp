// Signed manifests: what a build with the publisher's key reads, and what it
// then decides at start. The keys and signatures come from the openssl tool
// and from the project's signing tool (make-signing-fixtures.sh), so the same
// file checks both platforms' cryptography against them, under Wine too.

#include "update/UpdateSignature.h"
#include "update/Updater.h"

#include <gtest/gtest.h>

#include "UpdateTestSupport.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace nimbral {
namespace {

namespace fs = std::filesystem;

// The folder holding the keys, DER signatures and signed texts that the build names in
// NIMBRAL_SIGNING_FIXTURES.
const fs::path kFixtures = NIMBRAL_SIGNING_FIXTURES;
// The hash that goes into the signed manifests, in lower case. kShaUpper holds the same digits in
// upper case for the case-insensitivity row.
constexpr char kSha[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
constexpr char kShaUpper[] = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";

std::string Fixture(const std::string& Name) {
    const std::string text = test::ReadFile(kFixtures / Name);
    // A missing or empty fixture throws with its name, instead of feeding an empty key or
    // signature into the cases.
    if (text.empty())
        throw std::runtime_error("missing fixture " + Name);
    return text;
}

// r and s of a DER signature (SEQUENCE of two INTEGERs), 32 bytes each.
std::string DerToRs(const std::string& Der) {
    // Each INTEGER is read as tag at at, one-byte length at at+1, then the value. Leading zero
    // bytes are stripped, and the value is left-padded to 32 bytes. For example, a 33-byte value
    // starting with 00 becomes 32 bytes, and a 31-byte value gains one leading zero, so rs is
    // always 64 bytes of r then s.
    std::size_t at = 2;  // past the sequence's tag and length
    std::string rs;
    for (int i = 0; i < 2; ++i) {
        const std::size_t length = static_cast<unsigned char>(Der.at(at + 1));
        std::string value = Der.substr(at + 2, length);
        // If the value is all zeros, find_first_not_of gives npos, erase empties it, and the
        // padding turns it back into 32 zero bytes.
        value.erase(0, value.find_first_not_of('\0'));
        rs += std::string(32 - value.size(), '\0') + value;
        at += 2 + length;
    }
    return rs;
}

// This is standard base64 with '=' padding. Each group of 3 bytes gives 4 digits, and digit d is
// written only while i+d <= size. For the 64-byte r‖s, the last group starts at i=63, so d=0 and
// d=1 are digits and d=2 and d=3 are '='. The result is 88 characters ending in "==", which is why
// dropping the padding keeps 86.
std::string Base64(const std::string& Bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < Bytes.size(); i += 3) {
        std::uint32_t group = static_cast<unsigned char>(Bytes[i]) << 16;
        if (i + 1 < Bytes.size())
            group |= static_cast<unsigned char>(Bytes[i + 1]) << 8;
        if (i + 2 < Bytes.size())
            group |= static_cast<unsigned char>(Bytes[i + 2]);
        for (std::size_t d = 0; d < 4; ++d)
            text += i + d <= Bytes.size() ? kDigits[(group >> (18 - 6 * d)) & 63] : '=';
    }
    return text;
}

// The publisher's signature of a fixture's text as a JSON string: openssl's
// DER turned into r‖s.
std::string Signature(const std::string& Name) {
    // The signature comes back already quoted, so Manifest can paste it in as the "signature"
    // member's JSON value.
    return "\"" + Base64(DerToRs(Fixture(Name + ".der"))) + "\"";
}

// A manifest with these members; a null MinVersion leaves "min_version" out,
// an empty SignatureJson leaves "signature" out.
std::string Manifest(const char* Version, const char* MinVersion, const std::string& Sha256,
                     const std::string& SignatureJson) {
    // The text is built by hand so rows can drop members or put in values of the wrong JSON type.
    // The url is the same in every manifest because it is not part of the signed text.
    std::string text = std::string(R"({"version":")") + Version + "\"";
    if (MinVersion != nullptr)
        text += std::string(R"(,"min_version":")") + MinVersion + "\"";
    text += R"(,"url":"https://cdn.example/p.zip","sha256":")" + Sha256 + "\"";
    if (!SignatureJson.empty())
        text += R"(,"signature":)" + SignatureJson;
    return text + "}";
}

// Each test gets the publisher's key, the openssl signature, and a manifest for 1.2.0 with lowest
// version 1.1.0 that this signature covers.
class UpdateSignature : public ::testing::Test {
protected:
    const TUpdateKey FPublisher{Fixture("publisher.pub.pem")};
    const std::string FGoodSignature = Signature("good");
    const std::string FGood = Manifest("1.2.0", "1.1.0", kSha, FGoodSignature);
};

TEST_F(UpdateSignature, TheSignedTextIsTheOneOpensslSigned) {
    TUpdateInfo info;
    // ASSERT is used because UpdateSignedText is built from the info that this read fills in.
    ASSERT_TRUE(ReadUpdateManifest(FGood, info, FPublisher));
    EXPECT_EQ(UpdateSignedText(info), Fixture("good.txt"));
    EXPECT_EQ(UpdateSignedText(info), std::string("nimbral-update-v1\n1.2.0\n1.1.0\n") + kSha + "\n");
}

TEST_F(UpdateSignature, WithTheKeyOnlyWhatThePublisherSignedIsReadAndNoDowngradeIsTaken) {
    // rs is the 64-byte r‖s and sig is its 88-character base64. The malformed-signature rows are
    // built from them.
    const std::string rs = DerToRs(Fixture("good.der"));
    const std::string sig = Base64(rs);
    struct TCase {
        const char* What;
        std::string Manifest;
        const char* Running;
        bool Read;
        bool Required;  // the decision at start, when read
    };
    // Changing any signed member, using another key, or a signature that is mistyped, badly
    // encoded, 63 or 65 bytes, DER, or with r and s swapped, all make the read fail. So do a
    // signed but empty or short hash. An upper-case hash still verifies. A correctly signed
    // manifest no newer than the running build is read but never required, even when min_version
    // is above the build.
    const TCase cases[] = {
        {"signed by openssl", FGood, "1.0.0", true, true},
        {"signed by the project's tool", Fixture("project.json"), "1.0.0", true, true},
        {"sha256 in upper case, signed in lower", Manifest("1.2.0", "1.1.0", kShaUpper, FGoodSignature), "1.0.0",
         true, true},
        {"running the lowest version", FGood, "1.1.0", true, false},
        {"version changed after signing", Manifest("1.3.0", "1.1.0", kSha, FGoodSignature), "1.0.0", false, false},
        {"min_version changed", Manifest("1.2.0", "1.2.0", kSha, FGoodSignature), "1.0.0", false, false},
        {"min_version left out", Manifest("1.2.0", nullptr, kSha, FGoodSignature), "1.0.0", false, false},
        {"sha256 changed", Manifest("1.2.0", "1.1.0", std::string(kSha).replace(0, 1, "8"), FGoodSignature), "1.0.0",
         false, false},
        {"another key's signature", Manifest("1.2.0", "1.1.0", kSha, Signature("good.other")), "1.0.0", false, false},
        {"signature missing", Manifest("1.2.0", "1.1.0", kSha, ""), "1.0.0", false, false},
        {"signature null", Manifest("1.2.0", "1.1.0", kSha, "null"), "1.0.0", false, false},
        {"signature a number", Manifest("1.2.0", "1.1.0", kSha, "12345"), "1.0.0", false, false},
        {"signature an array", Manifest("1.2.0", "1.1.0", kSha, "[" + FGoodSignature + "]"), "1.0.0", false, false},
        {"signature not base64", Manifest("1.2.0", "1.1.0", kSha, "\"*" + sig.substr(1) + "\""), "1.0.0", false,
         false},
        {"signature without its padding", Manifest("1.2.0", "1.1.0", kSha, "\"" + sig.substr(0, 86) + "\""),
         "1.0.0", false, false},
        {"signature with a line break",
         Manifest("1.2.0", "1.1.0", kSha, "\"" + sig.substr(0, 44) + "\\n" + sig.substr(44) + "\""), "1.0.0", false,
         false},
        {"63 bytes", Manifest("1.2.0", "1.1.0", kSha, "\"" + Base64(rs.substr(0, 63)) + "\""), "1.0.0", false, false},
        {"65 bytes", Manifest("1.2.0", "1.1.0", kSha, "\"" + Base64(rs + '\0') + "\""), "1.0.0", false, false},
        {"DER instead of r||s", Manifest("1.2.0", "1.1.0", kSha, "\"" + Base64(Fixture("good.der")) + "\""), "1.0.0",
         false, false},
        {"s and r swapped", Manifest("1.2.0", "1.1.0", kSha, "\"" + Base64(rs.substr(32) + rs.substr(0, 32)) + "\""),
         "1.0.0", false, false},
        {"sha256 empty, signed", Manifest("1.2.0", "1.1.0", "", Signature("no-hash")), "1.0.0", false, false},
        {"sha256 short, signed", Manifest("1.2.0", "1.1.0", std::string(kSha, 63), Signature("short-hash")), "1.0.0",
         false, false},
        {"version older than the running build", Manifest("1.0.0", "2.0.0", kSha, Signature("older")), "1.5.0", true,
         false},
        {"version equal to the running build", Manifest("1.5.0", "2.0.0", kSha, Signature("same")), "1.5.0", true,
         false},
        {"the same manifest, an older build running", Manifest("1.5.0", "2.0.0", kSha, Signature("same")), "1.4.9",
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TUpdateInfo info;
        EXPECT_EQ(ReadUpdateManifest(c.Manifest, info, FPublisher), c.Read);
        // Signed must follow the read result in every row, so a refused manifest never leaves
        // Signed set.
        EXPECT_EQ(info.Signed, c.Read);
        // The start-up decision is asked only for manifests that were read, since IsUpdateRequired
        // gets nothing to decide on otherwise.
        if (c.Read) {
            EXPECT_EQ(IsUpdateRequired(c.Running, info), c.Required);
        }
    }
}

// A build without a key reads manifests exactly as before signing: the
// signature is not looked at, no hash is needed, and the lowest version alone
// decides.
TEST_F(UpdateSignature, WithoutAKeyManifestsAreReadAsBefore) {
    struct TCase {
        const char* What;
        std::string Manifest;
        const char* Running;
        bool Required;
    };
    const TCase cases[] = {
        {"signed", FGood, "1.0.0", true},
        {"unsigned, no hash", Manifest("1.2.0", "1.1.0", "", ""), "1.0.0", true},
        {"a signature of another key", Manifest("1.2.0", "1.1.0", kSha, Signature("good.other")), "1.0.0", true},
        {"a signature that is a number", Manifest("1.2.0", "1.1.0", kSha, "12345"), "1.0.0", true},
        {"version older than the running build", Manifest("1.0.0", "2.0.0", kSha, Signature("older")), "1.5.0",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TUpdateInfo info;
        // Leaving out the key argument reads without a key. Every row must succeed and stay
        // unsigned, whatever its signature or hash holds.
        ASSERT_TRUE(ReadUpdateManifest(c.Manifest, info));
        EXPECT_FALSE(info.Signed);
        EXPECT_EQ(IsUpdateRequired(c.Running, info), c.Required);
    }
}

// A key the build cannot use refuses every manifest: never an update taken
// unsigned because the key was bad.
TEST_F(UpdateSignature, AnUnusableKeyAcceptsNothing) {
    // Non-key text, the p384 and off-curve fixtures, and the publisher's private PEM each give a
    // key that cannot verify the publisher's signature.
    for (const std::string& pem : {std::string("not a key"), Fixture("p384.pub.pem"), Fixture("off-curve.pub.pem"),
                                   Fixture("publisher.pem")}) {  // a private key's PEM is no public key
        const TUpdateKey key(pem);
        // Given() is true even for these, so a bad key still counts as present. The build then
        // refuses manifests instead of reading them unsigned.
        EXPECT_TRUE(key.Given());
        TUpdateInfo info;
        EXPECT_FALSE(ReadUpdateManifest(FGood, info, key)) << pem;
        EXPECT_FALSE(info.Signed);
    }
    // Only an empty PEM counts as no key, and a default-built key verifies nothing.
    EXPECT_FALSE(TUpdateKey("").Given());
    EXPECT_FALSE(TUpdateKey().Verifies(TUpdateInfo{}, FGoodSignature));
}

}  // namespace
}  // namespace nimbral
