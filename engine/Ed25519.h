#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Ed25519 signatures through OpenSSL. Keys are handled as their raw bytes: the 32-byte
// private key (the seed) and the 32-byte public key; a signature is 64 bytes.
namespace ed25519 {

constexpr int PrivateKeySize = 32;
constexpr int PublicKeySize = 32;
constexpr int SignatureSize = 64;

struct KeyPair {
    QByteArray privateKey;
    QByteArray publicKey;
};

// A new pair from the system's random source. Throws CryptoError.
KeyPair generateKeyPair();
// The public key that belongs to `privateKey`. Throws CryptoError for a key of the wrong size.
QByteArray publicKeyOf(const QByteArray& privateKey);

QByteArray sign(const QByteArray& privateKey, QByteArrayView message);
// False for a signature that does not match, and for a key or signature of the wrong size.
bool verify(const QByteArray& publicKey, QByteArrayView message, const QByteArray& signature);

// The private key as a PKCS#8 PEM text, which other tools read too (`openssl pkey`), and
// back. privateKeyFromPem throws CryptoError for a text that holds no Ed25519 key.
QByteArray privateKeyToPem(const QByteArray& privateKey);
QByteArray privateKeyFromPem(const QByteArray& pem);

} // namespace ed25519
