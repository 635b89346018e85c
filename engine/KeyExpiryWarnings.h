#pragma once

#include "engine/KeyList.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <optional>

// A key the root's list lets expire stops signing on that day, and every list it signed alone
// is refused from then on: the publisher is warned a week ahead, as of a list about to expire.
inline constexpr std::int64_t KeyExpiryWarningSeconds = 7 * 24 * 3600;

// One warning for each key of `keyList` that expires within KeyExpiryWarningSeconds of `now`
// (seconds since 1970, UTC) or has expired, naming its fingerprint and the date; the key
// `ownKey` (this console's signing key) is named as such. Nothing without a key list.
QStringList keyExpiryWarnings(const std::optional<KeyList>& keyList, const QByteArray& ownKey, std::int64_t now);
