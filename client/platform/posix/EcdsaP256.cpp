// ECDSA P-256 on OpenSSL 3. Its verification takes the signature in DER (an
// ASN.1 sequence of the two integers), so r‖s is turned into that form first.
//
// The key is read once per start, so its reading counts as much as the check:
// OpenSSL 3's key decoders (PEM_read_bio_PUBKEY, d2i_PUBKEY) take 0.4 and
// 0.12 ms here, four times and once more the verification itself. So the PEM
// block is only unwrapped by OpenSSL's PEM reader, and its DER, which for a
// P-256 key with an uncompressed point is always the same 26 bytes of
// SubjectPublicKeyInfo before the point, gives the point to
// EVP_PKEY_fromdata, which checks that it lies on the curve (0.03 ms). Any
// other form (another algorithm or curve, a compressed point) is refused, as
// on Windows.
#include "platform/EcdsaP256.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/pem.h>

#include <climits>
#include <cstring>
#include <stdexcept>

namespace nimbral::platform {

namespace {

template <typename T, void (*Free)(T*)>
struct TOpenSslFree {
    void operator()(T* P) const { Free(P); }
};
using TBio = std::unique_ptr<BIO, TOpenSslFree<BIO, BIO_free_all>>;
using TPKey = std::unique_ptr<EVP_PKEY, TOpenSslFree<EVP_PKEY, EVP_PKEY_free>>;
using TMdCtx = std::unique_ptr<EVP_MD_CTX, TOpenSslFree<EVP_MD_CTX, EVP_MD_CTX_free>>;
using TEcdsaSig = std::unique_ptr<ECDSA_SIG, TOpenSslFree<ECDSA_SIG, ECDSA_SIG_free>>;
using TBigNum = std::unique_ptr<BIGNUM, TOpenSslFree<BIGNUM, BN_free>>;
using TPKeyCtx = std::unique_ptr<EVP_PKEY_CTX, TOpenSslFree<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;

void FreeOpenSslBytes(unsigned char* P) { OPENSSL_free(P); }
using TOpenSslBytes = std::unique_ptr<unsigned char, TOpenSslFree<unsigned char, FreeOpenSslBytes>>;
void FreeOpenSslText(char* P) { OPENSSL_free(P); }
using TOpenSslText = std::unique_ptr<char, TOpenSslFree<char, FreeOpenSslText>>;

// SubjectPublicKeyInfo up to the point: algorithm id-ecPublicKey
// (1.2.840.10045.2.1), curve P-256 (1.2.840.10045.3.1.7), a bit string of 66
// bytes without unused bits; the 65-byte point follows.
constexpr unsigned char kP256KeyInfoPrefix[] = {
    0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01, 0x06, 0x08,
    0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
constexpr std::size_t kPointSize = 65;

// A failed call leaves its reasons in the thread's error queue, where the
// next caller of libcrypto (libcurl among them) would find them.
struct TClearErrorsOnExit {
    ~TClearErrorsOnExit() { ERR_clear_error(); }
};

[[noreturn]] void NotAKey() {
    throw std::runtime_error("not an EC P-256 public key");
}

// The uncompressed point of the first "PUBLIC KEY" block in Pem.
std::string PointOfPem(std::string_view Pem) {
    if (Pem.size() > INT_MAX)
        NotAKey();
    const TBio Text(BIO_new_mem_buf(Pem.data(), static_cast<int>(Pem.size())));
    unsigned char* Der = nullptr;
    long DerSize = 0;
    char* Name = nullptr;
    if (!Text || PEM_bytes_read_bio(&Der, &DerSize, &Name, PEM_STRING_PUBLIC, Text.get(), nullptr, nullptr) != 1)
        NotAKey();
    const TOpenSslBytes OwnedDer(Der);
    const TOpenSslText OwnedName(Name);
    if (static_cast<std::size_t>(DerSize) != sizeof kP256KeyInfoPrefix + kPointSize ||
        std::memcmp(Der, kP256KeyInfoPrefix, sizeof kP256KeyInfoPrefix) != 0 || Der[sizeof kP256KeyInfoPrefix] != 0x04)
        NotAKey();
    return std::string(reinterpret_cast<const char*>(Der) + sizeof kP256KeyInfoPrefix, kPointSize);
}

}  // namespace

struct TEcdsaP256PublicKey::TState {
    TPKey Key;
};

TEcdsaP256PublicKey::TEcdsaP256PublicKey(std::string_view Pem) : FState(std::make_unique<TState>()) {
    const TClearErrorsOnExit Clear;
    std::string Point = PointOfPem(Pem);
    char Group[] = SN_X9_62_prime256v1;
    OSSL_PARAM Params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, Group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, Point.data(), Point.size()),
        OSSL_PARAM_construct_end(),
    };
    const TPKeyCtx Ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* Key = nullptr;
    if (!Ctx || EVP_PKEY_fromdata_init(Ctx.get()) != 1 ||
        EVP_PKEY_fromdata(Ctx.get(), &Key, EVP_PKEY_PUBLIC_KEY, Params) != 1)
        NotAKey();
    FState->Key.reset(Key);
}

TEcdsaP256PublicKey::~TEcdsaP256PublicKey() = default;

bool TEcdsaP256PublicKey::Verify(std::string_view Message, const std::array<std::uint8_t, 64>& Signature) const {
    const TClearErrorsOnExit Clear;
    TBigNum R(BN_bin2bn(Signature.data(), 32, nullptr));
    TBigNum S(BN_bin2bn(Signature.data() + 32, 32, nullptr));
    const TEcdsaSig Sig(ECDSA_SIG_new());
    if (!R || !S || !Sig || ECDSA_SIG_set0(Sig.get(), R.get(), S.get()) != 1)
        return false;
    R.release();  // owned by Sig now
    S.release();

    unsigned char* Der = nullptr;
    const int DerLength = i2d_ECDSA_SIG(Sig.get(), &Der);
    const TOpenSslBytes OwnedDer(Der);
    const TMdCtx Ctx(EVP_MD_CTX_new());
    return DerLength > 0 && Ctx &&
           EVP_DigestVerifyInit(Ctx.get(), nullptr, EVP_sha256(), nullptr, FState->Key.get()) == 1 &&
           EVP_DigestVerify(Ctx.get(), Der, static_cast<std::size_t>(DerLength),
                            reinterpret_cast<const unsigned char*>(Message.data()), Message.size()) == 1;
}

}  // namespace nimbral::platform
