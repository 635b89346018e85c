// A preload library for the crash-consistency tests alone: it counts the calls that change
// files under one folder (creating files, folders and sockets, writing or copying into,
// locking, flushing, renaming, linking, removing) and, at
// the chosen one, kills the process before the call happens or makes the call fail with EIO.
//
//   UPDATER_FAULT_SCOPE   the folder whose files count (a path prefix)
//   UPDATER_FAULT_TRACE   a file outside it that receives one line per counted call:
//                         "<number> <call> <path>"
//   UPDATER_FAULT_AT      the number of the call to act on (1 for the first), or "every" (with
//                         "stop": a watcher sees the folder as it is before each call); none:
//                         only count
//   UPDATER_FAULT_ACTION  "kill" (SIGKILL, as a crash or a power cut), "fail" (EIO), "stop"
//                         (SIGSTOP: the process waits there for a SIGCONT, then the call
//                         goes on), or
//                         "rewrite": the file UPDATER_FAULT_REWRITE gets other bytes at its
//                         start, its length kept (a publisher's dd conv=notrunc), and the
//                         call goes on
//   UPDATER_TRACE_READS   set: every file opened for reading only under the scope is traced
//                         too, as "0 read <path>", neither counted nor acted on; and every
//                         read at an offset there as "0 pread <bytes read> <path>"
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

static const char* scope;
static size_t scopeLength;
static long actAt;
enum Action { Kill, Fail, Stop, Rewrite };
static enum Action action;
static int traceFd = -1;
static int tracesReads;
static long counted;
// Acting at every call, one counted call at a time is traced, acted on and made, so that a
// watcher of a stop sees every call before it made, whichever thread made it, and none after.
static pthread_mutex_t oneAtATime = PTHREAD_MUTEX_INITIALIZER;
static __thread int holding;

__attribute__((constructor)) static void setUp(void)
{
    scope = getenv("UPDATER_FAULT_SCOPE");
    scopeLength = scope ? strlen(scope) : 0;
    const char* at = getenv("UPDATER_FAULT_AT");
    actAt = at && strcmp(at, "every") == 0 ? -1 : at ? atol(at) : 0;
    const char* chosen = getenv("UPDATER_FAULT_ACTION");
    action = chosen == NULL || strcmp(chosen, "kill") == 0 ? Kill
             : strcmp(chosen, "fail") == 0                ? Fail
             : strcmp(chosen, "stop") == 0                ? Stop
                                                          : Rewrite;
    tracesReads = getenv("UPDATER_TRACE_READS") != NULL;
    const char* trace = getenv("UPDATER_FAULT_TRACE");
    if (trace)
        traceFd = (int)syscall(SYS_openat, AT_FDCWD, trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

static int inScope(const char* path) { return scope && path && strncmp(path, scope, scopeLength) == 0; }

static int descriptorPath(int fd, char* path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, size - 1);
    if (length < 0)
        return 0;
    path[length] = '\0';
    return 1;
}

static int descriptorInScope(int fd)
{
    char path[PATH_MAX];
    return descriptorPath(fd, path, sizeof path) && inScope(path);
}

// Counts one call; true when it is to fail.
static int counts(const char* call, const char* path)
{
    if (actAt == -1) {
        pthread_mutex_lock(&oneAtATime);
        holding = 1;
    }
    ++counted;
    if (traceFd >= 0) {
        char line[PATH_MAX + 64];
        const int length = snprintf(line, sizeof line, "%ld %s %s\n", counted, call, path ? path : "");
        if (length > 0)
            syscall(SYS_write, traceFd, line, (size_t)length);
    }
    if (counted != actAt && actAt != -1)
        return 0;
    if (action == Kill)
        syscall(SYS_kill, getpid(), SIGKILL);
    if (action == Stop) {
        // At this thread: sent to the process, the stop could come only after this thread
        // has gone on to make the call.
        syscall(SYS_tgkill, getpid(), (pid_t)syscall(SYS_gettid), SIGSTOP);
        return 0;
    }
    if (action == Rewrite) {
        const char* rewritten = getenv("UPDATER_FAULT_REWRITE");
        const int fd = rewritten ? (int)syscall(SYS_openat, AT_FDCWD, rewritten, O_WRONLY | O_CLOEXEC) : -1;
        static const char other[] = "rewritten in place";
        if (fd >= 0) {
            syscall(SYS_pwrite64, fd, other, sizeof other - 1, (off_t)0);
            syscall(SYS_close, fd);
        }
        return 0;
    }
    errno = EIO;
    return 1;
}

static void traceRead(const char* path)
{
    if (traceFd < 0)
        return;
    char line[PATH_MAX + 64];
    const int length = snprintf(line, sizeof line, "0 read %s\n", path);
    if (length > 0)
        syscall(SYS_write, traceFd, line, (size_t)length);
}

static void tracePread(int fd, ssize_t got)
{
    char path[PATH_MAX];
    if (traceFd < 0 || got < 0 || !descriptorPath(fd, path, sizeof path) || !inScope(path))
        return;
    char line[PATH_MAX + 64];
    const int length = snprintf(line, sizeof line, "0 pread %zd %s\n", got, path);
    if (length > 0)
        syscall(SYS_write, traceFd, line, (size_t)length);
}

static int countsDescriptor(const char* call, int fd)
{
    char path[PATH_MAX];
    if (!descriptorPath(fd, path, sizeof path) || !inScope(path))
        return 0;
    return counts(call, path);
}

static void finished(void)
{
    if (holding) {
        holding = 0;
        pthread_mutex_unlock(&oneAtATime);
    }
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

// Makes the call, then lets the next counted call of any thread go on.
#define MADE(call)                                                                                                     \
    do {                                                                                                               \
        const __typeof__(call) result = call;                                                                          \
        const int error = errno;                                                                                       \
        finished();                                                                                                    \
        errno = error;                                                                                                 \
        return result;                                                                                                 \
    } while (0)

static int changes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0 || (flags & __O_TMPFILE) == __O_TMPFILE; }

static mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (changes(flags) && inScope(path) && counts("open", path)) {
        finished();
        return -1;
    }
    if (!changes(flags) && tracesReads && inScope(path))
        traceRead(path);
    MADE(NEXT(open)(path, flags, mode));
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (changes(flags) && inScope(path) && counts("open", path)) {
        finished();
        return -1;
    }
    if (!changes(flags) && tracesReads && inScope(path))
        traceRead(path);
    MADE(NEXT(open64)(path, flags, mode));
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (changes(flags) && inScope(path) && counts("open", path)) {
        finished();
        return -1;
    }
    if (!changes(flags) && tracesReads && inScope(path))
        traceRead(path);
    MADE(NEXT(openat)(folder, path, flags, mode));
}

int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (changes(flags) && inScope(path) && counts("open", path)) {
        finished();
        return -1;
    }
    if (!changes(flags) && tracesReads && inScope(path))
        traceRead(path);
    MADE(NEXT(openat64)(folder, path, flags, mode));
}

ssize_t pread(int fd, void* data, size_t length, off_t offset)
{
    const ssize_t got = NEXT(pread)(fd, data, length, offset);
    const int error = errno;
    if (tracesReads)
        tracePread(fd, got);
    errno = error;
    return got;
}

ssize_t pread64(int fd, void* data, size_t length, off64_t offset)
{
    const ssize_t got = NEXT(pread64)(fd, data, length, offset);
    const int error = errno;
    if (tracesReads)
        tracePread(fd, got);
    errno = error;
    return got;
}

ssize_t write(int fd, const void* data, size_t length)
{
    if (countsDescriptor("write", fd)) {
        finished();
        return -1;
    }
    MADE(NEXT(write)(fd, data, length));
}

// The system's own copy into a file counts as a write of that file.
ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t length, unsigned int flags)
{
    if (countsDescriptor("write", out)) {
        finished();
        return -1;
    }
    MADE(NEXT(copy_file_range)(in, inOffset, out, outOffset, length, flags));
}

int mkdir(const char* path, mode_t mode)
{
    if (inScope(path) && counts("mkdir", path)) {
        finished();
        return -1;
    }
    MADE(NEXT(mkdir)(path, mode));
}

// Taking a lock on a file is the step that follows its creation.
int flock(int fd, int operation)
{
    if ((operation & LOCK_UN) == 0 && countsDescriptor("flock", fd)) {
        finished();
        return -1;
    }
    MADE(NEXT(flock)(fd, operation));
}

// Binding a local socket to a name creates its file.
int bind(int socket, const struct sockaddr* address, socklen_t size)
{
    const struct sockaddr_un* local = (const struct sockaddr_un*)address;
    if (address && address->sa_family == AF_UNIX && inScope(local->sun_path) && counts("bind", local->sun_path)) {
        finished();
        return -1;
    }
    MADE(NEXT(bind)(socket, address, size));
}

int fsync(int fd)
{
    if (countsDescriptor("fsync", fd)) {
        finished();
        return -1;
    }
    MADE(NEXT(fsync)(fd));
}

int fdatasync(int fd)
{
    if (countsDescriptor("fdatasync", fd)) {
        finished();
        return -1;
    }
    MADE(NEXT(fdatasync)(fd));
}

int syncfs(int fd)
{
    if (countsDescriptor("syncfs", fd)) {
        finished();
        return -1;
    }
    MADE(NEXT(syncfs)(fd));
}

int sync_file_range(int fd, off64_t offset, off64_t length, unsigned int flags)
{
    if (countsDescriptor("sync_file_range", fd)) {
        finished();
        return -1;
    }
    MADE(NEXT(sync_file_range)(fd, offset, length, flags));
}

int rename(const char* from, const char* to)
{
    if ((inScope(from) || inScope(to)) && counts("rename", to)) {
        finished();
        return -1;
    }
    MADE(NEXT(rename)(from, to));
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    if ((inScope(from) || inScope(to)) && counts("rename", to)) {
        finished();
        return -1;
    }
    MADE(NEXT(renameat)(fromFolder, from, toFolder, to));
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    if ((inScope(from) || inScope(to)) && counts(flags & RENAME_EXCHANGE ? "exchange" : "rename", to)) {
        finished();
        return -1;
    }
    MADE(NEXT(renameat2)(fromFolder, from, toFolder, to, flags));
}

int link(const char* from, const char* to)
{
    if (inScope(to) && counts("link", to)) {
        finished();
        return -1;
    }
    MADE(NEXT(link)(from, to));
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    if (inScope(to) && counts("link", to)) {
        finished();
        return -1;
    }
    MADE(NEXT(linkat)(fromFolder, from, toFolder, to, flags));
}

int unlink(const char* path)
{
    if (inScope(path) && counts("unlink", path)) {
        finished();
        return -1;
    }
    MADE(NEXT(unlink)(path));
}

int unlinkat(int folder, const char* path, int flags)
{
    if (inScope(path) && counts("unlink", path)) {
        finished();
        return -1;
    }
    MADE(NEXT(unlinkat)(folder, path, flags));
}
