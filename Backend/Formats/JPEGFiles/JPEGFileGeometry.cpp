#include "Backend/Formats/JPEGFiles/JPEGFileGeometry.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "Backend/Formats/JPEG/LosslessJPEG.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

std::optional<JPEGFileGeometry> readJPEGFileGeometry(const std::string& path) {
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return std::nullopt;
  // The header part is read in growing pieces: most files have their frame header in
  // the first 64 KiB, behind an EXIF block and perhaps a colour profile.
  std::vector<UInt8> bytes;
  jpegcodec::FrameInfo frame;
  bool found = false;
  for (std::size_t want = std::size_t(1) << 16; !found; want *= 4) {
    want = std::min(want, std::size_t(kJPEGGeometryReadLimit));
    const std::size_t had = bytes.size();
    bytes.resize(want);
    std::size_t got = had;
    while (got < want) {
      const ssize_t n = ::pread(fd, bytes.data() + got, want - got, off_t(got));
      if (n <= 0) break;
      got += std::size_t(n);
    }
    bytes.resize(got);
    found = jpegcodec::scanFrame(bytes.data(), bytes.size(), &frame) && frame.width > 0 && frame.height > 0;
    if (got < want || want == std::size_t(kJPEGGeometryReadLimit)) break;  // the file or the limit ended
  }
  ::close(fd);
  if (!found) return std::nullopt;
  JPEGFileGeometry geometry;
  geometry.width = frame.width;
  geometry.height = frame.height;
  EXIFStructRec* exif = nullptr;
  readEXIFFromJPEGStream(bytes.data(), SInt64(bytes.size()), &exif);
  UInt64 orientation = 0;
  if (exif && getEXIFEntryValue(exif, kEXIFSectionMain, 274, &orientation) && orientation >= 1 && orientation <= 8)
    geometry.orientation = SInt64(orientation);
  freeEXIFStruct(&exif);
  return geometry;
}

}  // namespace od
