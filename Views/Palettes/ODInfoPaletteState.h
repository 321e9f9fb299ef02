// The rules of the information palette without a toolkit: which image it shows (held
// weakly), the texts of its pages read from the image's document data, the page shown,
// the comment the user edits, the GPS preview's values and where the palette hangs
// under the main window. The palette's widgets observe it by key ("size" ... "EXIF",
// "XMP", "EXIFToolInfo", "selectedTag", "commentText", "GPSPreview") and forward the
// user's clicks and typing to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Platform/Foundation/AttributedString.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageDocumentDataBridge;

class ODInfoPaletteState : public ODKeyValueObservable {
 public:
  /// The pages by tag (1 to 6).
  enum Tag { kImage = 1, kEXIF = 2, kXMP = 3, kEXIFTool = 4, kComment = 5, kMap = 6 };
  /// "Image", "EXIF", "XMP", "EXIFTool", "Comment", "Map"; empty for another tag.
  static std::string headerTitleForTag(int tag);
  /// "image", "EXIF", "XMP", "EXIFTool", "comment", "Map"; empty for another tag.
  static std::string tabIdentifierForTag(int tag);

  /// Starts observing the preferences.
  ODInfoPaletteState();
  ~ODInfoPaletteState() override;
  ODInfoPaletteState(const ODInfoPaletteState&) = delete;
  ODInfoPaletteState& operator=(const ODInfoPaletteState&) = delete;

  static const std::vector<std::string>& keyPathsForUserDefaults();
  static const std::vector<std::string>& keyPathsForDocumentData();
  /// The information keys, in the order their changes are announced.
  static const std::vector<std::string>& informationKeys();

  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_.lock(); }
  /// Shows another image (none: nothing); the same one again changes nothing.
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);

  // The information texts (empty without an image).
  std::string size() const { return info(1); }
  std::string resolution() const { return info(2); }
  std::string colors() const { return info(3); }
  std::string frames() const { return info(4); }
  std::string memoryUsage() const { return info(5); }
  std::string fileFormat() const { return info(6); }
  std::string fileLength() const { return info(7); }
  std::string compression() const { return info(8); }
  std::string requiredTime() const { return info(9); }
  std::string spotlightComment() const { return info(10); }
  std::string profile() const { return info(11); }
  bool hasSpotlightComment() const;
  /// The value of an information key of informationKeys() ("hasSpotlightComment" as
  /// "1" or "").
  std::string valueForKey(const std::string& key) const;

  /// The EXIF entries and the ExifTool report as text: read once per image and per
  /// change of its EXIF data, not at every read.
  const AttributedString& EXIF() const;
  const AttributedString& EXIFToolInfo() const;
  /// The XMP packet; none when the image has none.
  std::optional<std::string> XMP() const;

  int selectedTag() const { return selectedTag_; }
  /// The header's choice: tags 1 to 6 select their page, others nothing.
  void selectTab(int tag);

  /// What the comment view shows; scrollCommentToEnd is set when a comment came from
  /// elsewhere (the view then shows its end).
  const std::string& commentText() const { return commentText_; }
  bool scrollCommentToEnd() const { return scrollCommentToEnd_; }
  /// The user's typing: the whole text becomes the image's comment (undoable with the
  /// image) without moving the page or rewriting the view.
  void textDidChange(const std::string& text);
  bool settingComment() const { return settingComment_; }

  struct GPSPreview {
    bool hasGPSCoordinate = false;
    double latitude = 0, longitude = 0;
    std::int32_t direction1 = 1, direction2 = 1;
    bool hasLocation = false;
    std::string location;
    friend bool operator==(const GPSPreview&, const GPSPreview&) = default;
  };
  const GPSPreview& GPSPreviewValues() const { return gps_; }
  /// Reads the image's position and location into the preview values.
  void updateGPSView();
  /// A click on the preview: the map service shows the position when there is one.
  void showGPSPositionForView();

  /// Where the palette's top-left corner goes when it hangs under the main window at
  /// p (screen coordinates, y up): p itself when the palette's lower-left corner stays
  /// within the screens' visible frames, else raised to rest on their lowest edge;
  /// none while "ODInfoFollowMainWindow" is off.
  static std::optional<CGPoint> toolboxTopLeft(CGPoint p, double paletteHeight, const std::vector<CGRect>& screens);
  /// Where the palette's top-left corner goes beside the main window (frame in screen
  /// coordinates, y up): 4 points under it when it fits there; else 4 points right of
  /// the window, top edges level, when the screens have the room, else left of it; else
  /// under it raised onto the screens' lowest edge (over the window) as toolboxTopLeft
  /// does.
  static std::optional<CGPoint> paletteTopLeftBesideWindow(CGRect window, CGSize palette,
                                                           const std::vector<CGRect>& screens);

  void willChangeValueForAllKeys();
  void didChangeValueForAllKeys();
  /// Lets go of the image and stops observing the preferences.
  void prepareToTerminate();

 private:
  std::string info(int key) const;
  void registerObserversForDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  void unregisterObserversForDocumentData();
  void registerObserversForUserDefaults();
  void unregisterObserversForUserDefaults();
  void documentDataDidChange(const std::string& key);
  void allKeysChange();
  void setCommentText(std::string text, bool toEnd);
  void dropMetadataTexts();

  std::weak_ptr<ODImageDocumentDataBridge> documentData_;
  std::vector<Token> documentTokens_;
  std::vector<std::uint64_t> defaultsTokens_;
  Token unitsToken_ = 0;
  int selectedTag_ = kImage;
  std::string commentText_;
  bool scrollCommentToEnd_ = false;
  bool settingComment_ = false;
  GPSPreview gps_;
  mutable std::optional<AttributedString> exif_, exifTool_;
};

}  // namespace od
