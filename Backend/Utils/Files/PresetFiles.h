// Preset files kept in the user's Ordalith folder ($XDG_DATA_HOME/Ordalith/<folder>):
// read whole with a size limit, and written beside the target then renamed over it, so
// that a failed or interrupted write never leaves a cut or emptied file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace od {

/// The subfolder of the user's Ordalith folder, created with its parents; empty on
/// failure, with a message naming the folder in *error.
std::string presetsFolderPath(const std::string& subfolder, std::string* error = nullptr);
/// Where the file would lie, without creating anything; empty when the user's folder
/// cannot be named.
std::string presetFilePath(const std::string& subfolder, const std::string& name);
/// The whole file; none when it is missing, unreadable, not a regular file or larger
/// than maxBytes.
std::optional<std::vector<std::uint8_t>> readPresetFile(const std::string& path, std::size_t maxBytes);
/// Writes the bytes to a temporary beside the path, flushes it and renames it over the
/// path. False with a message naming the path in *error; the old file then stays.
bool writePresetFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                               std::string* error = nullptr);
/// The same for a new file: it is linked into place only when the path is still free,
/// never over a file that appeared meanwhile (then false with *taken set).
bool writeNewPresetFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error,
                                  bool* taken);
/// The file of the program's Resources folder; empty when there is none.
std::string resourcesFilePath(const std::string& name);
/// The file of a folder of the Resources folder ("Images"); empty when there is none.
std::string resourcesFilePath(const std::string& folder, const std::string& name);

}  // namespace od
