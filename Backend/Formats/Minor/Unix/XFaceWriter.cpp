#include "Backend/Formats/Minor/Unix/XFaceWriter.h"

#include <cstring>
#include <optional>

#include "Backend/Formats/Codec/MonochromeRows.h"
#include "Backend/Formats/Minor/SmallModules.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr SInt64 kXFaceSide = 48;
constexpr SInt32 kXFaceNote = 5;
// The compressor answers no code of its own: its failure is reported as this one.
constexpr OSErr kXFaceEncoderFailed = -1;

}  // namespace

void makeXFaceBits(CGContextRef image, UInt8 face[48 * 48]) {
  std::memset(face, 0, kXFaceSide * kXFaceSide);
  CGPtr<CGContext> canvas(createFittedWhiteCanvas(image, kXFaceSide, kXFaceSide));
  if (!canvas) return;
  const UInt8* base = static_cast<const UInt8*>(CGBitmapContextGetData(canvas.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(canvas.get());
  for (SInt64 y = 0; y < kXFaceSide; ++y) {
    const UInt8* row = base + std::size_t(y) * rowBytes;
    for (SInt64 x = 0; x < kXFaceSide; ++x) {
      const UInt8* p = row + 4 * x;
      // Black below half the luminance; exactly one half is white.
      const UInt32 luminance = 299u * p[1] + 587u * p[2] + 114u * p[3];
      face[y * kXFaceSide + x] = 2 * luminance < 255000u ? 1 : 0;
    }
  }
}

bool encodeXFace(ODBContextManager* context, CGContextRef image, std::string* text, bool withNote,
                 std::string_view fileName, int alertKind) {
  if (!image || !text) return false;
  const bool alreadyFace = CGBitmapContextGetBitsPerPixel(image) == 1 &&
                           CGBitmapContextGetWidth(image) == std::size_t(kXFaceSide) &&
                           CGBitmapContextGetHeight(image) == std::size_t(kXFaceSide);
  if (withNote && !alreadyFace && context) showNumberedNote(*context, kXFaceNote, fileName, SInt16(alertKind));
  UInt8 face[kXFaceSide * kXFaceSide];
  makeXFaceBits(image, face);
  std::optional<std::string> made = encodeXFaceText(face);
  if (!made) {
    reportFileError(context, kXFaceEncoderFailed, "X-Face-Encoder", alertKind);
    return false;
  }
  *text = std::move(*made);
  return true;
}

bool writeXFaceImage(const CodecWriteArgs& args) {
  const std::string& name = args.targetName.empty() ? args.fileName : args.targetName;
  // The save road hands over the flattened picture at its own depth: a document that is
  // a 1-bit face already needs no word on a conversion.
  const T_BildRecS* rec = args.document ? args.document->bildPtr() : nullptr;
  const bool face = rec && rec->BitsProPixel == 1 && rec->Breite == kXFaceSide && rec->Hoehe == kXFaceSide;
  std::string text;
  if (!encodeXFace(args.context, args.image, &text, !face, name, args.alertKind)) return false;
  return codecWriteFile(args, FOUR_CHAR_CODE("TEXT"), text.data(), SInt64(text.size()));
}

}  // namespace od
