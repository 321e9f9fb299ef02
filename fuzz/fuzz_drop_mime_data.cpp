// The data a drop or a paste brings into the browser, over arbitrary bytes: the input's
// first byte picks the type its rest is offered under (a URI list of file names, plain
// text, the program's GPS, IPTC and EXIF blocks), and the browser reads it as a drop does
// (the URI list into paths, a GPS position from the block or the text) and asks what the
// pasteboard holds as the edit menus do. Every outcome is fine except a crash, a leak or a
// read outside the data.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Browser/Views/ODBrowserDragDropRules.h"
#include "fuzz/FuzzSupport.h"

namespace {
constexpr const char* kTypes[] = {od::kODFileNamesPboardType, od::kODPasteboardTypeString, od::kODPasteboardTypeGPS,
                                  od::kODPasteboardTypeIPTC, od::kODPasteboardTypeEXIF, od::kODDroppedFilesPboardType};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
  if (inputSize < 1) return 0;
  od::fuzz::startCoreOnce();
  const char* type = kTypes[input[0] % std::size(kTypes)];
  od::ODMemoryPasteboard pasteboard;
  pasteboard.writeItems({{type, od::ODPasteboardData(input + 1, input + inputSize)}});
  if (const auto list = pasteboard.stringForType(od::kODFileNamesPboardType))
    od::ODBrowserDragDropRules::pathsOfURIList(*list);
  od::ODBrowserDragDropRules::gpsDataForPaste(pasteboard);
  od::hasImageInPasteboard(pasteboard);
  od::IPTCData(pasteboard);
  od::EXIFData(pasteboard);
  od::GPSData(pasteboard);
  return 0;
}
