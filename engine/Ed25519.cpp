/*
 * Wraps OpenSSL's EVP interface for Ed25519. Raw 32-byte keys are turned into EVP_PKEY objects for
 * signing, verifying and PEM conversion, and raw bytes are read back out of them. Library objects
 * are held by unique_ptr with deleters, so every early exit through throwCryptoError frees them.
 * Failures inside the library throw CryptoError. verify answers a bad key or signature with false,
 * and throws only when the check itself cannot be set up.
 */
#include "engine/Ed25519.h"

#include "engine/CryptoError.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace ed25519 {

namespace {

struct FreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeContext {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FreeBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;

const unsigned char* bytesOf(QByteArrayView bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

// Every use of a private key passes through here, so a wrong size is refused with its own message
// before the library sees the bytes.
Key privateKeyFrom(const QByteArray& privateKey)
{
    if (privateKey.size() != PrivateKeySize)
        throw CryptoError("An Ed25519 private key has 32 bytes, not " + std::to_string(privateKey.size()) + ".");
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytesOf(privateKey), PrivateKeySize));
    if (!key)
        throwCryptoError("use the Ed25519 private key");
    return key;
}

QByteArray rawPrivateKey(EVP_PKEY* key)
{
    // The buffer is sized up front and the library writes into it; a length other than 32 after
    // the call is treated as a failure, just like a return other than 1.
    QByteArray raw(PrivateKeySize, Qt::Uninitialized);
    std::size_t length = PrivateKeySize;
    if (EVP_PKEY_get_raw_private_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
        length != PrivateKeySize)
        throwCryptoError("read the Ed25519 private key");
    return raw;
}

QByteArray rawPublicKey(EVP_PKEY* key)
{
    QByteArray raw(PublicKeySize, Qt::Uninitialized);
    std::size_t length = PublicKeySize;
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
        length != PublicKeySize)
        throwCryptoError("read the Ed25519 public key");
    return raw;
}

} // namespace

KeyPair generateKeyPair()
{
    // The library draws a fresh key; both halves are then read out of the same EVP_PKEY as raw
    // bytes.
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key)
        throwCryptoError("create an Ed25519 key pair");
    return {rawPrivateKey(key.get()), rawPublicKey(key.get())};
}

QByteArray publicKeyOf(const QByteArray& privateKey) { return rawPublicKey(privateKeyFrom(privateKey).get()); }

QByteArray sign(const QByteArray& privateKey, QByteArrayView message)
{
    const Key key = privateKeyFrom(privateKey);
    // A new context per call, freed together with the key when the function returns or throws.
    const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
    QByteArray signature(SignatureSize, Qt::Uninitialized);
    std::size_t length = SignatureSize;
    // Ed25519 hashes the message itself: no digest is named.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytesOf(message),
                       static_cast<std::size_t>(message.size())) != 1 ||
        length != SignatureSize)
        throwCryptoError("sign with the Ed25519 key");
    return signature;
}

bool verify(const QByteArray& publicKey, QByteArrayView message, const QByteArray& signature)
{
    // Wrong sizes answer false without touching the library, so bytes taken from any file or list
    // can be passed in as they are.
    if (publicKey.size() != PublicKeySize || signature.size() != SignatureSize)
        return false;
    const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytesOf(publicKey), PublicKeySize));
    if (!key)
        return false; // bytes that are no point of the curve
    const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
    // A failure here belongs to the library, not to the signature, so it throws rather than answer
    // false.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        throwCryptoError("check an Ed25519 signature");
    // Only a return of 1 counts as a match; a mismatch gives 0 and an error a negative value, and
    // both read as false.
    return EVP_DigestVerify(context.get(), bytesOf(signature), SignatureSize, bytesOf(message),
                            static_cast<std::size_t>(message.size())) == 1;
}

QByteArray privateKeyToPem(const QByteArray& privateKey)
{
    const Key key = privateKeyFrom(privateKey);
    // A memory BIO collects the PEM text; BIO_get_mem_data points into the BIO's own buffer, so
    // the QByteArray constructor copies the bytes before the BIO is freed on return.
    const std::unique_ptr<BIO, FreeBio> out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throwCryptoError("write the Ed25519 private key");
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}

QByteArray privateKeyFromPem(const QByteArray& pem)
{
    // The BIO reads directly from pem's bytes, which stay alive for the whole call.
    const std::unique_ptr<BIO, FreeBio> in(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    if (!in)
        throwCryptoError("read the Ed25519 private key");
    // A key under a passphrase is refused rather than asked for on a terminal nobody watches.
    pem_password_cb* noPassphrase = [](char*, int, int, void*) { return 0; };
    const Key key(PEM_read_bio_PrivateKey(in.get(), nullptr, noPassphrase, nullptr));
    // A PEM that holds a key of another type, such as RSA, is refused just like an unreadable one.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        throwCryptoError("read an Ed25519 private key from the file");
    return rawPrivateKey(key.get());
}

} // namespace ed25519
