/*
 * Gathers small helpers for loading and saving: EXIF lines laid out as text, ExifTool's listing of
 * a file, bitmap contexts and the fitting of sizes. The EXIF text comes from the installed
 * metadata services, and without them the result is an empty handle rather than an error. Results
 * returned as handles, blocks or contexts pass to the caller.
 */
#include "Backend/Formats/Pipeline/PipelineHelpers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

constexpr std::size_t kEXIFNameColumn = 44;

/// The configuration file ExifTool is run with, among the application's resources.
std::string exifToolConfigPath() {
  // Without a resources folder the bare name is used, which is resolved against the working
  // directory.
  FSRef folder;
  if (getResourcesFolderFSRef(&folder) != noErr) return "exiftool.config";
  return POSIXPathOfFSRef(&folder) + "/exiftool.config";
}

/// Characters, not bytes: names may hold letters beyond ASCII.
std::size_t characterCount(const std::string& text) {
  std::size_t n = 0;
  // Counts the bytes that don't continue a UTF-8 sequence: "ö" is two bytes, 0xC3 and 0xB6, and
  // only the first counts.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

Handle formatEXIFLinesAsText(const std::vector<EXIFTextLine>& lines, bool rightAlign, bool tab) {
  std::string text;
  for (const EXIFTextLine& line : lines) {
    std::string entry = line.name;
    const std::size_t length = characterCount(entry);
    if (tab) {
      entry += '\t';
    } else if (length < kEXIFNameColumn) {
      if (rightAlign) {
        // One column is kept for the blank after the name: 10 characters get 33 blanks in front.
        // The length is below 44 here, so the subtraction can't wrap; at 43 it gives 0.
        entry.insert(0, kEXIFNameColumn - length - 1, ' ');
        entry += ' ';
      } else {
        entry.append(kEXIFNameColumn - length, ' ');
      }
    }
    text += entry + ": " + line.value + '\r';
  }
  Handle h = NewHandle(Size(text.size()));
  // The handle's size is the text's length; no terminating zero is stored.
  if (h && !text.empty()) BlockMoveData(text.data(), *h, Size(text.size()));
  return h;
}

Handle formatEXIFAsText(const EXIFStructRec* exif, bool rightAlign, bool tab) {
  std::vector<EXIFTextLine> lines;
  if (exif && metadataServices().exifTextLines) lines = metadataServices().exifTextLines(exif);
  return formatEXIFLinesAsText(lines, rightAlign, tab);
}

CGContextRef createBitmapContextForDepth(std::size_t width, std::size_t height, std::size_t bitsPerPixel,
                                         UInt32 flags) {
  const int model = (flags & kDepthContextGray) ? kODQModelGray : kODQModelRGB;
  return ODQCreateBitmapContextForColorModel(width, height, bitsPerPixel, model,
                                             (flags & kDepthContextPremultipliedAlpha) != 0);
}

SInt16 getApplicationResFile() {
  // There is no resource fork of the application on this system; the number only has
  // to stay the same for the life of the process and differ from any file's.
  static const SInt16 applicationResFile = 1;
  return applicationResFile;
}

OSErr runExifToolInfo(void** block, const FSRef* file) {
  if (!block) return noErr;
  void* text = nullptr;
  SInt32 count = 0;
  runExifToolListing(file, &text, &count, exifToolLanguageArguments(), {"-config", exifToolConfigPath()});
  // The old block is released only after the tool has run, and the new one then takes its place.
  // The result is noErr whatever the tool did, so callers must look at the block itself.
  freeSizedBlock(block);
  *block = text;
  return noErr;
}

CGRect fitSizeIntoBox(double boxWidth, double boxHeight, SInt64* outWidth, SInt64* outHeight, double width,
                      double height) {
  double scale = 1;
  // A side of zero or less keeps scale 1, which avoids the division. 300 x 150 in a box of 100 x
  // 100 takes the smallest of 1, 0.333 and 0.667 and becomes 100 x 50.
  if (width > 0 && height > 0) scale = std::min({1.0, boxWidth / width, boxHeight / height});
  // The lower bound keeps thin pictures visible: 1000 x 1 at scale 0.1 would round to a height of
  // 0.
  const SInt64 w = std::max<SInt64>(1, SInt64(std::lround(std::max(0.0, width) * scale)));
  const SInt64 h = std::max<SInt64>(1, SInt64(std::lround(std::max(0.0, height) * scale)));
  if (outWidth) *outWidth = w;
  if (outHeight) *outHeight = h;
  return CGRectMake(0, 0, CGFloat(w), CGFloat(h));
}

}  // namespace od
