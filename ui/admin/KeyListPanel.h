#pragma once

#include "engine/KeyList.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The part of "Signing Key" that manages "update.keys" in the update folder: the online keys
// a root key names (fingerprint, programs, expiry), the threshold, and the root's own
// operations. Edits change a draft; nothing reaches clients until the root signs it.
class KeyListPanel : public QWidget {
    Q_OBJECT

public:
    KeyListPanel(const QString& keyFile, const QString& updateFolder, QWidget* parent = nullptr);

    void showPublished();    // the draft becomes what the update folder holds now
    void addOnlineKey();     // this console's signing key, every program, a year
    void revokeSelected();   // the selected key leaves the draft
    void setSelectedScope(); // asks for the programs the selected key may sign
    void setSelectedExpiry(); // asks for the day the selected key expires
    void createRootKey();    // a new root key file, and a "trusted-keys" for clients
    void signKeyList();      // asks for the root key file and publishes the draft
    void rotateOnlineKey();  // a new signing key in place of this console's, then signs
    void handOverRoot();     // a new root, signed over by the old one, then signs

    const KeyList& draft() const { return draft_; }

    QLabel* keyListLabel;
    QTableWidget* keysTable;
    QSpinBox* thresholdSpin;
    QPushButton* addKeyButton;
    QPushButton* revokeButton;
    QPushButton* scopeButton;
    QPushButton* expiryButton;
    QPushButton* createRootButton;
    QPushButton* signButton;
    QPushButton* rotateButton;
    QPushButton* handOverButton;

signals:
    void signingKeyChanged();

private:
    void fillTable();
    KeyList::Key* selectedKey();
    // Signs the draft with the root key the administrator picks (and, handing over, the old one).
    bool signWithChosenRoot(const ed25519::KeyPair* handOverFrom = nullptr, const ed25519::KeyPair* newRoot = nullptr);
    void saveRootTrust(const QByteArray& rootKey);

    QString keyFile_;
    QString updateFolder_;
    KeyList draft_;
};
