/*
 * Decides whether an accepted publication is still fresh and whether its key list holds.
 * judgePublication reads this computer's seen record for the location once and takes the time
 * once. It judges the key list only where roots are trusted, verifies the list against that key
 * list and time, then passes the same record to judgeFreshness. judgeFreshness refuses a
 * rolled-back or expired list and writes the newest accepted state back to the memory folder.
 */
#include "engine/ListFreshness.h"

#include "engine/SignedText.h"

#include <QDateTime>

#include <algorithm>

QString olderListMessage() { return QStringLiteral("The update list is older than one this computer has already seen"); }

QString expiredListMessage(std::int64_t expires)
{
    return QStringLiteral("The update list expired on %1; ask the publisher to publish it again").arg(shownTime(expires));
}

std::int64_t secondsNow() { return QDateTime::currentSecsSinceEpoch(); }

namespace {

// The manifest is cleared, so a Stale verdict carries no file list anything could be installed
// from.
void makeStale(PublicationVerdict& verdict, const QString& message)
{
    verdict.outcome = PublicationVerdict::Outcome::Stale;
    verdict.reason = message;
    verdict.manifest = {};
}

std::optional<SeenList> seenAt(const QString& location, const TrustedKeys& trusted)
{
    // An empty memory folder means nothing is remembered: with no seen record, every comparison
    // against one below is skipped.
    return trusted.memoryFolder.isEmpty() ? std::nullopt : seenListAt(trusted.memoryFolder, location);
}

void judgeFreshness(PublicationVerdict& verdict, const QString& location, const TrustedKeys& trusted,
                    std::int64_t now, const KeyList* keyList, const std::optional<SeenList>& seen)
{
    // Only accepted verdicts are weighed; refused or otherwise failed ones pass through unchanged.
    if (!verdict.accepted())
        return;
    const bool remembers = !trusted.memoryFolder.isEmpty();
    if (!verdict.terms) {
        // The first form carries no serial: once a newer form was seen here, it can only be
        // an old list put back.
        if (seen)
            makeStale(verdict, olderListMessage());
        return;
    }
    const ListTerms& terms = *verdict.terms;
    // Seen serial 7 with digest D: serial 6 is stale, and serial 7 with another digest is stale
    // too. Serial 7 with D passes, as does serial 8.
    if (seen && (terms.serial < seen->serial || (terms.serial == seen->serial && terms.digest != seen->digest))) {
        makeStale(verdict, olderListMessage());
        return;
    }
    // An expiry equal to now already counts as expired.
    if (now >= terms.expires) {
        makeStale(verdict, expiredListMessage(terms.expires));
        return;
    }
    if (!remembers)
        return;
    // Starting from the seen record keeps the key list version and root it holds when no key list
    // is given, as in the public overload.
    SeenList newest = seen.value_or(SeenList{});
    newest.serial = terms.serial;
    newest.digest = terms.digest;
    if (keyList) {
        newest.keysVersion = keyList->version;
        newest.root = keyList->root;
    }
    // The record is written only when something changed, so reading the same list again writes
    // nothing.
    if (!seen || !(newest == *seen))
        rememberSeenList(trusted.memoryFolder, location, newest);
}

} // namespace

void judgeFreshness(PublicationVerdict& verdict, const QString& location, const TrustedKeys& trusted,
                    std::int64_t now)
{
    // No key list is passed, so the remembered key list version and root stay as they were.
    judgeFreshness(verdict, location, trusted, now, nullptr, seenAt(location, trusted));
}

KeyListVerdict judgeKeyList(const std::optional<QByteArray>& bytes, const std::optional<SeenList>& seen,
                            const TrustedKeys& trusted)
{
    KeyListVerdict verdict;
    // A missing key list is refused only where one with a version above 0 was seen. Otherwise the
    // verdict has neither a list nor a refusal and is accepted without one.
    if (!bytes) {
        if (seen && seen->keysVersion > 0)
            verdict.refusal = QStringLiteral("there is no key list \"update.keys\" beside it, where this computer has "
                                             "seen one.");
        return verdict;
    }
    KeyList keyList;
    try {
        keyList = KeyList::parse(*bytes);
    } catch (const SignedTextError& error) {
        verdict.refusal = QString::fromStdString(error.what());
        return verdict;
    }
    // Once a root was followed, only its successors count: an old root that was replaced
    // (perhaps because it was lost) signs nothing for this computer any more.
    QByteArray start;
    const std::vector<QByteArray> chain = keyList.chain();
    // The remembered root wins over the trusted set. Without one, the loop keeps overwriting, so
    // the last trusted entry in chain order becomes the start.
    if (seen && !seen->root.isEmpty()) {
        start = seen->root;
    } else {
        for (const QByteArray& root : chain)
            if (std::find(trusted.roots.begin(), trusted.roots.end(), root) != trusted.roots.end())
                start = root;
    }
    // Refused when no start was found or the remembered root is not in this list's chain. The
    // message names the list's own root.
    if (start.isEmpty() || std::find(chain.begin(), chain.end(), start) == chain.end()) {
        verdict.refusal = QStringLiteral("the key list \"update.keys\" is signed by the root %1, which this computer "
                                         "does not trust.")
                              .arg(QString::fromLatin1(keyList.root.toBase64()));
        return verdict;
    }
    if (!keyList.trustedFrom(start)) {
        verdict.refusal = QStringLiteral("the signature of the key list \"update.keys\" does not hold.");
        return verdict;
    }
    // An equal version is accepted; only a lower one than was seen is refused.
    if (seen && keyList.version < seen->keysVersion) {
        verdict.refusal = QStringLiteral("the key list \"update.keys\" (version %1) is older than one this computer "
                                         "has already seen (version %2).")
                              .arg(keyList.version)
                              .arg(seen->keysVersion);
        return verdict;
    }
    verdict.keyList = std::move(keyList);
    return verdict;
}

PublicationVerdict judgePublication(const QString& location, const PublishedSignatures& published,
                                    const TrustedKeys& trusted)
{
    // One instant serves both the signature check and the expiry check, so the two cannot disagree
    // about the time.
    const std::int64_t now = secondsNow();
    const std::optional<SeenList> seen = seenAt(location, trusted);
    KeyListVerdict keys;
    // Without trusted roots, `keys` stays empty and verifyPublication is given no key list.
    if (!trusted.roots.empty()) {
        keys = judgeKeyList(published.keyList, seen, trusted);
        if (!keys.refusal.isEmpty())
            return {PublicationVerdict::Outcome::Refused, keys.refusal, {}, {}};
    }
    PublicationVerdict verdict = verifyPublication(published.list, published.signature, trusted,
                                                   {keys.keyList ? &*keys.keyList : nullptr, now});
    judgeFreshness(verdict, location, trusted, now, keys.keyList ? &*keys.keyList : nullptr, seen);
    return verdict;
}
