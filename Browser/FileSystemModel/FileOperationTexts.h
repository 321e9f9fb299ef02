// The localised texts of the file operations: formats in the system's own notation
// ("%@" for a text, "%ld", "%lu", "%d", "%05ld", "%.2f" for numbers), looked up by their
// English text and filled in order.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace od {

using FormatArgument = std::variant<std::string, long long, double>;

/// Fills each conversion of the format in turn with the next argument; "%%" is a
/// percent sign. A conversion without an argument is left out.
std::string fillFormat(std::string_view format, std::initializer_list<FormatArgument> arguments);
/// fillFormat of the translation of the English format.
std::string localizedFormat(std::string_view english, std::initializer_list<FormatArgument> arguments);
/// The translation of an English text.
std::string localized(std::string_view english);

// The path helpers have a namespace of their own so that they never meet another
// library's functions of the same names in the program's link.
namespace paths {
/// The last component of a path ("" for "/").
std::string lastPathComponent(const std::string& path);
/// The folder of a path ("/" for an item at the root).
std::string parentPath(const std::string& path);
/// The folder and the name joined by one slash.
std::string appendPathComponent(const std::string& folder, const std::string& name);
/// The extension of a name (after its last full stop, not a leading one); "" for none.
std::string pathExtension(const std::string& name);
/// The name or path without its extension and that full stop.
std::string deletingPathExtension(const std::string& path);

}  // namespace paths
using paths::appendPathComponent;
using paths::deletingPathExtension;
using paths::lastPathComponent;
using paths::parentPath;
using paths::pathExtension;

}  // namespace od
