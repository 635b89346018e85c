/*
 * Registers the process-table cases. Copies of Foo.exe, built beside the test program, are started
 * from scratch folders under names each case chooses. They are then found in a snapshot by pid and
 * checked for name, path and owner, and ended through handles the snapshot holds. Started owns
 * each launched process and ends it at the latest when it is destroyed, so a failed check leaves
 * no copy running. The ending case follows the guard's order: a filtered snapshot that holds
 * matching entries, a short wait showing none has ended, then askToEnd, terminate, and a wait for
 * all of them.
 */
#include "platform/ExecutablePath.h"
#include "platform/ProcessTable.h"
#include "platform/win/LongPath.h"
#include "platform/win/WideText.h"
#include "platform/win/Win32.h"
#include "tests/win/Cases.h"
#include "tests/win/Scratch.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace wintest {

namespace {

using platform::ProcessEntry;
using platform::win::wideFromUtf8;

// The program to find and end, built beside the test program.
std::string fooProgram()
{
    // Keeps this program's path up to and including the last backslash, so Foo.exe is looked for
    // in the same folder.
    const std::string self = platform::executablePath();
    return self.substr(0, self.find_last_of('\\') + 1) + "Foo.exe";
}

// A copy of the program running under a name of the test's choosing; ended at the latest
// when the test lets go of it.
class Started {
public:
    // The folder is made if it is missing, and the copy is made only if no file of that name
    // exists yet, so Started objects in the same folder run one shared copy. CopyFileW's TRUE
    // refuses to overwrite.
    Started(const ScratchFolder& scratch, const std::string& folder, const std::string& name)
    {
        const std::string path = scratch.path(folder + "\\" + name);
        if (::GetFileAttributesW(wideFromUtf8(scratch.path(folder)).c_str()) == INVALID_FILE_ATTRIBUTES)
            makeFolder(scratch.path(folder));
        if (::GetFileAttributesW(wideFromUtf8(path).c_str()) == INVALID_FILE_ATTRIBUTES &&
            !::CopyFileW(wideFromUtf8(fooProgram()).c_str(), wideFromUtf8(path).c_str(), TRUE))
            fail("cannot copy Foo.exe to " + path + " (error " + std::to_string(::GetLastError()) + ")", __FILE__, __LINE__);
        // The quoted path is the first token of the command line. It is a mutable string because
        // CreateProcessW may write to that buffer.
        std::wstring commandLine = L"\"" + wideFromUtf8(path) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // Only the process handle is kept; the thread handle is closed at once.
        if (!::CreateProcessW(wideFromUtf8(path).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &process_))
            fail("cannot start " + path + " (error " + std::to_string(::GetLastError()) + ")", __FILE__, __LINE__);
        ::CloseHandle(process_.hThread);
    }
    // Terminates the process with 99 only if it is still running, then waits up to 10 s for it to
    // end before closing the handle.
    ~Started()
    {
        if (!ended(0))
            ::TerminateProcess(process_.hProcess, 99);
        ::WaitForSingleObject(process_.hProcess, 10000);
        ::CloseHandle(process_.hProcess);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    std::uint32_t pid() const { return process_.dwProcessId; }
    // A wait of 0 just polls; true once the process has ended.
    bool ended(DWORD waitMilliseconds) const
    {
        return ::WaitForSingleObject(process_.hProcess, waitMilliseconds) == WAIT_OBJECT_0;
    }
    DWORD exitCode() const
    {
        DWORD code = 0;
        ::GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION process_{};
};

// Linear search by pid; null when no entry has it.
const ProcessEntry* entryOf(const std::vector<ProcessEntry>& entries, std::uint32_t pid)
{
    const auto found = std::find_if(entries.begin(), entries.end(), [pid](const ProcessEntry& entry) {
        return entry.pid == pid;
    });
    return found == entries.end() ? nullptr : &*found;
}

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Folds only ASCII letters, so bytes outside ASCII must match exactly.
bool sameIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return asciiUpper(x) == asciiUpper(y);
    });
}

struct Launch {
    std::string name;
    std::vector<std::string> fileNames; // one running copy each, each in a folder of its own
};


} // namespace

void addProcessTableCases(Runner& runner)
{
    runner.table<Launch>("snapshot lists each copy by the name it runs under, with its path and owner",
        {
            {"two instances of Foo.exe", {"Foo.exe", "Foo.exe"}},
            {"case variants", {"foo.exe", "FOO.EXE", "Foo.Exe"}},
            {"a name outside ASCII", {"Tűrő.exe"}},
        },
        [](const Launch& row) {
            ScratchFolder scratch;
            std::vector<std::unique_ptr<Started>> started;
            for (std::size_t i = 0; i < row.fileNames.size(); ++i)
                started.push_back(std::make_unique<Started>(scratch, "copy" + std::to_string(i), row.fileNames[i]));
            const auto entries = platform::systemProcessTable().snapshot();
            for (std::size_t i = 0; i < started.size(); ++i) {
                const ProcessEntry* entry = entryOf(entries, started[i]->pid());
                CHECK(entry != nullptr);
                // exeFile must keep the case the copy runs under, for example "FOO.EXE".
                CHECK_EQ(entry->exeFile, row.fileNames[i]);
                const std::string expected = scratch.path("copy" + std::to_string(i) + "\\" + row.fileNames[i]);
                CHECK(sameIgnoringAsciiCase(entry->executablePath, expected));
                CHECK(entry->ownedByUser);
                CHECK(!entry->handle); // held only when asked
            }
            // The test's own process appears in the snapshot too.
            CHECK(entryOf(entries, platform::currentProcessId()) != nullptr);
        });

    // What the guard does with the table: hold every process of that name from the snapshot
    // that found it, and end it through that hold.
    runner.add("ending every Foo.exe held from the snapshot ends both instances and the variant, with exit code 0", [] {
        ScratchFolder scratch;
        // first and second share folder a and so run one Foo.exe copy; the variant runs as FOO.EXE
        // from b, and Bar.exe in c has another name and must survive.
        Started first(scratch, "a", "Foo.exe");
        Started second(scratch, "a", "Foo.exe");
        Started variant(scratch, "b", "FOO.EXE");
        Started other(scratch, "c", "Bar.exe");
        auto& table = platform::systemProcessTable();
        std::vector<std::shared_ptr<platform::ProcessHandle>> held;
        // The filter chooses Foo.exe in any ASCII case. Chosen entries carry a handle and others
        // carry none, which the loop checks.
        for (const ProcessEntry& entry : table.snapshot([](const ProcessEntry& entry) {
                 return sameIgnoringAsciiCase(entry.exeFile, "Foo.exe");
             })) {
            if (!sameIgnoringAsciiCase(entry.exeFile, "Foo.exe")) {
                CHECK(!entry.handle);
                continue;
            }
            CHECK(entry.handle != nullptr);
            held.push_back(entry.handle);
        }
        // Three are held: the two copies of Foo.exe and the variant.
        CHECK_EQ(held.size(), 3u);
        // None has ended yet, so a 50 ms wait for them returns false.
        CHECK(!table.waitForEnd(held, std::chrono::milliseconds(50)));
        for (const auto& process : held) {
            CHECK(!process->askToEnd()); // no such request on Windows: ended at once
            CHECK(process->terminate());
        }
        CHECK(table.waitForEnd(held, std::chrono::seconds(10)));
        for (const Started* process : {&first, &second, &variant}) {
            CHECK(process->ended(0));
            // After terminate through the held handles, each process reports exit code 0.
            CHECK_EQ(process->exitCode(), 0u);
        }
        // The differently named process is still running and is left to Started's destructor.
        CHECK(!other.ended(0));
        const auto after = table.snapshot();
        for (const Started* process : {&first, &second, &variant})
            CHECK(entryOf(after, process->pid()) == nullptr);
    });
}

} // namespace wintest
