#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <thread>

// A folder on a file system of its own (FUSE, served by a thread of this process) that stands
// for a share whose server freezes: it answers until hang() is called; from then on every
// look at its files (their attributes, an open, a read) or its listing waits until release()
// or the end of the fixture, as a network file system waits for a server that does not
// answer. Only the folder's own attributes keep answering (the share is still mounted),
// unless hang(true) holds them too, as a client that checks the server for the mount's root.
// Needs root (the mount) and /dev/fuse.
class HangingFolder {
public:
    HangingFolder();
    ~HangingFolder();
    HangingFolder(const HangingFolder&) = delete;
    HangingFolder& operator=(const HangingFolder&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString path() const; // the mounted folder, without a trailing separator

    // Puts a file of `bytes` into the folder (kept in memory, read-only for everyone else).
    void writeFile(const QString& name, const QByteArray& bytes);

    void hang(bool folderToo = false);
    void release();
    // How many looks are waiting now.
    int waiting() const;

    struct State;

private:
    QTemporaryDir mountPoint_;
    std::unique_ptr<State> state_;
    struct fuse* fuse_ = nullptr;
    bool mounted_ = false;
    std::thread loop_;
    QString error_;
};
