/*
 * Takes a snapshot of what the menu and toolbar rules need to know about one image window.
 * imageValidationFacts asks the window state, the image data, the document, the view, the
 * pasteboard and the preferences in turn and copies the answers into a plain
 * ODImageValidationFacts. The validation functions later read that struct alone, so a fact not
 * copied here keeps the struct's default for them. Some steps rest on earlier ones: the folder
 * test needs the file path, and the last-values size needs to know whether there is a selection.
 * The two helpers above it judge the selection's shape and the file's folder.
 */
#include "Controllers/ImageWindow/ODImageWindowValidation.h"

#include <QMainWindow>
#include <filesystem>
#include <unistd.h>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowSizeCommands.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {

namespace {

/// Whether the path is an axis-aligned rectangle: no curves, and every point on a
/// corner of its bounds, each corner visited.
bool isRectangularShape(CGPathRef shape) {
  // No shape counts as rectangular, in line with the default of rectangularSelection, so a
  // selection that hands out no path does not block the mirror and rotate items.
  if (!shape) return true;
  const CGRect box = CGPathGetBoundingBox(shape);
  // A path without points has the null rectangle as its bounds, which has no corners to compare
  // with.
  if (CGRectIsNull(box)) return false;
  struct Walk {
    CGRect box;
    bool curve = false, offCorner = false;
    // A bit set of the corners met so far, not a count: a closed path may visit its starting
    // corner twice, and setting a bit again changes nothing.
    int corners = 0;
  } walk{box};
  // CGPathApply takes a plain function pointer, so the lambda captures nothing and reaches its
  // state through the info pointer. It cannot stop the walk early; the flags are judged after it.
  CGPathApply(shape, &walk, [](void* info, const CGPathElement* e) {
    auto* w = static_cast<Walk*>(info);
    if (e->type == kCGPathElementAddQuadCurveToPoint || e->type == kCGPathElementAddCurveToPoint) {
      w->curve = true;
      return;
    }
    // What is left besides moves and lines is the closing of a subpath, which carries no point;
    // reading points[0] for it would be wrong.
    if (e->type != kCGPathElementMoveToPoint && e->type != kCGPathElementAddLineToPoint) return;
    const CGPoint p = e->points[0];
    // The comparison below is exact. That works because the bounds are taken from these same
    // points, so a true corner has the very same coordinates.
    const double xs[2] = {CGRectGetMinX(w->box), CGRectGetMaxX(w->box)};
    const double ys[2] = {CGRectGetMinY(w->box), CGRectGetMaxY(w->box)};
    bool hit = false;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        if (p.x == xs[i] && p.y == ys[j]) {
          // The bit is i * 2 + j: minimum x and minimum y give bit 0, minimum x and maximum y bit
          // 1, maximum x and minimum y bit 2, both maxima bit 3.
          w->corners |= 1 << (i * 2 + j);
          hit = true;
        }
    if (!hit) w->offCorner = true;
  });
  // 15 is all four bits. A rectangle from (0,0) to (10,5) sets 1, 4, 8 and 2, which make 15; a
  // triangle on three of those corners leaves one bit out and fails.
  return !walk.curve && !walk.offCorner && walk.corners == 15;
}

// Looks at the folder, not at the file itself. A bare file name has an empty parent path and gives
// false, as an untitled image does.
bool folderIsReadable(const std::string& file) {
  if (file.empty()) return false;
  const std::string folder = std::filesystem::path(file).parent_path().string();
  return !folder.empty() && ::access(folder.c_str(), R_OK) == 0;
}

}  // namespace

ODImageValidationFacts imageValidationFacts(ODImageDocumentWindowController& window, bool withPasteboard) {
  ODImageValidationFacts f;
  ODImageWindowState& state = window.state();
  const std::shared_ptr<ODImageDocumentDataBridge> data = state.imageDocumentData();
  // Without image data the other facts keep their defaults. The validation functions test hasImage
  // first, so those defaults decide nothing.
  if (!data) {
    f.hasImage = false;
    return f;
  }
  // Work on the image and work of the window both count, since either one has to disable the
  // editing items.
  f.busy = data->isBusy() || window.isBusy();
  f.specialModeOn = state.isSpecialModeTurnedOn();
  f.allowNextPrev = state.allowNextPrev();
  f.inFullScreen = window.window() && window.window()->isFullScreen();
  f.hasTextToFlatten = state.hasTextToFlatten();
  f.hasEmbeddedPath = state.hasEmbeddedPath();
  f.colorProfileValid = data->isProfileValid();
  f.canZoomIn = state.canZoomIn();
  f.canZoomOut = state.canZoomOut();
  f.canFilePageUp = state.canFilePageUp();
  f.canFilePageDown = state.canFilePageDown();
  if (ODDocument* document = window.document()) {
    f.documentEdited = document->isDocumentEdited();
    f.filePath = document->fileURL();
  }
  // Must follow the reading of the document above: for an untitled image filePath is still empty
  // here and the answer is false.
  f.folderReadable = folderIsReadable(f.filePath);
  if (ODDocumentController* controller = ODDocumentController::sharedDocumentController()) {
    // The struct starts at 1 for a lone window; the count has to restart at zero because the loop
    // below also meets this window's own document.
    f.imageDocumentCount = 0;
    for (const ODDocumentPtr& d : controller->documents()) {
      auto* image = dynamic_cast<ODImageDocument*>(d.get());
      if (!image) continue;
      ++f.imageDocumentCount;
      // This document is in imageDocumentCount but not among the others. With this picture, a
      // second picture and a movie open, the counts become 3 and 1.
      if (d.get() == window.document()) continue;
      const auto other = image->documentData();
      if (other && !other->movie()) ++f.otherDocumentsWithoutMovie;
    }
  }

  f.selection = data->selectedRegion() != nullptr;
  if (f.selection) {
    // The shape comes back as a copy that this function owns, hence the release below; a null
    // shape must not reach CGPathRelease.
    CGPathRef shape = data->copySelectionShape();
    f.rectangularSelection = isRectangularShape(shape);
    if (shape) CGPathRelease(shape);
  }
  f.floatingSelection = data->isFloatingSelection();
  f.bpp = data->bitsPerPixel();
  f.bitsPerComponent = data->bitsPerComponent();
  f.colorspaceMode = data->colorspaceMode();
  f.grayImage = data->isGrayImage();
  f.hasAlpha = data->hasAlpha();
  f.transparentColor = data->transparentColor().has_value();
  f.channelIndex = data->channelIndex();
  f.filmFile = data->isFilmFile();
  f.filmWorksLikeGIF = data->isFilmWorksLikeGIF();
  f.filmFrameCount = data->filmFrameCount();
  f.currentFilmFrame = data->currentFilmFrame();
  f.is3D = data->is3D();
  f.movie = data->movie() != nullptr;
  f.multipage = data->isMultipageFile();
  f.pdf = data->isPDF();
  f.currentPage = data->currentPage();
  f.exif = data->exifDataPtr() != nullptr;
  f.iptc = data->iptcPtr() != nullptr;
  f.unappliedLightroomCrop = data->hasUnappliedLightroomCrop();
  f.gps = data->isGPSAvailable();
  f.masterDocument = data->masterDocumentData() != nullptr;
  f.childMaskDocument = data->childMaskDocumentData() != nullptr;
  f.currentTool = data->currentTool();
  f.displayXFactor = data->displayXFactor();
  f.displayYFactor = data->displayYFactor();
  // The sizes are kept as doubles so that the percentages of the last-values title divide without
  // losing the fraction: 200 / 400 would be 0 in integers.
  f.width = double(data->imageWidth());
  f.height = double(data->imageHeight());

  if (ODImageView* view = window.imageView()) {
    f.recordingClicks = view->recordMouseClicksEnabled();
    f.recordedClicks = view->recordMouseClicksCount();
    f.hasSelectedText = view->hasSelectedText();
    f.hasCurrentSlice = view->currentSlice() != nullptr;
  }

  // The conditional yields a null pointer when the caller wants no pasteboard, so the pasteboard
  // is not even fetched and its facts stay false.
  if (const std::shared_ptr<ODPasteboard> pasteboard = withPasteboard ? generalPasteboard() : nullptr) {
    // Other programs on the desktop offer their pictures as PNG only, which the pastes
    // read as well as TIFF and PDF.
    f.imageInPasteboard = hasImageInPasteboard(*pasteboard) || pasteboard->hasType(kODPasteboardTypePNG) ||
                          pasteboard->hasType(kODPasteboardTypeICNS);
    f.fileReferenceInPasteboard = pasteboard->hasType("text/uri-list");
    f.posDataInPasteboard = hasPosDataInPasteboard(*pasteboard);
    f.anpaDataInPasteboard = hasANPADataInPasteboard(*pasteboard);
  }

  UserDefaults& d = UserDefaults::standardUserDefaults();
  f.whitePointKind = d.integerForKey("ODWhitePointKind");
  f.virtualEnabled = d.boolForKey("ODVirtualEnabled");
  f.swapFramesDuringConversion = d.boolForKey("ODSwapFramesDuringConversion");
  f.reduceToPaletteWithDither = d.boolForKey("ODReduceToPaletteWithDither");
  f.rotateAllFramesOfAnimations = d.boolForKey("ODRotateAllFramesOfAnimations");
  if (ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults()) {
    f.gridActive = prefs->integerForKey("isGridActive") != 0;
    f.eraseContentWhileMovingSelection = prefs->integerForKey("eraseContentWhileMovingSelection") != 0;
  }
  // The target size is worked out only if both stored sides are non-zero and nothing is selected.
  // Otherwise it stays 0 x 0, which the rules read as no last values and so disable the item.
  if (d.integerForKey("ODScaleLastWidthPixel") != 0 && d.integerForKey("ODScaleLastHeightPixel") != 0 && !f.selection)
    getScaleWithLastValuesDimensions(window, &f.scaleLastWidth, &f.scaleLastHeight);
  return f;
}

}  // namespace od
