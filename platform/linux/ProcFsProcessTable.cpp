#include "platform/linux/ProcFsProcessTable.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

constexpr unsigned long KernelThreadFlag = 0x00200000; // PF_KTHREAD
constexpr std::string_view DeletedSuffix = " (deleted)";

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The file's text up to its first `stop` byte, at most `limit` bytes of it; nothing when it
// cannot be read (the process has ended, or may not be inspected).
std::optional<std::string> readHead(int folder, const std::string& name, std::size_t limit, char stop)
{
    const Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return std::nullopt;
    std::string content;
    char block[4096];
    while (content.size() < limit) {
        const ssize_t got = ::read(file.get(), block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        content.append(block, static_cast<std::size_t>(got));
        if (content.find(stop) != std::string::npos)
            break;
    }
    return content.substr(0, std::min(limit, content.find(stop)));
}

std::string linkTarget(int folder, const std::string& name)
{
    std::string target(4096, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length <= 0)
        return {};
    target.resize(static_cast<std::size_t>(length));
    if (target.size() > DeletedSuffix.size() && target.ends_with(DeletedSuffix))
        target.resize(target.size() - DeletedSuffix.size());
    return target;
}

struct ProcessStatus {
    std::string comm;
    char state = '?';
    unsigned long flags = 0;
};

// "PID (comm) S ppid pgrp session tty tpgid flags ...": the short name may hold spaces
// and parentheses itself, so it ends at the last ')'.
std::optional<ProcessStatus> parseStat(const std::string& stat)
{
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    ProcessStatus status;
    status.comm = stat.substr(open + 1, close - open - 1);
    std::vector<std::string_view> fields;
    std::string_view rest = std::string_view(stat).substr(close + 1);
    while (!rest.empty() && fields.size() < 7) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const auto end = rest.find(' ');
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    if (fields.size() < 7 || fields[0].empty())
        return std::nullopt;
    status.state = fields[0][0];
    const auto flags = fields[6];
    if (std::from_chars(flags.data(), flags.data() + flags.size(), status.flags).ec != std::errc())
        return std::nullopt;
    return status;
}

// The real user id on the "Uid:" line of the process's status file.
std::optional<uid_t> realUserOf(int folder)
{
    const auto status = readHead(folder, "status", 65536, '\0');
    if (!status)
        return std::nullopt;
    const auto line = status->find("\nUid:");
    if (line == std::string::npos)
        return std::nullopt;
    std::string_view rest = std::string_view(*status).substr(line + 5);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    uid_t uid = 0;
    if (std::from_chars(rest.data(), rest.data() + rest.size(), uid).ec != std::errc())
        return std::nullopt;
    return uid;
}

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool pidfdSignal(int pidfd, int signal) { return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0; }

class PidfdHandle final : public ProcessHandle {
public:
    explicit PidfdHandle(int pidfd) : pidfd_(pidfd) {}
    bool askToEnd() override { return pidfdSignal(pidfd_.get(), SIGTERM); }
    bool terminate() override { return pidfdSignal(pidfd_.get(), SIGKILL); }
    int pidfd() const { return pidfd_.get(); }

private:
    Descriptor pidfd_;
};

enum class Hold { Held, Ended, NotHeld };

// A pidfd on the process whose proc folder is `folder`. The pid may have been handed to
// another process between the listing and pidfd_open: the folder still showing a process
// after the pidfd was taken proves that it is the one listed, since a pid is not given out
// again while its process (even a zombie) exists.
Hold holdProcess(std::uint32_t pid, int folder, std::shared_ptr<ProcessHandle>& handle)
{
    Descriptor pidfd(pidfdOpen(static_cast<pid_t>(pid)));
    if (pidfd.get() < 0)
        return errno == ESRCH ? Hold::Ended : Hold::NotHeld;
    if (!readHead(folder, "stat", 4096, '\0'))
        return Hold::Ended;
    handle = std::make_shared<PidfdHandle>(pidfd.release());
    return Hold::Held;
}

std::optional<std::uint32_t> pidFromName(std::string_view name)
{
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (name.empty() || error != std::errc() || end != name.data() + name.size() || pid == 0)
        return std::nullopt;
    return pid;
}

} // namespace

ProcFsProcessTable::ProcFsProcessTable(std::string root) : root_(std::move(root)) {}

std::vector<ProcessEntry> ProcFsProcessTable::snapshot(const ProcessSelection& hold)
{
    std::vector<ProcessEntry> entries;
    DIR* const listing = ::opendir(root_.c_str());
    if (listing == nullptr)
        return entries;
    const int root = ::dirfd(listing);
    const uid_t user = ::getuid();
    while (const dirent* item = ::readdir(listing)) {
        const auto pid = pidFromName(item->d_name);
        if (!pid)
            continue;
        // Every file is read through the process's own folder: should the process end and
        // its pid be given out again meanwhile, the reads fail rather than mix two processes.
        const Descriptor folder(::openat(root, item->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0)
            continue;
        const auto stat = readHead(folder.get(), "stat", 4096, '\0');
        const auto status = stat ? parseStat(*stat) : std::nullopt;
        if (!status || status->state == 'Z' || status->state == 'X' || (status->flags & KernelThreadFlag) != 0)
            continue;

        ProcessEntry entry;
        entry.pid = *pid;
        entry.exeFile = linkTarget(folder.get(), "exe");
        entry.executablePath = entry.exeFile;
        for (std::string name : {readHead(folder.get(), "cmdline", 65536, '\0').value_or(""), status->comm})
            if (!name.empty())
                entry.alternateNames.push_back(std::move(name));
        entry.ownedByUser = realUserOf(folder.get()) == user;
        if (entry.exeFile.empty() && entry.alternateNames.empty())
            continue;
        if (hold && hold(entry) && holdProcess(entry.pid, folder.get(), entry.handle) == Hold::Ended)
            continue;
        entries.push_back(std::move(entry));
    }
    ::closedir(listing);
    return entries;
}

bool ProcFsProcessTable::waitForEnd(const std::vector<std::shared_ptr<ProcessHandle>>& processes,
                                    std::chrono::milliseconds limit)
{
    std::vector<pollfd> waiting;
    for (const auto& process : processes) {
        const auto* held = dynamic_cast<const PidfdHandle*>(process.get());
        if (held == nullptr)
            return false; // not one of ours: nothing to wait on
        waiting.push_back({held->pidfd(), POLLIN, 0});
    }
    // A pidfd turns readable when its process has ended.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!waiting.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(waiting.data(), waiting.size(), static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        std::erase_if(waiting, [](const pollfd& item) { return item.revents != 0; });
        if (ready == 0)
            break;
    }
    return waiting.empty();
}

ProcessTable& systemProcessTable()
{
    static ProcFsProcessTable table;
    return table;
}

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

} // namespace platform
