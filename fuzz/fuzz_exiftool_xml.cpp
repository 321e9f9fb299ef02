// The EXIF editor's reading of ExifTool's XML over arbitrary output: the input parsed
// (and repaired) as a file's values and as the tag database, the model's rows built from
// both in two languages, then the assignments the rows would write. Every outcome is fine
// except a crash, a leak or a read outside the data; names that are no plain ExifTool
// names never become assignments.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Metadata/Dialogs/ODEXIFEditorDialog.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::vector<std::uint8_t> output(data, data + size);
  const auto document = od::parseExifToolXML(output);
  for (const char* language : {"en", "de"}) {
    od::ODEXIFEditorModel model;
    model.loadAttributeValueListFromXML(document.get(), document.get(), language);
    model.loadWritableTagDescriptionListFrom(document.get(), language);
    model.propertiesToUpdate();
  }
  return 0;
}
