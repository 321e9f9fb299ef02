/*
 * Keeps presets as XML property lists, one per file, below the folder given at construction.
 * write, read and exists all reach a file through pathForName, which passes the name through
 * fileNameForName, so the three agree on where a preset lives. write makes the folder on demand
 * through ensureFolder. Listing strips the extension but cannot undo replaced characters: a preset
 * stored as "a/b" is listed as "a_b".
 */
#include "Controllers/ImageWindow/ODToolSettingsPresets.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/PropertyList.h"

namespace od {
namespace {

// A preset holds a few dozen values; a larger file is not one of ours.
constexpr std::size_t kMaxPresetBytes = 1 << 20;

// The strict > leaves out a file named just ".toolsettings", whose preset name would be empty.
bool endsWithExtension(const std::string& name) {
  const std::string suffix = std::string(".") + ODToolSettingsPresets::kExtension;
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string ODToolSettingsPresets::defaultFolder(std::string* error) {
  const std::string base = getSupportFolderURL(1, error);
  // An empty base stays empty instead of becoming "/ToolSettings" at the root of the file system;
  // ensureFolder and toolSettingsArray test for that.
  return base.empty() ? std::string() : base + "/ToolSettings";
}

bool ODToolSettingsPresets::ensureFolder(std::string* error) const {
  std::error_code ec;
  if (folder_.empty()) {
    // A reason already in the string, such as one left by defaultFolder, is kept.
    if (error && error->empty()) *error = "The tool settings folder cannot be found.";
    return false;
  }
  std::filesystem::create_directories(folder_, ec);
  // create_directories returns false for a folder that already exists, so success is judged by ec
  // and a second look.
  if (!ec && std::filesystem::is_directory(folder_, ec)) return true;
  if (error) *error = "The folder " + folder_ + " cannot be created" + (ec ? ": " + ec.message() : std::string()) + ".";
  return false;
}

std::vector<std::string> ODToolSettingsPresets::toolSettingsArray() const {
  std::vector<std::string> names;
  DIR* dir = folder_.empty() ? nullptr : opendir(folder_.c_str());
  if (!dir) return names;
  const std::size_t suffix = std::strlen(kExtension) + 1;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!endsWithExtension(name) || name[0] == '.') continue;
    // Only regular files count: a link or a folder of that name is left out.
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name.substr(0, name.size() - suffix));
  }
  closedir(dir);
  return names;
}

// "../x" first becomes ".._x", then "___x". Different names can share a file ("a/b" and "a_b");
// exists then reports the second as taken.
std::string ODToolSettingsPresets::fileNameForName(const std::string& name) {
  std::string file = name;
  for (char& c : file)
    if (c == '/' || c == '\0') c = '_';
  // A leading dot would hide the file or name the folder itself or its parent.
  for (std::size_t i = 0; i < file.size() && file[i] == '.'; ++i) file[i] = '_';
  return file.empty() ? std::string("_") : file;
}

std::string ODToolSettingsPresets::pathForName(const std::string& name) const {
  return folder_ + "/" + fileNameForName(name) + "." + kExtension;
}

bool ODToolSettingsPresets::exists(const std::string& name) const {
  // lstat does not follow links, so a folder or even a dangling link of that name counts as taken
  // although toolSettingsArray leaves it out.
  struct stat st;
  return lstat(pathForName(name).c_str(), &st) == 0;
}

std::string ODToolSettingsPresets::keepBothName(const std::string& name) const {
  for (long n = 2;; ++n) {
    std::string candidate = name + " " + std::to_string(n);
    if (!exists(candidate)) return candidate;
  }
}

bool ODToolSettingsPresets::write(const std::string& name, const ODOrderedDictionary& record, std::string* error) const {
  if (!ensureFolder(error)) return false;
  const std::vector<std::uint8_t> bytes =
      dataFromPropertyList(PropertyValue(std::make_shared<ODOrderedDictionary>(record)), PropertyListFormat::xml);
  if (!bytes.empty() && replaceFileContents(pathForName(name), bytes.data(), bytes.size(), kOwnPropertyList)) return true;
  if (error) *error = "The tool settings could not be written to " + pathForName(name) + ": " + std::strerror(errno) + ".";
  return false;
}

std::optional<ODOrderedDictionary> ODToolSettingsPresets::read(const std::string& name, std::string* error) const {
  const auto fail = [error](const std::string& why) -> std::optional<ODOrderedDictionary> {
    if (error) *error = why;
    return std::nullopt;
  };
  const std::string path = pathForName(name);
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail("The tool settings \"" + name + "\" no longer exist.");
  struct stat st;
  // The checks use the open descriptor, so they describe the very file that is read, and the size
  // limit comes before the allocation.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::size_t(st.st_size) > kMaxPresetBytes) {
    close(fd);
    return fail("The tool settings \"" + name + "\" are not a tool settings file.");
  }
  std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
  std::size_t got = 0;
  // One read may return less than asked for, so the loop goes on until the buffer is full or a
  // read gives nothing; the buffer is then cut to what arrived.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += std::size_t(n);
  }
  close(fd);
  bytes.resize(got);
  auto plist = propertyListFromData(bytes);
  const ODOrderedDictionary* dictionary = plist ? plist->asDictionary() : nullptr;
  if (!dictionary) return fail("The tool settings \"" + name + "\" are damaged.");
  // The dictionary belongs to plist, which ends here, so the caller gets a copy.
  return *dictionary;
}

}  // namespace od
