#pragma once

#include <string>
#include <unordered_map>
#include <vector>

// The names of the files in a program's folder, found again by a published file's name
// whatever its letter case, as Windows finds them: a published "ED.EXE" replaces an
// installed "Ed.exe", under the installed name, also on a file system that tells letter
// case apart. Names are bytes as the file system has them.
class InstalledNames {
public:
    // Lists the folder; throws platform::IoError when it cannot be listed. For a publication
    // a trusted publisher signed (`signedPublication`), two published names for one file are
    // not as signed.
    explicit InstalledNames(const std::string& folder, bool signedPublication = false);

    // The name under which the published file `published` is installed. Throws UpdateError
    // when two installed files match it, or when another published file already went to
    // that installed name, or when `published` bears a name this program keeps for its own
    // files (UntrustedPublication for a signed publication).
    std::string destinationFor(const std::string& published);

private:
    std::string folder_;
    bool signedPublication_;
    std::unordered_map<std::string, std::vector<std::string>> byFoldedName_;
    std::unordered_map<std::string, std::string> publishedBy_; // folded destination → published name
};

// The key under which names that differ only in letter case meet: the Unicode case folding
// of a UTF-8 name, the ASCII letters lowered in any other.
std::string foldedName(const std::string& name);
