// ECDSA P-256 on CNG. The key arrives as PEM, as on Linux, and is turned into
// the blob CNG imports (BCRYPT_ECCPUBLIC_BLOB: magic, length, X, Y) here, at
// run time, with what Windows offers: CryptStringToBinaryA reads the PEM
// block, CryptDecodeObjectEx splits the SubjectPublicKeyInfo into algorithm,
// curve and point. Decoding at build time into raw X‖Y would spare these two
// calls, but it would give the two platforms two forms of the same key: one
// form lets every test hand any key made by `openssl` to the same face on
// both, and the build never has to read a key itself (CMake cannot decode
// base64, and a Windows developer's machine may lack the openssl tool). The
// cost is a few microseconds at start, and the curve and the point's form are
// checked at the one place where the blob is made.
#include "platform/EcdsaP256.h"

#include "platform/Sha256.h"
#include "platform/win32/LocalMemory.h"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace nimbral::platform {

namespace {

constexpr std::string_view kPemBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kPemEnd = "-----END PUBLIC KEY-----";

// A named curve's parameters are its object identifier in DER:
// 1.2.840.10045.3.1.7, P-256.
constexpr BYTE kP256Parameters[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};

[[noreturn]] void NotAKey() {
    throw std::runtime_error("not an EC P-256 public key");
}

// The DER of the first "PUBLIC KEY" block in Pem.
std::vector<BYTE> PemToDer(std::string_view Pem) {
    const std::size_t Begin = Pem.find(kPemBegin);
    const std::size_t End = Begin == std::string_view::npos ? Begin : Pem.find(kPemEnd, Begin);
    if (End == std::string_view::npos)
        NotAKey();
    const std::string Block(Pem.substr(Begin, End + kPemEnd.size() - Begin));
    DWORD Size = 0;
    if (!CryptStringToBinaryA(Block.c_str(), static_cast<DWORD>(Block.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &Size, nullptr, nullptr))
        NotAKey();
    std::vector<BYTE> Der(Size);
    if (!CryptStringToBinaryA(Block.c_str(), static_cast<DWORD>(Block.size()), CRYPT_STRING_BASE64HEADER,
                              Der.data(), &Size, nullptr, nullptr))
        NotAKey();
    Der.resize(Size);
    return Der;
}

// The key blob of an uncompressed P-256 point (0x04, X, Y) in a
// SubjectPublicKeyInfo.
std::vector<BYTE> EccPublicBlob(const std::vector<BYTE>& Der) {
    CERT_PUBLIC_KEY_INFO* Decoded = nullptr;
    DWORD DecodedSize = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, Der.data(), static_cast<DWORD>(Der.size()),
                             CRYPT_DECODE_ALLOC_FLAG, nullptr, &Decoded, &DecodedSize))
        NotAKey();
    const win32::TLocalMemory<CERT_PUBLIC_KEY_INFO> Info(Decoded);
    const CRYPT_OBJID_BLOB& Curve = Info->Algorithm.Parameters;
    const CRYPT_BIT_BLOB& Point = Info->PublicKey;
    if (Info->Algorithm.pszObjId == nullptr || std::strcmp(Info->Algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) != 0 ||
        Curve.cbData != sizeof kP256Parameters || std::memcmp(Curve.pbData, kP256Parameters, Curve.cbData) != 0 ||
        Point.cbData != 65 || Point.cUnusedBits != 0 || Point.pbData[0] != 0x04)
        NotAKey();

    std::vector<BYTE> Blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
    const BCRYPT_ECCKEY_BLOB Header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    std::memcpy(Blob.data(), &Header, sizeof Header);
    std::memcpy(Blob.data() + sizeof Header, Point.pbData + 1, 64);
    return Blob;
}

}  // namespace

struct TEcdsaP256PublicKey::TState {
    BCRYPT_ALG_HANDLE Provider = nullptr;
    BCRYPT_KEY_HANDLE Key = nullptr;
    ~TState() {
        if (Key != nullptr)
            BCryptDestroyKey(Key);
        if (Provider != nullptr)
            BCryptCloseAlgorithmProvider(Provider, 0);
    }
};

TEcdsaP256PublicKey::TEcdsaP256PublicKey(std::string_view Pem) : FState(std::make_unique<TState>()) {
    std::vector<BYTE> Blob = EccPublicBlob(PemToDer(Pem));
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&FState->Provider, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptImportKeyPair(FState->Provider, nullptr, BCRYPT_ECCPUBLIC_BLOB, &FState->Key,
                                            Blob.data(), static_cast<ULONG>(Blob.size()), 0)))
        NotAKey();
}

TEcdsaP256PublicKey::~TEcdsaP256PublicKey() = default;

bool TEcdsaP256PublicKey::Verify(std::string_view Message, const std::array<std::uint8_t, 64>& Signature) const {
    TSha256 Hash;
    Hash.Update(Message.data(), Message.size());
    std::array<std::uint8_t, 32> Digest = Hash.Final();
    std::array<std::uint8_t, 64> Sig = Signature;  // the call takes writable buffers, and only reads them
    return BCryptVerifySignature(FState->Key, nullptr, Digest.data(), static_cast<ULONG>(Digest.size()), Sig.data(),
                                 static_cast<ULONG>(Sig.size()), 0) == 0;  // STATUS_SUCCESS
}

}  // namespace nimbral::platform
