// An XMP packet of arbitrary bytes through the toolkit into the IPTC record (with the
// face-region scan over the raw bytes) and back out into a new packet: every outcome is
// fine except a crash, a leak or a read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Utils/SizedBlock.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  od::xmpInitialize();
  // The layer reports toolkit errors on standard output; they are expected here.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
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
