// A PNG's XMP road: the reader takes the packet from its iTXt chunk (inflating a
// compressed one), the nesting check and the XMP toolkit parse it, and its values fill
// the IPTC record, as a picture opens. Every outcome is fine except a crash, a stack
// overflow, a leak or a read or write outside a buffer. The toolkit restarts every few
// thousand inputs (XMPToolkitRestart.h) so that the namespaces the inputs declare do not
// pile up in its process-wide table.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/XMPToolkitRestart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  static auto context = od::fuzz::coreContext();
  static int inputs = 0;
  if (++inputs % od::fuzz::kInputsPerToolkitStart == 0) od::fuzz::restartXMPToolkit();
  auto document = od::ODDocumentData::create(context.get());
  od::readPNGImage(context.get(), document.get(), data, od::SInt32(size), "fuzz.png", 1, nullptr, nullptr);
  od::T_BildRecS* record = document->bildPtr();
  const od::Size length = record->XMPHdl ? od::GetHandleSize(record->XMPHdl) : 0;
  if (length <= 0) return 0;
  od::XMPMetaObject* xmp = od::makeXMPObjectFromPacket(*record->XMPHdl, std::size_t(length));
  od::T_IPTCRecS* rec = nullptr;
  od::fillIPTCRecordFromXMP(context.get(), xmp, &rec, 1, 0, *record->XMPHdl, std::size_t(length));
  od::freeIPTCRecord(&rec);
  od::releaseXMPObject(&xmp);
  return 0;
}
