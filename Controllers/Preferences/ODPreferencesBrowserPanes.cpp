/*
 * Builds the preference panes for the browser and the slide show that need more than a settings
 * table. The preview, move-folder and transition panes edit a copy held in their members: entering
 * the window calls restoreToLastValues to load it, and leaving the window writes it back. The
 * widgets are rebuilt from those members, and a filling_ flag keeps such refills from being taken
 * for user edits. Clearing the thumbnail cache is the exception and takes effect at once. The
 * factory function at the end registers each pane under its class name, so a pane is created only
 * when its factory runs.
 */
#include "Controllers/Preferences/ODPreferencesBrowserPanes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/Metadata/ODMetadataDialog.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Preferences/ODPreferencesDialog.h"
#include "Controllers/Preferences/Rules/ODTemporaryUserDefaults.h"
#include "Platform/CarbonCore/Files.h"
#include "SlideShow/ODSlideTransitions.h"
#include "Views/Kit/Drawn/ODPathPopUp.h"

namespace od {
namespace {

// The name has to be one that paneDescription knows, because the result is dereferenced without a
// check.
const ODPaneDescription& browserPane(const char* className) { return *paneDescription(className); }

// Reads a loosely typed setting as an integer: a real loses its fraction (2.9 gives 2), a boolean
// becomes 1 or 0, and other kinds give 0.
std::int64_t numberOf(const PropertyValue& v) {
  if (const std::int64_t* i = v.asInteger()) return *i;
  // Casting a real outside the 64-bit range is undefined in C++, so the value is first held within
  // ±9.0e18, just inside the limit of about 9.22e18. NaN and the infinities become 0.
  if (const double* d = v.asReal()) return std::isfinite(*d) ? std::int64_t(std::clamp(*d, -9.0e18, 9.0e18)) : 0;
  if (const bool* b = v.asBool()) return *b ? 1 : 0;
  return 0;
}

// An identifier without a name gives an empty string, not an error.
QString tabName(std::int64_t identifier) {
  return QString::fromStdString(previewTabName(identifier).value_or(std::string()));
}

// A list whose drops between rows go to the pane's own move rule.
class ODDropList : public QListWidget {
 public:
  // Receives the selected rows and the row to insert before, which runs from 0 to count(); count()
  // means after the last item.
  std::function<void(std::vector<std::size_t>, std::size_t)> didDrop;
  explicit ODDropList(QWidget* parent) : QListWidget(parent) {
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
  }

 protected:
  // Replaces the list's own drop handling and does not call the base. The upper half of an item
  // means before it and the lower half means after it: a drop low on row 2 gives 3, one high on
  // row 2 gives 2. A drop on the empty area gives count().
  void dropEvent(QDropEvent* event) override {
    const QPoint at = event->position().toPoint();
    QListWidgetItem* over = itemAt(at);
    std::size_t row = std::size_t(count());
    if (over) {
      const QRect r = visualItemRect(over);
      row = std::size_t(this->row(over)) + (at.y() > r.center().y() ? 1 : 0);
    }
    std::vector<std::size_t> rows;
    // The selection model promises no ascending order, so the receiver must not count on sorted
    // rows.
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(std::size_t(index.row()));
    // A move action would make the view that started the drag delete the dragged rows once the
    // drop returns, on top of the pane's own reordering.
    event->setDropAction(Qt::IgnoreAction);  // the pane moves the rows itself
    event->accept();
    // Comes last because the preview pane's handler clears and refills this list, which deletes
    // the item that over points to.
    if (didDrop) didDrop(rows, row);
  }
};

// Gives one of the two sample slides; which must be 0 or 1. The files are read on the first call
// only, and later calls return the same images, which QImage shares without copying pixels.
QImage sampleSlide(int which) {
  static const std::array<QImage, 2> slides = [] {
    std::array<QImage, 2> images;
    FSRef folder;
    if (getResourcesFolderFSRef(&folder) == noErr) {
      const QString base = QString::fromStdString(POSIXPathOfFSRef(&folder));
      images[0] = QImage(base + QStringLiteral("/SampleSlide1.tif"));
      images[1] = QImage(base + QStringLiteral("/SampleSlide2.tif"));
    }
    for (QImage& image : images)
      if (image.isNull()) {
        // Covers both a resources folder that was not found and a file that did not load, so
        // callers always get an image with pixels.
        image = QImage(4, 3, QImage::Format_RGBA8888);
        image.fill(Qt::darkGray);
      }
    return images;
  }();
  return slides[std::size_t(which)];
}

}  // namespace

bool chooseMetadataTagsIntoStore(ODTemporaryUserDefaults& store, const std::string& key, QWidget* host) {
  const std::unique_ptr<ODMetadataDialog> dialog = ODMetadataDialog::metadataDialog();
  // Stays without a value when the key holds no array, so the dialog can tell "nothing stored yet"
  // from a stored but empty list.
  std::optional<std::vector<long>> tags;
  const PropertyValue kept = store.objectForKey(key);
  if (const PropertyValue::Array* stored = kept.asArray()) {
    tags.emplace();
    // Entries that are not integers are dropped, so confirming the dialog also removes them from
    // the stored list.
    for (const PropertyValue& v : *stored)
      if (v.asInteger()) tags->push_back(long(*v.asInteger()));
  }
  dialog->setChoosenTags(tags);
  // Cancelling returns before the store is touched, so the old tags stay as they were.
  if (!dialog->runModalForHostWindow(host)) return false;
  PropertyValue::Array codes;
  for (const long c : dialog->choosenTags()) codes.emplace_back(std::int64_t(c));
  store.setObject(PropertyValue(std::move(codes)), key);
  return true;
}

// ---- Cache ---------------------------------------------------------------------------------

ODBrowserCachePane::ODBrowserCachePane() : ODTablePreferencesContainer(browserPane("ODPreferencesBrowserCacheContainer")) {}

void ODBrowserCachePane::loadView(QWidget* view) {
  ODTablePreferencesContainer::loadView(view);
  used_ = new QLabel(view);
  used_->setObjectName(QStringLiteral("usedCacheSize"));
  form()->addRow(new QLabel(tr("Cache size now:"), view), used_);
  updateUsedCacheSize();
}

// Reads the size again on each entry, since the database may have grown or shrunk while the pane
// was away.
void ODBrowserCachePane::containerDidMoveToSuperContainer() {
  ODTablePreferencesContainer::containerDidMoveToSuperContainer();
  updateUsedCacheSize();
}

// May be called before the view exists; it then does nothing, and loadView calls it again once the
// label is there.
void ODBrowserCachePane::updateUsedCacheSize() {
  if (!used_) return;
  ODDatabaseManager* database = ODDatabaseManager::sharedManager();
  used_->setText(database ? QString::fromStdString(
                                ODUtilities::sharedUtilities().bytesInStringLongLong(database->getDatabaseSize(), true))
                          : tr("No cache"));
}

// Identifiers other than the clear button's are ignored. The label is refreshed after clearing, so
// it shows the size the database reports then.
void ODBrowserCachePane::performAction(const std::string& identifier) {
  if (identifier != "clearCachedThumbnails") return;
  // At once, not with the window's OK: Cancel does not bring the thumbnails back.
  if (ODDatabaseManager* database = ODDatabaseManager::sharedManager()) database->clearAll();
  updateUsedCacheSize();
}

// ---- Preview tabs ----------------------------------------------------------------------------

ODBrowserPreviewPane::ODBrowserPreviewPane()
    : ODTablePreferencesContainer(browserPane("ODPreferencesBrowserPreviewContainer")) {}

void ODBrowserPreviewPane::loadView(QWidget* view) {
  ODTablePreferencesContainer::loadView(view);
  // Kept in a local of the derived type because the list_ member is a plain QListWidget and has no
  // didDrop.
  auto* list = new ODDropList(view);
  list->setObjectName(QStringLiteral("tabsTableView"));
  list->setAccessibleName(tr("Tabs"));
  list->didDrop = [this](std::vector<std::size_t> rows, std::size_t row) { dropTabs(rows, row); };
  // itemChanged also fires for changes made by code, so the handler listens only while filling_ is
  // false.
  connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!filling_) setUse(std::size_t(list_->row(item)), item->checkState() == Qt::Checked);
  });
  list_ = list;
  form()->addRow(new QLabel(tr("Tabs (tick Use, drag to order):"), view), list_);
  first_ = new QComboBox(view);
  first_->setObjectName(QStringLiteral("defaultTabPopup"));
  first_->setAccessibleName(tr("First tab"));
  // activated reports user choices only, unlike currentIndexChanged. The identifier comes from the
  // item's data because the index is merely a position among the tabs on offer at the moment.
  connect(first_, &QComboBox::activated, this, [this](int index) {
    if (!filling_ && index >= 0) setDefaultTabId(first_->itemData(index).toLongLong());
  });
  form()->addRow(new QLabel(tr("First tab:"), view), first_);
  reloadTabs();
}

// Rebuilds the list from tabs_ so that list row n is again tabs_[n]; setUse and dropTabs depend on
// that match.
void ODBrowserPreviewPane::reloadTabs() {
  if (!list_) return;
  // Without the flag, setFlags on a new item would already emit itemChanged while the item is
  // still unticked. The handler would then call setUse(row, false) and wipe t.use before
  // setCheckState reads it.
  filling_ = true;
  list_->clear();
  for (const ODPreviewTab& t : tabs_) {
    auto* item = new QListWidgetItem(tabName(t.identifier), list_);
    // ItemIsDropEnabled is left out on purpose: a tab can be dropped between others but not onto
    // one.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
    item->setCheckState(t.use ? Qt::Checked : Qt::Unchecked);
  }
  // Cleared before the pop-up is refilled, because updateDefaultTabPopUp sets and clears the same
  // flag itself; a plain bool does not nest.
  filling_ = false;
  updateDefaultTabPopUp();
}

// Checks defaultTab_ against the present tabs before looking for the widget, so the value to be
// saved is corrected even when no view has been loaded.
void ODBrowserPreviewPane::updateDefaultTabPopUp() {
  defaultTab_ = validFirstTab(tabs_, defaultTab_);
  if (!first_) return;
  filling_ = true;
  first_->clear();
  for (std::int64_t id : firstTabChoices(tabs_))
    first_->addItem(id == 0 ? tr("Image") : tabName(id), QVariant::fromValue<qlonglong>(id));
  // findData gives -1 when no entry carries the identifier; max turns that into the first entry.
  // Items are stored and searched as the same qlonglong type so that the comparison matches.
  first_->setCurrentIndex(std::max(0, first_->findData(QVariant::fromValue<qlonglong>(defaultTab_))));
  filling_ = false;
}

// Called after the list has changed its tick, so only tabs_ and the pop-up need to follow. A row
// out of range or an unchanged state does nothing.
void ODBrowserPreviewPane::setUse(std::size_t row, bool use) {
  if (row >= tabs_.size() || tabs_[row].use == use) return;
  tabs_[row].use = use;
  updateDefaultTabPopUp();
}

// The identifier is a request: validFirstTab may replace it with another before it is shown or
// saved.
void ODBrowserPreviewPane::setDefaultTabId(std::int64_t identifier) {
  defaultTab_ = identifier;
  updateDefaultTabPopUp();
}

// When moveTabs has no result, neither list nor selection is touched. Otherwise it gives the first
// row and the length of the moved block: first 1 and length 2 select rows 1 and 2 again, since
// refilling the list has lost the old selection.
void ODBrowserPreviewPane::dropTabs(const std::vector<std::size_t>& rows, std::size_t dropRow) {
  const auto moved = moveTabs(tabs_, rows, dropRow);
  if (!moved) return;
  reloadTabs();
  if (list_) {
    list_->clearSelection();
    for (std::size_t r = moved->first; r < moved->first + moved->second; ++r) list_->item(int(r))->setSelected(true);
  }
}

void ODBrowserPreviewPane::containerDidMoveToSuperContainer() { restoreToLastValues(); }

// Without a store the members keep their present values. Both are assigned before reloadTabs,
// which checks the first tab against the tabs just loaded.
void ODBrowserPreviewPane::restoreToLastValues() {
  ODTablePreferencesContainer::restoreToLastValues();
  if (ODTemporaryUserDefaults* store = standardUserDefaults()) {
    tabs_ = previewTabsFromValue(store->objectForKey("ODBrowserPreviewTabOrder"));
    defaultTab_ = store->integerForKey("ODBrowserPreviewDefaultTabId");
  }
  reloadTabs();
}

// Resets the pane's own copy and widgets; the tab order and the first tab reach the store only
// when the pane leaves the window.
void ODBrowserPreviewPane::restoreToDefaults() {
  ODTablePreferencesContainer::restoreToDefaults();
  tabs_ = factoryPreviewTabs();
  defaultTab_ = 0;
  reloadTabs();
}

void ODBrowserPreviewPane::containerWillRemoveFromSuperContainer() {
  ODTablePreferencesContainer::containerWillRemoveFromSuperContainer();
  // tabs_ and defaultTab_ are written together, so the stored first tab always belongs to the
  // stored tab order.
  if (ODTemporaryUserDefaults* store = standardUserDefaults()) {
    store->setObject(previewTabsValue(tabs_), "ODBrowserPreviewTabOrder");
    store->setInteger(defaultTab_, "ODBrowserPreviewDefaultTabId");
  }
}

void ODBrowserPreviewPane::performAction(const std::string& identifier) {
  ODTemporaryUserDefaults* store = standardUserDefaults();
  if (identifier == "defineMetadata" && store)
    chooseMetadataTagsIntoStore(*store, "ODBrowserSummaryTabTags", view()->window());
}

// ---- Move folders ----------------------------------------------------------------------------

ODBrowserMoveFoldersPane::ODBrowserMoveFoldersPane()
    : ODTablePreferencesContainer(browserPane("ODPreferencesBrowserMoveFoldersContainer")) {}

// Gives each slot a read-only label and a folder pop-up. Rows are loaded after the loop, when both
// cells of each slot exist; reloadRow uses the label without a null check.
void ODBrowserMoveFoldersPane::loadView(QWidget* view) {
  ODTablePreferencesContainer::loadView(view);
  table_ = new QTableWidget(kSlotCount, 2, view);
  table_->setObjectName(QStringLiteral("moveFoldersTable"));
  table_->setHorizontalHeaderLabels({tr("Shortcut"), tr("Folder")});
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setMinimumSize(420, 260);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    auto* label = new QTableWidgetItem(QString::fromStdString(moveFolderSlotLabel(slot)));
    label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table_->setItem(slot, 0, label);
    auto* popUp = new ODPathPopUp(table_);
    popUp->setObjectName(QStringLiteral("moveFolder%1").arg(slot));
    popUp->setAccessibleName(QString::fromStdString(moveFolderSlotLabel(slot)));
    ODPathPopUpCell* cell = popUp->popupCell();
    cell->setShowRootMenuItem(false);
    cell->setShowPathComponentsMenuItems(true);
    cell->setShowChooseMenuItem(true);
    cell->setShowNoneMenuItem(true);
    cell->willShowOpenPanel = [](ODPathPopUpCell*, QFileDialog* panel, std::vector<std::string>*) {
      panel->setFileMode(QFileDialog::Directory);
      panel->setOption(QFileDialog::ShowDirsOnly, true);
      // A slot without a folder opens in the Pictures folder (the slot's own folder wins
      // when it has one), not in the program's working folder.
      std::string start = xdgUserDirectory("XDG_PICTURES_DIR", "Pictures");
      // The error_code overload makes a missing or unreadable folder count as "not a directory"
      // instead of throwing out of the callback.
      std::error_code ec;
      if (start.empty() || !std::filesystem::is_directory(start, ec)) {
        const char* home = std::getenv("HOME");
        start = home ? home : "";
      }
      // The path is raw file system bytes, so it goes through decodeName rather than being assumed
      // to be UTF-8. With neither a Pictures folder nor HOME, the panel keeps its own directory.
      if (!start.empty()) panel->setDirectory(QFile::decodeName(QByteArray::fromStdString(start)));
    };
    // Slot is captured by value because the loop variable is gone when the user picks a folder.
    // Choosing "none" arrives without a value and becomes an empty string, which marks a free slot
    // throughout this pane.
    cell->didChangePath = [this, slot](ODPathPopUpCell*, const std::optional<std::string>& path) {
      setPath(slot, path.value_or(std::string()));
    };
    // The table takes ownership of the pop-up, and reloadRow finds it again through cellWidget.
    table_->setCellWidget(slot, 1, popUp);
  }
  table_->resizeColumnToContents(0);
  form()->addRow(table_);
  for (int slot = 0; slot < kSlotCount; ++slot) reloadRow(slot);
}

void ODBrowserMoveFoldersPane::reloadRow(int slot) {
  if (!table_ || slot < 0 || slot >= kSlotCount) return;
  const std::string& path = paths_[std::size_t(slot)];
  if (auto* popUp = qobject_cast<ODPathPopUp*>(table_->cellWidget(slot, 1)))
    popUp->setPath(path.empty() ? std::nullopt : std::optional<std::string>(path));
  // A folder that is gone or cannot be written to is marked: its shortcut would fail.
  QTableWidgetItem* label = table_->item(slot, 0);
  const bool unusable = !path.empty() && !isUsableMoveFolder(path);
  // Icon and tooltip are set in both cases, so a warning disappears once a usable folder is
  // chosen. The folder is tested only when its row is reloaded; nothing watches it in between.
  label->setIcon(unusable ? table_->style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
  label->setToolTip(unusable ? tr("This folder is missing or cannot be written to.") : QString());
}

// An unusable folder is still accepted and merely marked. A slot out of range is ignored.
void ODBrowserMoveFoldersPane::setPath(int slot, const std::string& path) {
  if (slot < 0 || slot >= kSlotCount) return;
  paths_[std::size_t(slot)] = path;
  reloadRow(slot);
}

void ODBrowserMoveFoldersPane::containerDidMoveToSuperContainer() { restoreToLastValues(); }

// The folders come from the folder access controller, not from the settings store the other panes
// use. Without a controller the present paths stay, and the rows are still reloaded, which tests
// the folders again.
void ODBrowserMoveFoldersPane::restoreToLastValues() {
  ODTablePreferencesContainer::restoreToLastValues();
  if (ODFolderAccessController* folders = folderAccessController())
    for (int slot = 0; slot < kSlotCount; ++slot)
      paths_[std::size_t(slot)] = folders->moveFolderPathAtIndex(slot).value_or(std::string());
  for (int slot = 0; slot < kSlotCount; ++slot) reloadRow(slot);
}

// Frees all slots in the pane only; the controller's entries are removed when the pane leaves the
// window.
void ODBrowserMoveFoldersPane::restoreToDefaults() {
  ODTablePreferencesContainer::restoreToDefaults();
  paths_.fill(std::string());
  for (int slot = 0; slot < kSlotCount; ++slot) reloadRow(slot);
}

void ODBrowserMoveFoldersPane::containerWillRemoveFromSuperContainer() {
  ODTablePreferencesContainer::containerWillRemoveFromSuperContainer();
  if (ODFolderAccessController* folders = folderAccessController())
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const std::string& path = paths_[std::size_t(slot)];
      // A free slot has to be removed explicitly, or the folder it held earlier would stay with
      // the controller and come back on the next load.
      if (path.empty())
        folders->removeMoveFolderPathAtIndex(slot);
      else
        folders->setMoveFolderPath(path, slot);
    }
}

// ---- Transition preview ----------------------------------------------------------------------

ODTransitionPreview::ODTransitionPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("transitionPreview"));
  setFixedSize(192, 144);
  // 40 ms makes 25 steps a second. step() reads the interval to advance its clock, so changing it
  // alters the smoothness but not the nominal duration.
  timer_.setInterval(40);
  connect(&timer_, &QTimer::timeout, this, [this] { step(); });
}

// An empty size gives a null image, and a null input gives a plain black slide.
QImage ODTransitionPreview::slideImage(const QImage& input, QSize pixelSize) {
  if (pixelSize.width() <= 0 || pixelSize.height() <= 0) return QImage();
  QImage slide(pixelSize, QImage::Format_RGBA8888);
  slide.fill(Qt::black);
  if (input.isNull() || input.width() <= 0 || input.height() <= 0) return slide;
  // The 1.0 in the minimum prevents enlarging. For 192 × 144 pixels, a 400 × 400 image gets
  // min(0.48, 0.36, 1) = 0.36 and is drawn 144 × 144 at x = 24, y = 0, while a 100 × 50 image
  // keeps its size and sits at 46, 47.
  const double u = std::min({double(pixelSize.width()) / input.width(), double(pixelSize.height()) / input.height(), 1.0});
  const int w = int(std::lround(u * input.width())), h = int(std::lround(u * input.height()));
  const QRect target((pixelSize.width() - w) / 2, (pixelSize.height() - h) / 2, w, h);
  QPainter painter(&slide);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, input);
  return slide;
}

// Works in device pixels: at a ratio of 2 the 192 × 144 view gets slides of 384 × 288. Both slides
// are made with the same size and format, which step() needs.
void ODTransitionPreview::updateSlideImages() {
  const double ratio = devicePixelRatioF();
  const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
  source_ = slideImage(sampleSlide(0), pixels);
  destination_ = slideImage(sampleSlide(1), pixels);
  // Shows the source slide until the next step, so the view is not black before or between
  // transitions.
  frame_ = source_;
  source_.setDevicePixelRatio(ratio);
  destination_.setDevicePixelRatio(ratio);
  frame_.setDevicePixelRatio(ratio);
  update();
}

// Stops first, so a negative index leaves the preview idle with index_ at -1. Any other call
// restarts from the beginning, even for the transition already running.
void ODTransitionPreview::play(int index, double seconds) {
  stop();
  if (index < 0) return;
  index_ = index;
  // step() divides by seconds_, so the duration never reaches zero.
  seconds_ = std::max(0.1, seconds);
  elapsed_ = 0;
  updateSlideImages();
  timer_.start();
}

// The last frame is kept and goes on being painted.
void ODTransitionPreview::stop() {
  timer_.stop();
  index_ = -1;
}

void ODTransitionPreview::step() {
  if (index_ < 0 || source_.isNull() || source_.size() != destination_.size()) return;
  // Time is counted in timer ticks, not by a clock: after a late tick the transition runs on from
  // where it was instead of jumping ahead.
  elapsed_ += timer_.interval() / 1000.0;
  // Back and forth: a pause on each slide, then the transition again.
  const double cycle = seconds_ + 1.0;
  // With 2 seconds the cycle is 3: t stays 0 up to 0.5 s, is 0.5 at 1.5 s, reaches 1 at 2.5 s and
  // holds there until 3 s, when it falls straight back to 0.
  const double t = std::clamp((std::fmod(elapsed_, cycle) - 0.5) / seconds_, 0.0, 1.0);
  if (frame_.size() != source_.size() || frame_.format() != QImage::Format_RGBA8888)
    frame_ = QImage(source_.size(), QImage::Format_RGBA8888);
  ODSlideFrames frames;
  frames.source = source_.constBits();
  frames.destination = destination_.constBits();
  // After updateSlideImages, frame_ may still share its pixels with source_. The non-const bits()
  // detaches it first, so rendering does not overwrite the source slide.
  frames.out = frame_.bits();
  frames.width = std::size_t(source_.width());
  frames.height = std::size_t(source_.height());
  // One stride serves all three buffers because they have the same width and the same format.
  frames.stride = std::size_t(source_.bytesPerLine());
  renderSlideTransition(std::size_t(index_), frames, t);
  // A newly allocated frame has a ratio of 1 and would be painted at twice its size on a screen
  // with a ratio of 2.
  frame_.setDevicePixelRatio(source_.devicePixelRatio());
  update();
}

void ODTransitionPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!frame_.isNull()) painter.drawImage(QPoint(0, 0), frame_);
}

// Qt also sends a resize event before the first showing, so the source slide appears even when
// nothing has been played.
void ODTransitionPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateSlideImages();
}

// ---- Transitions -----------------------------------------------------------------------------

ODSlideShowTransitionsPane::ODSlideShowTransitionsPane()
    : ODPreferencesContainer("ODPreferencesSlideShowTransitionsContainer") {
  // All transitions start ticked, until restoreToLastValues loads a stored selection.
  for (std::size_t i = 0; i < kODSlideTransitionCount; ++i) selected_.insert(i);
}

void ODSlideShowTransitionsPane::loadView(QWidget* view) {
  auto* row = new QHBoxLayout(view);
  auto* left = new QVBoxLayout;
  list_ = new QListWidget(view);
  list_->setObjectName(QStringLiteral("transitionsTable"));
  list_->setAccessibleName(tr("Transitions"));
  // The row number is the transition's index: selected_, setUse and the preview all use it
  // directly, so the list must not be sorted or reordered.
  for (std::size_t i = 0; i < kODSlideTransitionCount; ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(slideTransitionName(i).value_or(std::string())), list_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  }
  // Connected after the items are filled in, so their setFlags calls do not reach setUse.
  connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!filling_) setUse(std::size_t(list_->row(item)), item->checkState() == Qt::Checked);
  });
  // The row is -1 when there is no current item, which stops the preview.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int r) { refreshPreviewWithTransitionIndex(r); });
  left->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  auto* all = new QPushButton(tr("Select All"), view);
  auto* none = new QPushButton(tr("Select None"), view);
  connect(all, &QPushButton::clicked, this, [this] { selectAll(); });
  connect(none, &QPushButton::clicked, this, [this] { selectNone(); });
  buttons->addWidget(all);
  buttons->addWidget(none);
  left->addLayout(buttons);
  row->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  preview_ = new ODTransitionPreview(view);
  right->addWidget(preview_);
  auto* speedRow = new QHBoxLayout;
  speedRow->addWidget(new QLabel(tr("Speed (0.5–5):"), view));
  speedField_ = new QLineEdit(view);
  speedField_->setAccessibleName(tr("Speed"));
  connect(speedField_, &QLineEdit::editingFinished, this, [this] {
    bool ok = false;
    // The text is read by the user's locale, so a decimal comma works where it is usual.
    // Unreadable text leaves the speed alone. The field is rewritten either way: typing 9 shows
    // 5.0, and typing letters brings the old speed back.
    const double typed = QLocale().toDouble(speedField_->text(), &ok);
    if (ok) setSpeed(typed);
    speedField_->setText(QLocale().toString(speed_, 'f', 1));
  });
  speedRow->addWidget(speedField_);
  right->addLayout(speedRow);
  right->addStretch(1);
  row->addLayout(right);
  // Comes last because it sets the ticks and the speed text, and so needs both the list and the
  // field.
  reloadTable();
}

void ODSlideShowTransitionsPane::reloadTable() {
  if (!list_) return;
  filling_ = true;
  for (int i = 0; i < list_->count(); ++i)
    list_->item(i)->setCheckState(selected_.count(std::size_t(i)) ? Qt::Checked : Qt::Unchecked);
  if (speedField_) speedField_->setText(QLocale().toString(speed_, 'f', 1));
  filling_ = false;
}

// NaN and the infinities give the default of 3.5. The text field is not updated here; callers do
// that through reloadTable or the field's own handler.
void ODSlideShowTransitionsPane::setSpeed(double speed) {
  // A transition lasts 5.5 − speed seconds: the speed stays where that is positive.
  speed = std::isfinite(speed) ? std::clamp(speed, 0.5, 5.0) : 3.5;
  // An unchanged speed returns early, so leaving the field without an edit does not restart the
  // running preview.
  if (speed == speed_) return;
  speed_ = speed;
  if (list_) refreshPreviewWithTransitionIndex(list_->currentRow());
}

void ODSlideShowTransitionsPane::setUse(std::size_t row, bool use) {
  if (row >= kODSlideTransitionCount) return;
  if (use)
    selected_.insert(row);
  else
    selected_.erase(row);
}

void ODSlideShowTransitionsPane::selectAll() {
  for (std::size_t i = 0; i < kODSlideTransitionCount; ++i) selected_.insert(i);
  reloadTable();
}

// An empty selection is allowed and is saved as such.
void ODSlideShowTransitionsPane::selectNone() {
  selected_.clear();
  reloadTable();
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned
// number.
void ODSlideShowTransitionsPane::refreshPreviewWithTransitionIndex(int index) {
  if (!preview_) return;
  if (index < 0 || std::size_t(index) >= kODSlideTransitionCount) {
    preview_->stop();
    return;
  }
  preview_->play(index, transitionDuration(speed_));
}

void ODSlideShowTransitionsPane::containerDidMoveToSuperContainer() { restoreToLastValues(); }

void ODSlideShowTransitionsPane::restoreToLastValues() {
  if (ODTemporaryUserDefaults* store = standardUserDefaults()) {
    selected_ = transitionSetFromValue(store->objectForKey("ODSlideShowSelectedTransitions"));
    const PropertyValue stored = store->objectForKey("ODSlideShowTransitionSpeed");
    // Set directly so that a missing or non-numeric entry ends up at the default instead of the
    // speed edited before.
    speed_ = 3.5;
    // Stored numbers pass through setSpeed and get its limits: a stored 12 becomes 5. A boolean is
    // not accepted as a speed, although numberOf could convert it.
    if (stored.asReal() || stored.asInteger()) setSpeed(stored.asReal() ? *stored.asReal() : double(numberOf(stored)));
  }
  reloadTable();
}

void ODSlideShowTransitionsPane::restoreToDefaults() {
  selectAll();
  setSpeed(3.5);
  // selectAll has already refilled the table, but with the old speed in the field; this second
  // call shows 3.5.
  reloadTable();
}

void ODSlideShowTransitionsPane::containerWillRemoveFromSuperContainer() {
  // Stops the timer so that no frames are rendered while the pane is out of the window.
  if (preview_) preview_->stop();
  if (ODTemporaryUserDefaults* store = standardUserDefaults()) {
    store->setObject(transitionSetValue(selected_), "ODSlideShowSelectedTransitions");
    store->setDouble(speed_, "ODSlideShowTransitionSpeed");
  }
}

// The slides are made for one pixel ratio and have to be drawn again when the window's ratio
// changes. A running transition carries on from its present time.
void ODSlideShowTransitionsPane::containerDidChangeBackingProperties() {
  if (preview_) preview_->updateSlideImages();
}

// ---- Slide show misc --------------------------------------------------------------------------

ODSlideShowMiscPane::ODSlideShowMiscPane()
    : ODTablePreferencesContainer(browserPane("ODPreferencesSlideShowMiscContainer")) {}

void ODSlideShowMiscPane::loadView(QWidget* view) {
  ODTablePreferencesContainer::loadView(view);
  // The pop-up's own handler stores the mode first; a custom scale chosen by the user
  // then goes on to the field.
  if (auto* modes = qobject_cast<QComboBox*>(controlFor("screenMode")))
    connect(modes, &QComboBox::activated, this, [this](int index) {
      // The position in the pop-up is passed on unchanged as the mode's tag, so reordering the
      // entries would break this test and the stored value.
      if (index == 3 || index == 7) changeScreenModeToCustomScale(index);
    });
}

void ODSlideShowMiscPane::changeScreenModeToCustomScale(std::int64_t tag) {
  // The mode is set before the field is looked at, because the mode decides whether the custom
  // scale is enabled, and a disabled field cannot take the focus.
  setValue("screenMode", PropertyValue(tag));
  if (auto* field = qobject_cast<QLineEdit*>(controlFor("customScaleFactor")); field && field->isEnabled()) {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
  }
}

// ---- Metadata --------------------------------------------------------------------------------

namespace {

class ODSlideShowMetadataPane : public ODTablePreferencesContainer {
 public:
  ODSlideShowMetadataPane() : ODTablePreferencesContainer(browserPane("ODPreferencesSlideShowMetadataContainer")) {}

 protected:
  void performAction(const std::string& identifier) override {
    // Without a store there is nowhere to keep the tags, so the button does nothing.
    ODTemporaryUserDefaults* store = standardUserDefaults();
    if (identifier == "defineMetadataList" && store)
      chooseMetadataTagsIntoStore(*store, "ODSlideShowMetadataTags", view()->window());
  }
};

}  // namespace

// Each key repeats the name its pane's constructor passes on, so the two must be changed together.
// An entry already in the map under the same key is replaced.
void addBrowserAndSlideShowPaneFactories(std::map<std::string, ODPreferencesContainer::Factory>& factories) {
  factories["ODPreferencesBrowserCacheContainer"] = [] { return std::make_unique<ODBrowserCachePane>(); };
  factories["ODPreferencesBrowserPreviewContainer"] = [] { return std::make_unique<ODBrowserPreviewPane>(); };
  factories["ODPreferencesBrowserMoveFoldersContainer"] = [] { return std::make_unique<ODBrowserMoveFoldersPane>(); };
  factories["ODPreferencesSlideShowTransitionsContainer"] = [] { return std::make_unique<ODSlideShowTransitionsPane>(); };
  factories["ODPreferencesSlideShowMiscContainer"] = [] { return std::make_unique<ODSlideShowMiscPane>(); };
  factories["ODPreferencesSlideShowMetadataContainer"] = [] { return std::make_unique<ODSlideShowMetadataPane>(); };
}

}  // namespace od
