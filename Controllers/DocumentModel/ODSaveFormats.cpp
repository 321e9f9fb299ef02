/*
 * Builds save formats from the shared table and finds the one that fits a file name. The name
 * lookup searches the offered list, which makes its entries through the lookup by index, so
 * lower-casing and the dropping of duplicates happen in one place.
 */
#include "Controllers/DocumentModel/ODSaveFormats.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"

namespace od {
namespace {

std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

std::optional<ODSaveFormat> saveFormatForIndex(int index) {
  const ODSaveTypesCollection& table = ODSaveTypesCollection::sharedCollection();
  const auto preferred = table.formatExtensionForFormatType(index);
  if (!preferred || preferred->empty()) return std::nullopt;
  // The preferred extension goes in first, so the loop below skips it when the table's full list
  // names it again.
  ODSaveFormat format{index, table.formatNameForFormatType(index), {lowered(*preferred)}};
  for (const std::string& e : table.formatExtensionsForFormatType(index))
    if (std::find(format.extensions.begin(), format.extensions.end(), lowered(e)) == format.extensions.end())
      format.extensions.push_back(lowered(e));
  return format;
}

std::vector<ODSaveFormat> availableSaveFormats() {
  std::vector<ODSaveFormat> formats;
  for (std::int32_t index : ODSaveTypesCollection::sharedCollection().formatTypes())
    if (index == kODNativeSaveFormatIndex || hasSaveWriter(SInt16(index)))
      if (auto format = saveFormatForIndex(index)) formats.push_back(*format);
  return formats;
}

std::optional<ODSaveFormat> saveFormatForFileName(const std::string& fileName) {
  std::string extension = std::filesystem::path(fileName).extension().string();
  // The extension of "a." is a lone dot and that of "a" is empty, so both end here.
  if (extension.size() < 2) return std::nullopt;
  extension = lowered(extension.substr(1));
  // The first match in table order wins.
  for (const ODSaveFormat& f : availableSaveFormats())
    if (std::find(f.extensions.begin(), f.extensions.end(), extension) != f.extensions.end()) return f;
  return std::nullopt;
}

}  // namespace od
