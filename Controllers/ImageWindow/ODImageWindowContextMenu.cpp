/*
 * Builds the image's context menu once per window and brings it up to date each time it is asked
 * for. One table supplies title, tag and action of the items. On each request the state of the
 * document is gathered into plain facts, which decide by tag what is visible, and a second set of
 * facts decides by action name what is enabled and which reason a disabled item gives. A triggered
 * item either changes the slices of the view directly or goes on to performImageWindowAction.
 */
#include "Controllers/ImageWindow/ODImageWindowContextMenu.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/ImageWindow/ODImageWindowValidation.h"
#include "Metadata/Utilities/ODExifHelper.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {

namespace {

// The menu is stored under this object name and found again by it, so another QMenu placed
// directly under the window must not use it.
constexpr const char* kContextMenuName = "ODImageContextMenu";

/// The items of the context menu by tag (several items may share one); an item without an
/// action is a separator. Slice items act on the image view.
struct ContextItem {
  std::int64_t tag;
  const char* title;
  const char* action;
};

// The order here is the order in the menu; the tags need not rise. A separator shares its
// visibility rule with the group it closes, so it disappears together with that group. A new tag
// also needs a case in contextMenuTagShown, or it falls to the default there.
const ContextItem kContextItems[] = {
    {100, "Cut", "cut:"},
    {101, "Copy", "copy:"},
    {102, "Paste", "paste:"},
    {103, "Deselect", "deselectAll:"},
    {104, "", ""},
    {105, "Invert Selection", "invertSelection:"},
    {113, "Fill Selection with Foreground Colour", "fillSelectionWithForeColor:"},
    {114, "Frame Selection with Foreground Colour", "frameSelectionWithForeColor:"},
    {115, "Zoom to Selection", "zoomSelection:"},
    {116, "Make Selection Transparent", "makeSelectionTransparent:"},
    {142, "Select All", "selectAll:"},
    {143, "", ""},
    {106, "Drag in the Image to Draw a Slice", "sliceHint:"},
    {107, "", ""},
    {108, "Deselect Slice", "sliceDeselect:"},
    {109, "Remove Slice", "sliceRemove:"},
    {111, "Remove All Slices", "sliceRemoveAll:"},
    {110, "", ""},
    {110, "Open Slices…", "openSlices:"},
    {110, "Cover with Slices…", "createFullSlicedImage:"},
    {112, "", ""},
    {112, "Save Slices…", "saveSlicesAs:"},
    {112, "Copy Slices as HTML", "copySlicesAsHTML:"},
    {117, "Copy &Path", "copyPath:"},
    {118, "Open in Browser", "openInBrowser:"},
    {119, "Show in File Manager", "revealInFinder:"},
    {121, "&Rename…", "renameFile:"},
    {120, "", ""},
    {123, "Copy EXIF as Text", "copyEXIFAsText:"},
    {124, "", ""},
    {125, "Open EXIF Thumbnail", "showEXIFThumbnailInNewWindow:"},
    {126, "", ""},
    {127, "Stamp Capture Date and Time", "insertDateTime:"},
    {128, "Date Stamp Options…", "insertDateTimeOptions:"},
    {129, "", ""},
    {130, "Open IPTC Web Address", "openCopyrightURLinWebbrowser:"},
    {131, "", ""},
    {132, "Previous Page", "filePageUp:"},
    {133, "Next Page", "filePageDown:"},
    {134, "Split into Files…", "splitMultipageFile:"},
    {141, "Export Page Range…", "exportPageRangeAsPDF:"},
    {144, "Append Empty Page", "addEmptyPageAsLastPage:"},
    {135, "Open FLIR Data", "showFLIRDataInNewWindow:"},
    {136, "", ""},
    {137, "Save MP3 Data…", "saveMP3DataToFile:"},
    {138, "", ""},
    {139, "Save GIF Data…", "saveGIFDataToFile:"},
    {140, "", ""},
};

// Matches names that begin with "slice". openSlices: and saveSlicesAs: do not, so they take the
// ordinary validation and dispatch.
bool isSliceAction(const std::string& a) { return a == "sliceHint:" || a.rfind("slice", 0) == 0; }

QMenu* buildMenu(ODImageDocumentWindowController& window) {
  // The window is the parent, so Qt deletes the menu with it and the raw pointer needs no owner
  // here.
  auto* menu = new QMenu(window.window());
  menu->setObjectName(QString::fromLatin1(kContextMenuName));
  // The connected actions may outlive the controller; the QPointer then turns null and the click
  // does nothing.
  QPointer<ODImageDocumentWindowController> guard(&window);
  for (const ContextItem& c : kContextItems) {
    QAction* item = nullptr;
    if (!*c.action) {
      item = menu->addSeparator();
    } else {
      item = menu->addAction(QObject::tr(c.title));
      // The action name travels with the item, because contextMenuForImageView later has only the
      // QAction to validate by.
      item->setData(QString::fromLatin1(c.action));
      const std::string action = c.action;
      QObject::connect(item, &QAction::triggered, item, [guard, action] {
        if (!guard) return;
        ODImageView* view = guard->imageView();
        if (action == "sliceDeselect:") {
          if (view) view->setCurrentSlice(nullptr);
        } else if (action == "sliceRemove:") {
          if (view) view->removeCurrentSlice();
        } else if (action == "sliceRemoveAll:") {
          if (view) view->removeAllSlice();
        } else if (action == "splitMultipageFile:") {
          auto data = guard->state().imageDocumentData();
          // One item stands for two commands. The choice is made at the click, so it follows the
          // document open at that moment and not the one the menu was built for.
          performImageWindowAction(*guard, data && data->isPDF() ? "splitMultipagePDFinPDFs:" : "splitMultipageTIFFinTIFFs:");
        } else {
          performImageWindowAction(*guard, action);
        }
        if (view) view->setNeedsDisplay();
      });
    }
    // Separators get the tag as well; without it they would read as tag 0 and stay visible after
    // their group is hidden.
    item->setProperty("tag", qlonglong(c.tag));
  }
  return menu;
}

// Collects the state once per request, so that items of one menu are judged by the same snapshot
// and contextMenuTagShown can work without a window.
ODContextMenuFacts contextFacts(ODImageDocumentWindowController& window, ODImageDocumentDataBridge& data) {
  ODContextMenuFacts f;
  f.selection = data.selectedRegion() != nullptr;
  if (const auto pasteboard = generalPasteboard())
    f.imageInPasteboard = hasImageInPasteboard(*pasteboard) || pasteboard->hasType(kODPasteboardTypePNG) ||
                          pasteboard->hasType(kODPasteboardTypeICNS);
  f.sliceTool = data.currentTool() == 25;
  f.slices = window.imageView() && window.imageView()->hasSlice();
  // A document that has no file yet has an empty URL, which hides the items about path, browser,
  // file manager and renaming.
  f.fileURL = window.document() && !window.document()->fileURL().empty();
  f.exifEntries = data.EXIFCount() != 0;
  f.exifThumbnail = data.canShowEXIFThumbnail();
  f.exifCaptureDate = ODExifHelper::exifGenerationDateFromData(data.docData().get()).has_value();
  const std::optional<std::string> url = data.getIPTCPtrURL();
  // An address that is present but empty counts as none.
  f.iptcURL = url && !url->empty();
  f.multipage = data.isMultipageFile();
  f.pdf = data.isPDF();
  f.flirData = data.canShowFLIRData();
  f.mp3Data = data.canSaveMP3Data();
  f.gifData = data.canSaveGIFData();
  return f;
}

}  // namespace

bool contextMenuTagShown(const ODContextMenuFacts& f, std::int64_t tag) {
  switch (tag) {
    case 100: case 101: case 103: case 105: case 113: case 114: case 115: case 116: return f.selection;
    case 102: return f.imageInPasteboard;
    // The hint and its separator give way as soon as the first slice exists; from then on the
    // removing and saving items take their place.
    case 106: case 107: return f.sliceTool && !f.slices;
    case 108: case 110: return f.sliceTool;
    case 109: case 111: case 112: return f.sliceTool && f.slices;
    case 117: case 118: case 119: case 121: return f.fileURL;
    case 123: case 124: return f.exifEntries;
    case 125: case 126: return f.exifThumbnail;
    case 127: case 128: case 129: return f.exifCaptureDate;
    case 130: case 131: return f.iptcURL;
    case 132: case 133: case 134: return f.multipage;
    case 135: case 136: return f.flirData;
    case 137: case 138: return f.mp3Data;
    case 139: case 140: return f.gifData;
    case 141: case 144: return f.multipage && f.pdf;
    // Select All and its separator are the counterpart of the selection items: with a selection
    // those show, without one these do.
    case 142: case 143: return !f.selection;
    // Separators 104 and 120 have no rule and arrive here.
    default: return true;
  }
}

QMenu* contextMenuForImageView(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  if (!data || !window.window() || window.state().isSpecialModeTurnedOn()) return nullptr;
  // Looking at direct children only keeps the search from finding a menu that belongs to a widget
  // deeper in the window.
  auto* menu = window.window()->findChild<QMenu*>(QString::fromLatin1(kContextMenuName), Qt::FindDirectChildrenOnly);
  if (!menu) menu = buildMenu(window);
  const ODContextMenuFacts facts = contextFacts(window, *data);
  const ODImageValidationFacts validation = imageValidationFacts(window);
  for (QAction* item : menu->actions()) {
    // The menu is reused, so visibility is set both ways on each request; an item hidden last time
    // has to come back.
    item->setVisible(contextMenuTagShown(facts, item->property("tag").toLongLong()));
    if (item->isSeparator()) continue;
    const std::string action = item->data().toString().toStdString();
    const QString busy = awaitedStateReason(ODAwaitedState::pictureIdle);
    if (action == "sliceHint:") {
      // A line of guidance, not a command.
      validateWithReason(item, false, QObject::tr("Drag in the picture with the slice tool to draw a slice"));
    } else if (action == "sliceDeselect:" || action == "sliceRemove:") {
      // Needs an idle picture and a chosen slice. The reason names the busy state first, since
      // choosing a slice would not help until that ends.
      validateWithReason(item, !validation.busy && window.imageView() && window.imageView()->currentSlice(),
                         validation.busy ? busy : QObject::tr("Select a slice first"));
    } else if (isSliceAction(action)) {
      // Of the slice actions, only sliceRemoveAll: gets this far; it needs no chosen slice.
      validateWithReason(item, !validation.busy, busy);
    } else {
      const bool enabled = validateImageWindowMenuItem(validation, action, 0).enabled;
      // The reason is worked out for disabled items only; an enabled one gets an empty text.
      validateWithReason(item, enabled,
                         enabled ? QString() : QObject::tr(imageWindowDisabledReason(validation, action, 0).c_str()));
    }
  }
  return menu;
}

}  // namespace od
