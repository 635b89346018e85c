/*
 * Registers the Windows cases for the file layer: existence probes, the codes and wording of
 * failed opens, the plain-words cause for a code, whole-file replacement through ReplacingFile,
 * path forms for long names, and the program's own path. Each case makes a fresh ScratchFolder and
 * shapes it with prepare or writeBytes. It then acts through the platform calls and reads the
 * result back. Most cases also list the folder's names, so a staging file left beside the target
 * fails the case. addFileAccessCases, the one function outside the anonymous namespace, adds all
 * of these groups to the Runner.
 */
#include "platform/ExecutablePath.h"
#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "platform/win/LongPath.h"
#include "platform/win/WideText.h"
#include "platform/win/Win32.h"
#include "tests/win/Cases.h"
#include "tests/win/Scratch.h"

#include <memory>
#include <thread>

namespace wintest {

namespace {

using platform::InputFile;
using platform::IoError;
using platform::ReplacingFile;

// What a test finds in its scratch folder before it acts.
enum class Setup { Nothing, File, Folder, ReadOnlyFile };

// Puts the scratch folder into the state a row names. Every state other than Nothing uses the one
// name "target", which is why rows open or probe "target" or paths below it. Nothing leaves the
// folder empty, and the open-failure rows count its names afterwards on that basis.
void prepare(const ScratchFolder& scratch, Setup setup)
{
    switch (setup) {
    case Setup::Nothing: break;
    case Setup::File: writeBytes(scratch.path("target"), "old"); break;
    case Setup::Folder: makeFolder(scratch.path("target")); break;
    // The file is written first and marked read-only after, so the case that saves over it finds
    // "old" and can check it is still "old" after the refused replace.
    case Setup::ReadOnlyFile:
        writeBytes(scratch.path("target"), "old");
        setReadOnly(scratch.path("target"), true);
        break;
    }
}

// Reads through the layer's own InputFile rather than the helper readBytes, so that the read path
// is tested too. The buffer is sized from size() and then cut to what read returns, so a short
// read gives a shorter string and not trailing zeros.
std::string readWhole(const std::string& path)
{
    InputFile file(path);
    std::string bytes(static_cast<std::size_t>(file.size()), '\0');
    bytes.resize(file.read(bytes.data(), bytes.size()));
    return bytes;
}

// The bytes go to the ReplacingFile, and commit makes them the file at path. The abandoned-save
// case shows that without commit the old content stays.
void save(const std::string& path, const std::string& bytes)
{
    ReplacingFile file(path);
    file.write(bytes.data(), bytes.size());
    file.commit();
}

// One fill character repeated 528 times; different fills let a case tell old content from new.
std::string recordBytes(char fill) { return std::string(528, fill); }

// Ours opens with the layer's InputFile; SharingNoDeletion opens with the helper ForeignReader,
// which its table row describes as sharing reading and writing only.
enum class ReaderKind { Ours, SharingNoDeletion };

struct Reader {
    std::string name;
    ReaderKind kind;
};

// A file held open by a reader for as long as this lives.
class HeldOpen {
public:
    // Exactly one of the two pointers is set, chosen by kind. Destroying the object closes the
    // file, whether that happens by reset on another thread or by leaving scope.
    HeldOpen(const std::string& path, ReaderKind kind)
    {
        if (kind == ReaderKind::Ours)
            ours_ = std::make_unique<InputFile>(path);
        else
            foreign_ = std::make_unique<ForeignReader>(path);
    }

private:
    std::unique_ptr<InputFile> ours_;
    std::unique_ptr<ForeignReader> foreign_;
};

// probe is resolved below the scratch folder; file and folder are what fileExists and
// directoryExists must answer for it.
struct Existence {
    std::string name;
    Setup setup;
    std::string probe; // below the scratch folder
    bool file;
    bool folder;
};

// replacing chooses ReplacingFile over InputFile, and code is the Windows error the thrown IoError
// must carry.
struct OpenFailure {
    std::string name;
    Setup setup;
    std::string target; // below the scratch folder
    bool replacing;     // else reading
    int code;
};

struct CallPath {
    std::string name;
    std::wstring path;
    std::wstring expected; // empty: the path as it is
};

struct ErrorText {
    std::string name;
    int code;
    std::string text; // empty: the system's own, whatever its wording
};

// Besides a file and a folder, the rows give paths that cannot exist: below a missing folder,
// below a file, or with a character Windows names cannot hold. For each of these both calls must
// answer false.
void addExistenceCases(Runner& runner)
{
    runner.table<Existence>("exists",
        {
            {"a file", Setup::File, "target", true, false},
            {"a folder", Setup::Folder, "target", false, true},
            {"nothing of that name", Setup::Nothing, "target", false, false},
            {"inside a missing folder", Setup::Nothing, "missing\\target", false, false},
            {"below a file", Setup::File, "target\\below", false, false},
            {"a name Windows cannot have", Setup::Nothing, "tar*get", false, false},
        },
        [](const Existence& row) {
            // A fresh scratch folder for each row, so one row's target cannot be seen by another.
            ScratchFolder scratch;
            prepare(scratch, row.setup);
            CHECK_EQ(platform::fileExists(scratch.path(row.probe)), row.file);
            CHECK_EQ(platform::directoryExists(scratch.path(row.probe)), row.folder);
        });
}

// Folds only the ASCII letters A to Z. The bytes of UTF-8 sequences fall outside that range and
// are left as they are.
std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void addOpenFailureCases(Runner& runner)
{
    runner.table<OpenFailure>("I/O error code",
        {
            {"reading a missing file", Setup::Nothing, "target", false, ERROR_FILE_NOT_FOUND},
            {"reading in a missing folder", Setup::Nothing, "missing\\target", false, ERROR_PATH_NOT_FOUND},
            {"reading a folder", Setup::Folder, "target", false, ERROR_ACCESS_DENIED},
            {"saving into a missing folder", Setup::Nothing, "missing\\target", true, ERROR_PATH_NOT_FOUND},
            {"saving over a folder", Setup::Folder, "target", true, ERROR_ACCESS_DENIED},
            {"saving over a read-only file", Setup::ReadOnlyFile, "target", true, ERROR_ACCESS_DENIED},
        },
        [](const OpenFailure& row) {
            ScratchFolder scratch;
            prepare(scratch, row.setup);
            const std::string path = scratch.path(row.target);
            // EXPECT_THROW yields the caught IoError, so one set of checks serves whichever class
            // failed to open.
            const IoError error = row.replacing ? EXPECT_THROW(IoError, ReplacingFile{path})
                                                : EXPECT_THROW(IoError, InputFile{path});
            CHECK_EQ(error.code(), row.code);
            const std::string message = error.what();
            // The message must name the path and carry the code in the form "(I/O error N)", for
            // example "(I/O error 2)" for a missing file.
            CHECK(message.find(path) != std::string::npos);
            CHECK(message.find("(I/O error " + std::to_string(row.code) + ")") != std::string::npos);
            // A refused replace must leave the read-only file's bytes as they were.
            if (row.setup == Setup::ReadOnlyFile)
                CHECK_EQ(readBytes(path), std::string("old"));
            // With nothing prepared, a failed open must create nothing, not even a file beside the
            // target.
            if (row.setup == Setup::Nothing)
                CHECK_EQ(namesIn(scratch.path()).size(), 0u);
        });

    runner.table<ErrorText>("error text",
        {
            {"missing file, the system's words", ERROR_FILE_NOT_FOUND, ""},
            {"sharing violation, the system's words", ERROR_SHARING_VIOLATION, ""},
            {"3 is the system's missing path, not a name over the limit", ERROR_PATH_NOT_FOUND, ""},
        },
        [](const ErrorText& row) {
            // The wording must be the system's own: an empty result or the generic unknown text
            // fails. The row for code 3 checks that it reads as the system's missing path and not
            // as the layer's own PathTooLong, which also has code 3.
            const std::string text = platform::errorText(row.code);
            CHECK(!text.empty() && text != "Unknown system error");
            // The message goes on after it: no line end or full stop of its own.
            CHECK(text.back() != '\n' && text.back() != '\r' && text.back() != '.' && text.back() != ' ');
        });

    runner.table<ErrorText>("the cause in plain words",
        {
            {"disk full", ERROR_DISK_FULL, "disk full"},
            {"quota exceeded", 1295, "disk full"},
            {"access denied", ERROR_ACCESS_DENIED, "permission denied"},
            {"network path gone", ERROR_BAD_NETPATH, "the share is not reachable"},
            {"network name deleted", ERROR_NETNAME_DELETED, "the share is not reachable"},
            {"no plain words for it", ERROR_INVALID_FUNCTION, ""},
        },
        [](const ErrorText& row) {
            // causeText gives a short phrase, or an empty one when it has none. The same phrase
            // must appear, ignoring ASCII case, in the message of an IoError built from that code.
            // An empty expected text is found in any message, so the last row checks only kind and
            // code.
            CHECK_EQ(platform::causeText(row.code, "C:\\x"), row.text);
            const IoError error(row.code, "write", "C:\\x");
            CHECK(error.kind() == IoError::Kind::System);
            CHECK_EQ(error.code(), row.code);
            // The system's own words may say it already, in their own case.
            CHECK(lowerAscii(error.what()).find(row.text) != std::string::npos);
        });

    runner.add("our own kinds keep their codes apart from the system's", [] {
        // ShortWrite has its own code, 101, while systemError keeps the disk-full code behind it.
        // The message gives both the short-write wording and the disk-full phrase.
        const IoError shortWrite(IoError::ShortWrite, "write", "C:\\x", ERROR_DISK_FULL);
        CHECK_EQ(shortWrite.code(), 101);
        CHECK_EQ(shortWrite.systemError(), static_cast<int>(ERROR_DISK_FULL));
        CHECK(std::string(shortWrite.what()).find("Not every byte could be written") != std::string::npos);
        CHECK(lowerAscii(shortWrite.what()).find("disk full") != std::string::npos);
        // PathTooLong shares the number 3 with ERROR_PATH_NOT_FOUND, so kind() is what tells the
        // two apart.
        CHECK_EQ(IoError(IoError::PathTooLong, "open", "x").code(), 3);
        CHECK_EQ(platform::kindText(IoError::PathTooLong), std::string("The file name is too long"));
        CHECK_EQ(IoError(IoError::ShortRead, "read", "x").code(), 100);
        // The system's 3 is a missing path, whatever our own 3 means.
        const IoError missing(ERROR_PATH_NOT_FOUND, "open", "x");
        CHECK(missing.kind() == IoError::Kind::System);
        CHECK(std::string(missing.what()).find("too long") == std::string::npos);
    });
}

void addReplaceCases(Runner& runner)
{
    runner.add("save replaces the whole file and leaves nothing beside it", [] {
        ScratchFolder scratch;
        // The old file is longer than the new content. An overwrite in place would leave the
        // second block and "tail" behind, but the check wants exactly the new block.
        writeBytes(scratch.path("programs.conf"), recordBytes('a') + recordBytes('b') + "tail");
        save(scratch.path("programs.conf"), recordBytes('c'));
        CHECK_EQ(readBytes(scratch.path("programs.conf")), recordBytes('c'));
        // Only the target's name may remain, so no staging file is left from the replace.
        CHECK(namesIn(scratch.path()) == std::vector<std::wstring>{L"programs.conf"});
    });

    runner.add("an abandoned save leaves the old file and nothing beside it", [] {
        ScratchFolder scratch;
        writeBytes(scratch.path("update.conf"), recordBytes('a'));
        {
            // The file is dropped without commit; the staged "half" must be discarded.
            ReplacingFile file(scratch.path("update.conf"));
            file.write("half", 4);
        }
        CHECK_EQ(readBytes(scratch.path("update.conf")), recordBytes('a'));
        CHECK(namesIn(scratch.path()) == std::vector<std::wstring>{L"update.conf"});
    });

    // Where the system cannot replace a file that is open (Wine, older Windows, some
    // shares), the replace waits for the reader to close it; elsewhere it needs no wait.
    runner.table<Reader>("the replace gets past a reader that closes the file",
        {
            {"a reader of ours", ReaderKind::Ours},
            {"a reader that shares reading and writing only, as older clients open the list",
             ReaderKind::SharingNoDeletion},
        },
        [](const Reader& row) {
            ScratchFolder scratch;
            const std::string path = scratch.path("update.conf");
            writeBytes(path, recordBytes('a'));
            // The reader keeps the file open until the closer thread resets it after about 300 ms.
            // save runs on this thread in the meantime, so it must either wait for the close or
            // succeed in spite of the reader.
            auto reader = std::make_unique<HeldOpen>(path, row.kind);
            std::thread closer([&reader] {
                ::Sleep(300);
                reader.reset();
            });
            // The closer is joined before the exception leaves. Destroying a joinable std::thread
            // calls std::terminate.
            try {
                save(path, recordBytes('c'));
            } catch (...) {
                closer.join();
                throw;
            }
            closer.join();
            CHECK_EQ(readBytes(path), recordBytes('c'));
            CHECK(namesIn(scratch.path()) == std::vector<std::wstring>{L"update.conf"});
        });

    runner.add("the replace gives up on a reader that keeps the file, which stays as it was", [] {
        ScratchFolder scratch;
        const std::string path = scratch.path("update.conf");
        writeBytes(path, recordBytes('a'));
        // A placeholder, so the error can outlive the reader's scope; the file is read back only
        // after the reader has closed.
        IoError error(0, "", "");
        {
            const HeldOpen reader(path, ReaderKind::SharingNoDeletion);
            error = EXPECT_THROW(IoError, save(path, recordBytes('c')));
        }
        // Either code is accepted for a file another reader keeps open.
        CHECK(error.code() == ERROR_SHARING_VIOLATION || error.code() == ERROR_ACCESS_DENIED);
        CHECK_EQ(readBytes(path), recordBytes('a'));
        CHECK(namesIn(scratch.path()) == std::vector<std::wstring>{L"update.conf"});
    });

    runner.add("a file name of 259 characters saves and loads", [] {
        ScratchFolder scratch;
        // Chooses the name's length so the whole path is exactly 259 characters. For example, a
        // scratch path of 40 characters plus the backslash leaves 218.
        const std::size_t nameLength = 259 - scratch.path().size() - 1;
        // The name must stay within the 255 characters a single path component may have.
        CHECK(nameLength <= 255);
        const std::string path = scratch.path(std::string(nameLength, 'n'));
        CHECK_EQ(path.size(), 259u);
        save(path, recordBytes('a'));
        save(path, recordBytes('b')); // replacing needs the longer temporary name
        CHECK(platform::fileExists(path));
        CHECK_EQ(readWhole(path), recordBytes('b'));
        // One name only: the longer temporary name used while replacing must be gone.
        CHECK_EQ(namesIn(scratch.path()).size(), 1u);
    });

    runner.add("UTF-8 names reach the file system as their characters", [] {
        ScratchFolder scratch;
        makeFolder(scratch.path("Árvíztűrő"));
        const std::string path = scratch.path("Árvíztűrő\\tükör.conf");
        save(path, "12\r\n");
        CHECK(platform::directoryExists(scratch.path("Árvíztűrő")));
        // namesIn gives wide names, so this compares the characters the file system stored, not
        // the UTF-8 bytes.
        CHECK(namesIn(scratch.path("Árvíztűrő")) == std::vector<std::wstring>{L"tükör.conf"});
        CHECK_EQ(readWhole(path), std::string("12\r\n"));
    });
}

// Wine takes long paths as they are; Windows refuses them unless given verbatim.
void addLongPathCases(Runner& runner)
{
    // 300 characters alone put every path in the table over the limit.
    const std::wstring longName(300, L'n');
    runner.table<CallPath>("path form for the file calls",
        {
            {"a path below the limit as it is", L"C:\\Apps\\updater.conf", L""},
            {"a long path verbatim", L"C:\\Apps\\" + longName, L"\\\\?\\C:\\Apps\\" + longName},
            {"a long path with forward slashes", L"C:/Apps/" + longName, L"\\\\?\\C:\\Apps\\" + longName},
            {"a long path on a share", L"\\\\server\\share\\" + longName,
             L"\\\\?\\UNC\\server\\share\\" + longName},
            {"a verbatim path as it is", L"\\\\?\\C:\\Apps\\" + longName, L""},
        },
        [](const CallPath& row) {
            CHECK_EQ(platform::win::fileCallPath(row.path), row.expected.empty() ? row.path : row.expected);
        });
}

} // namespace

// The long-path cases come first, and the other groups follow in turn.
void addFileAccessCases(Runner& runner)
{
    addLongPathCases(runner);
    addExistenceCases(runner);
    addOpenFailureCases(runner);
    addReplaceCases(runner);

    // The case expects the test program to be named WinLayerTest.exe: the path must end in a
    // backslash and that name, and the file must exist.
    runner.add("executablePath names this program", [] {
        const std::string path = platform::executablePath();
        const std::string name = "\\WinLayerTest.exe";
        CHECK(path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0);
        CHECK(platform::fileExists(path));
    });
}

} // namespace wintest
