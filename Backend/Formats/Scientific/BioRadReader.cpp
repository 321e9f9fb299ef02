/*
 * Turns the pictures behind a 76-byte header into a grey image, a colour image or a film in the
 * document. The header checks run first, so a refused file leaves the document untouched. Two
 * pictures shown as colour are merged by hand; all other cases go through the raw importer, and a
 * film then gets its further frames behind picture 0. Format and comment are set last, once the
 * pixels are in.
 */
#include "Backend/Formats/Scientific/BioRadReader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Backend/Formats/Codec/RawPixelImport.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

constexpr SInt64 kBioRadHeader = 76;
constexpr SInt64 kBioRadNote = 96;
// Caps a film at picture 0 plus 4096 more; the header's count can reach 32767.
constexpr SInt64 kMaxBioRadFrames = 4097;

// Low byte first, then taken as signed: bytes 39 30 (hex) give 12345, FF FF gives -1.
SInt64 bioRadWord(const UInt8* p, SInt64 at) { return SInt64(SInt16(UInt16(p[at] | p[at + 1] << 8))); }

// The choice of the parameter record, which the Open preferences set.
bool picturesAsFrames(ODBContextManager* context) {
  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  return bridge && bridge->integerForKey("bioradImport") != 0;
}

void addBioRadComment(const CodecReadArgs& args, SInt64 notesAt) {
  void** comment = &args.document->bildPtr()->KommentarPtr;
  const char* name = reinterpret_cast<const char*>(args.bytes + 18);
  appendStringToComment(std::string(name, strnlen(name, 32)), true, comment, false);
  for (SInt64 note = notesAt; note < args.length; note += kBioRadNote) {
    const SInt64 text = note + 8;
    // A note cut off by the end of the data yields what is left: 50 bytes from its start leave 42
    // of text, and fewer than 8 leave none.
    const SInt64 limit = std::clamp<SInt64>(args.length - text, 0, 80);
    SInt64 n = 0;
    while (n < limit && args.bytes[text + n] != 0x00 && args.bytes[text + n] != 0x80) ++n;
    appendStringToComment(std::string(reinterpret_cast<const char*>(args.bytes + text), std::size_t(n)), true,
                          comment, false);
  }
}

}  // namespace

bool readBioRadImage(const CodecReadArgs& args, bool probing) {
  if (!args.document || !args.bytes || args.length < kBioRadHeader) return false;
  const SInt64 nx = bioRadWord(args.bytes, 0), ny = bioRadWord(args.bytes, 2), npic = bioRadWord(args.bytes, 4);
  if (nx < 128 || ny < 128 || npic < 1 || bioRadWord(args.bytes, 54) != 12345) return false;
  const SInt64 picture = nx * ny;
  // Every later pixel read relies on this: one 128 × 128 picture needs 16384 bytes after the
  // header. The product of three 16-bit values fits in 64 bits.
  if (picture * npic > args.length - kBioRadHeader) return false;
  if (probing && getUpperCaseExtension(args.fileName) != "PIC") return false;

  T_BildRecS* rec = args.document->bildPtr();
  // Four or more pictures are frames whatever the preference says; a single one never is.
  const bool frames = npic > 3 || (npic > 1 && picturesAsFrames(args.context));
  RawImportParameters p;
  p.width = nx, p.height = ny, p.offset = kBioRadHeader;
  if (npic == 3 && !frames) {
    p.colorMode = kRawColorDirect, p.mode = kRawDirectBytes, p.subMode = kRawRGB, p.interleaved = false;
  }
  if (npic == 2 && !frames) {
    if (!codecCreateWorld(args, nx, ny, 32)) return false;
    setImageDimensions(args.document, nx, ny);
    rec->BitsProPixel = 32;
    startLoadTiming(args.document);
    ODGWorld* world = rec->BildODGWorldPtr;
    for (SInt64 y = 0; y < ny; ++y) {
      UInt8* row = world->pixels + y * world->rowBytes;
      const UInt8* red = args.bytes + kBioRadHeader + y * nx;
      const UInt8* green = red + picture;
      // Colour sits in bytes 1 to 3 of a pixel as red, green, blue, so blue stays 0.
      for (SInt64 x = 0; x < nx; ++x) row[4 * x] = 0, row[4 * x + 1] = red[x], row[4 * x + 2] = green[x], row[4 * x + 3] = 0;
      if (codecRowCancelled(args, y + 1, ny)) return false;
    }
    stopLoadTiming(args.document);
    commitODGWorldToCurrentLayer(args.document, false, false);
  } else {
    if (!importRawPixelData(args.context, args.document, FOUR_CHAR_CODE("BioR"), args.bytes, args.length, p,
                            args.alertKind, args.progress))
      return false;
  }
  if (frames) {
    // Picture 0 is the image and the first frame; the others follow, as many as the
    // film table holds.
    rec->DelayZeit = 600;
    for (SInt64 k = 1; k < std::min(npic, kMaxBioRadFrames); ++k) {
      ODGWorld* world = nullptr;
      // A world that cannot be made ends the film here; frames already added stay and the read
      // still succeeds.
      if (createODGWorld(&world, nx, ny, 8) != 0) break;
      for (SInt64 y = 0; y < ny; ++y)
        std::memcpy(world->pixels + y * world->rowBytes, args.bytes + kBioRadHeader + k * picture + y * nx,
                    std::size_t(nx));
      insertFilmFrameFromODGWorld(args.context, world, args.document);
      disposeODGWorld(&world);
      if (codecRowCancelled(args, k + 1, npic)) {
        setCurrentImageContext(args.document, nullptr);
        return false;
      }
    }
    rec->FilmTyp = FOUR_CHAR_CODE("BioR");
  }
  codecSetFormat(args.document, "BioRad", FOUR_CHAR_CODE("BioR"));
  // The notes follow the last picture even when fewer frames were taken: three of 128 × 128 put
  // them at 76 + 49152 = 49228.
  addBioRadComment(args, kBioRadHeader + npic * picture);
  return true;
}

}  // namespace od
