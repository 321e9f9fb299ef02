/*
 * Turns the image window's Edit actions into calls on the document data, moving images, text and
 * metadata through the general pasteboard. An action name enters at performClipboardAction, is
 * looked up first among the placed pastes and then in the command table, and the function found
 * runs with the window, its document data and the menu item's tag. Copies collect their parts and
 * write them in one go, while pastes read the pasteboard's image with its companion region,
 * rectangle and profile data and hand all pixel work to the bridge. Settings pass through the
 * dialog record, which some commands change just before a bridge call. addEditMenu builds the menu
 * whose entries carry those action names.
 */
#include "Controllers/ImageWindow/ODImageWindowClipboard.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include "Controllers/Preferences/ODPreferencesDialog.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Extensions/Foundation/ODUserImageReader.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/ImageIO/ImageIO.h"
#include "Platform/ImageIO/ImageIOReading.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

// The type under which a copy leaves its document's ID. copySelection writes it and pasteAtMouse
// compares it with the target document's ID to recognise a copy pasted back into the same image.
constexpr const char* kUniqueIDType = kODDocumentDataUniqueIDPasteboardType;
using ClipData = ODImageDocumentDataBridge::PasteboardData;
using B = ODImageDocumentDataBridge;

// Holds the one observer in a function-local static, created empty on first use. It is returned by
// reference so that setMousePasteObserver can assign to it; pasteAtMouse must test it before
// calling, since calling an empty std::function throws.
std::function<void(const ODMousePaste&)>& mousePasteObserver() {
  static std::function<void(const ODMousePaste&)> observer;
  return observer;
}

// May be null; the commands that fetch the data themselves return without effect in that case, and
// performClipboardAction reports false.
std::shared_ptr<B> clipboardData(ODImageDocumentWindowController& window) { return window.state().imageDocumentData(); }
ODUserDefaultsBridge* clipboardRecord() { return ODDialogState::recordDefaults(); }
// A missing record reads as 0, so each setting read through here needs a meaning for 0 that works
// as the default.
std::int64_t recordInteger(const char* key) { return clipboardRecord() ? clipboardRecord()->integerForKey(key) : 0; }
// Without a record the value is dropped silently. A value written here is therefore not certain to
// be read back by recordInteger.
void setRecord(const char* key, const PropertyValue& value) {
  if (clipboardRecord()) clipboardRecord()->setValueForKey(value, key);
}

ClipData pasteboardData(const ODPasteboard& pasteboard, const char* type) { return pasteboard.dataForType(type); }

// Puts the bytes of the text on the pasteboard as they are, without a terminating zero, as the
// sole item of the write.
void putString(const std::string& text) {
  const ODPasteboardData bytes(text.begin(), text.end());
  generalPasteboard()->writeItems({{kODPasteboardTypeString, bytes}});
}

// Keeps the high byte of each channel and writes it as two lower-case hex digits: red 0xFFFF,
// green 0x8000 and blue 0x0A00 give "#ff800a". Seven characters and the final zero fit the 16-byte
// buffer.
std::string hexColour(RGBColor c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02lx%02lx%02lx", static_cast<unsigned long>(c.red >> 8),
                static_cast<unsigned long>(c.green >> 8), static_cast<unsigned long>(c.blue >> 8));
  return text;
}

/// The path of a file URL or a plain path; empty for other URLs.
std::string pathOfFileURL(const std::string& url) {
  if (url.rfind("file://", 0) == 0) return QUrl(QString::fromStdString(url)).toLocalFile().toStdString();
  return url.empty() || url[0] != '/' ? std::string() : url;
}

void foundNoImageInClipboard(ODImageDocumentWindowController& window) {
  runImageWindowNotice(window, localizedText("Sorry, there is no valid image or reference to an image file in the "
                                             "clipboard."));
}

// ---- Copy ----------------------------------------------------------------------------------

void copySelection(ODImageDocumentWindowController& window, std::int64_t senderTag) {
  // Collects the selection in several forms, then writes all of them at once. Nothing is written
  // until the data has arrived, so a copy that yields no image leaves the pasteboard's earlier
  // content in place.
  auto data = clipboardData(window);
  if (!data) return;
  // The tag comes from the menu item: "Copy Softened" sends 1, the plain "Copy" does not.
  const bool soften = senderTag == 1;
  const std::string unique = data->uniqueDataID();
  const bool wantICC = ODDialogState::boolDefault("ODSaveOptionPICTAddColorProfile", false);
  ClipData tiff, region, rect, icc, png, position;
  // The record setting chooses between one call that delivers TIFF and PNG together and one that
  // delivers TIFF alone. The profile is asked for only when the preference wants it; otherwise a
  // null pointer stands in its place and icc stays empty, so no profile item is added.
  const bool ok = recordInteger("shouldCopyImageAsPICTandTIFFToClipboard") != 0
                      ? data->getTIFFDataFromSelectionAndPNG(&tiff, &region, &rect, wantICC ? &icc : nullptr, &png,
                                                             soften, &position)
                      : data->getTIFFDataFromSelection(&tiff, &region, &rect, wantICC ? &icc : nullptr, soften,
                                                       &position);
  // Other programs read PNG far more often than TIFF: it is offered beside the TIFF.
  if (ok && !png) data->getTIFFDataFromSelectionAndPNG(nullptr, nullptr, nullptr, nullptr, &png, false, nullptr);
  // Without TIFF the types are declared only when PNG came back.
  if (!ok || (!tiff && !png)) return;
  ODPasteboardItems items;
  // Leaves out parts that did not arrive, so a reader can tell a missing region or profile from an
  // empty one.
  const auto add = [&items](const char* type, const ClipData& bytes) {
    if (bytes) items.emplace_back(type, *bytes);
  };
  add(kODPasteboardTypeTIFF, tiff);
  add(kODRegionPasteboardType, region);
  add(kODRectPasteboardType, rect);
  add(kODPosPasteboardType, position);
  add(kODPasteboardTypeICC, icc);
  add(kODPasteboardTypePNG, png);
  // The ID goes along with each copy that is written. Without it pasteAtMouse could not tell that
  // the pixels came from the same document and would follow the user's dragIntoTopLeft setting
  // instead of the mouse.
  items.emplace_back(kUniqueIDType, ODPasteboardData(unique.begin(), unique.end()));
  generalPasteboard()->writeItems(items);
}

void copyAsHTML(ODImageDocumentWindowController& window) {
  auto data = clipboardData(window);
  if (!data) return;
  ODHTMLCopyOptions options;
  if (ODUserDefaultsStore* d = ODDialogState::standardDefaults()) {
    // The prefix is used only if the stored value is a string; with no defaults or a value of
    // another kind it stays empty and src holds the bare file name.
    const PropertyValue prefix = d->objectForKey("ODHTMLCopyPathStr");
    if (const std::string* text = prefix.asString()) options.pathPrefix = *text;
  }
  options.align = recordInteger("htmlCopyALIGN");
  options.border = recordInteger("htmlCopyBorderAktiv") == 1;
  options.borderValue = recordInteger("htmlCopyBorderValue");
  options.hspace = recordInteger("htmlCopyHSpace");
  options.vspace = recordInteger("htmlCopyVSpace");
  const CGRect bounds = data->selectedBounds();
  // Without a selection, or with one of no width or height, the tag gets the size of the whole
  // image. Otherwise the selection's sides are rounded to whole pixels, so a width of 99.5 is
  // written as 100.
  const bool none = bounds.size.width <= 0 || bounds.size.height <= 0;
  const std::int64_t width = none ? data->imageWidth() : std::llround(bounds.size.width);
  const std::int64_t height = none ? data->imageHeight() : std::llround(bounds.size.height);
  // Only the last path component goes into the tag, the folder being the business of the prefix:
  // "/pics/cat.png" with the prefix "img/" gives src="img/cat.png".
  const std::string name = std::filesystem::path(pathOfFileURL(data->fileURL())).filename().string();
  putString(htmlImageTag(name, width, height, options));
}

/// The text on the pasteboard as its only string; none leaves the pasteboard empty.
void putOptionalString(const std::optional<std::string>& text) {
  // No text still counts as a copy: the write of an empty item list clears what was there, so a
  // later paste cannot bring up an older string by mistake.
  if (text) putString(*text);
  else generalPasteboard()->writeItems({});
}

/// The document's IPTC record as IIM datasets under the program's IPTC type; the
/// pasteboard stays empty without a record.
void copyIPTC(B& data) {
  const std::optional<std::vector<std::uint8_t>> iim = data.dataFromIPTCData();
  if (!iim) {
    generalPasteboard()->writeItems({});
    return;
  }
  generalPasteboard()->writeItems({{kODPasteboardTypeIPTC, ODPasteboardData(iim->begin(), iim->end())}});
}

/// Pasted IPTC data is a change of the document: saving it is asked for on closing.
void pasteIPTC(ODImageDocumentWindowController& window, B& data) {
  const std::optional<ODPasteboardData> iim = IPTCData(*generalPasteboard());
  // Returns before the document is touched, so a pasteboard without IPTC data does not mark the
  // window as changed.
  if (!iim) return;
  data.pasteIPTCData(std::vector<std::uint8_t>(iim->begin(), iim->end()));
  markWindowDocumentChanged(window);
}

void copyPath(ODImageDocumentWindowController& window, std::int64_t senderTag) {
  auto data = clipboardData(window);
  if (!data) return;
  // The tags match the three path items of the Copy Special menu: 0 is the plain path, 1 the path
  // with colons and 2 the Windows path.
  switch (senderTag) {
    case 0: putString(pathOfFileURL(data->fileURL())); break;
    case 1: putString(data->textDataFromFilePathMac(0)); break;
    case 2: putString(data->textDataFromFilePathMac(1)); break;
    // Any other item empties the pasteboard and puts no string.
    default: generalPasteboard()->writeItems({});
  }
}

// ---- Delete ------------------------------------------------------------------------------

void deleteByTool(ODImageDocumentWindowController& window) {
  auto data = clipboardData(window);
  if (!data) return;
  const std::int32_t tool = data->currentTool();
  if (tool == 25) {
    if (window.imageView()) window.imageView()->removeCurrentSlice();
  } else if (tool == 0 || tool == 20) {
    // Goes back through the window's general action dispatch under another action name, instead of
    // calling the document data directly.
    performImageWindowAction(window, "deleteText:");
  } else {
    data->clearSelectionContent();
  }
}

// ---- Paste -------------------------------------------------------------------------------

/// The pixel size of the pasteboard's bitmap (0 x 0 for PDF or what cannot be read).
void tiffSize(const ODPasteboardData& bytes, std::int64_t* width, std::int64_t* height) {
  // Writes the size only when the read returns 0. On failure the caller's values stay as they
  // were, so they must be set beforehand; pasteAtMouse starts them at 0.
  ImageIOReadResult read;
  if (readImageWithImageIO(bytes.data(), std::int64_t(bytes.size()), &read, false, false, nullptr, 0, 0, false,
                           std::int64_t(16384) * 16384) == 0) {
    *width = read.width;
    *height = read.height;
  }
  // The context belongs to this function once the read has filled it in. It is released outside
  // the success branch, so one that came back with an error code is released too.
  if (read.context) CGContextRelease(read.context);
}

/// A file named on the pasteboard, loaded and put back on it as TIFF; false when the
/// pasteboard names no readable image file.
bool replaceFileReferenceByTIFF(ODPasteboard& pasteboard, std::int64_t* width, std::int64_t* height) {
  const std::optional<std::string> list = pasteboard.stringForType(kODFileNamesPboardType);
  if (!list) return false;
  // Only the first name of the list is used. For "/a/x.png\r\n/a/y.png" the search stops at the
  // carriage return and leaves "/a/x.png"; with no line break find_first_of gives npos and substr
  // takes the whole string.
  const std::string first = list->substr(0, list->find_first_of("\r\n"));
  const std::string path = pathOfFileURL(first);
  if (path.empty()) return false;
  const QImage image = readUserImage(path);
  std::fprintf(stderr, "[OD] paste of the file %s\n", path.c_str());
  if (image.isNull()) return false;
  CGImageRef picture = newCGImageFromQImage(image);
  if (!picture) return false;
  std::vector<std::uint8_t> tiff;
  // Encodes into the local vector, which has to outlive the destination. The data is complete only
  // after a successful finalize, so ok takes its result rather than that of adding the image.
  CGImageDestinationRef destination = CGImageDestinationCreateWithData(&tiff, kUTTypeTIFF, 1);
  bool ok = false;
  if (destination) {
    CGImageDestinationAddImage(destination, picture, nullptr);
    ok = CGImageDestinationFinalize(destination);
    CGImageDestinationRelease(destination);
  }
  // Released here, ahead of the checks, so that the failing and the successful path both give up
  // the picture exactly once.
  CGImageRelease(picture);
  if (!ok || tiff.empty()) return false;
  // The pasteboard is rewritten only once the TIFF is complete; every failure above leaves the
  // file reference on it. From here on the caller can read the image from the pasteboard like any
  // copied one.
  pasteboard.writeItems({{kODPasteboardTypeTIFF, tiff}});
  *width = image.width();
  *height = image.height();
  return true;
}

// Pastes with the image's centre under the mouse. It finds an image or turns a file reference into
// one, works out the size and the point, and sets the dragIntoTopLeft record for the length of the
// bridge call.
void pasteAtMouse(ODImageDocumentWindowController& window) {
  auto data = clipboardData(window);
  if (!data) return;
  const std::shared_ptr<ODPasteboard> pasteboard = generalPasteboard();
  std::int64_t w = 0, h = 0;
  if (const std::optional<ODPasteboardData> image = pastableImageData(*pasteboard)) {
    // The size is not measured when PDF data is present, unless TIFF is the only kind there. It
    // then stays 0 x 0, and pastePointForMouse returns the mouse position itself.
    if (!hasPDFDataInPasteboard(*pasteboard) || hasOnlyTIFFInPasteboard(*pasteboard)) tiffSize(*image, &w, &h);
  } else if (!replaceFileReferenceByTIFF(*pasteboard, &w, &h)) {
    foundNoImageInClipboard(window);
    return;
  }
  // Without an image view the point is the origin, so the paste still goes ahead.
  const CGPoint mouse = window.imageView() ? window.imageView()->imagePointUnderMouse() : CGPoint{};
  // Read after a file reference may have been replaced by TIFF, so that these parts describe the
  // pasteboard as it is now and not as it was when the command began.
  const ClipData region = pasteboardData(*pasteboard, kODRegionPasteboardType);
  const ClipData rect = pasteboardData(*pasteboard, kODRectPasteboardType);
  const ClipData icc = pasteboardData(*pasteboard, kODPasteboardTypeICC);
  const std::optional<std::string> source = pasteboard->stringForType(kUniqueIDType);
  // A selection copied from this image pastes where the mouse is, not into the corner.
  const std::int64_t dragIntoTopLeft = recordInteger("dragIntoTopLeft");
  if (source && *source == data->uniqueDataID()) setRecord("dragIntoTopLeft", PropertyValue(false));
  const CGPoint point = pastePointForMouse(mouse, w, h);
  if (mousePasteObserver())
    mousePasteObserver()({point, recordInteger("dragIntoTopLeft") != 0, bool(region), bool(rect), bool(icc)});
  data->pasteImageData(availableImageDatasInPasteboard(*pasteboard), point, region, rect, icc);
  // Puts back the value saved before the override, so pasting within the same image does not
  // change the user's setting for later pastes.
  setRecord("dragIntoTopLeft", PropertyValue(dragIntoTopLeft != 0));
}

// Asks for the position in a dialog and then pastes. The position is no argument of the bridge
// call; it goes by way of the record.
void pasteAtPosition(ODImageDocumentWindowController& window) {
  auto data = clipboardData(window);
  if (!data || !pasteOfImagePossible()) return;
  const CGRect bounds = data->selectedBounds();
  // The selection's origin is stored before the dialog is created, with the fraction cut off
  // toward zero: 12.7 becomes 12. Moving these writes below the dialog would overwrite what was
  // entered there.
  setRecord("pasteXOrgPosition", PropertyValue(std::int64_t(std::trunc(bounds.origin.x))));
  setRecord("pasteYOrgPosition", PropertyValue(std::int64_t(std::trunc(bounds.origin.y))));
  auto dialog = ODPastePICTAtPositionDialog::pastePICTAtPositionDialog();
  dialog->setImageWidth(largestPasteOffset(data->imageWidth()));
  dialog->setImageHeight(largestPasteOffset(data->imageHeight()));
  if (!dialog->runModalForHostWindow(window.window())) return;
  // The pasteboard is read only after the dialog has been confirmed, so cancelling hands nothing
  // to the document.
  const std::shared_ptr<ODPasteboard> pasteboard = generalPasteboard();
  data->pasteImageDataOnPosition(availableImageDatasInPasteboard(*pasteboard),
                                 pasteboardData(*pasteboard, kODRegionPasteboardType),
                                 pasteboardData(*pasteboard, kODRectPasteboardType));
}

using Placed = bool (B::*)(const PasteboardDictionary&, const ClipData&, const ClipData&);
// Pastes that differ only in the bridge method share this table and pastePlaced. The transparent
// comparison std::less<> lets find take a string_view without building a string.
// "pasteAtSourceLocation:" is not listed, because its method needs the position data as a further
// argument.
const std::map<std::string, Placed, std::less<>> kPlacedPastes = {
    {"pasteCentered:", &B::pasteImageDataCentered},
    {"pasteTopCentered:", &B::pasteImageDataTopCentered},
    {"pasteBottomCentered:", &B::pasteImageDataBottomCentered},
    {"pasteLeftCentered:", &B::pasteImageDataLeftCentered},
    {"pasteRightCentered:", &B::pasteImageDataRightCentered},
    {"pasteTopLeft:", &B::pasteImageDataTopLeft},
    {"pasteTopRight:", &B::pasteImageDataTopRight},
    {"pasteBottomLeft:", &B::pasteImageDataBottomLeft},
    {"pasteBottomRight:", &B::pasteImageDataBottomRight},
    {"pasteBackIntoCutOut:", &B::pasteImageDataBackIntoCutOut},
};

void pastePlaced(B& data, Placed member) {
  if (!pasteOfImagePossible()) return;
  const std::shared_ptr<ODPasteboard> pasteboard = generalPasteboard();
  (data.*member)(availableImageDatasInPasteboard(*pasteboard), pasteboardData(*pasteboard, kODRegionPasteboardType),
                 pasteboardData(*pasteboard, kODRectPasteboardType));
}

// Pastes the image as channel data, into the alpha channel or else the green one, limited by the
// outline that came with it. All reading is done before the undo group opens, so the early return
// cannot leave a group open.
void pasteIntoChannel(B& data, bool alpha) {
  const std::shared_ptr<ODPasteboard> pasteboard = generalPasteboard();
  const std::optional<ODPasteboardData> image = pastableImageData(*pasteboard);
  if (!image) return;
  const ClipData region = pasteboardData(*pasteboard, kODRegionPasteboardType);
  const ClipData rect = pasteboardData(*pasteboard, kODRectPasteboardType);
  // The outline is built from the pasteboard's region and rectangle, either of which may be null,
  // against the size of the target image. The shared pointer must live until the paste is done,
  // since the bridge receives a raw pointer to it.
  const std::shared_ptr<ODSelectionRegion> outline = ODSelectionRegion::initWithPasteboard(
      region ? &*region : nullptr, rect ? &*rect : nullptr,
      CGSizeMake(double(data.imageWidth()), double(data.imageHeight())));
  // The selection's end, the paste and the floating pixels' going are one step of Undo.
  auto* undo = dynamic_cast<ODUndoManager*>(data.undoManagerRef().get());
  // If the document has no undo manager of this class the cast gives null and the paste runs
  // ungrouped. The same test guards the end, so begin and end stay paired.
  if (undo) undo->beginUndoGrouping();
  if (alpha)
    data.pasteTIFFDataIntoOpacifier(*image, outline.get());
  else
    data.pasteTIFFDataIntoGreenChannel(*image, outline.get());
  if (undo) {
    // The selection's end marks its part as a selection change only; the step changes pixels.
    undo->setActionIsDiscardable(false);
    // Closes the group last, so that the flag set just before still applies to this step.
    undo->endUndoGrouping();
  }
}

// ---- Selections ----------------------------------------------------------------------------

void selectWithRectangleTool(B& data, CGRect rect) {
  data.setCurrentTool(3);
  data.makeSelectionWithRect(rect, 0, false);
}

void selectUnappliedXMPCrop(B& data) {
  data.setCurrentTool(3);
  // The edges start at 0, so if the call sets none of them the rectangle has no width and no
  // height.
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  data.iptcGetCrop(&left, &top, &right, &bottom);
  data.makeSelectionWithRect(unappliedCropRect(left, top, right, bottom, data.imageHeight()), 0, false);
}

using ClipboardCommand = std::function<void(ODImageDocumentWindowController&, B&, std::int64_t tag)>;
template <class F>
ClipboardCommand onData(F f) {
  // Fits a function that needs only the document data to the table's common signature. The
  // function is copied into the lambda, because the table outlives the expression that created it.
  return [f](ODImageDocumentWindowController&, B& data, std::int64_t) { f(data); };
}
template <class F>
ClipboardCommand onWindowOnly(F f) {
  return [f](ODImageDocumentWindowController& window, B&, std::int64_t) { f(window); };
}

// The table is built on the first call and kept for the rest of the run. Its functions must not
// capture a window or document; both arrive as arguments each time, so one table serves every
// window.
const std::map<std::string, ClipboardCommand, std::less<>>& clipboardCommands() {
  using W = ODImageDocumentWindowController;
  static const std::map<std::string, ClipboardCommand, std::less<>> all = {
      {"selectAll:", onData([](B& x) {
         selectWithRectangleTool(x, CGRectMake(0, 0, double(x.imageWidth()), double(x.imageHeight())));
       })},
      {"selectPictureContent:", onData([](B& x) {
         x.setCurrentTool(3);
         x.selectPictureContent();
       })},
      {"lastSelection:", onData([](B& x) {
         x.setCurrentTool(3);
         x.lastSelection();
       })},
      {"selectUnappliedXMPCrop:", onData([](B& x) { selectUnappliedXMPCrop(x); })},
      {"invertSelection:", onData([](B& x) { x.invertSelection(); })},
      {"enlargeSelection:", onData([](B& x) { x.enlargeSelection(); })},
      {"deselectAll:", onData([](B& x) { x.removeSelection(); })},
      {"fillSelectionWithForeColor:", onData([](B& x) { x.fillSelectionWithForeColor(); })},
      {"frameSelectionWithForeColor:", onData([](B& x) { x.frameSelectionWithForeColor(); })},
      {"highlightSelection:", onData([](B& x) { x.highlightSelection(); })},
      {"makeSelectionTransparent:", [](W& window, B& x, std::int64_t) {
         // A false result is the one case where the user is told something; the notice is the only
         // reason this entry needs the window.
         if (!x.makeSelectionTransparent())
           runImageWindowNotice(window, localizedText("Can't make selection transparent because all available "
                                                      "colors or grays already used in the image."));
       }},
      {"useAsCustomPattern:", onData([](B& x) { x.useAsCustomPattern(); })},
      {"copy:", [](W& window, B&, std::int64_t t) { copySelection(window, t); }},
      {"copyAsHTML:", onWindowOnly([](W& window) { copyAsHTML(window); })},
      {"copyForegroundColorAsHTML:", onData([](B& x) { putString(hexColour(x.toolForeColor())); })},
      {"copyBackgroundColorAsHTML:", onData([](B& x) { putString(hexColour(x.toolBackColor())); })},
      {"copyPath:", [](W& window, B&, std::int64_t t) { copyPath(window, t); }},
      {"copyEXIFAsText:", onData([](B& x) { putOptionalString(x.textDataFromEXIF()); })},
      {"copyExifToolDataAsText:", onData([](B& x) { putOptionalString(x.EXIFToolInfo()); })},
      {"copyAsXFace:", onData([](B& x) { putOptionalString(x.textDataForXFace()); })},
      {"copyAsURIJPEG:", onData([](B& x) { putOptionalString(x.textDataForURIJPEG()); })},
      {"copyAsURIPNG:", onData([](B& x) { putOptionalString(x.textDataForURIPNG()); })},
      {"copyAsURIGIF:", onData([](B& x) { putOptionalString(x.textDataForURIGIF()); })},
      {"copyIPTC:", onData([](B& x) { copyIPTC(x); })},
      {"pasteIPTC:", [](W& window, B& x, std::int64_t) { pasteIPTC(window, x); }},
      {"copyBehaviour:", [](W&, B&, std::int64_t t) { setRecord("eraseContentWhileMovingSelection", PropertyValue(t != 0)); }},
      {"cut:", [](W& window, B&, std::int64_t t) {
         // The copy has to come first, as the deletion takes away the content it reads. The tag is
         // passed on, so a cut with tag 1 would be softened like a copy.
         copySelection(window, t);
         deleteByTool(window);
       }},
      {"delete:", onWindowOnly([](W& window) { deleteByTool(window); })},
      {"paste:", onWindowOnly([](W& window) { pasteAtMouse(window); })},
      {"pasteAtPosition:", onWindowOnly([](W& window) { pasteAtPosition(window); })},
      {"pasteFrame:", onData([](B& x) { x.insertFrameFromClipboard(); })},
      {"pasteIntoSelection:", [](W&, B& x, std::int64_t t) {
         // The tag goes to the bridge unchanged: the menu sends 1 for keeping the proportions and
         // 0 for stretching.
         if (pasteOfImagePossible()) x.pasteImageDataIntoSelection(availableImageDatasInPasteboard(*generalPasteboard()), t);
       }},
      {"pasteIntoOpacifier:", onData([](B& x) { pasteIntoChannel(x, true); })},
      {"pasteIntoGreenChannel:", onData([](B& x) { pasteIntoChannel(x, false); })},
      {"pasteAtSourceLocation:", onData([](B& x) {
         // Like the placed pastes, but with the position that copySelection wrote beside the
         // image. The part is empty when the copy did not carry one.
         if (!pasteOfImagePossible()) return;
         const std::shared_ptr<ODPasteboard> p = generalPasteboard();
         x.pasteImageDataAtSourceLocation(availableImageDatasInPasteboard(*p), pasteboardData(*p, kODRegionPasteboardType),
                                          pasteboardData(*p, kODRectPasteboardType),
                                          pasteboardData(*p, kODPosPasteboardType));
       })},
  };
  return all;
}

}  // namespace

// ---- Rules --------------------------------------------------------------------------------

std::string htmlImageTag(const std::string& fileName, std::int64_t width, std::int64_t height,
                         const ODHTMLCopyOptions& options) {
  // The stored alignment counts from 3, so 3 means "top", 5 "bottom" and 11 "absbottom". The order
  // here, and the range check below, must change together with the stored values.
  static const char* const kAlign[] = {"top", "middle", "bottom", "left", "right", "absmiddle", "texttop",
                                       "baseline", "absbottom"};
  // File names may hold any character: they are escaped so the tag stays one attribute.
  std::string tag = "<img src=\"" + htmlAttributeEscaped(options.pathPrefix + fileName) + "\"";
  // Appends a value without escaping it, which suits the numbers and fixed words used here. Free
  // text would have to go through htmlAttributeEscaped first.
  const auto attribute = [&tag](const char* name, const std::string& value) {
    tag += std::string(" ") + name + "=\"" + value + "\"";
  };
  attribute("width", std::to_string(width));
  attribute("height", std::to_string(height));
  if (options.align >= 3 && options.align <= 11) attribute("align", kAlign[options.align - 3]);
  // An enabled border is written even when its value is 0, as border="0" differs in HTML from
  // having no attribute. The two spacings are left out unless they are above 0.
  if (options.border) attribute("border", std::to_string(options.borderValue));
  if (options.hspace > 0) attribute("hspace", std::to_string(options.hspace));
  if (options.vspace > 0) attribute("vspace", std::to_string(options.vspace));
  return tag + " />";
}

CGPoint pastePointForMouse(CGPoint mouse, std::int64_t width, std::int64_t height) {
  // The halves are whole numbers: an image of 51 x 40 at the mouse point (100, 80) lands at (75,
  // 60). A size of 0 x 0 returns the mouse point unchanged.
  return CGPointMake(mouse.x - double(width / 2), mouse.y - double(height / 2));
}

CGRect unappliedCropRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                         std::int64_t imageHeight) {
  // The lower edge becomes the origin, since the rectangle counts upward. In an image 200 high,
  // left 10, top 20, right 110 and bottom 70 give the origin (10, 130) and the size 100 x 50.
  return CGRectMake(double(left), double(imageHeight - bottom), double(right - left), double(bottom - top));
}

// A side of 100 allows offsets up to 98 and a side of 3 up to 1; sides of 2 or less allow just 0.
std::int64_t largestPasteOffset(std::int64_t side) { return side > 2 ? side - 2 : 0; }

// PNG counts as well as TIFF and PDF: it is what other programs put on the clipboard.
bool pasteOfImagePossible() { return bool(pastableImageData(*generalPasteboard())); }

void setMousePasteObserver(std::function<void(const ODMousePaste&)> observer) {
  mousePasteObserver() = std::move(observer);
}

// True means that the action was recognised, not that it changed anything: a paste with an empty
// pasteboard also returns true. Without document data even a known action gives false. The local
// shared pointer keeps the data alive while the command runs.
bool performClipboardAction(ODImageDocumentWindowController& window, std::string_view action, std::int64_t tag) {
  auto data = clipboardData(window);
  if (!data) return false;
  if (const auto placed = kPlacedPastes.find(action); placed != kPlacedPastes.end()) {
    pastePlaced(*data, placed->second);
    return true;
  }
  if (const auto it = clipboardCommands().find(action); it != clipboardCommands().end()) {
    it->second(window, *data, tag);
    return true;
  }
  return false;
}

// ---- Menu ----------------------------------------------------------------------------------

void addEditMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow) {
  if (!bar) return;
  QMenu* edit = imageWindowTopMenu(bar, QObject::tr("Edit"), 500);
  // Asks for the current window at each use instead of keeping a pointer, so Undo and Redo follow
  // a change of window. It gives null when there is no window or no document.
  const auto undoManager = [currentWindow]() -> ODUndoManager* {
    ODImageDocumentWindowController* w = currentWindow();
    ODImageDocument* d = w ? w->state().document() : nullptr;
    return d ? d->undoManager() : nullptr;
  };
  QAction* undo = edit->addAction(QObject::tr("Undo"));
  undo->setData(QStringLiteral("undo:"));
  undo->setShortcut(QKeySequence::Undo);
  QAction* redo = edit->addAction(QObject::tr("Redo"));
  redo->setData(QStringLiteral("redo:"));
  redo->setShortcut(QKeySequence::Redo);
  // Checks canUndo again although the menu is validated when shown, because the shortcut can
  // trigger the action without the menu having been opened since the last change.
  QObject::connect(undo, &QAction::triggered, undo, [undoManager] {
    if (ODUndoManager* u = undoManager(); u && u->canUndo()) u->undo();
  });
  QObject::connect(redo, &QAction::triggered, redo, [undoManager] {
    if (ODUndoManager* u = undoManager(); u && u->canRedo()) u->redo();
  });
  validateOnShow(edit, undo, [undo, redo, undoManager, currentWindow] {
    ODUndoManager* u = undoManager();
    ODImageDocumentWindowController* w = currentWindow();
    const bool allowed = w && imageCommandsEnabled(*w);
    // Adds the step's name to the verb, so a step named "Paste" shows as "Undo Paste"; without a
    // name the verb stands alone.
    const auto named = [](const char* verb, const std::string& name) {
      return name.empty() ? QObject::tr(verb) : QObject::tr(verb) + QLatin1Char(' ') + QString::fromStdString(name);
    };
    undo->setText(named("Undo", u ? u->undoActionName() : std::string()));
    redo->setText(named("Redo", u ? u->redoActionName() : std::string()));
    // The reason shown for a disabled item depends on what is absent: a picture if there is no
    // window, an idle picture if there is a window whose commands are disabled, and otherwise a
    // step to undo or redo.
    const ODAwaitedState blocked = w ? ODAwaitedState::pictureIdle : ODAwaitedState::picture;
    // With no step to take, a picture whose changes record none says so, and where undo
    // is turned on again, rather than that there is nothing to undo.
    ODImageDocument* d = w ? w->state().document() : nullptr;
    const std::shared_ptr<ODImageDocumentDataBridge> data = d ? d->documentData() : nullptr;
    const QString off = QString::fromStdString(
        data && data->docData() ? undoSwitchedOffReason(ODBContextManager::sharedInstance(), data->docData().get())
                                : std::string());
    if (allowed && u && !u->canUndo() && !off.isEmpty())
      validateWithReason(undo, false, off);
    else
      validateAwaiting(undo, allowed && u && u->canUndo(), allowed ? ODAwaitedState::undoStep : blocked);
    if (allowed && u && !u->canRedo() && !off.isEmpty())
      validateWithReason(redo, false, off);
    else
      validateAwaiting(redo, allowed && u && u->canRedo(), allowed ? ODAwaitedState::redoStep : blocked);
  });
  edit->addSeparator();
  static const std::vector<ODCommandMenuEntry> kEntries = {
      {"", "Cut", "cut:"},
      {"", "Copy", "copy:"},
      {"", "Copy Softened", "copy:", 1},
      {"", "Paste", "paste:"},
      {"", "Paste at Position…", "pasteAtPosition:"},
      {"Paste Placed", "Centred", "pasteCentered:"},
      {"Paste Placed", "Top Centred", "pasteTopCentered:"},
      {"Paste Placed", "Bottom Centred", "pasteBottomCentered:"},
      {"Paste Placed", "Left Centred", "pasteLeftCentered:"},
      {"Paste Placed", "Right Centred", "pasteRightCentered:"},
      {"Paste Placed", "Top Left", "pasteTopLeft:"},
      {"Paste Placed", "Top Right", "pasteTopRight:"},
      {"Paste Placed", "Bottom Left", "pasteBottomLeft:"},
      {"Paste Placed", "Bottom Right", "pasteBottomRight:"},
      {"Paste Placed", "Back into the Cut-Out", "pasteBackIntoCutOut:"},
      {"Paste Placed", "At the Source Location", "pasteAtSourceLocation:"},
      {"Paste into Selection", "Keeping the Proportions", "pasteIntoSelection:", 1},
      {"Paste into Selection", "Stretched", "pasteIntoSelection:", 0},
      {"", "Paste into Alpha Channel", "pasteIntoOpacifier:"},
      {"", "Paste into Green Channel", "pasteIntoGreenChannel:"},
      {"", "Paste as Frame", "pasteFrame:"},
      {"", "Paste IPTC", "pasteIPTC:"},
      {"", "Delete", "delete:"},
      {"", "-"},
      {"Copy Special", "Copy as HTML", "copyAsHTML:"},
      {"Copy Special", "Copy as HTML Options…", "copyAsHTMLOptions:"},
      {"Copy Special", "Foreground Colour as HTML", "copyForegroundColorAsHTML:"},
      {"Copy Special", "Background Colour as HTML", "copyBackgroundColorAsHTML:"},
      {"Copy Special", "Path", "copyPath:", 0},
      {"Copy Special", "Path with Colons", "copyPath:", 1},
      {"Copy Special", "Windows Path", "copyPath:", 2},
      {"Copy Special", "EXIF as Text", "copyEXIFAsText:"},
      {"Copy Special", "ExifTool Data as Text", "copyExifToolDataAsText:"},
      {"Copy Special", "As X-Face", "copyAsXFace:"},
      {"Copy Special", "As JPEG Data URI", "copyAsURIJPEG:"},
      {"Copy Special", "As PNG Data URI", "copyAsURIPNG:"},
      {"Copy Special", "As GIF Data URI", "copyAsURIGIF:"},
      {"Copy Special", "IPTC", "copyIPTC:"},
      {"Moving a Selection", "Leaves the Content", "copyBehaviour:", 0},
      {"Moving a Selection", "Erases the Content", "copyBehaviour:", 1},
      {"", "-"},
      {"", "Select All", "selectAll:"},
      {"", "Select Picture Content", "selectPictureContent:"},
      {"", "Last Selection", "lastSelection:"},
      {"", "Select Unapplied Crop", "selectUnappliedXMPCrop:"},
      {"", "Invert Selection", "invertSelection:"},
      {"", "Enlarge Selection", "enlargeSelection:"},
      {"", "Deselect", "deselectAll:"},
      {"", "-"},
      {"", "Fill with Foreground Colour", "fillSelectionWithForeColor:"},
      {"", "Frame with Foreground Colour", "frameSelectionWithForeColor:"},
      {"", "Highlight Selection", "highlightSelection:"},
      {"", "Make Selection Transparent", "makeSelectionTransparent:"},
      {"", "Use as Pattern", "useAsCustomPattern:"},
  };
  addImageCommandItems(edit, kEntries, currentWindow);
  // The standard keys of the editing commands (the first item of each).
  const std::pair<const char*, QKeySequence::StandardKey> keys[] = {
      {"cut:", QKeySequence::Cut},     {"copy:", QKeySequence::Copy},         {"paste:", QKeySequence::Paste},
      {"delete:", QKeySequence::Delete}, {"selectAll:", QKeySequence::SelectAll}};
  // Looks through the Edit menu's own items, not its submenus, and stops at the first match.
  // "copy:" occurs twice, so the shortcut goes to "Copy" and not to "Copy Softened"; giving it to
  // both would make it ambiguous and Qt would trigger neither.
  for (const auto& [action, key] : keys)
    for (QAction* item : edit->actions())
      if (item->data().toString() == QLatin1String(action)) {
        item->setShortcut(key);
        break;
      }
  edit->addSeparator();
  QAction* preferences = edit->addAction(QObject::tr("Preferences\u2026"));
  preferences->setData(QStringLiteral("showPreferencesDialog:"));
  preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  // On macOS Qt moves an item with this role into the application menu, and Qt::CTRL there means
  // the Command key.
  preferences->setMenuRole(QAction::PreferencesRole);
  QObject::connect(preferences, &QAction::triggered, preferences, [] { ODPreferencesDialog::showPreferencesDialog(); });
}

}  // namespace od
