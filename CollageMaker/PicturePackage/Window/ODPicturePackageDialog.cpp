#include "CollageMaker/PicturePackage/Window/ODPicturePackageDialog.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "CollageMaker/PicturePackage/ODPicturePackageEntry.h"
#include "CollageMaker/PicturePackage/ODPicturePackageGeometry.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

namespace {

QString text(const char* key) { return QString::fromStdString(getLocalizedString(key)); }

constexpr int kListCell = 100;
constexpr int kPreviewSide = 512;

/// The files of a drag: local paths that exist and are not folders.
std::vector<std::string> droppedFiles(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const std::string path = url.toLocalFile().toStdString();
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) paths.push_back(path);
  }
  return paths;
}

/// A list that removes its selected pictures with the delete keys, passes Escape on
/// when nothing is selected, and takes files dropped between its cells.
class ODPicturePackageImageListView : public QListWidget {
 public:
  std::function<void()> removeSelected;
  std::function<void(const std::vector<std::string>&, int)> dropped;

  explicit ODPicturePackageImageListView(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setIconSize({kListCell - 12, kListCell - 28});
    setGridSize({kListCell, kListCell});
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);  // names are never edited
    // Two columns of cells with 7-point insets.
    setFixedWidth(2 * kListCell + 14 + 4);
    setAccessibleName(text("Images"));
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
      if (removeSelected) removeSelected();
      return;
    }
    if (event->key() == Qt::Key_Escape && !selectedItems().isEmpty()) {
      clearSelection();
      return;
    }
    QListWidget::keyPressEvent(event);
  }
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QListWidgetItem* item : items) urls << QUrl::fromLocalFile(item->data(Qt::UserRole).toString());
    mime->setUrls(urls);
    return mime;
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    // A drag from the list itself is refused: the list is not reordered by drags.
    if (event->source() == this || droppedFiles(event->mimeData()).empty()) {
      event->ignore();
      return;
    }
    event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->source() == this) return event->ignore();
    event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    const std::vector<std::string> paths = droppedFiles(event->mimeData());
    if (paths.empty() || event->source() == this) return event->ignore();
    const QListWidgetItem* under = itemAt(event->position().toPoint());
    const int index = under ? row(under) : count();
    event->acceptProposedAction();
    if (dropped) dropped(paths, index);
  }
};

}  // namespace

// ---- Previews ------------------------------------------------------------------------

const QImage& ODPicturePackagePreviews::previewOf(const std::string& path) {
  if (auto it = previews_.find(path); it != previews_.end()) return it->second;
  QImage image;
  std::int64_t error = 0;
  if (ODDataBridgePtr data = ODLoaderBridge::documentPreviewDataForURL(path, nullptr, {kPreviewSide, kPreviewSide}, &error)) {
    if (CGImageRef cg = data->copyCGImageWithAlpha(true, true, true)) {
      image = imageWithCGImage(cg);
      CGImageRelease(cg);
    }
  }
  return previews_.emplace(path, std::move(image)).first->second;
}

// ---- The page ------------------------------------------------------------------------

ODPicturePackageComposeView::ODPicturePackageComposeView(ODPicturePackageState& state, ODPicturePackagePreviews& previews,
                                                         QWidget* parent)
    : QWidget(parent), state_(state), previews_(previews) {
  setAcceptDrops(true);
  setMinimumSize(360, 440);
  setAccessibleName(text("Page"));
}

QRectF ODPicturePackageComposeView::zoneRect(const ODPicturePackageZone& zone) const {
  const ODPicturePackageLayoutPtr& layout = state_.currentLayout();
  if (!layout) return {};
  const CGRect inside = zoneInsidePage(zone.bounds(), layout->pageSize());
  if (inside.size.width <= 0 || inside.size.height <= 0) return {};
  const ODPackageViewTransform t = pageToViewTransform();
  return {t.fitted.origin.x + inside.origin.x * t.sx, t.fitted.origin.y + inside.origin.y * t.sy,
          inside.size.width * t.sx, inside.size.height * t.sy};
}

ODPicturePackageZonePtr ODPicturePackageComposeView::zoneAt(QPointF point) const {
  const ODPicturePackageLayoutPtr& layout = state_.currentLayout();
  if (!layout) return nullptr;
  for (const ODPicturePackageZonePtr& zone : layout->zoneList()) {
    const QRectF r = zoneRect(*zone);
    if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom()) return zone;
  }
  return nullptr;
}

void ODPicturePackageComposeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x3a, 0x3a, 0x3a));
  const ODPicturePackageLayoutPtr& layout = state_.currentLayout();
  if (!layout) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.fillRect(pageViewBounds(), Qt::white);
  // The last zone first, so that the first ends on top.
  const auto& zones = layout->zoneList();
  for (auto it = zones.rbegin(); it != zones.rend(); ++it) {
    const ODPicturePackageZone& zone = **it;
    const QRectF r = zoneRect(zone);
    if (r.isEmpty()) continue;
    p.fillRect(r, Qt::white);
    if (zone.image() && !zone.image()->imagePath().empty()) {
      const QImage& preview = previews_.previewOf(zone.image()->imagePath());
      if (!preview.isNull()) {
        const ODZonePicturePlacement place =
            placePictureInZone({double(preview.width()), double(preview.height())}, {{r.x(), r.y()}, {r.width(), r.height()}});
        p.save();
        p.setClipRect(r);
        if (!place.turned) {
          p.drawImage(QRectF(place.drawRect.origin.x, place.drawRect.origin.y, place.drawRect.size.width,
                             place.drawRect.size.height),
                      preview);
        } else {
          // A quarter turn clockwise on the screen (y pointing down).
          p.translate(r.center());
          p.rotate(90);
          const QRectF turned(place.drawRect.origin.x - r.center().x(), place.drawRect.origin.y - r.center().y(),
                              place.drawRect.size.width, place.drawRect.size.height);
          p.drawImage(turned, preview);
        }
        p.restore();
      }
    } else {
      // An empty zone shows a camera placeholder when there is room for it.
      const QString camera = QStringLiteral("\U0001F4F7");
      QFont f = p.font();
      f.setPixelSize(28);
      if (r.width() >= 36 && r.height() >= 36) {
        p.setFont(f);
        p.setPen(QColor(150, 150, 150));
        p.drawText(r, Qt::AlignCenter, camera);
      }
    }
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(r);
    if (currentDropZone_ && currentDropZone_.get() == &zone) {
      p.setPen(QPen(palette().highlight().color(), 1));
      p.drawRect(r.adjusted(1, 1, -1, -1));
    }
  }
  if (highlightForDropFlag_) {
    p.setPen(QPen(palette().highlight().color(), 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void ODPicturePackageComposeView::dragEnterEvent(QDragEnterEvent* event) {
  if (droppedFiles(event->mimeData()).empty()) return event->ignore();
  event->acceptProposedAction();
  dragMoveEvent(event);
}

void ODPicturePackageComposeView::dragMoveEvent(QDragMoveEvent* event) {
  if (droppedFiles(event->mimeData()).empty()) return event->ignore();
  event->acceptProposedAction();
  ODPicturePackageZonePtr zone = zoneAt(event->position());
  if (zone != currentDropZone_ || highlightForDropFlag_ != !zone) {
    currentDropZone_ = zone;
    highlightForDropFlag_ = !zone;
    update();
  }
}

void ODPicturePackageComposeView::dragLeaveEvent(QDragLeaveEvent*) {
  currentDropZone_.reset();
  highlightForDropFlag_ = false;
  update();
}

void ODPicturePackageComposeView::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = droppedFiles(event->mimeData());
  const ODPicturePackageZonePtr zone = zoneAt(event->position());
  currentDropZone_.reset();
  highlightForDropFlag_ = false;
  if (paths.empty()) {
    event->ignore();
    update();
    return;
  }
  event->acceptProposedAction();
  state_.addImagesWithPaths(paths, zone);
}

std::vector<std::string> ODPicturePackageComposeView::askImageURLList() {
  std::vector<std::string> paths;
  for (const QString& f : QFileDialog::getOpenFileNames(window(), text("Add Images"), QString(),
                                                        text("Images") + QStringLiteral(" (*)"), nullptr,
                                                        QFileDialog::DontUseNativeDialog))
    paths.push_back(f.toStdString());
  return paths;
}

std::string ODPicturePackageComposeView::askImageURL() {
  return QFileDialog::getOpenFileName(window(), text("Add Image"), QString(), text("Images") + QStringLiteral(" (*)"),
                                      nullptr, QFileDialog::DontUseNativeDialog)
      .toStdString();
}

ODPackageViewTransform ODPicturePackageComposeView::pageToViewTransform() const {
  const ODPicturePackageLayoutPtr& layout = state_.currentLayout();
  // The fitted page is centred, so its rectangle is the same with y pointing down.
  return packagePageToViewTransform({{0, 0}, {double(width()), double(height())}},
                                    layout ? layout->pageSize() : CGSize{1, 1});
}

QRectF ODPicturePackageComposeView::pageViewBounds() const {
  const CGRect f = pageToViewTransform().fitted;
  return {f.origin.x, f.origin.y, f.size.width, f.size.height};
}

CGSize ODPicturePackageComposeView::minimumZoneSize() const {
  const ODPackageViewTransform t = pageToViewTransform();
  return {t.sx > 0 ? 5 / t.sx : 0, t.sy > 0 ? 5 / t.sy : 0};
}

void ODPicturePackageComposeView::contextMenuEvent(QContextMenuEvent* event) {
  const ODPicturePackageLayoutPtr layout = state_.currentLayout();
  if (!layout) return;
  const ODPicturePackageZonePtr zone = zoneAt(event->pos());
  QMenu menu(this);
  if (zone) {
    menu.addAction(text("Add Image..."), this, [this, zone] {
      const std::string path = askImageURL();
      if (!path.empty()) state_.addImagesWithPaths({path}, zone);
    });
    menu.addAction(text("Clear Image"), this, [this, zone] { state_.removeImageInZone(zone); })->setEnabled(bool(zone->image()));
  } else {
    menu.addAction(text("Add Images..."), this, [this] {
      const std::vector<std::string> paths = askImageURLList();
      if (!paths.empty()) state_.addImagesWithPaths(paths, nullptr);
    });
  }
  menu.addAction(text("Clear All Images"), this, [this, layout] {
    for (const ODPicturePackageZonePtr& z : layout->zoneList()) state_.removeImageInZone(z);
  });
  menu.exec(event->globalPos());
}

// ---- The window ----------------------------------------------------------------------

ODPicturePackageDialog& ODPicturePackageDialog::picturePackageDialog() {
  static ODPicturePackageDialog* window = new ODPicturePackageDialog;
  return *window;
}

void ODPicturePackageDialog::installPicturePackageDialog() {
  picturePackageEntry().showWithPaths = [](const std::vector<std::string>& paths) {
    picturePackageDialog().showWithPaths(paths);
  };
}

ODPicturePackageDialog::ODPicturePackageDialog() : QWidget(nullptr, Qt::Window) {
  setWindowTitle(text("Picture Package"));
  setAccessibleName(text("Picture Package"));
  auto* outer = new QHBoxLayout(this);
  auto* side = new QVBoxLayout;
  list_ = new ODPicturePackageImageListView(this);
  side->addWidget(new QLabel(text("Images"), this));
  side->addWidget(list_, 1);
  auto* listButtons = new QHBoxLayout;
  auto* add = new QPushButton(text("Add Images\u2026"), this);
  remove_ = new QPushButton(text("Remove"), this);
  listButtons->addWidget(add);
  listButtons->addWidget(remove_);
  side->addLayout(listButtons);
  outer->addLayout(side);

  auto* main = new QVBoxLayout;
  auto* choices = new QHBoxLayout;
  pageSizes_ = new QComboBox(this);
  pageSizes_->setAccessibleName(text("Page Size"));
  presets_ = new QComboBox(this);
  presets_->setAccessibleName(text("Layout"));
  choices->addWidget(new QLabel(text("Page Size:"), this));
  choices->addWidget(pageSizes_);
  choices->addWidget(new QLabel(text("Layout:"), this));
  choices->addWidget(presets_, 1);
  main->addLayout(choices);
  page_ = new ODPicturePackageComposeView(state_, previews_, this);
  main->addWidget(page_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  apply_ = new QPushButton(text("Apply"), this);
  apply_->setDefault(true);
  bottom->addWidget(apply_);
  main->addLayout(bottom);
  outer->addLayout(main, 1);
  resize(900, 680);

  auto* list = static_cast<ODPicturePackageImageListView*>(list_);
  list->removeSelected = [this] { removeSelectedFromList(); };
  list->dropped = [this](const std::vector<std::string>& paths, int index) {
    state_.imageList()->insertItemsWithPathes(paths, std::size_t(index));
    state_.listDidReload();
  };
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { remove_->setEnabled(canRemoveImage()); });
  connect(remove_, &QPushButton::clicked, this, [this] { removeSelectedFromList(); });
  connect(add, &QPushButton::clicked, this, [this] {
    state_.addImagesWithPaths(page_->askImageURLList(), nullptr);
  });
  connect(pageSizes_, &QComboBox::activated, this, [this](int index) {
    if (!reloading_ && index >= 0) state_.selectPageSize(std::size_t(index));
  });
  connect(presets_, &QComboBox::activated, this, [this](int index) {
    if (reloading_ || index < 0) return;
    const std::vector<ODPicturePackageState::MenuEntry> menu = state_.presetMenu();
    if (std::size_t(index) >= menu.size()) return;
    const ODPicturePackageState::MenuEntry& entry = menu[std::size_t(index)];
    switch (entry.kind) {
      case ODPicturePackageState::MenuEntry::custom:
        state_.selectCustomPreset();
        break;
      case ODPicturePackageState::MenuEntry::preset:
        state_.selectPreset(entry.layout);
        break;
      case ODPicturePackageState::MenuEntry::removeCurrent:
        state_.removeCurrentPreset(packagePresetsFolder(false));
        break;
      case ODPicturePackageState::MenuEntry::separator:
        break;
    }
    reloadControls();
  });
  connect(apply_, &QPushButton::clicked, this, [this] { apply(); });

  state_.changed = [this] {
    reloadControls();
    reloadList();
    page_->update();
  };
  loadLayoutList();
}

void ODPicturePackageDialog::reloadControls() {
  reloading_ = true;
  pageSizes_->clear();
  for (const ODLayoutPageSize& size : state_.layoutPageSizeList()) pageSizes_->addItem(QString::fromStdString(size.name));
  if (state_.selectedPageSize()) pageSizes_->setCurrentIndex(int(*state_.selectedPageSize()));
  updatePresetSelectionPopupMenu();
  apply_->setEnabled(bool(state_.currentLayout()) && !running_);
  reloading_ = false;
}

void ODPicturePackageDialog::updatePresetSelectionPopupMenu() {
  presets_->clear();
  const std::vector<ODPicturePackageState::MenuEntry> menu = state_.presetMenu();
  for (std::size_t i = 0; i < menu.size(); ++i) {
    const auto& entry = menu[i];
    if (entry.kind == ODPicturePackageState::MenuEntry::separator) {
      presets_->insertSeparator(int(i));
      continue;
    }
    presets_->addItem(QString::fromStdString(entry.title));
    if (entry.kind == ODPicturePackageState::MenuEntry::removeCurrent && !state_.canRemoveCurrentPreset()) {
      // The item stays listed but cannot be chosen for built-in and custom layouts.
      if (auto* model = qobject_cast<QStandardItemModel*>(presets_->model()))
        if (QStandardItem* item = model->item(int(i))) item->setEnabled(false);
    }
  }
  if (const auto selected = state_.presetMenuSelection()) presets_->setCurrentIndex(int(*selected));
}

void ODPicturePackageDialog::reloadList() {
  list_->clear();
  for (const ODItem::Ptr& item : state_.imageList()->allItems()) {
    const QString path = QString::fromStdString(item->url());
    auto* cell = new QListWidgetItem(QFileInfo(path).fileName(), list_);
    cell->setData(Qt::UserRole, path);
    const QImage& preview = previews_.previewOf(item->url());
    if (!preview.isNull()) cell->setIcon(QIcon(QPixmap::fromImage(preview.scaled(list_->iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation))));
  }
  remove_->setEnabled(canRemoveImage());
}

bool ODPicturePackageDialog::canRemoveImage() const { return !list_->selectedItems().isEmpty(); }

void ODPicturePackageDialog::loadLayoutList() {
  state_.setLayouts(loadPackagePresets(packagePresetsFolder(false)), defaultLayouts());
}

void ODPicturePackageDialog::removeSelectedFromList() {
  std::vector<ODItem::Ptr> items;
  for (const QListWidgetItem* cell : list_->selectedItems())
    if (ODItem::Ptr item = state_.imageList()->entryWithPath(cell->data(Qt::UserRole).toString().toStdString()))
      items.push_back(item);
  state_.removeItems(items);
}

void ODPicturePackageDialog::showWithPaths(const std::vector<std::string>& paths) {
  state_.removeAllItems();
  std::vector<ODItem::Ptr> items;
  for (const std::string& path : paths)
    if (ODItem::Ptr item = ODItem::itemWithPath(path, nullptr)) items.push_back(std::move(item));
  state_.addItems(items);
  if (!isVisible()) show();
  raise();
  activateWindow();
}

void ODPicturePackageDialog::apply() {
  if (running_ || !state_.currentLayout()) return;
  running_ = true;
  apply_->setEnabled(false);
  auto job = std::make_shared<ODPicturePackageJob>();
  job->layout = state_.currentLayout()->copy();
  auto result = std::make_shared<ODPicturePackagePage>();
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  listener.performSelectorInBackground(
      [job, result, &listener] {
        *result = renderPicturePackage(*job, ODProgressListener::progressCallback(), listener.progressCallbackContext());
      },
      nullptr, std::string(), true,
      [this, result](bool stopped, const std::shared_ptr<void>&) {
        running_ = false;
        reloadControls();
        if (stopped || result->stopped) return;  // a stopped job's page is discarded
        if (!result->page) {
          HostAlert alert;
          alert.message = getLocalizedString("The picture package could not be created.");
          alert.informative = result->failure;
          if (hostServices().alert) hostServices().alert(alert);
          return;
        }
        const std::string name = state_.currentLayout() ? state_.currentLayout()->name() : getLocalizedString("Picture Package");
        if (picturePackageEntry().openPage) picturePackageEntry().openPage(result->page, name);
        if (!result->unreadable.empty()) {
          HostAlert alert;
          alert.message = getLocalizedString("Some pictures could not be read; their zones are empty.");
          for (const std::string& path : result->unreadable)
            alert.informative += (alert.informative.empty() ? "" : "\n") + std::filesystem::path(path).filename().string();
          if (hostServices().alert) hostServices().alert(alert);
        }
        sendDesktopNotification(getLocalizedString("Picture Package"), getLocalizedString("Finished creating Picture Package"));
      },
      nullptr);
}

}  // namespace od
