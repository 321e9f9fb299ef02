/*
 * Carries out the Image and Edit menu commands that stamp the capture date, expand or contract the
 * selection, make a new image from it, or turn the picture into a folder's icon. A menu item's
 * action name arrives in performPictureCommandAction, which picks the command and lets it run its
 * dialog where it has one. The commands that change or read the picture fetch its data from the
 * window's state and end quietly when there is none. The stamp's choices are not passed along but
 * read from the user defaults at the moment of stamping. Failures the user should know of go
 * through runImageWindowNotice.
 */
#include "Controllers/ImageWindow/ODImageWindowPictureCommands.h"

#include <filesystem>

#include "Controllers/DocumentModel/ODDocument.h"

#include <QFileDialog>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "Backend/Utils/FoundationDates.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Metadata/Utilities/ODExifHelper.h"
#include "Platform/Foundation/AttributedString.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Quartz/CoreText.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {

namespace {

/// The capture date as the user's locale writes it: the short date, with the short time
/// when the stamp's kind asks for it.
std::string stampText(Date date, bool withTime) {
  DateFormatter formatter;
  formatter.setDateStyle(DateFormatter::Style::shortStyle);
  formatter.setTimeStyle(withTime ? DateFormatter::Style::shortStyle : DateFormatter::Style::none);
  return formatter.stringFromDate(date);
}

// Needs a picture with a selected region; without either, no dialog opens. The dialog is modal,
// and a cancel leaves the selection as it was. The redraw is asked for here, after the data has
// taken the new offsets.
void expandContractSelection(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  if (!data || !data->selectedRegion()) return;
  const auto dialog = ODExpandContractSelectionDialog::expandContractSelectionDialog();
  if (!dialog->runModalForHostWindow(window.window())) return;
  data->expandContractSelectionWithOffsetX(dialog->xOffset(), dialog->yOffset());
  if (ODImageView* view = window.imageView()) view->setNeedsDisplay();
}

// The copy has to come first, because the new document is made from whatever the clipboard holds
// at that moment.
void newImageWithSelection(ODImageDocumentWindowController& window) {
  // Through the clipboard, as a copy and a new image from it would go.
  performImageWindowAction(window, "copy:", 0);
  // A missing controller and a clipboard that yields no document end in the same notice.
  ODDocumentController* controller = ODDocumentController::sharedDocumentController();
  if (!controller || !controller->newDocumentFromClipboard())
    runImageWindowNotice(window, localizedText("The selection could not be made into a new image."));
}

void chooseFolderForIcon(ODImageDocumentWindowController& window) {
  QFileDialog panel(window.window(), QObject::tr("Choose a Folder"));
  panel.setFileMode(QFileDialog::Directory);
  panel.setOption(QFileDialog::ShowDirsOnly, true);
  panel.setLabelText(QFileDialog::LookIn, QObject::tr("Choose a folder to set the icon."));
  // The panel starts in the folder that holds the picture: for /pictures/a.png it opens at
  // /pictures. A document without a file leaves the panel at its own starting place.
  if (ODDocument* document = window.document(); document && !document->fileURL().empty())
    panel.setDirectory(QString::fromStdString(std::filesystem::path(document->fileURL()).parent_path().string()));
  // An accepted panel with nothing selected counts as a cancel, so that front() is not called on
  // an empty list.
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  setImageWindowFolderIcon(window, panel.selectedFiles().front().toStdString());
}

}  // namespace

// The y axis points up, so the two top positions subtract the offset and the text's height from
// the image's height, while the bottom ones use the offset as it is. Example: position 2, offsets
// 10 and 20, an 800 x 600 image and a text of 99 x 12 give w = 100, x = 800 - 10 - 100 = 690 and y
// = 600 - 20 - 12 = 568.
CGRect dateStampRect(std::int64_t position, std::int64_t xo, std::int64_t yo, std::int64_t imageWidth,
                     std::int64_t imageHeight, double measuredWidth, double height) {
  const double w = measuredWidth > 1 ? measuredWidth + 1 : 2;
  const double W = double(imageWidth), H = double(imageHeight), x = double(xo), y = double(yo);
  switch (position) {
    case 0: return CGRectMake(x, H - y - height, w, height);
    case 1: return CGRectMake(x, y, w, height);
    case 2: return CGRectMake(W - x - w, H - y - height, w, height);
    case 3: return CGRectMake(W - x - w, y, w, height);
    // The position comes from the preferences unchecked, so other numbers can arrive here; the
    // offsets are then ignored too.
    default: return CGRectMake(0, 0, w, height);
  }
}

// There are 72 points to the inch: 12 points at 300 dpi make 12 * 300 / 72 = 50 pixels.
double dateStampFontSize(double points, double horizontalDpi) { return points * horizontalDpi / 72.0; }

// Works in a fixed order, as each step needs the one before: date, text, font, measured size, box,
// drawing. Every return of false comes before drawText, so a failure leaves the picture unchanged.
bool insertCaptureDateTime(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  if (!data) return false;
  const std::optional<Date> date = ODExifHelper::exifGenerationDateFromData(data->docData().get());
  if (!date) return false;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const auto integer = [&defaults](const char* key) { return defaults.integerForKey(key); };
  // Zero writes the date alone; any other kind adds the time.
  const std::string text = stampText(*date, integer("edit insert kind") != 0);
  if (text.empty()) return false;
  ODTextAttributes attributes;
  // A name that names no font falls back to the system's font of the size.
  attributes.font = ODFontDescription{defaults.stringForKey("ODInsertDateTimeFontName").value_or(std::string()),
                                      dateStampFontSize(double(integer("edit insert size")), data->imageXDpi()), 0};
  const AttributedString stamp(text, std::make_shared<const ODTextAttributes>(attributes));
  CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(stamp));
  if (!setter) return false;
  // No limit on width or height, so the text is measured at its natural size and is not wrapped to
  // a frame.
  const double unlimited = std::numeric_limits<double>::max();
  const CGSize size = CTFramesetterSuggestFrameSizeWithConstraints(setter.get(), CGSizeMake(unlimited, unlimited));
  const CGRect box = dateStampRect(integer("edit insert position"), integer("edit insert xoffset"),
                                   integer("edit insert yoffset"), data->imageWidth(), data->imageHeight(),
                                   size.width, size.height);
  data->drawText(stamp, box, 0, true, true);
  // The view keeps a cached image, which does not hold the new stamp yet.
  if (ODImageView* view = window.imageView()) view->invalidateCachedImage();
  return true;
}

// No picture or an empty path returns false without a word; only a failed attempt to set the icon
// shows the notice.
bool setImageWindowFolderIcon(ODImageDocumentWindowController& window, const std::string& path) {
  auto data = window.state().imageDocumentData();
  if (!data || path.empty()) return false;
  // Stays null when the preference is off or the theme has no folder picture; the icon is then
  // made with no background passed.
  CGPtr<CGImage> folder;
  if (UserDefaults::standardUserDefaults().boolForKey("ODAddNormalFolderIconAsBackground")) {
    // The desktop theme's folder picture, at the largest size it has.
    const QIcon icon = QIcon::fromTheme(QStringLiteral("folder"));
    // Qt gives an empty pixmap when the theme lacks the icon, hence the isNull test on the next
    // line.
    const QImage picture = icon.pixmap(QSize(1024, 1024)).toImage();
    if (!picture.isNull()) folder = CGPtr<CGImage>(newCGImageFromQImage(picture));
  }
  if (data->setImageAsFolderIcon(path, folder.get())) return true;
  // The message names only the last part of the path, as "icons" for /pictures/icons; the whole
  // path goes along separately.
  runImageWindowNotice(window,
                       stringWithName(localizedText("The icon could not be set for %@."),
                                      std::filesystem::path(path).filename().string()),
                       path);
  return false;
}

// The result tells whether the action is one of these commands, not whether it succeeded: a
// cancelled dialog or a failed stamp still returns true.
bool performPictureCommandAction(ODImageDocumentWindowController& window, std::string_view action) {
  if (action == "insertDateTime:") {
    // The stamp is the picture's capture date: without one there is nothing to stamp.
    auto data = window.state().imageDocumentData();
    // The notice is for a picture without a date. With no picture at all the other branch runs,
    // and insertCaptureDateTime returns false quietly.
    if (data && !ODExifHelper::exifGenerationDateFromData(data->docData().get()))
      runImageWindowNotice(window, localizedText("The picture has no capture date to stamp."), std::string());
    else
      insertCaptureDateTime(window);
  }
  else if (action == "insertDateTimeOptions:")
    ODInsertDateTimeOptionsDialog::insertDateTimeOptionsDialog()->runModalForHostWindow(window.window());
  else if (action == "expandContractSelection:")
    expandContractSelection(window);
  else if (action == "newImageWithSelection:")
    newImageWithSelection(window);
  else if (action == "setImageAsFolderIcon:")
    chooseFolderForIcon(window);
  else
    return false;
  return true;
}

// Takes a function rather than a window, so that the window can be looked up when it is needed and
// not fixed as the menus are built.
void addPictureCommandMenus(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow) {
  if (!bar) return;
  static const std::vector<ODCommandMenuEntry> kImageEntries = {
      {"", "New Image from Selection", "newImageWithSelection:"},
      {"", "Stamp Capture Date and Time", "insertDateTime:"},
      {"", "Date Stamp Options…", "insertDateTimeOptions:"},
      {"", "Use as Folder Icon…", "setImageAsFolderIcon:"},
  };
  addImageCommandItems(imageWindowTopMenu(bar, QObject::tr("Image"), 700), kImageEntries, currentWindow);
  static const std::vector<ODCommandMenuEntry> kEditEntries = {
      {"", "Expand or Contract Selection…", "expandContractSelection:"},
  };
  addImageCommandItems(imageWindowTopMenu(bar, QObject::tr("Edit"), 500), kEditEntries, currentWindow);
}

}  // namespace od
