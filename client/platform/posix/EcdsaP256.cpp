// ECDSA P-256 on OpenSSL 3. Its verification takes the signature in DER (an
// ASN.1 sequence of the two integers), so r‖s is turned into that form first.
#include "platform/EcdsaP256.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>
#include <stdexcept>
#include <string>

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

void FreeOpenSslBytes(unsigned char* P) { OPENSSL_free(P); }
using TOpenSslBytes = std::unique_ptr<unsigned char, TOpenSslFree<unsigned char, FreeOpenSslBytes>>;

// A failed call leaves its reasons in the thread's error queue, where the
// next caller of libcrypto (libcurl among them) would find them.
struct TClearErrorsOnExit {
    ~TClearErrorsOnExit() { ERR_clear_error(); }
};

bool IsP256Key(EVP_PKEY* Key) {
    char Group[64] = {};
    std::size_t Length = 0;
    return EVP_PKEY_is_a(Key, "EC") &&
           EVP_PKEY_get_utf8_string_param(Key, OSSL_PKEY_PARAM_GROUP_NAME, Group, sizeof Group, &Length) == 1 &&
           std::string(Group, Length) == SN_X9_62_prime256v1;
}

}  // namespace

struct TEcdsaP256PublicKey::TState {
    TPKey Key;
};

TEcdsaP256PublicKey::TEcdsaP256PublicKey(std::string_view Pem) : FState(std::make_unique<TState>()) {
    const TClearErrorsOnExit Clear;
    if (Pem.size() > INT_MAX)
        throw std::runtime_error("not an EC P-256 public key");
    const TBio Text(BIO_new_mem_buf(Pem.data(), static_cast<int>(Pem.size())));
    if (Text)
        FState->Key.reset(PEM_read_bio_PUBKEY(Text.get(), nullptr, nullptr, nullptr));
    if (!FState->Key || !IsP256Key(FState->Key.get()))
        throw std::runtime_error("not an EC P-256 public key");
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
