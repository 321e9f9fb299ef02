// The rule table of the image window's menu and toolbar items.
#include <cmath>
#include <cstdio>
#include <functional>
#include <unordered_map>

#include "Controllers/ImageWindow/ODImageWindowValidation.h"

namespace od {

namespace {

using F = ODImageValidationFacts;
using Rule = std::function<ODItemValidation(const F&, std::int64_t tag)>;

ODItemValidation on(bool enabled) { return ODItemValidation{enabled, std::nullopt, std::nullopt}; }
ODItemValidation checkedIf(bool enabled, bool checked) { return ODItemValidation{enabled, checked, std::nullopt}; }
ODItemValidation titled(bool enabled, std::string title) { return ODItemValidation{enabled, std::nullopt, std::move(title)}; }

bool noSel(const F& f) { return !f.selection; }

class RuleTable {
 public:
  RuleTable() { build(); }
  const Rule* find(std::string_view action) const {
    const auto it = rules_.find(std::string(action));
    return it == rules_.end() ? nullptr : &it->second;
  }

 private:
  void set(const char* action, Rule rule) { rules_[action] = std::move(rule); }
  /// Several actions under one condition of the facts alone.
  void all(std::initializer_list<const char*> actions, std::function<bool(const F&)> condition) {
    for (const char* a : actions) set(a, [condition](const F& f, std::int64_t) { return on(condition(f)); });
  }
  void build();
  std::unordered_map<std::string, Rule> rules_;
};

void RuleTable::build() {
  // Items with a check mark, a title or a submenu.
  set("selectToolSettings:", [](const F& f, std::int64_t tag) { return on(tag != 0 || f.toolSettingsCount > 0); });
  set("copyBehaviour:", [](const F& f, std::int64_t tag) {
    return checkedIf(true, tag != 0 ? f.eraseContentWhileMovingSelection : !f.eraseContentWhileMovingSelection);
  });
  set("colorspaceMode:", [](const F& f, std::int64_t tag) { return checkedIf(noSel(f), tag == f.colorspaceMode); });
  set("selectTool:", [](const F& f, std::int64_t tag) {
    if (tag == 127) return checkedIf(true, f.whitePointKind == 1 && f.currentTool == 27);
    if (tag == 27) return checkedIf(true, f.whitePointKind == 0 && f.currentTool == 27);
    return checkedIf(true, tag == f.currentTool);
  });
  set("selectPage:", [](const F& f, std::int64_t tag) { return checkedIf(true, tag == f.currentPage); });
  const std::pair<const char*, std::int64_t> depths[] = {{"pictureColorsChangeTo8BitGray:", 8},
                                                         {"pictureColorsChangeTo16BitGray:", 16},
                                                         {"pictureColorsChangeTo32Bit:", 32},
                                                         {"pictureColorsChangeTo64Bit:", 64}};
  for (const auto& [action, bpp] : depths)
    set(action, [bpp = bpp](const F& f, std::int64_t) { return checkedIf(f.bpp != bpp && noSel(f), f.bpp == bpp); });
  set("activateGrid:", [](const F& f, std::int64_t) { return titled(true, f.gridActive ? "Disable Grid" : "Enable Grid"); });
  set("activateVirtualLines:", [](const F& f, std::int64_t) {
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
  all({"pictureSizeBurnIn:"},
      [](const F& f) { return noSel(f) && !(f.displayXFactor == 1.0 && f.displayYFactor == 1.0); });
  all({"mirrorHorizontal:", "mirrorVertical:", "rotateClockwise:", "rotateCounterclockwise:", "rotate180Degrees:"},
      [](const F& f) { return !f.selection || f.rectangularSelection; });

  // Depth and selection.
  all({"autoWhiteBalance:", "adaptiveHistogramEquilization:", "invertColorNegative:", "whiteCorrection:",
       "velcronPlusWithDialog:", "velcron:", "filterFourColor:", "filterColorRange:", "unsharpMask:",
       "enhanceLocalContrast:", "glassBlocks:", "shadow:", "channelsSplitIntoSameWindow:",
       "channelsSplitRedIntoSameWindow:", "channelsSplitGreenIntoSameWindow:", "channelsSplitBlueIntoSameWindow:",
       "channelsSplitIntoNewWindow:", "showCenterBrightnessCorrectionDialog:", "autoEnhancement:", "autoRedEye:"},
      [](const F& f) { return noSel(f) && f.bpp > 31; });
  all({"autoColor:", "performReduceToPalette:", "pictureColorsClip:"}, [](const F& f) { return noSel(f) && f.bpp == 32; });
  all({"duplicateByAtkinson:", "duplicateByFloydSteinberg:", "dither:", "orderDither2x2:", "orderDither4x4:",
       "orderDither6x6:", "chromaticInvolution:", "colorRotationBy15Degress:", "centricInvolution:",
       "coldWarmInvolution:", "isothermalInvolution:", "involutionAroundRedGreenAxis:", "colorRotation:",
       "simulateColorBlindness:", "performMatrixPluginFilter:", "pictureColorsSwapColors:",
       "pictureColorsCahngeToSepia:", "pictureColorsColorize:", "gradientIntensity:"},
      [](const F& f) { return noSel(f) && f.bpp > 1; });
  all({"edges:"}, [](const F& f) { return noSel(f) && (f.bpp == 8 || f.bpp == 32); });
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
  all({"effectsRemoveBlueChannel:", "channelsSwapRedAndGreen:", "channelsSwapRedAndBlue:", "channelsSwapGreenAndBlue:",
       "channelsOptimizeBlueChannel:", "channelsMoveImageGraysIntoRedChannel:"},
      [](const F& f) { return noSel(f) && f.bpp > 31 && f.colorspaceMode == 4; });
  all({"channelsJoin:"},
      [](const F& f) { return noSel(f) && ((f.bpp > 31 && f.colorspaceMode == 4) || f.channelIndex != 0); });
  all({"changeColorProfile:"}, [](const F& f) { return f.colorProfileValid && f.colorspaceMode == 4; });

  // Alpha, transparency, text.
  all({"opacifierToPicture:", "flattenOpacifier:", "invertOpacifier:", "premultipliedToNonPremultiplied:",
       "nonPremultipliedToPremultiplied:"},
      [](const F& f) { return f.hasAlpha; });
  all({"showOpacifierInNewWindow:"}, [](const F& f) { return f.hasAlpha && !f.childMaskDocument && !f.masterDocument; });
  all({"createAlphaFromTransparency:"}, [](const F& f) { return f.transparentColor; });
  all({"flattenTextObjects:"}, [](const F& f) { return f.hasTextToFlatten; });
  // Delete Text and Flatten Text act on the text object selected in the view: without
  // one they have nothing to act on.
  all({"deleteText:", "flattenText:"}, [](const F& f) { return f.hasSelectedText; });

  // The pasteboard.
  // A plain paste also takes the picture of a file the pasteboard names.
  all({"paste:"}, [](const F& f) { return f.imageInPasteboard || f.fileReferenceInPasteboard; });
  all({"pasteAtPosition:", "pasteCentered:", "pasteTopCentered:", "pasteBottomCentered:",
       "pasteLeftCentered:", "pasteRightCentered:", "pasteTopLeft:", "pasteTopRight:", "pasteBottomLeft:",
       "pasteBottomRight:"},
      [](const F& f) { return f.imageInPasteboard; });
  all({"pasteAtSourceLocation:"}, [](const F& f) { return f.imageInPasteboard && f.posDataInPasteboard; });
  all({"pasteBackIntoCutOut:", "pasteIntoSelection:"}, [](const F& f) { return f.imageInPasteboard && f.selection; });
  all({"pasteIntoOpacifier:", "pasteIntoGreenChannel:"},
      [](const F& f) { return f.imageInPasteboard && f.bpp > 31 && f.colorspaceMode == 4; });
  all({"pasteIPTC:"}, [](const F& f) { return f.anpaDataInPasteboard; });
  all({"pasteFrame:"},
      [](const F& f) { return f.imageInPasteboard && f.filmWorksLikeGIF && f.currentFilmFrame > 0; });

  // Metadata and the file.
  all({"copyAsHTML:", "copyAsHTMLOptions:"}, [](const F& f) { return !f.filmFile; });
  all({"copyEXIFAsText:", "copyExifToolDataAsText:"}, [](const F& f) { return f.exif; });
  all({"copyIPTC:"}, [](const F& f) { return f.iptc; });
  all({"copyPath:"}, [](const F& f) { return !f.filePath.empty(); });
  all({"copyAsXFace:", "copyAsURIJPEG:", "copyAsURIPNG:", "copyAsURIGIF:", "copyForegroundColorAsHTML:",
       "copyBackgroundColorAsHTML:", "editFileInfo:", "addOrEditGPSPosition:", "effectsConvertTo1080pFramePacking:",
       "effectsConvertToHSBS:"},
      [](const F&) { return true; });
  all({"selectUnappliedXMPCrop:"}, [](const F& f) { return f.unappliedLightroomCrop; });
  all({"showInAppleMaps:", "showInGoogleEarth:", "showInGoogleMaps:", "removeGPSPosition:", "showInOpenStreetMap:",
       "showInOpenStreetBrowser:"},
      [](const F& f) { return f.gps; });
  all({"openInBrowser:", "previousImage:", "nextImage:", "saveAndNextImage:", "removeAndNextImage:"},
      [](const F& f) { return !f.filePath.empty() && f.folderReadable; });
  all({"filePageUp:"}, [](const F& f) { return f.multipage && f.canFilePageUp; });
  all({"filePageDown:"}, [](const F& f) { return f.multipage && f.canFilePageDown; });

  // Film frames, movies and 3D.
  all({"invertOrderOfFrames:", "channelsMoveAllFrameIntoNewWindow:", "effectsConvertAnimationToFilmstrip:"},
      [](const F& f) { return f.filmWorksLikeGIF && f.filmFrameCount > 1; });
  all({"effectsConvertAnimationToRGB:"}, [](const F& f) { return f.filmWorksLikeGIF && f.filmFrameCount > 2; });
  all({"effectsConvert2ImagesToSideBySide:"},
      [](const F& f) { return f.filmWorksLikeGIF && f.filmFrameCount >= 2 && f.is3D; });
  all({"effectsConvertMovieToAnimation:"}, [](const F& f) { return f.movie; });
  all({"effectsConvertToInterleaved:", "effectsConvertTo1080pInterleaved:", "effectsAnaglyphRedCyan:",
       "effectsAnaglyphRedBlue:"},
      [](const F& f) { return f.is3D; });
  all({"effectsSwapLeftAndRightImage:", "effectsSwapLeftAndRightFlag:"},
      [](const F& f) { return !f.filmWorksLikeGIF && f.is3D; });
  all({"effectsMarkAs3D:"}, [](const F& f) { return !f.filmWorksLikeGIF && !f.is3D; });

  // The view, the window and the application.
  all({"recordMouseClicksStart:"}, [](const F& f) { return !f.recordingClicks; });
  all({"recordMouseClicksStop:"}, [](const F& f) { return f.recordingClicks; });
  all({"recordMouseClicksClear:", "recordMouseClicksCopy:"}, [](const F& f) { return f.recordedClicks > 0; });
  all({"delete:"}, [](const F& f) {
    if (f.selection) return true;
    if (f.currentTool == 0) return true;
    if (f.currentTool == 20) return f.hasSelectedText;
    if (f.currentTool == 25) return f.hasCurrentSlice;
    return false;
  });
  all({"showDRIMakerDialog:", "imageCalculator:"}, [](const F& f) { return f.otherDocumentsWithoutMovie > 0; });
  all({"comparePictures:"}, [](const F& f) { return f.imageDocumentCount > 1; });
  all({"arrangeTiled:", "arrangeHorisontal:", "arrangeVertical:", "arrangeCascade:"},
      [](const F& f) { return !f.inFullScreen && !f.versionBrowserMode; });
  all({"uploadFile:"}, [](const F& f) { return !f.documentEdited; });
  for (const char* service : {"uploadToDPhoto:", "uploadToLocr:", "uploadToFlickr:", "uploadToGooglePlus:"}) {
    const std::string action = service;
    set(service, [action](const F& f, std::int64_t) {
      bool signedIn = false;
      for (const std::string& s : f.signedInUploads) signedIn = signedIn || s == action;
      return on(!f.documentEdited && signedIn);
    });
  }
  all({"coreImageFilters:"}, [](const F& f) { return !f.selection || !f.floatingSelection; });
}

const RuleTable& ruleTable() {
  static const RuleTable table;
  return table;
}

bool isZoomAction(std::string_view a) {
  return a == "zoomByPercents:" || a == "zoomIn:" || a == "zoomOut:" || a == "zoomAtOriginSize:" ||
         a == "zoomAtMaximumSize:" || a == "zoomAtWindowSize:" || a == "zoomAtProportional:" ||
         a == "zoomAtNonProportional:";
}

bool isStepAction(std::string_view a) {
  return a == "previousImage:" || a == "nextImage:" || a == "saveAndNextImage:" || a == "removeAndNextImage:";
}

}  // namespace

std::string scaleWithLastValuesTitle(const ODImageValidationFacts& f, bool dialog) {
  std::string title = "Scale with Last Values";
  if (f.scaleLastWidth != 0 && f.scaleLastHeight != 0 && !f.selection && f.width > 0 && f.height > 0) {
    const double px = f.scaleLastWidth / f.width * 100, py = f.scaleLastHeight / f.height * 100;
    char text[160];
    if (std::lround(px) == std::lround(py))
      std::snprintf(text, sizeof text, "Scale with Last Values (%ldx%ld, %.1lf%%)", long(f.scaleLastWidth),
                    long(f.scaleLastHeight), px);
    else
      std::snprintf(text, sizeof text, "Scale with Last Values (%ldx%ld, %.1lf%%x%.1lf%%)", long(f.scaleLastWidth),
                    long(f.scaleLastHeight), px, py);
    title = text;
  }
  if (dialog) title += "…";
  return title;
}

ODItemValidation validateImageWindowMenuItem(const ODImageValidationFacts& f, std::string_view action,
                                             std::int64_t tag) {
  if (!f.hasImage) return on(false);
  // The zoom items follow only their own conditions (a worker job leaves the view alone).
  if (action == "zoomIn:") return checkedIf(f.canZoomIn, false);
  if (action == "zoomOut:") return checkedIf(f.canZoomOut, false);
  if (isZoomAction(action)) return on(true);
  // A worker job owns the picture: nothing else may touch it meanwhile.
  if (f.busy) return on(false);
  if (action == "specialModeApply:" || action == "specialModeLastValues:") return on(f.specialModeOn);
  const Rule* rule = ruleTable().find(action);
  ODItemValidation answer = rule ? (*rule)(f, tag) : on(true);
  if (action == "selectToolSettings:" && tag != 0) return answer;
  if (isStepAction(action)) {
    answer.enabled = answer.enabled && f.allowNextPrev;
    return answer;
  }
  answer.enabled = answer.enabled && !f.specialModeOn;
  return answer;
}

bool validateImageWindowToolbarItem(const ODImageValidationFacts& f, std::string_view action) {
  if (!f.hasImage || f.busy) return false;
  if (isStepAction(action)) return !f.filePath.empty() && f.folderReadable && !f.versionBrowserMode && f.allowNextPrev;
  return !f.specialModeOn && !f.versionBrowserMode;
}

}  // namespace od
