#include "Controllers/CommandLine/BatchModes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>
#include <memory>
#include <string>

#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGFileGeometry.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFXMPMapping.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/SaveRoutine/FileHoldings.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/Batch/BatchKindSupport.h"
#include "Backend/Shared/Batch/MultiscaleExport.h"
#include "Backend/Shared/Batch/TextAndPictureActions.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageOps/QuarterTurns.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FirstPictureJob.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Controllers/CommandLine/CommandLineRun.h"
#include "Effects/FilterDocuments/FilterDocuments.h"
#include "Effects/MatrixFilters.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

constexpr SInt32 kAutomaticFormatIndex = 1;
// Messages of the core go to the console as in a batch run, never to a dialog.
constexpr int kBatchReportMode = 1;

void log(const std::string& line) { CommandLineConsole::shared().log(line); }

ODBContextManager* sharedContext() { return ODBContextManager::sharedInstance(); }

// The path as a file-system reference; logs "<what> %s not found" when it names nothing.
OSErr resolvePath(const char* path, const char* what, FSRef* ref, Boolean* isFolder = nullptr) {
  const OSErr err = path ? FSPathMakeRef(reinterpret_cast<const UInt8*>(path), ref, isFolder) : OSErr(paramErr);
  if (err != noErr) log(std::string(what) + " " + (path ? path : "") + " not found");
  return err;
}

bool isRegularFile(const char* path) {
  struct stat st {};
  return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::string openFailureReason(const char* path);

// A file the mode reads or rewrites: it must resolve and be a regular file. Opening a
// named pipe or a device would wait for a writer that never comes. With contents, an
// empty or unreadable file is refused too (a conversion's reader says why itself). The
// status to end with, or 0 when the file may be used.
int resolveFile(const char* path, const char* what, FSRef* ref, bool contents = true) {
  if (OSErr err = resolvePath(path, what, ref); err != noErr) return err;
  if (!isRegularFile(path)) {
    log("[OD] opening of file " + std::string(path) + " failed: not a regular file (" +
        inputFileProblem(std::filesystem::absolute(path).string()) + ")");
    return kCommandLineFailure;
  }
  // An empty or unreadable file holds nothing to export or write into: said, never
  // answered with an empty result.
  if (contents && !inputFileProblem(std::filesystem::absolute(path).string()).empty()) {
    log("[OD] opening of file " + std::string(path) + " failed" + openFailureReason(path));
    return kCommandLineFailure;
  }
  return 0;
}

// The absolute form of a destination the scan has checked to be non-empty; empty when
// the working folder cannot be found.
std::filesystem::path absoluteDestination(const char* path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? std::filesystem::path() : absolute;
}

// Why a source that did not open failed, when the file itself tells (it cannot be read,
// it is empty): ": " and the reason, else nothing (the reader has said why).
std::string openFailureReason(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return std::string(": ") + std::strerror(errno);
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return std::string(": ") + std::strerror(errno);
  close(fd);
  if (S_ISREG(info.st_mode) && info.st_size == 0) return ": the file is empty";
  return std::string();
}

// Why a destination could not be stored, when its folder tells (missing, not a folder,
// not writable): ": " and the reason, else nothing (the writer has said why).
std::string storeFailureReason(const std::filesystem::path& destination) {
  if (destination.empty()) return ": the destination has no name";
  struct stat info {};
  if (stat(destination.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return ": " + destination.string() + " is a folder, not a file";
  const std::string folder = destination.parent_path().string();
  if (stat(folder.c_str(), &info) != 0) return ": the folder " + folder + " does not exist";
  if (!S_ISDIR(info.st_mode)) return ": " + folder + " is not a folder";
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return ": the folder " + folder + " can't be written (" + std::strerror(errno) + ")";
  return std::string();
}

// The side that follows the proportions of a size given for the other side: side x
// (given / givenSide), truncated toward zero; below 1 it becomes 1, and beyond the
// largest canvas it stays beyond, for the scaler to refuse.
std::int64_t proportionalSide(std::int64_t side, std::int64_t given, std::int64_t givenSide) {
  const double v = double(side) * (double(given) / double(givenSide));
  if (!(v < double(kMaxCanvasSide) + 1)) return kMaxCanvasSide + 1;
  return std::max<std::int64_t>(1, std::int64_t(v));
}

// The smallest sides, upright, a reduced decode must still reach, or false when the run
// cannot take one: only a scale that comes first sees the picture before any other step,
// and only a size that is whole and positive can be served. A side left to follow the
// proportions asks for nothing (1): the side asked for decides how far the decode reduces,
// whatever the picture's shape.
bool reducedDecodeSides(const ConvertSettings& s, SInt32* width, SInt32* height) {
  if (s.stepPosition[kStepScale] != 0 || s.width < 0 || s.height < 0 || (s.width == 0 && s.height == 0) ||
      s.width > INT32_MAX || s.height > INT32_MAX)
    return false;
  *width = s.width > 0 ? SInt32(s.width) : 1;
  *height = s.height > 0 ? SInt32(s.height) : 1;
  return true;
}

// The full size, upright as the picture now stands, of a picture its reader decoded at
// 1/2, 1/4 or 1/8 of its size; false for a picture decoded whole.
bool fullSizeOfReducedPicture(const T_BildRecS* r, std::int64_t* width, std::int64_t* height) {
  const std::int64_t w = r->VolleBreite, h = r->VolleHoehe;
  if (w <= 0 || h <= 0) return false;
  for (std::int64_t m : {2, 4, 8}) {
    const std::int64_t rw = (w + m - 1) / m, rh = (h + m - 1) / m;
    if (r->Breite == rw && r->Hoehe == rh) {
      *width = w, *height = h;
      return true;
    }
    if (r->Breite == rh && r->Hoehe == rw) {  // turned a quarter on opening
      *width = h, *height = w;
      return true;
    }
  }
  return false;
}

}  // namespace

std::shared_ptr<ODDocumentData> openConvertSource(ODBContextManager* context, const FSRef& file, const char* path,
                                                  ConvertSettings* settings, ProgressReporter* progress) {
  SInt32 width = 0, height = 0;
  const bool reduced = settings && path && fileBeginsAsJPEG(path) && reducedDecodeSides(*settings, &width, &height);
  // The reader compares the targets with the sides as stored: a picture that turns a
  // quarter on opening reaches the upright sides asked for with its own exchanged.
  if (reduced) {
    const std::optional<JPEGFileGeometry> geometry = readJPEGFileGeometry(path);
    ODUserDefaultsBridge* parameters = context->userDefaults();
    if (geometry && geometry->quarterTurned() && parameters &&
        parameters->integerForKey("EXIFRotatesDependingOnOrientation") != 0)
      std::swap(width, height);
  }
  std::shared_ptr<ODDocumentData> document;
  if (!openDocumentByFormatIndex(context, kAutomaticFormatIndex, &document, true, false, file, kBatchReportMode,
                                 nullptr, reduced, width, height, nullptr, nullptr, progress, 0))
    return nullptr;
  std::int64_t fullWidth = 0, fullHeight = 0;
  if (reduced && document && fullSizeOfReducedPicture(document->bildPtr(), &fullWidth, &fullHeight)) {
    // The side that follows the proportions is taken from the full size, as the scale
    // step would have taken it from the picture decoded whole.
    if (settings->height == 0) settings->height = proportionalSide(fullHeight, settings->width, fullWidth);
    if (settings->width == 0) settings->width = proportionalSide(fullWidth, settings->height, fullHeight);
  }
  return document;
}

namespace {

// The margins of a crop to x, y, w, h: top -y, bottom y + h - height, left -x, right
// x + w - width, each of which must fit the margin workers' 32-bit arguments. False when
// one does not; the values come from the command line and may be anything.
bool cropMargins(const ConvertSettings& s, std::int64_t width, std::int64_t height, SInt32 margins[4]) {
  const std::int64_t x = s.crop[0], y = s.crop[1], w = s.crop[2], h = s.crop[3];
  std::int64_t wide[4] = {0, 0, 0, 0};
  if (__builtin_sub_overflow(std::int64_t(0), y, &wide[0]) || __builtin_add_overflow(y, h, &wide[1]) ||
      __builtin_sub_overflow(wide[1], height, &wide[1]) || __builtin_sub_overflow(std::int64_t(0), x, &wide[2]) ||
      __builtin_add_overflow(x, w, &wide[3]) || __builtin_sub_overflow(wide[3], width, &wide[3]))
    return false;
  for (int i = 0; i < 4; ++i) {
    if (wide[i] < INT32_MIN || wide[i] > INT32_MAX) return false;
    margins[i] = SInt32(wide[i]);
  }
  return true;
}

bool cropStep(ODBContextManager* context, ODDocumentData* document, const ConvertSettings& s, bool* refused) {
  T_BildRecS* r = document->bildPtr();
  // A rectangle with no width or height keeps nothing: writing the whole picture under a
  // crop asked for is no crop.
  if (s.crop[2] == 0 || s.crop[3] == 0) {
    log("-crop " + std::to_string(s.crop[0]) + "," + std::to_string(s.crop[1]) + "," + std::to_string(s.crop[2]) +
        "," + std::to_string(s.crop[3]) + " is refused: the rectangle has no width or height");
    if (refused) *refused = true;
    return false;
  }
  const std::string what = "[OD] crop " + std::to_string(s.crop[0]) + "," + std::to_string(s.crop[1]) + "," +
                           std::to_string(s.crop[2]) + "," + std::to_string(s.crop[3]) + " failed";
  // Negative margins cut: what remains is the rectangle x, y, w, h of the image.
  SInt32 m[4] = {0, 0, 0, 0};  // top, bottom, left, right
  if (!cropMargins(s, r->Breite, r->Hoehe, m)) {
    // Margins no canvas can have: the workers' own refusal.
    reportNumberedMessage(*context, kMessageCanvasSizeOutOfRange, "", "", kBatchReportMode);
    log(what);
    return false;
  }
  // A rectangle that holds none of the picture would make a canvas of background only:
  // a value the command line refuses, which only the picture's size can show.
  const std::int64_t x = s.crop[0], y = s.crop[1], w = s.crop[2], h = s.crop[3];
  if (w > 0 && h > 0 && (x >= r->Breite || y >= r->Hoehe || x <= -w || y <= -h)) {
    log("-crop " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) +
        " is refused: the rectangle lies wholly outside the " + std::to_string(r->Breite) + " x " +
        std::to_string(r->Hoehe) + " picture");
    if (refused) *refused = true;
    return false;
  }
  // The run's document is its own: a cut becomes a view of the opened pixels, not a copy.
  if (cropCanvasOfOwnDocument(context, document, m[0], m[1], m[2], m[3], kBatchReportMode)) return true;
  log(what);
  return false;
}

bool scaleStep(ODBContextManager* context, ODDocumentData* document, const ConvertSettings& s) {
  T_BildRecS* r = document->bildPtr();
  std::int64_t width = s.width, height = s.height;
  if (width == 0 && height == 0) return true;
  if (width >= 0 && height >= 0 && r->Breite > 0 && r->Hoehe > 0) {
    if (height == 0) height = proportionalSide(r->Hoehe, width, r->Breite);
    if (width == 0) width = proportionalSide(r->Breite, height, r->Hoehe);
  }
  // The run's document is its own: the picture before the scaling is not needed after it.
  if (width > 0 && height > 0 && scaleOwnDocument(context, document, width, height, kBatchReportMode)) return true;
  log("[OD] scaling to " + std::to_string(width) + " x " + std::to_string(height) + " failed");
  return false;
}

bool watermarkStep(ODBContextManager* context, ODDocumentData* document, const ConvertSettings& s, bool* refused) {
  if (!s.watermarkPath) return true;
  FSRef picture{};
  // An unresolved picture skips the step without a word; so does one that is no regular
  // file, which would keep its reader waiting.
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(s.watermarkPath), &picture, nullptr) != noErr ||
      !isRegularFile(s.watermarkPath))
    return true;
  // A picture that is there but does not open is a failed step, not a watermark left out.
  bool outside = false;
  // The watermark's read is judged as the source's is: a picture read in part (its data
  // ending early, or damaged) would be drawn with its made-up rest.
  bool placed = false;
  {
    clearIncompleteImageData();
    const OpeningFileScope opening;
    placed = placePictureIntoImage(context, document, getCurrentImageContext(document), SInt32(s.watermark[0]),
                                   SInt32(s.watermark[1]), SInt32(s.watermark[2]), &picture, SInt32(s.watermark[3]),
                                   &outside);
  }
  if (incompleteImageDataReported()) {
    log("[OD] watermark " + std::string(s.watermarkPath) + " failed: " + incompleteImageDataReason() +
        "; it is not drawn as if it were whole");
    clearIncompleteImageData();
    return false;
  }
  if (placed) return true;
  if (outside) {
    // A place that puts none of the picture on the image draws nothing: a value the
    // command line refuses, which only the two pictures' sizes can show.
    log("-watermark " + std::string(s.watermarkPath) + " at " + std::to_string(s.watermark[1]) + "," +
        std::to_string(s.watermark[2]) + " is refused: it lies wholly outside the " +
        std::to_string(document->bildPtr()->Breite) + " x " + std::to_string(document->bildPtr()->Hoehe) + " picture");
    if (refused) *refused = true;
    return false;
  }
  log("[OD] watermark " + std::string(s.watermarkPath) + " failed: the picture does not open");
  return false;
}

void textStep(ODDocumentData* document, const ConvertSettings& s) {
  if (!s.textPosition || !s.textColor || !s.textFont || !s.text) return;
  std::int64_t position[3] = {0, 0, 0};  // x, y, size; checked before the run
  scanDecimalList(s.textPosition, position, 3);
  const std::string colour = s.textColor;
  TextDrawingStyle style;
  setRGBColorFrom8Bit(&style.textColor, UInt8(parseHexString(colour.substr(0, 2))),
                      UInt8(parseHexString(colour.substr(2, 2))), UInt8(parseHexString(colour.substr(4, 2))));
  drawTextWithFontName(document, kAnchorTopLeft, SInt32(position[0]), SInt32(position[1]), s.text, s.textFont,
                       double(position[2]), style);
}

bool rotateStep(ODBContextManager* context, ODDocumentData* document, const ConvertSettings& s) {
  switch (s.rotationAngle) {
    case 0: break;
    case 90:
    case 270:
      if (!rotateDocumentQuarterTurn(context, document, false, kBatchReportMode, s.rotationAngle == 90)) {
        log("[OD] rotation by " + std::to_string(s.rotationAngle) + " failed");
        return false;
      }
      break;
    case 180:
      flipDocumentHorizontally(context, document);
      flipDocumentVertically(context, document);
      break;
    default: log("[OD] Unsupported rotation angle " + std::to_string(s.rotationAngle)); break;
  }
  return true;
}

void colourSpaceStep(ODBContextManager* context, ODDocumentData* document, std::int64_t colourSpace) {
  T_BildRecS* r = document->bildPtr();
  // A colour space names no depth: a picture of 16 bits a sample keeps them.
  const bool wide = getImageBitsPerComponent(document) >= 16;
  switch (colourSpace) {
    case 2:
      if (r->FarbModus != 3 && changeCurrentImageDepth(context, document, wide ? 16 : 8, true, true, false))
        r->FarbModus = 3;
      break;
    case 1:
      if (r->FarbModus == 5) break;
      if (r->BitsProPixel >= 32 || changeCurrentImageDepth(context, document, 32, false, true, false))
        r->FarbModus = 5;
      break;
    case 0:
      if (r->FarbModus != 4 && changeCurrentImageDepth(context, document, wide ? 64 : 32, false, true, false))
        r->FarbModus = 4;
      break;
    default: break;
  }
}

OSType outputFileType(std::int64_t format) {
  switch (format) {
    case 1: return FOUR_CHAR_CODE("PNGf");
    case 2: return FOUR_CHAR_CODE("TIFF");
    case 3: return FOUR_CHAR_CODE("SGI ");
    case 4: return FOUR_CHAR_CODE("SUNn");
    case 5: return FOUR_CHAR_CODE("XWDd");
    case 6: return FOUR_CHAR_CODE("XPM ");
    case 7: return FOUR_CHAR_CODE("XBM ");
    case 8: return FOUR_CHAR_CODE(".dds");
    case 9: return FOUR_CHAR_CODE("svg ");
    case 10: return FOUR_CHAR_CODE("WBMP");
    case 11: return FOUR_CHAR_CODE("PNTG");
    case 12: return FOUR_CHAR_CODE("PDB ");
    case 13: return FOUR_CHAR_CODE("MBM ");
    case 14: return FOUR_CHAR_CODE("htcs");
    case 15: return FOUR_CHAR_CODE("TEXT");
    case 16: return FOUR_CHAR_CODE("VPB ");
    case 17: return FOUR_CHAR_CODE("EIDI");
    case 18: return FOUR_CHAR_CODE(".YUV");
    case 19: return FOUR_CHAR_CODE(".h  ");
    default: return FOUR_CHAR_CODE("JPEG");
  }
}

// Settings that a convert run gives the core for this run only: launch-argument values
// outrank the stored preferences and are never written back.
void setRunOnlyDefaults(const ConvertSettings& s) {
  std::vector<std::string> arguments = currentProcessArguments();
  if (arguments.empty()) arguments.push_back("ordalith");
  arguments.insert(arguments.end(), {"-ODImportPhotoRawForceFileBased", "YES"});
  // A quality asked for on the command line is the one written: the source's own
  // quality (which a JPEG save otherwise takes over) would silently replace it.
  if (s.qualityGiven) arguments.insert(arguments.end(), {"-ODJPEGSetQualityToSourceQuality", "NO"});
  if (s.renderResolution >= 11) {
    const std::string dpi = std::to_string(s.renderResolution);
    arguments.insert(arguments.end(), {"-ODPDFImportResolution", dpi, "-ODEPSImportResolution", dpi});
  }
  UserDefaults::standardUserDefaults().setLaunchArguments(arguments);
}

}  // namespace

CommandLineConsole& CommandLineConsole::shared() {
  static CommandLineConsole console{
      [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
      [](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
      }};
  return console;
}

void flipDocumentHorizontally(ODBContextManager* context, ODDocumentData* document) {
  (void)context;
  flipImageHorizontally(context, document, true);
}

void flipDocumentVertically(ODBContextManager* context, ODDocumentData* document) {
  flipImageVertically(context, document, true, kBatchReportMode);
}

bool runConvertSteps(ODBContextManager* context, ODDocumentData* document, const ConvertSettings& s,
                     ProgressReporter* progress, bool* refused) {
  if (refused) *refused = false;
  for (std::int64_t pass = 0; pass < kConvertStepCount; ++pass) {
    if (progress) reportProgressValue(progress, SInt32(30 + 10 * pass));
    if (s.stepPosition[kStepCrop] == pass && !cropStep(context, document, s, refused)) return false;
    if (s.stepPosition[kStepScale] == pass && !scaleStep(context, document, s)) return false;
    if (s.stepPosition[kStepSharpen] == pass && s.sharpenAmount != 0)
      applyMatrixFilterWithStrength(context, document, s.sharpenAmount, kFilterKindSharpenSquare, false,
                                    getCurrentImageContext(document));
    if (s.stepPosition[kStepWatermark] == pass && !watermarkStep(context, document, s, refused)) return false;
    if (s.stepPosition[kStepText] == pass) textStep(document, s);
    if (s.stepPosition[kStepRotate] == pass && !rotateStep(context, document, s)) return false;
  }
  return true;
}

// A Lab picture written in another colour model, or float samples written as integers,
// is a conversion that did not keep what the source held: the run says so (a colour
// space asked for is what the user wanted).
static void noteSamplesNotKept(const char* source, const std::string& destination, std::int64_t colorSpace) {
  const std::optional<FileHoldings> held = readFileHoldings(source);
  if (!held || (held->colourModel != "Lab" && held->bitsPerSample != 32)) return;
  const std::optional<FileHoldings> written = readFileHoldings(destination);
  if (!written) return;
  if (colorSpace == -1 && held->colourModel != written->colourModel)
    log("[OD] note: the " + held->colourModel + " colour of file " + std::string(source) + " was written as " +
        written->colourModel + " into " + destination);
  if (held->bitsPerSample != written->bitsPerSample)
    log("[OD] note: the " + std::to_string(held->bitsPerSample) + "-bit samples of file " + std::string(source) +
        " were written as " + std::to_string(written->bitsPerSample) + "-bit ones into " + destination);
}

int runConvertMode(const char* source, const ConvertSettings& s, ProgressReporter* progress) {
  FSRef sourceRef{};
  if (int status = resolveFile(source, "source file", &sourceRef, false); status != 0) return status;
  ODBContextManager* context = sharedContext();
  setRunOnlyDefaults(s);
  setReportingForSingleCommand();
  // A destination that is a folder, or whose folder is a file, is refused before anything
  // is read: a writer would only say that it cannot create its file there.
  if (s.destination) {
    const std::filesystem::path destination = absoluteDestination(s.destination);
    std::error_code error;
    struct stat folder {};
    const bool inAFile = ::stat(destination.parent_path().c_str(), &folder) == 0 ? !S_ISDIR(folder.st_mode)
                                                                                 : errno == ENOTDIR;
    if (inAFile || std::filesystem::is_directory(destination, error)) {
      log("[OD] storing of file " + std::string(s.destination) + " failed" + storeFailureReason(destination));
      return kCommandLineFailure;
    }
  }

  ConvertSettings settings = s;
  // A TIFF written with no step that touches the pixels lets the reader keep its rows in
  // the file's layout (the layer's pixels are made only if something asks for them).
  const bool noPixelSteps = s.crop[2] == 0 && s.crop[3] == 0 && s.width == 0 && s.height == 0 &&
                            s.sharpenAmount == 0 && !s.watermarkPath && !s.text && s.rotationAngle == 0 &&
                            s.colorSpace == -1;
  context->picturePassesUnchanged = noPixelSteps && s.outputFormat == 2;
  // Steps written to a TIFF read the picture once, top to bottom: the reader may hand
  // over rows that are read as the steps and the writer come to them, so that neither
  // the opened nor the finished picture is held whole (a step that needs the whole
  // picture makes every row first).
  context->pictureRowsInOrder = !noPixelSteps && s.outputFormat == 2;
  const std::uint64_t reportedBefore = messagesReportedOnThisThread();
  std::shared_ptr<ODDocumentData> document;
  {
    // JPEG, PNG and TIFF are written with the first picture of a film.
    FirstPictureJobScope firstPicture;
    document = openConvertSource(context, sourceRef, source, &settings, progress);
  }
  context->picturePassesUnchanged = false;
  context->pictureRowsInOrder = false;
  if (!document) {
    // An unreadable source is a failed run, not a success that wrote nothing. A reader
    // that refused it has said why; a file no reader took is said to be of no format
    // Ordalith reads.
    std::string reason = openFailureReason(source);
    if (reason.empty() && messagesReportedOnThisThread() == reportedBefore)
      reason = ": its data is in no format that Ordalith recognises";
    log("[OD] opening of file " + std::string(source) + " failed" + reason);
    return kCommandLineFailure;
  }
  if (incompleteImageDataReported()) {
    // The reader opened the part of the picture that arrived and said so; like the batch,
    // a conversion does not write such a picture as if it were whole.
    log("[OD] opening of file " + std::string(source) + " failed: " + incompleteImageDataReason());
    return kCommandLineFailure;
  }
  ODDocumentData* d = document.get();
  bool refused = false;
  if (!runConvertSteps(context, d, settings, progress, &refused)) {
    // A picture that did not get every step asked for is not written.
    log("[OD] converting of file " + std::string(source) + (refused ? " refused, " : " failed, ") +
        std::string(s.destination ? s.destination : "the destination") + " not written");
    return refused ? kCommandLineUsageError : kCommandLineFailure;
  }
  if (progress) reportProgressValue(progress, 90);

  T_BildRecS* r = d->bildPtr();
  if (s.resolution != 0) {
    r->Xdpi = double(s.resolution);
    r->Ydpi = double(s.resolution);
  }
  // A CMYK file whose reader gives only the plates' RGB rendering (a BigTIFF, 16-bit
  // plates with alpha) is not written as new plates made from that rendering, nor as a
  // TIFF of RGB in place of its plates: the run fails, nothing written. An RGB or grey
  // colour space asked for is what the user wants of it.
  if (s.colorSpace == 1 || s.colorSpace == -1) {
    const std::string notHeld =
        cmykPlatesNotHeld(source, d, s.colorSpace == 1 ? FOUR_CHAR_CODE("TIFF") : outputFileType(s.outputFormat));
    if (!notHeld.empty()) {
      log("[OD] converting of file " + std::string(source) + " refused: " + notHeld + "; " +
          std::string(s.destination ? s.destination : "the destination") +
          " not written (ask for -colorspace RGB to write the rendering)");
      return kCommandLineFailure;
    }
  }
  colourSpaceStep(context, d, s.colorSpace);
  r->Format = outputFileType(s.outputFormat);

  T_SavePrefsRecS prefs{};
  initSavePrefsRecord(&prefs);
  prefs.JPEGQualitaet = s.quality;
  prefs.JPEGEmbed_EXIF = 0;
  prefs.ResourceAnfuegen = 0;
  // Without EXIF the JFIF segment is the only place a JPEG file keeps the resolution
  // asked for.
  if (s.resolution != 0) prefs.JPEGWriteJFIF = 1;
  r->JPEGProgressive = 0;

  const std::filesystem::path destination = absoluteDestination(s.destination);
  FSRef folder{};
  const std::string name = destination.filename().string();
  r->UniValid = 0;
  SInt64 uniValid = 0;
  HFSUniStr255 uniName = r->UniStr;
  // A destination that exists is replaced under its edit lock, as every writer of a user's
  // file takes it: another program's lock is waited for a few seconds at most, then the run
  // fails saying so and the file stays as it was.
  const FileEditLock lock(destination.string());
  if (lock.busy()) {
    log("[OD] " + fileInUseText(destination.string()));
    return kCommandLineFailure;
  }
  // The document goes with this run: the save may change its pixels rather than copy them.
  context->pictureEndsWithSave = true;
  // The file written keeps the source's plates and its other pages, or is not written.
  KeepWhatFileHolds keep(destination.string(), {source, s.colorSpace != -1});
  const bool saved =
      !name.empty() && FSRefFromPOSIXPath(destination.parent_path().string(), &folder) == noErr &&
      saveImageDocument(context, d, name, nullptr, &uniName, &uniValid, folder, false, true, false, false,
                        kBatchReportMode, false, &prefs, context->stdUserDefaults());
  context->pictureEndsWithSave = false;
  if (!saved && !keep.refusal().empty()) {
    log("[OD] converting of file " + std::string(source) + " refused: " + std::string(s.destination) +
        " would lose " + keep.refusal() + "; not written");
    return kCommandLineFailure;
  }
  if (!saved) {
    log("[OD] storing of file " + std::string(s.destination) + " failed" + storeFailureReason(destination));
    return kCommandLineFailure;
  }
  if (incompleteImageDataReported() &&
      incompleteImageDataReason().find("shortened by another program") != std::string::npos) {
    // Rows read from the file only as the steps and the writer came to them were found
    // gone then (a picture opened for a step, a watermark, is judged by its own load):
    // what was written is not the file's picture, and it does not stay.
    std::error_code ignored;
    if (!std::filesystem::is_symlink(destination, ignored)) std::filesystem::remove(destination, ignored);
    log("[OD] opening of file " + std::string(source) + " failed: " + incompleteImageDataReason());
    return kCommandLineFailure;
  }
  noteSamplesNotKept(source, destination.string(), s.colorSpace);
  return 0;
}

int runMetadataExportMode(const char* source, const char* destination) {
  FSRef sourceRef{};
  if (int status = resolveFile(source, "source file", &sourceRef); status != 0) return status;
  ODBContextManager* context = sharedContext();
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(context, &sourceRef, &iptc, &packet, &xmp, &container, true, false);
  // A list cut on reading would be exported cut, as if the file held no more: refused,
  // nothing written.
  if (iptc && iptc->listOverCapacity) {
    log("[OD] file " + std::string(source) + " " + kListCutOnReadReason + "; nothing was exported");
    freeIPTCRecord(&iptc);
    if (packet) DisposeHandle(packet);
    releaseXMPObject(&xmp);
    return kCommandLineFailure;
  }
  if (!xmp) xmp = makeEmptyXMPObject();
  createIPTCRecordIfNeeded(&iptc);
  if (container == FOUR_CHAR_CODE("JPEG")) {
    EXIFStructRec* exif = nullptr;
    readEXIFFromFile(&sourceRef, &exif);
    if (exif) storeEXIFRecordInXMP(&xmp, exif, 0);
    freeEXIFStruct(&exif);
  }
  if (packet) DisposeHandle(packet);
  packet = nullptr;
  storeIPTCRecordInXMP(&xmp, iptc, &packet);

  int status = 0;
  const std::string text = packet && *packet ? std::string(*packet, std::size_t(GetHandleSize(packet))) : "";
  if (destination) {
    const std::filesystem::path path = absoluteDestination(destination);
    ReplacingFile file;
    if (path.empty() || !file.open(path.string()) || !file.write(text.data(), text.size()) || !file.commit()) {
      // The folder's reason, else the system's for the step that failed (a full disk).
      std::string reason = storeFailureReason(path);
      if (reason.empty() && file.error()) reason = std::string(": ") + std::strerror(file.error());
      log("[OD] storing of file " + std::string(destination) + " failed" + reason);
      status = kCommandLineFailure;
    }
  } else {
    CommandLineConsole::shared().print(text);
  }
  freeIPTCRecord(&iptc);
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  return status;
}

int runWriteXMPMode(const char* xmpFile, const char* image) {
  FSRef xmpRef{}, imageRef{};
  if (int status = resolveFile(xmpFile, "source file", &xmpRef); status != 0) return status;
  if (int status = resolveFile(image, "dest file", &imageRef); status != 0) return status;
  void* bytes = nullptr;
  UInt32 length = 0;
  if (readWholeDataFork(&xmpRef, &bytes, &length) != noErr || !bytes) {
    log("source xmp file does not exist");
    freeSizedBlock(&bytes);
    return kCommandLineFailure;
  }
  // The packet is parsed before anything is written: the image keeps its bytes when
  // the file is no XMP.
  if (const std::string problem = xmpPacketProblem(bytes, length); !problem.empty()) {
    log("[OD] xmp file " + std::string(xmpFile) + " " + problem + "; file " + std::string(image) +
        " is left as it was");
    freeSizedBlock(&bytes);
    return kCommandLineFailure;
  }
  Handle packet = NewHandle(Size(length));
  if (packet && length) std::memcpy(*packet, bytes, length);
  freeSizedBlock(&bytes);

  ODBContextManager* context = sharedContext();
  // The image's metadata is read and written under the file's edit lock, the one every
  // writer of a file's metadata takes (the bus's, the window's): two writers side by side
  // take turns, and neither writes back what it read before the other's change.
  const std::string imagePath = std::filesystem::absolute(image).string();
  // Another program's lock is waited for a few seconds at most (the command line is no
  // thread that never waits), then the run fails saying so.
  const FileEditLock lock(imagePath);
  if (lock.busy()) {
    log("[OD] " + fileInUseText(imagePath));
    if (packet) DisposeHandle(packet);
    return kCommandLineFailure;
  }
  if (!lock.locked()) {
    const std::string problem = inputFileProblem(imagePath);
    log("[OD] file " + std::string(image) + " cannot be written" + (problem.empty() ? "" : ": " + problem) +
        "; it is left as it was");
    if (packet) DisposeHandle(packet);
    return kCommandLineFailure;
  }
  T_IPTCRecS* iptc = nullptr;
  Handle oldPacket = nullptr;
  XMPMetaObject* oldXMP = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(context, &imageRef, &iptc, &oldPacket, &oldXMP, &container, true, false);
  if (oldPacket) DisposeHandle(oldPacket);
  releaseXMPObject(&oldXMP);
  freeIPTCRecord(&iptc);
  // The image's IPTC stays exactly as it is: the record read back carries the old XMP's
  // mapped values, so writing it would change the IPTC along with the XMP.
  const std::string extension = upperCaseExtensionOfFile(&imageRef);
  // A file with no place for XMP (GIF, BMP, PPM…) would be left as it was with success.
  if (!metadataContainerHoldsXMP(container, extension)) {
    log("[OD] file " + std::string(image) + " cannot hold XMP (" + metadataRefusalReason(image, extension) +
        "); it is left as it was");
    if (packet) DisposeHandle(packet);
    return kCommandLineFailure;
  }
  const OSErr err = packet ? writeMetadataToFile(context, container, extension.c_str(), nullptr, packet, 1, &imageRef)
                           : OSErr(memFullErr);
  if (packet) DisposeHandle(packet);
  if (err != noErr) {
    // The writer's reason in words (a full disk, a read-only volume), not only that it failed.
    log("[OD] storing of file " + std::string(image) + " failed: " +
        fileErrorMessage(err, std::filesystem::path(image).filename().string()));
    return kCommandLineFailure;
  }
  return 0;
}

int runMultiscaleMode(const char* source, const char* destinationFolder, const char* batchFile) {
  FSRef sourceRef{}, folderRef{}, batchRef{};
  if (int status = resolveFile(source, "source file", &sourceRef); status != 0) return status;
  Boolean isFolder = false;
  // A folder that is not there is a failure like a folder that is no folder (status 1),
  // as the other modes end for a missing destination folder.
  if (!destinationFolder || FSPathMakeRef(reinterpret_cast<const UInt8*>(destinationFolder), &folderRef, &isFolder) != noErr) {
    log("[OD] dest path " + std::string(destinationFolder ? destinationFolder : "") + " failed: the folder does not exist");
    return kCommandLineFailure;
  }
  if (!isFolder) {
    log("[OD] dest path " + std::string(destinationFolder) + " is not a folder");
    return kCommandLineFailure;
  }
  if (int status = resolveFile(batchFile, "sizes list", &batchRef); status != 0) return status;
  ODBContextManager* context = sharedContext();
  void* bytes = nullptr;
  UInt32 length = 0;
  // A batch list that cannot be read is the run's failure: no copies are made from
  // the items of an earlier run.
  std::string problem = "could not be read";
  const bool loaded = readWholeDataFork(&batchRef, &bytes, &length) == noErr && bytes &&
                      loadMultiscaleItemsFromPropertyList(context, static_cast<const std::uint8_t*>(bytes), length,
                                                          &problem);
  freeSizedBlock(&bytes);
  if (!loaded) {
    log("[OD] sizes list " + std::string(batchFile) + " " + problem);
    return kCommandLineFailure;
  }
  // Each entry's numbers are checked before anything is written: a size or a method no
  // scaling takes would write the unscaled picture under the scaled copy's name.
  for (int i = 0; i < kMultiscaleItemCount; ++i) {
    if (!convertAndModifyMultiscaleIsActiveItemWithIndex(context, i)) continue;
    const PropertyValue item = convertAndModifyMultiscaleDictionaryWithIndex(context, i);
    const struct {
      const char* key;
      std::int64_t low, high;
    } ranges[] = {{"width", 0, 1000000}, {"height", 0, 1000000}, {"method", 0, 7}};
    for (const auto& range : ranges) {
      // A value given as text or as no number (NaN) is as wrong as one out of range: read
      // as 0 it made "could not be scaled to 0 x 0".
      const ODOrderedDictionary* entries = item.asDictionary();
      if (entries && entries->objectForKey(range.key) &&
          batchSettingInteger(item, range.key, INT64_MIN) == INT64_MIN) {
        log("[OD] sizes list " + std::string(batchFile) + ": entry " + std::to_string(i + 1) + " has a " + range.key +
            " that is no number, which must be from " + std::to_string(range.low) + " to " +
            std::to_string(range.high));
        return kCommandLineUsageError;
      }
      const std::int64_t v = batchSettingInteger(item, range.key, range.low);
      if (v < range.low || v > range.high) {
        log("[OD] sizes list " + std::string(batchFile) + ": entry " + std::to_string(i + 1) + " has the " +
            range.key + " " + std::to_string(v) + ", which must be from " + std::to_string(range.low) + " to " +
            std::to_string(range.high));
        return kCommandLineUsageError;
      }
    }
  }
  T_SavePrefsRecS prefs{};
  initSavePrefsRecord(&prefs);
  // The names are checked before any copy is written: never the source or the list file
  // under any name, never one name twice, and, as the command line asks no question, no
  // file that is there already.
  MultiscaleRunChecks checks;
  checks.otherInputs.push_back(std::filesystem::absolute(batchFile).string());
  checks.refuseExisting = true;
  std::string why;
  if (!exportMultiscaleImages(context, &prefs, context->stdUserDefaults(), &sourceRef, &folderRef, checks, &why)) {
    // A source read only in part makes no copies; the open's marks say why.
    if (why.empty()) why = skippedFileSentence(source, true);
    log("[OD] scaled copies of file " + std::string(source) + " failed" + (why.empty() ? "" : ": " + why));
    return kCommandLineFailure;
  }
  return 0;
}

}  // namespace od
