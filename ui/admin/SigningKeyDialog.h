#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// "Signing Key", opened from the admin console: the publisher's key pair. Creates one when
// there is none, shows the public key as a short text to copy, and saves it as a
// "trusted-keys" file to hand to clients. The private key stays in the administrator's own
// configuration folder; nothing here shows or copies it.
class SigningKeyDialog : public QDialog {
    Q_OBJECT

public:
    explicit SigningKeyDialog(const QString& keyFile, QWidget* parent = nullptr);

    void showKey(); // what the key file holds now
    void createKeyPair();
    void savePublicKey();

    QLabel* statusLabel;
    QLineEdit* publicKeyEdit;
    QPushButton* createButton;
    QPushButton* saveButton;
    QPushButton* closeButton;

private:
    QString keyFile_;
};
