/*
 * Turns a context's rename options into a fixed-layout byte block and back, and keeps such blocks
 * as named files in one folder. A single table of fields drives both directions:
 * encodeRenameSettings walks it to append bytes, decodeRenameSettings walks it with a running
 * offset, so the table's order is the file format. Saving encodes first, then writes and renames;
 * loading reads a bounded block and hands it to the decoder, which checks the length before it
 * sets anything. Functions that take a set name check it before they build a path from it.
 */
#include "Backend/Shared/Batch/RenameSettingsFiles.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

namespace fs = std::filesystem;

constexpr OSType kRenameSettingsType = 0x72656E78;  // 'renx'
// Bounds both the bytes loadRenameSettingsFile reads and those the decoder copies. Bytes beyond it
// are ignored, which lies well past the 4,072 the table covers.
constexpr std::size_t kRenameSettingsReadLimit = 10240;
// One length byte plus up to 255 bytes of text, the size of a Str255, which decodeRenameSettings
// fills by copying a whole field.
constexpr std::size_t kRenameTextField = 256;

enum class SettingKind { param, integer, boolean, text };

// Table order gives the offsets, so a field added in the middle would shift everything behind it
// in existing files. A new one belongs at the end with a new group number, and
// kRenameSettingsFileSize has to grow by its size.
struct SettingsField {
  // Decides which members count: a param field uses get and set and has a null key, the other
  // three kinds use key and have null accessors.
  SettingKind kind;
  const char* key;  // the standard-defaults key (integer, boolean and text fields)
  SInt32 (*get)(const T_ParameterRec*);
  void (*set)(T_ParameterRec*, SInt32);
  /// Fields after the ones every file holds: 0 always read, else the group read as a
  /// whole when the file reaches its first field.
  int group;
};

constexpr SettingsField settingsParam(SInt32 (*get)(const T_ParameterRec*), void (*set)(T_ParameterRec*, SInt32),
                              int group = 0) {
  return {SettingKind::param, nullptr, get, set, group};
}
constexpr SettingsField settingsKeyed(SettingKind kind, const char* key, int group = 0) { return {kind, key, nullptr, nullptr, group}; }

// Pastes the name onto getParam and setParam: RenameUNIX becomes getParamRenameUNIX and
// setParamRenameUNIX. __VA_OPT__ adds the comma only when a group is given, so without one the
// default group 0 applies.
#define OD_RENAME_PARAM(name, ...) settingsParam(getParam##name, setParam##name __VA_OPT__(, ) __VA_ARGS__)

// The fields in the file's order (the tag comes first in tagged files).
const SettingsField kRenameSettingsFields[] = {
    OD_RENAME_PARAM(RenameChangeIndex),
    OD_RENAME_PARAM(RenameAddIndex),
    OD_RENAME_PARAM(RenameIndexOffset),
    OD_RENAME_PARAM(RenameIndexDigits),
    OD_RENAME_PARAM(RenameIndexStep),
    OD_RENAME_PARAM(RenameAddIndexPosition),
    OD_RENAME_PARAM(RenameRemoveExistingIndex),
    OD_RENAME_PARAM(RenameSubtractIndex),
    OD_RENAME_PARAM(RenameIndexInsertSeparator),
    OD_RENAME_PARAM(RenameAddIndexPosition),
    settingsKeyed(SettingKind::text, "ODRenameSeparator"),
    OD_RENAME_PARAM(RenameIndexResetDate),
    OD_RENAME_PARAM(RenameRemoveIndexWhere),
    OD_RENAME_PARAM(RenameChangeName),
    settingsKeyed(SettingKind::text, "ODRenNameStr"),
    OD_RENAME_PARAM(RenameAddBeforeName),
    settingsKeyed(SettingKind::text, "ODRenameBefore"),
    OD_RENAME_PARAM(RenameAddAfterName),
    settingsKeyed(SettingKind::text, "ODRenameAfter"),
    OD_RENAME_PARAM(RenameAddDate),
    OD_RENAME_PARAM(RenameAddDateKindFirst),
    settingsKeyed(SettingKind::text, "ODRenDateStr"),
    OD_RENAME_PARAM(RenameAddDateWhereFirst),
    OD_RENAME_PARAM(RenameAddDateWithSpace),
    settingsKeyed(SettingKind::text, "ODDateFormat"),
    OD_RENAME_PARAM(RenameUNIX),
    OD_RENAME_PARAM(RenameMacOS89),
    OD_RENAME_PARAM(RenameWindows),
    OD_RENAME_PARAM(RenameUppercase),
    OD_RENAME_PARAM(RenameLowercase),
    OD_RENAME_PARAM(RenameFirstCharUppercase),
    OD_RENAME_PARAM(RenameWordCase),
    OD_RENAME_PARAM(RenameRemoveText),
    settingsKeyed(SettingKind::text, "ODRenameRemove"),
    OD_RENAME_PARAM(RenameChangeExtension),
    settingsKeyed(SettingKind::text, "ODRenEndungStr"),
    OD_RENAME_PARAM(RenameChangeExtensionFirst),
    OD_RENAME_PARAM(RenameAddTimecode),
    OD_RENAME_PARAM(RenameFilesFolders),
    OD_RENAME_PARAM(RenameReplace),
    settingsKeyed(SettingKind::text, "ODRenameFind"),
    settingsKeyed(SettingKind::text, "ODRenameReplace"),
    OD_RENAME_PARAM(RenameUNIXUpLo),
    // Older files may end anywhere from here on.
    OD_RENAME_PARAM(RenameIndexResetTime, 1),
    OD_RENAME_PARAM(RenameIndexRemoveMoreDigits, 2),
    OD_RENAME_PARAM(RenameRemoveBegin, 3),
    OD_RENAME_PARAM(RenameRemoveEnd, 4),
    OD_RENAME_PARAM(RenameRemoveBegin1, 5),
    OD_RENAME_PARAM(RenameRemoveBegin2, 6),
    OD_RENAME_PARAM(RenameRemoveEnd1, 7),
    OD_RENAME_PARAM(RenameRemoveEnd2, 8),
    OD_RENAME_PARAM(RenameTitelCase, 9),
    OD_RENAME_PARAM(RenameSentenceCase, 10),
    OD_RENAME_PARAM(RenameUseGlobalIndex, 11),
    OD_RENAME_PARAM(RenameGlobalIndex, 12),
    OD_RENAME_PARAM(RenameAddIndexMode, 13),
    settingsKeyed(SettingKind::boolean, "ODRenameSubFolders", 14),
    settingsKeyed(SettingKind::integer, "ODRenameReplaceRange", 15),
    settingsKeyed(SettingKind::integer, "ODRenameReplaceFrom", 16),
    settingsKeyed(SettingKind::integer, "ODRenameReplaceTo", 17),
    settingsKeyed(SettingKind::text, "ODRenameReplaceWith", 18),
    OD_RENAME_PARAM(RenameWithEXIF, 19),
    settingsKeyed(SettingKind::text, "ODRenameDefaultEXIF", 19),
    settingsKeyed(SettingKind::boolean, "ODRenameInsertAt", 20),
    settingsKeyed(SettingKind::integer, "ODRenameInsertPosition", 20),
    settingsKeyed(SettingKind::text, "ODRenameInsertStr", 20),
    settingsKeyed(SettingKind::boolean, "ODRenameLimitRange", 21),
    settingsKeyed(SettingKind::integer, "ODRenameLimitRangeFrom", 21),
    settingsKeyed(SettingKind::integer, "ODRenameLimitRangeTo", 21),
    settingsKeyed(SettingKind::integer, "ODRenameRegularExpression", 22),
    settingsKeyed(SettingKind::text, "ODRenameRegularExpressionPattern", 22),
    settingsKeyed(SettingKind::text, "ODRenameRegularExpressionWith", 22),
};

#undef OD_RENAME_PARAM

// Integers and booleans both take four bytes. The length check and the running offset in
// decodeRenameSettings rest on this, and encodeRenameSettings must write exactly as many bytes for
// each kind.
std::size_t renameFieldSize(const SettingsField& f) { return f.kind == SettingKind::text ? kRenameTextField : 4; }

// Keeps the low 32 bits and writes the highest byte first, whatever the machine's own order: -5
// becomes FF FF FF FB.
void putRenameInteger(std::vector<unsigned char>& out, std::int64_t value) {
  const auto v = std::uint32_t(std::int32_t(value));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// Needs four readable bytes at p. Assembling them unsigned and converting at the end brings
// negative values back: FF FF FF FB read big-endian gives -5.
std::int32_t getRenameInteger(const unsigned char* p, bool little) {
  const std::uint32_t v = little ? (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0])
                                 : (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]);
  return std::int32_t(v);
}

// A missing store or a value that holds no string comes back as empty text, so the encoder still
// has a field to write.
std::string renameTextDefault(ODUserDefaultsStore* d, const char* key) {
  if (!d) return {};
  const PropertyValue v = d->objectForKey(key);
  const std::string* s = v.asString();
  return s ? *s : std::string();
}

/// A set's name names a plain file of the folder, never a path, and no hidden file (the
/// list would never show it).
bool isPlainSetName(const std::string& name) {
  // The test for a leading dot also refuses "." and "..", and the one for a slash keeps the name
  // from leading into another folder. A NUL would end the path early in C calls. The limit counts
  // bytes, so 128 two-byte letters (256 bytes) are too long.
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.size() <= 255;
}

bool hasRenameSettingsTag(const std::string& path) {
  UserFileInput in(path, std::ios::binary);
  char tag[4] = {};
  in.read(tag, 4);
  return in.gcount() == 4 && std::memcmp(tag, "ppc ", 4) == 0;
}

}  // namespace

std::string renameSettingsFolder() { return getSupportFolderURL(6); }

std::vector<unsigned char> encodeRenameSettings(ODBContextManager* context) {
  std::vector<unsigned char> out;
  // Only a reservation: the real length follows from the table, and the two have to agree. The tag
  // takes 4 bytes, the fields of group 0 take 2,692 and the later groups 1,376, together 4,072.
  out.reserve(kRenameSettingsFileSize);
  out.insert(out.end(), {'p', 'p', 'c', ' '});
  // Either pointer may be null. The fields that depend on it are then written as 0 or empty text,
  // so the block keeps its full length.
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  for (const SettingsField& f : kRenameSettingsFields) {
    switch (f.kind) {
      case SettingKind::param: putRenameInteger(out, p ? f.get(p) : 0); break;
      case SettingKind::integer: putRenameInteger(out, d ? d->integerForKey(f.key) : 0); break;
      case SettingKind::boolean: putRenameInteger(out, d && d->boolForKey(f.key) ? 1 : 0); break;
      case SettingKind::text: {
        // A text longer than the field holds is cut at a character boundary.
        const std::string text = renameTextDefault(d, f.key);
        // The length has to fit the one byte in front, hence 255. With 200 two-byte letters (400
        // bytes), 255 would split a letter, so n becomes 254 and one zero byte fills up the field.
        const std::size_t n = utf8PrefixLength(text, 255);
        out.push_back(static_cast<unsigned char>(n));
        out.insert(out.end(), text.begin(), text.begin() + std::ptrdiff_t(n));
        out.insert(out.end(), kRenameTextField - 1 - n, 0);
        break;
      }
    }
  }
  return out;
}

bool decodeRenameSettings(ODBContextManager* context, const std::vector<unsigned char>& data) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  // The table mixes both kinds of storage, so both are needed. This test and the length check come
  // before the first setter, so a false return leaves the settings as they were.
  if (!p || !d) return false;
  const bool tagged = data.size() >= 4 && std::memcmp(data.data(), "ppc ", 4) == 0;
  std::size_t at = tagged ? 4 : 0;
  // Every file holds the fields up to the web-safe case flag; shorter data is refused.
  std::size_t required = at;
  for (const SettingsField& f : kRenameSettingsFields)
    if (f.group == 0) required += renameFieldSize(f);
  // Tagged data needs at least 2,696 bytes, untagged 2,692. Passing this test also makes bytes 12
  // to 15, read below, valid to access.
  if (data.size() < required) return false;
  bool little = false;
  // Bytes 12 to 15 of an untagged file hold RenameIndexDigits, the fourth integer. A 3 stored
  // little-endian reads big-endian as 0x03000000, that is 50,331,648 and far above 29, so the file
  // is taken as little-endian; stored big-endian it reads as 3. Tagged data is read big-endian
  // without this test.
  if (!tagged) little = std::uint32_t(getRenameInteger(data.data() + 12, false)) > 29;
  // Read as from a zeroed buffer of the largest size a file is read to.
  std::vector<unsigned char> buffer(std::max(kRenameSettingsReadLimit, kRenameSettingsFileSize + 4), 0);
  // A field cut off by the end of the data finds zeros in the buffer for its missing bytes instead
  // of reading past the end.
  std::memcpy(buffer.data(), data.data(), std::min(data.size(), kRenameSettingsReadLimit));
  const std::size_t length = std::min(data.size(), kRenameSettingsReadLimit);
  // No field has group -1, so the first field with a nonzero group starts a new group.
  int readingGroup = -1;
  for (const SettingsField& f : kRenameSettingsFields) {
    // The end of the data is tested only where a group begins. Tagged data of 3,284 bytes ends
    // just after ODRenameInsertAt, but group 20 began at 3,280, so its position and text are still
    // set, to 0 and empty. Groups 21 and 22 are not reached and keep their values.
    if (f.group != 0 && f.group != readingGroup) {
      if (at >= length) break;  // the file ends before this group
      readingGroup = f.group;
    }
    const unsigned char* field = buffer.data() + at;
    at += renameFieldSize(f);
    switch (f.kind) {
      // RenameAddIndexPosition stands twice in the table; the second copy is set later and wins.
      case SettingKind::param: f.set(p, getRenameInteger(field, little)); break;
      case SettingKind::integer: d->setInteger(getRenameInteger(field, little), f.key); break;
      // Only 1 counts as true; another nonzero number gives false.
      case SettingKind::boolean: d->setBool(getRenameInteger(field, little) == 1, f.key); break;
      case SettingKind::text: {
        Str255 text;
        // Copies all 256 bytes, so the length byte and its text arrive together.
        std::memcpy(text, field, sizeof text);
        d->setObject(PropertyValue(stringWithPascalString(text)), f.key);
        break;
      }
    }
  }
  return true;
}

// Without a folder the result is nullopt. If the folder cannot be opened or an entry cannot be
// stepped to, the loop ends and the names found so far are returned, possibly none. Names come in
// directory order, so a caller that needs an order must sort them.
std::optional<std::vector<std::string>> listRenameSettingsFiles() {
  const std::string folder = renameSettingsFolder();
  if (folder.empty()) return std::nullopt;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    const std::string name = it->path().filename().string();
    struct stat st {};
    // lstat looks at the link itself, so a link to a set is no regular file here. The dot test
    // also skips the temporary files of saveRenameSettingsFile.
    if (name.empty() || name[0] == '.' || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    FSListedEntryInfo info;
    FSGetListedEntryInfo(path, st, nullptr, &info);
    if (info.finderInfo.finderFlags & 0xC000) continue;  // invisible or an alias
    const bool typed = info.finderInfo.fileType == kRenameSettingsType;
    // Where the file system keeps no Finder information, the tag tells a settings file.
    if (typed || (!info.attributesKept && hasRenameSettingsTag(path))) names.push_back(name);
  }
  return names;
}

bool saveRenameSettingsFile(ODBContextManager* context, const std::string& name) {
  const std::string folder = renameSettingsFolder();
  if (folder.empty() || !isPlainSetName(name) || !context) return false;
  const std::vector<unsigned char> bytes = encodeRenameSettings(context);
  // Written beside the set and moved over it whole: a failed save leaves the old set.
  const std::string path = folder + "/" + name;
  // The leading dot keeps an unfinished file out of the list, and staying in the same folder
  // spares the rename a move across volumes. The process number gives each running process its own
  // temporary name.
  const std::string temporary = folder + "/.saving-" + std::to_string(::getpid());
  {
    // The enclosing block ends the stream's life, so the file is closed before it is renamed.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Also catches a failed open or write, since both leave the stream in a failed state.
    if (!out.flush()) {
      std::error_code ec;
      fs::remove(temporary, ec);
      return false;
    }
  }
  std::error_code ec;
  // On POSIX systems this replaces an existing file in one step. It fails when a folder already
  // has the name, and the temporary file is then removed.
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return false;
  }
  FSRef ref{};
  // Done on the final path, once the file is in place. A failure here does not fail the save, as
  // the settings are already written.
  if (FSRefFromPOSIXPath(path, &ref) == noErr) changeFileTypeAndCreator(&ref, kApplicationCreator, kRenameSettingsType);
  return true;
}

bool loadRenameSettingsFile(ODBContextManager* context, const std::string& name) {
  const std::string folder = renameSettingsFolder();
  if (folder.empty() || !isPlainSetName(name)) return false;
  UserFileInput in(folder + "/" + name, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> data(kRenameSettingsReadLimit);
  in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
  // Reading a 4,072-byte file with a 10,240-byte request puts the stream in a failed state, so the
  // byte count decides here, not the stream.
  data.resize(std::size_t(in.gcount()));
  return decodeRenameSettings(context, data);
}

void deleteRenameSettingsFile(const std::string& name) {
  const std::string folder = renameSettingsFolder();
  if (folder.empty() || !isPlainSetName(name)) return;
  std::error_code ec;
  const fs::path path = fs::path(folder) / name;
  // symlink_status does not follow links, so a link or folder of that name is left alone.
  if (fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
}

}  // namespace od
