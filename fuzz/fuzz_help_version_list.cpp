// The manuals server's answers over arbitrary bytes: the version list read against a
// documentation folder holding four of the seven documents (a line is read only for the
// documents the list has, never past its end or after its seventh line, and a document
// that is missing never counts as a new edition), each line's listed size, and the same
// bytes as a download's Content-Disposition and address, whose suggested name must come
// out as one plain file name. A crash, a read outside the data or a name that could leave
// its folder is a finding.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "Controllers/DocumentModel/ODDownloadNames.h"
#include "Controllers/DocumentModel/ODHelpDocuments.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The documents present in the folder, by their place in the list, and their sizes.
constexpr std::size_t kPresent[] = {0, 2, 3, 6};

void prepareDocumentationFolder() {
  static const bool prepared = [] {
    od::fuzz::startCoreOnce();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path data = std::filesystem::path(config ? config : ".").parent_path() / "data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::filesystem::create_directories(od::documentationFolderPath());
    for (std::size_t i : kPresent)
      std::ofstream(od::documentationFolderPath() + "/" + od::helpDocuments()[i].fileName) << std::string(10 + i, 'x');
    return true;
  }();
  (void)prepared;
}

void mustHold(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  prepareDocumentationFolder();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto flags = od::newEditionsFromVersionList(bytes)) {
    std::size_t lines = 0;
    for (std::size_t start = 0; start < bytes.size() && lines < od::kHelpDocumentCount; ++lines) {
      const std::size_t end = bytes.find('\n', start);
      start = end == std::string_view::npos ? bytes.size() : end + 1;
    }
    for (std::size_t i = 0; i < od::kHelpDocumentCount; ++i) {
      const bool present = std::find(std::begin(kPresent), std::end(kPresent), i) != std::end(kPresent);
      // A line the list does not have, or a document that is missing, is no new edition.
      if (i >= lines || !present) mustHold(!(*flags)[i]);
    }
  } else {
    mustHold(bytes.empty());
  }
  for (std::size_t start = 0; start <= bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    if (const auto listed = od::listedDocumentSize(bytes.substr(start, end - start))) mustHold(*listed >= 0);
    start = end + 1;
  }

  const std::size_t half = size / 2;
  const std::string name = od::safeDownloadFileName(od::suggestedDownloadName(bytes.substr(0, half), bytes.substr(half)));
  mustHold(!name.empty() && name.size() <= 200 && name.find_first_of("/\\") == std::string::npos &&
           name.front() != '.' && name.front() != ' ');
  for (const unsigned char c : name) mustHold(c >= 0x20 && c != 0x7f);
  return 0;
}
