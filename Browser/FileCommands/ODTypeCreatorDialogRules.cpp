#include "Browser/FileCommands/ODTypeCreatorDialogRules.h"

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Browser/FileCommands/CommandPreferences.h"

namespace od {

std::string fourCharacterCodeText(std::int64_t code) {
  if (code == 0) return std::string();
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((std::uint64_t(code) >> shift) & 0xff);
    text += c >= 0x20 && c < 0x7f ? c : '.';
  }
  return text;
}

std::string ODTypeCreatorChoice::typeCreatorStr() const {
  if (fileTypeStr.empty() && fileCreatorStr.empty()) return std::string();
  return fileTypeStr + " / " + fileCreatorStr;
}

void ODTypeCreatorChoice::load() {
  changeType = long(commands::preferenceInteger("browserChangeType"));
  changeCreator = long(commands::preferenceInteger("browserChangeCreator"));
  // The record keeps a code of four bytes: an empty code comes back as zero bytes.
  const auto code = [](const char* key) {
    std::string text = commands::preferenceString(key);
    text.erase(text.find_last_not_of('\0') + 1);
    return text;
  };
  changeTypeStr = code("browserChangeTypeNSString");
  changeCreatorStr = code("browserChangeCreatorNSString");
  fileTypeStr = fileCreatorStr = "????";
}

void ODTypeCreatorChoice::store() const {
  commands::storePreference("browserChangeType", PropertyValue(std::int64_t(changeType)));
  commands::storePreference("browserChangeCreator", PropertyValue(std::int64_t(changeCreator)));
  commands::storePreference("browserChangeTypeNSString", PropertyValue(changeTypeStr));
  commands::storePreference("browserChangeCreatorNSString", PropertyValue(changeCreatorStr));
}

void ODTypeCreatorChoice::readReferenceFile(const std::string& path) {
  const ODFileInformation info = fileInformationAtPath(path, true);
  const auto code = [&info](const char* key) {
    const auto it = info.find(key);
    const std::int64_t* value = it == info.end() ? nullptr : it->second.asInteger();
    // The file information answers the code in the byte order of the attribute read
    // as a little-endian number: swapped back, its first character is the most
    // significant.
    return value ? fourCharacterCodeText(std::int64_t(__builtin_bswap32(std::uint32_t(*value)))) : std::string();
  };
  fileTypeStr = code(kODFileTypeKey);
  fileCreatorStr = code(kODFileCreatorKey);
}

void ODTypeCreatorChoice::useValueFirstFile() {
  changeTypeStr = fileTypeStr;
  changeCreatorStr = fileCreatorStr;
}

}  // namespace od
