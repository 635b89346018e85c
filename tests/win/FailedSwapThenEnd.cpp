// Replaces "a.exe" and "b.dll" of its current folder together while a reader holds
// "b.dll", so that the second swap fails and the set undoes the first; then the process
// ends at once, before the set can tidy up, as a process killed at that moment would.
// Exit codes: 3 the swap failed and was undone, 1 the commit went through, 2 anything else.
#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "platform/ReplacementSet.h"
#include "platform/win/WideText.h"
#include "platform/win/Win32.h"
#include "tests/win/Scratch.h"

#include <utility>

int main()
{
    wchar_t current[MAX_PATH + 1];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH + 1, current);
    if (length == 0 || length > MAX_PATH)
        return 2;
    const std::string folder = platform::win::utf8FromWide(current);
    try {
        platform::ReplacementSet set(folder);
        for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"a.exe", "new a, longer"},
                                          std::pair<std::string, std::string>{"b.dll", "new b"}}) {
            const std::string path = folder + "\\" + name;
            platform::ReplacingFile file(path, std::nullopt, set.stagingPathFor(path));
            file.write(bytes.data(), bytes.size());
            set.add(file);
        }
        const wintest::ForeignReader reader(folder + "\\b.dll");
        try {
            set.commit();
        } catch (const platform::IoError&) {
            ::TerminateProcess(::GetCurrentProcess(), 3);
        }
        return 1;
    } catch (...) {
        return 2;
    }
}
