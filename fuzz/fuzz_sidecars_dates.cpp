// The file readers that look beside and inside files for metadata and dates, over
// arbitrary bytes written to a private folder, chosen by the input's first byte: an AVI's
// recording date, a QuickTime movie's creation time, a raw file's XMP sidecar (read whole
// and into a document), a picture's metadata blocks read from its file, and the capture
// date of a movie whose thumbnail sidecar (THM) holds the bytes. Every outcome is fine
// except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/SizedBlock.h"
#include "Metadata/Dates/CaptureDates.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool refTo(const std::string& path, od::FSRef* ref) {
  return od::FSPathMakeRef(reinterpret_cast<const od::UInt8*>(path.c_str()), ref, nullptr) == od::noErr;
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
  if (inputSize < 1) return 0;
  static auto context = od::fuzz::coreContext();
  static const std::string folder = od::makeTemporaryFolderPath();
  const std::uint8_t* data = input + 1;
  const std::size_t size = inputSize - 1;
  od::FSRef ref{};
  od::UInt32 seconds = 0;
  switch (input[0] % 5) {
    case 0:
      writeFile(folder + "/fuzz.avi", data, size);
      if (refTo(folder + "/fuzz.avi", &ref)) od::readAVIRecordingDate(&ref, &seconds);
      break;
    case 1:
      writeFile(folder + "/fuzz.mov", data, size);
      if (refTo(folder + "/fuzz.mov", &ref)) {
        od::readMovieRecordingDate(&ref, false, &seconds);
        od::readMovieRecordingDate(&ref, true, &seconds);
      }
      break;
    case 2: {
      // A sidecar is looked for beside a raw file of the same base name.
      static const char raw[] = {0};
      writeFile(folder + "/#fuzz.nef", reinterpret_cast<const std::uint8_t*>(raw), 0);
      writeFile(folder + "/#fuzz.xmp", data, size);
      if (!refTo(folder + "/#fuzz.nef", &ref)) break;
      od::Handle packet = nullptr;
      if (od::readXMPSidecarFile(&ref, &packet, true) == od::noErr && packet) od::DisposeHandle(packet);
      auto document = od::ODDocumentData::create(context.get());
      od::readXMPSidecarIntoDocument(document.get(), &ref);
      break;
    }
    case 3: {
      writeFile(folder + "/fuzz.jpg", data, size);
      if (!refTo(folder + "/fuzz.jpg", &ref)) break;
      od::T_IPTCRecS* iptc = nullptr;
      od::Handle packet = nullptr;
      od::XMPMetaObject* xmp = nullptr;
      void* comment = nullptr;
      od::OSType container = 0;
      od::readFileMetadataBlocks(context.get(), &ref, &iptc, &packet, &xmp, &comment, &container, true);
      od::freeIPTCRecord(&iptc);
      if (packet) od::DisposeHandle(packet);
      od::releaseXMPObject(&xmp);
      od::freeSizedBlock(&comment);
      break;
    }
    default: {
      static const std::uint8_t riff[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
      writeFile(folder + "/fuzz.avi", riff, sizeof riff);
      writeFile(folder + "/fuzz.THM", data, size);
      od::SInt32 subSeconds = 0;
      if (refTo(folder + "/fuzz.avi", &ref)) od::getCaptureDateOfFile(context.get(), &seconds, &subSeconds, &ref);
      break;
    }
  }
  context->messageStr.clear();
  return 0;
}
