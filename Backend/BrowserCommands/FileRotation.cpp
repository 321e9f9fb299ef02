#include "Backend/BrowserCommands/FileRotation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "Backend/BrowserCommands/IconSets.h"
#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/EXIFThumbnails.h"
#include "Backend/Formats/JPEGFiles/FileRewriting.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/JPEGFiles/LosslessJPEG.h"
#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Formats/Pipeline/DocumentColorConversion.h"
#include "Backend/Formats/Pipeline/FormatIndices.h"
#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Formats/SaveRoutine/FileHoldings.h"
#include "Backend/Formats/SaveRoutine/SaveEntryPoints.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Formats/TIFFFiles/MultiPageTIFF.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageOps/QuarterTurns.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Metadata/ExifTool/ExifToolOperations.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

/// The free-space error of a lossless turn.
constexpr OSErr kNotEnoughSpaceForTurn = -5008;
/// The longest tool output kept for the date alert.
constexpr std::size_t kDateToolOutputLimit = 2048;
/// Slack the length repair allows the transformed stream above the file's own size.
constexpr std::size_t kRepairSlack = 102400;
/// The largest file the length repair reads whole.
constexpr std::uint64_t kLargestRepairedFile = std::uint64_t(1) << 31;
/// The message of movies and animations, and of files without a writer.
constexpr SInt32 kMovieNotRotatedMessage = 243;
constexpr SInt32 kImportOnlyMessage = 198;
/// The log line of a file without an EXIF date.
constexpr SInt32 kNoEXIFDataLog = 1036;
/// The EXIF orientation tag and the sections of the main and thumbnail directories.
constexpr UInt16 kOrientationTag = 274;
constexpr UInt16 kMainDirectory = 0;
constexpr UInt16 kThumbnailDirectory = 1;

std::string upperExtension(const FSRef* file) {
  const std::string name = getNameStringOfFSRef(file);
  const std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return c < 0x80 ? char(std::toupper(c)) : char(c); });
  return extension;
}

bool keepModificationDate(ODBContextManager* context) { return keepsFileDateAfterMetadataChange(context); }

/// Puts the dates read before a change back on the file.
void restoreDates(ODBContextManager* context, const FSRef* file, UInt32 creation, UInt32 modification) {
  setFSRefDatesFromSeconds(file, creation, modification, keepModificationDate(context));
}

/// The width and height of a JPEG frame and its MCU (the block grid a lossless turn
/// keeps whole) when the file starts with FF D8; all 0 else.
void readJPEGPixelSize(const FSRef* file, int* width, int* height, int* mcuWidth, int* mcuHeight) {
  *width = *height = *mcuWidth = *mcuHeight = 0;
  const std::string path = POSIXPathOfFSRef(file);
  const std::string magic = path.empty() ? std::string() : readUserFileHead(path, 2);
  const bool isJPEG = magic.size() == 2 && UInt8(magic[0]) == 0xFF && UInt8(magic[1]) == 0xD8;
  int components = 0, reserved = 0;
  if (!isJPEG || readJPEGFileHeader(path.c_str(), width, height, &components, &reserved) != 1 ||
      !readJPEGFileMCUSize(path.c_str(), mcuWidth, mcuHeight) || *mcuWidth < 8 || *mcuHeight < 8)
    *width = *height = *mcuWidth = *mcuHeight = 0;
}

int askRotationQuestion(const std::string& fileName) {
  int answer = 0;
  runOnMainThreadSync([&] { answer = hostServices().dialogRequest(kRotationQuestionDialog, fileName); });
  return answer;
}

void showAlert(const std::string& message, const std::string& informative) {
  HostAlert alert;
  alert.message = message;
  alert.informative = informative;
  alert.buttons = {"OK"};
  runOnMainThreadSync([&] { hostServices().alert(alert); });
}

/// Why the file cannot be replaced by a turned one in words ("Permission denied",
/// "Read-only file system"); empty when it can: the turned file is written beside it and
/// renamed over it, so the folder must take a new file.
std::string whyFileCannotBeReplaced(const std::string& path) {
  std::string problem;
  const int fd = openUserFile(path, O_WRONLY, &problem);
  if (fd < 0) return errno == ENXIO || errno == EISDIR ? problem : std::string(std::strerror(errno));
  ::close(fd);
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
    return std::string("its folder takes no new file (") + std::strerror(errno) + ")";
  return {};
}

/// A file the command leaves out: into the caller's one notice when there is one, else
/// told at once. sentence: the whole sentence, else "The file name " and the reason.
/// A reader's verdict ("... is incomplete and was skipped.") as the turn's: the file was
/// left as it was, said once.
std::string leftAsItWas(std::string sentence) { return saidLeftAsItWas(std::move(sentence)); }

void tellLeftOut(const std::string& path, const std::string& reason, LeftOutFiles* leftOut,
                 const std::string& sentence = {}) {
  LeftOutFiles one;
  LeftOutFiles* into = leftOut ? leftOut : &one;
  if (sentence.empty())
    into->addWithReason(path, reason);
  else
    into->add(path, sentence);
  if (!leftOut) showAlert(one.notice(), {});
}

}  // namespace

void turnDocumentByKind(ODBContextManager* context, ODDocumentData* document, int kind) {
  // The file's own CMYK plates turn with it: the writer then writes them, not plates
  // made again from the turned RGB rendering.
  static_assert(int(PictureTurn::kQuarterClockwise) == kRotateClockwise && int(PictureTurn::kTransverse) == kTransverse);
  std::optional<CMYKPlatesTurn> plates;
  if (kind >= kRotateCounterclockwise && kind <= kTransverse) plates.emplace(context, document, PictureTurn(kind));
  switch (kind) {
    case kRotateCounterclockwise:
      rotateImage90Counterclockwise(context, document, false);
      break;
    case kRotateHalfTurn:
      flipImageVertically(context, document, false, 0);
      flipImageHorizontally(context, document, false);
      break;
    case kRotateClockwise:
      if (rotateImage90Counterclockwise(context, document, false)) {
        flipImageVertically(context, document, false, 0);
        flipImageHorizontally(context, document, false);
      }
      break;
    case kFlipHorizontal:
      flipImageHorizontally(context, document, false);
      break;
    case kFlipVertical:
      flipImageVertically(context, document, false, 0);
      break;
    case kTransverse:
      // The mirror across the anti-diagonal: a counter-clockwise quarter turn, then a
      // mirror left to right.
      if (rotateImage90Counterclockwise(context, document, false)) flipImageHorizontally(context, document, false);
      break;
    default:
      break;
  }
  if (plates) plates->finish();
}

namespace {

/// The turn by reopening: every page decoded, turned and saved over the file. A TIFF is
/// written back with the compression (and predictor) it had.
/// The TIFF tag of an IPTC record.
constexpr UInt32 kTIFFTagIPTC = 33723;
/// The TIFF tag of an XMP packet.
constexpr UInt32 kTIFFTagXMP = 700;
/// The descriptive fields of a TIFF page a turn gives back exactly as they were.
const std::set<UInt16> kOwnedTurnedTIFFFields = {254, 269, 270, 271, 272, 282, 283, 285, 286, 287,
                                                 296, 297, 305, 306, 315, 316, 318, 319, 33432};

/// A copy of a file of several pages, kept beside it while its pages are turned one by
/// one, so that a page the writer would not keep puts the whole file back as it was.
class KeptOriginal {
 public:
  explicit KeptOriginal(const std::string& path) {
    const std::filesystem::path at(path);
    copy_ = (at.parent_path() / (".odturn-" + at.filename().string())).string();
    std::error_code error;
    if (!std::filesystem::copy_file(path, copy_, std::filesystem::copy_options::overwrite_existing, error))
      copy_.clear();
  }
  ~KeptOriginal() {
    if (copy_.empty()) return;
    std::error_code error;
    std::filesystem::remove(copy_, error);
  }
  KeptOriginal(const KeptOriginal&) = delete;
  KeptOriginal& operator=(const KeptOriginal&) = delete;
  bool held() const { return !copy_.empty(); }
  /// Puts the kept bytes back in the file's place (through the safe road of a save).
  bool putBack(const FSRef& file) {
    FSRef copy{};
    if (copy_.empty() || FSRefFromPOSIXPathUnchecked(copy_, &copy) != noErr) return false;
    if (FSPlaceWrittenFile(&copy, &file) != noErr) return false;
    copy_.clear();
    return true;
  }

 private:
  std::string copy_;
};

/// The layout of a TIFF page's data a turn must keep or tell: its tiles and the order of
/// the bits in its bytes.
struct TIFFPageLayout {
  UInt32 compression = 1, tileWidth = 0, tileLength = 0;
  bool bitsReversed = false;  // FillOrder 2: the lowest bit of each byte first
};

std::vector<TIFFPageLayout> tiffPageLayouts(const std::string& path) {
  std::vector<TIFFPageLayout> layouts;
  for (const std::vector<TIFFField>& fields : tiffPageFields(path, {259, 266, 322, 323})) {
    TIFFPageLayout layout;
    for (const TIFFField& field : fields) {
      if (field.count != 1 || (field.type != 3 && field.type != 4)) continue;
      UInt32 value = 0;  // the carried value is little-endian
      for (std::size_t k = field.value.size(); k-- > 0;) value = (value << 8) | field.value[k];
      if (field.tag == 259) layout.compression = value;
      if (field.tag == 266) layout.bitsReversed = value == 2;
      if (field.tag == 322) layout.tileWidth = value;
      if (field.tag == 323) layout.tileLength = value;
    }
    layouts.push_back(layout);
  }
  return layouts;
}

/// Whether the writer writes the page's bits in reverse order itself (its CCITT codes).
bool writerKeepsReversedBits(const TIFFPageLayout& layout) {
  return layout.compression == 2 || layout.compression == 4;
}

bool rotateByReopening(ODBContextManager* context, const FSRef& file, int kind, UInt32 creation,
                       UInt32 modification, LeftOutFiles* leftOut) {
  // The stored pixels are turned, never resampled on the way (a fax's half-height rows
  // made square would come back stretched).
  const KeepStoredPixelsOnOpen keepPixels;
  std::shared_ptr<ODDocumentData> document;
  if (!openDocumentFromFile(context, 1, &document, true, false, file, 1, nullptr, false, 0, 0, nullptr, nullptr, 0) ||
      !document) {
    restoreDates(context, &file, creation, modification);
    return false;
  }
  const std::string name = getNameStringOfFSRef(&file);
  T_BildRecS* record = document->bildPtr();
  if (record->FilmTyp != FOUR_CHAR_CODE("    ") || document->movie()) {
    if (context) reportNumberedMessage(*context, kMovieNotRotatedMessage, name, {}, 1);
    restoreDates(context, &file, creation, modification);
    return false;
  }
  const std::string path = POSIXPathOfFSRef(&file);
  FSRef folder{};
  getParentFSRef(&file, &folder);
  const SInt32 pages = std::max<SInt32>(1, record->Seiten);
  // A page whose bytes hold their bits in reverse order is written back so only by the
  // CCITT codes; any other such page would come back in the usual order, so the file is
  // not turned.
  const std::vector<TIFFPageLayout> layouts =
      record->Format == FOUR_CHAR_CODE("TIFF") ? tiffPageLayouts(path) : std::vector<TIFFPageLayout>();
  for (const TIFFPageLayout& layout : layouts) {
    if (!layout.bitsReversed || writerKeepsReversedBits(layout)) continue;
    tellLeftOut(path,
                "was not turned: its data holds the bits of each byte in reverse order (fill order 2), which a turn "
                "cannot write back; it was left as it was.",
                leftOut);
    restoreDates(context, &file, creation, modification);
    return false;
  }
  // Each save writes over the file, and so replaces it only when it keeps what the file
  // held (its plates, colour model, bits, channels, layers and pages); the save's refusal
  // is told here. The pages are written one save each: the whole file is kept aside so
  // that a later page refused puts back the earlier ones.
  HoldingsRefusalNote refusal;
  std::optional<KeptOriginal> original;
  if (pages >= 2) {
    original.emplace(path);
    if (!original->held()) {
      tellLeftOut(path, "was not turned: no copy of it could be kept while its pages were turned; it was left as it "
                  "was.", leftOut);
      restoreDates(context, &file, creation, modification);
      return false;
    }
  }
  // A TIFF's pages are written with the compression they have in the file, through a
  // copy of the options for this turn only: the user's own stay as they are.
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  std::vector<SInt64> compressions;
  std::unique_ptr<ODDictionaryUserDefaults> ownOptions;
  std::vector<std::vector<TIFFField>> carriedFields;  // one list a page
  std::vector<SInt64> rowsPerStrip;                   // one a page: 0 for one strip, or tiles
  if (record->Format == FOUR_CHAR_CODE("TIFF")) {
    compressions = tiffPageCompressionCodes(&file, pages);
    ownOptions = std::make_unique<ODDictionaryUserDefaults>(defaults ? defaults->dictionaryRepresentation()
                                                                      : ODOrderedDictionary::dictionary());
    // A turn writes the file's own fields back and adds none: its Software stays the
    // program that made it, and an IPTC record is written only where the file had one
    // (never one made up of its description).
    const std::set<UInt32> tags = tiffFirstPageTags(&file);
    ownOptions->setBool(false, "ODSaveTIFFEmbedSoftware");
    if (!tags.count(kTIFFTagIPTC)) ownOptions->setBool(false, "ODSaveTIFFEmbedIPTC");
    if (!tags.count(kTIFFTagXMP)) ownOptions->setBool(false, "ODSaveTIFFEmbedXMP");
    // Each page's own descriptive fields, written back into its turned page exactly:
    // its names, description, page number, resolution, colour primaries and the like,
    // and none that page did not have (the writer gives every page the document's
    // description and a resolution). A quarter turn exchanges the resolutions with the
    // sides. A fill order of the usual kind is kept as it stood.
    carriedFields = tiffPageFields(POSIXPathOfFSRef(&file), kOwnedTurnedTIFFFields);
    const bool quarter = kind == kRotateClockwise || kind == kRotateCounterclockwise || kind == kTransverse;
    for (std::vector<TIFFField>& fields : carriedFields) {
      for (TIFFField& field : fields)
        if (quarter && (field.tag == 282 || field.tag == 283)) field.tag = field.tag == 282 ? 283 : 282;
      std::sort(fields.begin(), fields.end(), [](const TIFFField& a, const TIFFField& b) { return a.tag < b.tag; });
    }
    const std::vector<std::vector<TIFFField>> fillOrders = tiffPageFields(POSIXPathOfFSRef(&file), {266});
    for (std::size_t page = 0; page < fillOrders.size() && page < carriedFields.size(); ++page)
      for (const TIFFField& field : fillOrders[page])
        if (field.type == 3 && field.count == 1 && field.value.size() == 2 && field.value[0] == 1 && field.value[1] == 0)
          carriedFields[page].push_back(field);
    rowsPerStrip = tiffPageRowsPerStrip(POSIXPathOfFSRef(&file));
    ownOptions->setBool(true, "ODSaveTIFFKeepPageStrips");
  }
  ODUserDefaultsStore* formatOptions = ownOptions ? ownOptions.get() : defaults;
  const SInt64 chosenCompression = formatOptions ? formatOptions->integerForKey("ODSaveTIFFCompression") : 1;
  bool result = false;
  for (SInt32 page = 1; page <= pages; ++page) {
    record = document->bildPtr();
    if (ownOptions) {
      const std::size_t at = std::size_t(page - 1);
      const SInt64 own = at < compressions.size() ? compressions[at] : 0;
      ownOptions->setInteger(own != 0 ? own : chosenCompression, "ODSaveTIFFCompression");
      // The page's strips keep their rows; a page of one strip stays one strip.
      ownOptions->setInteger(at < rowsPerStrip.size() ? rowsPerStrip[at] : 0, "ODSaveTIFFRowsPerStrip");
      ownOptions->setInteger(at < layouts.size() && layouts[at].bitsReversed ? 1 : 0, "ODSaveTIFFFillOrder");
    }
    turnDocumentByKind(context, document.get(), kind);
    record->Geaendert = 1;
    SInt16 formatIndex = 0;
    if (formatIndexForFileType(record->Format, &formatIndex)) {
      T_SavePrefsRecS settings{};
      if (context) context->copySavePrefsTo(&settings);
      if (pages >= 2) settings.TIFFCreateMultipage = 1;
      HFSUniStr255 uniName = record->UniStr;
      SInt64 uniValid = record->UniValid;
      FSRef saved = file;
      result = saveImageDocument(context, document.get(), name, &saved, &uniName, &uniValid, folder, false, true,
                                 false, false, 1, false, &settings, formatOptions);
    } else {
      if (context) reportNumberedMessage(*context, kImportOnlyMessage, name, {}, 1);
      result = false;
    }
    if (!result) {
      if (!refusal.reason().empty()) {
        const bool putBack = page == 1 || (original && original->putBack(file));
        tellLeftOut(path,
                    "was not turned: " + refusal.reason() +
                        (putBack ? "; it was left as it was." : "; its earlier pages were turned."),
                    leftOut);
      }
      break;
    }
    if (page < pages) {
      T_SavePrefsRecS settings{};
      if (context) context->copySavePrefsTo(&settings);
      if (!saveAndReloadDocument(context, document.get(), FOUR_CHAR_CODE("yes "), page, &settings, formatOptions)) {
        result = false;
        break;
      }
    }
  }
  // What the writer left out is added to each written page; the file reads whole either way.
  if (result && !carriedFields.empty())
    setTIFFPageFields(POSIXPathOfFSRef(&file), carriedFields, kOwnedTurnedTIFFFields, {{317, 1}});
  // The writer writes strips only: a tiled file turned is told to have changed its layout.
  if (result) {
    const auto tiled = std::find_if(layouts.begin(), layouts.end(),
                                    [](const TIFFPageLayout& l) { return l.tileWidth > 0 && l.tileLength > 0; });
    if (tiled != layouts.end())
      tellLeftOut(path, {}, leftOut,
                  "The file " + name + " was turned and rewritten in strips: its tiles of " +
                      std::to_string(tiled->tileWidth) + " x " + std::to_string(tiled->tileLength) +
                      " pixels cannot be written back.");
  }
  restoreDates(context, &file, creation, modification);
  return result;
}

}  // namespace

int losslessAngleOfRotationKind(int kind) {
  switch (kind) {
    case kRotateCounterclockwise: return 270;
    case kRotateHalfTurn: return 180;
    case kRotateClockwise: return 90;
    case kFlipHorizontal: return -1;
    case kFlipVertical: return -2;
    case kTransverse: return -3;
    default: return 0;
  }
}

namespace {

/// A lossless transform code as the map of a picture's centred coordinates (x to the
/// right, y down): the point (x, y) goes to (xx * x + xy * y, yx * x + yy * y).
struct Turn {
  int xx, xy, yx, yy;
};
constexpr std::pair<int, Turn> kTurns[] = {
    {0, {1, 0, 0, 1}},     {90, {0, -1, 1, 0}},  {180, {-1, 0, 0, -1}}, {270, {0, 1, -1, 0}},
    {-1, {-1, 0, 0, 1}},   {-2, {1, 0, 0, -1}},  {-3, {0, -1, -1, 0}},  {-4, {0, 1, 1, 0}}};

std::optional<Turn> turnOfCode(int code) {
  for (const auto& [c, t] : kTurns)
    if (c == code) return t;
  return std::nullopt;
}

/// The lossless turn of a JPEG as the user sees it: a picture shown turned by its EXIF
/// orientation (the browser and the window apply it) is turned from what is shown, and
/// the orientation becomes upright. Turning the stored pixels alone would show an
/// orientation-6 photo unchanged after a clockwise turn, and mirrored the wrong way.
OSErr rotateShownJPEGLossless(ODBContextManager* context, FSRef* file, int angle);

/// The transform that makes a picture of the EXIF orientation upright, as a code.
int uprightCodeOfOrientation(UInt64 orientation) {
  switch (orientation) {
    case 2: return -1;
    case 3: return 180;
    case 4: return -2;
    case 5: return -4;
    case 6: return 90;
    case 7: return -3;
    case 8: return 270;
    default: return 0;
  }
}

}  // namespace

int losslessAngleOfShownTurn(int angle, UInt64 orientation) {
  const std::optional<Turn> wanted = turnOfCode(angle);
  const std::optional<Turn> upright = turnOfCode(uprightCodeOfOrientation(orientation));
  if (!wanted || !upright) return angle;
  // First upright, then the turn the user asked of what is shown.
  const Turn& a = *wanted;
  const Turn& b = *upright;
  const Turn both{a.xx * b.xx + a.xy * b.yx, a.xx * b.xy + a.xy * b.yy, a.yx * b.xx + a.yy * b.yx,
                  a.yx * b.xy + a.yy * b.yy};
  for (const auto& [code, t] : kTurns)
    if (t.xx == both.xx && t.xy == both.xy && t.yx == both.yx && t.yy == both.yy) return code;
  return angle;
}

namespace {

bool resetOrientationWithNewThumbnail(ODBContextManager* context, FSRef file, bool addWhereNone);

OSErr rotateShownJPEGLossless(ODBContextManager* context, FSRef* file, int angle) {
  // The preference that turns pictures by their orientation where they are shown.
  ODUserDefaultsBridge* parameters = context ? context->userDefaults() : nullptr;
  const bool turnedWhereShown =
      !parameters || parameters->integerForKey("EXIFRotatesDependingOnOrientation") != 0;
  const int orientation = turnedWhereShown ? readEXIFOrientationOfFile(file) : 1;
  const int shown = losslessAngleOfShownTurn(angle, UInt64(orientation < 1 ? 1 : orientation));
  if (shown != 0) return rotateJPEGFileLossless(context, file, shown);
  // The turn asked undoes the orientation: the pixels stand as they should, the entry
  // becomes upright.
  UInt32 creation = 0, modification = 0;
  getFSRefDatesInSeconds(file, &creation, &modification);
  resetOrientationWithNewThumbnail(context, *file, false);
  setFSRefDatesFromSeconds(file, creation, modification, keepsFileDateAfterMetadataChange(context));
  return noErr;
}

}  // namespace

namespace {

/// rotateOrFlipImageFile; asShown: the turn is of the picture as shown (its EXIF
/// orientation applied), else of its stored pixels (the turn upright by the orientation).

bool rotateOrFlipFile(ODBContextManager* context, FSRef file, int kind, bool rebuildIcon, bool* warn, bool asShown,
                      LeftOutFiles* leftOut) {
  bool localWarn = false;
  if (!warn) warn = &localWarn;
  const std::string path = POSIXPathOfFSRef(&file);
  // What is no readable file (empty, a pipe, a dangling link) is named, never turned.
  if (const std::string reason = entryKindReason(path); !reason.empty()) {
    tellLeftOut(path, reason, leftOut);
    return false;
  }
  // Its size is no reason either way: the reading below judges whether it is a whole picture.
  UInt32 dataSize = 0, resourceSize = 0;
  if (getForkSizes(&dataSize, &resourceSize, &file) != noErr) {
    tellLeftOut(path, "could not be turned: its size could not be read; it was left as it was.", leftOut);
    return false;
  }
  UInt32 creation = 0, modification = 0;
  getFSRefDatesInSeconds(&file, &creation, &modification);
  if (const std::string reason = whyFileCannotBeReplaced(path); !reason.empty()) {
    tellLeftOut(path, "could not be turned: " + reason + ".", leftOut);
    return false;
  }
  // A turn writes the picture back: a cut or damaged one would come back looking whole
  // (its missing part grey or black) and its damage could no longer be seen. The JPEG
  // stream is decoded to its end before the lossless turn rewrites it.
  if (LeftOutFiles refused; !selectionPictureIsWhole(context, path, &refused)) {
    for (const LeftOutFiles::File& f : refused.files())
      tellLeftOut(f.path, {}, leftOut, leftAsItWas(f.sentence));
    return false;
  }
  int width = 0, height = 0, mcuWidth = 0, mcuHeight = 0;
  readJPEGPixelSize(&file, &width, &height, &mcuWidth, &mcuHeight);
  bool lossless = false;
  if (width >= 1 && height >= 1) {
    const T_ParameterRec* parameters = context ? context->paramPtr() : nullptr;
    // Off the grid of its MCU (16 pixels for 4:2:0), not only of 8: a partial edge MCU
    // is trimmed by the lossless turn.
    const bool offGrid = width % mcuWidth != 0 || height % mcuHeight != 0;
    if (parameters && parameters->browserDontWarnDuringRotation) *warn = false;
    if (parameters && parameters->browserUsesJPEGLosslessRotation && *warn && offGrid) {
      // A script (a bus call, a Service) never meets a question: the turn that would
      // need one is not made, and the answer says why at once.
      const bool script = context && context->scriptActive;
      const int answer = script ? kRotationQuestionCancel : askRotationQuestion(getNameStringOfFSRef(&file));
      if (answer == kRotationQuestionGoOnForAll) *warn = false;
      if (answer != kRotationQuestionGoOn && answer != kRotationQuestionGoOnForAll) {
        // Not turned: whoever asked hears so (a script answers failure, not success; it
        // meets no alert), and that the user cancelled (a script cancelled nothing).
        if (leftOut && !script) leftOut->markCancelled();
        if (leftOut)
          tellLeftOut(path,
                      "was not turned: its sides (" + std::to_string(width) + " \u00D7 " + std::to_string(height) +
                          ") are no multiple of its JPEG blocks (" + std::to_string(mcuWidth) + " \u00D7 " +
                          std::to_string(mcuHeight) + ") and the turn that trims or re-encodes it " +
                          (script ? "would need the user's word, which a script cannot give"
                                  : "was not chosen") + "; it was left as it was.",
                      leftOut);
        return false;
      }
    }
    const bool reopen = offGrid && parameters && parameters->browserJPEGRotationKind == 1;
    if (!reopen) {
      const UInt64 needed = 2 * (UInt64(dataSize) + resourceSize);
      if (!hasVolumeFreeBytes(getFSRefVolumeRefNum(&file), needed))
        reportFileError(context, kNotEnoughSpaceForTurn, getNameStringOfFSRef(&file), 1);
      else
        lossless = true;
    }
  }
  // The turn reads the file and writes it back whole: another program's change made in
  // between would be lost. Its lock is held from here to the end (waited for on a worker;
  // on the main thread a held file is refused at once), after every question is answered.
  const FileEditLock lock(path);
  if (lock.busy()) {
    tellLeftOut(path, {}, leftOut, saidLeftAsItWas(fileInUseText(path)));
    return false;
  }
  // The dates kept are those of the file as the lock found it.
  getFSRefDatesInSeconds(&file, &creation, &modification);
  if (lossless && (asShown ? rotateShownJPEGLossless(context, &file, losslessAngleOfRotationKind(kind))
                           : rotateJPEGFileLossless(context, &file, losslessAngleOfRotationKind(kind))) == noErr) {
    // The lossless turn keeps the dates itself and leaves the orientation upright
    // with a thumbnail of the turned picture; the custom icon shows the turned one.
    if (!rebuildIcon) return true;
    T_SavePrefsRecS settings{};
    if (context) context->copySavePrefsTo(&settings);
    // The dates go back before the icon is made: its desktop thumbnails carry the
    // modification date they find, which must be the one the file keeps.
    setFSRefDatesFromSeconds(&file, creation, modification, true);
    const bool rebuilt = createFileIconAndPreview(context, file, 1, 4, true, &settings, 0);
    setFSRefDatesFromSeconds(&file, creation, modification, true);
    return rebuilt;
  }
  return rotateByReopening(context, file, kind, creation, modification, leftOut);
}

}  // namespace

bool rotateOrFlipImageFile(ODBContextManager* context, FSRef file, int kind, bool rebuildIcon, bool* warn,
                           LeftOutFiles* leftOut) {
  return rotateOrFlipFile(context, file, kind, rebuildIcon, warn, true, leftOut);
}

bool rotateFileWithKind(ODBContextManager* context, int kind, int* warningFlag, FSRef file, LeftOutFiles* leftOut) {
  bool warn = warningFlag && *warningFlag != 0;
  const bool turned = rotateOrFlipImageFile(context, file, kind, false, &warn, leftOut);
  if (warningFlag) *warningFlag = warn ? 1 : 0;
  return turned;
}

int readEXIFOrientationOfFile(const FSRef* file) {
  EXIFStructRec* record = nullptr;
  readEXIFFromFile(file, &record);
  if (!record) return -1;
  UInt64 value = 1;
  getEXIFEntryValue(record, kMainDirectory, kOrientationTag, &value);
  freeEXIFStruct(&record);
  return int(value);
}

namespace {

/// The orientation a PNG's eXIf chunk gives (the EXIF reader takes a PNG's XMP only);
/// -1 for another file or a PNG without one. Every length is checked against the file.
int pngEXIFChunkOrientation(const std::string& path) {
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return -1;
  struct stat st{};
  int orientation = -1;
  static constexpr UInt8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  UInt8 head[8];
  if (::fstat(fd, &st) == 0 && ::pread(fd, head, 8, 0) == 8 && std::memcmp(head, kSignature, 8) == 0) {
    const UInt64 size = UInt64(st.st_size);
    UInt64 at = 8;
    // The chunks are walked by their headers up to the pixels; each length is checked
    // against the bytes left before anything is read.
    while (size - at >= 12 && ::pread(fd, head, 8, off_t(at)) == 8) {
      const UInt64 length = UInt64(head[0]) << 24 | UInt64(head[1]) << 16 | UInt64(head[2]) << 8 | UInt64(head[3]);
      if (length > size - at - 12) break;
      if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) break;
      if (std::memcmp(head + 4, "eXIf", 4) == 0) {
        std::vector<UInt8> block(static_cast<std::size_t>(length));
        if (!block.empty() && ::pread(fd, block.data(), block.size(), off_t(at + 8)) == ssize_t(block.size())) {
          EXIFStructRec* record = nullptr;
          parseEXIFBlock(block.data(), SInt64(block.size()), 0, 0, 0, &record);
          if (record) {
            UInt64 value = 1;
            getEXIFEntryValue(record, kMainDirectory, kOrientationTag, &value);
            freeEXIFStruct(&record);
            orientation = int(value);
          }
        }
        break;
      }
      at += 12 + length;
    }
  }
  ::close(fd);
  return orientation;
}

/// Reads of a file checked against its length (a read past the end fails).
struct CheckedFile {
  int fd = -1;
  UInt64 size = 0;
  explicit CheckedFile(const std::string& path) : fd(openUserFile(path, O_RDONLY)) {
    struct stat st{};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) size = UInt64(st.st_size);
  }
  ~CheckedFile() {
    if (fd >= 0) ::close(fd);
  }
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;
  bool read(UInt64 at, void* into, UInt64 count) const {
    return fd >= 0 && at <= size && count <= size - at &&
           ::pread(fd, into, std::size_t(count), off_t(at)) == ssize_t(count);
  }
  std::optional<UInt64> number(UInt64 at, int bytes, bool big) const {
    UInt8 b[8] = {};
    if (bytes > 8 || !read(at, b, UInt64(bytes))) return std::nullopt;
    UInt64 value = 0;
    for (int i = 0; i < bytes; ++i) value |= UInt64(b[big ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
    return value;
  }
};

/// The orientation of a Photoshop file's EXIF resource (1058); -1 for another file or
/// one without it. Every length is checked against the file.
int psdEXIFResourceOrientation(const std::string& path) {
  const CheckedFile file(path);
  UInt8 magic[4] = {};
  if (!file.read(0, magic, 4) || std::memcmp(magic, "8BPS", 4) != 0) return -1;
  const auto modeLength = file.number(26, 4, true);
  if (!modeLength) return -1;
  const UInt64 resources = 30 + *modeLength;
  const auto resourcesLength = file.number(resources, 4, true);
  if (!resourcesLength || *resourcesLength > file.size - resources - 4) return -1;
  UInt64 at = resources + 4;
  const UInt64 end = at + *resourcesLength;
  while (end - at >= 12) {
    UInt8 signature[4] = {};
    const auto id = file.number(at + 4, 2, true);
    const auto nameLength = file.number(at + 6, 1, true);
    if (!file.read(at, signature, 4) || std::memcmp(signature, "8BIM", 4) != 0 || !id || !nameLength) return -1;
    const UInt64 name = (*nameLength + 2) & ~UInt64(1);
    if (name + 10 > end - at) return -1;
    const auto length = file.number(at + 6 + name, 4, true);
    const UInt64 data = at + 10 + name;
    if (!length || *length > end - data) return -1;
    if (*id == 1058) {
      std::vector<UInt8> block(static_cast<std::size_t>(*length));
      if (block.empty() || !file.read(data, block.data(), block.size())) return -1;
      EXIFStructRec* record = nullptr;
      parseEXIFBlock(block.data(), SInt64(block.size()), 0, 0, 0, &record);
      if (!record) return -1;
      UInt64 value = 1;
      getEXIFEntryValue(record, kMainDirectory, kOrientationTag, &value);
      freeEXIFStruct(&record);
      return int(value);
    }
    at = data + ((*length + 1) & ~UInt64(1));
    if (at > end) return -1;
  }
  return -1;
}

/// The orientation tag of a BigTIFF's first directory; -1 for another file or one
/// without it.
int bigTIFFOrientation(const std::string& path) {
  const CheckedFile file(path);
  UInt8 order[2] = {};
  if (!file.read(0, order, 2) || order[0] != order[1] || (order[0] != 'I' && order[0] != 'M')) return -1;
  const bool big = order[0] == 'M';
  if (file.number(2, 2, big) != 43 || file.number(4, 2, big) != 8) return -1;
  const auto directory = file.number(8, 8, big);
  const auto entries = directory ? file.number(*directory, 8, big) : std::nullopt;
  if (!entries || *entries > file.size / 20) return -1;
  for (UInt64 i = 0; i < *entries; ++i) {
    const UInt64 at = *directory + 8 + 20 * i;
    const auto tag = file.number(at, 2, big);
    const auto type = file.number(at + 2, 2, big);
    if (!tag || !type) return -1;
    if (*tag == kOrientationTag && *type == 3) {
      const auto value = file.number(at + 12, 2, big);
      return value ? int(*value) : -1;
    }
  }
  return -1;
}

/// The orientation a picture other than a JPEG asks for in a place the EXIF reader does
/// not look: a PNG's eXIf chunk, a Photoshop file's EXIF resource, a BigTIFF's directory.
int otherEXIFOrientation(const std::string& path) {
  for (int (*read)(const std::string&) : {pngEXIFChunkOrientation, psdEXIFResourceOrientation, bigTIFFOrientation})
    if (const int orientation = read(path); orientation >= 2 && orientation <= 8) return orientation;
  return -1;
}

}  // namespace

std::string leftUnturnedText(const std::string& path) {
  if (const std::string problem = outputFileProblem(path); !problem.empty())
    return outputFileProblemText(path, problem) + "; it was left as it was.";
  return "The file \"" + path + "\" was left as it was: its EXIF orientation asks for no turn.";
}

bool rotateJPEGByEXIFOrientation(ODBContextManager* context, FSRef file, LeftOutFiles* leftOut, bool* turned) {
  if (turned) *turned = false;
  const std::string extension = upperExtension(&file);
  const bool jpeg = extension == "JPG" || extension == "JPEG";
  // What is no readable file is named before anything of it is read.
  if (const std::string reason = entryKindReason(POSIXPathOfFSRef(&file)); !reason.empty()) {
    if (!jpeg) return true;
    if (leftOut) tellLeftOut(POSIXPathOfFSRef(&file), reason, leftOut);
    return false;
  }
  int orientation = readEXIFOrientationOfFile(&file);
  if (!jpeg && (orientation < 2 || orientation > 8)) orientation = otherEXIFOrientation(POSIXPathOfFSRef(&file));
  // Only a JPEG is turned upright by its orientation: another picture that asks to be
  // shown turned is left as it was, and said so (an upright one needs nothing).
  if (!jpeg) {
    if (orientation < 2 || orientation > 8) return true;
    tellLeftOut(POSIXPathOfFSRef(&file),
                "was not turned upright: its EXIF orientation (" + std::to_string(orientation) +
                    ") is applied only to a JPEG; it was left as it was.",
                leftOut);
    return false;
  }
  int kind = -1;
  switch (orientation) {
    case 6: kind = kRotateClockwise; break;
    case 3: kind = kRotateHalfTurn; break;
    // Orientation 7 is a mirrored form: only the transverse leaves it upright and
    // unmirrored (a plain quarter turn would keep the mirror).
    case 7: kind = kTransverse; break;
    case 8: kind = kRotateCounterclockwise; break;
    default: return true;
  }
  bool warn = true;
  const bool done = rotateOrFlipFile(context, file, kind, true, &warn, false, leftOut);
  if (turned) *turned = done;
  return done;
}

namespace {

/// A fresh thumbnail of the file's picture into the orientation reset (both directories
/// upright), the temporary thumbnail removed afterwards. A file whose EXIF held no
/// thumbnail gets one only when addWhereNone asks (the rebuild of its preview); a turn
/// sets the orientation upright and adds nothing.
bool resetOrientationWithNewThumbnail(ODBContextManager* context, FSRef file, bool addWhereNone) {
  if (!addWhereNone) {
    EXIFStructRec* record = nullptr;
    readEXIFFromFile(&file, &record);
    const bool held = exifHoldsThumbnail(record);
    freeEXIFStruct(&record);
    if (!held) return resetEXIFOrientationWithExifTool(&file, exifToolFlagsOf(context)) == 0;
  }
  FSRef thumbnail{};
  if (writeEXIFThumbnailFileForJPEG(context, &thumbnail, file) != noErr) return false;
  const SInt16 err = resetEXIFOrientationWithExifTool(&file, exifToolFlagsOf(context), &thumbnail);
  deleteFSRef(&thumbnail);
  return err == 0;
}

}  // namespace

bool correctEXIFOrientationTags(ODBContextManager* context, FSRef file, LeftOutFiles* leftOut) {
  // The record read here is written back: the file's lock is held from the read on.
  const std::string path = POSIXPathOfFSRef(&file);
  const FileEditLock lock(path);
  if (lock.busy()) {
    if (leftOut) leftOut->add(path, saidLeftAsItWas(fileInUseText(path)));
    return false;
  }
  EXIFStructRec* record = nullptr;
  readEXIFFromFile(&file, &record);
  if (!record) return true;
  const bool duplicates = hasDuplicateOrientationEntries(record);
  if (duplicates) removeDuplicateOrientationEntries(record);
  bool changed = false;
  UInt64 value = 0;
  if (getEXIFEntryValue(record, kMainDirectory, kOrientationTag, &value) && value != 1) {
    setEXIFEntryValue(record, kMainDirectory, kOrientationTag, 1);
    changed = true;
  }
  value = 0;
  if (getEXIFEntryValue(record, kThumbnailDirectory, kOrientationTag, &value) && value >= 2) {
    setEXIFEntryValue(record, kThumbnailDirectory, kOrientationTag, 1);
    changed = true;
  }
  if (duplicates && changed) {
    SInt64 length = 0;
    UInt8* block = buildEXIFBlock(record, &length, nullptr, 0, 0, 0,
                                  standardUserDefaultFlag(context, "ODShouldKeepMakerComment"),
                                  standardUserDefaultFlag(context, "ODShouldKeepMakerComment"),
                                  standardUserDefaultInteger(context, "ODSaveOptionJPEGStoreExifDataBehindDirectory") != 0);
    OSErr err = exifBlockOutgrows(block, length) ? kEXIFTooLargeErr : OSErr(noErr);
    if (block && length > 0) {
      err = insertMetadataIntoJPEGFile(context, nullptr, false, nullptr, false, nullptr, &file, 0, false, block,
                                       std::size_t(length), nullptr, false, FOUR_CHAR_CODE("JPEG"));
      if (!err && changed) rebuildEXIFPreviewOfJPEG(context, true, file);
    }
    freeSizedBlock(&block);
    if (err != noErr) {
      if (leftOut) leftOut->add(path, saidLeftAsItWas(fileErrorMessage(err, getNameStringOfFSRef(&file))));
      freeEXIFStruct(&record);
      return false;
    }
  } else if (changed && !duplicates) {
    UInt32 creation = 0, modification = 0;
    getFSRefDatesInSeconds(&file, &creation, &modification);
    resetOrientationWithNewThumbnail(context, file, false);
    setFSRefDatesFromSeconds(&file, creation, modification, true);
  }
  freeEXIFStruct(&record);
  return true;
}

std::string rebuildEXIFPreviewOfJPEG(ODBContextManager* context, bool, FSRef file) {
  const std::string path = POSIXPathOfFSRef(&file);
  // What is no readable file is named for what it is, whatever its name says.
  if (const std::string reason = entryKindReason(path); !reason.empty()) return reason;
  const std::string extension = upperExtension(&file);
  if (extension != "JPG" && extension != "JPEG") {
    writeBackendLog("[OD] Rebuild of EXIF preview failed because " + getNameStringOfFSRef(&file) +
                        " does not seem to be a JPG file.",
                    nullptr);
    return "it is no JPEG file, and only a JPEG file holds an EXIF preview";
  }
  if (const std::string reason = whyFileCannotBeReplaced(path); !reason.empty()) return reason;
  // The file is read and written back whole: its lock is held from the read on.
  const FileEditLock lock(path);
  if (lock.busy()) return fileInUseText(path);
  // The rebuild writes the picture's own thumbnail back: one of a cut picture would show
  // it whole.
  if (LeftOutFiles refused; !selectionPictureIsWhole(context, path, &refused))
    return refused.files().empty() ? std::string("its picture could not be read whole")
                                   : refused.files().front().sentence;
  EXIFStructRec* record = nullptr;
  readEXIFFromFile(&file, &record);
  if (record) {
    UInt64 orientation = 1;
    getEXIFEntryValue(record, kMainDirectory, kOrientationTag, &orientation);
    freeEXIFStruct(&record);
    int angle = 0;
    switch (orientation) {
      case 1: break;
      case 6: angle = 90; break;
      case 7: angle = losslessAngleOfRotationKind(kTransverse); break;
      case 8: angle = 270; break;
      default: return "its EXIF orientation (" + std::to_string(orientation) + ") is not one the rebuild turns upright";
    }
    if (angle != 0) {
      const std::string failed = losslessTurnFailureReason(rotateJPEGFileLossless(context, &file, angle, true));
      if (!failed.empty()) return failed;
      // The turn remade a thumbnail the file held; the preview asked for is made below
      // where it held none.
      readEXIFFromFile(&file, &record);
      const bool held = exifHoldsThumbnail(record);
      freeEXIFStruct(&record);
      if (held) return {};
    }
  }
  return resetOrientationWithNewThumbnail(context, file, true) ? std::string()
                                                         : std::string("its new preview could not be written");
}

std::string removeEXIFThumbnailOfFile(ODBContextManager* context, bool* removed, FSRef file) {
  if (removed) *removed = false;
  EXIFStructRec* record = nullptr;
  readEXIFFromFile(&file, &record);
  const bool held = exifHoldsThumbnail(record);
  freeEXIFStruct(&record);
  if (!held) return "holds no EXIF preview to remove; it was left as it was.";
  const bool done = removeEXIFThumbnailWithExifTool(&file, exifToolFlagsOf(context)) == 0;
  if (removed) *removed = done;
  return {};
}

std::optional<std::array<int, 6>> parseEXIFDateText(const std::string& text) {
  if (text.size() != 19) return std::nullopt;
  static constexpr const char* kShape = "dddd:dd:dd dd:dd:dd";
  for (std::size_t i = 0; i < 19; ++i) {
    const char c = text[i];
    if (kShape[i] == 'd' ? (c < '0' || c > '9') : c != kShape[i]) return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  return std::array<int, 6>{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
}

std::string normalisedEXIFDateText(const std::array<int, 6>& fields) {
  using namespace std::chrono;
  // Months carry into years first (a month of 13 is January of the next year), then
  // days, hours, minutes and seconds are counted from the first of that month, so each
  // field that runs over its range carries into the next larger one. Pure Gregorian
  // arithmetic: no time zone or daylight-saving shift can move the result.
  const long long monthIndex = (long long)fields[0] * 12 + (fields[1] - 1);
  const long long year = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
  const unsigned month = unsigned(monthIndex - year * 12) + 1;
  const sys_days first = year_month_day{std::chrono::year(int(year)), std::chrono::month(month), day(1)};
  const long long totalSeconds = (long long)first.time_since_epoch().count() * 86400 +
                                 (long long)(fields[2] - 1) * 86400 + (long long)fields[3] * 3600 +
                                 (long long)fields[4] * 60 + fields[5];
  long long days = totalSeconds / 86400;
  long long rest = totalSeconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const year_month_day date{sys_days{std::chrono::days(days)}};
  char text[64];
  std::snprintf(text, sizeof text, "%04d:%02u:%02u %02lld:%02lld:%02lld", int(date.year()), unsigned(date.month()),
                unsigned(date.day()), rest / 3600, rest % 3600 / 60, rest % 60);
  return text;
}

bool changeEXIFDateOfFile(ODBContextManager* context, const std::array<SInt16, 6>& timeChange, UInt32, UInt32,
                          FSRef file) {
  const std::string extension = upperExtension(&file);
  if (extension == "AVI" || extension == "MRW" || extension == "MPG") {
    FSRef sidecar{};
    if (findThumbnailSidecarFile(context, &file, &sidecar, false, 0, 0)) file = sidecar;
  }
  // The date read here is shifted and written back: the file's lock is held from the read
  // on (waited for on a worker; on the main thread a held file is refused at once).
  const std::string path = POSIXPathOfFSRef(&file);
  const FileEditLock lock(path);
  if (lock.busy()) {
    tellLeftOut(path, {}, nullptr, saidLeftAsItWas(fileInUseText(path)));
    return false;
  }
  Str255 dateText{};
  readDateTimeOriginalWithExifTool(&file, dateText);
  const std::string current(reinterpret_cast<const char*>(dateText + 1), dateText[0]);
  const std::optional<std::array<int, 6>> fields = parseEXIFDateText(current);
  if (!fields) {
    logStringForFile(kNoEXIFDataLog, &file);
    return false;
  }
  std::array<int, 6> shifted = *fields;
  for (std::size_t i = 0; i < 6; ++i) shifted[i] += timeChange[i];
  const std::string newText = normalisedEXIFDateText(shifted);
  const std::string name = getNameStringOfFSRef(&file);
  std::string output;
  if (setEXIFDatesWithExifTool(&file, newText, exifToolFlagsOf(context), &output) != 0) {
    if (output.size() > kDateToolOutputLimit) output.resize(utf8PrefixLength(output, kDateToolOutputLimit));
    const std::size_t error = output.find("Error:");
    showAlert("Changing or adding the exif date in file \"" + name +
                  "\" failed due an error. Please try to rebuild the metadata with the context menu "
                  "(Actions/Metadata).",
              error == std::string::npos ? output : output.substr(error));
    return false;
  }
  return true;
}

std::string fixedJPEGFileName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  // The first 22 characters, counted as whole UTF-8 characters.
  std::size_t at = 0;
  for (int count = 0; at < base.size() && count < 22; ++count) {
    ++at;
    while (at < base.size() && (static_cast<unsigned char>(base[at]) & 0xC0) == 0x80) ++at;
  }
  base.resize(at);
  return base + "(fix).jpg";
}

bool fixJPEGFileLength(ODBContextManager* context, FSRef file, FSRef* written, std::string* reason) {
  const auto refuse = [reason](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (reason) reason->clear();
  std::vector<UInt8> input;
  if (readWholeFileData(&file, &input, kLargestRepairedFile) != noErr)
    return refuse("could not be read (or is too large to repair); no repaired copy was made.");
  if (input.empty()) return refuse("is empty; no repaired copy was made.");
  std::vector<UInt8> output;
  try {
    output.resize(input.size() + kRepairSlack);
  } catch (const std::bad_alloc&) {
    return refuse("is too large to repair; no repaired copy was made.");
  }
  std::size_t length = output.size();
  // The re-encode of the coefficients keeps the picture and every marker but nothing
  // behind the picture's end.
  if (transformJPEGStreamLossless(input.data(), input.size(), output.data(), &length, 0) != 0 || length > UINT32_MAX)
    return refuse("is no JPEG whose picture reads to its end (damaged, cut short or no JPEG at all); no repaired "
                  "copy was made.");
  if (length >= input.size()) {
    // Nothing follows the picture: a file that does not end at its end marker is cut short.
    const bool ends = input.size() >= 2 && input[input.size() - 2] == 0xFF && input.back() == 0xD9;
    return refuse(ends ? "holds nothing behind its picture's end; it needs no repair and no copy was made."
                       : "is cut short (its picture has no end); there is nothing to cut off and no copy was made.");
  }
  FSRef folder{};
  if (getParentFSRef(&file, &folder) != noErr) return refuse("could not be repaired: its folder was not found.");
  // A repaired copy never takes the place of a file already there: the next free name.
  const std::string name = makeUniqueFileNameInFolder(fixedJPEGFileName(getNameStringOfFSRef(&file)), &folder);
  if (!writeDataToNewFile(context, name, output.data(), UInt32(length), &folder, FOUR_CHAR_CODE("JPEG"),
                          FOUR_CHAR_CODE("ODLT")))
    return refuse("could not be repaired: its repaired copy could not be written.");
  const std::string folderPath = POSIXPathOfFSRef(&folder);
  if (written) FSPathMakeRef(reinterpret_cast<const UInt8*>((folderPath + "/" + name).c_str()), written, nullptr);
  return true;
}

}  // namespace od
