/*
 * Shows what the signing key file holds and lets the administrator create a key pair or save its
 * public key for clients. The constructor builds the widgets, loads the list expiry setting from
 * the key file's folder, then calls showKey and showPublishedList to fill the labels. An update
 * folder that is not a web location adds a KeyListPanel, whose signingKeyChanged signal redraws
 * the key. A web address or an empty folder leaves the panel out and skips the published-list
 * lines. showKey and savePublicKey read the key from keyFile_ each time rather than keep it.
 */
#include "ui/admin/SigningKeyDialog.h"

#include "engine/KeyExpiryWarnings.h"
#include "engine/KeyListPublishing.h"
#include "engine/PublicationFiles.h"
#include "engine/PublicationSigning.h"
#include "engine/SignedPublication.h"
#include "platform/FileAccess.h"
#include "store/PathRules.h"
#include "store/SigningSettings.h"
#include "store/UpdateLocation.h"
#include "ui/admin/KeyListPanel.h"
#include "ui/common/ErrorGuard.h"
#include "ui/common/FormFont.h"
#include "ui/common/Prompts.h"

#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Not auto-default: in a QDialog a focused auto-default button becomes the default one and is
// pressed by Enter.
QPushButton* button(const QString& caption, QWidget* parent)
{
    auto* pushButton = new QPushButton(caption, parent);
    pushButton->setAutoDefault(false);
    pushButton->setFixedHeight(25);
    return pushButton;
}

} // namespace

SigningKeyDialog::SigningKeyDialog(const QString& keyFile, const QString& updateFolder, QWidget* parent)
    : QDialog(parent), keyFile_(keyFile),
      updateFolder_(updateFolder.isEmpty() || isWebLocation(updateFolder) ? QString() : withTrailingSeparator(updateFolder))
{
    setWindowTitle(QStringLiteral("Signing Key"));
    setFont(formFont(11));
    resize(560, updateFolder_.isEmpty() ? 180 : 460);

    statusLabel = new QLabel(this);
    statusLabel->setWordWrap(true);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    publicKeyEdit = new QLineEdit(this);
    publicKeyEdit->setReadOnly(true); // selectable, to copy
    publicKeyEdit->setAccessibleName(QStringLiteral("Public key"));
    createButton = button(QStringLiteral("Create Key Pair"), this);
    saveButton = button(QStringLiteral("Save Public Key..."), this);
    closeButton = button(QStringLiteral("Close"), this);
    expiryDaysSpin = new QSpinBox(this);
    expiryDaysSpin->setRange(1, LongestExpiryDays);
    expiryDaysSpin->setSuffix(QStringLiteral(" days"));
    expiryDaysSpin->setAccessibleName(QStringLiteral("Signed lists expire after"));
    // The box's own text field is what takes the focus: a reader names it too.
    expiryDaysSpin->findChild<QLineEdit*>()->setAccessibleName(expiryDaysSpin->accessibleName());
    publishedLabel = new QLabel(this);
    publishedLabel->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(createButton);
    buttons->addWidget(saveButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(statusLabel);
    layout->addWidget(publicKeyEdit);
    auto* expiry = new QHBoxLayout;
    expiry->addWidget(new QLabel(QStringLiteral("Signed lists expire after"), this));
    expiry->addWidget(expiryDaysSpin);
    expiry->addStretch(1);
    layout->addLayout(expiry);
    layout->addWidget(publishedLabel);
    if (!updateFolder_.isEmpty()) {
        keyListPanel = new KeyListPanel(keyFile_, updateFolder_, this);
        layout->addWidget(keyListPanel, 1);
        // A key change made in the panel redraws the status line and public key here.
        connect(keyListPanel, &KeyListPanel::signingKeyChanged, this, &SigningKeyDialog::showKey);
    } else {
        layout->addStretch(1);
    }
    layout->addLayout(buttons);

    connect(createButton, &QPushButton::clicked, this, &SigningKeyDialog::createKeyPair);
    connect(saveButton, &QPushButton::clicked, this, &SigningKeyDialog::savePublicKey);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // The stored value is set before valueChanged is connected, so loading it does not write it
    // straight back; QSpinBox clamps it into 1 to LongestExpiryDays.
    guarded([&] { expiryDaysSpin->setValue(listExpiryDays(folderPart(keyFile_))); });
    connect(expiryDaysSpin, &QSpinBox::valueChanged, this,
            [this](int days) { guarded([&] { saveListExpiryDays(folderPart(keyFile_), days); }); });
    showKey();
    showPublishedList();
}

// Builds one text line per finding and joins them; each of the two try blocks turns its own
// failure into a line, so a broken signature file still lets the key list warnings show.
void SigningKeyDialog::showPublishedList()
{
    publishedLabel->clear();
    if (updateFolder_.isEmpty())
        return;
    QStringList lines;
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    try {
        if (publishedSerial(updateFolder_) != 0) {
            const SignedPublication published = SignedPublication::parse(
                *readPublicationFile(systemPath(listSignatureFileName(updateFolder_)), PublicationFile::Signature));
            QString text = QStringLiteral("The list published in \"%1\" (serial %2) expires on %3.")
                               .arg(updateFolder_)
                               .arg(published.serial)
                               .arg(shownTime(published.expires));
            // Seven days is 604800 seconds: a list expiring in three days (259200 left) or one
            // already expired (a negative difference) gets the warning prefix.
            if (published.expires - now < 7 * 24 * 3600)
                text = QStringLiteral("Warning: ") + text +
                       QStringLiteral(" Clients refuse it once it has expired: export again, or run updater --resign.");
            lines << text;
        }
    } catch (const std::exception& error) {
        lines << QString::fromUtf8(error.what());
    }
    try {
        std::optional<ed25519::KeyPair> key;
        try {
            key = loadSigningKey(keyFile_);
        } catch (const std::exception&) {
            // Said above the key already; the keys of the list are still worth a warning.
        }
        // With no loaded key, keyExpiryWarnings receives an empty QByteArray as the public key.
        lines << keyExpiryWarnings(publishedKeyList(updateFolder_), key ? key->publicKey : QByteArray(), now);
    } catch (const std::exception& error) {
        lines << QString::fromUtf8(error.what());
    }
    publishedLabel->setText(lines.join(u'\n'));
}

// Three outcomes: a loaded key, a load error whose message becomes the status text, or no key at
// all (nullopt without an exception).
void SigningKeyDialog::showKey()
{
    std::optional<ed25519::KeyPair> key;
    QString problem;
    try {
        key = loadSigningKey(keyFile_);
    } catch (const std::exception& error) {
        problem = QString::fromUtf8(error.what());
    }
    // The dialog must open also for a key that cannot be used, to say why.
    if (key) {
        statusLabel->setText(QStringLiteral("Exports are signed with the key in \"%1\". Clients that trust this public "
                                            "key accept only lists signed with it:")
                                 .arg(keyFile_));
        publicKeyEdit->setText(publicKeyText(key->publicKey));
    } else if (!problem.isEmpty()) {
        statusLabel->setText(problem);
        publicKeyEdit->clear();
    } else {
        statusLabel->setText(QStringLiteral("There is no signing key: exports are not signed. A new key pair is kept in "
                                            "\"%1\", readable by you alone.")
                                 .arg(keyFile_));
        publicKeyEdit->clear();
    }
    // Hidden rather than greyed out where they do nothing: greyed text is too faint to read.
    createButton->setHidden(key || !problem.isEmpty());
    saveButton->setHidden(!key);
}

void SigningKeyDialog::createKeyPair()
{
    // showKey then reads the file again to redraw the status and buttons.
    guarded([&] { createSigningKey(keyFile_); });
    showKey();
}

void SigningKeyDialog::savePublicKey()
{
    guarded([&] {
        // The key is read again here, not taken from the display, so the file as it is now is what
        // gets exported.
        const std::optional<ed25519::KeyPair> key = loadSigningKey(keyFile_);
        if (!key)
            return;
        const std::optional<QString> fileName =
            prompts().saveFile(this, QStringLiteral("Save Public Key"), QDir::homePath() + QStringLiteral("/trusted-keys"));
        // A cancelled file prompt ends the action without writing anything.
        if (!fileName)
            return;
        // The chosen name is checked against the path limit before any file is opened.
        requireFitsPathLimit(*fileName);
        const QByteArray text = trustedKeysFileText(key->publicKey);
        // Mode 0644 lets everyone read the trusted-keys file, which holds only the public key
        // text.
        platform::ReplacingFile file(systemPath(*fileName), 0644u);
        file.write(text.constData(), static_cast<std::size_t>(text.size()));
        file.commit();
    });
}
