#pragma once

#include "engine/Ed25519.h"
#include "engine/SignedText.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

// "update.keys", published beside "update.conf" by a publisher who keeps a root key offline:
// the online keys that may sign update lists, each with its expiry and the programs it may
// sign, and how many of them must sign each program. Only the root signs it; a client that
// trusts the root follows a new version at its next check, so a key is rotated or revoked
// without touching a client. A root is replaced by a handover the old root signs; the list
// keeps every handover from the first root, so a client follows the chain from the root it
// trusts. Text form (every line ends with a line feed):
//   Updater key list 1
//   handover OLD-ROOT NEW-ROOT SIGNATURE   (none or more; SIGNATURE by OLD-ROOT, see handoverBytes)
//   version NUMBER                         (1 to 2^53; a client refuses one lower than it has seen)
//   threshold NUMBER                       (1 to 16: signatures each program of a list needs)
//   key KEY EXPIRES SCOPE                  (one or more; SCOPE "*" for every program, else
//                                           program names, percent-encoded, joined by ",")
//   root ROOT                              (the last handover's new root, or the first root)
//   signature SIGNATURE                    (by ROOT over every byte before this line)
struct KeyList {
    struct Handover {
        QByteArray oldRoot, newRoot, signature;
    };
    struct Key {
        QByteArray publicKey;
        std::int64_t expires = 0;              // seconds since 1970, UTC
        std::vector<QByteArray> programs;      // empty: every program
        bool maySign(const QByteArray& program) const;
    };

    std::vector<Handover> handovers;
    std::int64_t version = 1;
    int threshold = 1;
    std::vector<Key> keys;
    QByteArray root;
    QByteArray signature;

    // The bytes the root signs.
    QByteArray signedBytes() const;
    QByteArray toBytes() const;
    // Signs the list with `root` (which becomes its root). Throws CryptoError.
    void signWith(const ed25519::KeyPair& root);
    // Hands the list over from its current root to `newRoot`, signed by the current root
    // `oldRoot`; the list must then be signed by `newRoot`. Throws CryptoError.
    void handOver(const ed25519::KeyPair& oldRoot, const QByteArray& newRoot);

    // The strict reading of toBytes(); anything else throws SignedTextError. Signatures are
    // not checked here (see trustedBy).
    static KeyList parse(const QByteArray& bytes);

    // Whether the list holds: every handover from `start` (a root this computer trusts, or
    // follows already) onwards signed by the root before it, and the list by its last root.
    // False also when `start` is not in the chain.
    bool trustedFrom(const QByteArray& start) const;
    // The roots the chain passes through, the first root first.
    std::vector<QByteArray> chain() const;

    const Key* find(const QByteArray& publicKey) const;
};

// What a root signs when it hands over to a new root.
QByteArray handoverBytes(const QByteArray& oldRoot, const QByteArray& newRoot);

// The most keys and signatures a list may name: more than any publisher needs.
constexpr int MostKeys = 16;
