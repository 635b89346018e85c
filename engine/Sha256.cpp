/*
 * Wraps an OpenSSL digest context: the constructor starts SHA-256, add feeds pieces, and finish
 * reads the 32 bytes and restarts the context for the next message. Any OpenSSL failure is thrown
 * as a crypto error.
 */
#include "engine/Sha256.h"

#include "engine/CryptoError.h"

#include <openssl/evp.h>

void Sha256::FreeContext::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
        throwCryptoError("start a SHA-256 digest");
}

Sha256::~Sha256() = default;

void Sha256::add(const void* data, std::size_t length)
{
    // A zero-length piece never reaches OpenSSL, so an empty view with a null pointer is accepted.
    if (length > 0 && EVP_DigestUpdate(context_.get(), data, length) != 1)
        throwCryptoError("compute a SHA-256 digest");
}

QByteArray Sha256::finish()
{
    QByteArray digest(Size, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) != 1 ||
        length != Size || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
        throwCryptoError("finish a SHA-256 digest");
    return digest;
}

QByteArray Sha256::of(QByteArrayView bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.finish();
}
