/*
 * Serves a FUSE file system from this process. The constructor mounts it on a temporary folder and
 * runs the multithreaded loop on a thread, and each callback reaches the shared State through the
 * context's private data. Every look except the root's attributes passes waitWhileHanging, which
 * blocks on the condition variable while hanging is set and counts the blocked looks for
 * waiting(). The destructor releases before stopping the loop, so held looks return first.
 */
#include "tests/support/HangingFolder.h"

#include <QFile>

// Must be defined before fuse.h: it picks the API whose callback signatures init, getattr and
// readdir below follow.
#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

struct HangingFolder::State {
    mutable std::mutex mutex;
    std::condition_variable released;
    bool hanging = false;
    bool folderHangs = false; // the folder's own attributes wait too
    int waiting = 0;
    // The callbacks look up path + 1, so "/a.txt" finds "a.txt".
    std::map<std::string, std::string> files; // by name, without the leading '/'
    // Written a minute before the fixture began: a stamp old enough to be trusted.
    const std::time_t written = std::time(nullptr) - 60;

    // Holds the calling look for as long as the folder hangs.
    void waitWhileHanging()
    {
        std::unique_lock lock(mutex);
        ++waiting;
        // The predicate is checked under the mutex, so a spurious wake does not let a look
        // through.
        released.wait(lock, [this] { return !hanging; });
        --waiting;
    }
};

namespace {

HangingFolder::State& stateOf() { return *static_cast<HangingFolder::State*>(fuse_get_context()->private_data); }

void* init(fuse_conn_info*, fuse_config* config)
{
    // Every look reaches the fixture: nothing is answered from the kernel's caches.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->direct_io = 1;
    // The returned value becomes private_data for later calls, so stateOf() keeps finding the
    // State handed to fuse_new.
    return fuse_get_context()->private_data;
}

int getattr(const char* path, struct stat* attributes, fuse_file_info*)
{
    std::memset(attributes, 0, sizeof *attributes);
    if (std::strcmp(path, "/") == 0) {
        HangingFolder::State& state = stateOf();
        bool folderHangs = false;
        {
            // Read under the lock but waited outside it, since waitWhileHanging takes the same
            // non-recursive mutex.
            const std::lock_guard lock(state.mutex);
            folderHangs = state.folderHangs;
        }
        if (folderHangs)
            state.waitWhileHanging();
        attributes->st_mode = S_IFDIR | 0755;
        attributes->st_nlink = 2;
        return 0;
    }
    HangingFolder::State& state = stateOf();
    state.waitWhileHanging();
    const std::lock_guard lock(state.mutex);
    const auto file = state.files.find(path + 1);
    if (file == state.files.end())
        return -ENOENT;
    attributes->st_mode = S_IFREG | 0644;
    attributes->st_nlink = 1;
    attributes->st_size = off_t(file->second.size());
    attributes->st_mtime = attributes->st_ctime = state.written;
    return 0;
}

int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOTDIR;
    HangingFolder::State& state = stateOf();
    state.waitWhileHanging();
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
    const std::lock_guard lock(state.mutex);
    for (const auto& [name, bytes] : state.files)
        fill(buffer, name.c_str(), nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

int open(const char* path, fuse_file_info* info)
{
    HangingFolder::State& state = stateOf();
    state.waitWhileHanging();
    // Any open for writing is refused, after the wait, so the files change only through writeFile.
    if ((info->flags & O_ACCMODE) != O_RDONLY)
        return -EACCES;
    const std::lock_guard lock(state.mutex);
    return state.files.count(path + 1) ? 0 : -ENOENT;
}

int read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*)
{
    HangingFolder::State& state = stateOf();
    state.waitWhileHanging();
    const std::lock_guard lock(state.mutex);
    const auto file = state.files.find(path + 1);
    if (file == state.files.end())
        return -ENOENT;
    if (offset >= off_t(file->second.size()))
        return 0;
    // With a 10-byte file, offset 4 and size 4096, count is 6.
    const size_t count = std::min(size, file->second.size() - size_t(offset));
    std::memcpy(buffer, file->second.data() + offset, count);
    return int(count);
}

} // namespace

HangingFolder::HangingFolder() : state_(std::make_unique<State>())
{
    fuse_operations operations{};
    operations.init = init;
    operations.getattr = getattr;
    operations.readdir = readdir;
    operations.open = open;
    operations.read = read;
    char name[] = "updater-hanging-folder";
    char* arguments[] = {name};
    fuse_args args = FUSE_ARGS_INIT(1, arguments);
    fuse_ = fuse_new(&args, &operations, sizeof operations, state_.get());
    if (!fuse_) {
        error_ = QStringLiteral("fuse_new failed");
        return;
    }
    // On failure error_ is set and ok() turns false; mounted_ stays false, so the destructor only
    // destroys fuse_.
    if (fuse_mount(fuse_, QFile::encodeName(path()).constData()) != 0) {
        error_ = QStringLiteral("cannot mount a FUSE file system at %1 (is /dev/fuse there, and are we root?)").arg(path());
        return;
    }
    mounted_ = true;
    loop_ = std::thread([this] {
        fuse_loop_config config{};
        // Served by several threads, so a look held in waitWhileHanging does not stop the others;
        // 10 bounds the idle threads kept.
        config.max_idle_threads = 10;
        fuse_loop_mt(fuse_, &config);
    });
}

HangingFolder::~HangingFolder()
{
    // Releasing first lets held looks return; the loop could not otherwise end while they wait.
    release();
    if (mounted_) {
        fuse_exit(fuse_);
        fuse_unmount(fuse_); // the loop's reads end with the connection
        loop_.join();
    }
    if (fuse_)
        fuse_destroy(fuse_);
}

QString HangingFolder::path() const { return mountPoint_.path(); }

void HangingFolder::writeFile(const QString& name, const QByteArray& bytes)
{
    const std::lock_guard lock(state_->mutex);
    state_->files[name.toStdString()] = bytes.toStdString();
}

void HangingFolder::hang(bool folderToo)
{
    const std::lock_guard lock(state_->mutex);
    // Looks already past their wait are not held.
    state_->hanging = true;
    state_->folderHangs = folderToo;
}

void HangingFolder::release()
{
    {
        const std::lock_guard lock(state_->mutex);
        state_->hanging = false;
        state_->folderHangs = false;
    }
    // Notified after the lock is dropped; each waiter rechecks hanging under the mutex.
    state_->released.notify_all();
}

int HangingFolder::waiting() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->waiting;
}
