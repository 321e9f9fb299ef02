// The rule table of the image window's menu and toolbar items.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <unordered_map>

#include "Controllers/ImageWindow/ODImageWindowValidation.h"

namespace od {

namespace {

using F = ODImageValidationFacts;
using Rule = std::function<ODItemValidation(const F&, std::int64_t tag)>;

// An empty check mark differs from false: empty says the item carries no mark, false says it
// carries one that is off.
ODItemValidation on(bool enabled) { return ODItemValidation{enabled, std::nullopt, std::nullopt}; }
ODItemValidation checkedIf(bool enabled, bool checked) { return ODItemValidation{enabled, checked, std::nullopt}; }
// The title replaces the item's own, so a rule using this has to give a full title for each state,
// including the disabled one.
ODItemValidation titled(bool enabled, std::string title) { return ODItemValidation{enabled, std::nullopt, std::move(title)}; }

// A named function so that it can serve both as a whole condition handed to all() and as one part
// of a longer condition.
bool noSel(const F& f) { return !f.selection; }

// Maps an action name to the rule that answers for it. The table is filled in the constructor and
// only read afterwards, so a pointer from find() stays good as long as the table lives.
class RuleTable {
 public:
  RuleTable() { build(); }
  // The map has no order of its own; sorting gives callers the same list each time.
  std::vector<std::string> actions() const {
    std::vector<std::string> names;
    for (const auto& [action, rule] : rules_) names.push_back(action);
    std::sort(names.begin(), names.end());
    return names;
  }
  // Null means that no rule is set for the action, which the menu validation takes as enabled. The
  // map's keys are std::string, so the view is copied for the lookup.
  const Rule* find(std::string_view action) const {
    const auto it = rules_.find(std::string(action));
    return it == rules_.end() ? nullptr : &it->second;
  }

 private:
  // Setting an action twice keeps the later rule without a word, so an action should stand in one
  // group only.
  void set(const char* action, Rule rule) { rules_[action] = std::move(rule); }
  /// Several actions under one condition of the facts alone.
  void all(std::initializer_list<const char*> actions, std::function<bool(const F&)> condition) {
    // Each action gets its own copy of the condition, since the rules outlive this call. The tag
    // is dropped: an item whose answer depends on its tag needs set().
    for (const char* a : actions) set(a, [condition](const F& f, std::int64_t) { return on(condition(f)); });
  }
  void build();
  std::unordered_map<std::string, Rule> rules_;
};

// The rules here leave out what holds for the menu as a whole: no image, a running task and the
// special mode are dealt with in validateImageWindowMenuItem. A new rule therefore states only its
// own condition.
void RuleTable::build() {
  // Items with a check mark, a title or a submenu.
  set("selectToolSettings:", [](const F& f, std::int64_t tag) { return on(tag != 0 || f.toolSettingsCount > 0); });
  set("copyBehaviour:", [](const F& f, std::int64_t tag) {
    // The two items form a pair of which exactly one is checked: tag 0 while the content is kept,
    // a non-zero tag while it is erased.
    return checkedIf(true, tag != 0 ? f.eraseContentWhileMovingSelection : !f.eraseContentWhileMovingSelection);
  });
  set("colorspaceMode:", [](const F& f, std::int64_t tag) { return checkedIf(noSel(f), tag == f.colorspaceMode); });
  set("selectTool:", [](const F& f, std::int64_t tag) {
    // Tags 27 and 127 are one tool, number 27, told apart by the stored white-point kind. With
    // tool 27 current and kind 1, tag 127 is checked and tag 27 is not.
    if (tag == 127) return checkedIf(true, f.whitePointKind == 1 && f.currentTool == 27);
    if (tag == 27) return checkedIf(true, f.whitePointKind == 0 && f.currentTool == 27);
    // Tool items are enabled whatever is selected; only the mark moves with the current tool.
    return checkedIf(true, tag == f.currentTool);
  });
  set("selectPage:", [](const F& f, std::int64_t tag) { return checkedIf(true, tag == f.currentPage); });
  // Pairs each command with the depth it leads to, so that one rule serves all four.
  const std::pair<const char*, std::int64_t> depths[] = {{"pictureColorsChangeTo8BitGray:", 8},
                                                         {"pictureColorsChangeTo16BitGray:", 16},
                                                         {"pictureColorsChangeTo32Bit:", 32},
                                                         {"pictureColorsChangeTo64Bit:", 64}};
  // The item for the present depth is checked and disabled, the others are open while nothing is
  // selected. A 32-bit picture has the 32-bit item checked and offers 8, 16 and 64. The depth is
  // captured by value because the rule is called long after the loop.
  for (const auto& [action, bpp] : depths)
    set(action, [bpp = bpp](const F& f, std::int64_t) { return checkedIf(f.bpp != bpp && noSel(f), f.bpp == bpp); });
  set("activateGrid:", [](const F& f, std::int64_t) { return titled(true, f.gridActive ? "Disable Grid" : "Enable Grid"); });
  set("activateVirtualLines:", [](const F& f, std::int64_t) {
    // The title names what choosing the item will do, so it is the opposite of the present state.
    return titled(true, f.virtualEnabled ? "Disable Virtual Lines" : "Enable Virtual Lines");
  });
  set("addRemoveOpacifier:", [](const F& f, std::int64_t) { return titled(true, f.hasAlpha ? "Remove" : "Add"); });
  set("createAlphaFromEmbeddedPath:", [](const F& f, std::int64_t tag) { return on(tag > 0 || f.hasEmbeddedPath); });
  set("effectsSwapLeftAndRightUponConversion:",
      [](const F& f, std::int64_t) { return checkedIf(true, f.swapFramesDuringConversion); });
  set("reduceToPaletteToggleDither:", [](const F& f, std::int64_t) { return checkedIf(true, f.reduceToPaletteWithDither); });
  set("rotateAllFramesOAnimations:", [](const F& f, std::int64_t) { return checkedIf(true, f.rotateAllFramesOfAnimations); });
  set("toggleLayerObjectsPalette:", [](const F& f, std::int64_t) { return on(!f.masterDocument && !f.versionBrowserMode); });
  set("pictureSizeScaleWithLastValues:", [](const F& f, std::int64_t) {
    // Tests the same last values and selection as the title function, so a disabled item shows the
    // plain title without numbers.
    return titled(f.scaleLastWidth != 0 && f.scaleLastHeight != 0 && noSel(f), scaleWithLastValuesTitle(f, false));
  });
  set("pictureSizeScaleWithLastValuesDialog:", [](const F& f, std::int64_t) {
    return titled(f.scaleLastWidth != 0 && f.scaleLastHeight != 0 && noSel(f), scaleWithLastValuesTitle(f, true));
  });

  // The selection.
  all({"zoomSelection:", "invertSelection:", "trimSelection:", "enlargeSelection:", "deselectAll:",
       "fillSelectionWithForeColor:", "frameSelectionWithForeColor:", "highlightSelection:", "makeSelectionTransparent:",
       "cut:", "expandContractSelection:", "newDocumentFromSelection:", "createAlphaFromSelection:"},
      [](const F& f) { return f.selection; });
  // Tag 0 copies the selection; a non-zero tag softens it, which an alpha channel rules out.
  set("copy:", [](const F& f, std::int64_t tag) { return on(tag == 0 ? f.selection : f.selection && !f.hasAlpha); });
  // These commands are offered only while nothing is selected; the reason shown for them says that
  // they act on the whole picture.
  all({"lensCorrection:", "autoLevel:", "pictureShiftLeft:", "pictureShiftRight:", "pictureShiftUp:",
       "pictureShiftDown:", "showCurvesDialog:", "brightnessWithCurve:", "showEqualizerDialog:",
       "showHighlightsShadowsDialog:", "duplicate:", "overlayGrid:", "channelsEvenFieldLines:", "channelsOddFieldLines:",
       "channelsSwapInterlacedFields:", "rotateWithLine:", "rotateLiveWithLine:", "rotateWithLineAndDialog:",
       "rotateLiveWithLineAndDialog:", "rotateDialog:", "unskew:", "smartTrim:", "pictureSizeCrop1xSqrt2:",
       "pictureSizeCrop1x1:", "pictureSizeCrop10x15:", "pictureSizeCrop9x13:", "pictureSizeCrop8x10:",
       "pictureSizeCrop5x7:", "pictureSizeCrop4x6:", "pictureSizeCrop3x5:", "pictureSizeScaleToDesktop:",
       "pictureSizeScaleToPixelCount:", "showEdgesAndFramesDialog:", "startFullScreenMode:", "pictureCanvasSize:",
       "bordertrimize:", "pictureSizeScale:", "pictureResolution:", "grayscale4Gray:", "grayscale16Gray:",
       "grayscale256Gray:"},
      noSel);
  // One factor different from 1 is enough: 2 by 1 leaves something to burn in, 1 by 1 does not.
  all({"pictureSizeBurnIn:"},
      [](const F& f) { return noSel(f) && !(f.displayXFactor == 1.0 && f.displayYFactor == 1.0); });
  // A selection can be turned or mirrored here only when it is a rectangle; without a selection
  // the item is open as well.
  all({"mirrorHorizontal:", "mirrorVertical:", "rotateClockwise:", "rotateCounterclockwise:", "rotate180Degrees:"},
      [](const F& f) { return !f.selection || f.rectangularSelection; });

  // Depth and selection.
  all({"autoWhiteBalance:", "adaptiveHistogramEquilization:", "invertColorNegative:", "whiteCorrection:",
       "velcronPlusWithDialog:", "velcron:", "filterFourColor:", "filterColorRange:", "unsharpMask:",
       "enhanceLocalContrast:", "glassBlocks:", "shadow:", "channelsSplitIntoSameWindow:",
       "channelsSplitRedIntoSameWindow:", "channelsSplitGreenIntoSameWindow:", "channelsSplitBlueIntoSameWindow:",
       "channelsSplitIntoNewWindow:", "showCenterBrightnessCorrectionDialog:", "autoEnhancement:", "autoRedEye:"},
      [](const F& f) { return noSel(f) && f.bpp > 31; });
  // Exactly 32 bits, unlike the group above, whose test of more than 31 also lets 64-bit pictures
  // through.
  all({"autoColor:", "performReduceToPalette:", "pictureColorsClip:"}, [](const F& f) { return noSel(f) && f.bpp == 32; });
  // Rules out 1-bit pictures only; 8-bit and 16-bit ones pass.
  all({"duplicateByAtkinson:", "duplicateByFloydSteinberg:", "dither:", "orderDither2x2:", "orderDither4x4:",
       "orderDither6x6:", "chromaticInvolution:", "colorRotationBy15Degress:", "centricInvolution:",
       "coldWarmInvolution:", "isothermalInvolution:", "involutionAroundRedGreenAxis:", "colorRotation:",
       "simulateColorBlindness:", "performMatrixPluginFilter:", "pictureColorsSwapColors:",
       "pictureColorsCahngeToSepia:", "pictureColorsColorize:", "gradientIntensity:"},
      [](const F& f) { return noSel(f) && f.bpp > 1; });
  // Two separate depths and not a range: a 16-bit or 64-bit picture is refused.
  all({"edges:"}, [](const F& f) { return noSel(f) && (f.bpp == 8 || f.bpp == 32); });
  // The selection is not tested here, so these stay available with an area selected.
  all({"redEye:", "median:", "showColorBalanceDialog:", "atmosphere:", "freeze:", "termographic:",
       "temperatureChange:", "invertLuminance:", "invertHue:", "shiftChannel:", "feathering:", "findQRCode:"},
      [](const F& f) { return f.bpp > 31; });
  all({"showChangeColorUsageDialog:"}, [](const F& f) { return f.bpp == 32; });
  all({"threshold:", "findReplaceColors:", "average:", "gammaCorrection:", "userDefinedFilter:"},
      [](const F& f) { return f.bpp > 1; });
  // Only 32-bit images are converted: the command is not offered where OK would change nothing.
  all({"mordaneWithDialog:"}, [](const F& f) { return noSel(f) && f.bitsPerComponent <= 15 && f.bpp == 32; });

  // Colour space, grey and channels.
  all({"pictureColorsGrayscaleR:", "pictureColorsGrayscaleG:", "pictureColorsGrayscaleB:"},
      [](const F& f) { return f.grayImage; });
  all({"showRepeatDialog:"}, [](const F& f) { return noSel(f) && !f.grayImage; });
  // Mode 4 is the one that the reasons further down call an RGB picture. Depth and mode are both
  // needed, since a deep picture may be in another mode.
  all({"effectsRemoveBlueChannel:", "channelsSwapRedAndGreen:", "channelsSwapRedAndBlue:", "channelsSwapGreenAndBlue:",
       "channelsOptimizeBlueChannel:", "channelsMoveImageGraysIntoRedChannel:"},
      [](const F& f) { return noSel(f) && f.bpp > 31 && f.colorspaceMode == 4; });
  // A channel index other than 0 is enough by itself: the depth and the mode then no longer
  // matter, only the absence of a selection.
  all({"channelsJoin:"},
      [](const F& f) { return noSel(f) && ((f.bpp > 31 && f.colorspaceMode == 4) || f.channelIndex != 0); });
  // Neither the depth nor the selection plays a part here.
  all({"changeColorProfile:"}, [](const F& f) { return f.colorProfileValid && f.colorspaceMode == 4; });

  // Alpha, transparency, text.
  all({"opacifierToPicture:", "flattenOpacifier:", "invertOpacifier:", "premultipliedToNonPremultiplied:",
       "nonPremultipliedToPremultiplied:"},
      [](const F& f) { return f.hasAlpha; });
  // A window tied to another as its master or its mask is left out, even if its picture has an
  // alpha channel.
  all({"showOpacifierInNewWindow:"}, [](const F& f) { return f.hasAlpha && !f.childMaskDocument && !f.masterDocument; });
  all({"createAlphaFromTransparency:"}, [](const F& f) { return f.transparentColor; });
  all({"flattenTextObjects:"}, [](const F& f) { return f.hasTextToFlatten; });
  // Delete Text and Flatten Text act on the text object selected in the view: without
  // one they have nothing to act on.
  all({"deleteText:", "flattenText:"}, [](const F& f) { return f.hasSelectedText; });

  // The pasteboard.
  // A plain paste also takes the picture of a file the pasteboard names.
  all({"paste:"}, [](const F& f) { return f.imageInPasteboard || f.fileReferenceInPasteboard; });
  // Unlike the plain paste, these need picture data on the pasteboard itself; the name of a file
  // is not enough.
  all({"pasteAtPosition:", "pasteCentered:", "pasteTopCentered:", "pasteBottomCentered:",
       "pasteLeftCentered:", "pasteRightCentered:", "pasteTopLeft:", "pasteTopRight:", "pasteBottomLeft:",
       "pasteBottomRight:"},
      [](const F& f) { return f.imageInPasteboard; });
  // The position data is useless without a picture to put there, so both are required.
  all({"pasteAtSourceLocation:"}, [](const F& f) { return f.imageInPasteboard && f.posDataInPasteboard; });
  all({"pasteBackIntoCutOut:", "pasteIntoSelection:"}, [](const F& f) { return f.imageInPasteboard && f.selection; });
  // The same depth and mode as the channel commands above, with a picture on the pasteboard in
  // addition.
  all({"pasteIntoOpacifier:", "pasteIntoGreenChannel:"},
      [](const F& f) { return f.imageInPasteboard && f.bpp > 31 && f.colorspaceMode == 4; });
  all({"pasteIPTC:"}, [](const F& f) { return f.anpaDataInPasteboard; });
  // Frame 0 does not qualify: an animation has to stand on a later frame.
  all({"pasteFrame:"},
      [](const F& f) { return f.imageInPasteboard && f.filmWorksLikeGIF && f.currentFilmFrame > 0; });

  // Metadata and the file.
  all({"copyAsHTML:", "copyAsHTMLOptions:"}, [](const F& f) { return !f.filmFile; });
  all({"copyEXIFAsText:", "copyExifToolDataAsText:"}, [](const F& f) { return f.exif; });
  all({"copyIPTC:"}, [](const F& f) { return f.iptc; });
  all({"copyPath:"}, [](const F& f) { return !f.filePath.empty(); });
  // Having no row would give the same answer. The row makes these actions appear in
  // imageWindowRuleActions as known ones.
  all({"copyAsXFace:", "copyAsURIJPEG:", "copyAsURIPNG:", "copyAsURIGIF:", "copyForegroundColorAsHTML:",
       "copyBackgroundColorAsHTML:", "editFileInfo:", "addOrEditGPSPosition:", "effectsConvertTo1080pFramePacking:",
       "effectsConvertToHSBS:"},
      [](const F&) { return true; });
  all({"selectUnappliedXMPCrop:"}, [](const F& f) { return f.unappliedLightroomCrop; });
  all({"showInAppleMaps:", "showInGoogleEarth:", "showInGoogleMaps:", "removeGPSPosition:", "showInOpenStreetMap:",
       "showInOpenStreetBrowser:"},
      [](const F& f) { return f.gps; });
  // For the last four, validateImageWindowMenuItem adds allowNextPrev on top of this;
  // openInBrowser: has this condition alone and, unlike them, also yields to the special mode.
  all({"openInBrowser:", "previousImage:", "nextImage:", "saveAndNextImage:", "removeAndNextImage:"},
      [](const F& f) { return !f.filePath.empty() && f.folderReadable; });
  all({"filePageUp:"}, [](const F& f) { return f.multipage && f.canFilePageUp; });
  all({"filePageDown:"}, [](const F& f) { return f.multipage && f.canFilePageDown; });

  // Film frames, movies and 3D.
  all({"invertOrderOfFrames:", "channelsMoveAllFrameIntoNewWindow:", "effectsConvertAnimationToFilmstrip:"},
      [](const F& f) { return f.filmWorksLikeGIF && f.filmFrameCount > 1; });
  // Needs one frame more than the group above: with two frames the order can be inverted but this
  // conversion is not offered.
  all({"effectsConvertAnimationToRGB:"}, [](const F& f) { return f.filmWorksLikeGIF && f.filmFrameCount > 2; });
  all({"effectsConvert2ImagesToSideBySide:"},
      [](const F& f) { return f.filmWorksLikeGIF && f.filmFrameCount >= 2 && f.is3D; });
  all({"effectsConvertMovieToAnimation:"}, [](const F& f) { return f.movie; });
  all({"effectsConvertToInterleaved:", "effectsConvertTo1080pInterleaved:", "effectsAnaglyphRedCyan:",
       "effectsAnaglyphRedBlue:"},
      [](const F& f) { return f.is3D; });
  // An animation is refused even when it is marked as 3D, where the interleaved and anaglyph
  // conversions above accept it.
  all({"effectsSwapLeftAndRightImage:", "effectsSwapLeftAndRightFlag:"},
      [](const F& f) { return !f.filmWorksLikeGIF && f.is3D; });
  all({"effectsMarkAs3D:"}, [](const F& f) { return !f.filmWorksLikeGIF && !f.is3D; });

  // The view, the window and the application.
  all({"recordMouseClicksStart:"}, [](const F& f) { return !f.recordingClicks; });
  all({"recordMouseClicksStop:"}, [](const F& f) { return f.recordingClicks; });
  all({"recordMouseClicksClear:", "recordMouseClicksCopy:"}, [](const F& f) { return f.recordedClicks > 0; });
  // The tests run from the general to the particular. A selection wins whatever the tool; without
  // one, tool 0 always allows it, tool 20 needs a selected text and tool 25 a current slice, and
  // other tools have nothing to delete.
  all({"delete:"}, [](const F& f) {
    if (f.selection) return true;
    if (f.currentTool == 0) return true;
    if (f.currentTool == 20) return f.hasSelectedText;
    if (f.currentTool == 25) return f.hasCurrentSlice;
    return false;
  });
  all({"showDRIMakerDialog:", "imageCalculator:"}, [](const F& f) { return f.otherDocumentsWithoutMovie > 0; });
  // This count includes the window's own picture, so more than 1 means there is a second one. The
  // rule above counts the other documents only and compares with 0.
  all({"comparePictures:"}, [](const F& f) { return f.imageDocumentCount > 1; });
  all({"arrangeTiled:", "arrangeHorisontal:", "arrangeVertical:", "arrangeCascade:"},
      [](const F& f) { return !f.inFullScreen && !f.versionBrowserMode; });
  all({"uploadFile:"}, [](const F& f) { return !f.documentEdited; });
  // Each service is checked on its own: a sign-in to one does not open the items of the rest.
  for (const char* service : {"uploadToDPhoto:", "uploadToLocr:", "uploadToFlickr:", "uploadToGooglePlus:"}) {
    // The rule captures its own string, which it later compares with the action names kept in
    // signedInUploads.
    const std::string action = service;
    set(service, [action](const F& f, std::int64_t) {
      // An empty list leaves this false, so without a live sign-in the item is disabled even for a
      // saved picture.
      bool signedIn = false;
      for (const std::string& s : f.signedInUploads) signedIn = signedIn || s == action;
      return on(!f.documentEdited && signedIn);
    });
  }
  // Only a floating selection stands in the way; an ordinary one is accepted.
  all({"coreImageFilters:"}, [](const F& f) { return !f.selection || !f.floatingSelection; });
}

// Built at the first call and kept until the program ends. C++ runs the initialisation of a local
// static once even if several threads arrive together.
const RuleTable& ruleTable() {
  static const RuleTable table;
  return table;
}

// zoomIn: and zoomOut: are listed for completeness of the kind; the menu validation answers them
// by their own limits before it asks here.
bool isZoomAction(std::string_view a) {
  return a == "zoomByPercents:" || a == "zoomIn:" || a == "zoomOut:" || a == "zoomAtOriginSize:" ||
         a == "zoomAtMaximumSize:" || a == "zoomAtWindowSize:" || a == "zoomAtProportional:" ||
         a == "zoomAtNonProportional:";
}

// The four commands that leave the present picture for a neighbour in its folder. Menu, toolbar
// and toolbar reasons all ask here, so a new one has to be added in this place.
bool isStepAction(std::string_view a) {
  return a == "previousImage:" || a == "nextImage:" || a == "saveAndNextImage:" || a == "removeAndNextImage:";
}

}  // namespace

std::string scaleWithLastValuesTitle(const ODImageValidationFacts& f, bool dialog) {
  std::string title = "Scale with Last Values";
  // The size of the picture must be positive because it is the divisor below. If a test fails, the
  // plain title stays.
  if (f.scaleLastWidth != 0 && f.scaleLastHeight != 0 && !f.selection && f.width > 0 && f.height > 0) {
    // For a 400x300 picture and last values of 200x150 both percentages are 50, which gives
    // "(200x150, 50.0%)"; with 200x300 they are 50 and 100, which gives "(200x300, 50.0%x100.0%)".
    const double px = f.scaleLastWidth / f.width * 100, py = f.scaleLastHeight / f.height * 100;
    char text[160];
    // Compared as whole percentages, because sides rounded to pixels seldom keep the exact ratio:
    // 50.4 and 49.6 both round to 50 and are shown as one figure, the width's 50.4.
    if (std::lround(px) == std::lround(py))
      std::snprintf(text, sizeof text, "Scale with Last Values (%ldx%ld, %.1lf%%)", long(f.scaleLastWidth),
                    long(f.scaleLastHeight), px);
    else
      std::snprintf(text, sizeof text, "Scale with Last Values (%ldx%ld, %.1lf%%x%.1lf%%)", long(f.scaleLastWidth),
                    long(f.scaleLastHeight), px, py);
    title = text;
  }
  // Added last so that the plain title and the one with numbers both get it.
  if (dialog) title += "…";
  return title;
}

ODItemValidation validateImageWindowMenuItem(const ODImageValidationFacts& f, std::string_view action,
                                             std::int64_t tag) {
  // The order of the tests matters from here on: each return settles the answer before the later
  // and more general conditions are looked at.
  if (!f.hasImage) return on(false);
  // The zoom items follow only their own conditions (a worker job leaves the view alone).
  if (action == "zoomIn:") return checkedIf(f.canZoomIn, false);
  // The mark is given as false and not left empty, so the item is told to show none.
  if (action == "zoomOut:") return checkedIf(f.canZoomOut, false);
  if (isZoomAction(action)) return on(true);
  // A worker job owns the picture: nothing else may touch it meanwhile.
  if (f.busy) return on(false);
  // The reverse of the usual rule: these two work on the running special mode and have no use
  // outside it. They have to be answered before the last step, which would disable them.
  if (action == "specialModeApply:" || action == "specialModeLastValues:") return on(f.specialModeOn);
  const Rule* rule = ruleTable().find(action);
  // An action without a row counts as enabled, but still goes through the special-mode test below.
  ODItemValidation answer = rule ? (*rule)(f, tag) : on(true);
  // A stored preset stays available in the special mode. Tag 0 goes on to the general test.
  if (action == "selectToolSettings:" && tag != 0) return answer;
  if (isStepAction(action)) {
    // Stepping is governed by allowNextPrev in place of the special mode, which is why it returns
    // before the test below.
    answer.enabled = answer.enabled && f.allowNextPrev;
    return answer;
  }
  // Only the enabled flag is changed; a check mark or title set by the rule is kept on the
  // disabled item.
  answer.enabled = answer.enabled && !f.specialModeOn;
  return answer;
}

namespace {

/// A change of the state that the user can make (select, copy, change the colours …) and
/// the reason shown on an item that the change would enable.
struct StateChange {
  // Changes a copy of the facts as the user's step would. It is given the action because the
  // sign-in change has to enter just that service.
  std::function<void(F&, std::string_view action)> apply;
  // Is handed the facts as they were before the change, so that the text can depend on the present
  // state.
  std::function<const char*(const F&)> why;
};

/// A flag turned over; the reason read before the change.
StateChange toggle(bool F::*flag, const char* whenOff, const char* whenOn) {
  // The state now decides the wording: with a selection the text is "Deselect first…", without one
  // it is "Select an area…". The captured texts are string literals and live as long as the
  // program.
  return {[flag](F& f, std::string_view) { f.*flag = !(f.*flag); },
          [flag, whenOff, whenOn](const F& f) { return f.*flag ? whenOn : whenOff; }};
}
// For changes that set values instead of turning a flag; the text is the same whatever the present
// state.
StateChange change(std::function<void(F&, std::string_view)> apply, const char* why) {
  return {std::move(apply), [why](const F&) { return why; }};
}

// The order of this list is the order of preference: the first change that enables an item
// supplies its reason, so a likely and easily made step belongs near the top.
const std::vector<StateChange>& stateChanges() {
  static const std::vector<StateChange> changes = {
      toggle(&F::specialModeOn, "Turn on a filter or adjust preview of the picture first",
             "Apply or cancel the picture's present mode first"),
      toggle(&F::selection, "Select an area of the picture first",
             "Deselect first: this command acts on the whole picture"),
      toggle(&F::rectangularSelection, "Make the selection a rectangle first", "Make the selection a rectangle first"),
      toggle(&F::floatingSelection, "Drop the floating selection first", "Drop the floating selection first"),
      toggle(&F::grayImage, "Only for a grey picture", "Not for a grey picture"),
      toggle(&F::hasAlpha, "The picture has no alpha channel: add one first", "The picture has an alpha channel"),
      toggle(&F::transparentColor, "The picture has no transparent colour", "The picture has a transparent colour"),
      toggle(&F::hasTextToFlatten, "The picture has no text objects", "The picture has text objects"),
      toggle(&F::hasSelectedText, "Select a text object first", "Select a text object first"),
      toggle(&F::hasCurrentSlice, "Select a slice first", "Select a slice first"),
      toggle(&F::imageInPasteboard, "Copy a picture first: the clipboard holds none",
             "Copy a picture first: the clipboard holds none"),
      toggle(&F::posDataInPasteboard, "Copy a part of a picture first: the clipboard holds no position",
             "Copy a part of a picture first: the clipboard holds no position"),
      toggle(&F::anpaDataInPasteboard, "Copy IPTC data first", "Copy IPTC data first"),
      toggle(&F::exif, "The picture has no EXIF data", "The picture has no EXIF data"),
      toggle(&F::iptc, "The picture has no IPTC data", "The picture has no IPTC data"),
      toggle(&F::gps, "The picture has no GPS position: add one first", "The picture has a GPS position"),
      toggle(&F::unappliedLightroomCrop, "The picture has no unapplied crop", "The picture has no unapplied crop"),
      toggle(&F::hasEmbeddedPath, "The picture has no embedded path", "The picture has no embedded path"),
      toggle(&F::colorProfileValid, "The picture has no valid colour profile", "The picture has no valid colour profile"),
      toggle(&F::movie, "Only for a movie", "Not for a movie"),
      toggle(&F::is3D, "Only for a 3D picture: mark it as 3D first", "The picture is marked as 3D already"),
      toggle(&F::filmFile, "Only for an animation or a movie", "Not for an animation or a movie"),
      toggle(&F::recordingClicks, "Start recording clicks first", "Clicks are being recorded already"),
      toggle(&F::inFullScreen, "Leave full screen first", "Leave full screen first"),
      toggle(&F::versionBrowserMode, "Leave the version browser first", "Leave the version browser first"),
      toggle(&F::documentEdited, "Save the picture first: the command takes its saved file",
             "Save the picture first: the command takes its saved file"),
      toggle(&F::masterDocument, "Close the window of the picture's alpha channel first",
             "Close the window of the picture's alpha channel first"),
      toggle(&F::childMaskDocument, "Not in the window of an alpha channel", "Not in the window of an alpha channel"),
      toggle(&F::canZoomIn, "The picture is shown at the largest zoom already",
             "The picture is shown at the largest zoom already"),
      toggle(&F::canZoomOut, "The picture is shown at the smallest zoom already",
             "The picture is shown at the smallest zoom already"),
      toggle(&F::allowNextPrev, "The picture's present mode keeps it in this window",
             "The picture's present mode keeps it in this window"),
      toggle(&F::filmWorksLikeGIF, "Only for an animation", "Not for an animation"),
      change(
          [](F& f, std::string_view) {
            f.bpp = f.bpp == 32 ? 8 : 32;
            // Set together with the depth because a rule may test both. A 64-bit picture with 16
            // bits per component then passes mordaneWithDialog: after this one change.
            f.bitsPerComponent = 8;
          },
          "Change the picture's colours to 32 bits first"),
      change([](F& f, std::string_view) { f.bitsPerComponent = 8; }, "Only for 8 bits per colour component"),
      change([](F& f, std::string_view) { f.colorspaceMode = 4; }, "Only for an RGB picture"),
      change(
          [](F& f, std::string_view) {
            f.filmFile = f.filmWorksLikeGIF = true;
            // Three frames satisfy the strictest frame rule, which asks for more than 2; a longer
            // animation keeps its own count.
            f.filmFrameCount = std::max<std::int64_t>(f.filmFrameCount, 3);
            // Frame 1 is the lowest that pasteFrame: accepts.
            f.currentFilmFrame = std::max<std::int64_t>(f.currentFilmFrame, 1);
          },
          "Only for an animation of enough frames"),
      change(
          [](F& f, std::string_view) {
            // The rules only ask whether the path is empty, so any text will do; it stays in the
            // trial copy and is not shown.
            if (f.filePath.empty()) f.filePath = "picture";
            f.folderReadable = true;
          },
          "Save the picture in a folder first"),
      change([](F& f, std::string_view) { f.multipage = f.canFilePageUp = f.canFilePageDown = true; },
             "No page to go to that way"),
      change([](F& f, std::string_view) { f.recordedClicks = 1; }, "Record clicks first"),
      change(
          [](F& f, std::string_view) {
            // Another open picture raises both counts, and different rules read them:
            // showDRIMakerDialog: reads the first, comparePictures: the second. Larger counts are
            // kept.
            f.otherDocumentsWithoutMovie = std::max(f.otherDocumentsWithoutMovie, 1);
            f.imageDocumentCount = std::max(f.imageDocumentCount, 2);
          },
          "Open another picture first"),
      change([](F& f, std::string_view action) { f.signedInUploads.emplace_back(action); },
             "Sign in to the service first"),
      change([](F& f, std::string_view) { f.scaleLastWidth = f.scaleLastHeight = 1; },
             "Scale a picture first: no last values are stored"),
      change([](F& f, std::string_view) { f.displayXFactor = 2; },
             "The picture is shown in its own proportions: there is nothing to burn in"),
      change([](F& f, std::string_view) { f.toolSettingsCount = 1; }, "No tool settings are stored"),
  };
  return changes;
}

}  // namespace

std::vector<std::string> imageWindowRuleActions() { return ruleTable().actions(); }

// Finds the reason by trial: it applies the listed changes to a copy of the facts and asks the
// real rules again, one change first, then two, then three. The reasons thus follow the rules by
// themselves, and a new rule needs an entry in the list only if it reads a fact that no change
// touches.
std::string imageWindowDisabledReason(const ODImageValidationFacts& f, std::string_view action, std::int64_t tag) {
  if (!f.hasImage) return "Open a picture first";
  const ODItemValidation now = validateImageWindowMenuItem(f, action, tag);
  if (now.enabled) return {};
  // Comes after the test for enabled, since a zoom item may be enabled during a task. None of the
  // listed changes ends a task, so the search could not explain this case.
  if (f.busy) return "Wait until the picture's present task ends";
  // A checked item of a kind (a colour depth) names what the picture has already.
  if (now.checked.value_or(false) && !f.selection) return "The picture has this already";
  // Starts from a fresh copy at each call, so that one trial does not leak into the next, and
  // applies the given changes in list order.
  const auto enables = [&](std::initializer_list<const StateChange*> made) {
    F changed = f;
    for (const StateChange* c : made) c->apply(changed, action);
    return validateImageWindowMenuItem(changed, action, tag).enabled;
  };
  // Going by size keeps the reason short. pasteIntoSelection: with neither a selection nor a
  // picture on the clipboard fails for each single change; the pair then gives "Select an area of
  // the picture first; Copy a picture first: the clipboard holds none".
  const std::vector<StateChange>& changes = stateChanges();
  for (const StateChange& c : changes)
    if (enables({&c})) return c.why(f);
  // Two or three states at once (a picture on the clipboard and a selection; a mode left,
  // a selection dropped and the colours changed).
  for (std::size_t i = 0; i < changes.size(); ++i)
    for (std::size_t j = i + 1; j < changes.size(); ++j)
      if (enables({&changes[i], &changes[j]}))
        return std::string(changes[i].why(f)) + "; " + changes[j].why(f);
  // Starting j after i and k after j avoids repeats, and also using one toggle twice, which would
  // undo itself. The number of trials grows with the cube of the list's length, each copying the
  // facts, so this runs only when the shorter searches have failed.
  for (std::size_t i = 0; i < changes.size(); ++i)
    for (std::size_t j = i + 1; j < changes.size(); ++j)
      for (std::size_t k = j + 1; k < changes.size(); ++k)
        if (enables({&changes[i], &changes[j], &changes[k]}))
          return std::string(changes[i].why(f)) + "; " + changes[j].why(f) + "; " + changes[k].why(f);
  // Reached when no three changes suffice; the item is then disabled without an explanation.
  return {};
}

// Does not consult the rule table: apart from the stepping commands, all toolbar actions share one
// condition. A running task disables zoom items here too, unlike in the menu.
bool validateImageWindowToolbarItem(const ODImageValidationFacts& f, std::string_view action) {
  if (!f.hasImage || f.busy) return false;
  // The special mode is not tested for stepping; as in the menu, allowNextPrev takes its place.
  if (isStepAction(action)) return !f.filePath.empty() && f.folderReadable && !f.versionBrowserMode && f.allowNextPrev;
  return !f.specialModeOn && !f.versionBrowserMode;
}

// Goes through the conditions of validateImageWindowToolbarItem one by one, so a change to either
// function has to be made in both. The first obstacle found is the only one named.
std::string imageWindowToolbarDisabledReason(const ODImageValidationFacts& f, std::string_view action) {
  if (!f.hasImage) return "Open a picture first";
  if (f.busy) return "Wait until the picture's present task ends";
  if (f.versionBrowserMode) return "Leave the version browser first";
  // Must be settled before the special mode is looked at, which does not hold back the stepping
  // commands.
  if (isStepAction(action)) {
    if (f.filePath.empty()) return "Save the picture first: Previous and Next step through the pictures of its folder";
    if (!f.folderReadable) return "The picture's folder cannot be read: Previous and Next need its list of pictures";
    if (!f.allowNextPrev) return "The picture's present mode keeps it in this window";
    return {};
  }
  if (f.specialModeOn) return "Apply or cancel the picture's present mode first";
  // These two names are matched here only; the toolbar validation does not test their file. For an
  // untitled picture this can thus return a reason although that function answers true.
  if (action == "ODRatingToolbarItem" || action == "ODLabelToolbarItem") {
    if (f.filePath.empty()) return "Save the picture first: the rating and the label are kept with its file";
  }
  return {};
}

}  // namespace od
