/*
 * Lists a file's resources, previews the first selected one and passes the selected ones to an
 * opener supplied from outside. A list row and an index into resources_ mean the same item, so
 * both change together through setResources and fillList. Selection changes lead to
 * tableViewSelectionDidChange, which loads the item from resourcesRef_; the file should therefore
 * be set before anything is selected. Code that changes the list itself blocks its signals and
 * updates the preview on its own.
 */
#include "Controllers/Dialogs/SaveOptions/ODOpenResourcesDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"
#include "Views/Kit/ODImagePreviewView.h"

namespace od {

ODOpenResourcesDialog::ODOpenResourcesDialog() : ODWindowController(QStringLiteral("ODOpenResourcesDialog")) {}

ODOpenResourcesDialog::~ODOpenResourcesDialog() = default;

ODOpenResourcesDialog& ODOpenResourcesDialog::sharedOpenResourcesDialog() {
  // The instance is never deleted, so its widgets are not torn down during static destruction at
  // exit.
  static ODOpenResourcesDialog* shared = new ODOpenResourcesDialog;
  return *shared;
}

// The type is split from its highest byte down, so 0x50494354 with ID 128 gives "PICT 128". Bytes
// outside printable ASCII become question marks; where char is signed, bytes from 0x80 up are
// negative and are caught by the lower bound.
QString ODOpenResourcesDialog::titleOfResource(const ResourceListEntry& item) {
  char type[5] = {char(item.type >> 24), char(item.type >> 16), char(item.type >> 8), char(item.type), 0};
  for (int i = 0; i < 4; ++i)
    if (type[i] < 0x20 || type[i] > 0x7E) type[i] = '?';
  return QStringLiteral("%1 %2").arg(QString::fromLatin1(type)).arg(int(item.id));
}

bool ODOpenResourcesDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(localizedText("Resources"));
  auto* column = new QVBoxLayout(window);
  auto* row = new QHBoxLayout;
  list_ = new QListWidget(window);
  list_->setAccessibleName(localizedText("Resources"));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setMinimumSize(160, 240);
  row->addWidget(list_);
  imageView_ = new ODImagePreviewView(window);
  imageView_->setAccessibleName(localizedText("Preview"));
  imageView_->setMinimumSize(240, 240);
  row->addWidget(imageView_, 1);
  column->addLayout(row);
  auto* buttons = new QDialogButtonBox(window);
  QPushButton* open = buttons->addButton(localizedText("Open"), QDialogButtonBox::AcceptRole);
  open->setAccessibleName(localizedText("Open"));
  open->setDefault(true);
  QPushButton* close = buttons->addButton(localizedText("Close"), QDialogButtonBox::RejectRole);
  close->setAccessibleName(localizedText("Close"));
  column->addWidget(buttons);
  // Open keeps the window: the items not yet taken stay to choose from.
  QObject::connect(open, &QPushButton::clicked, this, [this] { takeResource(); });
  QObject::connect(close, &QPushButton::clicked, window, &QDialog::hide);
  QObject::connect(window, &QDialog::rejected, window, &QDialog::hide);
  QObject::connect(list_, &QListWidget::itemSelectionChanged, this, [this] { tableViewSelectionDidChange(); });
  QObject::connect(list_, &QListWidget::itemDoubleClicked, this, [this] { takeResource(); });
  return true;
}

void ODOpenResourcesDialog::initializeWindow() {
  ODWindowController::initializeWindow();
  // Small icons are shown at their size, not blown up.
  if (imageView_) imageView_->setShouldZoomInImage(false);
  // Resources may have been set before there was a list, when fillList returned at once; they are
  // shown now.
  fillList();
}

void ODOpenResourcesDialog::setResources(std::vector<ResourceListEntry> resources) {
  resources_ = std::move(resources);
  // Refilling the list sends no selection signal, so the old preview has to be dropped here.
  previewImage_ = CGPtr<CGImage>();
  if (imageView_) imageView_->setImage(nullptr);
  fillList();
}

void ODOpenResourcesDialog::setResourcesRef(const FSRef& file) {
  resourcesRef_ = file;
  const std::string path = POSIXPathOfFSRef(&file);
  // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole path serves as
  // the name.
  const QString name = QString::fromStdString(path.substr(path.find_last_of('/') + 1));
  if (QDialog* w = window()) w->setWindowTitle(localizedText("Resources from %@").replace(QStringLiteral("%@"), name));
}

void ODOpenResourcesDialog::fillList() {
  if (!list_) return;
  const QSignalBlocker quiet(list_);
  list_->clear();
  for (const ResourceListEntry& item : resources_) list_->addItem(titleOfResource(item));
}

std::vector<int> ODOpenResourcesDialog::selectedRows() const {
  std::vector<int> rows;
  if (!list_) return rows;
  for (int r = 0; r < list_->count(); ++r)
    if (list_->item(r)->isSelected()) rows.push_back(r);
  return rows;
}

void ODOpenResourcesDialog::selectRows(const std::vector<int>& rows) {
  if (!window() || !list_) return;
  {
    // Unblocked, each row set would load a resource for the preview. With signals held back, the
    // single call at the end loads just the first selected one.
    const QSignalBlocker quiet(list_);
    list_->clearSelection();
    for (int r : rows)
      if (r >= 0 && r < list_->count()) list_->item(r)->setSelected(true);
  }
  tableViewSelectionDidChange();
}

void ODOpenResourcesDialog::tableViewSelectionDidChange() {
  const std::vector<int> rows = selectedRows();
  ODDataBridgePtr data;
  // Rows come in ascending order, so the front is the topmost selected item, whichever was clicked
  // first.
  if (!rows.empty() && std::size_t(rows.front()) < resources_.size())
    data = ODLoaderBridge::documentDataFromResourceFile(resources_[std::size_t(rows.front())], resourcesRef_);
  CGImageRef image = cachedImageForDocData(data.get());
  if (imageView_) imageView_->setImage(image);
}

CGImageRef ODOpenResourcesDialog::cachedImageForDocData(ODImageDocumentDataBridge* data) {
  // The assignment releases the previous image, so a pointer answered earlier must not be used
  // after the next call or after setResources.
  previewImage_ = CGPtr<CGImage>(data ? data->newReadyToDrawImage() : nullptr);
  return previewImage_.get();
}

void ODOpenResourcesDialog::takeResource() {
  const std::vector<int> rows = selectedRows();
  if (rows.empty() || !opener_) return;
  // Results are only marked during the loop, since removing items at once would shift the later
  // rows. With items 128, 129, 130, rows 0 and 2 selected and 130 failing, the marks are true,
  // false, false, and 129 and 130 stay.
  std::vector<bool> taken(resources_.size(), false);
  for (int r : rows)
    if (std::size_t(r) < resources_.size()) taken[std::size_t(r)] = opener_(resources_[std::size_t(r)], resourcesRef_);
  std::vector<ResourceListEntry> left;
  for (std::size_t i = 0; i < resources_.size(); ++i)
    if (!taken[i]) left.push_back(resources_[i]);
  setResources(std::move(left));
}

}  // namespace od
