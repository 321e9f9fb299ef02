#include "Backend/Formats/Minor/Legacy/LotusAcorn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "Backend/Formats/Minor/Handheld/RISCOSSprite.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/Drawing/VectorDrawing.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

namespace {

constexpr UInt8 kLotusHeader[17] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                    0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};
constexpr SInt64 kLotusWidth = 3200, kLotusHeight = 2311;
constexpr SInt64 kAcornHeaderBytes = 40, kAcornObjectHeaderBytes = 24, kAcornTextFieldBytes = 28;
constexpr SInt64 kAcornUnitsPerPixel = 256, kAcornMostCharacters = 255;
/// The most elements of a dash pattern that is drawn dashed.
constexpr SInt64 kAcornMostDashes = 64;
// Text larger than this many pixels is not drawn: no page of these readers shows it, and
// the text layout's units overflow long before a size of 32 bits does.
constexpr double kDrawingMostTextPixels = 16384;
constexpr RGBColor kLotusBlack{0, 0, 0}, kLotusWhite{65535, 65535, 65535};

/// Reports position x 100 / length when it has grown since the last report.
struct DrawingProgress {
  ProgressReporter* reporter;
  SInt64 length;
  SInt32 last = 0;
  void at(SInt64 position) {
    if (!reporter || length <= 0) return;
    const auto percent = SInt32(position * 100 / length);
    if (percent > last) last = percent, reportProgressValue(reporter, percent);
  }
};

/// The Lotus colour preferences of the job: whether colour numbers are drawn in colour,
/// and the sixteen colours.
struct LotusColours {
  bool on = false;
  RGBColor value[16] = {};
};
LotusColours lotusColoursOf(ODBContextManager* context) {
  LotusColours c;
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!p) return c;
  c.on = getParamLotusColor(p) != 0;
  for (int i = 0; i < 16; ++i) c.value[i] = getParamLotusColorValue(p, i);
  return c;
}

bool sameLotusColour(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

/// The document palette: white, then the preference colours other than pure black and
/// pure white (at most 14) with colour on, black for the rest.
void setLotusPalette(RGBColor* palette, const LotusColours& colours) {
  palette[0] = kLotusWhite;
  for (int i = 1; i < 256; ++i) palette[i] = kLotusBlack;
  if (!colours.on) return;
  int next = 1;
  for (int i = 0; i < 16 && next <= 14; ++i)
    if (!sameLotusColour(colours.value[i], kLotusBlack) && !sameLotusColour(colours.value[i], kLotusWhite))
      palette[next++] = colours.value[i];
}

/// A canvas of the size filled white, with black fill and stroke colours; null when it
/// cannot be had.
CGContextRef newWhiteDrawingCanvas(SInt64 width, SInt64 height) {
  CGContextRef c = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
  if (!c) return nullptr;
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, ODQGetBitmapContextBounds(c));
  setFillAndStrokeRGBColor(c, kLotusBlack);
  return c;
}

/// Hands the finished canvas to the document as its image.
void finishDrawingCanvas(const CodecReadArgs& args, CGContextRef canvas, std::string_view name, OSType type) {
  setCurrentImageContext(args.document, canvas);
  CGContextRelease(canvas);
  codecSetFormat(args.document, name, type);
  stopLoadTiming(args.document);
}

/// Latin-1 characters (one byte each) as UTF-8.
std::string acornLatin1ToUTF8(const std::string& latin1) {
  std::string utf8;
  utf8.reserve(latin1.size() * 2);
  for (const char ch : latin1) {
    const auto v = UInt8(ch);
    if (v < 0x80) utf8.push_back(ch);
    else utf8.push_back(char(0xC0 | v >> 6)), utf8.push_back(char(0x80 | (v & 0x3F)));
  }
  return utf8;
}

SInt32 lotusSigned16(const UInt8* p) { return SInt16(UInt16(minorBE16(p))); }

/// The width of a label and its font's ascender at the size.
void measureLotusLabel(const std::string& utf8, int font, double size, double* width, double* ascender) {
  CGPtr<CTFont> face(CTFontCreateWithFamily(fontconfigFamilyForMacFont(font != 0 ? "Geneva" : "Helvetica"), size, 0));
  CGPtr<CTLine> line(CTLineCreateWithText(utf8, face.get(), {}));
  CGFloat ascent = 0;
  *width = line ? CTLineGetTypographicBounds(line.get(), &ascent, nullptr, nullptr) : 0;
  *ascender = ascent;
}

}  // namespace

bool readLotusPICImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < SInt64(sizeof kLotusHeader)) return false;
  if (std::memcmp(args.bytes, kLotusHeader, sizeof kLotusHeader) != 0) return false;
  const UInt8* b = args.bytes;
  const SInt64 n = args.length;
  T_BildRecS* rec = args.document->bildPtr();
  const LotusColours colours = lotusColoursOf(args.context);
  CGContextRef c = newWhiteDrawingCanvas(kLotusWidth, kLotusHeight);
  if (!c) {
    reportFileError(args.context, memFullErr, args.fileName, args.alertKind);
    return false;
  }
  setImageDimensions(args.document, kLotusWidth, kLotusHeight);
  rec->BitsProPixel = 32;
  setLotusPalette(rec->Palette, colours);
  startLoadTiming(args.document);

  const double height = double(kLotusHeight);
  // File points have their origin at the bottom left: (x, y) lies at (x, 2310 - y) from
  // the top left.
  const auto topDown = [](SInt32 y) { return double(kLotusHeight - 1 - y); };
  double labelSize = 59;
  int font = 0;
  SInt32 curX = 0, curY = 0;
  double labelX = 0, labelY = 0;
  DrawingProgress progress{args.progress, n};
  SInt64 at = SInt64(sizeof kLotusHeader);
  bool ended = false;
  while (!ended && at < n) {
    const UInt8 op = b[at++];
    if (op == 0x30 || op == 0xD0) {
      if (at >= n) break;
      const SInt64 points = SInt64(b[at++]) + 1;
      if (n - at < points * 4) break;
      CGContextBeginPath(c);
      for (SInt64 i = 0; i < points; ++i, at += 4) {
        curX = lotusSigned16(b + at), curY = lotusSigned16(b + at + 2);
        const double x = curX, y = height - topDown(curY);
        if (i == 0) CGContextMoveToPoint(c, x, y);
        else CGContextAddLineToPoint(c, x, y);
      }
      CGContextClosePath(c);
      // A polygon of three points or more is filled in the current colour and not
      // outlined; a line (two points) or a single point is stroked in black.
      const bool filled = points >= 3;
      if (filled) CGContextFillPath(c);
      setFillAndStrokeRGBColor(c, kLotusBlack);
      if (!filled) CGContextStrokePath(c);
      CGContextBeginPath(c);
    } else if (op >= 0x60 && op <= 0x6F) {
      ended = true;
    } else if (op == 0xA0 || op == 0xA2) {
      if (n - at < 4) break;
      const SInt32 x = lotusSigned16(b + at), y = lotusSigned16(b + at + 2);
      at += 4;
      if (op == 0xA2) strokeFlippedLine(c, curX, topDown(curY), x, topDown(y), height);
      curX = x, curY = y;
    } else if (op == 0xA7) {
      if (at >= n) break;
      font = b[at++];
    } else if (op == 0xA8) {
      if (at >= n) break;
      const UInt8 placement = b[at++];
      const SInt64 start = at;
      while (at < n && b[at] != 0) ++at;
      const std::string label(reinterpret_cast<const char*>(b + start), std::size_t(at - start));
      if (at < n) ++at;
      if (labelSize <= 0 || labelSize > kDrawingMostTextPixels) {
        progress.at(at);
        continue;
      }
      double w = 0, s = 0;
      measureLotusLabel(macRomanToUTF8(label), font, labelSize, &w, &s);
      const int direction = placement > 63 ? 0 : placement >> 4;
      const int anchor = placement & 0x0F;
      const double theta = direction * std::numbers::pi / 2, cs = std::cos(theta), sn = std::sin(theta);
      const double X = curX, Y = topDown(curY);
      // The anchor's offsets across and down: half or whole label widths and ascenders
      // turned by the direction.
      const double halfAcross = -w * cs / 2 + s * sn / 2, wholeAcross = -w * cs + s * sn;
      const double halfDown = -w * sn / 2 + s * cs / 2, wholeDown = -w * sn + s * cs;
      double x = X, y = Y;
      switch (anchor) {
        case 0: x = X + halfAcross, y = Y + halfDown; break;
        case 1: x = X, y = Y + halfDown; break;
        case 2: x = X + halfAcross, y = Y + wholeDown; break;
        case 3: x = X + wholeAcross, y = Y + halfDown; break;
        case 4: x = X + halfAcross, y = Y; break;
        case 5: x = X, y = Y + wholeDown; break;
        case 6: x = X + wholeAcross, y = Y + wholeDown; break;
        case 7: x = X, y = Y; break;
        case 8: x = X + wholeAcross, y = Y; break;
        default: x = labelX, y = labelY; break;
      }
      labelX = x, labelY = y;
      // The text itself is drawn horizontally whatever the direction.
      drawTextLinesWithMacFont(c, label.data(), long(label.size()), x, y, height, font, labelSize);
    } else if (op == 0xAC) {
      if (n - at < 4) break;
      labelSize = lotusSigned16(b + at + 2);
      at += 4;
    } else if (op >= 0xB0 && op <= 0xBF) {
      if (colours.on) setFillAndStrokeRGBColor(c, colours.value[op & 0x0F]);
    }
    progress.at(at);
  }
  finishDrawingCanvas(args, c, "Lotus-PIC", FOUR_CHAR_CODE("LPIC"));
  return true;
}

void readAcornString(const UInt8* bytes, SInt64* cursor, std::string* text, SInt64 end) {
  text->clear();
  SInt64 at = *cursor;
  while (at < end && bytes[at] != 0 && SInt64(text->size()) < kAcornMostCharacters) text->push_back(char(bytes[at++]));
  if (at < end && bytes[at] == 0) ++at;
  *cursor = at;
}

void readAcornColour(const UInt8* bytes, SInt64* cursor, RGBColor* colour) {
  const UInt8* p = bytes + *cursor;
  assignRGBColor8(colour, p[1], p[2], p[3]);
  *cursor += 4;
}

/// A path object's fields from cursor to end, drawn on the canvas: its sub-paths (move,
/// line, Bézier, close; each element is read only where its words lie inside the object)
/// filled in the fill colour by the winding rule the style gives, then stroked in the
/// outline colour at the outline's width (0: the thinnest line); a colour of all ones is
/// none. Coordinates are the file's units from the box's corner.
void drawAcornPath(CGContextRef c, const UInt8* b, SInt64 cursor, SInt64 end, SInt64 x0, SInt64 y0) {
  if (end - cursor < 16) return;
  const auto word = [&](SInt64 at) { return UInt32(minorLE32(b + at)); };
  const UInt32 fill = word(cursor), outline = word(cursor + 4), width = word(cursor + 8), style = word(cursor + 12);
  cursor += 16;
  // A dash pattern: its offset, count and elements, in the file's units. A pattern of
  // more elements than a stroke can show, or without a positive length, is drawn solid.
  double dashOffset = 0;
  std::vector<CGFloat> dashes;
  if (style & 0x80) {
    if (end - cursor < 8) return;
    const SInt64 count = word(cursor + 4);
    if (count > (end - cursor - 8) / 4) return;
    if (count <= kAcornMostDashes) {
      dashOffset = double(word(cursor)) / kAcornUnitsPerPixel;
      bool positive = false;
      for (SInt64 i = 0; i < count; ++i) {
        dashes.push_back(CGFloat(double(word(cursor + 8 + 4 * i)) / kAcornUnitsPerPixel));
        positive = positive || dashes.back() > 0;
      }
      if (!positive) dashes.clear();
    }
    cursor += 8 + 4 * count;
  }
  const auto x = [&](SInt64 at) { return double(SInt64(SInt32(word(at))) - x0) / kAcornUnitsPerPixel; };
  const auto y = [&](SInt64 at) { return double(SInt64(SInt32(word(at))) - y0) / kAcornUnitsPerPixel; };
  CGContextBeginPath(c);
  bool any = false;
  while (end - cursor >= 4) {
    const UInt32 tag = word(cursor) & 0xFF;
    if (tag == 0) break;
    if (tag == 2 || tag == 8) {  // move to, draw to
      if (end - cursor < 12) break;
      if (tag == 2)
        CGContextMoveToPoint(c, x(cursor + 4), y(cursor + 8));
      else
        CGContextAddLineToPoint(c, x(cursor + 4), y(cursor + 8));
      any = true;
      cursor += 12;
    } else if (tag == 6) {  // Bézier: two control points and the end
      if (end - cursor < 28) break;
      CGContextAddCurveToPoint(c, x(cursor + 4), y(cursor + 8), x(cursor + 12), y(cursor + 16), x(cursor + 20),
                               y(cursor + 24));
      cursor += 28;
    } else if (tag == 5) {  // close the sub-path
      CGContextClosePath(c);
      cursor += 4;
    } else {
      break;  // a tag no path has: the rest is not read
    }
  }
  if (!any) return;
  const auto colourOf = [](UInt32 v) {
    RGBColor colour{};
    assignRGBColor8(&colour, UInt8(v >> 8), UInt8(v >> 16), UInt8(v >> 24));
    return colour;
  };
  const bool filled = fill != 0xFFFFFFFFu, stroked = outline != 0xFFFFFFFFu;
  if (filled) ODQSetFillRGBColor(c, colourOf(fill));
  if (stroked) {
    ODQSetStrokeRGBColor(c, colourOf(outline));
    CGContextSetLineWidth(c, std::max(1.0, double(width) / kAcornUnitsPerPixel));
    CGContextSetLineDash(c, dashOffset, dashes.empty() ? nullptr : dashes.data(), dashes.size());
  }
  const bool evenOdd = (style & 0x40) != 0;
  if (filled && stroked)
    CGContextDrawPath(c, evenOdd ? kCGPathEOFillStroke : kCGPathFillStroke);
  else if (filled)
    CGContextDrawPath(c, evenOdd ? kCGPathEOFill : kCGPathFill);
  else if (stroked)
    CGContextDrawPath(c, kCGPathStroke);
  else
    CGContextBeginPath(c);  // neither: the path is dropped
}

/// A sprite object: the sprite after the object's header, read by the sprite reader as
/// a sprite area of one, drawn into the object's box (its mask kept). A sprite that
/// reader refuses leaves the box as it was.
void drawAcornSprite(const CodecReadArgs& outer, CGContextRef c, SInt64 at, SInt64 cursor, SInt64 end, SInt64 x0,
                     SInt64 y0) {
  const UInt8* b = outer.bytes;
  const auto s32 = [&](SInt64 p) { return SInt64(SInt32(minorLE32(b + p))); };
  const SInt64 left = s32(at + 8), bottom = s32(at + 12), right = s32(at + 16), top = s32(at + 20);
  if (left >= right || bottom >= top || end - cursor < 44) return;
  // The area's three words (one sprite, the first at 16, the free space after it; its
  // offsets count from 4 bytes before the area), then the sprite.
  std::vector<UInt8> area(std::size_t(12 + end - cursor));
  const auto put = [&](std::size_t p, SInt64 v) {
    for (int i = 0; i < 4; ++i) area[p + std::size_t(i)] = UInt8(UInt64(v) >> (8 * i));
  };
  put(0, 1), put(4, 16), put(8, SInt64(area.size()) + 4);
  std::memcpy(area.data() + 12, b + cursor, std::size_t(end - cursor));
  const std::shared_ptr<ODDocumentData> sprite = ODDocumentData::create(outer.context);
  CodecReadArgs args;
  args.context = outer.context;
  args.document = sprite.get();
  args.bytes = area.data();
  args.length = SInt64(area.size());
  args.fileName = outer.fileName;
  args.alertKind = outer.alertKind;
  args.firstOnly = true;
  if (!readRISCOSSprite(args) || !getCurrentImageContext(sprite.get())) return;
  CGPtr<CGImage> image(copyDocCGImage(sprite.get(), true, false, false, CGSize{0, 0}, false));
  if (!image) return;
  CGContextDrawImage(c,
                     CGRectMake(double(left - x0) / kAcornUnitsPerPixel, double(bottom - y0) / kAcornUnitsPerPixel,
                                double(right - left) / kAcornUnitsPerPixel, double(top - bottom) / kAcornUnitsPerPixel),
                     image.get());
}

bool readAcornDrawImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kAcornHeaderBytes) return false;
  const UInt8* b = args.bytes;
  if (std::memcmp(b, "Draw", 4) != 0) return false;
  const auto s32 = [&](SInt64 at) { return SInt64(SInt32(minorLE32(b + at))); };
  const SInt64 x0 = s32(24), y0 = s32(28), x1 = s32(32), y1 = s32(36);
  if (x0 >= x1 || y0 >= y1) return false;
  const SInt64 width = (x1 - x0) / kAcornUnitsPerPixel, height = (y1 - y0) / kAcornUnitsPerPixel;
  // A box under one pixel leaves nothing to draw on.
  if (width < 1 || height < 1) return false;
  if (!layerFitsDataBudget(width, height, 32, args.length)) {
    reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
    return false;
  }
  CGContextRef c = newWhiteDrawingCanvas(width, height);
  if (!c) {
    reportFileError(args.context, memFullErr, args.fileName, args.alertKind);
    return false;
  }
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = 32;
  startLoadTiming(args.document);
  // The files name RISC OS fonts by their own names; the text is set in the sans-serif
  // face that stands for Helvetica.
  const std::string family = fontconfigFamilyForMacFont("Helvetica");
  DrawingProgress progress{args.progress, args.length};
  for (SInt64 at = kAcornHeaderBytes; args.length - at >= kAcornObjectHeaderBytes;) {
    const SInt64 type = s32(at), size = SInt64(minorLE32(b + at + 4));
    if (size < kAcornObjectHeaderBytes) break;
    const SInt64 end = std::min(args.length, at + size);
    SInt64 cursor = at + kAcornObjectHeaderBytes;
    if (type == 1 && end - cursor >= kAcornTextFieldBytes) {
      RGBColor colour{};
      readAcornColour(b, &cursor, &colour);
      cursor += 12;  // background colour, style and x size
      const SInt64 ySize = s32(cursor), baseX = s32(cursor + 4), baseY = s32(cursor + 8);
      cursor += 12;
      std::string text;
      readAcornString(b, &cursor, &text, end);
      const SInt64 fontSize = ySize / kAcornUnitsPerPixel;
      if (fontSize > 0 && double(fontSize) <= kDrawingMostTextPixels && !text.empty()) {
        ODQSetFillRGBColor(c, colour);
        CGContextSelectFont(c, family.c_str(), double(fontSize), kCGEncodingMacRoman);
        CGContextSetTextDrawingMode(c, kCGTextFill);
        const std::string utf8 = acornLatin1ToUTF8(text);
        CGContextShowTextAtPoint(c, double(baseX - x0) / kAcornUnitsPerPixel, double(baseY - y0) / kAcornUnitsPerPixel,
                                 utf8.data(), utf8.size());
      }
    }
    if (type == 2) drawAcornPath(c, b, cursor, end, x0, y0);
    if (type == 5) drawAcornSprite(args, c, at, cursor, end, x0, y0);
    progress.at(end);
    if (type == 6 && size >= kAcornObjectHeaderBytes + 12) {
      // A group: its name, then the objects it holds, which are walked as the others.
      at += kAcornObjectHeaderBytes + 12;
      continue;
    }
    if (at + size >= args.length) break;
    at += size;
  }
  finishDrawingCanvas(args, c, "Acorn Draw", FOUR_CHAR_CODE("Draw"));
  return true;
}

}  // namespace od
