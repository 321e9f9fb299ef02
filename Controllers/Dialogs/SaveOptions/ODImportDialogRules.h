// The arithmetic of the import questions and the file-exists question without a toolkit,
// so that the Qt dialogs stay thin and every rule is tested headless:
//   - the area-and-scale dialog of wavelet images: the memory estimate, the ranges of the
//     four area fields and the crop preview's maps, drags and normalisation;
//   - the DICOM window dialog's framed square and its change with the backing scale,
//     and the levels view's positions and knobs;
//   - the camera raw dialog's size texts and its plain development settings;
//   - the unknown-format dump (shortened name, rows of bytes) and the raw import's height
//     guess and size budget;
//   - the YUV height and width limits, the PDF import resolution;
//   - the file-exists result codes and its Return and Escape keys;
//   - the strict page-range text of the PDF page export.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

// ---- Area and scale of wavelet images ----

/// The memory a read of the area needs at reduction level d, in MB: with s = 16 × 2^d,
/// (width / s) × (height / s) / 4096 for grey (1024 for colour), every division whole.
/// Negative sizes and levels count as 0; the products cannot overflow.
std::int64_t waveletImportMemoryMB(std::int64_t left, std::int64_t right, std::int64_t top, std::int64_t bottom,
                                    int level, bool grayscale);
/// "%d GB" with MB / 1024 from 1024 MB on, else "%d MB".
std::string waveletMemoryText(std::int64_t megabytes);

/// The range a numeric field accepts.
struct ODIntegerRange {
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
  bool operator==(const ODIntegerRange&) const = default;
  bool admits(std::int64_t value) const { return value >= minimum && value <= maximum; }
};
/// The four area fields' ranges: left 0 … right − 1, right left + 1 … width, top 0 …
/// bottom − 1, bottom top + 1 … height.
struct ODWaveletAreaRanges {
  ODIntegerRange left, right, top, bottom;
};
ODWaveletAreaRanges waveletAreaRanges(std::int64_t left, std::int64_t right, std::int64_t top, std::int64_t bottom,
                                       std::int64_t imageWidth, std::int64_t imageHeight);

// ---- The crop preview view (rectangles with y from the top in image pixels; the view's
// ---- own coordinates have y growing upwards from its bottom, as it draws) ----

/// Where the preview image is drawn: the bounds reduced to the image's aspect ratio and
/// centred; the bounds themselves without an image.
CGRect cropPreviewImageViewRect(CGRect bounds, double previewWidth, double previewHeight);
/// The crop rectangle (full-size pixels) in view coordinates.
CGRect cropPreviewVisibleCropRect(CGRect viewRect, CGSize imageSize, CGRect cropRect);
/// A view point in full-size pixels, each coordinate rounded half away from zero.
CGPoint cropPreviewImagePointFromViewPoint(CGRect viewRect, CGSize imageSize, CGPoint point);

/// The drag a press starts: 0 none, 1 move, 2 draw or resize from the anchor.
struct ODCropPress {
  int mode = 0;
  /// The anchor in view coordinates (converted by the caller with the press point).
  CGPoint anchor{};
};
/// A press in view coordinates: outside the visible rectangle no drag; strictly inside
/// a 10-point corner zone the opposite corner is the anchor; elsewhere strictly inside a
/// move anchored at the top-left corner; on the left or bottom edge a new rectangle from
/// the press point.
ODCropPress cropPreviewPress(CGRect visibleCropRect, CGPoint press);
/// Mode 2: the rectangle between the anchor and the pointer (both in full-size pixels,
/// the pointer held inside the image), kept at the proportion's ratio (or its inverse,
/// following the drag's shape) when one is set.
CGRect cropPreviewResizeRect(CGPoint anchor, CGPoint pointer, CGSize proportion, CGSize imageSize);
/// Mode 1: the rectangle moved so that its anchor follows the pointer, held inside.
CGRect cropPreviewMoveRect(CGRect rect, CGPoint pointer, CGPoint pressPoint, CGPoint anchor, CGSize imageSize);
/// Origin at the smaller corner, positive sizes.
CGRect cropPreviewNormalised(CGRect rect);
/// The area fields of a rectangle: left, right, top, bottom truncated towards zero.
void cropPreviewAreaOfRect(CGRect rect, std::int64_t* left, std::int64_t* right, std::int64_t* top,
                            std::int64_t* bottom);

// ---- DICOM window and the levels view ----

/// The framed square: side 130 × scale, no larger than the image, centred. Whole pixels.
CGRect dicomFramedSquare(double imageWidth, double imageHeight, double backingScale);
/// A change of the backing scale moves and sizes the square as the save dialogs' preview
/// square does (jpegPreviewRectForScaleChange).
/// The window's width a user may enter: at least 1, since the mapping divides by it.
inline constexpr double kDICOMMinimumWindowWidth = 1;
/// A centre or width shown with one decimal ("40.0").
std::string dicomWindowText(double value);

inline constexpr double kLevelsPlotWidth = 449;
/// position = (value − min) / (max − min) × 449 (0 for an empty range).
double levelsPositionOfValue(double value, double minimum, double maximum);
/// value = min + (max − min) × position / 449.
double levelsValueOfPosition(double position, double minimum, double maximum);
/// A level held inside min … max.
double levelsHeldValue(double value, double minimum, double maximum);
/// A dragged knob's place: truncated and held to 0 … 449.
double levelsKnobPosition(double pointerX, double offset);
/// The knob a press selects (0 low, 1 high), only for presses at y ≤ 10 within a knob's
/// 11 points; none otherwise.
std::optional<int> levelsKnobAt(double x, double y, double lowPosition, double highPosition);

// ---- Unknown format and raw data ----

/// Names over 33 characters (UTF-8 code points) become the first 15, "..." and the last 15.
std::string unknownFormatShortenedName(const std::string& name);
/// The dump: 20 rows of 16 bytes at most, as "xx" pairs with a gap after every fourth
/// byte and the printable characters after them ("." for the others).
inline constexpr int kDumpRows = 20, kDumpBytesPerRow = 16;
struct ODDumpRow {
  std::string hex;
  std::string text;
  int count = 0;
};
std::vector<ODDumpRow> unknownFormatDumpRows(const std::uint8_t* data, std::int64_t length);
/// Where byte n of a row is drawn: its hex digits at 18 × n + 10 × (n / 4), its character
/// at rightEdge − 130 + 8 × n; row r at 16 × r.
double unknownFormatHexX(int n);
double unknownFormatCharX(int n, double rightEdge);

/// The bytes per row of the raw import's layout; 0 where no whole byte results (a width
/// of 0, or narrower than a byte in the packed grey modes) or for an unknown grey mode.
std::int64_t rawImportBytesPerRow(std::int64_t width, int colorMode, int grayscaleMode, int directMode,
                                   int colorSubMode);
/// The guess of the height: (length − offset) / bytes per row; 0 for a grey mode above 9;
/// nothing (the guess is refused) when the row holds no whole byte.
std::optional<std::int64_t> rawImportGuessHeight(std::int64_t length, std::int64_t offset, std::int64_t width,
                                                  int colorMode, int grayscaleMode, int directMode, int colorSubMode);
/// The rows the data can fill at that layout, at most the height asked for: the import
/// never allocates for rows that are not there.
std::int64_t rawImportRowsPresent(std::int64_t length, std::int64_t offset, std::int64_t height,
                                   std::int64_t bytesPerRow);

// ---- Camera raw development ----

/// A pixel size of the raw dialog: "%ld", or "-" for 0 and below (none known).
std::string rawImportSizeText(std::int64_t pixels);

/// The development settings the raw dialog shows; plain() is what its reset returns to.
struct ODRawDevelopSettings {
  double brightness = 1.0;
  std::int64_t quality = 0;
  bool halfSize = false, whiteFromFile = false, autoWhite = false, fourColor = false, cameraRGB = false,
       rescaleToEXIF = false, useCustomBlack = false;
  std::int64_t customBlack = 1;
  static ODRawDevelopSettings plain() { return {}; }
  bool operator==(const ODRawDevelopSettings&) const = default;
};
/// Holds typed values to what the dialog admits: brightness 0 … 255 (not a number → 1.0),
/// the decoder's qualities 0 … 3, black level 0 … 255.
ODRawDevelopSettings heldRawDevelopSettings(ODRawDevelopSettings settings);

// ---- YUV and PDF import ----

/// The height of a width: q = length / width; kind 3 (1.5 bytes a pixel) (q / 3) × 2,
/// else q / 2. 0 for a width of 0 or less.
std::int64_t yuvHeightForWidth(std::int64_t fileLength, std::int64_t width, int kind);
/// The width field's range: 1 to 32000, less for a short file (kind 3: 2 × length / 3,
/// others length / 2), never below 1.
ODIntegerRange yuvWidthRange(std::int64_t fileLength, int kind);
/// The stored resolution: held to 0.1 … 4000; an empty field (no value) or one that is
/// no number is 72.
double pdfImportStoredResolution(std::optional<double> typed);

// ---- The file-exists question ----

/// The choices and their result codes (the second with "apply to all").
enum class ODFileExistsChoice { keep, replace, deleteNew, rename, autoRenameAll, cancel };
int fileExistsResultCode(ODFileExistsChoice choice, bool applyToAll);
/// Which buttons Return and Escape press, and which has neither.
enum class ODFileExistsButton { none, replace, rename, cancel };
struct ODFileExistsKeys {
  ODFileExistsButton returnKey = ODFileExistsButton::none;
  ODFileExistsButton escapeKey = ODFileExistsButton::none;
  ODFileExistsButton noKey = ODFileExistsButton::none;
  bool operator==(const ODFileExistsKeys&) const = default;
};
ODFileExistsKeys fileExistsKeys(bool nameTaken, bool replaceIsDefault);

// ---- The PDF page export ----

/// The pages of "1-3, 5" for a document of pageCount pages, as zero-based inclusive
/// pairs ("3-1" runs backwards). Strict: each part is a number or two joined by "-",
/// from 1 to the page count; an empty part, anything else or more than 32 ranges refuse
/// the whole text (nothing).
std::optional<std::vector<std::int64_t>> strictPDFPageRanges(const std::string& text, std::int64_t pageCount);

}  // namespace od
