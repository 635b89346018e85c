/*
 * Keeps an editable draft of the key list published in the update folder and shows it in a
 * three-column table. The constructor loads the published list through showPublished. The add,
 * revoke, programs and expiry edits change only draft_ and then refill the table through
 * fillTable, and the threshold spin writes straight into draft_. Signing, rotation and root
 * hand-over all end in signWithChosenRoot, which checks the draft, publishes it with a root key
 * pair and reloads what was published, so draft_ restarts from the folder after each successful
 * signing. keyFile_ names this console's online signing key, which rotation replaces on disk.
 */
#include "ui/admin/KeyListPanel.h"

#include "engine/KeyListPublishing.h"
#include "engine/PublicationSigning.h"
#include "engine/SignedText.h"
#include "platform/FileAccess.h"
#include "store/PathRules.h"
#include "store/RecordText.h"
#include "store/SigningKeyFile.h"
#include "ui/common/ErrorGuard.h"
#include "ui/common/Prompts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Seconds in a day, 86400; the year of validity below is 365 of them, 31,536,000 seconds.
constexpr std::int64_t Day = 24 * 3600;

QPushButton* button(const QString& caption, QWidget* parent)
{
    auto* pushButton = new QPushButton(caption, parent);
    // Not auto-default, so that inside a dialog, focusing one of these buttons does not make it
    // the default button.
    pushButton->setAutoDefault(false);
    pushButton->setFixedHeight(25);
    return pushButton;
}

// Program names are compared as the update list holds them: in the ANSI code page.
QByteArray recordName(const QString& name)
{
    const std::string bytes = detail::ansiForField(name);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Reverses recordName for display, turning the stored ANSI bytes back into a QString.
QString shownName(const QByteArray& name) { return detail::textFromAnsi({name.constData(), std::size_t(name.size())}); }

QString scopeShown(const KeyList::Key& key)
{
    // An empty program list means the key may sign every program; otherwise the names are joined,
    // e.g. two programs show as "Alpha, Beta".
    if (key.programs.empty())
        return QStringLiteral("every program");
    QStringList names;
    for (const QByteArray& program : key.programs)
        names << shownName(program);
    return names.join(QStringLiteral(", "));
}

} // namespace

// The folder gets its trailing separator once, here, so the label text, reading and publishing all
// use it in that form.
KeyListPanel::KeyListPanel(const QString& keyFile, const QString& updateFolder, QWidget* parent)
    : QWidget(parent), keyFile_(keyFile), updateFolder_(withTrailingSeparator(updateFolder))
{
    keyListLabel = new QLabel(this);
    keyListLabel->setWordWrap(true);
    keysTable = new QTableWidget(0, 3, this);
    keysTable->setHorizontalHeaderLabels({QStringLiteral("Fingerprint"), QStringLiteral("Programs"),
                                          QStringLiteral("Expires")});
    keysTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    keysTable->setSelectionMode(QAbstractItemView::SingleSelection);
    keysTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    keysTable->horizontalHeader()->setStretchLastSection(true);
    keysTable->setAccessibleName(QStringLiteral("Signing keys"));
    thresholdSpin = new QSpinBox(this);
    // The threshold can be set from 1 up to MostKeys; signWithChosenRoot separately rejects a
    // threshold above the number of keys in the draft.
    thresholdSpin->setRange(1, MostKeys);
    thresholdSpin->setAccessibleName(QStringLiteral("Signatures each program needs"));
    // The spin box's inner line edit gets the same accessible name, so assistive tools also name
    // the part that is typed into.
    thresholdSpin->findChild<QLineEdit*>()->setAccessibleName(thresholdSpin->accessibleName());
    addKeyButton = button(QStringLiteral("Add This Key"), this);
    revokeButton = button(QStringLiteral("Revoke"), this);
    scopeButton = button(QStringLiteral("Programs..."), this);
    expiryButton = button(QStringLiteral("Expiry..."), this);
    createRootButton = button(QStringLiteral("Create Root Key..."), this);
    signButton = button(QStringLiteral("Sign Key List..."), this);
    rotateButton = button(QStringLiteral("Rotate Key..."), this);
    handOverButton = button(QStringLiteral("New Root..."), this);

    auto* edits = new QHBoxLayout;
    for (QPushButton* edit : {addKeyButton, revokeButton, scopeButton, expiryButton})
        edits->addWidget(edit);
    edits->addStretch(1);
    edits->addWidget(new QLabel(QStringLiteral("Signatures needed:"), this));
    edits->addWidget(thresholdSpin);
    auto* rootOperations = new QHBoxLayout;
    for (QPushButton* operation : {createRootButton, signButton, rotateButton, handOverButton})
        rootOperations->addWidget(operation);
    rootOperations->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(keyListLabel);
    layout->addWidget(keysTable, 1);
    layout->addLayout(edits);
    layout->addLayout(rootOperations);

    connect(addKeyButton, &QPushButton::clicked, this, &KeyListPanel::addOnlineKey);
    connect(revokeButton, &QPushButton::clicked, this, &KeyListPanel::revokeSelected);
    connect(scopeButton, &QPushButton::clicked, this, &KeyListPanel::setSelectedScope);
    connect(expiryButton, &QPushButton::clicked, this, &KeyListPanel::setSelectedExpiry);
    connect(createRootButton, &QPushButton::clicked, this, &KeyListPanel::createRootKey);
    connect(signButton, &QPushButton::clicked, this, &KeyListPanel::signKeyList);
    connect(rotateButton, &QPushButton::clicked, this, &KeyListPanel::rotateOnlineKey);
    connect(handOverButton, &QPushButton::clicked, this, &KeyListPanel::handOverRoot);
    // Threshold changes go straight into the draft; nothing is published until a root signs.
    connect(thresholdSpin, &QSpinBox::valueChanged, this, [this](int value) { draft_.threshold = value; });
    showPublished();
}

void KeyListPanel::showPublished()
{
    // The draft is cleared first, so a missing or unreadable list leaves an empty draft and an
    // empty table.
    draft_ = {};
    std::optional<KeyList> published;
    QString problem;
    try {
        // publishedKeyList may throw; its message then replaces the explanatory label text.
        published = publishedKeyList(updateFolder_);
    } catch (const std::exception& error) {
        problem = QString::fromUtf8(error.what());
    }
    if (published) {
        draft_.keys = published->keys;
        draft_.threshold = published->threshold;
        // The second arg call fills %2 and %3 at once, with the folder and the root's fingerprint.
        keyListLabel->setText(QStringLiteral("Key list version %1 in \"%2\", signed by the root key %3. Clients that "
                                             "trust the root accept lists signed by these keys:")
                                  .arg(published->version)
                                  .arg(updateFolder_, keyFingerprint(published->root)));
    } else {
        // No exception and no list means nothing is published yet; an exception shows its own
        // message instead.
        keyListLabel->setText(problem.isEmpty() ? QStringLiteral("No key list is published in \"%1\": clients trust "
                                                                 "the signing key itself. With a root key kept "
                                                                 "offline, keys can be rotated and revoked without "
                                                                 "touching the clients.")
                                                      .arg(updateFolder_)
                                                : problem);
    }
    fillTable();
}

void KeyListPanel::fillTable()
{
    // One row per draft key, in draft order, so a table row is also the key's index in
    // draft_.keys.
    keysTable->setRowCount(static_cast<int>(draft_.keys.size()));
    for (int row = 0; row < keysTable->rowCount(); ++row) {
        const KeyList::Key& key = draft_.keys[static_cast<std::size_t>(row)];
        const QStringList cells{keyFingerprint(key.publicKey), scopeShown(key), shownTime(key.expires)};
        for (int column = 0; column < cells.size(); ++column)
            keysTable->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // Blocked so that setValue does not run the threshold lambda; otherwise a draft threshold
    // outside the spin's range would be overwritten by the clamped value shown.
    const QSignalBlocker quiet(thresholdSpin);
    thresholdSpin->setValue(draft_.threshold);
}

KeyList::Key* KeyListPanel::selectedKey()
{
    // currentRow is -1 when nothing is selected, and a row beyond the keys also yields nullptr.
    // The returned pointer stays valid only until draft_.keys changes.
    const int row = keysTable->currentRow();
    if (row < 0 || row >= static_cast<int>(draft_.keys.size()))
        return nullptr;
    return &draft_.keys[static_cast<std::size_t>(row)];
}

void KeyListPanel::addOnlineKey()
{
    guarded([&] {
        // The online key is read from keyFile_; a missing key file is reported as an error, not
        // skipped.
        const std::optional<ed25519::KeyPair> key = loadSigningKey(keyFile_);
        if (!key)
            throw std::runtime_error("There is no signing key to add: create one first.");
        // A key already in the draft is not added twice, and the table is left as it is.
        if (draft_.find(key->publicKey))
            return;
        // The new entry may sign every program (empty list) and expires a year from now: now + 365
        // × 86400 seconds.
        draft_.keys.push_back({key->publicKey, QDateTime::currentSecsSinceEpoch() + 365 * Day, {}});
        fillTable();
        // The new key is the last row; selecting it makes the programs and expiry buttons act on
        // it next.
        keysTable->selectRow(keysTable->rowCount() - 1);
    });
}

void KeyListPanel::revokeSelected()
{
    if (const KeyList::Key* key = selectedKey()) {
        // The row index is recovered from the pointer's offset into the vector's storage.
        const auto at = draft_.keys.begin() + (key - draft_.keys.data());
        draft_.keys.erase(at);
        fillTable();
    }
}

void KeyListPanel::setSelectedScope()
{
    KeyList::Key* key = selectedKey();
    if (!key)
        return;
    // The current scope is offered for editing; a key that may sign every program starts from an
    // empty field.
    const QString text = prompts().inputBox(QStringLiteral("Signing Key"),
                                            QStringLiteral("Programs this key may sign, separated by commas "
                                                           "(empty: every program):"),
                                            key->programs.empty() ? QString() : scopeShown(*key));
    // The scope is rebuilt from the text alone. For example, " A, ,B, A" gives A and B, because
    // blank parts and a repeated name are dropped, and an empty text leaves the key able to sign
    // every program.
    key->programs.clear();
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QByteArray name = recordName(part.trimmed());
        if (!name.isEmpty() && std::find(key->programs.begin(), key->programs.end(), name) == key->programs.end())
            key->programs.push_back(name);
    }
    fillTable();
}

void KeyListPanel::setSelectedExpiry()
{
    guarded([&] {
        KeyList::Key* key = selectedKey();
        if (!key)
            return;
        // The ISO text of a UTC time begins with its day, so its first ten characters, e.g.
        // "2027-01-31", are the date alone.
        const QString initial = QDateTime::fromSecsSinceEpoch(key->expires, QTimeZone::utc()).toString(Qt::ISODate).left(10);
        const QString text = prompts().inputBox(QStringLiteral("Signing Key"),
                                                QStringLiteral("The day this key expires (YYYY-MM-DD, UTC):"), initial);
        // Only an ISO day such as 2027-01-31 parses; anything else throws, and the expiry stays
        // unchanged.
        const QDate day = QDate::fromString(text.trimmed(), Qt::ISODate);
        if (!day.isValid())
            throw std::runtime_error(QStringLiteral("\"%1\" is no day such as 2027-01-31.").arg(text).toStdString());
        // The key expires at midnight UTC at the start of the day entered.
        key->expires = QDateTime(day, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
        fillTable();
    });
}

void KeyListPanel::saveRootTrust(const QByteArray& rootKey)
{
    // Cancelling the file dialog writes nothing.
    const std::optional<QString> fileName = prompts().saveFile(
        this, QStringLiteral("Save trusted-keys for the clients"), QDir::homePath() + QStringLiteral("/trusted-keys"));
    if (!fileName)
        return;
    requireFitsPathLimit(*fileName);
    const QByteArray text = rootTrustedKeysFileText(rootKey);
    // Written with mode 0644 and committed only after the whole text has been written.
    platform::ReplacingFile file(systemPath(*fileName), 0644u);
    file.write(text.constData(), static_cast<std::size_t>(text.size()));
    file.commit();
}

void KeyListPanel::createRootKey()
{
    guarded([&] {
        const std::optional<QString> fileName = prompts().saveFile(
            this, QStringLiteral("Create Root Key (keep it offline)"), QDir::homePath() + QStringLiteral("/root-key.pem"));
        if (!fileName)
            return;
        // The root key file is created before the trust file is asked for, so cancelling that
        // second dialog still leaves the new root key on disk.
        saveRootTrust(createSigningKey(*fileName).publicKey);
    });
}

bool KeyListPanel::signWithChosenRoot(const ed25519::KeyPair* handOverFrom, const ed25519::KeyPair* newRoot)
{
    std::optional<ed25519::KeyPair> root;
    // Rotation and hand-over pass the root in directly. Otherwise the administrator picks a root
    // key file, and cancelling returns false without publishing.
    if (newRoot) {
        root = *newRoot;
    } else {
        const std::optional<QString> fileName =
            prompts().openFile(this, QStringLiteral("Root Key"), QDir::homePath() + QStringLiteral("/root-key.pem"));
        if (!fileName)
            return false;
        root = loadRootKey(*fileName);
    }
    // Both checks run before publishKeyList, so a rejected draft leaves the folder as it was.
    if (draft_.keys.empty())
        throw std::runtime_error("The key list names no key: add one before it is signed.");
    // For example, a threshold of 3 with 2 keys throws, since no program could collect 3
    // signatures.
    if (draft_.threshold > static_cast<int>(draft_.keys.size()))
        throw std::runtime_error(QStringLiteral("Each program would need %1 signatures, but the list names %2 keys: no "
                                                "list could be accepted. Add keys or lower the signatures needed.")
                                     .arg(draft_.threshold)
                                     .arg(draft_.keys.size())
                                     .toStdString());
    // handOverFrom is null except during a root hand-over; after publishing, the panel is reloaded
    // from the folder.
    publishKeyList(updateFolder_, draft_, *root, handOverFrom);
    showPublished();
    return true;
}

void KeyListPanel::signKeyList()
{
    // With the default arguments there is no old root and no given root, so the root key file is
    // asked for.
    guarded([&] { signWithChosenRoot(); });
}

void KeyListPanel::rotateOnlineKey()
{
    guarded([&] {
        // The current key is read first, so that its public key can still be found in the draft
        // after the file is replaced.
        const std::optional<ed25519::KeyPair> old = loadSigningKey(keyFile_);
        if (!old)
            throw std::runtime_error("There is no signing key to rotate: create one first.");
        const std::optional<QString> rootFile =
            prompts().openFile(this, QStringLiteral("Root Key"), QDir::homePath() + QStringLiteral("/root-key.pem"));
        if (!rootFile)
            return;
        // The root is loaded before anything on disk changes, so a cancelled choice or an
        // unreadable root file leaves keyFile_ untouched.
        const ed25519::KeyPair root = loadRootKey(*rootFile);
        // The old key is kept beside the new one, out of use, until the new list is out.
        const QString retired = keyFile_ + QStringLiteral(".retired");
        // Any earlier retired key is removed first, because QFile::rename fails when the target
        // exists.
        QFile::remove(retired);
        if (!QFile::rename(keyFile_, retired))
            throw std::runtime_error(QStringLiteral("\"%1\" could not be set aside.").arg(keyFile_).toStdString());
        // A fresh key is written at the original path, so keyFile_ names the new key from here on.
        const ed25519::KeyPair fresh = createSigningKey(keyFile_);
        const auto entry = std::find_if(draft_.keys.begin(), draft_.keys.end(),
                                        [&](const KeyList::Key& key) { return key.publicKey == old->publicKey; });
        // The entry keeps its programs and expiry, and only its public key changes; a key missing
        // from the draft is added with every program and a year.
        if (entry != draft_.keys.end())
            entry->publicKey = fresh.publicKey;
        else
            draft_.keys.push_back({fresh.publicKey, QDateTime::currentSecsSinceEpoch() + 365 * Day, {}});
        // The root loaded above is passed as newRoot, so no second file dialog appears.
        signWithChosenRoot(nullptr, &root);
        // Emitted only after publishing has returned; an exception above skips it.
        emit signingKeyChanged();
    });
}

void KeyListPanel::handOverRoot()
{
    guarded([&] {
        // The steps run in this order: load the old root, create the new root, publish the draft
        // with both, and only then save the client trust file for the new root.
        const std::optional<QString> oldFile =
            prompts().openFile(this, QStringLiteral("Current Root Key"), QDir::homePath() + QStringLiteral("/root-key.pem"));
        if (!oldFile)
            return;
        const ed25519::KeyPair oldRoot = loadRootKey(*oldFile);
        const std::optional<QString> newFile = prompts().saveFile(
            this, QStringLiteral("New Root Key (keep it offline)"), QDir::homePath() + QStringLiteral("/root-key-new.pem"));
        if (!newFile)
            return;
        const ed25519::KeyPair newRoot = createSigningKey(*newFile);
        // The new root signs, and the old one is passed as handOverFrom.
        signWithChosenRoot(&oldRoot, &newRoot);
        // Saved only after publishing succeeded; any exception above skips it.
        saveRootTrust(newRoot.publicKey);
    });
}
