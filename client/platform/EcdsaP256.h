#pragma once
// ECDSA signatures on the curve P-256 with SHA-256, checked on the system's
// cryptography: OpenSSL's libcrypto on Linux, CNG on Windows. Only checking:
// the client never signs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace nimbral::platform {

class TEcdsaP256PublicKey {
public:
    // From PEM text holding a "PUBLIC KEY" block (an X.509
    // SubjectPublicKeyInfo) of an EC key on P-256; text before the block is
    // ignored. Raises std::runtime_error for any other text or key.
    explicit TEcdsaP256PublicKey(std::string_view Pem);
    ~TEcdsaP256PublicKey();
    TEcdsaP256PublicKey(const TEcdsaP256PublicKey&) = delete;
    TEcdsaP256PublicKey& operator=(const TEcdsaP256PublicKey&) = delete;

    // True when Signature, r and s as 32 big-endian bytes each (r‖s, the form
    // CNG uses), is this key's signature of SHA-256(Message).
    bool Verify(std::string_view Message, const std::array<std::uint8_t, 64>& Signature) const;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

}  // namespace nimbral::platform
