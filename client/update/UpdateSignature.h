#pragma once
// Signed updates. The publisher signs every manifest with a private key that
// the content host never holds; a build that carries the matching public key
// takes only manifests whose signature verifies, so whoever controls the
// content host, a mirror or a proxy on the way can no longer make clients
// install a program of their choosing.
//
// What is signed: ECDSA on P-256 with SHA-256 over the UTF-8 text
//   "nimbral-update-v1\n" + Version + "\n" + MinVersion + "\n" + Sha256 + "\n"
// with the values as the manifest reader holds them (MinVersion after its
// default, Sha256 in lower case): the version, the decision and the package's
// hash are authentic together. The manifest member "signature" holds r‖s
// (32 big-endian bytes each) in standard base64 with padding, 88 characters.

#include <memory>
#include <string>
#include <string_view>

namespace nimbral {

namespace platform {
class TEcdsaP256PublicKey;
}

struct TUpdateInfo;

// The text a manifest's signature covers.
std::string UpdateSignedText(const TUpdateInfo& Info);

// The publisher's public key that a build carries, or none. Copies share the
// key.
class TUpdateKey {
public:
    // No key: manifests are taken as they are, unsigned, as before signing.
    TUpdateKey() = default;

    // From PEM text, a "PUBLIC KEY" block of an EC P-256 key; an empty text
    // gives no key. A text that is not such a key still gives a key, one that
    // accepts no signature: such a build takes no update at all rather than
    // unsigned ones (configuration refuses such a file, so only a damaged
    // build meets this).
    explicit TUpdateKey(std::string_view Pem);

    // True when manifests must be signed.
    bool Given() const { return FGiven; }

    // True when Signature, the text of the manifest's "signature", is this
    // key's signature of UpdateSignedText(Info): strict base64 of exactly 64
    // bytes that verify. False for anything else, and without a key.
    bool Verifies(const TUpdateInfo& Info, std::string_view Signature) const;

private:
    bool FGiven = false;
    std::shared_ptr<const platform::TEcdsaP256PublicKey> FKey;  // none when not given or unreadable
};

}  // namespace nimbral
