/*
 * Turns the slice commands of an image window into work on its view and its document data.
 * performSliceAction picks the command by its action name; the save and open commands ask for a
 * path and hand it to saveImageWindowSlices and openImageWindowSlices, which show no file dialog
 * themselves and so can be called with a known path. Saving goes straight to the document data,
 * while opening reads through the data and then changes the view. addSliceMenu lists the same
 * action names that performSliceAction understands, so the two must change together.
 */
#include "Controllers/ImageWindow/ODImageWindowSliceCommands.h"

#include <QFileDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <filesystem>
#include <vector>

#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/DataBridge/ODSlice.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {

namespace {

namespace fs = std::filesystem;

// Only marked for translation here; the lookup happens in QObject::tr at each use, when the
// translators are installed.
const char* const kSliceFileFilter = QT_TRANSLATE_NOOP("QObject", "Slice files (*.slices);;All files (*)");

/// The folder and name a slice panel starts with: the image's own.
QString startingSlicePath(ODImageDocumentWindowController& window) {
  ODDocument* document = window.document();
  // An image without a file gives an empty path, so the file dialogs get no suggestion. Otherwise
  // /pics/photo.png gives /pics/photo.slices.
  if (!document || document->fileURL().empty()) return {};
  const fs::path file(document->fileURL());
  return QString::fromStdString((file.parent_path() / (file.stem().string() + ".slices")).string());
}

void saveSlicesAs(ODImageDocumentWindowController& window) {
  const QString path = QFileDialog::getSaveFileName(window.window(), QObject::tr("Save Slices"),
                                                    startingSlicePath(window), QObject::tr(kSliceFileFilter));
  if (!path.isEmpty()) saveImageWindowSlices(window, path.toStdString());
}

void openSlices(ODImageDocumentWindowController& window) {
  // Only the folder is passed on: the slice file named after the image need not exist yet.
  const QString start = QString::fromStdString(fs::path(startingSlicePath(window).toStdString()).parent_path().string());
  const QString path =
      QFileDialog::getOpenFileName(window.window(), QObject::tr("Open Slices"), start, QObject::tr(kSliceFileFilter));
  if (!path.isEmpty()) openImageWindowSlices(window, path.toStdString());
}

void createFullSlicedImage(ODImageDocumentWindowController& window) {
  ODImageView* view = window.imageView();
  if (!view) return;
  const auto dialog = ODCreateFullSlicedImageDialog::createFullSlicedImageDialog();
  // A cancelled dialog leaves the slices untouched.
  if (!dialog->runModalForHostWindow(window.window())) return;
  view->fullSlicedImage(dialog->width(), dialog->height());
  view->setNeedsDisplay();
}

}  // namespace

bool saveImageWindowSlices(ODImageDocumentWindowController& window, const std::string& path) {
  auto data = window.state().imageDocumentData();
  if (!data || path.empty()) return false;
  if (data->saveSlicesAtURL(path)) return true;
  runImageWindowNotice(window, localizedText("The slices could not be saved."), path);
  return false;
}

std::int64_t openImageWindowSlices(ODImageDocumentWindowController& window, const std::string& path) {
  auto data = window.state().imageDocumentData();
  ODImageView* view = window.imageView();
  if (!data || !view || path.empty()) return 0;
  // Read first: a file that is none (reported by the reader) leaves the slices as they are.
  const std::vector<std::shared_ptr<ODSlice>> slices = data->loadSlicesFromURL(path);
  if (slices.empty()) return 0;
  // The old slices go before the new ones are added, so the count returned below is that of the
  // view after the exchange.
  view->removeAllSlice();
  view->addSlices(slices);
  view->setNeedsDisplay();
  return std::int64_t(view->sliceArray().size());
}

// The result tells whether the name is a slice action, not whether anything was done: a cancelled
// dialog still gives true, an unknown name gives false.
bool performSliceAction(ODImageDocumentWindowController& window, std::string_view action) {
  if (action == "saveSlicesAs:")
    saveSlicesAs(window);
  else if (action == "openSlices:")
    openSlices(window);
  else if (action == "copySlicesAsHTML:") {
    if (auto data = window.state().imageDocumentData()) data->copySlicesAsMAP();
  } else if (action == "createFullSlicedImage:")
    createFullSlicedImage(window);
  else
    return false;
  return true;
}

void addSliceMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow) {
  if (!bar) return;
  static const std::vector<ODCommandMenuEntry> kEntries = {
      {"Slices", "Open Slices…", "openSlices:"},
      {"Slices", "Save Slices…", "saveSlicesAs:"},
      {"Slices", "Copy Slices as HTML", "copySlicesAsHTML:"},
      {"Slices", "Cover with Slices…", "createFullSlicedImage:"},
  };
  addImageCommandItems(imageWindowTopMenu(bar, QObject::tr("Image"), 700), kEntries, currentWindow);
}

}  // namespace od
