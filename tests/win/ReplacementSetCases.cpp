#include "platform/ExecutablePath.h"
#include "platform/FileAccess.h"
#include "platform/FileLock.h"
#include "platform/IoError.h"
#include "platform/ReplacementSet.h"
#include "platform/TemporaryNames.h"
#include "platform/win/LongPath.h"
#include "platform/win/MoveOver.h"
#include "platform/win/WideText.h"
#include "platform/win/Win32.h"
#include "tests/win/Cases.h"
#include "tests/win/Scratch.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace wintest {

namespace {

using platform::IoError;
using platform::ReplacementSet;
using platform::ReplacingFile;

// Every file of the folder with its bytes, in name order: "name=bytes|...".
std::string contentsOf(const ScratchFolder& scratch)
{
    std::map<std::string, std::string> contents;
    for (const std::wstring& wide : namesIn(scratch.path())) {
        const std::string name(wide.begin(), wide.end()); // the test's names are ASCII
        contents[name] = readBytes(scratch.path(name));
    }
    std::string text;
    for (const auto& [name, bytes] : contents)
        text += name + "=" + bytes + "|";
    return text;
}

// A program folder whose files "a.exe" and "b.dll" an update replaces together.
struct Staging {
    std::string name;
    bool aExists;
    bool bExists;
    bool commits;      // else the set is abandoned before its commit
    bool bHeldOpen;    // by a reader that does not share deletion, for the whole commit
    bool replaced;     // the targets end with the new contents
    // Staged, held and committed by FailedSwapThenEnd.exe, which ends right after the set
    // undid its swaps; then recovery reads what it left.
    bool endsAfterUndo = false;
};

// The program that fails a swap and ends, built beside the test program.
std::string failedSwapThenEnd()
{
    const std::string self = platform::executablePath();
    return self.substr(0, self.find_last_of('\\') + 1) + "FailedSwapThenEnd.exe";
}

// Runs it in `folder`; its exit code.
DWORD runFailedSwapThenEnd(const std::string& folder)
{
    const std::wstring program = platform::win::wideFromUtf8(failedSwapThenEnd());
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          platform::win::wideFromUtf8(folder).c_str(), &startup, &process))
        fail("cannot start " + failedSwapThenEnd() + " (error " + std::to_string(::GetLastError()) + ")", __FILE__, __LINE__);
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hProcess);
    return exitCode;
}

// A set cut short by the end of its process, built by hand as the set leaves it: "a.exe"
// and "b.dll" staged, the first `placed` of them put in place (old content kept under the
// staged name + ".old"), with the journal naming both.
struct Interrupted {
    std::string name;
    int placed;
    bool journalHasEntries; // else the process ended while it was still copying
    bool endsNew;
    bool heldByALiveSet = false; // its journal's lock is held: nothing is touched
};

} // namespace

void addReplacementSetCases(Runner& runner)
{
    runner.table<Interrupted>("replacement set recovery",
        {
            {"ended while copying: the staged files go", 0, false, false},
            {"ended before the first target changed", 0, true, false},
            {"ended after the first target changed: it gets its old content back", 1, true, false},
            {"ended after every target changed: the kept old contents go", 2, true, true},
            {"alive after the first target changed: left to its set", 1, true, false, true},
        },
        [](const Interrupted& row) {
            ScratchFolder scratch;
            writeBytes(scratch.path("a.exe"), "old a");
            writeBytes(scratch.path("b.dll"), "old b");
            writeBytes(scratch.path("notes.txt"), "not the set's");
            const auto before = contentsOf(scratch);
            const std::string tag = "0123456789abcdef";
            std::vector<platform::journal::Entry> entries;
            for (const std::string name : {"a.exe", "b.dll"}) {
                const std::string staged = platform::temporaryName(name, tag);
                writeBytes(scratch.path(staged), "new " + name);
                entries.push_back({staged, name, true, platform::fileSizeOf(scratch.path(staged)).value_or(0)});
            }
            for (int i = 0; i < row.placed; ++i) {
                const std::string target = scratch.path(entries[static_cast<std::size_t>(i)].targetName);
                const std::string staged = scratch.path(entries[static_cast<std::size_t>(i)].stagedName);
                CHECK(::CreateHardLinkW(platform::win::fileCallPath(staged + ".old").c_str(),
                                        platform::win::fileCallPath(target).c_str(), nullptr) != FALSE);
                CHECK_EQ(platform::win::moveOver(staged, target), 0ul);
            }
            platform::journal::write(scratch.path(), platform::journalName(tag),
                                     row.journalHasEntries ? entries : std::vector<platform::journal::Entry>{});

            if (row.heldByALiveSet) {
                const auto held = platform::FileLock::tryTake(scratch.path(platform::journalName(tag)), false);
                CHECK(held.has_value());
                const auto during = contentsOf(scratch);
                CHECK(ReplacementSet::recover(scratch.path()).empty());
                CHECK_EQ(contentsOf(scratch), during);
                return;
            }
            CHECK(ReplacementSet::recover(scratch.path()).empty());
            if (row.endsNew) {
                CHECK_EQ(contentsOf(scratch), std::string("a.exe=new a.exe|b.dll=new b.dll|notes.txt=not the set's|"));
            } else {
                CHECK_EQ(contentsOf(scratch), before);
            }
        });

    runner.table<Staging>("replacement set",
        {
            {"two existing files replaced together", true, true, true, false, true},
            {"a new file and an existing one", false, true, true, false, true},
            {"two new files", false, false, true, false, true},
            {"abandoned before the commit: nothing changes", true, true, false, false, false},
            {"the second target held open: the first gets its old content back", true, true, true, true, false},
            {"the second target held open: the new first file goes again", false, true, true, true, false},
            // The undo's renames are all the process got to do: what they leave must not read
            // as a first target placed with nothing to go back to, which would send recovery
            // forwards to a folder half new.
            {"ended right after the undo of a failed swap: recovery leaves the folder old", true, true, true, true, false, true},
            {"ended right after the undo of a failed swap, the first file new: recovery leaves the folder old", false, true, true, true, false, true},
        },
        [](const Staging& row) {
            ScratchFolder scratch;
            const std::string a = scratch.path("a.exe");
            const std::string b = scratch.path("b.dll");
            if (row.aExists)
                writeBytes(a, "old a");
            if (row.bExists)
                writeBytes(b, "old b, longer");
            const auto before = contentsOf(scratch);
            if (row.endsAfterUndo) {
                CHECK_EQ(runFailedSwapThenEnd(scratch.path()), 3ul);
                const std::vector<std::wstring> left = namesIn(scratch.path());
                CHECK(std::any_of(left.begin(), left.end(), [](const std::wstring& name) {
                    return !platform::tagOfJournal(std::string(name.begin(), name.end())).empty();
                })); // else the process tidied up after all, and recovery has nothing to read
                CHECK(ReplacementSet::recover(scratch.path()).empty());
                CHECK_EQ(contentsOf(scratch), before);
                return;
            }
            std::optional<IoError> failure;
            {
                ReplacementSet set(scratch.path());
                for (const auto& [path, bytes] : {std::pair{a, std::string("new a, longer")}, std::pair{b, std::string("new b")}}) {
                    ReplacingFile file(path, std::nullopt, set.stagingPathFor(path));
                    file.write(bytes.data(), bytes.size());
                    set.add(file);
                }
                if (row.commits) {
                    const std::unique_ptr<ForeignReader> reader = row.bHeldOpen ? std::make_unique<ForeignReader>(b) : nullptr;
                    try {
                        set.commit();
                        CHECK(set.removeOldContents().empty());
                    } catch (const IoError& error) {
                        failure = error;
                    }
                }
            }
            if (row.replaced) {
                CHECK(!failure);
                CHECK_EQ(readBytes(a), std::string("new a, longer"));
                CHECK_EQ(readBytes(b), std::string("new b"));
                CHECK_EQ(namesIn(scratch.path()).size(), 2u);
                return;
            }
            CHECK_EQ(failure.has_value(), row.bHeldOpen);
            if (failure) {
                CHECK(failure->code() == ERROR_SHARING_VIOLATION || failure->code() == ERROR_ACCESS_DENIED);
                CHECK(std::string(failure->what()).find(b) != std::string::npos);
            }
            // Byte for byte the folder it was, with no temporary file left in it.
            CHECK_EQ(contentsOf(scratch), before);
        });
}

} // namespace wintest
