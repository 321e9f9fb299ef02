// An XMP packet of arbitrary bytes through the toolkit into the IPTC record (with the
// face-region scan over the raw bytes) and back out into a new packet: every outcome is
// fine except a crash, a leak or a read or write outside a buffer. The layer's lines about
// toolkit errors go to standard output as in the program (libFuzzer's -close_fd_mask=1
// drops them).
//
// The toolkit keeps every namespace a parsed packet declares in its process-wide table
// until it ends, as in the program, where that costs what the files a user opens declare.
// Nearly every fuzzed input declares new ones, with URIs as long as the input, so that the
// table alone would grow by hundreds of megabytes within seconds: the target restarts the
// toolkit every kInputsPerToolkitStart inputs (XMPToolkitRestart.h), registering the program's own namespaces
// again, so that a run's memory stays what its inputs cost.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Utils/SizedBlock.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/XMPToolkitRestart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  static int inputs = 0;
  if (++inputs % od::fuzz::kInputsPerToolkitStart == 0) od::fuzz::restartXMPToolkit();
  od::XMPMetaObject* xmp = od::makeXMPObjectFromPacket(data, size);
  od::T_IPTCRecS* rec = nullptr;
  od::fillIPTCRecordFromXMP(nullptr, xmp, &rec, 1, 0, data, size);
  if (rec) {
    od::Handle packet = nullptr;
    od::storeIPTCRecordInXMP(&xmp, rec, &packet);
    od::freeHandleAndClearRef(&packet);
    od::convertIPTCRecordToUTF8(&rec);
  }
  od::freeIPTCRecord(&rec);
  od::releaseXMPObject(&xmp);
  return 0;
}
