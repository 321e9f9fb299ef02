// The model of one open image as the interface sees it. Views, windows, palettes,
// dialogs and scripting never touch the image record: they hold this bridge and call
// its members, nearly each of which forwards to one entry of the core.
//
// Ownership and links: the document owns the bridge (shared); the bridge owns its
// ODDocumentData, which refers back to it weakly (imageDataBackRef: how the core
// reaches the bridge for undo registration and the "changeCount" signal). The undo
// manager belongs to the document and is held weakly. A mask document (the grey image
// of a master's alpha channel) and its master are linked weakly both ways.
//
// Observation: observers register for a key and hear every will/did change pair the
// bridge sends for it by hand; nothing is sent automatically. Observers of
// "imageWidth", "imageHeight", "toolBackColor" and "toolForeColor" also hear the
// pairs of "imageContext". Signal keys: "imageContext", "filmFrameGWorld",
// "imageGWorld", "selectionShape", "currentFilmFrame", "changeCount",
// "imageColorSpace". The bridge is a main-thread object; other threads refresh with
// updateImageContext, which is queued for the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "Backend/Formats/Codec/PasteboardImport.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/KeyValueObserving.h"
#include "Backend/Utils/OrderedDictionary.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Bridge/Runtime/ODNotificationCenter.h"

namespace od {

class ODBezierPath;
class ODImageEffects;
class ODColor;
class ODSelectionRegion;
struct T_IPTCRecS;
class ODImageDocumentDataBridge;
class ODUndoStateObject;
class AttributedString;

/// The document's current layer as the custom icon (1,024 pixels) of the folder or file
/// at the path, drawn over the folder picture when one is given; false when the icon
/// could not be made or the desktop did not take it.
bool setImageAsCustomIcon(ODDocumentData* document, const std::string& path, CGImageRef folderPicture);
class ODSlice;
struct MordaneRec;
struct VelcronParms;

/// A 64-bit interface value as the record's 32 bits hold it: kept within their range.
inline std::int32_t clampToInt32(std::int64_t value) {
  return std::int32_t(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

/// Whether a text (a QR code's, say) is a whole, well-formed http or https address that
/// may be handed to the browser.
bool isOpenableWebAddress(const std::string& text);

/// The optional steps of a forwarding member around its core call.
struct ODForwarding {
  enum class Refresh { none, synchronous, deferred, filmFrame };
  /// The key of the will/did change pair (none when null).
  const char* key = nullptr;
  Refresh refresh = Refresh::none;
  /// A notification posted on the default centre afterwards, sender the bridge.
  const char* notification = nullptr;
};

class ODImageDocumentDataBridge : public ODImageDocumentData,
                                  public std::enable_shared_from_this<ODImageDocumentDataBridge> {
 public:
  using Observer = ODKeyValueObservable::Observer;
  using Token = ODKeyValueObservable::Token;

  /// A new empty document on the shared context, wired.
  static std::shared_ptr<ODImageDocumentDataBridge> create();
  /// Adopts the document data as it is and wires it; null for null data.
  static std::shared_ptr<ODImageDocumentDataBridge> createWithDocumentData(std::shared_ptr<ODDocumentData> data);
  /// A new model holding a copy of the source image under the name; null when the
  /// core cannot copy it.
  static std::shared_ptr<ODImageDocumentDataBridge> createCopyFrom(ODDocumentData* source, const std::string& name);
  /// A new model holding a copy of this image (no name); null when the copy fails.
  std::shared_ptr<ODImageDocumentDataBridge> copy();

  ~ODImageDocumentDataBridge() override;
  ODImageDocumentDataBridge(const ODImageDocumentDataBridge&) = delete;
  ODImageDocumentDataBridge& operator=(const ODImageDocumentDataBridge&) = delete;

  // Links.
  /// The document's undo manager as the core sees it: steps the core registers undo and
  /// redo through the model, which sends the signals of what each restore changed.
  ODUndoManaging* undoManager() override { return _undoManager.expired() ? nullptr : &_undoAdapter; }
  std::shared_ptr<ODUndoManaging> undoManagerRef() const { return _undoManager.lock(); }
  void setUndoManager(const std::shared_ptr<ODUndoManaging>& manager) { _undoManager = manager; }
  const std::shared_ptr<ODDocumentData>& docData() const { return _docData; }
  /// Replaces the document data only (no observers, no back reference).
  void setDocData(std::shared_ptr<ODDocumentData> data) { _docData = std::move(data); }
  std::shared_ptr<ODImageDocumentDataBridge> masterDocumentData() const { return _masterDocumentData.lock(); }
  void setMasterDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& m) { _masterDocumentData = m; }
  std::shared_ptr<ODImageDocumentDataBridge> childMaskDocumentData() const { return _childMaskDocumentData.lock(); }
  void setChildMaskDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& c) { _childMaskDocumentData = c; }

  // Observation.
  Token addObserver(const std::string& key, Observer observer) {
    return observers_.addObserver(key, std::move(observer));
  }
  void removeObserver(Token token) { observers_.removeObserver(token); }
  void willChangeValueForKey(const std::string& key) override { tell(key, KeyValueChange::willChange); }
  void didChangeValueForKey(const std::string& key) override { tell(key, KeyValueChange::didChange); }
  void willChangeValuesAtIndexes(KeyValueIndexedKind kind, const std::vector<std::size_t>& indexes,
                                 const std::string& key) {
    observers_.willChangeValuesAtIndexes(kind, indexes, key);
  }
  void didChangeValuesAtIndexes(KeyValueIndexedKind kind, const std::vector<std::size_t>& indexes,
                                const std::string& key) {
    observers_.didChangeValuesAtIndexes(kind, indexes, key);
  }
  /// The pair around nothing: observers re-read the key.
  void sendChangePair(const std::string& key) {
    willChangeValueForKey(key);
    didChangeValueForKey(key);
  }

  // Refreshes and signals.
  /// The current film frame takes the image back, then the "imageContext" pair, then
  /// the other side of a mask pair is brought in line. Main thread.
  void updateImageContextInternal();
  /// Queues updateImageContextInternal for the main thread, always, and returns.
  void updateImageContext() override;
  /// The current film frame takes the image back, then the "filmFrameGWorld" pair.
  void updateFilmFrameGWorldInternal();
  /// Sent to a master with its mask: the mask's grey image becomes the master's alpha.
  void synchronizeMasterImageWithMaskDocumentData(ODImageDocumentDataBridge* mask);
  /// Sent to a mask with its master: the master's alpha becomes the mask's image.
  void synchronizeMaskDocumentDataWithMasterImage(ODImageDocumentDataBridge* master);
  /// "imageGWorld", "selectionShape", "currentFilmFrame", "changeCount", in order.
  void sendChangeNotifications();
  void showNotificationsIfNeed();
  /// What the window says of its picture once it shows it (a file that ended early or is
  /// damaged): set by the load, taken once by the window; empty when there is nothing.
  void setOpenNotice(std::string notice) { openNotice_ = std::move(notice); }
  std::string takeOpenNotice() { return std::exchange(openNotice_, {}); }

  // Lifecycle and identity.
  void adjustDocumentForImageViewSize(double width, double height);
  void removeAllUndoSteps();
  std::string fileURL() const;
  void setFileURL(const std::string& url);
  bool canSaveToFile();
  /// A number of the document data in lower-case hexadecimal: the same for this
  /// model every time, never given to another document data in this process.
  std::string uniqueDataID() const;
  void dumpData();

  /// The common shape of a forwarding member: the will-change of its key, the core call
  /// with the shared context and the document data, the refresh it asks for, the
  /// did-change, the notification. Answers what the core call answers.
  template <class CoreCall>
  auto forward(const ODForwarding& steps, CoreCall&& core)
      -> std::invoke_result_t<CoreCall, ODBContextManager*, ODDocumentData*> {
    using Result = std::invoke_result_t<CoreCall, ODBContextManager*, ODDocumentData*>;
    if (refusesChange()) {
      if constexpr (std::is_void_v<Result>) return;
      else return Result{};
    }
    if (steps.key) willChangeValueForKey(steps.key);
    struct After {
      ODImageDocumentDataBridge* bridge;
      const ODForwarding& steps;
      std::shared_ptr<KeyedPixels> keyed;
      ~After() {
        bridge->settleTransparentColour(keyed);
        bridge->finishForwarding(steps);
      }
    } after{this, steps, watchTransparentColour()};
    return std::forward<CoreCall>(core)(sharedContext(), _docData.get());
  }
  /// A guarded setter: nothing at all when the getter already answers the value.
  template <class Value, class Getter, class CoreCall>
  void forwardGuarded(const Value& value, Getter&& getter, const ODForwarding& steps, CoreCall&& core) {
    if (std::forward<Getter>(getter)() == value) return;
    forward(steps, std::forward<CoreCall>(core));
  }

  static ODBContextManager* sharedContext();

  // ---- Image properties -------------------------------------------------------------
  // Each reads or writes one core entry; setters with a key send its will/did pair.
  // Colours are 16-bit RGB colours. copy... and new... results belong to the caller.

  // Size and depth. The const pair answers the core's question for the canvas size (a
  // layer's thumbnail asks it through the document's back reference).
  std::int64_t imageWidth();
  std::int64_t imageHeight();
  double imageWidth() const override;
  double imageHeight() const override;
  std::int64_t baseImageWidth();
  std::int64_t baseImageHeight();
  std::int64_t bitsPerPixel();
  std::int64_t bitsPerComponent();

  // Images of the current layer, and of all layers (the canvas).
  CGImageRef copyCGImage();
  /// Without the profile; with it the ColorSync choice is the preference.
  CGImageRef copyCGImageWithAlpha(bool alpha, bool transparency, bool profile = false);
  CGImageRef copyCGImageWithAlpha(bool alpha, bool transparency, bool profile, bool colorSyncMatching);
  /// Scaled to the size (truncated to whole pixels).
  CGImageRef copyCGImageScaledToSize(CGSize size, bool alpha, bool transparency, bool profile);
  CGImageRef copyCanvasCGImageApplyProfile(bool profile, bool drawTextObjects = false);
  /// The same picture made over kept pixels (see copyDocCanvasCGImageReusing).
  CGImageRef copyCanvasCGImageApplyProfileReusing(bool profile, ODPixelBlockPtr* kept);
  /// The image tagged with the document's profile when there is a valid one, the image
  /// is in colour and colour matching is on; otherwise the image itself, retained. Null
  /// when the profile cannot be read.
  CGImageRef copyImageApplyColorProfile(CGImageRef image);
  /// The current layer's image context itself, retained: drawing into it changes the image.
  CGContextRef newImageContext();

  // Colour profile and colour space.
  bool isProfileValid();
  bool profileValid();
  bool isCMYKProfileValid();
  std::string profileURL();
  std::string cmykProfileURL();
  std::string usedProfile();
  CGColorSpaceRef copyColorSpace();
  bool hasAlpha();
  bool hasMaskContext();
  bool isGrayImage();
  std::int32_t colorspaceMode();
  std::int64_t channelIndex();

  // Transparency.
  /// None while transparency is off.
  std::optional<RGBColor> transparentColor();
  /// The colour and index also while transparency is off.
  void getTransparentColor(RGBColor* colour, std::int64_t* index, bool* hasTransparent);
  void setTransparentColor(RGBColor colour, std::int64_t index, bool hasTransparent, bool applyForAllFrames,
                           bool withUndo);

  // Resolution, background and display factors.
  double imageXDpi();
  double imageYDpi();
  void setImageXDpi(double dpi);
  void setImageYDpi(double dpi);
  RGBColor imageBackgroundColor();
  /// Stored, then the deferred refresh: callable from any thread.
  void setImageBackgroundColor(RGBColor colour);
  double displayXFactor();
  double displayYFactor();
  /// A factor of 0.001 or less is stored as 1.0.
  void silentSetDisplayXFactor(double factor);
  void silentSetDisplayYFactor(double factor);
  void setDisplayXFactor(double factor);
  void setDisplayYFactor(double factor);

  // Palette and swap colours.
  /// The record's 256 entries, read in place.
  const RGBColor* colorPalette();
  bool isColorPaletteValid();
  /// Entry i takes colour i; entries beyond those given stay as they are.
  void setColorPalette(const std::vector<RGBColor>& colours);
  RGBColor swapColor1();
  RGBColor swapColor2();
  void setSwapColor1(RGBColor colour);
  void setSwapColor2(RGBColor colour);
  std::int64_t swapColor1Index();
  std::int64_t swapColor2Index();
  void setSwapColor1Index(std::int64_t index);
  void setSwapColor2Index(std::int64_t index);

  // Selection geometry.
  bool isFloatingSelection();
  std::shared_ptr<ODSelection> selectedRegion();
  /// The selection outline turned by the angle (degrees) about its centre, cut to the
  /// image; the selection itself stays as it is. Null without a selection.
  std::shared_ptr<ODSelection> selectedRegionRotatedByAngle(double degrees);
  /// The turn about the centre of the selection's bounds.
  CGAffineTransform selectionAffineTransformRotatedBy(double degrees);
  /// An image over the selected pixels (floated first); null without a selection.
  CGImageRef copySelectionAsImage();
  /// The zero rectangle without a selection.
  CGRect selectedBounds();
  CGPathRef copySelectionShape();

  // Embedded paths.
  std::uint64_t embeddedPathCount();
  /// "path with no name" (localised) for a path without a name or an index that names none.
  std::string embeddedPathName(std::int64_t index);

  // Format details the readers leave for the writers.
  std::int64_t networkIDMNCDoc();
  void setNetworkIDMNCDoc(std::int64_t value);
  std::int64_t countryIDMCCDoc();
  void setCountryIDMCCDoc(std::int64_t value);
  std::int64_t jpeg2000QualityDoc();
  void setJPEG2000QualityDoc(std::int64_t quality);
  std::int64_t jpeg2000SourceSizeDoc();
  void setJPEG2000SourceSizeDoc(std::int64_t size);
  std::int64_t jpegSourceQuality();
  /// The byte length of the file the JPEG 2000 or WebP writer would write of the current
  /// layer (or the selection) with the given options (a preset's), else the shared
  /// context's; 0 in global mode (no document's pixels) or when writing fails.
  std::int64_t getJPEG2000NewSizeDoc(bool selection, bool global, ODUserDefaultsStore* options = nullptr);
  std::int64_t getWEBPNewSizeDoc(bool selection, bool global, ODUserDefaultsStore* options = nullptr);
  /// The same with the JPEG writer and the save record.
  std::int64_t getJPEGNewSize(bool selection, bool global, const T_SavePrefsRecS* savePrefs,
                              ODUserDefaultsStore* options = nullptr);
  bool lossLessSaveOption();
  void setLossLessSaveOption(bool flag);
  std::uint64_t pictureType();
  void setPictureType(std::uint64_t type);

  // Raw blocks of the record: valid until the record changes.
  const char* commentPtr();
  const EXIFStructRec* exifDataPtr();
  Handle xmpHdl();
  void* xmpClassPtr();

  // ---- Metadata ------------------------------------------------------------------------
  // The comment, the EXIF lines, the XMP packet, the ExifTool text, the information
  // texts and the IPTC record of the image. Texts are UTF-8; none where there is none.
  std::optional<std::string> comment();
  void setComment(const std::optional<std::string>& text);
  bool hasSpotlightComment();
  std::int64_t EXIFCount();
  bool isEXIFSectionAtIndex(std::int64_t index);
  std::int64_t EXIFTagAtIndex(std::int64_t index);
  std::int64_t EXIFSectionTagAtIndex(std::int64_t index);
  std::optional<std::string> EXIFValueAtIndex(std::int64_t index);
  std::optional<std::string> EXIFDescriptionAtIndex(std::int64_t index);
  std::optional<std::string> EXIFNameForTag(std::int64_t tag);
  std::optional<std::string> EXIFValueForTag(std::int64_t tag);
  /// The packet with carriage returns for line ends.
  std::optional<std::string> XMP();
  std::optional<std::string> EXIFToolInfo();
  std::string infoForKey(std::int64_t key);
  /// Whether the EXIF data hold a GPS latitude and longitude.
  bool isGPSAvailable();
  /// Signed decimal degrees (south and west negative); false without a position.
  bool getGPSLatitude(double* latitude, double* longitude);
  /// Absolute degrees and hemisphere codes (1 north or east, 2 south or west); false
  /// (with the last used position) when the EXIF data hold none.
  bool getGPSLatitude(double* latitude, double* longitude, std::int32_t* direction1, std::int32_t* direction2);
  /// Whether any of the IPTC city, state and country is not empty.
  bool isLocationDataAvailable();
  /// "city;state;country" when isLocationDataAvailable, else empty.
  std::string getLocationData();
  /// The file name of the document's file; empty for a document without one.
  std::string imageFileName();
  /// Shows the EXIF position in the map service (a web page in the desktop's browser).
  void showInGoogleMaps();
  void showInOpenStreetMap();
  void showInOpenStreetBrowser();
  void showInAppleMaps();
  /// Google Earth cannot be driven here: it reports that it could not be called.
  void showInGoogleEarth();
  /// The position with its altitude and view values (each flag says whether the image
  /// holds them); false, everything zero and false, without a position.
  bool getGPSExtended(double* latitude, double* longitude, bool* altitudeValid, double* altitude,
                      bool* googleExtensionsValid, double* distance, double* bearing, double* direction,
                      double* pitch, double* roll);
  /// Writes the position (signed degrees) into the EXIF data, the altitude and the view
  /// values only when their flag is set; announces "exifDataPtr". False when the values
  /// could not be written.
  bool setGPSExtended(double latitude, double longitude, bool altitudeValid, double altitude, double distance,
                      double bearing, double direction, double pitch, double roll, bool shouldSetExtendedInfo);
  /// Remembers the position (absolute degrees and hemisphere codes) as the last used one
  /// and writes it into the EXIF data (made when missing), announcing "exifDataPtr".
  /// False when the user keeps a position the image already has.
  bool setGPSLatitude(double latitude, double longitude, std::int32_t direction1, std::int32_t direction2);
  /// Google Earth's current view as the position; false (message 281) when Google Earth
  /// cannot be asked.
  bool setGPSPositionFromCurrentPositionInGoogleEarth();
  /// Removes the position from the EXIF data (announcing "exifDataPtr"); false when there
  /// was none.
  bool removeGPSPosition();
  /// The ExifTool text is read again at the next request (after new EXIF data).
  void invalidateEXIFToolInfo();
  std::string fullInfoForKey(std::int64_t key, bool nameFlag);
  std::int64_t rating();
  /// The urgency ("High", "Normal", "Low", "No", the number, empty when not set) and the
  /// copyright status ("Public Domain", "Copyrighted", "Unknown") as the metadata lists
  /// show them.
  std::string getIPTCPtrUrgencyAsString();
  std::string getIPTCPtrCopyrightStatusAsString();
  /// Stores the rating in the IPTC record (made when missing) for the next save. With
  /// "ODToolbarClickSetsRatingAndLabel" the file's metadata take it at once; else with
  /// "ODBrowserWriteRatingToXattr" only the file's desktop rating attribute does. False
  /// when no IPTC record could be made.
  bool setRating(std::int64_t rating);
  /// Stores the rating in the IPTC record for the next save and writes no file: for a
  /// caller that writes the file itself.
  bool storeRating(std::int64_t rating);

  // IPTC record: getters never make the record, setters make it when missing.
  T_IPTCRecS* iptcPtr();
  void createIPTCPtr();
  void disposeBildIPTCPtr();
  void iptcLoad(const std::string& path);
  /// format true: IIM bytes, else an XMP packet; 0 or the error.
  std::int32_t iptcSave(const std::string& path, bool withFormat);
  void pasteIPTCData(const std::vector<std::uint8_t>& data);
  std::optional<std::vector<std::uint8_t>> dataFromIPTCData();
  std::optional<std::string> getIPTCPtrCaptionUTF8();
  void setIPTCPtrCaptionUTF8(const std::string& text);
  std::optional<std::string> getIPTCPtrCaptionWriterUTF8();
  void setIPTCPtrCaptionWriterUTF8(const std::string& text);
  std::optional<std::string> getIPTCPtrHeadlineUTF8();
  void setIPTCPtrHeadlineUTF8(const std::string& text);
  std::optional<std::string> getIPTCPtrObjectNameUTF8();
  void setIPTCPtrObjectNameUTF8(const std::string& text);
  std::optional<std::string> getIPTCPtrEventUTF8();
  void setIPTCPtrEventUTF8(const std::string& text);
  std::optional<std::string> getIPTCPtrKeywords();
  void setIPTCPtrKeywords(const std::string& text);
  std::optional<std::string> getIPTCPtrPeople();
  void setIPTCPtrPeople(const std::string& text);
  std::optional<std::string> getIPTCPtrCategory();
  void setIPTCPtrCategory(const std::string& text);
  std::optional<std::string> getIPTCPtrSubCategory();
  void setIPTCPtrSubCategory(const std::string& text);
  std::int32_t getIPTCPtrUrgency();
  void setIPTCPtrUrgency(std::int32_t value);
  /// A list field (kIPTCKeywords, kIPTCSubCategories, kIPTCPeople) entry by entry, each
  /// kept whole (a ";" or "," inside one too); false when the list would hold more
  /// entries than a list takes (the list as it was).
  std::vector<std::string> iptcListEntries(int index);
  bool setIPTCListEntries(int index, const std::vector<std::string>& entries);
  /// After a change of the IPTC record outside an editing step: the XMP mirrors follow
  /// the record (so a save writes both alike) and the document counts one change (so a
  /// close asks).
  void iptcEdited();
  /// The date created in its stored form (YYYYMMDD, or empty for none), not read as a
  /// date of the user's locale.
  void setIPTCDateCreatedStored(const std::string& yyyymmdd);
  std::optional<std::string> getIPTCPtrByLine();
  void setIPTCPtrByLine(const std::string& text);
  std::optional<std::string> getIPTCPtrByLineTitle();
  void setIPTCPtrByLineTitle(const std::string& text);
  std::optional<std::string> getIPTCPtrCredit();
  void setIPTCPtrCredit(const std::string& text);
  std::optional<std::string> getIPTCPtrSource();
  void setIPTCPtrSource(const std::string& text);
  std::optional<std::string> getIPTCPtrStatus();
  void setIPTCPtrStatus(const std::string& text);
  std::optional<std::string> getIPTCPtrSpecialInstructions();
  void setIPTCPtrSpecialInstructions(const std::string& text);
  std::optional<std::string> getIPTCPtrDateCreated();
  void setIPTCPtrDateCreated(const std::string& text);
  std::optional<std::string> getIPTCPtrCity();
  void setIPTCPtrCity(const std::string& text);
  std::optional<std::string> getIPTCPtrState();
  void setIPTCPtrState(const std::string& text);
  std::optional<std::string> getIPTCPtrCountry();
  void setIPTCPtrCountry(const std::string& text);
  std::optional<std::string> getIPTCPtrReference();
  void setIPTCPtrReference(const std::string& text);
  std::optional<std::string> getIPTCPtrLocation();
  void setIPTCPtrLocation(const std::string& text);
  std::optional<std::string> getIPTCPtrCopyright();
  void setIPTCPtrCopyright(const std::string& text);
  std::optional<std::string> getIPTCPtrURL();
  void setIPTCPtrURL(const std::string& text);
  std::int32_t getIPTCPtrCopyrightStatus();
  void setIPTCPtrCopyrightStatus(std::int32_t value);
  std::optional<std::string> getIPTCPtrRightsUsageTerms();
  void setIPTCPtrRightsUsageTerms(const std::string& text);
  std::optional<std::string> getIPTCPtrContactCity();
  void setIPTCPtrContactCity(const std::string& text);
  std::optional<std::string> getIPTCPtrContactCountry();
  void setIPTCPtrContactCountry(const std::string& text);
  std::optional<std::string> getIPTCPtrContactExtendedAddress();
  void setIPTCPtrContactExtendedAddress(const std::string& text);
  std::optional<std::string> getIPTCPtrContactPostalCode();
  void setIPTCPtrContactPostalCode(const std::string& text);
  std::optional<std::string> getIPTCPtrContactRegion();
  void setIPTCPtrContactRegion(const std::string& text);
  std::optional<std::string> getIPTCPtrContactEMail();
  void setIPTCPtrContactEMail(const std::string& text);
  std::optional<std::string> getIPTCPtrContactPhone();
  void setIPTCPtrContactPhone(const std::string& text);
  std::optional<std::string> getIPTCPtrContactURL();
  void setIPTCPtrContactURL(const std::string& text);

  // Organiser crop and faces, the image as text.
  bool hasUnappliedLightroomXMP();
  bool hasUnappliedLightroomCrop();
  void iptcGetCrop(std::int64_t* left, std::int64_t* top, std::int64_t* right, std::int64_t* bottom);
  std::int64_t iptcFacesCount();
  /// False, and the name none, for an index the record does not hold.
  bool iptcGetFaceAtIndex(std::int64_t index, double* left, double* top, double* width, double* height,
                          std::optional<std::string>* name);
  std::optional<std::string> textDataFromEXIF();
  std::string fileInfoForComparePicturesAddFilename(bool addFilename);
  /// 0 the colon-separated path, else the backslash-separated one; "invalid path"
  /// without a file.
  std::string textDataFromFilePathMac(std::int64_t style);
  std::string SMPTETimeCode();
  std::string SMPTEUserBits();
  std::optional<std::string> textDataForXFace();
  std::optional<std::string> textDataForURIJPEG();
  std::optional<std::string> textDataForURIPNG();
  std::optional<std::string> textDataForURIGIF();
  /// Save for web of a bitmap context (the web preferences decide format and metadata):
  /// the written file's byte length and its decoded picture for the preview (the
  /// previous image in *outImage released); both left when it cannot be written.
  void wwwCalculateFromContext(CGContextRef context, CGImageRef* outImage, std::int64_t* outLen);
  /// Asks for the destination and writes the web image there: noErr when written,
  /// userCanceledErr when no destination was chosen.
  OSErr saveForWWW(CGContextRef context);

  // Settings kept in the standard defaults.
  bool isEraseBackground();
  void setEraseBackground(bool erase);
  std::int64_t whitePointKind();
  void setWhitePointKind(std::int64_t kind);

  // Clone stamp: at most one open document holds the source at a time.
  bool canStamp();
  /// (-1, -1) without a source in this document.
  CGPoint stampSourcePoint();
  /// The pair "stampSourcePoint", then "ODStampSourcePointDidChangeNotification".
  void setStampSourcePoint(CGPoint point);

  // Attached data.
  bool canShowEXIFThumbnail();
  bool canShowFLIRData();
  bool canSaveMP3Data();
  /// The block and its size; null and 0 without one.
  const void* MP3DataPtr(std::int64_t* size);
  bool canSaveGIFData();
  const void* GIFDataPtr(std::int64_t* size);

  // World file.
  bool worldMapValid();
  /// Both outputs 0 without a world file.
  void calculateWorldMapPosition(double x, double y, double* worldX, double* worldY);

  // Whole-picture actions.
  /// The picture as the desktop picture, named after the document's display name;
  /// what the desktop-picture routine answered.
  bool pictureToDesktopImage(const std::string& displayName = {});
  /// No custom patterns in this system yet: NO.
  bool useAsCustomPattern();
  /// The image as the folder's or file's custom icon (1,024 pixels), drawn over the
  /// folder picture when one is given; false when the icon could not be made or the
  /// desktop did not take it.
  bool setImageAsFolderIcon(const std::string& path, CGImageRef folderPicture = nullptr);

  // File identity.
  /// The record's four-character file type.
  OSType fileFormat();
  void setFileFormat(OSType type);
  /// The internal format index of the file type, 0 when it has none.
  std::int64_t fileFormatType();
  /// Index 3 makes the file type 'TIFF'; any other index changes nothing.
  void setFileFormatType(std::int64_t index);
  void setImageDisplayName(const std::string& name);
  /// The file URL keeps its folder and takes the name; the file on disk keeps its own.
  void setImageFileName(const std::string& name);
  /// Whether the document's file exists and is no folder.
  bool canChangeFileLabel();
  /// The label 0-7 the file has now (0 for no file, a folder or a read error).
  std::int64_t fileLabel();
  /// Written to the file at once only with "ODToolbarClickSetsRatingAndLabel"; otherwise
  /// kept for the next save (and fileLabel answers the file's label until then).
  void setFileLabel(std::int64_t label);
  /// The rating as decimal text ("0" without an IPTC record).
  std::string getRatingAsString();

  // The native package.
  /// Writes the document as a native package at the path (the edited text merged into
  /// the copy, the XMP packet brought up to date); an existing file is replaced only by
  /// a complete package, so a failed save leaves it as it was. noErr or the error.
  OSErr writeToFileWrapper(const std::string& path);
  /// The package's member "od_imagedata.dat": the keyed archive of the record.
  std::vector<std::uint8_t> encodeWithArchiver();

  // Slices: the record's slice table seen as slices with bottom-up rectangles in image
  // pixels. Index-taking members do nothing (or answer null) for an index outside
  // 0…count − 1. No notification or undo step here: the image view registers its own.
  std::int64_t sliceCount();
  /// A new slice with the slot's rectangle, name and URL; null outside the table.
  std::shared_ptr<ODSlice> sliceAtIndex(std::int64_t index);
  /// A new slice for every slot in use, in order.
  std::vector<std::shared_ptr<ODSlice>> sliceArray();
  /// Writes the slice into the next slot when fewer than 400 are in use, else nothing; a
  /// null slice adds an empty one at the bottom left.
  void addSlice(const ODSlice* slice);
  void removeSliceAtIndex(std::int64_t index);
  void setSliceName(const std::string& name, std::int64_t index);
  void setSliceURL(const std::string& url, std::int64_t index);
  void setSliceRect(CGRect rect, std::int64_t index);

  // Slice files.
  /// Writes all slices of the image to a slice file; false (reported) when not written.
  bool saveSlicesAtURL(const std::string& path);
  /// The slices of a slice file fitted to the image, in file order (empty for a file
  /// that is none, reported); the image is not changed, the caller adds them.
  std::vector<std::shared_ptr<ODSlice>> loadSlicesFromURL(const std::string& path);
  /// The slices as an HTML image map, put on the general pasteboard as plain text.
  void copySlicesAsMAP();

  // ---- Ready-to-draw images ------------------------------------------------------------
  // The bitmap the image view draws: the current layer itself for a plain picture, else
  // the layers composed over the background with the pending adjustments and the
  // floating selection. Images and contexts of new... members belong to the caller.
  /// Brings it up to date for the whole image.
  void updateImageReadyToDrawContext();
  /// Brings it up to date for the part of the image (pixels) a view shows: while
  /// adjustments are pending only that part is composed, else the whole. Answers the part
  /// brought up to date (null without a document).
  CGRect updateImageReadyToDrawContextShowing(CGRect shown);
  /// Recomposes the rectangle (image pixels) of a composed bitmap, without adjustments or
  /// floating selection; the layer itself needs nothing.
  void updateImageReadyToDrawContextInRect(CGRect rect);
  /// The whole update, then the image (matched: in the document's colour space).
  CGImageRef newReadyToDrawImage();
  CGImageRef newReadyToDrawImageMatchedWithProfile();
  /// The image as the bitmap is now, no update; null before the first update.
  CGImageRef newCachedReadyToDrawImage();
  CGImageRef newCachedReadyToDrawImageMatchedWithProfile();
  /// Scaled to the size (rounded down) with the interpolation quality (0 default, 1 none,
  /// 2 low, 3 high, 4 medium), matched, no update.
  CGImageRef newCachedReadyToDrawImageMatchedWithProfileScaledToSize(CGSize size, std::int32_t interpolation);
  /// The rectangle update, then the whole image matched.
  CGImageRef newUpdatedImageReadyToDrawForRect(CGRect rect);
  /// The bitmap itself, not retained; null before the first update.
  CGContextRef cachedImageReadyToDrawContext();
  /// The pixels of the selection, retained: the floating ones, else the selected part of
  /// the current layer, which then floats. Null without a selection.
  CGContextRef newSelectedContext();
  /// Whether newSelectedContext gives a context (which it releases; the selection floats).
  bool hasSelectedContext();

  // ---- Tools and tool settings ---------------------------------------------------------
  std::int32_t currentTool();
  /// Guarded: the current tool sends nothing and leaves "lastTool" alone.
  void setCurrentTool(std::int32_t tool);
  std::int32_t specialToolKind();
  void setSpecialToolKind(std::int32_t kind);
  std::int64_t toolSize();
  void setToolSize(std::int64_t size);
  std::int64_t toolPatternIndex();
  void setToolPatternIndex(std::int64_t index);
  RGBColor toolForeColor();
  /// Spread to the other open documents with "ODWindowKeepColors"; the pair is sent here only.
  void setToolForeColor(RGBColor colour);
  RGBColor toolBackColor();
  void setToolBackColor(RGBColor colour);
  std::int32_t toolPaintMode();
  void setToolPaintMode(std::int32_t mode);
  std::int32_t caliperRuleMode();
  void setCaliperRuleMode(std::int32_t mode);
  /// The current tool's state as a property list: the common keys, the tool's own
  /// settings, then "antialias" and "canDrawInOpacifier".
  std::shared_ptr<ODOrderedDictionary> getToolSettings();
  /// Applies such a dictionary. Preset files come from disk, so every value is checked
  /// against its key's type and range first: a value that fails (a colour that is not a
  /// colour archive among them) leaves its setting as it is, and keys the record's tool
  /// does not have are not applied; both are named in *skipped when given. A record
  /// without a known tool number applies nothing and answers false.
  bool setToolSettings(const ODOrderedDictionary& settings, std::vector<std::string>* skipped = nullptr);

  // ---- Depth, mode, resolution and canvas --------------------------------------------
  /// 32 or 64 bits of colour, or grey of the depth; the core's answer. The refresh and
  /// "imageColorSpace" follow either way.
  bool changeColorWithBitDepth(std::int64_t depth, bool grayscale);
  /// NO, with nothing recorded and no signal, for the current mode or a mode the core
  /// cannot convert to (black and white, 8-bit palette).
  bool changeColorspaceMode(std::int32_t mode);
  void changeResolutionForXDpi(double xDpi, double yDpi, bool doResample);
  void changeCanvasSizeForWidth(std::int64_t width, std::int64_t height, std::int64_t position, RGBColor colour,
                                bool useTransparent);
  void changeMarginsForTop(std::int64_t top, std::int64_t bottom, std::int64_t left, std::int64_t right);
  void scaleWithXFactor(double xFactor, double yFactor);

  // ---- Image operations --------------------------------------------------------------
  // Each runs its core entry (which records the undo step), then the synchronous refresh.
  void scaleWithWidth(std::int64_t width, std::int64_t height);
  /// The print-size dialog's change: resampled by new / old size when the scaling
  /// preference says so, else only the resolution changes.
  void scaleImageForWidth(double width, double height, std::int64_t originalWidth, std::int64_t originalHeight,
                          double widthResolution, double heightResolution);
  /// The canvas cut, centred, to size1 : size2 in the image's orientation (0 : 0 is
  /// 1000 : 1414); false, the picture left unedited, when it already is of that ratio.
  bool cropImageToSize(std::int32_t size1, std::int32_t size2);
  /// Converts to, or assigns, the ICC profile at the path by the document's colour mode,
  /// as one undo step.
  void changeColorProfile(const std::string& profilePath);
  /// Replaces the colour (or palette index) within the tolerance; with the
  /// "ODFindAndReplaceColorsWithTransparency" default matches become transparent where
  /// there is an alpha. The mode selects nothing further in the core.
  void doReplaceColors(RGBColor find, std::int64_t findIndex, RGBColor replacement, std::int64_t replacementIndex,
                       std::int64_t tolerance, std::int64_t mode);
  void scalePixelCount();
  void scaleToDesktop();
  void burnIn(bool recordUndo);
  /// One plain layer through the flat scaler, else every layer; the resolution stays.
  void scale1080p(std::int64_t fit);
  /// The fixed presets: every layer into the frame, then 72 dpi without resampling.
  void scale600x600(std::int64_t fit);
  void scale1024x768(std::int64_t fit);
  void scale800x600(std::int64_t fit);
  void scale640x480(std::int64_t fit);
  /// 1 left, 2 right, 3 up, 4 down: a plain image rolls by a pixel, a layered one moves
  /// its current layer.
  void pictureShift(std::int64_t direction);
  bool pictureColorDepthChange(std::int64_t depth, bool grayscale, bool normal, bool undoEnable, std::int64_t mode);
  // The automatic corrections of the current layer, each its own undo step.
  bool performAutoColor();
  /// Variants 0 to 4; any other changes nothing and answers NO.
  bool performAutoWhiteBalance(std::int64_t variant);
  bool performAutoLevel();
  bool performAdaptiveHistogramEquilization();
  // No filter catalogue to propose enhancement or red-eye filters: NO, nothing recorded.
  /// The tone, vibrance and red-eye repairs the picture needs, as one undo step; a picture
  /// that needs none stays as it was, with no step.
  bool performAutoEnhancement();
  /// The red eyes found by colour repaired as one undo step; false, with nothing changed
  /// or recorded, when none is found.
  bool performAutoRedEye();
  /// The current layer at 32 bits per pixel, toned through the sepia table.
  void doSepia();
  /// The selection, or the whole current layer, inverted.
  void invertImage();
  void rotateClockwise();
  void rotateCounterclockwise();
  void rotate180Degrees();
  void mirrorHorizontal();
  void mirrorVertical();
  /// YES when something was trimmed; the rectangle goes through the pointer when given.
  bool smartTrimResultingRect(CGRect* rect);
  bool trimSelectionResultingRect(CGRect* rect);
  bool addBorder();

  // ---- Colour operations -------------------------------------------------------------
  // Each runs its core entry (which records its undo step), then the synchronous refresh.
  /// The grey values become channel 0 red, 1 green or 2 blue of a black RGB picture;
  /// normal records the step. Another channel changes nothing. The mode has no effect.
  void grayscaleToChannel(std::int64_t channel, bool normal, std::int64_t mode);
  void doClipTo5Bit();
  /// Tints the grey values with the colorize colour of the preferences.
  void doColorize();
  /// Exchanges the two colours (palette indices for indexed pictures; -1 for none) within
  /// the tolerance of the "ODSwapColorsTolerance" default.
  void swapColor(std::int64_t index1, RGBColor colour1, std::int64_t index2, RGBColor colour2);
  /// Variants 0 to 2: the built-in negative curves; 3: the white correction, then the
  /// inversion.
  void invertColorNegativeWithVariant(std::int64_t variant);
  /// Actions 1 to 6 remap the hues, 7 turns them by the colour-rotation angle. YES.
  bool applyColorPermutationWithActionID(std::int64_t action);
  /// Kinds 0 to 2 of colour blindness. YES.
  bool applyColorBlindnessWithActionID(std::int64_t kind);
  /// Glass blocks of the stored width and kind. YES.
  bool applyGlassBlock();
  /// The drop shadow of the stored depth; the colour fills the new canvas of a picture
  /// without alpha. YES.
  bool applyShadow(RGBColor colour);
  /// Feathers the selection's edge (or the picture's), then "selectionShape": the
  /// selection is gone. YES.
  bool applyFeatheringWithKind(std::int64_t kind, std::int64_t pixelCount, RGBColor colour);
  /// YES doubles the odd field (each odd row over the even row before it), NO the even one.
  void channelsFieldLines(bool odd);
  void channelsSwapInterlacedFields();
  // ---- Batches -----------------------------------------------------------------------
  /// Runs the saved batch file at path on the image as one undo step ("Batch"), then
  /// refreshes the image context and announces "selectionShape".
  void applyBatchAtPath(const std::string& path);
  /// Puts this image and other on one black canvas so that pointInOther of the other
  /// image, turned by degrees and scaled by scale around it, lies on point (each in its
  /// own picture's Quartz space); then both refresh their image contexts.
  void alignImageWithDegree(double degrees, double scale, ODImageDocumentDataBridge& other, CGPoint point,
                            CGPoint pointInOther);
  // ---- Printing ------------------------------------------------------------------------
  /// Post "ODImageDocumentDataWillStartPrintingNotification" and
  /// "ODImageDocumentDataDidFinishPrintingNotification" with the bridge as object.
  void willStartPrinting();
  void didFinishPrinting();

  // ---- Selections --------------------------------------------------------------------
  // Members that change the outline send the "selectionShape" pair around their core
  // call; those that change pixels also refresh. Rectangles and points are in image
  // coordinates, origin at the bottom left.
  /// Non-zero extend adds to the selection; calculateMinimum shrinks the rectangle to the
  /// picture content inside it.
  void makeSelectionWithRect(CGRect rect, std::int64_t extend, bool calculateMinimum);
  void makeEllipseSelectionWithRect(CGRect rect, std::int64_t extend);
  /// The polygon through the path's points up to its first close; a path of straight
  /// segments with fewer than three such points selects nothing and sends nothing.
  void makeLassoSelectionWithPath(const ODBezierPath& path, bool extend);
  /// The area of similar colour around the point (image coordinates).
  void makeSelectionByMagicPenAtPoint(CGPoint point, bool extend);
  /// Makes the rectangle tool current and selects the picture content.
  void selectPictureContent();
  /// Selects the outline stored by the last selection made.
  void lastSelection();
  /// The outline moves by the offset truncated to whole pixels; the pixels stay.
  void moveSelectionWithOffset(CGSize offset);
  void invertSelection();
  void enlargeSelection();
  void expandContractSelectionWithOffsetX(std::int64_t x, std::int64_t y);
  void rotateSelectionByAngle(double degrees);
  void removeSelectionWithUndoFlag(bool recordUndo);
  void removeSelection();
  /// The removal runs while the given tool is the document's; no "currentTool" pair.
  void removeSelectionForPreviousTool(std::int32_t tool);
  bool useUndoForSelection();
  bool fillSelectionWithForeColor();
  bool frameSelectionWithForeColor();
  bool highlightSelection();
  /// NO without a selection or when no colour free for transparency is found.
  bool makeSelectionTransparent();
  /// NO without a selection.
  bool clearSelectionContent();
  /// The selected pixels, lifted, for an interactive resize; the caller releases it.
  CGImageRef newImageForSelectionResizeContent();
  void finalizeResizeSelectionContentToRect(CGRect rect);
  void startSelectionContentMoving();
  bool moveSelectionContentToPoint(CGPoint point, bool eraseContent, bool withUndo);
  /// The ratio the rectangle tool keeps for the format kind; the zero size under any
  /// other tool or for a kind without a ratio.
  CGSize aspectRationForSelectionFormatKind(std::int64_t kind);

  // ---- Clipboard and drag data -------------------------------------------------------
  // Pasteboard forms are byte blocks; nullopt stands for a form not produced or not
  // given. Outputs given as null pointers are not asked for.
  using PasteboardData = std::optional<std::vector<std::uint8_t>>;
  /// The selection's forms: TIFF (uncompressed; soften adds the soft edge), the archived
  /// outline (only for a non-empty selection), the 32-byte rectangle (0, 0, w, h) of the
  /// selection or the image, the ICC profile, the 16-byte origin of the selection.
  bool getTIFFDataFromSelection(PasteboardData* tiff, PasteboardData* region, PasteboardData* rect,
                                PasteboardData* icc, bool soften, PasteboardData* position);
  /// The same with the document as PICT data.
  bool getTIFFDataFromSelectionAndPICT(PasteboardData* tiff, PasteboardData* region, PasteboardData* rect,
                                       PasteboardData* icc, PasteboardData* pict, bool soften,
                                       PasteboardData* position);
  /// The core's set with PNG: without a selection the outline is the whole image's,
  /// and the position is nil.
  bool getTIFFDataFromSelectionAndPNG(PasteboardData* tiff, PasteboardData* region, PasteboardData* rect,
                                      PasteboardData* icc, PasteboardData* png, bool soften,
                                      PasteboardData* position);
  /// The movie's current frame; NO and the output untouched without one.
  bool getTIFFDataFromMovie(PasteboardData* tiff);

  // The paste family: YES when the core pasted. Region and rectangle data come from other
  // programs too: a rectangle not of 32 bytes, a position not of 16 or a region that is no
  // path archive (or too large) counts as absent.
  bool copyImageData(const PasteboardDictionary& data, CGPoint point, bool isDrag, const PasteboardData& region,
                     const PasteboardData& rect, std::int64_t isLocal, const PasteboardData& icc);
  bool pasteImageData(const PasteboardDictionary& data, CGPoint point, const PasteboardData& region,
                      const PasteboardData& rect, const PasteboardData& icc);
  bool dragTIFFData(const std::vector<std::uint8_t>& tiff, CGPoint point, const PasteboardData& region,
                    const PasteboardData& rect, bool isLocal);
  /// At the stored paste position (or the copied selection's source position).
  bool copyImageDataOnPosition(const PasteboardDictionary& data, const PasteboardData& region,
                               const PasteboardData& rect);
  bool copyImageDataCentered(const PasteboardDictionary& data, const PasteboardData& region,
                             const PasteboardData& rect);
  bool copyImageDataTopCentered(const PasteboardDictionary& data, const PasteboardData& region,
                                const PasteboardData& rect);
  bool copyImageDataBottomCentered(const PasteboardDictionary& data, const PasteboardData& region,
                                   const PasteboardData& rect);
  bool copyImageDataLeftCentered(const PasteboardDictionary& data, const PasteboardData& region,
                                 const PasteboardData& rect);
  bool copyImageDataRightCentered(const PasteboardDictionary& data, const PasteboardData& region,
                                  const PasteboardData& rect);
  /// Kind 1 top left, 2 top right, 3 bottom left, 4 bottom right, 5 centred in the
  /// selection before the paste, 6 at the position data (else the rectangle's origin).
  bool copyImageDataWithKind(const PasteboardDictionary& data, const PasteboardData& region,
                             const PasteboardData& rect, std::int64_t kind, const PasteboardData& position);
  bool pasteImageDataOnPosition(const PasteboardDictionary& data, const PasteboardData& region,
                                const PasteboardData& rect);
  bool pasteImageDataCentered(const PasteboardDictionary& data, const PasteboardData& region,
                              const PasteboardData& rect);
  bool pasteImageDataTopCentered(const PasteboardDictionary& data, const PasteboardData& region,
                                 const PasteboardData& rect);
  bool pasteImageDataBottomCentered(const PasteboardDictionary& data, const PasteboardData& region,
                                    const PasteboardData& rect);
  bool pasteImageDataLeftCentered(const PasteboardDictionary& data, const PasteboardData& region,
                                  const PasteboardData& rect);
  bool pasteImageDataRightCentered(const PasteboardDictionary& data, const PasteboardData& region,
                                   const PasteboardData& rect);
  bool pasteImageDataTopLeft(const PasteboardDictionary& data, const PasteboardData& region,
                             const PasteboardData& rect);
  bool pasteImageDataTopRight(const PasteboardDictionary& data, const PasteboardData& region,
                              const PasteboardData& rect);
  bool pasteImageDataBottomLeft(const PasteboardDictionary& data, const PasteboardData& region,
                                const PasteboardData& rect);
  bool pasteImageDataBottomRight(const PasteboardDictionary& data, const PasteboardData& region,
                                 const PasteboardData& rect);
  bool pasteImageDataBackIntoCutOut(const PasteboardDictionary& data, const PasteboardData& region,
                                    const PasteboardData& rect);
  bool pasteImageDataAtSourceLocation(const PasteboardDictionary& data, const PasteboardData& region,
                                      const PasteboardData& rect, const PasteboardData& position);
  /// Kind 1 fills the selection keeping the proportions, any other stretches.
  bool pasteImageDataIntoSelection(const PasteboardDictionary& data, std::int64_t kind);
  /// The image (PNG or TIFF bytes) into the alpha channel, or the green channel, inside
  /// the region; the selection is removed first.
  bool copyTIFFDataIntoOpacifier(const std::vector<std::uint8_t>& data, const ODSelectionRegion* region);
  bool copyTIFFDataIntoGreenChannel(const std::vector<std::uint8_t>& data, const ODSelectionRegion* region);
  bool pasteTIFFDataIntoOpacifier(const std::vector<std::uint8_t>& data, const ODSelectionRegion* region);
  bool pasteTIFFDataIntoGreenChannel(const std::vector<std::uint8_t>& data, const ODSelectionRegion* region);

  // ---- Layers -----------------------------------------------------------------------
  // The to-many "layers": every change goes through the members below, which keep each
  // layer in the list observed once and pointing back to this model, and send indexed
  // notices of "layers". The first element is the top-most layer.
  bool isOneLayerImage();
  bool useLayers();
  /// Gives the one layer an opaque alpha and turns layer mode on. With another layer
  /// count it logs and changes nothing.
  void makeImageLayered();
  /// The way back from makeImageLayered for a picture left with one layer: layer mode
  /// off, and the alpha it gave the layer taken away again when removeAlpha is on. With
  /// another layer count, or layer mode off, nothing changes.
  void makeImagePlain(bool removeAlpha);
  std::uint64_t currentLayerIndex();
  /// An index at or beyond the count leaves the current layer as it is.
  void setCurrentLayerIndex(std::uint64_t index);
  std::shared_ptr<ODBitmapLayer> currentLayer();
  std::uint64_t countOfLayers();
  /// Observes the layers a reader put into the record after the model was made (and lets
  /// go of those no longer in it): a change of their look then repaints like any other.
  void observeListedLayers();
  std::shared_ptr<ODBitmapLayer> objectInLayersAtIndex(std::uint64_t index);
  ODLayerList layersAtIndexes(const std::vector<std::size_t>& indexes);
  void insertObjectInLayersAtIndex(const std::shared_ptr<ODBitmapLayer>& layer, std::size_t index);
  /// Indexes ascending, one per layer, as the layers stand in the list afterwards.
  void insertLayersAtIndexes(const ODLayerList& layers, const std::vector<std::size_t>& indexes);
  /// The current layer stays current where it moves to; when it leaves, the layer now at
  /// the first index removed (or the last) becomes current ("currentLayer" pair).
  void removeObjectFromLayersAtIndex(std::size_t index);
  void removeLayersAtIndexes(const std::vector<std::size_t>& indexes);
  void replaceObjectInLayersAtIndex(std::size_t index, const std::shared_ptr<ODBitmapLayer>& layer);
  void replaceLayersAtIndexes(const std::vector<std::size_t>& indexes, const ODLayerList& layers);
  /// The name itself when free, else "name 1", "name 2", ... (999 when all are taken).
  std::string findUniqueLayerNameForName(const std::string& name);
  // New layers, not inserted.
  std::shared_ptr<ODBitmapLayer> newBitmapLayer();
  std::shared_ptr<ODBitmapLayer> newBitmapLayerFromSelection();
  std::shared_ptr<ODBitmapLayer> newBitmapLayerFromLayers(const ODLayerList& layers);
  /// One undo step: each layer from its start point to its end point.
  void moveLayers(const ODLayerList& layers, const std::vector<CGPoint>& from, const std::vector<CGPoint>& to);
  /// Leaves one empty "Background Layer" (through the indexed members).
  void deleteLayers();
  void cropLayersToCanvas();
  void applyCurrentLayerGeomertyOriginalPosition(CGPoint original);
  /// Every layer as "<base> layer <n>.png" in the folder (never over an existing file);
  /// a failed write is logged.
  void exportAllLayersToURL(const std::string& folder);
  /// The current layer alone is visible, at (0, 0): its pixels are the composed image.
  bool canUseCurrentLayerImage();
  CGImageRef copyCurrentLayerImageWithAlpha(bool alpha, bool transparency, bool profile);
  /// A new context of the image size holding the current layer alone, with alpha, the
  /// document's transparent colour keyed out, without text objects; the caller releases it.
  CGContextRef createCurrentLayerImage();
  bool hasTextObjects();
  std::shared_ptr<ODTextList> textObjects();
  std::shared_ptr<ODText> editedText();
  void setEditedText(std::shared_ptr<ODText> text);
  std::int64_t getEditedTextIndex();
  void setEditedTextIndex(std::int64_t index);
  /// In layer mode through the current layer's placement; else the point itself.
  CGPoint imagePointToLayer(CGPoint point);
  CGPoint layerPointToImage(CGPoint point);
  /// Indexed notices of the key ("layers"): insertions, removals and replacements.
  Token addIndexedObserver(const std::string& key, ODKeyValueObservable::IndexedObserver observer) {
    return observers_.addIndexedObserver(key, std::move(observer));
  }

  // ---- Pages and film frames ---------------------------------------------------------
  bool isMultipageFile();
  bool isPDF();
  std::int64_t pageCount();
  /// Stored; nothing is sent.
  void setPageCount(std::int64_t count);
  std::int64_t currentPage();
  /// Reads the page from the file into the current layer; YES when it was read.
  bool silentSelectPage(std::int64_t page);
  /// The page replaces the layers only once it is read, keeping the display factors: a
  /// page that cannot be read leaves the image as it was. The "imageContext",
  /// "selectionShape" and "currentPage" pairs follow either way.
  bool selectPage(std::int64_t page);
  bool isFilmFile();
  bool isFilmWorksLikeGIF();
  std::int64_t currentFilmFrame();
  std::int64_t filmFrameCount();
  /// Seconds, in whole ticks of 1/60 s.
  double filmDurationBetweenFrames();
  /// Seconds, to the millisecond.
  double currentFilmFrameDelay();
  bool isFilmLoop();
  bool shouldCheckFilmBeforeChangingFrame();
  /// Never for frame 0.
  bool currentFilmFrameHasLocalColorTable();
  bool isCurrentFilmFrameTransparent();
  bool is3D();
  std::int64_t the3DMode();
  void setIs3D(bool flag);
  void set3DMode(std::int64_t mode);
  /// A negative index selects the last frame, one at or beyond the count frame 0.
  void silentDoFilmSelectFrame(std::int64_t index);
  void doFilmSelectFrame(std::int64_t index);
  void setFilmLoop(bool loop);
  void setCurrentFilmFrameDelay(double seconds, bool applyToAll);
  void setCurrentFilmFrameHasLocalColorTable(bool flag);
  void setCurrentFilmFrameTransparent(bool transparent, bool applyToAll);
  bool convertToGIFAnimation();
  void removeCurrentFilmFrame();
  /// NO when there is no frame store or it is full.
  bool insertPageFromBildPtr(ODDocumentData* other);
  void checkFrameSize();
  void moveFilmFrameFromIndex(std::uint64_t from, std::uint64_t to);
  /// A frame animation, and TIFF on the general pasteboard.
  bool canInsertFrameFromClipboard();
  /// The general pasteboard's picture as a new frame behind the current one, which it
  /// becomes (a still image first becomes a one-frame animation). A full frame store
  /// takes no further frame.
  void insertFrameFromClipboard();
  /// The frame's transparent colour; null when the film is no frame animation or the
  /// frame has none.
  std::shared_ptr<const ODColor> transparentColorForFilmFrame(std::int64_t index);
  /// The frame scaled into the size (keeping its proportions), labelled with its number
  /// (index + 1) in the top-left corner in the small system font times the scale
  /// factor; the caller releases it. Null for no frame animation.
  CGImageRef newImageForFilmFrame(std::int64_t index, CGSize size, double scaleFactor);
  /// The frames in reverse order, frame 0 shown. YES.
  bool doFilmInvertOrderOfFrames();

  // ---- Painting and colour picking ---------------------------------------------------
  // The image view's strokes: prepare at the mouse-down point, one call per segment while
  // dragging, finish at mouse-up. Stroke points are image pixels, converted into the
  // current layer's space here; picking points are image pixels as they are.
  /// Grows the current layer to the image first (refreshing when it grew), then starts
  /// the current tool's stroke.
  void preparePaintingForPoint(CGPoint point, bool antialias, double pressure);
  /// One segment; no refresh (the view redraws the rectangles it touched).
  void doPaintingForPoint(CGPoint from, CGPoint to, bool antialias, double pressure);
  /// Ends the stroke: the deferred refresh for the transparency tool, the film-frame
  /// refresh for the others, then the mask pair is brought in line.
  void finishPainting();
  /// The image rectangle the last press of the fill or the red eye changed (the whole
  /// picture may need showing anew when null: another tool, or a turned or scaled layer).
  CGRect lastPaintingChangedImageRect();
  /// What the current tool's click at the image point will do to the whole picture, put
  /// on `shown` (32-bit RGB, the picture as the view shows it, at screen resolution,
  /// covering `shownImageRect` of the image) without changing the document: the white
  /// point's correction, or the transparency tool's colour made clear. `clear` is what
  /// shows where the picture is clear (the chessboard, the same size as `shown`); it is
  /// drawn over. Where the picture's shown colours are not its own (CMYK inks shown
  /// converted; 16-bit, reduced or composed pictures, whose shown pixels seldom have the
  /// exact colour made clear) the effect is worked out on the layers' own samples
  /// nearest to the shown pixels. False for a tool whose click changes a small region or
  /// nothing, a picture whose layers are placed so that this cannot be done, or nothing
  /// shown that changes (`shown` then holds nothing new). Without `shown`, whether the
  /// click has such an effect that can be shown.
  bool previewWholePictureClick(CGPoint point, CGContextRef shown, CGContextRef clear, CGRect shownImageRect);
  void prepareBrushPaintingForPoint(CGPoint point, double pressure);
  /// Dabs along the segment at the brush's spacing, continuing the previous segment's
  /// left-over distance; answers the new one. *stampDrawn tells whether a dab was placed.
  double doBrushPaintingForPoint(CGPoint from, CGPoint to, double leftOver, bool* stampDrawn, double pressure);
  /// One undo step for the stroke, the brush overlay merged into the layer.
  void finishBrushPainting();
  /// The ready-to-draw pixel under the point, calibrated RGB, alpha 1; black when there
  /// is no ready-to-draw image.
  std::shared_ptr<const ODColor> getColorAtPoint(CGPoint point);
  /// The same, and the palette index of an 8-bit image (0 otherwise).
  std::shared_ptr<const ODColor> getColorAndIndexAtPoint(CGPoint point, std::int64_t* paletteIndex);
  /// "rgb:r,g,b", or "rgba:r,g,b,a" with the alpha-context value when the image has
  /// alpha; 8-bit values, or 16-bit ones for an image of 16 bits per component.
  std::string getColorStringAtPoint(CGPoint point);
  /// The current layer's pixels of the colour under the point: count and share in percent.
  void countColorUsageForPoint(CGPoint point, std::int64_t* pixels, double* percent);
  /// Entry i is 1 when the 8-bit current layer uses palette index i (all 0 at other depths).
  void getUsedColorArray(std::uint8_t used[256]);
  /// The eyedropper: the averaged colour becomes the foreground colour, or the
  /// background colour with the Command (Ctrl) key held.
  void pickColorForPoint(CGPoint point);
  /// Fills measurement slot 0, then 1, then 0 again; the slot filled and its colour.
  void pickColorForColorMeasurement(CGPoint point, std::int64_t* slot, RGBColor* colour);
  /// The brightness and colour differences of the two measurement slots.
  void measureTwoColors(double* brightnessDifference, double* colourDifference);

  // ---- Undo and redo of the core's steps ---------------------------------------------
  /// Saves the present state as the opposite step, registers it first, then restores.
  void restoreFromState(const std::shared_ptr<ODUndoStateObject>& state);
  /// Restores and sends what the restore changed: the refresh when the image changed,
  /// "currentTool", "selectionShape", "displayXFactor" when those changed.
  void restoreWithState(const std::shared_ptr<ODUndoStateObject>& state);

  // ---- Live adjustments ----------------------------------------------------------------
  // The pending values of the adjustments panel (neutral: 100; sharpness, shadows and
  // highlights 0). A setter sends its key's pair only when the value changes, and does
  // not refresh: the window reloads the view on the notice.
  std::int64_t adjustBrightness();
  void setAdjustBrightness(std::int64_t value);
  std::int64_t adjustContrast();
  void setAdjustContrast(std::int64_t value);
  std::int64_t adjustSaturation();
  void setAdjustSaturation(std::int64_t value);
  std::int64_t adjustGamma();
  void setAdjustGamma(std::int64_t value);
  std::int64_t adjustSharpness();
  void setAdjustSharpness(std::int64_t value);
  std::int64_t adjustLevels();
  void setAdjustLevels(std::int64_t value);
  std::int64_t adjustRotate();
  void setAdjustRotate(std::int64_t value);
  double adjustShadows();
  void setAdjustShadows(double value);
  double adjustHighlights();
  void setAdjustHighlights(double value);
  bool showGridWhileAdjustRotate();
  void setShowGridWhileAdjustRotate(bool show);
  /// The one "Adjust" step of an apply, the depth raised to 32 or 64 bits, then the
  /// "imageColorSpace" pair.
  void prepareToAdjust();
  // The in-place adjustments of an apply: no undo step of their own, then the refresh.
  bool adjustColorsByBrightness(std::int64_t brightnessRed, std::int64_t brightnessGreen,
                                std::int64_t brightnessBlue, std::int64_t contrastRed, std::int64_t contrastGreen,
                                std::int64_t contrastBlue, std::int64_t saturation, std::int64_t hueRed,
                                std::int64_t hueGreen, std::int64_t hueBlue);
  bool adjustColorsByGamma(std::int64_t gamma);
  bool adjustColorsBySharpness(std::int64_t strength);
  bool adjustColorsByLevels(std::int64_t gamma);
  /// NO, changing nothing, for a NaN or an infinite amount.
  bool adjustColorsByShadows(double shadows, double highlights);
  bool adjustColorsByRotate(std::int64_t rotation);
  /// Refreshes only when it cropped.
  bool adjustColorsDoAutoCrop(std::int64_t rotation);
  /// Worker thread: its own "Median" step, the refresh queued for the main thread.
  bool adjustColorsByMedian(std::int64_t radius, ProgressCallback callback, void* callbackContext);

  /// True while a worker member (median, unsharp mask, edge sharpening, local contrast,
  /// unskew) changes the record. Meanwhile every other forwarding member refuses: it
  /// calls nothing and answers NO (or nothing); the window locks itself by it.
  bool isBusy() const { return _busy.load(); }

  // ---- Effects and filters ---------------------------------------------------------------
  // Each runs one core entry (which records its step) and refreshes; the BOOL members
  // answer YES when the entry did. Worker members queue their refresh for the main thread.
  bool applyDespeckle(double size, double threshold);
  bool applyAddNoise(double amount);
  bool applyLensCorrection();
  bool applyVignettingCorrection();
  bool applyFreeze();
  bool applyAtmosphere();
  bool applyTermographic();
  bool applyFishEye();
  bool applyFourColor();
  bool applyAverage();
  bool applyGradientIntensity();
  bool applyEdges();
  bool applyUnsharpMaskWithRadius(double radius, double amount, std::int64_t threshold, ProgressCallback callback,
                                  void* callbackContext);
  bool applySharpenEdges(std::int64_t strength, bool normalMethod, ProgressCallback callback, void* callbackContext);
  bool applyEnhanceLocalContrastWithRadius(double radius, double amount, ProgressCallback callback,
                                           void* callbackContext);
  /// The 3 x 3 kernel row by row; the history is cleared, then one "Filter" step.
  bool applyUserDefinedFilterForMatrix(const std::int64_t matrix[9]);
  /// Counts from "ODEffectsRepeatX" and "ODEffectsRepeatY".
  void applyEffectsRepeat();
  /// The mask file (a "file://" URL) laid on the picture where maskRect lies relative to
  /// imageRect (a preview's rectangles), with undo; false, the picture unchanged, when the
  /// URL names no file or the mask does not load.
  bool applyEdgeFromURL(const std::string& url, CGRect maskRect, CGRect imageRect);
  void applyOverlayGridWithWidth(std::int64_t spacing, std::int64_t lineWidth, RGBColor colour);
  /// index from 0 in the loaded matrix filters.
  void performMatrixPluginFilterWithIndex(std::int64_t index);
  /// Whether pixels changed; the refresh always.
  bool redEye();
  /// Image coordinates. YES, the refresh and the "selectionShape" pair.
  bool applyRedEyeProWithStartPoint(CGPoint start, CGPoint finish);
  void applyRotationWithAngle(double degrees);
  /// Worker thread. At most 10 points are kept; a coordinate beyond 16 bits is refused
  /// before anything is recorded. A count of 0 does nothing at all. False when the
  /// picture was left unchanged (points refused, or no unskew through them).
  bool applyUnskewWithPoints(const CGPoint* points, std::int64_t count, ProgressCallback callback,
                             void* callbackContext);
  void applyCoreImageFilterWithCGImage(CGImageRef image, bool withUndo);
  void applyCoreImageFilterWithInputImage(CGImageRef input, CGImageRef output, bool useInputImageAsBackground,
                                          bool withUndo);

  // ---- Tone and colour corrections --------------------------------------------------------
  void applyColorBalanceShadowCR(double shadowCR, double shadowMG, double shadowYB, double midCR, double midMG,
                                 double midYB, double highCR, double highMG, double highYB, bool preserveLuminosity);
  void applyColorBalance();
  void applyHighlights(double highlights, double shadows);
  /// White correction from a colour of components 0 to 1, with the white-point kind of
  /// "ODWhitePointKind" (0 the colour becomes white, 1 a neutral grey).
  void applyWhiteCorrectionWithColor(double red, double green, double blue);
  /// The set's active effects with non-default settings, in set order, each through
  /// the member above for its kind (one undo step and refresh each); with types only
  /// the effects of those type numbers.
  void applyImageEffects(const ODImageEffects& effects, const std::set<unsigned>* types = nullptr);
  void applyChangeColorUsage();
  void applyEqualizer();
  void applyRedCurve(const std::vector<CGPoint>& red, const std::vector<CGPoint>& green,
                     const std::vector<CGPoint>& blue);
  void applyCurves();
  bool applyBrightnessContrastHueByBrightnessRed(std::int64_t brightnessRed, std::int64_t brightnessGreen,
                                                 std::int64_t brightnessBlue, std::int64_t contrastRed,
                                                 std::int64_t contrastGreen, std::int64_t contrastBlue,
                                                 std::int64_t saturation, std::int64_t hueRed, std::int64_t hueGreen,
                                                 std::int64_t hueBlue);
  /// Black and white; a single-layer picture without a selection becomes 8-bit grey.
  bool applyThreshold(std::int64_t threshold);
  /// NO, nothing done, for exactly 1.
  bool applyGamma(double gamma);
  void applyBrightnessWithCurve(std::int64_t strength);
  void applyBrightness(std::int64_t strength, const std::vector<CGPoint>& curve);
  void applyCenterBrightnessCorrection();
  bool applyTemperature();
  bool invertComponent(std::int64_t which);
  bool shiftChannel(std::int64_t direction);
  void performReduceToPaletteWithPath(const std::string& path);
  void applyEffectsRemoveBlueChannel();
  bool velcronApplied();
  void applyVelcron();
  void applyCustomVelcron(VelcronParms* parms);
  void applyCustomVelcron(VelcronParms* parms, VelcronParms* parms2);
  void applyMordane(MordaneRec* rec);
  /// On a GIF-like film with "appliesLevelsForAllFrames": every frame, the current frame
  /// selected again afterwards.
  void applyLevelsWithLow(std::int64_t low, double medium, std::int64_t high, std::int64_t outLow,
                          std::int64_t outHigh);
  // Queries: histograms one at a time per image.
  void calculateFullHistogram(std::int32_t luminance[256], std::int32_t red[256], std::int32_t green[256],
                              std::int32_t blue[256]);
  void calculateFullHistogramLV(std::int32_t luminance[256], std::int32_t red[256], std::int32_t green[256],
                                std::int32_t blue[256]);
  void calculateAutoLevels(const std::int32_t histogram[256], std::int64_t* low, std::int64_t* high,
                           std::int64_t pixelsCount);
  void calculateAutoWhiteLevels(const std::int32_t histogram[256], std::int64_t* low, std::int64_t* high,
                                std::int64_t pixelsCount);
  void calculateAutoBlackLevels(const std::int32_t histogram[256], std::int64_t* low, std::int64_t* high,
                                std::int64_t pixelsCount);
  bool getLastLevels(std::int64_t* low, double* medium, std::int64_t* high, std::int64_t* outLow,
                     std::int64_t* outHigh);

  // ---- Channels, alpha and stereo ---------------------------------------------------------
  void applyEffectsConvertAnimationToFilmstrip();
  void applyEffectsConvertAnimationToRGB();
  void applyEffectsConvert2ImagesToSideBySide();
  void applyEffectsConvertTo1080pFramePacking();
  void applyEffectsConvertToInterleaved(bool to1080p);
  void applyEffectsConvertToHSBS();
  void applyEffectsSwapLeftAndRightImage();
  void applyEffectsAnaglyphRedCyan();
  void applyEffectsAnaglyphRedBlue();
  bool addRemoveOpacifier();
  bool opacifierToPicture();
  bool createAlphaFromTransparency();
  void createAlphaFromEmbeddedPath(std::int64_t index);
  bool createAlphaFromSelection();
  void premultipliedToNonPremultiplied(bool withUndo);
  void nonPremultipliedToPremultiplied(bool withUndo);
  bool flattenOpacifier();
  bool invertOpacifier();
  void channelsSplitIntoSameWindow(std::int64_t channel);
  void channelsJoin();
  /// A kind other than 0 to 2 records the step and changes no pixel.
  void channelsSwapWithKind(std::int64_t kind);
  void channelsOptimizeBlue();
  void channelsMoveImageGraysIntoRedChannel();

  // ---- Plug-ins, measurement, text and colour profiles ------------------------------------
  void showPhotoshopPluginFilterByMenuCommandID(std::int64_t command, bool altPressed);
  void showPhotoshopPluginExportByMenuCommandID(std::int64_t command, bool altPressed);
  std::shared_ptr<QTMovie> movie();
  /// A movie of the animation's frames, its file in the private temporary folder and
  /// removed with it; none for a still image or a film of one frame.
  std::shared_ptr<QTMovie> movieFromAnimation();
  /// The EXIF lines ("name\t: value\r") on the general pasteboard, which is cleared first.
  void copyEXIFAsTextToClipboard();
  std::int32_t caliperRuleUnit();
  void setCaliperRuleUnit(std::int32_t unit);
  double caliperRuleUserUnitScale();
  void setCaliperRuleUserUnitScale(double scale);
  /// Minimum, maximum and mean luminance of the rectangle (image coordinates), clipped
  /// to the layer; the mean over the pixels counted (0 for none). Null outputs are skipped.
  void getMin(std::uint64_t* minimum, std::uint64_t* maximum, double* mean, CGRect rect);
  /// Into the current layer (rectangle in image coordinates, angle in radians): with
  /// undo first the "Text" step; the alpha takes the text in black. Then the refresh.
  void drawText(const AttributedString& text, CGRect rect, double angle, bool withUndo, bool antialias);
  bool canChangeColorProfile();
  /// The profile in use when it opens, its description into *name (set empty first);
  /// empty otherwise.
  std::string colorProfileURLWithName(std::string* name);
  void setColorProfileUrl(const std::string& url);
  /// The QR codes of the image in an alert: one (a well-formed http or https address
  /// gets "Open in Web Browser" when it is http), several joined, or none (NO).
  bool applyFindQRCode();

 protected:
  ODImageDocumentDataBridge() = default;

 private:
  /// Wiring once the document data is in place: the back reference, the layer list.
  void wire();
  /// Runs a GPS writer on the EXIF record and, when it succeeds, stores the record (which
  /// it may have made anew) into the document with the "exifDataPtr" notices.
  bool storeWrittenGPS(const std::function<bool(EXIFStructRec**)>& write);
  void finishForwarding(const ODForwarding& steps);
  /// The pixels a picture's transparent colour (a key, no alpha) matched before the
  /// outermost forwarding member's core call, and what its values were.
  struct KeyedPixels;
  std::shared_ptr<KeyedPixels> watchTransparentColour();
  /// After the call: when the values changed (not only their places: a turn, a mirror), the
  /// key would name other pixels now, so the pixels it matched become the picture's alpha
  /// (a grey picture becomes colour of its bits to hold it) and the key goes.
  void settleTransparentColour(const std::shared_ptr<KeyedPixels>& before);
  int _forwardDepth = 0;
  /// True when this call must be refused because a worker member owns the record.
  bool refusesChange() const;
  /// A worker member: busy while the core call runs, then the refresh queued for the
  /// main thread when it answered 1. NO without running while busy already.
  template <class CoreCall>
  bool runOnWorker(CoreCall&& core);
  std::atomic<bool> _busy{false};
  std::atomic<std::thread::id> _busyThread{};
  std::mutex _histogramLock;
  void tell(const std::string& key, KeyValueChange change);
  /// Runs a restore and sends the signals of what it changed.
  void restoreSignalling(const std::function<void()>& restore);
  /// After a turn or trim: the selection's outline and the zoom shown are read again.
  void sendSelectionGeometryPairs();
  /// Before a stroke: the current layer grown to the image, with the synchronous refresh
  /// when it grew.
  void extendLayerBeforeStroke();
  /// After a stroke: the layer's cached preview dropped and the mask pair brought in line.
  void settleAfterStroke();
  // The paste family's shared steps: the former selection removed and the pasted forms
  // read; then the core's paste and, on success, the tool, refresh and outline notice.
  struct PasteRequest;
  PasteRequest pasteRequest(const PasteboardDictionary& data, const PasteboardData& region,
                            const PasteboardData& rect);
  bool performPaste(const PasteRequest& request);
  /// Horizontal 1 left, 2 centre, 3 right; vertical 1 top, 2 centre, 3 bottom; with codes
  /// the core also gets them to place by the pasted image's own size.
  bool pasteAligned(const PasteboardDictionary& data, const PasteboardData& region, const PasteboardData& rect,
                    int horizontal, int vertical, bool codes);

  // Layer observation: the tokens of each observed layer, and the name a layer had at
  // its will-change of "name".
  void registerObserversForLayer(const std::shared_ptr<ODBitmapLayer>& layer);
  void unregisterObserversForLayer(ODBitmapLayer* layer);
  void layerValueChanged(ODBitmapLayer* layer, const std::string& key, KeyValueChange change);
  /// The removal half shared by the remove and replace members: observers off, back
  /// reference and stamp layer cleared.
  void releaseLeavingLayer(const std::shared_ptr<ODBitmapLayer>& layer);
  void adoptLayer(const std::shared_ptr<ODBitmapLayer>& layer);
  struct LayerObservation {
    std::weak_ptr<ODBitmapLayer> layer;
    std::vector<ODKeyValueObservable::Token> tokens;
  };
  std::map<const ODBitmapLayer*, LayerObservation> _layerObservations;
  std::map<const ODBitmapLayer*, std::string> _layerOldNames;

  std::weak_ptr<ODUndoManaging> _undoManager;
  class UndoAdapter final : public ODUndoManaging {
   public:
    explicit UndoAdapter(ODImageDocumentDataBridge* owner) : owner_(owner) {}
    bool isUndoing() const override { return call(&ODUndoManaging::isUndoing, false); }
    bool isRedoing() const override { return call(&ODUndoManaging::isRedoing, false); }
    int groupingLevel() const override { return call(&ODUndoManaging::groupingLevel, 0); }
    void endUndoGrouping() override { if (auto t = target()) t->endUndoGrouping(); }
    void removeAllActions() override { if (auto t = target()) t->removeAllActions(); }
    void registerUndo(std::function<void()> action) override;
    void setActionName(const std::string& name) override { if (auto t = target()) t->setActionName(name); }
    void setActionIsDiscardable(bool d) override { if (auto t = target()) t->setActionIsDiscardable(d); }
    int levelsOfUndo() const override { return call(&ODUndoManaging::levelsOfUndo, 0); }
    void setLevelsOfUndo(int levels) override { if (auto t = target()) t->setLevelsOfUndo(levels); }

   private:
    std::shared_ptr<ODUndoManaging> target() const { return owner_->_undoManager.lock(); }
    template <class R>
    R call(R (ODUndoManaging::*member)() const, R none) const {
      auto t = target();
      return t ? ((*t).*member)() : none;
    }
    ODImageDocumentDataBridge* owner_;
  };
  UndoAdapter _undoAdapter{this};
  std::shared_ptr<ODDocumentData> _docData;
  std::string openNotice_;
  std::weak_ptr<ODImageDocumentDataBridge> _masterDocumentData;
  std::weak_ptr<ODImageDocumentDataBridge> _childMaskDocumentData;
  ODKeyValueObservable observers_;
};

template <class CoreCall>
bool ODImageDocumentDataBridge::runOnWorker(CoreCall&& core) {
  bool expected = false;
  if (!_busy.compare_exchange_strong(expected, true)) return false;
  _busyThread.store(std::this_thread::get_id());
  int answer = 0;
  {
    struct Idle {
      ODImageDocumentDataBridge* bridge;
      ~Idle() {
        bridge->_busyThread.store(std::thread::id());
        bridge->_busy.store(false);
      }
    } idle{this};
    struct Settle {
      ODImageDocumentDataBridge* bridge;
      std::shared_ptr<KeyedPixels> keyed;
      ~Settle() { bridge->settleTransparentColour(keyed); }
    } settle{this, watchTransparentColour()};
    answer = int(std::forward<CoreCall>(core)(sharedContext(), _docData.get()));
  }
  if (answer != 1) return false;
  updateImageContext();
  return true;
}

}  // namespace od
