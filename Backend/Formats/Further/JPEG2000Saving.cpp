/*
 * Writes a picture as a JP2 file, and splits a file with several codestreams into one numbered
 * file for each. Saving first brings the picture to a layout picked from its context, colour mode
 * and depth, then leaves the encoding to writeJPEG2000File. Splitting decodes nothing: it finds
 * the starts with findJPXCodestreamStarts and copies bytes, putting what precedes the first
 * codestream in front of each.
 */
#include "Backend/Formats/Further/JPEG2000Saving.h"

#include <cstdio>

#include "Backend/Formats/Further/JPEG2000Reader.h"
#include "Backend/Formats/JPEGFiles/JPEG2000Writing.h"
#include "Backend/Formats/Pipeline/DocumentColorConversion.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

bool writeJPEG2000Image(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                        SInt64 height, const std::string& name, const FSRef* folder, bool note, int reportMode,
                        FSRef* written, const ODUserDefaultsStore* options) {
  if (!document || !image) return false;
  T_BildRecS* rec = document->bildPtr();
  const bool grey = ODQIsBitmapContextGray(image);
  // Needs both a caller that wants notes and a context to show them; grey and 32-bit pictures pass
  // without one.
  if (rec->BitsProPixel != 32 && !grey && note && context)
    showNumberedNote(*context, 20, document->displayName(), SInt16(reportMode));
  const CGRect whole = CGRectMake(0, 0, CGFloat(width), CGFloat(height));
  CGContextRef copy = nullptr;
  // Grey is tested before the colour mode, so a grey context is written as grey even when
  // FarbModus is 5. The copy has 8 bits and no alpha, so deeper grey is reduced here.
  if (grey) {
    copy = ODQCreateGrayBitmapContextWithInfo(std::size_t(width), std::size_t(height), 8, kCGImageAlphaNone);
    if (copy) ODQCopyContextRect(image, copy, nullptr, whole, whole);
  } else if (rec->FarbModus == 5) {
    buildDocumentCMYKContext(context, document);
    CGContextRef cmyk = getCMYKContext(document);
    if (!cmyk) {
      reportFileError(context, memFullErr, name, reportMode);
      return false;
    }
    // Duplicated before the document's CMYK context is cleared below, as the encoder works from
    // the copy; the copy is released after writing.
    copy = ODQDuplicateBitmapContext(cmyk);
    setCMYKContext(document, nullptr);
  } else if (rec->BitsProPixel != 32) {
    copy = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
    if (copy) ODQCopyContextRect(image, copy, nullptr, whole, whole);
  }
  // A 32-bit picture that is neither grey nor in mode 5 has no copy and is encoded straight from
  // the image passed in.
  const bool ok = writeJPEG2000File(context, document, copy ? copy : image, width, height, name, folder,
                                    FOUR_CHAR_CODE("jp2 "), options, reportMode, nullptr, written);
  if (copy) CGContextRelease(copy);
  return ok;
}

OSErr splitJPEG2000Codestreams(ODBContextManager* context, const FSRef* source, const FSRef* folder,
                               const std::string& baseName) {
  void* block = nullptr;
  UInt32 length = 0;
  if (const OSErr error = readWholeDataFork(source, &block, &length); error != noErr) return error;
  const auto* bytes = static_cast<const UInt8*>(block);
  const std::vector<SInt64> starts = findJPXCodestreamStarts(bytes, length);
  std::string base = baseName;
  // A leading dot doesn't count as the start of an extension: "three.jpx" becomes "three", while
  // ".jpx" stays whole.
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  OSErr result = noErr;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    char suffix[32];
    // The number is padded with spaces to four places, so the first part of "three.jpx" is "three_
    // 1.JP2".
    std::snprintf(suffix, sizeof suffix, "_%4ld.JP2", long(i + 1));
    FSIORefNum fork = 0;
    if (!createAndOpenSaveFile(context, base + suffix, FOUR_CHAR_CODE("    "), FOUR_CHAR_CODE(".JP2"), &fork, false,
                               folder, 1))
      continue;
    // A codestream runs to the next start, the last one to the end of the file: starts 10 and 400
    // in 600 bytes give 10 to 400 and 400 to 600.
    const SInt64 end = i + 1 < starts.size() ? starts[i + 1] : SInt64(length);
    UInt32 done = 0;
    // The second write continues at the mark the first one left. A short count fails the part just
    // as an error does.
    const bool ok =
        FSWriteFork(fork, fsAtMark, 0, UInt32(starts[0]), bytes, &done) == noErr && done == UInt32(starts[0]) &&
        FSWriteFork(fork, fsAtMark, 0, UInt32(end - starts[i]), bytes + starts[i], &done) == noErr &&
        done == UInt32(end - starts[i]);
    if (!ok) {
      FSAbandonFork(fork);
      result = ioErr;
      continue;
    }
    result = FSCloseFork(fork);
  }
  freeSizedBlock(&block);
  return result;
}

}  // namespace od
