// The pages of multi-page files and the frames of animations as the model offers them:
// which page or frame is shown, delays, looping, local colour tables, transparency, and
// the frame changes with the notices the window and the animation palette follow.
#include <cmath>

#include "Backend/Formats/Codec/PasteboardImport.h"
#include "Backend/Formats/SaveRoutine/SaveEntryPoints.h"
#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Extensions/FoundationCore/ODTextAttributes.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Platform/Quartz/CoreText.h"

namespace od {
namespace {

/// Draws the frame number in black into the top-left corner of the thumbnail: the text's
/// box 2 pixels from the left and the top edge.
void drawFrameThumbnailLabel(CGContextRef c, std::int64_t number, double fontSize) {
  // If the font or the line cannot be made, the thumbnail simply stays without a number.
  CGPtr<CTFont> font(CTFontCreateWithFamily("", fontSize, 0));
  if (!font) return;
  CGPtr<CTLine> line(CTLineCreateWithText(std::to_string(number), font.get(), CTLineAttributes{}));
  if (!line) return;
  CGFloat ascent = 0, descent = 0;
  CTLineGetTypographicBounds(line.get(), &ascent, &descent, nullptr);
  // Quartz counts y upwards from the bottom edge, so a distance from the top needs the height.
  // With height 32 and ascent 10 the baseline lies at 20 and the top of the box at 30.
  const double height = std::floor(double(CGBitmapContextGetHeight(c)));
  CGContextSaveGState(c);
  CGContextSetRGBFillColor(c, 0, 0, 0, 1);
  CGContextSetTextDrawingMode(c, kCGTextFill);
  // The box's bottom lies at height - (ascent + descent) - 2; the baseline a descent above.
  CGContextSetTextPosition(c, 2, height - ascent - 2);
  CTLineDraw(line.get(), c);
  CGContextRestoreGState(c);
}

}  // namespace

// ---- Pages --------------------------------------------------------------------------------

bool ODImageDocumentDataBridge::isMultipageFile() { return isDocMultipage(_docData.get()); }

// The trailing blank belongs to the code, which needs four characters to match.
bool ODImageDocumentDataBridge::isPDF() { return _docData->bildPtr()->Format == FOUR_CHAR_CODE("PDF "); }

std::int64_t ODImageDocumentDataBridge::pageCount() { return _docData->bildPtr()->Seiten; }

void ODImageDocumentDataBridge::setPageCount(std::int64_t count) { _docData->bildPtr()->Seiten = SInt32(count); }

std::int64_t ODImageDocumentDataBridge::currentPage() { return _docData->bildPtr()->AktSeite; }

// Pages count from 0, so 1 is the second page. No notices are sent here; selectPage adds them.
bool ODImageDocumentDataBridge::silentSelectPage(std::int64_t page) {
  return selectDocPageSilently(sharedContext(), _docData.get(), SInt32(page));
}

bool ODImageDocumentDataBridge::selectPage(std::int64_t page) {
  // Taken before the page is read and put back after a successful load, so that a factor of 2.5 is
  // still 2.5 on the new page.
  const double xFactor = displayXFactor(), yFactor = displayYFactor();
  // The page is read into the current layer first; only then do the other layers go, so
  // that a page that cannot be read never leaves an empty image for a save to write.
  const bool loaded = silentSelectPage(page);
  // With a single layer the page already sits where it belongs, and the layers need no work.
  if (loaded && countOfLayers() > 1) {
    auto read = currentLayer();
    // These references keep the page's contexts alive through deleteLayers, which drops the layer
    // they were read into. Without a current layer both are null.
    CGPtr<CGContext> image = CGPtr<CGContext>::retained(read ? read->imageContext() : nullptr);
    CGPtr<CGContext> alpha = CGPtr<CGContext>::retained(read ? read->imageAlphaContext() : nullptr);
    deleteLayers();
    // deleteLayers must leave a layer at index 0, because the page just read is handed to it.
    auto background = objectInLayersAtIndex(0);
    background->setImageContext(image.get());
    background->setImageAlphaContext(alpha.get());
  }
  // These go out after a failed read too, so observers must not take them as proof of a new page.
  for (const char* key : {"imageContext", "selectionShape", "currentPage"}) sendChangePair(key);
  if (loaded) {
    setDisplayXFactor(xFactor);
    setDisplayYFactor(yFactor);
  }
  return loaded;
}

// ---- Frame queries ------------------------------------------------------------------------

bool ODImageDocumentDataBridge::isFilmFile() { return isDocFilmFile(_docData.get()); }

bool ODImageDocumentDataBridge::isFilmWorksLikeGIF() { return isDocFilmLikeGIF(_docData.get()); }

std::int64_t ODImageDocumentDataBridge::currentFilmFrame() { return getDocCurrentFilmFrame(_docData.get()); }

std::int64_t ODImageDocumentDataBridge::filmFrameCount() { return getDocFilmFrameCount(_docData.get()); }

double ODImageDocumentDataBridge::filmDurationBetweenFrames() {
  // Whole milliseconds become ticks of 1/60 second, and the integer division cuts off the rest: 55
  // ms gives 55 * 60 / 1000 = 3 ticks, or 0.05 s. A delay under 17 ms gives 0. The widening to 64
  // bits keeps the product from overflowing.
  const std::int64_t ticks = std::int64_t(getDocCurrentFrameDelay(_docData.get())) * 60 / 1000;
  return double(ticks) / 60.0;
}

double ODImageDocumentDataBridge::currentFilmFrameDelay() {
  // The stored delay without the cut to ticks: 55 ms answers 0.055 here, against 0.05 from
  // filmDurationBetweenFrames.
  return double(getDocCurrentFrameDelay(_docData.get())) / 1000.0;
}

bool ODImageDocumentDataBridge::isFilmLoop() { return isDocFilmLoop(_docData.get()); }

bool ODImageDocumentDataBridge::shouldCheckFilmBeforeChangingFrame() {
  return shouldDocCheckFilmBeforeFrameChange(_docData.get());
}

bool ODImageDocumentDataBridge::currentFilmFrameHasLocalColorTable() {
  // The first frame, index 0, answers false without its record being asked.
  return currentFilmFrame() > 0 && hasDocCurrentFrameLocalColorTable(_docData.get());
}

bool ODImageDocumentDataBridge::isCurrentFilmFrameTransparent() {
  return isDocCurrentFrameTransparent(_docData.get());
}

bool ODImageDocumentDataBridge::is3D() { return _docData->bildPtr()->_is3D != 0; }

std::int64_t ODImageDocumentDataBridge::the3DMode() { return _docData->bildPtr()->_3DMode; }

void ODImageDocumentDataBridge::setIs3D(bool flag) { _docData->bildPtr()->_is3D = flag ? 1 : 0; }

void ODImageDocumentDataBridge::set3DMode(std::int64_t mode) { _docData->bildPtr()->_3DMode = SInt32(mode); }

// ---- Frame changes ------------------------------------------------------------------------

void ODImageDocumentDataBridge::silentDoFilmSelectFrame(std::int64_t index) {
  // An index just past either end wraps: in a film of 10 frames, -1 selects frame 9 and 10 selects
  // frame 0.
  selectDocFilmFrameSilently(_docData.get(), index);
}

void ODImageDocumentDataBridge::doFilmSelectFrame(std::int64_t index) {
  // The selection goes while the old frame is still the current one.
  removeSelectionWithUndoFlag(false);
  silentDoFilmSelectFrame(index);
  // The refresh has to follow the frame change. It also brings the imageContext notice, which
  // observers therefore get before currentFilmFrame.
  updateImageContextInternal();
  sendChangePair("currentFilmFrame");
}

void ODImageDocumentDataBridge::setFilmLoop(bool loop) {
  setDocFilmLoop(_docData.get(), loop);
  sendChangePair("changeCount");
}

void ODImageDocumentDataBridge::setCurrentFilmFrameDelay(double seconds, bool applyToAll) {
  // Rounding to the nearest millisecond keeps a product just below a whole number from losing one:
  // 0.055 s is stored as 55, not 54.
  const auto milliseconds = SInt32(std::lround(float(seconds * 1000.0)));
  setDocCurrentFrameDelay(_docData.get(), milliseconds, applyToAll);
  // A delay alters no pixels, so the image context is not refreshed.
  sendChangePair("changeCount");
}

void ODImageDocumentDataBridge::setCurrentFilmFrameHasLocalColorTable(bool flag) {
  setDocCurrentFrameLocalColorTable(_docData.get(), flag);
  updateImageContextInternal();
  sendChangePair("changeCount");
}

void ODImageDocumentDataBridge::setCurrentFilmFrameTransparent(bool transparent, bool applyToAll) {
  setDocCurrentFrameTransparent(_docData.get(), transparent, applyToAll);
  updateImageContextInternal();
  sendChangePair("changeCount");
}

bool ODImageDocumentDataBridge::convertToGIFAnimation() {
  const bool converted = convertDocToGIFAnimation(sharedContext(), _docData.get());
  // The refresh and the notice follow whether or not the conversion worked; the result alone
  // tells.
  updateImageContextInternal();
  sendChangePair("currentFilmFrame");
  return converted;
}

void ODImageDocumentDataBridge::removeCurrentFilmFrame() {
  // Removing the last frame moves the current index back: with five frames and index 4 current,
  // four remain and index 3 is current. Hence the currentFilmFrame notice below.
  removeDocCurrentFilmFrame(sharedContext(), _docData.get());
  updateImageContextInternal();
  sendChangePair("currentFilmFrame");
  sendChangePair("changeCount");
}

bool ODImageDocumentDataBridge::insertPageFromBildPtr(ODDocumentData* other) {
  // The new frame goes to the end, without a refresh or a notice from here. A full store of 4096
  // frames takes no more and the answer is false.
  return appendDocFilmFrameFromDocument(_docData.get(), other);
}

void ODImageDocumentDataBridge::checkFrameSize() { checkDocFrameSize(_docData.get()); }

void ODImageDocumentDataBridge::moveFilmFrameFromIndex(std::uint64_t from, std::uint64_t to) {
  // A move onto itself changes nothing, so no change is announced.
  if (from == to) return;
  // The current index follows its frame: with frame 2 current, moving frame 0 to 3 makes it index
  // 1.
  moveDocFilmFrame(_docData.get(), SInt64(from), SInt64(to));
  updateImageContextInternal();
  sendChangePair("currentFilmFrame");
  sendChangePair("changeCount");
}

bool ODImageDocumentDataBridge::canInsertFrameFromClipboard() {
  // Stricter than insertFrameFromClipboard, which does not ask this and also accepts a still
  // image, turning it into an animation.
  return isFilmWorksLikeGIF() && hasOnlyTIFFInPasteboard(*generalPasteboard());
}

void ODImageDocumentDataBridge::insertFrameFromClipboard() {
  CGPtr<CGImage> picture(copyPasteboardCGImage());
  // Without a picture nothing is inserted, and a still image must not turn into an
  // animation on the way.
  if (!picture) return;
  // The frame lands behind the current one and becomes current itself; a still image ends up with
  // two frames and index 1. At 4096 frames the count stays put, yet the notices below are still
  // sent.
  insertDocFrameFromClipboard(sharedContext(), picture.get(), _docData.get());
  updateImageContextInternal();
  for (const char* key : {"selectionShape", "currentFilmFrame", "changeCount"}) sendChangePair(key);
}

std::shared_ptr<const ODColor> ODImageDocumentDataBridge::transparentColorForFilmFrame(std::int64_t index) {
  bool active = false;
  RGBColor colour{};
  SInt32 paletteIndex = 0;
  getFilmFrameTransparentColor(_docData.get(), index, &active, &colour, &paletteIndex);
  // The colour counts only while the frame's transparency is active; otherwise null stands for
  // "none". The palette index is fetched because the call delivers it, and is not used.
  return active ? colorFromRGBColor(colour) : nullptr;
}

CGImageRef ODImageDocumentDataBridge::newImageForFilmFrame(std::int64_t index, CGSize size, double scaleFactor) {
  // The size is a box to fit into, with fractions cut off: a 200 x 100 frame asked for 64 x 64
  // comes back as 64 x 32. An image that is not a film gives null.
  CGPtr<CGImage> frame(newFilmFrameImage(_docData.get(), index, SInt32(size.width), SInt32(size.height), true));
  if (!frame) return nullptr;
  // Measured from the frame itself, not from the size asked for, so that the context has no empty
  // margin and the frame is not stretched.
  const std::size_t w = CGImageGetWidth(frame.get()), h = CGImageGetHeight(frame.get());
  // The label is drawn in colour over the frame, whatever the frame's own depth.
  CGPtr<CGContext> labelled(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, true));
  if (!labelled) return nullptr;
  CGContextDrawImage(labelled.get(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)), frame.get());
  // Frames count from 0 but the label from 1, so index 0 is drawn as "1".
  drawFrameThumbnailLabel(labelled.get(), index + 1,
                          systemFontSizeForControlSize(ODControlSize::small) * scaleFactor);
  // The caller owns the returned image and must release it; the context goes when the method
  // returns.
  return CGBitmapContextCreateImage(labelled.get());
}

bool ODImageDocumentDataBridge::doFilmInvertOrderOfFrames() {
  const bool done = reverseDocFilmFrames(sharedContext(), _docData.get());
  // After reversing, index 0 is current and shows what was the last frame, whichever frame was
  // selected before, so the image must be refreshed as well as the index announced.
  updateImageContextInternal();
  sendChangePair("currentFilmFrame");
  sendChangePair("changeCount");
  return done;
}

}  // namespace od
