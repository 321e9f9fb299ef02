/*
 * Saves a bitmap as one grey plane behind a fixed header: the sides are checked and the header
 * built in memory before the save file is opened, then header, rows and padding go out in that
 * order through one row buffer, and success or failure ends in codecFinishFile.
 */
#include "Backend/Formats/Scientific/TCLWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Formats/Scientific/GreyRowWriting.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

bool writeTCLImage(const CodecWriteArgs& args) {
  if (!args.image) return false;
  const SInt64 width = SInt64(CGBitmapContextGetWidth(args.image));
  const SInt64 height = SInt64(CGBitmapContextGetHeight(args.image));
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(args.image));
  // The header's sides are 16-bit fields.
  if (!base || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return false;
  std::vector<UInt8> header(512, 0);
  header[1] = 1;
  // Sides are stored high byte first: a width of 300 becomes 1, 44.
  header[2] = UInt8(width >> 8), header[3] = UInt8(width);
  header[4] = UInt8(height >> 8), header[5] = UInt8(height);
  std::memcpy(header.data() + 256, "TCL-image user file", 19);
  // The signature fills bytes 256 to 274, so the blanks start right behind it.
  std::fill(header.begin() + 275, header.end(), ' ');
  // One row, at least as long as the padding can be.
  std::vector<UInt8> row(std::size_t(std::max<SInt64>(width, 128)), 0);

  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(args.context, args.fileName, kApplicationCreator, FOUR_CHAR_CODE("TCLl"), &fork, false,
                             &args.folder, args.alertKind, args.written))
    return false;
  auto write = [&](const void* bytes, SInt64 count) {
    return writeForkBytesReportingError(args.context, fork, UInt32(count), bytes, args.alertKind);
  };
  // The && stops at the first failed write, so no rows follow a header that did not get out.
  bool ok = write(header.data(), 512) && writeGreyRows(args, fork, row.data(), width, [&](UInt8* grey) {
              invertBytes(grey, SInt32(width));
              return grey;
            });
  // Padding to a multiple of 128 bytes from the start of the last row written.
  const SInt64 rest = (width * height) % 128;
  // A 10 × 10 picture has rest 100 and gets 28 more bytes; without the test for 0, a full block
  // would gain 128 needless ones.
  if (ok && rest != 0) ok = write(row.data(), 128 - rest);
  return codecFinishFile(args, fork, ok);
}

}  // namespace od
