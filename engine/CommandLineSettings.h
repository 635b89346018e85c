#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A command-line request that cannot be answered; the text says why.
class Refusal : public std::exception {
public:
    explicit Refusal(const QString& text) : text_(text.toUtf8()) {}
    const char* what() const noexcept override { return text_.constData(); }

private:
    QByteArray text_;
};

// The settings as the window finds them at start, without asking anything: the folder of
// "programs.conf", and the update folder ("updater.conf", else the system's default).
struct CommandLineSettings {
    QString folder;
    QString updateFolder;
};

// Throws Refusal when no update folder is set.
CommandLineSettings loadCommandLineSettings();
// The same, and the update folder must be reachable.
CommandLineSettings loadReachableSettings();
