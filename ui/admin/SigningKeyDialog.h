#pragma once

#include <QDialog>
#include <QString>

class KeyListPanel;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Signing Key", opened from the admin console: the publisher's key pair. Creates one when
// there is none, shows the public key as a short text to copy, and saves it as a
// "trusted-keys" file to hand to clients. The private key stays in the administrator's own
// configuration folder; nothing here shows or copies it. Below: how long a signed list stays
// valid, when the list published in the update folder expires (a warning within a week), and
// the key list a root key signs (KeyListPanel).
class SigningKeyDialog : public QDialog {
    Q_OBJECT

public:
    explicit SigningKeyDialog(const QString& keyFile, const QString& updateFolder = {}, QWidget* parent = nullptr);

    void showKey(); // what the key file holds now
    void showPublishedList(); // when the list in the update folder expires
    void createKeyPair();
    void savePublicKey();

    QLabel* statusLabel;
    QLineEdit* publicKeyEdit;
    QPushButton* createButton;
    QPushButton* saveButton;
    QPushButton* closeButton;
    QSpinBox* expiryDaysSpin;
    QLabel* publishedLabel;
    KeyListPanel* keyListPanel = nullptr; // where an update folder is set

private:
    QString keyFile_;
    QString updateFolder_;
};
