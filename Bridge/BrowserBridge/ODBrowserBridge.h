// The browser's gate to the core's file commands: a class of static methods without
// state. Each makes the file reference of a path (nothing is done for a path that names
// no existing item: BOOL methods answer NO, object methods none, the readers 0), takes
// the shared backend context and calls one operation of the core; the core reports its
// own failures. A few methods have logic of their own: the Apple TV export, the turned
// crop rectangle, the comparison run, the EXIF change through ExifTool, the ratings and
// labels.
//
// The FTP upload is not available: no uploader exists on this system, and the user is
// told so.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/FoundationDates.h"
#include "Metadata/ExifTool/ExifToolOperations.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

struct EXIFExportTable;
class LeftOutFiles;
class MadeOutputNames;
class OutputNames;
class ODDocumentData;
class ODImageDocumentDataBridge;
struct ProgressReporter;
struct T_IPTCRecS;

/// One entry of an ExifTool change: the tag (in the group when one is given) gets the
/// value, or is deleted without one.
struct ODExifToolProperty {
  std::optional<std::string> group;
  std::string tag;
  std::optional<std::string> value;
};

/// A progress callback and its context, as the progress listener hands them out.
struct ODBridgeProgress {
  void* callback = nullptr;
  void* context = nullptr;
};

/// The IPTC dictionary form: texts under "Caption", "Keywords" and the other keys of the
/// edit dialog.
using ODIPTCDictionary = std::map<std::string, std::string>;

class ODBrowserBridge {
 public:
  // Exports and copies.
  /// Copies the files into the folder as "A000000.<extension>", "A000001..." in their
  /// order (a copy never replaces anything: the first failure is told and ends the
  /// export, the copies made stay). Each copy's date becomes now, its EXIF date now plus
  /// its index in seconds. A file whose picture does not read whole is not copied (its
  /// number stays unused); answers the notice naming such files (empty when none).
  static std::string browserAppleTVWithItems(const std::vector<std::string>& items, const std::string& folder,
                                             ODBridgeProgress progress);
  /// The DCF export; answers the notice naming the files skipped (empty when none).
  static std::string browserDCFWithItems(const std::vector<std::string>& items, const std::string& folder,
                                         ODBridgeProgress progress);
  static void browserJAlbumSubWithSrcVRefnum(SInt64 srcVRefnum, SInt64 srcDir, SInt64 dstVRefnum, SInt64 dstDir);
  /// Copies the source into the placeholder's folder under its name (see the copy's
  /// options); YES on success.
  static bool browserDoCopy(FSRef source, const FSRef* destination, const HFSUniStr255* newName, bool useNewName,
                            std::uint64_t creator, std::uint64_t type, const std::uint8_t* cancellation,
                            std::uint64_t* bytesDone, std::uint64_t totalBytes, bool resourceCopy, bool moveIfPossible,
                            ProgressReporter* progress, bool allowUsageOfSourceName);
  static void uploadFile(const std::vector<std::string>& paths);
  /// A new image of the document's layer for a picture frame (the caller releases it);
  /// null for no document.
  static CGImageRef newImageForBrowserPictureFrame(ODDocumentData* document, long width, long height, bool crop);
  /// The picture frame export; answers the notice naming the files skipped (empty when none).
  static std::string browserPreparePictureFrameDeviceWithFile(const std::vector<std::string>& files,
                                                              const std::string& destFolder, ODBridgeProgress progress);

  // Crops for photo services.
  static void browserGetCropRect(CGRect* cropRect, CGRect imageRect);
  /// Landscape to portrait and back: width and height exchanged (whole numbers), then
  /// made to fit the image, centred, never enlarged.
  static void browserGetChangedCropRect(CGRect* cropRect, CGRect imageRect);
  static std::shared_ptr<ODImageDocumentDataBridge> documentDataForBrowserCropWithFile(const std::string& path,
                                                                                        CGRect previewRect,
                                                                                        CGRect* outCropRect,
                                                                                        CGContextRef* outContext);
  /// Writes the crop (or the copy) under the destination's name, or the name the run's
  /// check of taken names gives; true when a file was written. The copy is refused (false,
  /// nothing written) for an entry that is no regular file opening for reading.
  static bool browserCropApplyForDocumetData(const std::shared_ptr<ODImageDocumentDataBridge>& data, CGRect imageRect,
                                             CGRect cropRect, const std::string& srcPath, const std::string& dstPath,
                                             bool onlyCopy, OutputNames* names = nullptr);

  // Comparison of files: one run at a time, begun once, ended once.
  /// YES when the comparison buffers were made; NO while another run is open.
  static bool beginFilesComparing();
  static void endFilesComparing();
  /// The file's compare data and picture (either may be skipped); NO when the file
  /// gave no compare data (nothing is set then).
  static bool copyImage(CGImageRef* image, std::vector<std::uint8_t>* data, const std::string& path);

  // EXIF.
  /// Shifts the EXIF date by years, months, days, hours, minutes and seconds; NO when a
  /// date cannot be given in seconds since 1904 (nothing done) or the change failed.
  static bool doChangeEXIFDate(const std::string& path, const std::vector<long>& timeChange, Date createDate,
                               Date modDate);
  /// Turns the file (0 by 270 degrees, 1 by 180, 2 by 90, 3 and 4 mirrored); *displayNote
  /// in: the note may be shown; out: whether it may be next time.
  /// A file that cannot be turned (its picture does not read whole, it cannot be
  /// replaced) is left as it was and named in leftOut (without one, told at once). True
  /// when the file was turned (leftOut may still say how, a tiled TIFF's strips).
  static bool browserRotateImage(const std::string& path, int kind, long* displayNote,
                                 LeftOutFiles* leftOut = nullptr);
  static void browserRotateJPEG(const std::string& path, LeftOutFiles* leftOut = nullptr, bool* turned = nullptr);
  static void doRemoveDoubleTags(const std::string& path, LeftOutFiles* leftOut = nullptr);
  static long browserChangeEXIFOrientation(const std::string& path, int orientation);
  /// Rebuilds a JPEG's EXIF preview; answers why it was not rebuilt (empty when it was).
  static std::string doRecreateEXIFPreview(const std::string& path, bool keepNonStandard);
  /// A file that holds no preview is left as it was and named in leftOut.
  static void doRemoveEXIFThumbnail(const std::string& path, bool* thumbnailRemoved, LeftOutFiles* leftOut = nullptr);
  /// Keys "ODEXIFMake", "ODEXIFModel", "ODEXIFSoftware", "ODEXIFFileDate".
  static long browserEditAddEXIF(const std::string& path, const std::map<std::string, std::string>& data);
  /// Maker, model, software and date; an empty text for each one missing.
  static std::vector<std::string> browserEditAddEXIFData(const std::string& path);
  /// The writer's error code (noErr when written).
  static long browserSetEXIFData(const EXIFFieldDictionary& data, const std::string& path);
  static std::optional<EXIFFieldDictionary> browserEXIFData(const std::string& path);
  static bool browserDelHostSoftwareQuestion();
  /// The EXIF removals answer the writer's error code (noErr when written, or nothing to remove).
  static long doBrowserDelSoftwareHost(const std::string& path);
  /// Opens (or makes) the export text file; *exifIndex 1 when it holds lines already.
  /// *placed, when given, is the path opened (a free name beside one that holds no export).
  static bool browserExportEXIFPrepare(const std::string& path, long* exifIndex, long* exifRefNum,
                                       std::string* placed = nullptr);
  /// Adds the file's EXIF fields as a row of the table; false when it has none.
  static bool browserExportEXIFFields(const std::string& path, EXIFExportTable* table);
  /// The table's rows into the export file at exportPath (its header the union of every
  /// file's fields); false when it could not be written.
  static bool browserExportEXIFWrite(const std::string& exportPath, const EXIFExportTable& table);
  static long doBrowserDeleteEXIFTags(const std::string& path, const std::string& excludeTags);
  static long doBrowserDeleteEXIFMaker(const std::string& path);
  static void doBrowserCopyEXIFtoXMP(const std::string& path);

  // IPTC and XMP copies inside a file.
  static void doSetAllIPTCToXMP(const std::string& path);
  static void doCopyJPEGCOMToIPTCCaption(const std::string& path);
  static void doCopyJPEGIPTCCaptionToCOM(const std::string& path);
  static void doCopyHeadlineToTitle(const std::string& path);
  static void doCopyTitleToCaption(const std::string& path);
  static void doCopyFileNameToIPTCObjectName(const std::string& path, long kind);
  static void doCopyIPTCObjectNameToFileName(const std::string& path, long kind);
  static void doCopyEXIFDateToIPTCDate(const std::string& path);
  static void doCopyIPTCDateToEXIFDate(const std::string& path);
  static void doCopyXMPCreateDateToEXIFDate(const std::string& path);
  static void doCopyMicrosoftTags(const std::string& path);
  static void doCopySpotlightCommentToIPTCCaption(const std::string& path);
  static void doCopySpotlightCommentToIPTCKeyword(const std::string& path);
  /// names: the run's output names; notes names a file without IPTC and a sidecar that
  /// took a free name.
  static long makeXMPSidecarFileForNewFile(const std::string& path, MadeOutputNames* names = nullptr,
                                           LeftOutFiles* notes = nullptr);
  static long makeCopyXMPSidecarFileIntoRAW(const std::string& path);
  /// true when the file's sidecar was found and written into it.
  static bool makeCopyXMPSidecarFileIntoJPGTIFPNG(const std::string& path);
  static void makeCopyPanasonicTagsToIPTC(const std::string& path);
  static void copyEXIFTagsToCaption(const std::string& path, const std::string& caption);
  static void doInsertDESCRIPTIONIntoCaption(const std::string& path);
  static void doRebuildMetadata(const std::string& path);
  /// Empty when a repaired copy was written, else why none was (the rest of a sentence).
  static std::string doFixJPEGFileLength(const std::string& path);

  // IPTC records.
  /// Writes the edited record (fields the dialog's switches leave off keep the file's
  /// values). The record stays the caller's; its carried resources are emptied.
  static void doBrowserEditIPTC(const std::string& path, T_IPTCRecS* newIPTCPtr);
  /// NO stops the edit of the selection.
  static bool browserEditFileInfoCheckSelected(long selected);
  static ODIPTCDictionary iptcDictionaryRepresentationFromHandle(const T_IPTCRecS* record);
  static T_IPTCRecS* createIPTCPtrFromDictionary(const ODIPTCDictionary& dictionary);
  static void disposeIPTCPtr(T_IPTCRecS** record);
  /// "ODIPTCFind" and "ODIPTCReplace".
  static long browserFindAndReplaceIPTCForFile(const std::string& path, const std::map<std::string, std::string>& context);
  /// The file keeps adjustment effects that are not applied to its pixels.
  static bool itemAtURLHasUnappliedChanges(const std::string& fileURLPath);

  // Clipboard forms.
  static std::optional<std::vector<std::uint8_t>> browserCreateDataFromIPTC(const std::string& path);
  static std::optional<std::vector<std::uint8_t>> browserCreateDataFromEXIF(const std::string& path);
  static std::optional<std::vector<std::uint8_t>> browserCreateDataFromEXIFGPS(const std::string& path);
  static void doBrowserPasteIPTC(const std::string& path, const std::vector<std::uint8_t>& data);
  static void doBrowserPasteEXIF(const std::string& path, const std::optional<std::vector<std::uint8_t>>& exifData,
                                 const std::optional<std::vector<std::uint8_t>>& gpsData, std::uint8_t* overwrite);
  static bool browserUpdateFileXMP(const std::string& path, const std::vector<std::uint8_t>& data);

  /// The Finder label (0 to 7) of the path, and the label's name in the metadata of the
  /// file it resolves to (JPEG, TIFF, raw and movie files): the error of that write
  /// (fBsyErr while another program holds the file), none for a type that keeps no label.
  static OSErr setLabelForPath(long label, const std::string& path);

  // File attributes, icons and further commands.
  static void getImageWidthHeight(const std::string& path, long* width, long* height);
  static void doBrowserChangeJPEGResolution(double resolution, const std::string& path);
  /// The JPEG a raw file carries, in place or beside it; its reference in *newFileRef.
  static bool doDcrawExtractJPEGFromRAW(const std::string& path, FSRef* newFileRef, bool inplace,
                                        MadeOutputNames* names = nullptr);
  static bool doDcrawExtractJPEGFromRAW2(const FSRef* raw, FSRef* newFileRef);
  /// The chosen blocks removed (the pixels turned by the EXIF orientation first when the
  /// EXIF goes); noErr, or the error with the reason in leftOut (userCanceledErr, leftOut
  /// marked cancelled, when the turn's question was cancelled).
  static short doBrowserRemoveJPEGMetadata(const std::string& path, const std::map<std::string, long>& options,
                                           bool useTool, LeftOutFiles* leftOut = nullptr);
  static bool doHusker(const std::string& path);
  static void doChangeFileTypeCreator(const std::string& path, const std::map<std::string, std::string>& options);
  /// The file's comment and its container type, or none.
  static std::optional<std::string> getCommentForFile(const std::string& path, std::uint64_t* type);
  /// True when the comment was written.
  static bool browserChangeComment(const std::string& path, std::uint64_t type, const std::string& value);
  /// The bytes of a profile file, or none.
  static std::optional<std::vector<std::uint8_t>> browserTagProfile(const std::string& path, long* numberOfBytes);
  static bool doBrowserTagProfile(const std::string& path, const std::uint8_t* data, long bytes);
  /// The folder's icon made of the file's picture, and the file's own icon and preview:
  /// neither is made of a picture that does not read whole (it would show the damage as
  /// the picture); such a file is named in leftOut.
  static void browserSetFolderIcon(const std::string& path, LeftOutFiles* leftOut = nullptr);
  static bool browserBildIconCreate(const std::string& path, bool status, long mode, bool showAlerts, long angle,
                                    LeftOutFiles* leftOut = nullptr);
  /// The number of files labelled as members of bracketed exposures.
  static long doBrowserMarkPossibleHDR(const std::vector<std::string>& paths);
  /// 0 .icns, 1 .ico, 2 .icns of an .iconset folder.
  static void createIconSet(const std::string& folder, long kind);

  /// The rating of the file's XMP (aliases and links followed); 0 when there is none or
  /// the path names nothing.
  static long ratingAtPath(const std::string& path);
  static long ratingAtURL(const std::string& fileURLPath);
  /// The rating as ratingAtPath gives it, and the label index (0 to 7) the file's XMP
  /// names in xmp:Label (0 for none), from one read of the file.
  static long ratingAndXMPLabelAtPath(const std::string& path, long* label);
  /// "browser store label in xmp" is 1: a label given in the browser is written into
  /// the file's metadata (xmp:Label) beside its Finder label, and read back from there.
  static bool labelsAreStoredInXMP();
  /// Writes the rating into the metadata of the file the path resolves to (JPEG, PNG,
  /// TIFF, raw and movie files); when that worked and "ODBrowserWriteRatingToXattr" is
  /// on, also the desktops' attribute "user.baloo.rating" on their 0-10 scale (twice the
  /// stars). The file watch hears the change. Answers setRatingInFileMetadata's result:
  /// 0, -1 for a file that keeps no rating, or the write error.
  static long setRatingForPath(long rating, const std::string& path);
  /// The keywords, each followed by ";"; none without an IPTC record.
  static std::optional<std::string> iptcKeywordsAtPath(const std::string& path);
  /// The IPTC summary through the pointers, each of which may be null: the rating, the
  /// caption, keywords, title, country and city (empty when absent), the unapplied-
  /// effects flag, and the XMP's longitude and latitude (0 when absent). When the path
  /// names nothing the texts are empty and the numbers 0, the two positions untouched.
  static void getIptcInfoAtPath(const std::string& path, long* rating, std::string* caption, std::string* keywords,
                                std::string* title, std::string* country, std::string* city, long* unappliedChanges,
                                double* longitude, double* latitude);
  /// The file's XMP packet, or none.
  static std::optional<std::vector<std::uint8_t>> browserCreateDataFromXMP(const std::string& path);

  // The keyword and copyright commands: YES when the file was written or had nothing to
  // change, NO on a failed write (reported to the user) or a refused keyword.
  /// The copyright URL of the file's IPTC record, or none.
  static std::optional<std::string> iptcCopyrightURLAtPath(const std::string& path);
  static bool addRemoveIPTCKeywordsAtPath(const std::string& path, const std::string& keyword, bool isAddOperation);
  static bool addIPTCCopyrightAtPath(const std::string& path, const std::string& copyright);
  static bool changeIPTCKeywordsAtPath(const std::string& path, const std::vector<std::string>& removeKeywords,
                                       const std::vector<std::string>& addKeywords);
  static bool replaceIPTCKeywordsAtPath(const std::string& path, const std::string& oldKeyword,
                                        const std::string& newKeyword);

  /// Changes the file's tags through ExifTool: a changed copy takes the file's place,
  /// its modification date kept while "keeps the file date" is on. Each entry is one
  /// argument of its own. A list whose group or tag is not a plain ExifTool name
  /// (letters, digits, "_", "-", and ":" in groups) or whose text holds a line break
  /// is refused with the file untouched. True when the file was changed.
  /// Whether the extension (any case) is a camera raw file's, or with media also a movie's.
  static bool extensionIndicatesAdcrawFile(const std::string& extension, bool checkMedia);

  static bool browserChangeEXIF(const std::string& path, const std::vector<ODExifToolProperty>& propertyList);
};

}  // namespace od
