// The EXIF editor's reading of ExifTool's XML over arbitrary output: the input up to its
// first NUL parsed (and repaired) as a file's values, the rest as the tag database, the
// model's rows built from both in two languages, then the assignments the rows would write. Every outcome is fine
// except a crash, a leak or a read outside the data; names that are no plain ExifTool
// names never become assignments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Metadata/Dialogs/ODEXIFEditorDialog.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::uint8_t* end = data + size;
  const std::uint8_t* split = std::find(data, end, std::uint8_t(0));
  const auto values = od::parseExifToolXML(std::vector<std::uint8_t>(data, split));
  const auto tags = od::parseExifToolXML(std::vector<std::uint8_t>(split == end ? end : split + 1, end));
  for (const char* language : {"en", "de"}) {
    od::ODEXIFEditorModel model;
    model.loadAttributeValueListFromXML(values.get(), tags.get(), language);
    model.loadWritableTagDescriptionListFrom(tags.get(), language);
    model.propertiesToUpdate();
  }
  return 0;
}
