/*
 * Turns what a server says about a download into a path on disk and moves the finished file there.
 * The raw suggestion may still hold separators or control characters; it is cleaned only when a
 * free path is built from it. Placing a file builds that path anew on each attempt and lets the
 * rename itself decide whether the name is still free. No state is kept between calls.
 */
#include "Controllers/DocumentModel/ODDownloadNames.h"

#include <fcntl.h>
#include <stdio.h>

#include <cctype>
#include <cerrno>
#include <filesystem>

#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Shared/PhotoServices/ODDPhotoManager.h"

namespace od {

std::string suggestedDownloadName(std::string_view contentDisposition, std::string_view url) {
  // Content-Disposition: attachment; filename="photo.jpg"
  const std::size_t key = contentDisposition.find("filename=");
  if (key != std::string_view::npos) {
    std::string_view value = contentDisposition.substr(key + 9);
    if (!value.empty() && value.front() == '"') {
      value.remove_prefix(1);
      // With no closing quote, find gives npos and substr keeps the whole rest.
      value = value.substr(0, value.find('"'));
    } else {
      value = value.substr(0, value.find(';'));
    }
    if (!value.empty()) return std::string(value);
  }
  std::string_view path = url;
  if (const std::size_t scheme = path.find("://"); scheme != std::string_view::npos) path.remove_prefix(scheme + 3);
  path = path.substr(0, path.find_first_of("?#"));
  const std::size_t slash = path.find('/');
  if (slash == std::string_view::npos) return std::string();
  path.remove_prefix(slash);
  // Decoded after the last segment is cut, so an escaped slash can bring a separator back:
  // "a%2Fb.jpg" becomes "a/b.jpg", which safeDownloadFileName reduces to "b.jpg".
  return percentUnescaped(std::string(path.substr(path.rfind('/') + 1)));
}

std::string safeDownloadFileName(std::string_view suggested) {
  const std::size_t last = suggested.find_last_of("/\\");
  if (last != std::string_view::npos) suggested.remove_prefix(last + 1);
  std::string name;
  name.reserve(suggested.size());
  for (char c : suggested)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name.push_back(c);
  // A file name of one folder is at most 255 bytes; the counter needs room too. The end
  // (with the extension) is kept, starting on a whole UTF-8 character.
  if (name.size() > 200) {
    // For 250 bytes the cut starts at 50 and moves on past continuation bytes (10xxxxxx), so
    // slightly fewer than 200 may remain.
    std::size_t cut = name.size() - 200;
    while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) ++cut;
    name.erase(0, cut);
  }
  // Leading dots and blanks go after the cut too: what is left is never a hidden file.
  name = withoutHiddenNameMarks(name);
  return name.empty() ? std::string("download") : name;
}

std::string defaultDownloadsFolder() {
  const std::string downloads = xdgUserDirectory("XDG_DOWNLOAD_DIR", "Downloads");
  std::error_code ec;
  if (!downloads.empty() && std::filesystem::is_directory(downloads, ec)) return downloads;
  const std::string desktop = xdgUserDirectory("XDG_DESKTOP_DIR", "Desktop");
  if (!desktop.empty() && std::filesystem::is_directory(desktop, ec)) return desktop;
  // Neither exists yet: the Downloads folder is made.
  if (!downloads.empty() && std::filesystem::create_directories(downloads, ec)) return downloads;
  return downloads;
}

std::string freeDownloadPath(const std::string& folder, std::string_view suggested) {
  return makeUniqueFileURL(folder + "/" + safeDownloadFileName(suggested));
}

std::string placeDownloadedFile(const std::string& finished, const std::string& folder, std::string_view suggested) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = freeDownloadPath(folder, suggested);
    // The check for a free name and this move are separate steps; RENAME_NOREPLACE makes the
    // kernel refuse with EEXIST if the name was taken in between.
    if (renameat2(AT_FDCWD, finished.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return path;
    // Another name would not cure other errors, such as EXDEV for a folder on another file system.
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

}  // namespace od
