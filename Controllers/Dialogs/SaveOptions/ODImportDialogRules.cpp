/*
 * Works out the numbers and texts that the import and file-exists dialogs show or store, from
 * plain values alone: no widget, no file access and no state kept between calls. The crop
 * functions form a chain: the fitted view rectangle is the basis for converting between view and
 * image, a press yields a mode and an anchor, and resizing or moving continues from that anchor.
 * The raw-data functions build on rawImportBytesPerRow in the same way. Input that makes no sense
 * is mostly answered with a fallback such as 0, "-", an empty optional or the nearest bound, so
 * callers must know which one applies.
 */
#include "Controllers/Dialogs/SaveOptions/ODImportDialogRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace od {
namespace {

std::int64_t nonNegative(std::int64_t v) { return v < 0 ? 0 : v; }

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// Code points of a UTF-8 text: the byte offsets where each begins.
std::vector<std::size_t> codePointStarts(const std::string& s) {
  // Bytes of the form 10xxxxxx continue a character and are skipped, so a two-byte "é" adds one
  // start.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  return starts;
}

// The casts matter: isspace is undefined for negative char values, which UTF-8 bytes can be. A
// blank text comes back empty.
std::string trimmedPart(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// A page number of at most 9 digits and nothing else.
std::optional<std::int64_t> pageNumber(const std::string& text) {
  const std::string t = trimmedPart(text);
  // Nine digits keep n below 10^9, so the sum cannot overflow. Leading zeros count towards the
  // nine.
  if (t.empty() || t.size() > 9) return std::nullopt;
  std::int64_t n = 0;
  for (char c : t) {
    // Signs and inner spaces are refused too, so " 12 " is 12 but "1 2" and "-3" are no number.
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

// ---- Area and scale ----

std::int64_t waveletImportMemoryMB(std::int64_t left, std::int64_t right, std::int64_t top, std::int64_t bottom,
                                   int level, bool grayscale) {
  // The limit keeps the shift defined: 16 << 40 is 2^44, well inside 64 bits.
  const int d = std::clamp(level, 0, 40);
  const std::int64_t s = std::int64_t(16) << d;
  // Each level doubles the block side, and partial blocks are dropped. A 4096 × 4096 area at level
  // 0 has 256 × 256 blocks, which gives 64 MB in colour and 16 MB in grayscale.
  const std::int64_t columns = nonNegative(right - left) / s, rows = nonNegative(bottom - top) / s;
  // Sides are below 2^62 / 16 after the division; the product is taken in long double
  // only to stay clear of overflow for hostile sizes.
  const long double product = static_cast<long double>(columns) * static_cast<long double>(rows);
  const long double mb = product / (grayscale ? 4096 : 1024);
  // Checked before the cast, because converting a value that does not fit into int64 is undefined.
  if (mb >= 9.0e18L) return std::int64_t(9000000000000000000LL);
  return std::int64_t(mb);
}

std::string waveletMemoryText(std::int64_t megabytes) {
  char text[48];
  // Whole gigabytes, rounded down: 1535 MB reads "1 GB".
  if (megabytes >= 1024)
    std::snprintf(text, sizeof text, "%lld GB", static_cast<long long>(megabytes / 1024));
  else
    std::snprintf(text, sizeof text, "%lld MB", static_cast<long long>(megabytes));
  return text;
}

ODWaveletAreaRanges waveletAreaRanges(std::int64_t left, std::int64_t right, std::int64_t top, std::int64_t bottom,
                                      std::int64_t imageWidth, std::int64_t imageHeight) {
  // In the order left, right, top, bottom. Each edge is limited by its opposite so that one pixel
  // remains: with left 10 and right 20 in a width of 100, left may be 0 to 19 and right 11 to 100.
  // Moving an edge therefore changes the range of the other.
  return {{0, right - 1}, {left + 1, imageWidth}, {0, bottom - 1}, {top + 1, imageHeight}};
}

// ---- Crop preview ----

CGRect cropPreviewImageViewRect(CGRect bounds, double previewWidth, double previewHeight) {
  // Written as negations so that NaN sizes also end here, before the division.
  if (!(previewWidth > 0) || !(previewHeight > 0)) return bounds;
  const double a = previewWidth / previewHeight;
  const double w = bounds.size.width, h = bounds.size.height;
  // Fits the preview whole and centres it. A 200 × 100 preview in 100 × 100 bounds is drawn 50
  // high, 25 above the bounds' origin.
  if (h > w / a) {
    const double drawn = w / a;
    return CGRectMake(bounds.origin.x, bounds.origin.y + (h - drawn) / 2, w, drawn);
  }
  const double drawn = a * h;
  return CGRectMake(bounds.origin.x + (w - drawn) / 2, bounds.origin.y, drawn, h);
}

// Crop rectangles count y from the top of the image, the view from the bottom, so y is flipped. At
// scale 1, a crop at y 0 with height 30 in an image 100 high lands at view y 70.
CGRect cropPreviewVisibleCropRect(CGRect viewRect, CGSize imageSize, CGRect cropRect) {
  if (!(imageSize.width > 0) || !(imageSize.height > 0)) return CGRectZero;
  const double sx = viewRect.size.width / imageSize.width, sy = viewRect.size.height / imageSize.height;
  return CGRectMake(cropRect.origin.x * sx + viewRect.origin.x,
                    (imageSize.height - cropRect.origin.y - cropRect.size.height) * sy + viewRect.origin.y,
                    cropRect.size.width * sx, cropRect.size.height * sy);
}

// The way back from view to image, rounded to whole pixels before the flip. With a view 100 high
// at origin 0 for an image 200 high, view y 25 becomes 50 and then 150. Points outside the view
// are not held to the image.
CGPoint cropPreviewImagePointFromViewPoint(CGRect viewRect, CGSize imageSize, CGPoint point) {
  if (!(viewRect.size.width > 0) || !(viewRect.size.height > 0)) return CGPoint{0, 0};
  const double sx = viewRect.size.width / imageSize.width, sy = viewRect.size.height / imageSize.height;
  return CGPoint{roundHalfAway((point.x - viewRect.origin.x) / sx),
                 imageSize.height - roundHalfAway((point.y - viewRect.origin.y) / sy)};
}

ODCropPress cropPreviewPress(CGRect r, CGPoint p) {
  const double minX = r.origin.x, minY = r.origin.y, maxX = minX + r.size.width, maxY = minY + r.size.height;
  ODCropPress press;
  // The left and bottom edges belong to the rectangle, the right and top ones do not. A press
  // outside returns the press as constructed.
  if (p.x < minX || p.x >= maxX || p.y < minY || p.y >= maxY) return press;
  press.mode = 2;
  // On the left or bottom edge itself: a new rectangle from the press point.
  if (p.x == minX || p.y == minY) {
    press.anchor = p;
    return press;
  }
  constexpr double zone = 10;
  // Only corners resize: a press near one edge alone falls through to a move. In a rectangle
  // narrower than 20 the zones overlap, and the left corners win because they are tested first.
  // The anchor is the corner opposite the press, which stays put.
  const bool nearLeft = p.x < minX + zone, nearRight = p.x > maxX - zone;
  const bool nearBottom = p.y < minY + zone, nearTop = p.y > maxY - zone;
  if (nearLeft && nearBottom)
    press.anchor = {maxX, maxY};
  else if (nearLeft && nearTop)
    press.anchor = {maxX, minY};
  else if (nearRight && nearTop)
    press.anchor = {minX, minY};
  else if (nearRight && nearBottom)
    press.anchor = {minX, maxY};
  else {
    press.mode = 1;
    // The upper left corner in the view is the crop's origin once converted to image coordinates,
    // and cropPreviewMoveRect measures from such an origin.
    press.anchor = {minX, maxY};
  }
  return press;
}

CGRect cropPreviewResizeRect(CGPoint anchor, CGPoint pointer, CGSize proportion, CGSize imageSize) {
  // Holds the pointer inside the image; the inner max keeps clamp's upper bound from falling below
  // its lower one.
  pointer.x = std::clamp(pointer.x, 0.0, std::max(0.0, imageSize.width));
  pointer.y = std::clamp(pointer.y, 0.0, std::max(0.0, imageSize.height));
  CGRect r = CGRectMake(std::min(anchor.x, pointer.x), std::min(anchor.y, pointer.y), std::fabs(pointer.x - anchor.x),
                        std::fabs(pointer.y - anchor.y));
  if (proportion.width > 0 && proportion.height > 0) {
    const double o = proportion.width / proportion.height;
    const double w = r.size.width, h = r.size.height;
    // The proportion turns with the drag. For 3:2, a drag 60 wide and 120 high is taller than
    // wide, so 2:3 applies and the height shrinks to 90. A zero proportion leaves the shape free.
    const double t = ((o > 1 && h > w) || (o < 1 && w > h)) ? 1 / o : o;
    if (h > w / t) {
      const double kept = w / t;
      // Shrinking must not move the anchored edge: with anchor y 200 and pointer y 80, the origin
      // goes from 80 to 110, and 110 + 90 is still 200.
      if (pointer.y < anchor.y) r.origin.y += h - kept;
      r.size.height = kept;
    } else {
      const double kept = t * h;
      if (pointer.x < anchor.x) r.origin.x += w - kept;
      r.size.width = kept;
    }
  }
  return r;
}

CGRect cropPreviewMoveRect(CGRect rect, CGPoint pointer, CGPoint pressPoint, CGPoint anchor, CGSize imageSize) {
  // Keeps the grip under the pointer: anchor (20, 30), press (25, 40) and pointer (50, 60) give
  // the origin (45, 50).
  double x = pointer.x - (pressPoint.x - anchor.x), y = pointer.y - (pressPoint.y - anchor.y);
  // The outer max comes last, so a rectangle larger than the image starts at 0 and not at a
  // negative place.
  x = std::max(0.0, std::min(x, imageSize.width - rect.size.width));
  y = std::max(0.0, std::min(y, imageSize.height - rect.size.height));
  rect.origin = CGPoint{x, y};
  return rect;
}

// Turns negative sizes round without moving the area: x 50 with width -20 becomes x 30 with width
// 20.
CGRect cropPreviewNormalised(CGRect r) {
  if (r.size.width < 0) r.origin.x += r.size.width, r.size.width = -r.size.width;
  if (r.size.height < 0) r.origin.y += r.size.height, r.size.height = -r.size.height;
  return r;
}

void cropPreviewAreaOfRect(CGRect rect, std::int64_t* left, std::int64_t* right, std::int64_t* top,
                           std::int64_t* bottom) {
  // Cuts towards zero, and takes infinities and NaN as 0. The far edges are cut after the sum: x
  // 10.6 and width 5.6 give right 16, not 15. Null targets are skipped.
  const auto whole = [](double v) { return std::isfinite(v) ? std::int64_t(std::trunc(v)) : std::int64_t(0); };
  if (left) *left = whole(rect.origin.x);
  if (right) *right = whole(rect.origin.x + rect.size.width);
  if (top) *top = whole(rect.origin.y);
  if (bottom) *bottom = whole(rect.origin.y + rect.size.height);
}

// ---- DICOM and levels ----

CGRect dicomFramedSquare(double imageWidth, double imageHeight, double backingScale) {
  const double scale = std::isfinite(backingScale) && backingScale > 0 ? backingScale : 1;
  // Never larger than the shorter image side: 512 × 100 at scale 2 gives a side of 100 at (206,
  // 0).
  const double side = std::max(0.0, std::min({130 * scale, imageWidth, imageHeight}));
  return CGRectMake(std::floor((imageWidth - side) / 2), std::floor((imageHeight - side) / 2), side, side);
}

std::string dicomWindowText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", std::isfinite(value) ? value : 0.0);
  return text;
}

// Maps the range linearly onto the plot: 50 in 0 to 200 lies at a quarter of the width.
// levelsValueOfPosition reverses this; an empty range gives position 0.
double levelsPositionOfValue(double value, double minimum, double maximum) {
  if (!(maximum > minimum)) return 0;
  return (value - minimum) / (maximum - minimum) * kLevelsPlotWidth;
}

double levelsValueOfPosition(double position, double minimum, double maximum) {
  return minimum + (maximum - minimum) * position / kLevelsPlotWidth;
}

double levelsHeldValue(double value, double minimum, double maximum) {
  // std::clamp is undefined when the bounds are reversed, so that case is answered here.
  if (!(maximum >= minimum)) return minimum;
  return std::clamp(value, minimum, maximum);
}

double levelsKnobPosition(double pointerX, double offset) {
  const double x = std::trunc(pointerX + offset);
  // The test for finite values catches a NaN pointer, which clamp would pass on.
  return std::isfinite(x) ? std::clamp(x, 0.0, kLevelsPlotWidth) : 0.0;
}

// Returns 0 for the low knob and 1 for the high one. Each reaches 11 to the right of its position;
// where they overlap, the low one wins, as at x 48 with positions 40 and 45.
std::optional<int> levelsKnobAt(double x, double y, double lowPosition, double highPosition) {
  if (!(y <= 10)) return std::nullopt;
  const double positions[2] = {lowPosition, highPosition};
  for (int k = 0; k < 2; ++k)
    if (x >= positions[k] && x <= positions[k] + 11) return k;
  return std::nullopt;
}

// ---- Unknown format and raw data ----

std::string unknownFormatShortenedName(const std::string& name) {
  const std::vector<std::size_t> starts = codePointStarts(name);
  // Counted in code points so that no character is cut in two. 33 is the length of the shortened
  // form, 15 + 3 + 15, so shorter names gain nothing.
  if (starts.size() <= 33) return name;
  return name.substr(0, starts[15]) + "..." + name.substr(starts[starts.size() - 15]);
}

std::vector<ODDumpRow> unknownFormatDumpRows(const std::uint8_t* data, std::int64_t length) {
  std::vector<ODDumpRow> rows;
  if (!data || length <= 0) return rows;
  const std::int64_t shown = std::min<std::int64_t>(length, kDumpRows * kDumpBytesPerRow);
  static const char digits[] = "0123456789ABCDEF";
  for (std::int64_t start = 0; start < shown; start += kDumpBytesPerRow) {
    ODDumpRow row;
    for (std::int64_t i = start; i < std::min(shown, start + kDumpBytesPerRow); ++i) {
      const std::uint8_t b = data[i];
      // The separator goes before each byte except a row's first, doubled after every four: "00 01
      // 02 03  04". unknownFormatHexX leaves the same wider gap, placing byte 4 at 82.
      if (row.count > 0) row.hex += row.count % 4 == 0 ? "  " : " ";
      row.hex += digits[b >> 4];
      row.hex += digits[b & 15];
      // One character per byte, so the text column stays aligned with the hex column.
      row.text += (b >= 0x20 && b < 0x7F) ? char(b) : '.';
      ++row.count;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

double unknownFormatHexX(int n) { return 18.0 * n + 10.0 * (n / 4); }
double unknownFormatCharX(int n, double rightEdge) { return rightEdge - 130 + 8.0 * n; }

// A colour mode ignores grayscaleMode, and directMode 0 ignores colorSubMode. The result can be 0
// for a positive width, as for width 7 in grayscale mode 0, so callers test it before dividing.
std::int64_t rawImportBytesPerRow(std::int64_t width, int colorMode, int grayscaleMode, int directMode,
                                  int colorSubMode) {
  if (width <= 0) return 0;
  if (colorMode != 0) {
    if (directMode == 0) return width * 2;
    return colorSubMode == 0 || colorSubMode == 1 ? width * 3 : width * 4;
  }
  switch (grayscaleMode) {
    case 0: return width / 8;
    case 1: return width / 4;
    case 2: return width / 2;
    case 3: return width;
    case 4:
    case 5: return width * 2;
    case 6:
    case 7:
    case 8: return width * 4;
    case 9: return width * 8;
    default: return 0;
  }
}

std::optional<std::int64_t> rawImportGuessHeight(std::int64_t length, std::int64_t offset, std::int64_t width,
                                                 int colorMode, int grayscaleMode, int directMode, int colorSubMode) {
  // A grayscale mode above 9 answers 0, while a missing row length answers with no value; callers
  // must keep the two apart.
  if (colorMode == 0 && grayscaleMode > 9) return 0;
  const std::int64_t row = rawImportBytesPerRow(width, colorMode, grayscaleMode, directMode, colorSubMode);
  if (row <= 0) return std::nullopt;
  // A negative offset counts as 0, and one past the end leaves 0 rows. For 1010 bytes, offset 10
  // and rows of 100, the guess is 10.
  return nonNegative(length - nonNegative(offset)) / row;
}

std::int64_t rawImportRowsPresent(std::int64_t length, std::int64_t offset, std::int64_t height,
                                  std::int64_t bytesPerRow) {
  if (bytesPerRow <= 0 || height <= 0) return 0;
  // Only complete rows count: 250 bytes at 100 per row are 2 rows, even if the height asks for 10.
  return std::min(height, nonNegative(length - nonNegative(offset)) / bytesPerRow);
}

// ---- YUV and PDF ----

std::int64_t yuvHeightForWidth(std::int64_t fileLength, std::int64_t width, int kind) {
  if (width <= 0 || fileLength <= 0) return 0;
  const std::int64_t q = fileLength / width;
  // Kind 3 takes one and a half bytes per pixel, the others two. 460800 bytes at width 640 give q
  // 720 and height 480; dividing before doubling keeps the height even.
  return kind == 3 ? (q / 3) * 2 : q / 2;
}

ODIntegerRange yuvWidthRange(std::int64_t fileLength, int kind) {
  const std::int64_t length = nonNegative(fileLength);
  std::int64_t maximum;
  // The limit meets the formula without a jump: 47999 bytes give 31999 and 48000 give 32000.
  // Testing the length first also keeps 2 * length from overflowing.
  if (kind == 3)
    maximum = length > 47999 ? 32000 : 2 * length / 3;
  else
    maximum = length > 63999 ? 32000 : length / 2;
  return {1, std::max<std::int64_t>(1, maximum)};
}

double pdfImportStoredResolution(std::optional<double> typed) {
  // NaN needs its own test because clamp would let it through; infinities end at the bounds.
  if (!typed || std::isnan(*typed)) return 72;
  return std::clamp(*typed, 0.1, 4000.0);
}

// ---- File exists ----

int fileExistsResultCode(ODFileExistsChoice choice, bool applyToAll) {
  switch (choice) {
    case ODFileExistsChoice::keep: return applyToAll ? 5 : 1;
    case ODFileExistsChoice::replace: return applyToAll ? 4 : 3;
    case ODFileExistsChoice::deleteNew: return applyToAll ? 12 : 6;
    case ODFileExistsChoice::rename: return applyToAll ? 11 : 10;
    case ODFileExistsChoice::autoRenameAll: return 7;
    case ODFileExistsChoice::cancel: return 2;
  }
  // Reached only by a value outside the enumeration, which then counts as cancel.
  return 2;
}

ODFileExistsKeys fileExistsKeys(bool nameTaken, bool replaceIsDefault) {
  using B = ODFileExistsButton;
  // The first entry is Return's button. With a taken name it cannot be rename, so the preference
  // picks replace or cancel; with a free name it is rename either way.
  if (nameTaken) return replaceIsDefault ? ODFileExistsKeys{B::replace, B::none, B::rename}
                                         : ODFileExistsKeys{B::cancel, B::none, B::rename};
  return replaceIsDefault ? ODFileExistsKeys{B::rename, B::none, B::replace}
                          : ODFileExistsKeys{B::rename, B::cancel, B::none};
}

// ---- Page ranges ----

std::optional<std::vector<std::int64_t>> strictPDFPageRanges(const std::string& text, std::int64_t pageCount) {
  // Yields zero-based first and last pages in turn: "1-3, 5" of 10 pages gives 0, 2, 4, 4. One bad
  // part refuses the whole text. A descending range such as "5-3" is kept in its order.
  constexpr std::size_t kMaximumRanges = 32;
  std::vector<std::int64_t> pairs;
  if (pageCount <= 0 || trimmedPart(text).empty()) return std::nullopt;
  std::size_t start = 0;
  // The <= lets a trailing comma produce one more, empty part, which is then refused.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string part = text.substr(start, comma - start);
    start = comma + 1;
    if (pairs.size() / 2 >= kMaximumRanges) return std::nullopt;
    const std::size_t dash = part.find('-');
    const std::optional<std::int64_t> first = pageNumber(dash == std::string::npos ? part : part.substr(0, dash));
    // Splits at the first dash only, so "1-2-3" leaves "2-3" as the last page and fails. A single
    // page is its own last page.
    const std::optional<std::int64_t> last = dash == std::string::npos ? first : pageNumber(part.substr(dash + 1));
    if (!first || !last || *first < 1 || *first > pageCount || *last < 1 || *last > pageCount) return std::nullopt;
    pairs.push_back(*first - 1);
    pairs.push_back(*last - 1);
    if (comma == text.size()) break;
  }
  return pairs;
}

std::string rawImportSizeText(std::int64_t pixels) { return pixels > 0 ? std::to_string(pixels) : std::string("-"); }

ODRawDevelopSettings heldRawDevelopSettings(ODRawDevelopSettings settings) {
  // Clamp would pass NaN through and turn infinity into a bound, so both are replaced by 1.0
  // first.
  settings.brightness = std::isfinite(settings.brightness) ? std::clamp(settings.brightness, 0.0, 255.0) : 1.0;
  settings.quality = std::clamp<std::int64_t>(settings.quality, 0, 3);
  settings.customBlack = std::clamp<std::int64_t>(settings.customBlack, 0, 255);
  return settings;
}

}  // namespace od
