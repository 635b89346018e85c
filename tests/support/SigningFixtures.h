#pragma once

#include "engine/Ed25519.h"
#include "store/TrustedKeys.h"

#include <QByteArray>

// Fixed keys for tests: the first key pair of RFC 8032's Ed25519 test vectors, so that a
// test can compare with a signature computed elsewhere, and a second, unrelated pair.
inline ed25519::KeyPair testSigningKey()
{
    return {QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"),
            QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")};
}

inline ed25519::KeyPair otherTestSigningKey()
{
    return {QByteArray::fromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb"),
            QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c")};
}

// A computer that trusts `key` outright, and remembers no list it has seen.
inline TrustedKeys trustingKey(const QByteArray& key)
{
    TrustedKeys trusted;
    trusted.keys = {key};
    trusted.required = true;
    return trusted;
}
