/*
 * Turns two kinds of file into the document's picture: a list of pen records stroked as lines on
 * white, and an animation of palette-indexed screens expanded to 32-bit frames. Both readers check
 * the header and size before they change the record. The animation reader draws the first frame as
 * the picture, then follows the frame list to build the film; dlFrameStart finds a frame inside a
 * shared screen and drawDLFrame copies it. Neither of those two checks its range, so the reader
 * has to. Data cut short can still give a picture, with a report at the end.
 */
#include "Backend/Formats/Minor/Legacy/DNoteDL.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/StringLists/StringLists.h"

namespace od {

namespace {

// kDNoteRecords is the byte offset at which the records start, and so the shortest file taken, not
// a number of records.
constexpr SInt64 kDNoteRecords = 64, kDNoteRecordBytes = 8;
constexpr OSErr kDNoteContextError = -41;
constexpr SInt64 kDLScreenBytes = 64000;
constexpr SInt64 kDLMostFrames = 1024;
constexpr SInt32 kDLDelay = 100;

/// The label of a general string, or the text given when the table has none.
std::string dlLabel(SInt32 id, const char* fallback) {
  std::string label = getGeneralLabel(id);
  return label.empty() ? std::string(fallback) : label;
}

/// Where frame n of the size starts in the screen data.
SInt64 dlFrameStart(SInt64 width, SInt64 frame) {
  // Small frames share a screen 320 bytes wide, four across at width 80. Each band of them is 50
  // rows, or 16,000 bytes: frame 6 starts at 16,000 + 2 × 80 = 16,160. At width 160 two stand side
  // by side in bands of 100 rows.
  if (width == 80) return (frame / 4) * 16000 + (frame % 4) * 80;
  if (width == 160) return (frame / 2) * 32000 + (frame % 2) * 160;
  return frame * kDLScreenBytes;
}

}  // namespace

bool readDNoteImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kDNoteRecords) return false;
  const UInt8* b = args.bytes;
  if (std::memcmp(b, "UEDY", 4) != 0 || std::memcmp(b + 8, "HARD", 4) != 0) return false;
  const SInt64 resolution = minorLE16(b + 22), width = minorLE32(b + 24), height = minorLE32(b + 28);
  if (width < 1 || height < 1) return false;
  // The drawing's size is the header's: no more than its data's budget buys.
  if (!layerFitsDataBudget(width, height, 32, args.length)) {
    reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
    return false;
  }
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, width, height);
  rec->Xdpi = double(resolution);
  rec->Ydpi = double(resolution);
  rec->BitsProPixel = 8;
  loadSystemPalette(8, rec->Palette);
  startLoadTiming(args.document);
  CGContextRef c = createContextLikeDocument(args.document, std::size_t(width), std::size_t(height), false);
  if (!c) {
    reportFileError(args.context, kDNoteContextError, "", args.alertKind);
    stopLoadTiming(args.document);
    return false;
  }
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, CGFloat(width), CGFloat(height)));
  CGContextMoveToPoint(c, 0, CGFloat(height));
  // The first drawing record after the start or after 0xE0 draws no line; it just sets the point
  // from which the next one does.
  bool penDown = false;
  CGFloat penX = 0, penY = CGFloat(height);
  // Whole records only: a record cut short by the end of the data is left out.
  for (SInt64 at = kDNoteRecords; at + kDNoteRecordBytes <= args.length; at += kDNoteRecordBytes) {
    const UInt8* r = b + at;
    const UInt8 command = r[0];
    // Coordinates are split into 7 low bits, the next 7, and 2 high bits in r[6]: r[1] = 5, r[3] =
    // 2 and r[6] = 1 give x = 5 + 256 + 16,384 = 16,645. For y, bits 2 and 3 of r[6] move up by 12
    // to become bits 14 and 15.
    const SInt64 x = SInt64(r[1]) | SInt64(r[3]) << 7 | SInt64(r[6] & 3) << 14;
    const SInt64 y = SInt64(r[2]) | SInt64(r[4]) << 7 | SInt64(r[6] & 0x0C) << 12;
    const CGFloat px = CGFloat(x), py = CGFloat(height - y);
    if (command == 0xE0) {
      penDown = false, penX = px, penY = py;
      continue;
    }
    // Other commands leave the pen as it is, so a line goes on across them.
    if (command != 0xA1 && command != 0xA3 && command != 0xA5) continue;
    if (penDown) {
      if (command == 0xA1) CGContextSetRGBStrokeColor(c, 0, 0, 0, 1);
      else if (command == 0xA3) CGContextSetRGBStrokeColor(c, 0, 0, 1, 1);
      else CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
      CGContextMoveToPoint(c, penX, penY);
      CGContextAddLineToPoint(c, px, py);
      CGContextStrokePath(c);
    }
    penDown = true, penX = px, penY = py;
  }
  setCurrentImageContext(args.document, c);
  CGContextRelease(c);
  codecSetFormat(args.document, "D-Note", FOUR_CHAR_CODE(".DNT"));
  stopLoadTiming(args.document);
  // The drawing without its last record, which the data's end cut.
  if ((args.length - kDNoteRecords) % kDNoteRecordBytes != 0) reportIncompleteImageData(args.fileName);
  return true;
}

// Stored bytes are inverted: 0xBE gives 0x41, 'A', and 0xFF ends the text early. Codes from 224 up
// become spaces.
std::string decodeDLText(const UInt8* stored, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    const UInt8 c = UInt8(~stored[i]);
    if (c == 0) break;
    text.push_back(c >= 224 ? ' ' : char(c));
  }
  return text;
}

// The context must be 32-bit and at least width × height, and the frame must lie inside the
// screens; nothing here checks either.
void drawDLFrame(const UInt8* screens, SInt64 width, SInt64 height, SInt64 frame, CGContextRef context,
                 const UInt8* red, const UInt8* green, const UInt8* blue) {
  auto* pixels = static_cast<UInt8*>(CGBitmapContextGetData(context));
  if (!pixels) return;
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(context));
  const UInt8* source = screens + dlFrameStart(width, frame);
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* in = source + 320 * y;
    UInt8* out = pixels + y * rowBytes;
    for (SInt64 x = 0; x < width; ++x, out += 4) out[0] = 0, out[1] = red[in[x]], out[2] = green[in[x]], out[3] = blue[in[x]];
  }
}

bool readDLAnimation(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 2) return false;
  const UInt8* b = args.bytes;
  const int version = b[0];
  if (version != 1 && version != 2) return false;
  const SInt64 sizeIndex = version == 1 ? 1 : b[1];
  // A first byte of 1 or 2 could start many kinds of file, so the name must also end in .DL, in
  // capitals.
  const std::size_t dot = args.fileName.rfind('.');
  if (sizeIndex > 2 || dot == std::string::npos || args.fileName.compare(dot + 1, std::string::npos, "DL") != 0)
    return false;
  const SInt64 header = version == 1 ? 24 : 47;
  if (args.length < header + 768) return false;
  const SInt64 screens = version == 1 ? b[21] : b[42];
  const SInt64 frames = version == 1 ? SInt64(minorLE16(b + 22)) : SInt64(minorLE32(b + 43));
  if (args.length < screens * kDLScreenBytes + 788 || frames < 1 || frames > kDLMostFrames) return false;

  // 792 in version 1 and 815 in version 2, both above the 788 tested before, so the last screen
  // can still be a few bytes short: a version 1 file of 128,790 bytes that declares 2 screens
  // holds one whole.
  const SInt64 header2 = header + 768;
  // The screens the data holds whole; frames in screens beyond them are skipped. A file
  // without one is not taken, and nothing of the record has changed.
  const SInt64 wholeScreens = std::min(screens, (args.length - header2) / kDLScreenBytes);
  if (screens < 1 || wholeScreens < 1) return false;

  T_BildRecS* rec = args.document->bildPtr();
  startLoadTiming(args.document);
  appendStringToComment(dlLabel(369, "Title:") + " " + decodeDLText(b + (version == 1 ? 1 : 2), 20), true,
                        &rec->KommentarPtr, false);
  if (version == 2) appendStringToComment(dlLabel(370, "Author:") + " " + decodeDLText(b + 22, 20), true, &rec->KommentarPtr, false);
  UInt8 red[256], green[256], blue[256];
  const UInt8* pal = b + header;
  for (int i = 0; i < 256; ++i) {
    // Spreads 6 bits over 0 to 255: 63 gives 252 + 3 = 255, 32 gives 128 + 2 = 130.
    const auto wide = [](UInt8 v) { return UInt8((v & 63) * 4 + (v & 63) / 16); };
    red[i] = wide(pal[3 * i]), green[i] = wide(pal[3 * i + 1]), blue[i] = wide(pal[3 * i + 2]);
    assignRGBColor8(&rec->Palette[i], red[i], green[i], blue[i]);
  }
  const SInt64 width = 320 >> sizeIndex, height = 200 >> sizeIndex;
  const SInt64 perScreen = SInt64(1) << (2 * sizeIndex);
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = 8;
  const SInt64 screenData = header2;
  const UInt8* data = b + screenData;
  rec->BitsProPixel = 32;
  CGContextRef first = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
  if (!first) {
    stopLoadTiming(args.document);
    return false;
  }
  drawDLFrame(data, width, height, 0, first, red, green, blue);
  setCurrentImageContext(args.document, first);
  CGContextRelease(first);

  // The frame list follows the screens; a frame table that cannot be had leaves the
  // picture without frames.
  bool framesLost = wholeScreens < screens;
  if (retroStartFilm(args.document)) {
    rec->FilmBilderAnz = 0;
    rec->DelayZeit = kDLDelay;
    rec->FilmTyp = FOUR_CHAR_CODE("DLdl");
    // The list's place follows from the declared screens, not from the whole ones.
    const SInt64 list = screenData + screens * kDLScreenBytes;
    const SInt64 entryBytes = version == 1 ? 1 : 2;
    const SInt64 budget = retroFilmBudget(args.length);
    SInt64 spent = 0, made = 0;
    for (SInt64 e = 0; e < frames; ++e) {
      const SInt64 at = list + e * entryBytes;
      if (at > args.length - entryBytes) {
        framesLost = true;  // the frame list ends before its frames do
        break;
      }
      SInt64 n;
      if (version == 1) {
        const SInt64 v = b[at];
        // The tens count screens from 1 and the units digit counts quarters from 1: 23 gives 1 × 4
        // + 2 = 6. An entry of 0 gives -5 and is skipped below.
        n = (v / 10 - 1) * 4 + (v % 10 - 1);
      } else {
        n = minorLE16(b + at);
      }
      // This keeps drawDLFrame inside the whole screens. A skipped entry leaves no gap in the
      // film, as made does not advance.
      if (n < 0 || n >= wholeScreens * perScreen) {
        framesLost = true;  // a frame of a screen the data does not hold (or none)
        continue;
      }
      spent += width * height * 4;
      // Reaching the budget or the capacity ends the film with the frames made so far and is not
      // reported as lost data.
      if (spent > budget || made >= SInt64(kFilmFrameCapacity)) break;
      RetroContext frame(ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height)));
      if (!frame) break;
      drawDLFrame(data, width, height, n, frame.get(), red, green, blue);
      retroSetFrame(args.document, made, frame.get(), kDLDelay);
      T_FrameRecS& f = rec->FilmPtr->BildArr[made];
      f.FrameBitsProPixel = 32;
      f.DisposalMethod = 0;
      f.FrameTransparentAktiv = 0;
      f.FrameTransparentIndex = 0;
      ++made;
    }
    rec->FilmBilderAnz = SInt32(made);
  }
  codecSetFormat(args.document, "DL", FOUR_CHAR_CODE("DLdl"));
  stopLoadTiming(args.document);
  // Screens or frame entries the data ends before: the frames that arrived are the film.
  if (framesLost) reportIncompleteImageData(args.fileName);
  return true;
}

}  // namespace od
