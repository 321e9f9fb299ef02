/*
 * Builds the whole RTF document around one PNG. writeRTFImage encodes the picture in memory before
 * it creates the file, then writes the header, the hexadecimal body through writeHexLinesToFork,
 * and the closing braces, each step running only if the one before succeeded.
 */
#include "Backend/Formats/Document/RTFWriter.h"

#include <new>
#include <vector>

#include "Backend/Formats/Document/DocumentWriting.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

bool writeHexLinesToFork(ODBContextManager* context, FSIORefNum fork, const UInt8* bytes, std::size_t count,
                         std::size_t lineDigits, int reportMode, ProgressReporter* progress) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // A value below 2 would make lineDigits / 2 zero, and the remainder below would divide by it. An
  // odd value rounds down: 81 gives lines of 80 digits.
  if (lineDigits < 2) lineDigits = 2;
  // Lines go to the file in batches of about 64 KiB.
  std::string pending;
  UInt8 cancel = 0;
  for (std::size_t i = 0; i < count; ++i) {
    pending += kDigits[bytes[i] >> 4], pending += kDigits[bytes[i] & 15];
    const bool last = i + 1 == count;
    if ((i + 1) % (lineDigits / 2) == 0 || last) {
      if (!last) pending += "\r\n";
      // Size is tested only at a line end, so batches hold whole lines: with 80 digits, 800 lines
      // of 82 characters (65,600) go out together.
      if (pending.size() >= 65536 || last) {
        if (!writeForkBytesReportingError(context, fork, UInt32(pending.size()), pending.data(), reportMode))
          return false;
        pending.clear();
        // count cannot be zero here, since an empty input never enters the loop and returns true
        // without writing.
        reportProgressStoreCancelByte(progress, SInt32((i + 1) * 100 / count), &cancel);
        if (cancel) return false;
      }
    }
  }
  return true;
}

bool writeRTFImage(ODBContextManager* context, ODDocumentData* /*document*/, CGContextRef image, SInt64 width,
                   SInt64 height, const std::string& name, const FSRef* folder, int reportMode,
                   ProgressReporter* progress, FSRef* written) {
  try {
    const std::vector<UInt8> png = encodeContextImage(image, width, height, kUTTypePNG);
    if (png.empty()) {
      reportFileError(context, paramErr, name, reportMode);
      return false;
    }
    OpenSaveFork out;
    FSRef made{};
    if (!createAndOpenSaveFile(context, name, FOUR_CHAR_CODE("ODLT"), FOUR_CHAR_CODE("RTF "), &out.fork, false, folder,
                               reportMode, &made))
      return false;
    out.open = true;
    const std::string head = "{\\rtf\\mac\r\n{\\pict\\pngblip\\picw" + std::to_string(width) + "\\pich" +
                             std::to_string(height) + "\r\n";
    // The first brace closes the picture group, the second the document.
    const std::string tail = "}\r\n}\r\n";
    if (!writeForkBytesReportingError(context, out.fork, UInt32(head.size()), head.data(), reportMode) ||
        !writeHexLinesToFork(context, out.fork, png.data(), png.size(), 80, reportMode, progress) ||
        !writeAndCloseSaveFork(context, out, name, tail.data(), tail.size(), reportMode))
      return false;
    // Set only once the file is written and closed; callers may pass null.
    if (written) *written = made;
    return true;
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, name, reportMode);
    return false;
  }
}

}  // namespace od
