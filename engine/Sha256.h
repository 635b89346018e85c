#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <memory>

struct evp_md_ctx_st;

// SHA-256 through OpenSSL, which uses the processor's SHA instructions where it has them.
// Fed in pieces, so that a file is hashed while it passes on its way elsewhere.
class Sha256 {
public:
    static constexpr int Size = 32;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* data, std::size_t length);
    void add(QByteArrayView bytes) { add(bytes.data(), static_cast<std::size_t>(bytes.size())); }
    // The 32-byte digest of everything added since the start or the last finish(); the
    // hasher then starts a new message.
    QByteArray finish();

    static QByteArray of(QByteArrayView bytes);

private:
    struct FreeContext {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, FreeContext> context_;
};
