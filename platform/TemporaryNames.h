#pragma once

#include <string>
#include <string_view>

// The names of the files this program makes beside the files it replaces. Whatever is left
// of them after a crash is found again by these names alone, so that nothing else in a
// folder is ever taken for one of them.
namespace platform {

// 16 lowercase hexadecimal digits, fresh at every call.
std::string randomTag();

// "." + `name` (cut to 200 bytes at a character boundary, for room within the 255 a name
// may have) + "." + `tag` + ".tmp".
std::string temporaryName(std::string_view name, std::string_view tag);

// Whether `candidate` is temporaryName(name, t) for some tag t of 16 hexadecimal digits.
bool isTemporaryNameOf(std::string_view candidate, std::string_view name);

// Whether `candidate` is temporaryName(n, tag) for some name n, or that name + ".old".
bool isTemporaryNameWithTag(std::string_view candidate, std::string_view tag);

// The name of the journal of the replacement set `tag`: ".Updater." + tag + ".journal".
std::string journalName(std::string_view tag);

// The tag of a journal name, or empty when `candidate` is none.
std::string tagOfJournal(std::string_view candidate);

// Whether `candidate` is a temporary name of some journal name.
bool isJournalTemporary(std::string_view candidate);

// The name under which a journal that cannot be read is kept, out of every later update's
// way: journalName(tag) + ".unreadable".
std::string setAsideJournalName(std::string_view tag);

// The file whose lock is the turn of the process that changes a folder's files (FolderTurn).
std::string turnFileName();

// Whether `name` is one this program makes beside the files it replaces: a journal, its
// temporaries, a set-aside journal, the folder's turn file, a temporary file of any name (with ".old" after it or not). A published file
// so named would be taken for one of ours, so none is ever installed.
bool isReservedName(std::string_view name);

// `name` in `folder`, with the system's separator between them.
std::string pathIn(std::string_view folder, std::string_view name);

// Everything before the last separator of `path` ('/' everywhere, '\\' too on Windows) and
// what follows it.
std::string_view folderPartOf(std::string_view path);
std::string_view namePartOf(std::string_view path);

} // namespace platform
