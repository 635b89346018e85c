#pragma once

#include "tests/support/Fixtures.h"
#include "tests/ui/main/MainWindowFixture.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <memory>

// An installation whose programs are installed in folders of their own ("app/NAME/NAME.exe",
// holding "old NAME") and published in the update folder ("updates/NAME/NAME.exe", holding
// "new NAME"), for the tests of the update run.
class Installation {
public:
    Installation() : owned_(std::make_unique<InstallFolder>()), folder_(owned_.get())
    {
        folder_->writeConfig(folder_->updateFolder().toUtf8() + '/');
    }

    QString programFolder(const QByteArray& name) const { return folder_->appFile(QString::fromUtf8(name)) + '/'; }
    QString installedExecutable(const QByteArray& name) const { return programFolder(name) + name + ".exe"; }
    QString publishedExecutable(const QByteArray& name) const
    {
        return folder_->updateFolder() + '/' + name + '/' + name + ".exe";
    }

    // Registers `name` at version 1, installed and published.
    void install(const QByteArray& name, const QByteArray& publishedContent = {})
    {
        QDir().mkpath(programFolder(name));
        writeFile(installedExecutable(name), "old " + name);
        QDir().mkpath(folder_->updateFolder() + '/' + name);
        writeFile(publishedExecutable(name), publishedContent.isNull() ? "new " + name : publishedContent);
        register_(name, programFolder(name));
    }

    // Registers `name` at version 1 in a folder that does not exist.
    void installMissing(const QByteArray& name)
    {
        QDir().mkpath(folder_->updateFolder() + '/' + name);
        writeFile(publishedExecutable(name), "new " + name);
        register_(name, folder_->appFile("gone/"));
    }

    bool updated(const QByteArray& name) const { return readFile(installedExecutable(name)) == "new " + name; }
    // The old file alone, with nothing staged beside it.
    bool untouched(const QByteArray& name) const
    {
        return readFile(installedExecutable(name)) == "old " + name && entriesOf(programFolder(name)).size() == 1;
    }

    std::unique_ptr<InstallFolder> ready(const QByteArray& updates)
    {
        folder_->writePrograms(programs_);
        folder_->writeUpdates(updates);
        return std::move(owned_); // the test's fixture keeps it from now on
    }

private:
    void register_(const QByteArray& name, const QString& folder)
    {
        programs_ += recordBytes(++lastId_, name, folder.toUtf8(), "1");
    }

    std::unique_ptr<InstallFolder> owned_;
    InstallFolder* folder_;
    QByteArray programs_;
    int lastId_ = 0;
};
