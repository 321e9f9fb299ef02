/*
 * Finds plug-in bundles under one folder, lists the ones of a known kind with menu numbers, and
 * sets aside a bundle whose last run never returned. Loading first examines the run mark, then
 * walks the folder, parses each bundle's property resources, checks its module's symbol table and
 * finally numbers the sorted list. A mark file written before a run and removed after it carries
 * the evidence of a crash from one process to the next. The list, scan root and log sink are
 * process-wide state without locking here.
 */
#include "Effects/PluginHost/PhotoshopPlugins.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kPiPL = 0x5069504Cu;  // 'PiPL'
constexpr std::uint32_t kKeyKind = 0x6B696E64u;
constexpr std::uint32_t kKeyName = 0x6E616D65u;
constexpr std::uint32_t kKeyCategory = 0x63617467u;
constexpr std::uint32_t kKeyIntel64 = 0x6D693634u;
/// A resource map larger than the format allows is not read.
constexpr std::uintmax_t kMaxResourceMapBytes = std::uintmax_t(16) << 20;

// Null until the first plug-in is added and again after a release, so readers test it. Scans
// append to an existing list.
std::unique_ptr<PhotoshopPluginList> gPlugins;
std::function<void(const std::string&)> gLogSink;
// Set by loadPhotoshopPluginsFromFolder before the walk and read by trustedPluginPath, which uses
// the item's parent folder when this is empty.
std::string gScanRoot;

// Needs four readable bytes. They are widened to unsigned before shifting, so a set top bit is
// well defined; FF FF FF FF reads as -1.
std::int32_t readBig32(const unsigned char* p) {
  return std::int32_t(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]);
}

bool validUTF8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the number of continuation bytes, with 9 marking a byte that
    // cannot start a character. 0xE2 shifted right by 4 is 14, so two bytes must follow.
    std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    // C0 and C1 could only begin overlong forms. A sequence cut off by the end fails too: E2 at
    // index 0 of a 2-byte text needs index 2, and 0 + 2 >= 2.
    if (extra == 9 || (extra && c < 0xC2) || i + extra >= s.size() + (extra ? 0 : 1)) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

/// A property's text: its length byte and at most that many of the bytes that follow
/// within the property, up to the first zero byte; none when it is not UTF-8.
std::optional<std::string> propertyText(const unsigned char* data, std::int64_t length) {
  if (length < 1) return std::nullopt;
  // The length byte may claim more than the property holds: a claim of 10 in an 8-byte property
  // yields 7 bytes.
  const std::int64_t count = std::min<std::int64_t>(data[0], length - 1);
  std::string text(reinterpret_cast<const char*>(data + 1), std::size_t(count));
  if (const std::size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  if (!validUTF8(text)) return std::nullopt;
  return text;
}

// Trailing slashes go first because filename() of a path ending in one is empty; "/p/A.plugin/"
// gives "A.plugin".
std::string fileNameOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return fs::path(p).filename().string();
}

/// Whether the item belongs to the user and no one else may write it.
bool privateToUser(const struct stat& info) {
  return info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

// Returns the resolved path, or an empty string when the item cannot be resolved, lies outside the
// scan root, or fails the owner and mode test at any level from the item up to the root.
std::string trustedPluginPath(const std::string& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  if (error) return {};
  // The root is resolved as well, so that the text comparison below is between two paths free of
  // links.
  const fs::path root = fs::canonical(gScanRoot.empty() ? fs::path(path).parent_path().string() : gScanRoot, error);
  if (error) return {};
  const std::string realText = real.string(), rootText = root.string();
  // The added slash keeps "/a/Plug-ins2/x" from counting as inside "/a/Plug-ins"; the root itself
  // is admitted by the first test.
  if (realText != rootText && realText.compare(0, rootText.size() + 1, rootText + "/") != 0) {
    pluginHostLog("Plug-in item \"" + path + "\" lies outside the plug-ins folder; skipped.");
    return {};
  }
  // Each parent is tested too, since whoever can write to a folder can replace what is in it. The
  // walk includes the root.
  for (fs::path p = real;; p = p.parent_path()) {
    struct stat info {};
    if (::stat(p.c_str(), &info) != 0 || !privateToUser(info)) {
      pluginHostLog("Plug-in item \"" + p.string() + "\" may be written by others or belongs to another user; skipped.");
      return {};
    }
    if (p == root || p == p.parent_path()) break;
  }
  return realText;
}

namespace {

/// The first regular file of the folder whose name ends in the extension, by name.
std::string firstFileWithExtension(const fs::path& folder, const std::string& extension) {
  std::error_code error;
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The name must be longer than the extension, so a file called just ".rsrc" does not match.
    if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
      names.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting makes the choice the same on every scan.
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : names.front();
}

/// The bundle's resource map read whole; null when it cannot be read or parsed.
ResourceForkMap* readBundleResourceMap(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  // Rejecting the size before allocating bounds the memory used and keeps the later cast to UInt32
  // from losing bits.
  if (error || size == 0 || size > kMaxResourceMapBytes) return nullptr;
  void* block = newSizedBlock(size);
  if (!block) return nullptr;
  UserFileInput in(path, std::ios::binary);
  if (!in.read(static_cast<char*>(block), std::streamsize(size))) {
    freeSizedBlockRaw(&block);
    return nullptr;
  }
  ResourceForkMap* map = nullptr;
  if (parseResourceForkBlock(block, UInt32(size), &map, false, false) != 0) return nullptr;
  return map;
}

void addToList(ODPhotoShopPluginPtr plugin) {
  if (!gPlugins) gPlugins = std::make_unique<PhotoshopPluginList>();
  gPlugins->push_back(std::move(plugin));
  // The comparison sorts file names in descending order. Stability matters because plug-ins of one
  // bundle compare equal and must keep the order of their resources.
  std::stable_sort(gPlugins->begin(), gPlugins->end(), [](const ODPhotoShopPluginPtr& a, const ODPhotoShopPluginPtr& b) {
    return fileNameOf(a->bundleUrl()) > fileNameOf(b->bundleUrl());
  });
}

bool isBundleFolder(const fs::path& folder) {
  std::error_code error;
  return fs::is_directory(folder / "Contents", error);
}

void numberList() {
  if (!gPlugins) return;
  // Numbers follow list positions, so they are given out after the scan, when sorting is over;
  // loading again renumbers the plug-ins already listed.
  std::int32_t number = kFirstPluginMenuCommand;
  for (const ODPhotoShopPluginPtr& plugin : *gPlugins) plugin->setMenuCommandID(number++);
}

}  // namespace

// Reads big-endian data: an 8-byte header with version and count, then properties of a 16-byte
// header (key at 4, length at 12) and a padded value. Missing or refused data still yields a
// plug-in, with resource type 0 and the bundle's file name.
std::shared_ptr<ODPhotoShopPlugin> ODPhotoShopPlugin::initWithBundleURL(const std::string& bundleUrl,
                                                                        const void* piplData, std::size_t length) {
  std::shared_ptr<ODPhotoShopPlugin> plugin(new ODPhotoShopPlugin());
  plugin->bundleUrl_ = bundleUrl;
  // A bundle folder carries no file type of its own on this system.
  plugin->resourceType_ = 0;
  const auto* data = static_cast<const unsigned char*>(piplData);
  if (data && length >= 8) {
    const std::int32_t version = readBig32(data), count = readBig32(data + 4);
    if (version >= 0 && count > 0) {
      std::uint64_t position = 8;
      // The count comes from the data, so the loop also requires a whole property header to
      // remain.
      for (std::int32_t read = 0; read < count && position + 16 <= length; ++read) {
        const unsigned char* header = data + position;
        const std::uint32_t key = std::uint32_t(readBig32(header + 4));
        const std::int64_t propertyLength = std::max<std::int32_t>(readBig32(header + 12), 0);
        const std::uint64_t end = position + 16;
        // Values are padded to a multiple of four: a length of 5 advances by 8, a length of 8 by
        // 8.
        const std::uint64_t padded = (std::uint64_t(propertyLength) + 3) & ~std::uint64_t(3);
        // A value running past the end is ignored, and the advance below then takes position
        // beyond length, which ends the loop.
        if (end + std::uint64_t(propertyLength) <= length) {
          const unsigned char* value = data + end;
          if (key == kKeyKind && propertyLength >= 4) plugin->resourceType_ = std::uint32_t(readBig32(value));
          else if (key == kKeyName) plugin->name_ = propertyText(value, propertyLength).value_or("");
          else if (key == kKeyCategory) plugin->category_ = propertyText(value, propertyLength);
          else if (key == kKeyIntel64) {
            // The key's presence alone marks the architecture; unreadable text leaves the entry
            // name unset, and the scan falls back to its default names.
            plugin->isIntel_ = true;
            plugin->entryPointName_ = propertyText(value, propertyLength);
          }
        }
        position = end + padded;
      }
    }
  }
  // Covers a name property that is absent, empty or not valid UTF-8.
  if (plugin->name_.empty()) plugin->name_ = fileNameOf(bundleUrl);
  return plugin;
}

std::string photoshopPluginsFolder() { return getSupportFolderURL(4); }

// Lists one entry per accepted property resource, so a bundle with three of them can appear three
// times, each sharing the same bundle and module path.
void scanPhotoshopPluginBundle(const std::string& bundle) {
  const std::string name = fileNameOf(bundle);
  pluginHostLog(name);
  const fs::path contents = fs::path(bundle) / "Contents";
  const std::string mapPath = firstFileWithExtension(contents / "Resources", ".rsrc");
  // The check climbs from the map file to the scan root, so it covers the bundle and its inner
  // folders as well.
  if (mapPath.empty() || trustedPluginPath(mapPath).empty()) return;
  ResourceForkMap* map = readBundleResourceMap(mapPath);
  if (!map) return;
  const std::string code = firstFileWithExtension(contents / "Linux", ".so");
  const SInt64 count = countResourcesOfType(map, kPiPL);
  // Resource indexes start at 1.
  for (SInt64 index = 1; index <= count; ++index) {
    Handle resource = getIndexedResourceFromMap(map, kPiPL, index);
    ODPhotoShopPluginPtr plugin;
    if (resource) {
      // The parser reads through the raw pointer, so the block must not move meanwhile. It copies
      // the texts it keeps, which lets the handle be disposed of straight afterwards.
      HLock(resource);
      plugin = ODPhotoShopPlugin::initWithBundleURL(bundle, *resource, std::size_t(GetHandleSize(resource)));
      HUnlock(resource);
      DisposeHandle(resource);
    }
    if (!plugin || !plugin->isIntel()) {
      pluginHostLog("Plug-in \"" + name +
                    "\" does not support current architecture (Intel 64 bit). Please contact the plug-in "
                    "manufacturer for an updated plugin.");
      continue;
    }
    plugin->setModi(14);
    const std::uint32_t kind = plugin->resourceType();
    if (kind != kPluginKindFilter && kind != kPluginKindAcquire && kind != kPluginKindExport) {
      pluginHostLog("Plug-in \"" + name + "\" is not a filter plugin.");
      continue;
    }
    plugin->setCodePath(code);
    // Listed either way, so that the menu can say why one cannot be used.
    const std::optional<std::string>& entry = plugin->entryPointName();
    // Without a declared entry either default name will do; the message below quotes the last
    // candidate, here "PluginMain".
    const std::vector<std::string> names =
        entry && !entry->empty() ? std::vector<std::string>{*entry} : std::vector<std::string>{"main", "PluginMain"};
    if (code.empty())
      plugin->setUnusableReason("its bundle holds no module for this system");
    else if (!moduleExportsSymbol(code, names))
      plugin->setUnusableReason("its module has no entry \u201C" + names.back() + "\u201D");
    if (!plugin->unusableReason().empty())
      pluginHostLog("Plug-in \"" + name + "\" cannot be used: " + plugin->unusableReason());
    addToList(std::move(plugin));
  }
  disposeResourceForkMap(&map);
}

void scanPhotoshopPluginFolder(const std::string& folder, int depth) {
  std::error_code error;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  // Sorted so that bundles are visited and logged in the same order on each scan.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    std::error_code statError;
    if (!fs::is_directory(entry, statError)) continue;  // follows links; missing targets are skipped
    // A link can point anywhere, so its target must lie under the scan root and pass the owner
    // test before it is followed.
    if (fs::is_symlink(entry, statError) && trustedPluginPath(entry.string()).empty()) continue;
    // A bundle is not searched for nested ones. The depth limit ends the recursion when a link
    // leads back to a folder above it: starting from 0, the deepest folder listed is at depth 10.
    if (isBundleFolder(entry)) scanPhotoshopPluginBundle(entry.string());
    else if (depth <= 9) scanPhotoshopPluginFolder(entry.string(), depth + 1);
  }
}

void loadPhotoshopPluginsFromFolder(const std::string& folder) {
  if (folder.empty()) return;
  // Must precede the walk, because trustedPluginPath measures each item against this root.
  gScanRoot = folder;
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0 && privateToUser(info)) scanPhotoshopPluginFolder(folder, 0);
  else pluginHostLog("Plug-ins folder \"" + folder + "\" may be written by others; no plug-in is loaded.");
  numberList();
}

// ---- Entries --------------------------------------------------------------------------------

bool moduleExportsSymbol(const std::string& path, const std::vector<std::string>& names) {
  // Reads the module as plain data instead of loading it, so none of its code runs while the list
  // is built. True means that the dynamic symbol table defines a function with one of the names.
  std::error_code error;
  const auto size = fs::file_size(path, error);
  // A module of more than 256 MiB is not read for its headers.
  if (error || size < 64 || size > (std::uintmax_t(256) << 20)) return false;
  UserFileInput in(path, std::ios::binary);
  std::vector<std::uint8_t> file(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(file.data()), std::streamsize(size))) return false;
  const auto u16 = [&](std::uint64_t at) {
    std::uint16_t v;
    // Copied because an offset in the file need not be aligned; the caller has to check the range
    // first.
    std::memcpy(&v, file.data() + at, 2);
    return v;
  };
  const auto u32 = [&](std::uint64_t at) {
    std::uint32_t v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  const auto u64 = [&](std::uint64_t at) {
    std::uint64_t v;
    std::memcpy(&v, file.data() + at, 8);
    return v;
  };
  // Whether [offset, offset + length) lies in the file.
  const auto inside = [&](std::uint64_t offset, std::uint64_t length) {
    // Subtracting avoids a wrapped sum: offset 2^64 - 8 plus length 16 would come to 8 and seem to
    // fit.
    return offset <= file.size() && length <= file.size() - offset;
  };
  // Class 2 is 64-bit and data encoding 1 is little-endian; the field offsets used below hold for
  // the 64-bit layout. The 64-byte minimum above covers the whole ELF header.
  if (std::memcmp(file.data(), "\x7F" "ELF", 4) != 0 || file[4] != 2 || file[5] != 1) return false;
  const std::uint64_t sections = u64(0x28);
  const std::uint16_t entrySize = u16(0x3A), count = u16(0x3C);
  // With entries of at least 64 bytes inside the file, each section header field read below is in
  // range.
  if (entrySize < 64 || !inside(sections, std::uint64_t(entrySize) * count)) return false;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint64_t header = sections + std::uint64_t(i) * entrySize;
    if (u32(header + 4) != 11) continue;  // SHT_DYNSYM
    const std::uint64_t symbols = u64(header + 0x18), symbolsSize = u64(header + 0x20);
    const std::uint32_t link = u32(header + 0x28);
    // The link field is the index of the section holding the symbol names, so it is checked before
    // it is used to find that header.
    if (link >= count || !inside(symbols, symbolsSize)) return false;
    const std::uint64_t strings = u64(sections + std::uint64_t(link) * entrySize + 0x18);
    const std::uint64_t stringsSize = u64(sections + std::uint64_t(link) * entrySize + 0x20);
    if (!inside(strings, stringsSize)) return false;
    // A 64-bit symbol entry takes 24 bytes; a partial one at the end is left out.
    for (std::uint64_t symbol = symbols; symbol + 24 <= symbols + symbolsSize; symbol += 24) {
      const std::uint32_t nameAt = u32(symbol);
      const std::uint16_t sectionIndex = u16(symbol + 6);
      const std::uint8_t type = file[symbol + 4] & 0xF;
      // Section index 0 marks a symbol the module imports, which is no entry point of its own.
      if (sectionIndex == 0 || type != 2 || nameAt >= stringsSize) continue;  // defined functions only
      const char* text = reinterpret_cast<const char*>(file.data() + strings + nameAt);
      const std::size_t length = strnlen(text, std::size_t(stringsSize - nameAt));
      if (length == std::size_t(stringsSize - nameAt)) continue;  // not ended within the table
      for (const std::string& name : names)
        if (name.size() == length && std::memcmp(text, name.data(), length) == 0) return true;
    }
  }
  return false;
}

// ---- Run marks -------------------------------------------------------------------------------

std::string processStartTime(long pid) {
  if (pid <= 0) return {};
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return {};
  // After the name, which is in parentheses and may hold anything, fields 3 on.
  const auto close = text.rfind(')');
  // The search ran from the right because the process name may itself contain ")".
  if (close == std::string::npos) return {};
  std::istringstream fields(text.substr(close + 1));
  std::string state, started;
  if (!(fields >> state) || state == "Z" || state == "X") return {};  // ended, not yet reaped
  // The state was field 3, so this reads on from field 4 and leaves field 22, the start time in
  // clock ticks since boot, in started.
  for (int field = 4; field <= 22; ++field)
    if (!(fields >> started)) return {};
  return started.find_first_not_of("0123456789") == std::string::npos ? started : std::string();
}

namespace {

std::optional<SetAsidePlugin> gSetAside;

// A sibling of the plug-ins folder, so a bundle moved there is no longer found by the scan.
fs::path besidePluginsFolder(const char* name) {
  return fs::path(photoshopPluginsFolder()).parent_path() / name;
}

struct RunMark {
  long pid = 0;
  std::string started;  // the process's start time, as processStartTime gave it; empty in an older mark
  std::string bundle, name;
};

/// Whether the mark's process still runs: the same number, started at the same time (a
/// number the system handed out again to some other process has another start time).
/// Whichever of the program's executables marked it (the interface, the command line, an
/// installed copy) does not matter. An older mark, without the start time, counts as live
/// while a process of that number runs one of the program's executables.
bool markedRunUnderWay(const RunMark& mark) {
  // A mark with this process's own number is not treated as a live run, so a leftover whose number
  // was handed out again to this process does not hide a crash.
  if (mark.pid <= 0 || mark.pid == long(::getpid())) return false;
  const std::string started = processStartTime(mark.pid);
  if (started.empty()) return false;
  // A mark of "4210 88123" is over when process 4210 now reports start time 90555.
  if (!mark.started.empty()) return started == mark.started;
  std::error_code error;
  const auto other = fs::read_symlink("/proc/" + std::to_string(mark.pid) + "/exe", error);
  if (error) return false;
  const auto self = fs::read_symlink("/proc/self/exe", error);
  if (error) return false;
  const std::string name = other.filename().string();
  return other == self || name == "ordalith" || name == "ordalith-app";
}

/// The mark's three lines (the first the process's number and start time); a mark cut
/// short or longer than a few paths reads as none.
std::optional<RunMark> readRunMark(const std::string& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error || size > 65536) return std::nullopt;
  UserFileInput in(path);
  RunMark mark;
  std::string process;
  if (!std::getline(in, process) || !std::getline(in, mark.bundle) || !std::getline(in, mark.name)) return std::nullopt;
  char* end = nullptr;
  // "4210 88123" gives pid 4210 and started "88123"; "4210" alone leaves started empty. Text
  // without a number gives 0, which markedRunUnderWay rejects.
  mark.pid = std::strtol(process.c_str(), &end, 10);
  while (*end == ' ') ++end;
  mark.started = end;
  return mark;
}

}  // namespace

std::string pluginRunMarkPath() { return besidePluginsFolder("Plug-in.running").string(); }
std::string disabledPluginsFolder() { return besidePluginsFolder("Plug-ins (Disabled)").string(); }

namespace {

struct RunSafeguard {
  std::function<bool()> before;
  std::function<void()> after;
};
RunSafeguard& runSafeguard() {
  static RunSafeguard safeguard;
  return safeguard;
}

}  // namespace

void setPluginRunSafeguard(std::function<bool()> before, std::function<void()> after) {
  runSafeguard() = RunSafeguard{std::move(before), std::move(after)};
}

// With no safeguard set, the run may go ahead.
bool pluginRunMayGo() { return !runSafeguard().before || runSafeguard().before(); }

bool beginPluginRunMark(const ODPhotoShopPlugin& plugin, const std::string& markPath) {
  // One line each: a bundle or name holding a line break is cut there.
  const auto line = [](std::string text) {
    text = text.substr(0, text.find('\n'));
    return text + "\n";
  };
  // Writes the three lines in the order readRunMark takes them. The mark must be in place before
  // the plug-in's code is entered, since one left behind is what shows that the run did not
  // return.
  const long pid = long(::getpid());
  const std::string text =
      std::to_string(pid) + " " + processStartTime(pid) + "\n" + line(plugin.bundleUrl()) + line(plugin.name());
  return replaceFileContents(markPath, text.data(), text.size(), kOwnNumberedLines);
}

void endPluginRunMark(const std::string& markPath) {
  // The safeguard's closing function runs whatever the mark turns out to hold.
  if (runSafeguard().after) runSafeguard().after();
  const auto mark = readRunMark(markPath);
  // A mark written by another process stays, as that process's run may still be going.
  if (!mark || mark->pid != long(::getpid())) return;
  std::error_code error;
  fs::remove(markPath, error);
}

std::optional<SetAsidePlugin> setAsideCrashedPlugin(const std::string& pluginsFolder, const std::string& markPath,
                                                    const std::string& disabledFolder) {
  // Returns nothing when there is no mark, its run is still going, or it names no bundle.
  // Otherwise the plug-in is reported, with movedTo empty if the bundle stayed where it was.
  std::error_code error;
  if (!fs::exists(markPath, error)) return std::nullopt;
  const auto mark = readRunMark(markPath);
  if (mark && markedRunUnderWay(*mark)) return std::nullopt;  // that run is still under way
  // Removed before the move is tried, so a bundle that cannot be moved is not reported again from
  // the same mark.
  fs::remove(markPath, error);
  if (!mark || mark->bundle.empty()) return std::nullopt;
  SetAsidePlugin aside{mark->name.empty() ? fileNameOf(mark->bundle) : mark->name, mark->bundle, {}};
  // Only a bundle inside the plug-ins folder is moved: the mark is a file anyone with the
  // user's rights could have written.
  const fs::path root = fs::canonical(pluginsFolder, error);
  if (error) return aside;
  // The weak form also accepts a path whose bundle is gone; is_directory then turns it down. The
  // link test needs the path as marked, because this one is already resolved.
  const fs::path bundle = fs::weakly_canonical(mark->bundle, error);
  const std::string rootText = root.string() + "/";
  if (error || bundle.string().compare(0, rootText.size(), rootText) != 0 || !fs::is_directory(bundle, error) ||
      fs::is_symlink(mark->bundle, error))
    return aside;
  fs::create_directories(disabledFolder, error);
  if (error) return aside;
  const std::string stem = bundle.stem().string(), extension = bundle.extension().string();
  // If "Blur.plugin" is taken, "Blur 2.plugin" is tried, and so on up to 999.
  for (int n = 1; n < 1000; ++n) {
    const fs::path target =
        fs::path(disabledFolder) / (n == 1 ? bundle.filename().string() : stem + " " + std::to_string(n) + extension);
    if (fs::exists(target, error)) continue;
    // One rename is attempted. It does not copy, so it fails if the folders are on different file
    // systems, and movedTo then stays empty.
    fs::rename(bundle, target, error);
    if (!error) aside.movedTo = target.string();
    break;
  }
  pluginHostLog("The plug-in \"" + aside.name + "\" did not return from its last run" +
                (aside.movedTo.empty() ? std::string("; its bundle could not be moved") : "; moved to \"" + aside.movedTo + "\""));
  return aside;
}

std::optional<SetAsidePlugin> takeSetAsidePlugin() {
  std::optional<SetAsidePlugin> aside;
  // The swap empties the stored report, so it is handed out once.
  aside.swap(gSetAside);
  return aside;
}

void loadPhotoshopPlugins() {
  // Before the scan: a module set aside is not listed.
  if (auto aside = setAsideCrashedPlugin(photoshopPluginsFolder(), pluginRunMarkPath(), disabledPluginsFolder()))
    gSetAside = std::move(aside);
  loadPhotoshopPluginsFromFolder(photoshopPluginsFolder());
}

void releasePhotoshopPluginList() { gPlugins.reset(); }

// The pointer is valid until the list is released.
const PhotoshopPluginList* photoshopPluginList() { return gPlugins.get(); }

ODPhotoShopPluginPtr findPhotoshopPluginByMenuCommand(std::int32_t command) {
  if (!gPlugins) return nullptr;
  for (const ODPhotoShopPluginPtr& plugin : *gPlugins)
    if (plugin->menuCommandID() == command) return plugin;
  return nullptr;
}

void enumeratePhotoshopPluginsOfType(std::uint32_t kind,
                                     const std::function<void(const ODPhotoShopPlugin& plugin, bool* stop)>& block) {
  if (!gPlugins || !block) return;
  bool stop = false;
  // The block must not release or extend the list, because this loop holds iterators into it.
  for (const ODPhotoShopPluginPtr& plugin : *gPlugins) {
    if (plugin->resourceType() != kind) continue;
    block(*plugin, &stop);
    if (stop) return;
  }
}

void pluginHostLog(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  // The sink receives the line without the newline that standard error gets; an empty function
  // switches it off.
  if (gLogSink) gLogSink(line);
}

void setPluginHostLogSink(std::function<void(const std::string&)> sink) { gLogSink = std::move(sink); }

}  // namespace od
