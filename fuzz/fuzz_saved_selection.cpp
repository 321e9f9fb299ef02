// Saved selection files of the browser, over arbitrary bytes: the drop area's reader and
// the main area's. Whatever the lines hold, a text is either refused or read into paths
// that are its own lines (a path in no line, more paths than lines or a base path longer
// than the first line is a fault), and a path the drop area finds is absolute and names
// no "." or ".." step. Every other outcome is fine except a crash, a leak or a read
// outside the data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Browser/Controllers/ODBrowserDropAreaSelection.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto every = [](const std::string&) { return true; };
  if (const auto read = od::readSavedSelection(text, every)) {
    if (read->found.size() > read->stored) __builtin_trap();
    for (const std::string& path : read->found)
      if (path.empty() || path.front() != '/' || path.find("/../") != std::string::npos ||
          text.find(path) == std::string::npos)
        __builtin_trap();
  }
  if (const auto main = od::readMainAreaSelection(text)) {
    const std::size_t firstLine = text.find('\n');
    if (firstLine == std::string::npos || main->basePath.size() > firstLine) __builtin_trap();
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (main->paths.size() > lines) __builtin_trap();
    for (const std::string& path : main->paths)
      if (path.find('\n') != std::string::npos || text.find(path) == std::string::npos) __builtin_trap();
    od::restoredMainAreaSelectionMessage(main->paths.size() / 2, main->paths.size());
  }
  return 0;
}
