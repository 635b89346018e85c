#pragma once

#include "engine/KeyList.h"
#include "engine/PublicationCheck.h"
#include "store/SeenLists.h"
#include "store/TrustedKeys.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

// A genuine list may still be one to refuse: an attacker who may write to the share (or
// stands on the path of an "http://" location) can put back last month's signed list, or keep
// answering with a list nobody renews. A client remembers, per update location, the newest
// list it accepted and refuses an older one; it refuses an expired one by its own clock.

QString olderListMessage();
QString expiredListMessage(std::int64_t expires);

// The current time on the clock lists expire by: seconds since 1970, UTC.
std::int64_t secondsNow();

// Holds an accepted verdict against what this computer has seen at `location` (the update
// folder or address) and the time `now`: a list older than one seen, one of the same serial
// with other content, one in the first form after one in the second, or an expired one
// becomes Stale. An accepted list in the second form is remembered, where `trusted` names a
// folder to remember in. Throws platform::IoError or SeenListsError when the memory cannot
// be read or written: a list is never accepted while what was seen is unknown.
void judgeFreshness(PublicationVerdict& verdict, const QString& location, const TrustedKeys& trusted,
                    std::int64_t now);

// Where a root key is trusted: whether the key list holds. Refused when it is damaged, when
// its chain does not lead from the root followed at `location` (or, before any, a trusted
// root) to the root that signed it, when it is older than one seen there, or when it is
// missing where one was seen.
struct KeyListVerdict {
    std::optional<KeyList> keyList;
    QString refusal; // the reason, after untrustedListMessage()
};
KeyListVerdict judgeKeyList(const std::optional<QByteArray>& bytes, const std::optional<SeenList>& seen,
                            const TrustedKeys& trusted);

// The files a client judges a publication by, as read together.
struct PublishedSignatures {
    QByteArray list;                     // "update.conf"
    std::optional<QByteArray> signature; // "update.sig"
    std::optional<QByteArray> keyList;   // "update.keys"; read only where a root key is trusted
};

// The whole judgement at the present time: the key list (where `trusted` has root keys) by
// the root this computer follows at `location`, or one it trusts; the list by verifyPublication;
// then judgeFreshness, which also remembers the key list's version and root. Throws as
// judgeFreshness does.
PublicationVerdict judgePublication(const QString& location, const PublishedSignatures& published,
                                    const TrustedKeys& trusted);
