// The plot reader's options, measuring pass and entry: the extent in plotter units, the
// page starts and the pen colours, then one page drawn at the chosen resolution.
#include "Backend/Formats/Document/HPGLReader.h"

#include <algorithm>
#include <cmath>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/PDF/PDFWriter.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

namespace {

// The fallback replaces a missing key and also a stored NaN or infinity, so the clamping and
// rounding in readHPGLOptions start from a finite number.
double optionNumber(ODUserDefaultsStore* d, const std::string& key, double fallback) {
  if (!d || d->objectForKey(key).isNull()) return fallback;
  const double v = d->doubleForKey(key);
  return std::isfinite(v) ? v : fallback;
}
bool optionFlag(ODUserDefaultsStore* d, const char* key, bool fallback) {
  if (!d || d->objectForKey(key).isNull()) return fallback;
  return d->boolForKey(key);
}

// Grows the extent, which is kept in plotter units relative to P1 with y upward. Infinite or NaN
// points are left out, as one of them would spoil the page size.
void extend(HPGLPlotState& s, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  s.minX = std::min(s.minX, x), s.maxX = std::max(s.maxX, x);
  s.minY = std::min(s.minY, y), s.maxY = std::max(s.maxY, y);
}

// The counterpart of DrawPass::pair and bound to the same rule: a missing number ends the list,
// and both passes must consume the same parameters.
bool nextPair(HPGLPlotState& s, const UInt8* b, double* x, double* y) {
  skipHPGLParameterSeparators(s, b);
  bool got = false;
  *x = readHPGLNumber(s, b, &got);
  if (!got) return false;
  skipHPGLParameterSeparators(s, b);
  *y = readHPGLNumber(s, b, &got);
  return got;
}

/// The pen moved by the pair in the current mode, in plotter units.
void movePen(HPGLPlotState& s, double x, double y, bool absolute) {
  transformHPGLPair(s, &x, &y);
  // In this pass the pen is held relative to P1 in plotter units, not in pixels as when drawing.
  // That is why absX later subtracts p1x as well as the extent's offset.
  if (absolute) s.penX = x - s.p1x, s.penY = y - s.p1y;
  else s.penX += x, s.penY += y;
}

void collectOptionPen(HPGLPlotState& s, ODDocumentData* document, SInt64 pen) {
  // Option colours count only until NP sets up a pen table. After that, colours reach the palette
  // through PC.
  if (!s.pens.empty() || pen < 1 || pen > 8) return;
  const RGBColor& c = s.options.penColours[pen - 1];
  // The options hold 16 bits per component; the shift keeps the high byte.
  addHPGLPaletteColour(s, document, UInt8(c.red >> 8), UInt8(c.green >> 8), UInt8(c.blue >> 8));
}

/// The label box of the measuring pass, in plotter units.
void measureLabel(HPGLPlotState& s, const UInt8* b) {
  const std::string text = decodeHPGLLabelText(s, b);
  if (text.empty()) return;
  // The font size is in plotter units of 0.025 mm so that the text can be measured directly
  // against the extent: a height of 2.5 mm gives 100.
  const double size = std::clamp(s.options.scaleFactor * s.charHeight / 0.025, 1.0, 32767.0);
  CGPtr<CTFont> font(CTFontCreateWithFamily(s.options.fontName, size, 0));
  CGPtr<CTLine> line(CTLineCreateWithText(text, font.get(), CTLineAttributes{}));
  CGFloat ascent = 0, descent = 0;
  const double w = CTLineGetTypographicBounds(line.get(), &ascent, &descent, nullptr);
  const double g = ascent + descent;
  const double sn = std::sin(s.direction), cs = std::cos(s.direction);
  const int o = s.labelOrigin, col = o > 10 ? o - 10 : o;
  double x0 = 0, y0 = 0;
  if (col >= 1 && col <= 9) {
    // Same origin scheme as DrawPass::label, but y grows upward here, so the height terms in y0
    // have the opposite sign.
    const int h = (col - 1) / 3, v = (col - 1) % 3;
    x0 = h == 0 ? s.penX : h == 1 ? s.penX - w * cs / 2 - g * sn / 2 : s.penX - w * cs - g * sn;
    y0 = v == 0 ? s.penY : v == 1 ? s.penY - w * sn / 2 - g * cs / 2 : s.penY - w * sn - g * cs;
  }
  extend(s, x0, y0);
  // The corner diagonally across from the first one, turned by the label's direction. At direction
  // 0 that is simply w to the right and g up.
  extend(s, x0 + w * cs - g * sn, y0 + w * sn + g * cs);
}

/// PE of the measuring pass: every point extends the extent.
SInt64 measureEncoded(HPGLPlotState& s, ODDocumentData* document, const UInt8* b, SInt64 at) {
  const SInt64 n = s.dataLength;
  bool sevenBit = false, absoluteNext = false;
  double values[2];
  int have = 0;
  while (at < n && b[at] != ';') {
    const UInt8 c = b[at];
    if (c == '7') sevenBit = true, ++at;
    else if (c == ':') {
      ++at;
      collectOptionPen(s, document, readHPGLEncodedNumber(b, n, &at, sevenBit));
    } else if (c == '=') absoluteNext = true, ++at;
    else if (c == '>') ++at, readHPGLEncodedNumber(b, n, &at, sevenBit);
    else if (c >= 63) {
      values[have++] = double(readHPGLEncodedNumber(b, n, &at, sevenBit));
      if (have == 2) {
        have = 0;
        if (absoluteNext) s.penX = values[0] * s.scaleX - s.p1x, s.penY = values[1] * s.scaleY - s.p1y;
        else s.penX += values[0] * s.scaleX, s.penY += values[1] * s.scaleY;
        // The '=' covers one pair; the following pairs are relative again.
        absoluteNext = false;
        extend(s, s.penX, s.penY);
      }
    } else {
      // Bytes below 63 with no meaning here, such as line breaks, are stepped over, which also
      // guarantees that the loop moves on.
      ++at;
    }
  }
  return at < n ? at + 1 : n;
}

// Takes the numbers of SC. The scale is set back to 1 first, so SC with fewer than four numbers
// switches scaling off.
void readScale(HPGLPlotState& s, const UInt8* b) {
  double v[5];
  int count = 0;
  bool got = true;
  while (count < 5) {
    skipHPGLParameterSeparators(s, b);
    const double x = readHPGLNumber(s, b, &got);
    if (!got) break;
    v[count++] = x;
  }
  s.scaleX = s.scaleY = 1;
  if (count < 4) return;
  // With a fifth value of 2, the second and fourth numbers are themselves the plotter units per
  // user unit. They are used only if both are positive, and a zero divisor gives a P1 coordinate
  // of 0.
  if (count == 5 && v[4] == 2) {
    s.p1x = v[1] != 0 ? v[0] / v[1] : 0, s.p1y = v[3] != 0 ? v[2] / v[3] : 0;
    if (v[1] > 0 && v[3] > 0) s.scaleX = v[1], s.scaleY = v[3];
    return;
  }
  // The four-number form spreads the user range over P1 to P2: 0 to 100 across 9640 units gives a
  // scale of 96.4. An empty or reversed range on either axis leaves both scales at 1.
  const double dx = s.p2x - s.p1x, dy = s.p2y - s.p1y, ux = v[1] - v[0], uy = v[3] - v[2];
  if (dx > 0 && dy > 0 && ux > 0 && uy > 0) s.scaleX = dx / ux, s.scaleY = dy / uy;
}

}  // namespace

// Works without a context too, in which case the fallbacks and the initial values of HPGLOptions
// stand.
HPGLOptions readHPGLOptions(ODBContextManager* context) {
  HPGLOptions o;
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  // At least 1, because later steps divide by the resolution, as finishHPGLRaster does for its
  // units per pixel.
  o.resolution = std::clamp(optionNumber(d, "ODOpenFormatsHPGLResolution", 300), 1.0, 4800.0);
  o.scaleFactor = std::clamp(optionNumber(d, "ODOpenFormatsHPGLScaleFactor", 1), 0.01, 100.0);
  o.minPixelSize = optionFlag(d, "ODOpenFormatsHPGLMinPixelSize", true);
  o.supportSCIP = optionFlag(d, "ODOpenFormatsHPGLSupportSCIP", false);
  o.p1x = std::round(optionNumber(d, "ODOpenFormatsHPGLP1x", 0));
  o.p1y = std::round(optionNumber(d, "ODOpenFormatsHPGLP1y", 0));
  o.p2x = std::round(optionNumber(d, "ODOpenFormatsHPGLP2x", 9640));
  o.p2y = std::round(optionNumber(d, "ODOpenFormatsHPGLP2y", 7120));
  o.ignoreIllegalValues = optionFlag(d, "ODOpenFormatsHPGLIgnoreIllegalValues", true);
  // Masking leaves 0 to 3, so 5 acts as 1.
  o.rotation = SInt16(SInt64(optionNumber(d, "ODOpenFormatsHPGLRotation", 0)) & 3);
  o.mirrorVertical = optionFlag(d, "ODOpenFormatsHPGLMirrorVertical", false);
  o.fontName = "Sans";
  for (int pen = 0; pen < 8; ++pen)
    o.penWidths[pen] =
        std::clamp(optionNumber(d, ODUserDefaults::keyForHPGLPenWidth(pen), o.penWidths[pen]), 0.0, 100.0);
  // Colours come from a different store than the numbers above; without it the initial colours
  // remain.
  if (context && context->userDefaults())
    for (int pen = 0; pen < 8; ++pen)
      o.penColours[pen] = context->userDefaults()->colorForKey(ODUserDefaults::keyForHPGLPenColor(pen));
  return o;
}

// Handles the commands that change settings but draw nothing, and returns true when the command
// was one of them. Both passes call it before their own switch, which keeps the measured extent in
// step with the drawing.
bool applyHPGLSettingCommand(HPGLPlotState& s, const UInt8* b) {
  double x, y;
  bool got = false;
  switch (s.mnemonic) {
    case hpglMnemonic('D', 'I'): {
      skipHPGLParameterSeparators(s, b);
      const double run = readHPGLNumber(s, b, &got);
      skipHPGLParameterSeparators(s, b);
      bool got2 = false;
      const double rise = readHPGLNumber(s, b, &got2);
      // Only the ratio of the two numbers matters: run 0 and rise 1 give 90 degrees. If either is
      // missing, the text goes back to horizontal.
      s.direction = got && got2 ? std::atan2(rise, run) : 0;
      break;
    }
    case hpglMnemonic('D', 'T'):
      // The terminator is taken as a raw byte, not parsed as a number; without one it returns to
      // byte 3, the ETX character.
      s.terminator = s.parameterStart < s.parameterEnd ? b[s.parameterStart] : 3;
      break;
    case hpglMnemonic('I', 'P'): {
      // The command still counts as handled when the option is off, so a plot opening with IP or
      // SC is accepted by the measuring pass.
      if (!s.options.supportSCIP) break;
      double v[4];
      int count = 0;
      for (; count < 4; ++count) {
        skipHPGLParameterSeparators(s, b);
        v[count] = readHPGLNumber(s, b, &got);
        if (!got) break;
      }
      // Four numbers set both points and none restores the options' points; one to three change
      // nothing.
      if (count == 4) s.p1x = v[0], s.p1y = v[1], s.p2x = v[2], s.p2y = v[3];
      else if (count == 0)
        s.p1x = s.options.p1x, s.p1y = s.options.p1y, s.p2x = s.options.p2x, s.p2y = s.options.p2y;
      break;
    }
    case hpglMnemonic('S', 'C'):
      if (s.options.supportSCIP) readScale(s, b);
      break;
    case hpglMnemonic('S', 'D'): {
      skipHPGLParameterSeparators(s, b);
      const double kind = readHPGLNumber(s, b, &got);
      if (!got) {
        s.font = 277;
      } else if (kind == 1) {
        // Kind 1 is followed by its value; the other kinds are ignored and leave the font as it
        // is.
        skipHPGLParameterSeparators(s, b);
        const double v = readHPGLNumber(s, b, &got);
        s.font = v < 1 ? 277 : SInt32(std::min(v, 1e9));
      }
      break;
    }
    case hpglMnemonic('S', 'I'):
      // SI gives centimetres and the state keeps millimetres, so 0.19 becomes 1.9. Without both
      // numbers the size stays unchanged.
      if (nextPair(s, b, &x, &y)) s.charWidth = x * 10, s.charHeight = y * 10;
      break;
    case hpglMnemonic('S', 'R'):
      if (!nextPair(s, b, &x, &y)) x = 0.75, y = 1.5;
      // SR gives percentages of the P1 to P2 distances, converted at 0.025 mm per unit. The
      // default 1.5 over a height of 7120 gives 106.8 units, or 2.67 mm.
      s.charWidth = (s.p2x - s.p1x) * x / 100 * 0.025, s.charHeight = (s.p2y - s.p1y) * y / 100 * 0.025;
      break;
    case hpglMnemonic('S', 'S'):
      s.font = 277;
      break;
    default:
      return false;
  }
  return true;
}

// Runs once over all pages before anything is drawn, collecting the extent, page starts, palette
// and pen table. It also decides whether the data is a plot at all: false means that the first
// command was not recognised or that there was none.
bool measureHPGLPlot(ODBContextManager*, HPGLPlotState& s, ODDocumentData* document, const UInt8* b,
                     SInt64 position, const volatile UInt8* cancel) {
  T_BildRecS* rec = document->bildPtr();
  for (RGBColor& c : rec->Palette) c = RGBColor{0, 0, 0};
  s.colourCount = 0;
  // White goes in first, as the paper's colour, ahead of the pens.
  addHPGLPaletteColour(s, document, 255, 255, 255);
  const SInt64 n = s.dataLength;
  // Data opening with a space and byte 3 is read from its fifth byte, or from the end if it is
  // shorter than that.
  if (n >= 2 && b[0] == ' ' && b[1] == 3) position = std::min<SInt64>(4, n);
  // The extent starts inside out, so the first point sets both ends. If none comes,
  // prepareHPGLDrawing recognises it by min being above max.
  s.minX = s.minY = 1e20, s.maxX = s.maxY = -1e20;
  s.scaleX = s.scaleY = 1;
  s.p1x = s.options.p1x, s.p1y = s.options.p1y, s.p2x = s.options.p2x, s.p2y = s.options.p2y;
  s.measuring = true;
  s.pageCount = 0;
  // The first page starts where reading starts and PG adds the next ones. A plot without PG keeps
  // a pageCount of 0, which the callers raise to 1.
  s.pageStarts.assign(1, position);
  resetHPGLPCLState(s);
  resetHPGLPenState(s);
  s.penCount = 1;
  // An empty table means that the options' pens apply; it stays empty until NP.
  s.pens.clear();
  s.penDown = false;
  s.penX = s.penY = 0;
  bool first = true;
  while (position < n && !(cancel && *cancel)) {
    readNextHPGLCommand(s, document, b, &position);
    UInt16 m = s.mnemonic;
    if (m == 0) break;
    bool accepted = true;
    double x, y;
    bool got = false;
    // A handled setting becomes 0, which has its own empty case below and therefore counts as
    // accepted.
    if (applyHPGLSettingCommand(s, b)) m = 0;
    switch (m) {
      case hpglMnemonic('A', 'A'):
      case hpglMnemonic('A', 'R'): {
        if (!nextPair(s, b, &x, &y)) break;
        skipHPGLParameterSeparators(s, b);
        const double sweep = readHPGLNumber(s, b, &got);
        // Centres take the rotation they are drawn with.
        transformHPGLPair(s, &x, &y);
        const double cx = m == hpglMnemonic('A', 'A') ? x - s.p1x : s.penX + x;
        const double cy = m == hpglMnemonic('A', 'A') ? y - s.p1y : s.penY + y;
        const double r = std::hypot(s.penX - cx, s.penY - cy);
        // The full circle enters the extent whatever the sweep, so a short arc may reserve more
        // room than it covers.
        extend(s, cx - r, cy - r);
        extend(s, cx + r, cy + r);
        if (sweep != 360) {
          const double end = std::atan2(s.penY - cy, s.penX - cx) + sweep * M_PI / 180;
          // With y upward the sine is added, where DrawPass::arc subtracts it in top-down pixels.
          s.penX = cx + r * std::cos(end), s.penY = cy + r * std::sin(end);
        }
        break;
      }
      case hpglMnemonic('C', 'I'): {
        skipHPGLParameterSeparators(s, b);
        const double r = std::fabs(readHPGLNumber(s, b, &got) * s.scaleX);
        extend(s, s.penX - r, s.penY - r);
        extend(s, s.penX + r, s.penY + r);
        break;
      }
      // The skip has to match the one in drawHPGLPage, or text in a comment could be measured as
      // commands.
      case hpglMnemonic('C', 'O'):
        while (position < n && b[position] != ';') ++position;
        break;
      case hpglMnemonic('E', 'A'):
      case hpglMnemonic('R', 'A'):
      case hpglMnemonic('E', 'R'):
      case hpglMnemonic('R', 'R'): {
        const bool absolute = m == hpglMnemonic('E', 'A') || m == hpglMnemonic('R', 'A');
        if (!nextPair(s, b, &x, &y)) break;
        extend(s, s.penX, s.penY);
        movePen(s, x, y, absolute);
        extend(s, s.penX, s.penY);
        break;
      }
      case hpglMnemonic('L', 'B'):
        measureLabel(s, b);
        break;
      case hpglMnemonic('N', 'P'): {
        skipHPGLParameterSeparators(s, b);
        const double count = readHPGLNumber(s, b, &got);
        // The clamp bounds the table's size. The drawing pass has no case for NP and works with
        // the table built here, so it has to survive between the passes.
        s.penCount = std::clamp<SInt64>(SInt64(count), 1, kHPGLMaxPens);
        s.pens.assign(std::size_t(s.penCount), HPGLPen{});
        for (SInt64 p = 0; p < s.penCount && p < 8; ++p) s.pens[std::size_t(p)].width = s.options.penWidths[p];
        break;
      }
      case hpglMnemonic('P', 'C'): {
        double v[4] = {};
        for (double& value : v) {
          skipHPGLParameterSeparators(s, b);
          value = std::round(readHPGLNumber(s, b, &got));
        }
        const auto c8 = [](double v) { return UInt8(std::clamp(v, 0.0, 255.0)); };
        // The colour enters the palette even when the pen number lies outside the table.
        addHPGLPaletteColour(s, document, c8(v[1]), c8(v[2]), c8(v[3]));
        if (v[0] >= 0 && v[0] < double(s.pens.size())) {
          HPGLPen& pen = s.pens[std::size_t(v[0])];
          pen.red = c8(v[1]), pen.green = c8(v[2]), pen.blue = c8(v[3]);
        }
        break;
      }
      case hpglMnemonic('P', 'D'):
      case hpglMnemonic('P', 'U'):
      case hpglMnemonic('P', 'A'):
      case hpglMnemonic('P', 'R'):
        // A line begins where the pen comes down, so that point counts before any pair is read.
        // Pen-up moves do not: PU100,100;PD200,100 gives a width from 100 to 200.
        if (m == hpglMnemonic('P', 'D')) s.penDown = true, extend(s, s.penX, s.penY);
        if (m == hpglMnemonic('P', 'U')) s.penDown = false;
        if (m == hpglMnemonic('P', 'A')) s.absolute = true;
        if (m == hpglMnemonic('P', 'R')) s.absolute = false;
        while (nextPair(s, b, &x, &y)) {
          movePen(s, x, y, s.absolute);
          if (s.penDown) extend(s, s.penX, s.penY);
        }
        break;
      case hpglMnemonic('P', 'E'):
        position = measureEncoded(s, document, b, position);
        break;
      case hpglMnemonic('P', 'G'):
        ++s.pageCount;
        // The position is already past the PG command, so drawing can resume right at the next
        // page's first command.
        s.pageStarts.push_back(position);
        break;
      case hpglMnemonic('S', 'P'): {
        skipHPGLParameterSeparators(s, b);
        const double pen = std::clamp(readHPGLNumber(s, b, &got), 0.0, 32767.0);
        s.selectedPen = SInt16(pen);
        collectOptionPen(s, document, s.selectedPen);
        break;
      }
      // Known commands that do not change the extent. They are listed so that a plot beginning
      // with one, such as IN, is not turned away by the default case.
      case hpglMnemonic('B', 'P'): case hpglMnemonic('C', 'S'): case hpglMnemonic('D', 'F'):
      case hpglMnemonic('G', 'M'): case hpglMnemonic('I', 'N'): case hpglMnemonic('L', 'O'):
      case hpglMnemonic('L', 'T'): case hpglMnemonic('M', 'G'): case hpglMnemonic('P', 'S'):
      case hpglMnemonic('P', 'W'): case hpglMnemonic('R', 'O'): case hpglMnemonic('V', 'S'):
        break;
      case 0:
        break;
      default:
        accepted = false;
        break;
    }
    // Only the first command is judged; unknown ones further on are skipped without failing the
    // plot.
    if (first && !accepted) return false;
    first = false;
  }
  // Still first means that no command was completed: the data was empty, it ended at once or the
  // pass was cancelled before it began.
  return !first;
}

// Turns the measured extent into the offsets and factors absX and absY use. It belongs after
// measureHPGLPlot and before computeHPGLImageSize, which may lower the factors.
void prepareHPGLDrawing(HPGLPlotState& s, ODDocumentData* document) {
  if (s.minX > s.maxX) s.minX = s.maxX = 0;
  if (s.minY > s.maxY) s.minY = s.maxY = 0;
  // Cuts negative coordinates off the page. For a plot lying wholly below zero this lifts min
  // above max, which the next line evens out.
  if (s.options.ignoreIllegalValues) s.minX = std::max(s.minX, 0.0), s.minY = std::max(s.minY, 0.0);
  s.maxX = std::max(s.maxX, s.minX), s.maxY = std::max(s.maxY, s.minY);
  s.offsetX = s.minX, s.offsetY = s.minY;
  // The constant over 72 is 1/1016, so the factor is pixels per plotter unit at 1016 units to the
  // inch: 300 dpi gives about 0.295, and 10160 units become 3000 pixels.
  s.fx = s.fy = 0.07086614173228346 * s.options.resolution / 72;
  T_BildRecS* rec = document->bildPtr();
  rec->Xdpi = rec->Ydpi = s.options.resolution;
  s.xdpi = s.options.resolution;
}

// Returns the page size without its margin and lowers s.fx and s.fy where a side would exceed 8000
// pixels. Callers that need the measured factors again have to save them first.
void computeHPGLImageSize(HPGLPlotState& s, SInt64* width, SInt64* height) {
  // The scaling is decided on the unrounded size: a span of 10^12 pixels, cut to a
  // billion before it was scaled, gave pages millions of pixels wide.
  const auto exact = [](double span, double f) {
    // Each side is at least 32 pixels, which also covers an empty extent or a product that is not
    // finite.
    const double v = std::round(span * f);
    return std::isfinite(v) ? std::max(32.0, v) : 32.0;
  };
  const auto size = [&](double span, double f) { return SInt64(std::min(exact(span, f), 1e9)); };
  double w = exact(s.maxX - s.minX, s.fx);
  if (w > 8000) {
    // Both factors shrink together to keep the proportions, and the height is worked out
    // afterwards: 16000 by 10000 becomes 8000 by 5000 and needs no second cut.
    const double k = 8000.0 / w;
    s.fx *= k, s.fy *= k;
    w = exact(s.maxX - s.minX, s.fx);
  }
  const double h = exact(s.maxY - s.minY, s.fy);
  if (h > 8000) {
    const double k = 8000.0 / h;
    s.fx *= k, s.fy *= k;
  }
  *width = size(s.maxX - s.minX, s.fx), *height = size(s.maxY - s.minY, s.fy);
}

namespace {

/// A bitmap page is held to what a picture of the plot's data may take, like any
/// picture: a plot of a few bytes that spans the largest page is drawn smaller, not
/// refused. (A PDF page draws its vectors at any size.)
void holdHPGLPageToItsData(HPGLPlotState& s, SInt64* width, SInt64* height) {
  // Four bytes per pixel with the margin included, computed in double so that the product cannot
  // overflow an integer.
  const double bytes = 4.0 * double(*width + 4) * double(*height + 4);
  const double budget = double(decodeBudgetForData(s.dataLength));
  if (bytes <= budget) return;
  // Bytes grow with the square of the factor, hence the root; 0.999 leaves some room for rounding.
  // At four times the budget k is about 0.4995.
  const double k = std::sqrt(budget / bytes) * 0.999;
  s.fx *= k, s.fy *= k;
  computeHPGLImageSize(s, width, height);
}

/// Sizes the document for the page (W + 4 by H + 4, white collected, 32 bits) after the
/// pen and PCL state are reset; false when that is over the pixel budget.
bool sizeHPGLPage(HPGLPlotState& s, ODDocumentData* document, SInt64* width, SInt64* height, bool bitmap) {
  resetHPGLPenState(s);
  resetHPGLPCLState(s);
  s.penDown = false;
  // From here on finishHPGLRaster paints rasters instead of measuring them.
  s.measuring = false;
  SInt64 w = 0, h = 0;
  computeHPGLImageSize(s, &w, &h);
  // May reduce the factors once more, so it has to come before the pixel limit is tested and the
  // dimensions are set.
  if (bitmap) holdHPGLPageToItsData(s, &w, &h);
  if (double(w + 4) * double(h + 4) > double(kHPGLMaxPixels)) return false;
  // The extra 4 leaves 2 pixels on each side, matching the 2 that absX and absY add; change them
  // together.
  setImageDimensions(document, w + 4, h + 4);
  addHPGLPaletteColour(s, document, 255, 255, 255);
  document->bildPtr()->BitsProPixel = 32;
  *width = w + 4, *height = h + 4;
  return true;
}

/// Draws the page into target, a bottom-up context of the page's height.
void drawHPGLPageInto(ODBContextManager* context, HPGLPlotState& s, ODDocumentData* document, const UInt8* bytes,
                      SInt64 page, CGContextRef target, double height, double fx, double fy) {
  s.drawing = target;
  s.contextHeight = height;
  drawHPGLPage(context, s, document, bytes, nullptr, page);
  // The context is the caller's and may be gone after this, so the state must not keep pointing at
  // it.
  s.drawing = nullptr;
  s.fx = fx, s.fy = fy;  // every page is sized from the measured factors
}

/// The page drawn into a new transparent bitmap of the plot's size that becomes the
/// document's size; null when it is over the pixel budget or cannot be had.
CGContextRef drawHPGLPageBitmap(ODBContextManager* context, HPGLPlotState& s, ODDocumentData* document,
                                const UInt8* bytes, SInt64 page) {
  // Saved before sizeHPGLPage, which may lower both factors for this page.
  const double fx = s.fx, fy = s.fy;
  SInt64 w = 0, h = 0;
  if (!sizeHPGLPage(s, document, &w, &h, true)) return nullptr;
  CGContextRef bitmap = createContextLikeDocument(document, std::size_t(w), std::size_t(h), true);
  if (!bitmap) return nullptr;
  CGContextClearRect(bitmap, CGRect{{0, 0}, {double(w), double(h)}});
  drawHPGLPageInto(context, s, document, bytes, page, bitmap, double(h), fx, fy);
  // The caller owns the bitmap and has to release it.
  return bitmap;
}

}  // namespace

// Measures the whole plot, then draws the one page chosen. A probe differs only in that the file
// name must carry a known extension; if it does, the image is loaded as in an ordinary read.
bool readHPGLImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                   int reportMode, const std::string& fileName, bool probeOnly, ProgressReporter*,
                   void* subImageState) {
  if (!document || !bytes || length < 2) return false;
  if (probeOnly) {
    const std::string ext = upperCaseExtension(fileName);
    static const char* const kExtensions[] = {"HPP", "HPL", "HP2", "PLT", "HGL", "HPGL", "HPG"};
    if (std::none_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; }))
      return false;
  }
  startLoadTiming(document);
  auto state = std::make_unique<HPGLPlotState>();
  HPGLPlotState& s = *state;
  s.options = readHPGLOptions(context);
  s.dataLength = length;
  if (!measureHPGLPlot(context, s, document, bytes, 0, nullptr)) {
    stopLoadTiming(document);
    return false;
  }
  T_BildRecS* rec = document->bildPtr();
  // At least one page, and capped so that the count fits SInt32.
  SInt32 pages = SInt32(std::clamp<SInt64>(s.pageCount, 1, SInt64(1) << 30));
  SInt32 page = 0;
  if (pages > 1) {
    choosePageToOpen(context, &pages, &page, SInt16(reportMode), static_cast<SubImageState*>(subImageState));
    page = std::clamp<SInt32>(page, 0, SInt32(s.pageCount - 1));
    // choosePageToOpen gets the address of the count and may change it, so it is tested again
    // before the page fields are filled in.
    if (pages > 1) rec->Seiten = pages, rec->AktSeite = page;
  }
  prepareHPGLDrawing(s, document);
  getStr255("", rec->Verfahren);
  CGContextRef bitmap = drawHPGLPageBitmap(context, s, document, bytes, page);
  if (!bitmap) {
    stopLoadTiming(document);
    reportFileError(context, -41, "", reportMode);
    return false;
  }
  setCurrentContextsFromBitmap(document, bitmap, true, false);
  // Gives up the reference drawHPGLPageBitmap handed over, now that the document has been set up
  // from the bitmap.
  CGContextRelease(bitmap);
  getStr255("HPGL", rec->Verfahren);
  rec->Format = FOUR_CHAR_CODE("HPGL");
  stopLoadTiming(document);
  return true;
}

// Writes all pages into one PDF. The first failure clears ok, which skips the remaining pages but
// still runs through to the cleanup at the end.
bool convertHPGLToPDF(ODBContextManager* context, const FSRef* sourceFile, const FSRef* destinationFolder,
                      const std::string& name) {
  void* block = nullptr;
  UInt32 length = 0;
  if (!sourceFile || readWholeDataFork(sourceFile, &block, &length) != noErr || !block) return false;
  const auto* bytes = static_cast<const UInt8*>(block);
  // A scratch document: measuring and sizing need somewhere to put the palette and dimensions,
  // while the drawing goes to the PDF page.
  auto document = ODDocumentData::create(context);
  auto state = std::make_unique<HPGLPlotState>();
  HPGLPlotState& s = *state;
  s.options = readHPGLOptions(context);
  s.dataLength = length;
  bool ok = length >= 2 && measureHPGLPlot(context, s, document.get(), bytes, 0, nullptr);
  ODPDFContext* pdf = nullptr;
  if (ok) {
    prepareHPGLDrawing(s, document.get());
    ok = createPDFContextForFile(destinationFolder, name, &pdf) == noErr && pdf;
  }
  // A plot without PG counts 0 pages but still has one to draw.
  const SInt64 pages = std::max<SInt64>(s.pageCount, 1);
  for (SInt64 page = 0; ok && page < pages; ++page) {
    hostServices().log("HPGL to PDF conversion, processing page: " + std::to_string(page + 1));
    // The page's media box is its pixel size in points; the pass draws its pens, fills
    // and labels onto it as vectors.
    const double fx = s.fx, fy = s.fy;
    SInt64 w = 0, h = 0;
    // False leaves out the limit set by the amount of data; the 8000 pixel sides and the pixel
    // maximum still apply.
    CGContextRef target = sizeHPGLPage(s, document.get(), &w, &h, false)
                              ? beginPDFContextPage(pdf, CGRectMake(0, 0, double(w), double(h)))
                              : nullptr;
    ok = target != nullptr;
    if (ok) {
      drawHPGLPageInto(context, s, document.get(), bytes, page, target, double(h), fx, fy);
      endPDFContextPage(pdf);
    }
  }
  // An unfinished file never takes the name.
  ok = pdf && ok ? finishPDFContext(&pdf) : false;
  // Closes a context that is still open, as after a failed page. finishPDFContext takes the
  // pointer's address, so pdf is tested again here.
  if (pdf) closePDFContext(&pdf);
  // Once the file is read there is no early return above, so the block is released on success and
  // failure alike.
  freeSizedBlockRaw(&block);
  return ok;
}

namespace {

// Adapts a detection request to readHPGLImage. The name matters for probing, which goes by
// extension, so an empty one is taken from the file when there is one.
bool readHPGLRequest(DetectionRequest& r, bool probing) {
  if (!r.data || !*r.data || !r.length) return false;
  std::string name = r.name;
  if (name.empty() && r.file) name = getNameStringOfFSRef(r.file);
  return readHPGLImage(r.context, r.document, *r.data, *r.length, r.reportMode, name, probing, r.progress,
                       r.subImageState);
}

}  // namespace

bool probeHPGLImageRequest(DetectionRequest& r) { return readHPGLRequest(r, true); }
bool readHPGLImageRequest(DetectionRequest& r) { return readHPGLRequest(r, false); }

}  // namespace od
