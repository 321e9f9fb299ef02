// The versions the program keeps of files: copies in the version store, each noted
// under the file it was taken of while the store holds it, so that the browser can list
// a file's other versions.
#pragma once

#include <string>
#include <vector>

namespace od {

/// The copy in the store is a version of file.
void noteFileVersion(const std::string& file, const std::string& copy);
/// The copy left the store.
void forgetFileVersion(const std::string& copy);
/// The copies held of file, the oldest first.
std::vector<std::string> otherVersionsOfItemAtPath(const std::string& file);

}  // namespace od
