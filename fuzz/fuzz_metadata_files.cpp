// Bytes of any kind through the metadata readers of image files and the TIFF metadata
// rewriting: the JPEG segment scan, the Photoshop resource walks, the TIFF rules, the
// packet finders and the rating scan, the multi-picture offsets, and the first-directory
// edits. Every outcome is fine except a crash or a read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/FileProbes.h"
#include "Backend/Formats/Minor/Containers/MPOIndex.h"
#include "Backend/Formats/TIFFFiles/TIFFMetadataRewrite.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "fuzz/FuzzSupport.h"

namespace {

void release(od::T_IPTCRecS** iptc, od::Handle* packet, void** comment = nullptr) {
  od::freeIPTCRecord(iptc);
  if (*packet) od::DisposeHandle(*packet);
  *packet = nullptr;
  if (comment) od::freeSizedBlock(comment);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size < 1) return 0;
  const std::uint8_t selector = data[0];
  // A copy of exactly the input, so that a read past its end is caught.
  const std::vector<od::UInt8> input(data + 1, data + size);
  const od::UInt8* bytes = input.data();
  const std::uint64_t n = input.size();
  od::T_IPTCRecS* iptc = nullptr;
  od::Handle packet = nullptr;
  void* comment = nullptr;
  switch (selector % 6) {
    case 0:
      od::scanJPEGMetadataSegments(nullptr, bytes, n, &iptc, &packet, &comment);
      od::findJPEGXMPPacketInData(bytes, n, &packet);
      break;
    case 1:
      od::parsePhotoshopIRBIntoIPTC(nullptr, bytes, n, &iptc);
      od::scanPhotoshopResourcesForIPTCAndXMP(nullptr, bytes, n, &iptc, &packet);
      od::findPhotoshopXMPInData(bytes, n, &packet);
      break;
    case 2:
      od::readTIFFMetadataBlocks(nullptr, bytes, n, &iptc, &packet);
      break;
    case 3: {
      od::findPNGXMPPacketInData(bytes, n, &packet);
      od::SInt32 rating = 0, label = 0;
      od::scanXMPRatingAndLabel(bytes, n, &rating, &label);
      break;
    }
    case 4: {
      // The table holds as many entries as the call says it does: up to 7.
      od::UInt32 offsets[8];
      od::SInt32 count = od::SInt32(selector >> 5);
      od::findMPOImageOffsets(bytes, n, offsets, &count);
      break;
    }
    case 5: {
      std::vector<od::UInt8> file = input;
      const char value[] = "replacement data of some length";
      od::setTIFFTagDataInMemory(&file, value, sizeof value, selector & 8 ? 33723 : 700, 1, selector & 16);
      bool flag = false;
      file = input;
      od::removeTIFFTagInMemory(&file, 270, &flag);
      file = input;
      od::overwriteTIFFTagInMemory(&file, "abc", 3, 700, &flag);
      file = input;
      std::uint64_t length = file.size();
      od::removeImageResourceBlock(file.data(), &length, 1028);
      break;
    }
  }
  release(&iptc, &packet, &comment);
  return 0;
}
