/*
 * Keeps the values an information palette displays in step with one image and two observed
 * preferences, and announces changes by key. setDocumentData switches images: it moves the
 * observers, drops the cached metadata texts and refills the comment and the GPS preview. Later
 * changes of the image arrive in documentDataDidChange, which treats the comment and the EXIF data
 * separately and otherwise refreshes the information keys as a group. The image is held weakly, so
 * each reader locks it first and falls back to an empty value when it is gone.
 */
#include "Views/Palettes/ODInfoPaletteState.h"

#include <algorithm>

#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Metadata/Utilities/ODExifHelper.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"

namespace od {

std::string ODInfoPaletteState::headerTitleForTag(int tag) {
  static const char* const titles[] = {"Image", "EXIF", "XMP", "EXIFTool", "Comment", "Map"};
  // Tags start at 1 and the array at 0, so tag 2 reads titles[1], "EXIF". The range test comes
  // first and keeps tags such as 0 or 7 from indexing outside the array.
  return tag >= 1 && tag <= 6 ? titles[tag - 1] : "";
}

std::string ODInfoPaletteState::tabIdentifierForTag(int tag) {
  static const char* const identifiers[] = {"image", "EXIF", "XMP", "EXIFTool", "comment", "Map"};
  return tag >= 1 && tag <= 6 ? identifiers[tag - 1] : "";
}

const std::vector<std::string>& ODInfoPaletteState::keyPathsForUserDefaults() {
  static const std::vector<std::string> keys{"measurementUnits"};
  return keys;
}

const std::vector<std::string>& ODInfoPaletteState::keyPathsForDocumentData() {
  // Each key gets its own observer. documentDataDidChange has branches for "comment" and
  // "exifDataPtr"; the others simply lead to allKeysChange.
  static const std::vector<std::string> keys{"selectionShape", "imageXDpi",    "imageYDpi", "imageColorSpace",
                                             "imageWidth",     "imageHeight",  "imageContext", "comment",
                                             "currentPage",    "exifDataPtr",
                                             // a save: the file's length
                                             "fileLength"};
  return keys;
}

const std::vector<std::string>& ODInfoPaletteState::informationKeys() {
  // The order is tied to the infoKeys table in valueForKey, which is read by position: a key added
  // or moved here needs the same change there.
  static const std::vector<std::string> keys{"size",        "resolution", "colors",       "profile",
                                             "frames",      "memoryUsage", "fileFormat",  "fileLength",
                                             "compression", "requiredTime", "hasSpotlightComment",
                                             "spotlightComment"};
  return keys;
}

ODInfoPaletteState::ODInfoPaletteState() { registerObserversForUserDefaults(); }

ODInfoPaletteState::~ODInfoPaletteState() {
  // The observer callbacks capture this, so they must be gone before the object is.
  unregisterObserversForDocumentData();
  unregisterObserversForUserDefaults();
}

// ---- observers ----------------------------------------------------------------------

void ODInfoPaletteState::registerObserversForUserDefaults() {
  // Without the shared object unitsToken_ stays 0, which unregistering reads as "not registered".
  if (ODUserDefaultsBridge* shared = ODUserDefaultsBridge::sharedUserDefaults())
    unitsToken_ = shared->addObserver("measurementUnits", [this](const std::string&, KeyValueChange change) {
      // Observers hear both willChange and didChange; reacting to the second alone means the texts
      // are read with the new unit.
      if (change == KeyValueChange::didChange) allKeysChange();
    });
  UserDefaults& standard = UserDefaults::standardUserDefaults();
  // Without a map, "ODMapKitEnabled" and "ODMapShowLocation" change nothing shown.
  defaultsTokens_.push_back(
      addUserDefaultsObserver(standard, "ODUnitOfFileAndMemorySizes", [this](const std::string&) { allKeysChange(); }));
}

void ODInfoPaletteState::unregisterObserversForUserDefaults() {
  if (unitsToken_)
    if (ODUserDefaultsBridge* shared = ODUserDefaultsBridge::sharedUserDefaults()) shared->removeObserver(unitsToken_);
  // Clearing the tokens makes a second call do nothing, as happens when the destructor runs after
  // prepareToTerminate.
  unitsToken_ = 0;
  for (std::uint64_t token : defaultsTokens_) removeUserDefaultsObserver(token);
  defaultsTokens_.clear();
}

void ODInfoPaletteState::registerObserversForDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  if (!data) return;
  for (const std::string& key : keyPathsForDocumentData())
    documentTokens_.push_back(data->addObserver(key, [this](const std::string& k, KeyValueChange change) {
      if (change == KeyValueChange::didChange) documentDataDidChange(k);
    }));
}

void ODInfoPaletteState::unregisterObserversForDocumentData() {
  // When the image no longer exists there is nothing to remove the observers from, and forgetting
  // the tokens is enough.
  if (auto data = documentData_.lock())
    for (Token token : documentTokens_) data->removeObserver(token);
  documentTokens_.clear();
}

void ODInfoPaletteState::documentDataDidChange(const std::string& key) {
  auto data = documentData_.lock();
  if (!data) return;
  // A comment set by textDidChange skips this branch, so typing neither changes the page nor
  // rewrites the text being edited. Either way control goes on to allKeysChange.
  if (key == "comment" && !settingComment_) {
    selectTab(kComment);
    setCommentText(data->comment().value_or(""), true);
  } else if (key == "exifDataPtr") {
    // New EXIF data: the EXIF texts and the position, read again once.
    data->invalidateEXIFToolInfo();
    // The cached texts are dropped between the two notices, so that an observer reading on
    // didChange builds them from the new data.
    willChangeValueForKey("EXIF");
    willChangeValueForKey("EXIFToolInfo");
    dropMetadataTexts();
    didChangeValueForKey("EXIF");
    didChangeValueForKey("EXIFToolInfo");
    updateGPSView();
    // Leaves before allKeysChange: new EXIF data does not announce the information keys.
    return;
  }
  allKeysChange();
}

void ODInfoPaletteState::willChangeValueForAllKeys() {
  for (const std::string& key : informationKeys()) willChangeValueForKey(key);
}

void ODInfoPaletteState::didChangeValueForAllKeys() {
  for (const std::string& key : informationKeys()) didChangeValueForKey(key);
}

// Sends both notices after the fact, as a signal to read again; a value read on willChange is
// already the new one.
void ODInfoPaletteState::allKeysChange() {
  willChangeValueForAllKeys();
  didChangeValueForAllKeys();
}

// ---- the image ------------------------------------------------------------------------

void ODInfoPaletteState::setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  // Setting the same image again must stop here, or it would discard the cached texts and refill
  // the comment for nothing.
  if (data == documentData_.lock()) {
    if (!data) documentTokens_.clear();  // an image that closed leaves nothing to observe
    return;
  }
  willChangeValueForAllKeys();
  for (const char* key : {"EXIF", "XMP", "EXIFToolInfo"}) willChangeValueForKey(key);
  // Has to run before documentData_ is reassigned, because it finds the old image through that
  // pointer. Afterwards the old tokens would be passed to the new image.
  unregisterObserversForDocumentData();
  documentData_ = data;
  dropMetadataTexts();
  registerObserversForDocumentData(data);
  didChangeValueForAllKeys();
  for (const char* key : {"EXIF", "XMP", "EXIFToolInfo"}) didChangeValueForKey(key);
  // The comment and the preview send their own notices, so they stay outside the group above. The
  // view is not asked to scroll to the end for a comment that merely came with the image.
  setCommentText(data ? data->comment().value_or("") : std::string(), false);
  updateGPSView();
}

std::string ODInfoPaletteState::info(int key) const {
  auto data = documentData_.lock();
  return data ? data->infoForKey(key) : std::string();
}

bool ODInfoPaletteState::hasSpotlightComment() const {
  auto data = documentData_.lock();
  return data && data->hasSpotlightComment();
}

std::string ODInfoPaletteState::valueForKey(const std::string& key) const {
  const auto& keys = informationKeys();
  // Parallel to informationKeys(): "profile" is at index 3 and gives 11, "spotlightComment" at
  // index 11 gives 10. The 0 at index 10 marks "hasSpotlightComment", which is a flag and not a
  // text from info().
  static const int infoKeys[] = {1, 2, 3, 11, 4, 5, 6, 7, 8, 9, 0, 10};
  const auto it = std::find(keys.begin(), keys.end(), key);
  if (it == keys.end()) return {};
  const int k = infoKeys[it - keys.begin()];
  if (k == 0) return hasSpotlightComment() ? "1" : "";
  return info(k);
}

// Nothing is read here; the next call of EXIF() or EXIFToolInfo() rebuilds its text. References
// those methods returned earlier become invalid.
void ODInfoPaletteState::dropMetadataTexts() {
  exif_.reset();
  exifTool_.reset();
}

// Fills the mutable cache on first use. The empty text for "no image" is cached as well, until
// dropMetadataTexts clears it.
const AttributedString& ODInfoPaletteState::EXIF() const {
  if (!exif_) {
    auto data = documentData_.lock();
    exif_ = data ? ODExifHelper::exifInfoFromDictionary(ODExifHelper::exifInfoFromData(data->docData().get()))
                 : AttributedString();
  }
  return *exif_;
}

const AttributedString& ODInfoPaletteState::EXIFToolInfo() const {
  if (!exifTool_) {
    auto data = documentData_.lock();
    exifTool_ = data ? ODExifHelper::exifInfoFromDictionary(ODExifHelper::exifToolInfoFromData(data->docData().get()))
                     : AttributedString();
  }
  return *exifTool_;
}

std::optional<std::string> ODInfoPaletteState::XMP() const {
  auto data = documentData_.lock();
  return data ? data->XMP() : std::nullopt;
}

// ---- pages and the comment ------------------------------------------------------------

void ODInfoPaletteState::selectTab(int tag) {
  if (tag < kImage || tag > kMap || tag == selectedTag_) return;
  willChangeValueForKey("selectedTag");
  selectedTag_ = tag;
  didChangeValueForKey("selectedTag");
}

// Sends the notices even for an unchanged text, since toEnd may differ. The flag is set before
// didChange so that an observer finds both values up to date.
void ODInfoPaletteState::setCommentText(std::string text, bool toEnd) {
  willChangeValueForKey("commentText");
  commentText_ = std::move(text);
  scrollCommentToEnd_ = toEnd;
  didChangeValueForKey("commentText");
}

void ODInfoPaletteState::textDidChange(const std::string& text) {
  auto data = documentData_.lock();
  if (!data) return;
  const std::optional<std::string> old = data->comment();
  // A missing comment equals an empty text, so clearing an already empty field adds no undo step.
  if (old.value_or("") == text) return;
  // Assigned directly and not through setCommentText, whose notices would make the view rewrite
  // what the user is typing.
  commentText_ = text;
  // The flag must enclose setComment, because the resulting change notice comes back to
  // documentDataDidChange during that call.
  settingComment_ = true;
  data->setComment(text);
  settingComment_ = false;
  // The typing is undone with the image.
  if (ODUndoManaging* undo = data->undoManager()) {
    // The undo step holds the image weakly and does not use this, so it neither keeps a closed
    // image alive nor depends on the palette. As settingComment_ is false when it runs, a palette
    // showing the image treats the restored comment as one from elsewhere and selects the comment
    // page.
    std::weak_ptr<ODImageDocumentDataBridge> weak = data;
    undo->registerUndo([weak, old] {
      if (auto d = weak.lock()) d->setComment(old);
    });
  }
}

// ---- the position ---------------------------------------------------------------------

void ODInfoPaletteState::updateGPSView() {
  // Starts from the defaults, so an image without a position, or no image, clears the previous
  // values.
  GPSPreview next;
  if (auto data = documentData_.lock()) {
    if (data->isGPSAvailable()) {
      next.hasGPSCoordinate =
          data->getGPSLatitude(&next.latitude, &next.longitude, &next.direction1, &next.direction2);
    }
    if (data->isLocationDataAvailable()) {
      next.hasLocation = true;
      next.location = data->getLocationData();
    }
  }
  // Compares the whole preview, location text included; equal values send no notice.
  if (next == gps_) return;
  willChangeValueForKey("GPSPreview");
  gps_ = next;
  didChangeValueForKey("GPSPreview");
}

void ODInfoPaletteState::showGPSPositionForView() {
  auto data = documentData_.lock();
  if (data && data->isGPSAvailable()) data->showInGoogleMaps();
}

std::optional<CGPoint> ODInfoPaletteState::toolboxTopLeft(CGPoint p, double paletteHeight,
                                                          const std::vector<CGRect>& screens) {
  if (!UserDefaults::standardUserDefaults().boolForKey("ODInfoFollowMainWindow")) return std::nullopt;
  // The union starts from a rectangle at the origin, so that point is always part of it. With one
  // screen from y 40 to 740 it spans 0 to 740: for p.y 200 and height 300 the bottom would be at
  // -100, and the result is y 300.
  CGRect all = CGRectZero;
  for (const CGRect& s : screens) all = CGRectUnion(all, s);
  if (CGRectContainsPoint(all, CGPointMake(p.x, p.y - paletteHeight))) return p;
  return CGPointMake(p.x, CGRectGetMinY(all) + paletteHeight);
}

std::optional<CGPoint> ODInfoPaletteState::paletteTopLeftBesideWindow(CGRect window, CGSize palette,
                                                                      const std::vector<CGRect>& screens) {
  // A window manager's border may put a frame a few points past the screen's edge.
  const auto fits = [&](CGRect r) {
    // The palette must fit whole on a single screen, enlarged by 8 points on each side; spanning
    // two screens does not count.
    for (const CGRect& s : screens)
      if (CGRectContainsRect(CGRectInset(s, -8, -8), r)) return true;
    return false;
  };
  // With y up, origin.y is the window's lower edge. For a 200 x 300 palette on a screen 1000 wide,
  // a window at (600, 100) of 300 x 600 has no room below (bottom at -204) or on the right (904 +
  // 200), so the left candidate (396, 700) is taken.
  const CGPoint below = CGPointMake(window.origin.x, window.origin.y - 4);
  const double top = CGRectGetMaxY(window);
  const CGPoint candidates[] = {below, CGPointMake(CGRectGetMaxX(window) + 4, top),
                                CGPointMake(window.origin.x - 4 - palette.width, top)};
  for (const CGPoint& p : candidates)
    if (fits(CGRectMake(p.x, p.y - palette.height, palette.width, palette.height))) return p;
  // Beside it there is no room either: a window of the whole screen.
  CGRect all = CGRectZero;
  for (const CGRect& s : screens) all = CGRectUnion(all, s);
  // Keeps the window's left edge and may cover the window. This last resort means the function
  // returns a position in every case.
  return CGPointMake(below.x, CGRectGetMinY(all) + palette.height);
}

void ODInfoPaletteState::prepareToTerminate() {
  setDocumentData(nullptr);
  unregisterObserversForUserDefaults();
}

}  // namespace od
