// Named sets of rename settings, each a 4,072-byte file (tag "ppc ", big-endian
// integers, 256-byte length-prefixed UTF-8 texts) of type 'renx' in the "Rename"
// folder of the user's support folder. Older files without the tag are read in either
// byte order and may end early; the settings they lack keep their values.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace od {

class ODBContextManager;

/// The size of a saved settings file.
inline constexpr std::size_t kRenameSettingsFileSize = 4072;

/// The folder the sets live in; empty when it cannot be had.
std::string renameSettingsFolder();
/// The names of the folder's settings files (folders, hidden files, links and files of
/// another type are left out); none when the folder cannot be had.
std::optional<std::vector<std::string>> listRenameSettingsFiles();
/// Writes the context's rename settings as the named set, replacing a set of that name.
/// False (nothing changed) for a name that is no plain file name, starts with "." or
/// when writing fails.
bool saveRenameSettingsFile(ODBContextManager* context, const std::string& name);
/// Reads the named set into the context's settings; false (nothing changed) when it
/// cannot be read.
bool loadRenameSettingsFile(ODBContextManager* context, const std::string& name);
/// Deletes the named set; a name that does not exist does nothing.
void deleteRenameSettingsFile(const std::string& name);

/// The file's bytes for the context's settings, and the settings read back from bytes
/// (false when the data is too short to hold the fields every file has).
std::vector<unsigned char> encodeRenameSettings(ODBContextManager* context);
bool decodeRenameSettings(ODBContextManager* context, const std::vector<unsigned char>& data);

}  // namespace od
