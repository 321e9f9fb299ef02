/*
 * Loads the mask pictures once into masks_, shows them as table rows, and previews the document's
 * picture clipped by the selected one. prepareToShow fills the table and starts the preview; after
 * that, selection changes reach the view through tableViewSelectionDidChange, which loads the
 * chosen mask again from its URL. Masks are loaded for the document's size, so the document has to
 * be set before masks() is first called. The two options live in members that the check boxes
 * mirror, and the fill option is written to the preferences on OK.
 */
#include "Effects/Dialogs/Widgets/ODEdgesAndFramesDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QTableWidget>
#include <QHBoxLayout>
#include <cstdlib>
#include <cstring>

#include "Backend/Shared/EditingOperations/EdgeFrameMasks.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Effects/Dialogs/States/ODEdgesAndFramesRules.h"
#include "Effects/Dialogs/Widgets/ODCurveDialogs.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

constexpr int kIconSide = 40;

/// A grey context's picture (tight rows copied).
QImage imageOfGrayContext(CGContextRef gray) {
  const std::size_t w = CGBitmapContextGetWidth(gray), h = CGBitmapContextGetHeight(gray);
  QImage out(int(w), int(h), QImage::Format_Grayscale8);
  // A zero size or a failed allocation gives a null QImage, which has no lines to copy into.
  if (out.isNull()) return out;
  const auto* src = static_cast<const std::uint8_t*>(CGBitmapContextGetData(gray));
  const std::size_t row = CGBitmapContextGetBytesPerRow(gray);
  // Copied line by line because the two sides may pad rows differently: QImage rounds a line up to
  // a multiple of four bytes, so 61 pixels take 64 bytes. One byte per pixel is assumed.
  for (std::size_t y = 0; y < h; ++y) std::memcpy(out.scanLine(int(y)), src + y * row, w);
  return out;
}

}  // namespace

ODEdgesAndFramesDialog::ODEdgesAndFramesDialog() : ODWindowController(QStringLiteral("ODEdgesAndFramesDialog")) {}

// previewView_ is a QPointer and reads null if the window has already destroyed the view.
ODEdgesAndFramesDialog::~ODEdgesAndFramesDialog() {
  if (previewView_) previewView_->setImage({});
}

// Setting the same document again does nothing. Otherwise the old preview is cleared before the
// pointer changes and the new one starts after it. Before the window is built only the pointer is
// stored, and prepareToShow starts the preview.
void ODEdgesAndFramesDialog::setImageData(std::shared_ptr<ODImageDocumentDataBridge> data) {
  if (data == imageData_) return;
  if (imageData_ && previewView_) stopPreviewMode();
  imageData_ = std::move(data);
  if (imageData_ && previewView_) startPreviewMode();
}

// The member is written first, so the value holds even before the box exists; buildWindow copies
// it to the box later. setChecked may fire toggled, whose handler just stores the same value
// again.
void ODEdgesAndFramesDialog::setFillInvisibleWithWhite(bool on) {
  fillInvisibleWithWhite_ = on;
  if (fillBox_ && fillBox_->isChecked() != on) fillBox_->setChecked(on);
}

void ODEdgesAndFramesDialog::setAdjustMaskDependingOnAspectRatio(bool on) {
  adjustMaskDependingOnAspectRatio_ = on;
  if (adjustBox_ && adjustBox_->isChecked() != on) adjustBox_->setChecked(on);
}

std::vector<std::string> ODEdgesAndFramesDialog::maskFolders() { return ODEdgesAndFramesRules::maskFolders(); }

// Gives a null image without a document, for a path that does not resolve, and for a file that
// yields no mask. The pixels are copied out, so the context can be released before returning.
QImage ODEdgesAndFramesDialog::loadMaskImage(const std::string& path) const {
  FSRef file;
  if (!imageData_ || FSRefFromPOSIXPath(path, &file) != noErr) return {};
  CGContextRef mask = loadEdgeFrameMask(ODBContextManager::sharedInstance(), imageData_->imageWidth(),
                                        imageData_->imageHeight(), false, file);
  QImage image = mask ? imageOfGrayContext(mask) : QImage();
  CGContextRelease(mask);
  return image;
}

std::vector<std::unique_ptr<ODTitledImage>> ODEdgesAndFramesDialog::loadMasksFromPath(const std::string& folder) {
  std::vector<std::unique_ptr<ODTitledImage>> out;
  for (const ODEdgeMaskFile& f : ODEdgesAndFramesRules::maskFilesInFolder(folder)) {
    QImage image = loadMaskImage(f.path);
    if (image.isNull()) continue;  // not a picture that loads: no entry
    auto entry = std::make_unique<ODTitledImage>();
    entry->setTitle(QString::fromStdString(f.title));
    entry->setImage(std::move(image));
    entry->setURL(ArchivedURL::fileURLStringFromPath(f.path));
    out.push_back(std::move(entry));
  }
  return out;
}

// built_ is set before loading, so an empty result is kept too and the folders are not searched
// again, not even after a change of document. Without a document loadMaskImage returns nothing and
// the list would stay empty.
const std::vector<std::unique_ptr<ODTitledImage>>& ODEdgesAndFramesDialog::masks() {
  if (!built_) {
    built_ = true;
    for (const std::string& folder : maskFolders())
      for (auto& entry : loadMasksFromPath(folder)) masks_.push_back(std::move(entry));
  }
  return masks_;
}

std::string ODEdgesAndFramesDialog::selectedMaskURL() const {
  if (!tableView_) return {};
  const int row = tableView_->currentRow();
  const auto selected = tableView_->selectionModel() ? tableView_->selectionModel()->selectedRows() : QModelIndexList();
  // Qt keeps the current row after clearSelection, so the selection is tested as well. The row
  // serves as index into masks_ because prepareToShow fills the table in that order.
  if (row < 0 || selected.isEmpty() || std::size_t(row) >= masks_.size()) return {};
  return masks_[std::size_t(row)]->url();
}

CGRect ODEdgesAndFramesDialog::maskRect() const { return previewView_ ? previewView_->maskRect() : CGRectZero; }
CGRect ODEdgesAndFramesDialog::imageRect() const { return previewView_ ? previewView_->imageRect() : CGRectZero; }

bool ODEdgesAndFramesDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Edges and Frames"));
  ODDialogLayout layout(window);
  tableView_ = new QTableWidget(0, 1);
  tableView_->setObjectName(QStringLiteral("masks"));
  tableView_->setAccessibleName(tr("Masks"));
  tableView_->horizontalHeader()->setVisible(false);
  tableView_->horizontalHeader()->setStretchLastSection(true);
  tableView_->verticalHeader()->setVisible(false);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->setIconSize(QSize(kIconSide, kIconSide));
  tableView_->verticalHeader()->setDefaultSectionSize(kIconSide + 4);
  tableView_->setFixedSize(240, 300);
  // Connected while the table is still empty; selectRow in startPreviewMode and the user's clicks
  // both arrive here.
  connect(tableView_, &QTableWidget::itemSelectionChanged, this, [this] { tableViewSelectionDidChange(); });
  previewView_ = new ODMaskedImageView;
  previewView_->setAccessibleName(tr("Preview"));
  previewView_->setFixedSize(400, 300);
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(tableView_);
  h->addWidget(previewView_);
  layout.addRow({}, row);
  fillBox_ = layout.addCheckBox(tr("Fill invisible areas with white"));
  fillBox_->setChecked(fillInvisibleWithWhite_);
  connect(fillBox_, &QCheckBox::toggled, this, [this](bool on) { fillInvisibleWithWhite_ = on; });
  adjustBox_ = layout.addCheckBox(tr("Adjust mask to the picture's aspect ratio"));
  adjustBox_->setChecked(adjustMaskDependingOnAspectRatio_);
  connect(adjustBox_, &QCheckBox::toggled, this, [this](bool on) { adjustMaskDependingOnAspectRatio_ = on; });
  layout.addButtons(this);
  return true;
}

void ODEdgesAndFramesDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  // Without a preferences record the member keeps its present value.
  if (ODUserDefaultsBridge* record = ODUserDefaultsBridge::sharedUserDefaults())
    setFillInvisibleWithWhite(record->integerForKey("fillInvisibleWithWhite") != 0);
  setAdjustMaskDependingOnAspectRatio(adjustMaskDependingOnAspectRatio_);
  // Filled on the first showing only; later showings keep the rows, which still match masks_.
  if (tableView_ && tableView_->rowCount() == 0) {
    const auto& list = masks();
    tableView_->setRowCount(int(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
      auto* item = new QTableWidgetItem(list[i]->title());
      // The mask has the document's size, so it is shrunk to fit the icon square: 80 by 40 becomes
      // 40 by 20.
      item->setIcon(QIcon(QPixmap::fromImage(list[i]->image().scaled(kIconSide, kIconSide, Qt::KeepAspectRatio,
                                                                         Qt::SmoothTransformation))));
      item->setToolTip(list[i]->title());
      tableView_->setItem(int(i), 0, item);
    }
  }
  if (imageData_ && previewView_) startPreviewMode();
  // On a display of another scale the preview picture is made again at its pixel size.
  if (previewView_) watchBackingScale(this, previewView_, [this](double) { updatePreviewImage(); });
}

void ODEdgesAndFramesDialog::startPreviewMode() {
  updatePreviewImage();
  if (tableView_ && tableView_->rowCount() > 0) {
    // Cleared first so that selecting row 0 counts as a change even if it was selected before.
    tableView_->clearSelection();
    tableView_->selectRow(0);
  }
  // Covers an empty table, which sends no selection signal, and leaves the view without a mask.
  tableViewSelectionDidChange();
}

// Takes away the picture only; the mask and the table's selection stay.
void ODEdgesAndFramesDialog::stopPreviewMode() {
  if (previewView_) previewView_->setImage({});
}

// Each early return leaves the picture shown before in place. The context and the image made here
// are owned by this method and released as soon as the next form of the picture exists.
void ODEdgesAndFramesDialog::updatePreviewImage() {
  if (!imageData_ || !previewView_) return;
  CGContextRef context = imageData_->newImageContext();
  if (!context) return;
  CGImageRef image = CGBitmapContextCreateImage(context);
  CGContextRelease(context);
  QImage picture = image ? imageWithCGImage(image) : QImage();
  CGImageRelease(image);
  if (picture.isNull()) return;
  // A copy at the view's backing size: large pictures are scaled smoothly, small ones kept.
  const qreal ratio = previewView_->devicePixelRatioF();
  // At ratio 2 the 400 by 300 view gives a box of 800 by 600: a 3000 by 2000 picture becomes 800
  // by 533, a 500 by 100 one is kept.
  const QSize box(int(previewView_->width() * ratio), int(previewView_->height() * ratio));
  if (picture.width() > box.width() || picture.height() > box.height())
    picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  previewView_->setImage(std::move(picture));
}

void ODEdgesAndFramesDialog::tableViewSelectionDidChange() {
  if (!previewView_) return;
  const std::string url = selectedMaskURL();
  if (url.empty()) {
    previewView_->setMask({});
    return;
  }
  // Loaded from disk again rather than taken from masks_, so the mask fits the present document's
  // size even if the list was built for another.
  previewView_->setMask(loadMaskImage(ArchivedURL::pathFromFileURLString(url)));
}

// Stored as 1 or 0, the form prepareToShow reads back, and before the base class handles OK. The
// aspect ratio option is not written.
void ODEdgesAndFramesDialog::performOk() {
  if (ODUserDefaultsBridge* record = ODUserDefaultsBridge::sharedUserDefaults())
    record->setValueForKey(PropertyValue(std::int64_t(fillInvisibleWithWhite_ ? 1 : 0)), "fillInvisibleWithWhite");
  ODWindowController::performOk();
}

}  // namespace od
