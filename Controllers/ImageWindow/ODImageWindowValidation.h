// Whether an image window's menu and toolbar items are enabled, and the check marks and
// titles some of them carry: fixed rules over what the window, its image, the pasteboard
// and the preferences say at the moment the menu opens. The facts are gathered once per
// validation (imageValidationFacts) and the rules read only them, so they are tested
// without a window. No interface toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace od {

class ODImageDocumentWindowController;

struct ODImageValidationFacts {
  // The window.
  bool hasImage = true;
  bool busy = false;
  bool specialModeOn = false;
  bool allowNextPrev = true;
  bool versionBrowserMode = false;
  bool inFullScreen = false;
  bool hasTextToFlatten = false;
  bool hasEmbeddedPath = false;
  bool colorProfileValid = false;
  bool canZoomIn = true, canZoomOut = true;
  bool canFilePageUp = false, canFilePageDown = false;
  std::size_t toolSettingsCount = 0;
  bool documentEdited = false;
  /// The document's file, empty for an untitled image.
  std::string filePath;
  bool folderReadable = false;
  int otherDocumentsWithoutMovie = 0;
  int imageDocumentCount = 1;
  /// The photo services whose sign-in is live, by action ("uploadToDPhoto:" …).
  std::vector<std::string> signedInUploads;

  // The image.
  bool selection = false;
  /// The selection is an axis-aligned rectangle (or there is none).
  bool rectangularSelection = true;
  bool floatingSelection = false;
  std::int64_t bpp = 32;
  std::int64_t bitsPerComponent = 8;
  int colorspaceMode = 4;
  bool grayImage = false;
  bool hasAlpha = false;
  bool transparentColor = false;
  std::int64_t channelIndex = 0;
  bool filmFile = false;
  bool filmWorksLikeGIF = false;
  std::int64_t filmFrameCount = 1;
  std::int64_t currentFilmFrame = 0;
  bool is3D = false;
  bool movie = false;
  bool multipage = false;
  bool pdf = false;
  std::int64_t currentPage = 0;
  bool exif = false;
  bool iptc = false;
  bool unappliedLightroomCrop = false;
  bool gps = false;
  bool masterDocument = false;
  bool childMaskDocument = false;
  int currentTool = 0;
  double displayXFactor = 1, displayYFactor = 1;
  double width = 0, height = 0;

  // The image view.
  bool recordingClicks = false;
  std::int64_t recordedClicks = 0;
  bool hasSelectedText = false;
  bool hasCurrentSlice = false;

  // The pasteboard.
  bool imageInPasteboard = false;
  /// The pasteboard names a file (a list of URIs): the paste reads the picture from it.
  bool fileReferenceInPasteboard = false;
  bool posDataInPasteboard = false;
  bool anpaDataInPasteboard = false;

  // Preferences.
  std::int64_t whitePointKind = 0;
  bool virtualEnabled = false;
  bool swapFramesDuringConversion = false;
  bool reduceToPaletteWithDither = false;
  bool rotateAllFramesOfAnimations = false;
  bool gridActive = false;
  bool eraseContentWhileMovingSelection = false;
  /// The target of Scale with Last Values; zero when no last values are stored.
  double scaleLastWidth = 0, scaleLastHeight = 0;
};

struct ODItemValidation {
  bool enabled = true;
  /// The check mark, for items that carry one.
  std::optional<bool> checked;
  /// A title that replaces the item's own.
  std::optional<std::string> title;
};

/// The answer for a menu item with the action and tag.
ODItemValidation validateImageWindowMenuItem(const ODImageValidationFacts& facts, std::string_view action,
                                             std::int64_t tag = 0);
/// Why the item with the action and tag is disabled for these facts, saying which state
/// of the picture, the window or the clipboard would enable it; empty for an enabled item
/// and for one whose rule no single or double change of the state explains.
std::string imageWindowDisabledReason(const ODImageValidationFacts& facts, std::string_view action,
                                      std::int64_t tag = 0);
/// The actions the rules have a row for.
std::vector<std::string> imageWindowRuleActions();
/// Whether a toolbar item with the action is enabled.
bool validateImageWindowToolbarItem(const ODImageValidationFacts& facts, std::string_view action);
/// Why the toolbar item with the action (or the Rating and Label items, which also need the
/// picture's file) is disabled, saying which state enables it; empty when it is enabled.
std::string imageWindowToolbarDisabledReason(const ODImageValidationFacts& facts, std::string_view action);

/// "Scale with Last Values (200x100, 50.0%)" and its two-percentage form; the plain title
/// without last values. The dialog item's title ends in "…".
std::string scaleWithLastValuesTitle(const ODImageValidationFacts& facts, bool dialog);

/// The facts of the window now (its image, view, pasteboard and preferences). The
/// toolbar, which asks often and has no paste items, leaves the pasteboard alone (asking
/// another program's clipboard is a round trip to it).
ODImageValidationFacts imageValidationFacts(ODImageDocumentWindowController& window, bool withPasteboard = true);

}  // namespace od
