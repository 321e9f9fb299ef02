#include "Metadata/Utilities/ODExifHelper.h"

#include <algorithm>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Shared/Entries/DocumentAccessors.h"
#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Backend/Utils/ODDateExtension.h"

namespace od {

namespace {

constexpr double kLabelFontSize = 11;

// Adds the section when it holds entries.
void addSection(ODOrderedDictionary& sections, const std::string& name,
                std::shared_ptr<ODOrderedDictionary>& section) {
  if (section && section->count() > 0) sections.setObject(PropertyValue(section), name);
  section = ODOrderedDictionary::dictionary();
}

}  // namespace

std::shared_ptr<ODOrderedDictionary> ODExifHelper::exifInfoFromData(ODDocumentData* document) {
  auto sections = ODOrderedDictionary::dictionary();
  if (!document) return sections;
  std::string name = "-- IFD0 --";
  auto section = ODOrderedDictionary::dictionary();
  const SInt64 count = getDocEXIFCount(document);
  for (SInt64 i = 0; i < count; ++i) {
    const std::string description = copyDocEXIFDescriptionAtIndex(document, i).value_or("");
    if (description.rfind("--", 0) == 0) {
      addSection(*sections, name, section);
      name = description;
      continue;
    }
    if (description.empty()) continue;
    section->setObject(PropertyValue(copyDocEXIFValueAtIndex(document, i).value_or("")), description);
  }
  addSection(*sections, name, section);
  return sections;
}

std::shared_ptr<ODOrderedDictionary> ODExifHelper::exifToolInfoFromData(ODDocumentData* document) {
  auto sections = ODOrderedDictionary::dictionary();
  const std::string text = document ? copyDocExifToolInfo(document).value_or("") : std::string();
  std::string name;
  auto section = ODOrderedDictionary::dictionary();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      addSection(*sections, name, section);
      name = line;
    } else {
      section->setObject(PropertyValue(line.substr(tab + 1)), line.substr(0, tab));
    }
  }
  addSection(*sections, name, section);
  return sections;
}

AttributedString ODExifHelper::exifInfoFromDictionary(const std::shared_ptr<ODOrderedDictionary>& sections) {
  AttributedString out;
  if (!sections) return out;
  auto plain = std::make_shared<ODTextAttributes>();
  plain->font = ODFontDescription::systemFont(kLabelFontSize);
  auto bold = std::make_shared<ODTextAttributes>(*plain);
  bold->font->traits = kODFontBoldTrait;
  for (std::size_t i = 0; i < sections->count(); ++i) {
    if (i > 0) out.appendString("\n", plain);
    if (!sections->allKeys()[i].empty()) out.appendString(sections->allKeys()[i] + "\n", bold);
    const ODOrderedDictionary* entries = sections->allValues()[i].asDictionary();
    if (!entries) continue;
    for (std::size_t k = 0; k < entries->count(); ++k) {
      const std::string* value = entries->allValues()[k].asString();
      out.appendString(entries->allKeys()[k] + ": " + (value ? *value : std::string()) + "\n", plain);
    }
  }
  return out;
}

std::optional<Date> ODExifHelper::exifGenerationDateFromData(ODDocumentData* document) {
  const EXIFStructRec* r = document ? getDocEXIFDataPtr(document) : nullptr;
  if (!r) return std::nullopt;
  const SInt64 entries = std::clamp<SInt64>(r->entryCount, 0, SInt64(kEXIFMaxEntries));
  for (const UInt16 tag : {UInt16(36867), UInt16(36868)}) {
    for (SInt64 i = 0; i < entries; ++i) {
      const EXIFRec& e = r->entries[i];
      if (e.tag != tag || !e.data || e.dataLength == 0) continue;
      std::string text(reinterpret_cast<const char*>(e.data), std::size_t(e.dataLength));
      while (!text.empty() && text.back() == '\0') text.pop_back();
      if (const std::optional<Date> date = dateFromEXIFString(text)) return date;
    }
  }
  return std::nullopt;
}

}  // namespace od
