/*
 * Shows a window that lays pictures out in the zones of a page, lets the user edit that layout,
 * and renders the finished page in the background. The dialog owns the shared state, the editor
 * and the preview cache, and the page view draws from all three. Input from menus, drops and the
 * image list goes to the state, whose change callback rebuilds the controls, the list and the
 * page. During layout editing the page shows the editor's layout instead, the image list gives way
 * to a pane of number fields, and the other controls are held until the edit ends. Hooks on a
 * global entry object let the rest of the program open the window and ask about unsaved layouts.
 */
#include "CollageMaker/PicturePackage/Window/ODPicturePackageDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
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
#include <thread>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "CollageMaker/PicturePackage/ODPicturePackageEntry.h"
#include "CollageMaker/PicturePackage/ODPicturePackageGeometry.h"
#include "CollageMaker/PicturePackage/Window/ODPicturePackageImageListView.h"
#include "CollageMaker/PicturePackage/Window/ODPicturePackageSheets.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/Kit/ODPanels.h"

namespace od {

namespace {

// Returns a QString for widgets; the host alerts below take the std::string of getLocalizedString
// directly.
QString text(const char* key) { return QString::fromStdString(getLocalizedString(key)); }

// Side of the square box that previews are requested for. Both the page and the list icons draw
// from these previews, not from the full pictures.
constexpr int kPreviewSide = 512;
// Measured in view pixels, not page units, so the knobs keep their size however the page is
// scaled.
constexpr double kKnobSide = 8;

}  // namespace

// ---- Previews ------------------------------------------------------------------------

const QImage& ODPicturePackagePreviews::previewOf(const std::string& path) {
  // Painting asks for a preview on every repaint, so a path that has been looked up once must be
  // answered from here without touching the file.
  if (auto it = previews_.find(path); it != previews_.end()) return it->second;
  QImage image;
  std::int64_t error = 0;
  if (ODDataBridgePtr data = ODLoaderBridge::documentPreviewDataForURL(path, nullptr, {kPreviewSide, kPreviewSide}, &error)) {
    // The copied CGImage belongs to this block, so it is released as soon as the QImage has been
    // made from it.
    if (CGImageRef cg = data->copyCGImageWithAlpha(true, true, true)) {
      image = imageWithCGImage(cg);
      CGImageRelease(cg);
    }
  }
  // A failed load stores a null image as well, so an unreadable file is tried once and not again
  // at each repaint. Callers therefore have to test isNull() before drawing.
  return previews_.emplace(path, std::move(image)).first->second;
}

// ---- The page ------------------------------------------------------------------------

ODPicturePackageComposeView::ODPicturePackageComposeView(ODPicturePackageState& state, ODPicturePackagePreviews& previews,
                                                         QWidget* parent)
    : QWidget(parent), state_(state), previews_(previews) {
  // Without this Qt would deliver none of the drag and drop events handled below.
  setAcceptDrops(true);
  setFocusPolicy(Qt::ClickFocus);  // the editor's delete keys reach the page
  setMinimumSize(360, 440);
  setAccessibleName(text("Page"));
}

// Painting, hit testing and scaling all take their layout from here. That keeps what the user sees
// and what the mouse finds the same, both in and out of editing. The result can be null when the
// state has no current layout.
ODPicturePackageLayoutPtr ODPicturePackageComposeView::shownLayout() const {
  return isEditing() ? editor_->editorLayout() : state_.currentLayout();
}

// Takes the part of the zone that zoneInsidePage leaves, then scales and shifts it into the
// widget. With a scale of 0.5 and the fitted page starting at (20, 10), a zone at (100, 50) on the
// page lands at (70, 35). A zone with nothing left on the page gives an empty rectangle, which
// callers treat as not there.
QRectF ODPicturePackageComposeView::zoneRect(const ODPicturePackageZone& zone) const {
  const ODPicturePackageLayoutPtr layout = shownLayout();
  if (!layout) return {};
  const CGRect inside = zoneInsidePage(zone.bounds(), layout->pageSize());
  if (inside.size.width <= 0 || inside.size.height <= 0) return {};
  const ODPackageViewTransform t = pageToViewTransform();
  return {t.fitted.origin.x + inside.origin.x * t.sx, t.fitted.origin.y + inside.origin.y * t.sy,
          inside.size.width * t.sx, inside.size.height * t.sy};
}

ODPicturePackageZonePtr ODPicturePackageComposeView::zoneAt(QPointF point) const {
  const ODPicturePackageLayoutPtr layout = shownLayout();
  if (!layout) return nullptr;
  // The first zone in the list wins where zones overlap, which agrees with paintEvent, where the
  // first zone is painted last and so lies on top.
  for (const ODPicturePackageZonePtr& zone : layout->zoneList()) {
    const QRectF r = zoneRect(*zone);
    // The right and bottom edges are excluded, so a point on the edge shared by two neighbours
    // belongs to one of them only. An empty rectangle can never match.
    if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom()) return zone;
  }
  return nullptr;
}

// Paints in layers: backdrop, white page, zones from back to front, then the editor's selection
// and the drop frame. Marks that must stay visible have to come after the zone loop.
void ODPicturePackageComposeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x3a, 0x3a, 0x3a));
  const ODPicturePackageLayoutPtr layout = shownLayout();
  if (!layout) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.fillRect(pageViewBounds(), Qt::white);
  // The last zone first, so that the first ends on top.
  const auto& zones = layout->zoneList();
  for (auto it = zones.rbegin(); it != zones.rend(); ++it) {
    const ODPicturePackageZone& zone = **it;
    const QRectF r = zoneRect(zone);
    // Nothing of this zone lies on the page, so it gets no frame either.
    if (r.isEmpty()) continue;
    p.fillRect(r, Qt::white);
    // A zone whose picture has no preview is left white with its frame. The camera placeholder is
    // for zones without a picture, so the two cases can be told apart.
    if (zone.image() && !zone.image()->imagePath().empty()) {
      const QImage& preview = previews_.previewOf(zone.image()->imagePath());
      if (!preview.isNull()) {
        const ODZonePicturePlacement place =
            placePictureInZone({double(preview.width()), double(preview.height())}, {{r.x(), r.y()}, {r.width(), r.height()}});
        p.save();
        // The clip holds the picture inside its zone whatever rectangle the placement returns. The
        // save and restore around it also undo the turn, so the next zone starts from plain view
        // coordinates.
        p.setClipRect(r);
        if (!place.turned) {
          p.drawImage(QRectF(place.drawRect.origin.x, place.drawRect.origin.y, place.drawRect.size.width,
                             place.drawRect.size.height),
                      preview);
        } else {
          // A quarter turn clockwise on the screen (y pointing down).
          p.translate(r.center());
          p.rotate(90);
          // The painter's origin now sits at the zone's centre, so the rectangle is made relative
          // to it. With the centre at (100, 100), a draw rectangle at (60, 80) of 80 by 40 becomes
          // (-40, -20) of the same size. After the quarter turn it covers 40 across and 80 down
          // around the same centre.
          const QRectF turned(place.drawRect.origin.x - r.center().x(), place.drawRect.origin.y - r.center().y(),
                              place.drawRect.size.width, place.drawRect.size.height);
          p.drawImage(turned, preview);
        }
        p.restore();
      }
    } else {
      // An empty zone shows a camera placeholder when there is room for it, drawn
      // rather than a character of a font the system may lack.
      if (r.width() >= 36 && r.height() >= 36) {
        // Saving here confines the antialiasing hint, pen and brush to the camera, so the zone's
        // frame below is drawn without them.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QColor grey(150, 150, 150);
        const QRectF body(r.center().x() - 14, r.center().y() - 8, 28, 19);
        p.setPen(Qt::NoPen);
        p.setBrush(grey);
        p.drawRoundedRect(body, 3, 3);
        p.drawRect(QRectF(body.left() + 9, body.top() - 4, 10, 5));  // the viewfinder's hump
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(body.center().x(), body.center().y() + 1), 6, 6);
        p.setBrush(grey);
        p.drawEllipse(QPointF(body.center().x(), body.center().y() + 1), 3.5, 3.5);
        p.restore();
      }
    }
    // The frame comes after the picture, which would otherwise cover its inner edge.
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(r);
    // Compared by address, since two zones may have equal bounds and only the one under the
    // pointer should be marked.
    if (currentDropZone_ && currentDropZone_.get() == &zone) {
      p.setPen(QPen(palette().highlight().color(), 1));
      p.drawRect(r.adjusted(1, 1, -1, -1));
    }
  }
  // Drawn after the loop so that no overlapping zone can hide the selection or its knobs.
  if (isEditing() && editor_->currentZone()) {
    // The selected zone: outlined, with a knob on each corner.
    const QRectF r = zoneRect(*editor_->currentZone());
    if (!r.isEmpty()) {
      const QColor mark = palette().highlight().color();
      p.setPen(QPen(mark, 2));
      p.drawRect(r.adjusted(1, 1, -1, -1));
      // Each knob is centred on its corner, so 4 of its 8 pixels reach outside the zone.
      // knobSidesAt relies on the same centring.
      for (const QPointF& corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        p.fillRect(QRectF(corner.x() - kKnobSide / 2, corner.y() - kKnobSide / 2, kKnobSide, kKnobSide), mark);
    }
  }
  if (highlightForDropFlag_) {
    p.setPen(QPen(palette().highlight().color(), 1));
    // A one-pixel outline drawn on the full rect would run past the right and bottom edges, hence
    // one pixel less on those sides.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

// Returns the pair of sides that the corner knob under the point moves, or 0 when there is no knob
// there. mousePressEvent reads 0 as a press that selects or moves a zone instead of resizing it.
std::uint32_t ODPicturePackageComposeView::knobSidesAt(QPointF point) const {
  if (!isEditing() || !editor_->currentZone()) return 0;
  const QRectF r = zoneRect(*editor_->currentZone());
  if (r.isEmpty()) return 0;
  // Page y grows downwards: the resize rule's "bottom" side is the page's upper edge.
  const struct {
    QPointF corner;
    std::uint32_t sides;
  } knobs[] = {{r.topLeft(), kResizeLeft | kResizeBottom},
               {r.topRight(), kResizeRight | kResizeBottom},
               {r.bottomLeft(), kResizeLeft | kResizeTop},
               {r.bottomRight(), kResizeRight | kResizeTop}};
  // A press counts within 8 / 2 + 1 = 5 pixels of a corner in each direction, one more than the
  // knob shows. On a zone so small that the knobs overlap, the earlier entry wins, beginning with
  // the top left.
  for (const auto& knob : knobs)
    if (std::abs(point.x() - knob.corner.x()) <= kKnobSide / 2 + 1 && std::abs(point.y() - knob.corner.y()) <= kKnobSide / 2 + 1)
      return knob.sides;
  return 0;
}

void ODPicturePackageComposeView::mousePressEvent(QMouseEvent* event) {
  if (!isEditing() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  // The knobs are tested before the zones because half of each knob lies outside its zone,
  // possibly over a neighbour. Selecting first would switch to that neighbour when the user meant
  // to resize.
  dragSides_ = knobSidesAt(event->position());
  if (!dragSides_) editor_->setCurrentZone(zoneAt(event->position()));
  // Read after the selection has been updated. A press on bare page passes a null zone to the
  // editor, and without a current zone no drag begins.
  dragging_ = bool(editor_->currentZone());
  dragStart_ = event->position();
  // The start point is kept in view pixels and the start bounds in page units; mouseMoveEvent
  // converts between them.
  if (dragging_) dragOriginal_ = editor_->currentZone()->bounds();
  update();
}

void ODPicturePackageComposeView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !isEditing() || !editor_->currentZone()) return QWidget::mouseMoveEvent(event);
  const ODPackageViewTransform t = pageToViewTransform();
  // Guards the divisions below when the widget leaves no room for the page.
  if (t.sx <= 0 || t.sy <= 0) return;
  // View and page y both grow downwards here.
  const double dx = (event->position().x() - dragStart_.x()) / t.sx;
  // Distances are taken from the press, not from the last move, and applied to the original
  // bounds. Limits met on the way therefore leave no error behind when the pointer comes back. At
  // a scale of 0.5, 30 pixels down mean 60 page units.
  const double dy = (event->position().y() - dragStart_.y()) / t.sy;
  const CGRect page{{0, 0}, editor_->editorLayout()->pageSize()};
  const CGRect o = dragOriginal_;
  CGRect r = o;
  if (!dragSides_) {
    r.origin = {o.origin.x + dx, o.origin.y + dy};
    r = validateMoveZoneBounds(r, page);
  } else {
    double x0 = o.origin.x, y0 = o.origin.y, x1 = o.origin.x + o.size.width, y1 = o.origin.y + o.size.height;
    // A moved edge stops at the opposite one, so the size never turns negative. With edges at 100
    // and 200, pulling the left one by 150 gives min(250, 200) = 200 and a width of 0. The minimum
    // size, the page and the proportions are passed to validateResizeZoneBounds for the final
    // bounds.
    if (dragSides_ & kResizeLeft) x0 = std::min(x0 + dx, x1);
    if (dragSides_ & kResizeRight) x1 = std::max(x1 + dx, x0);
    if (dragSides_ & kResizeBottom) y0 = std::min(y0 + dy, y1);
    if (dragSides_ & kResizeTop) y1 = std::max(y1 + dy, y0);
    r = validateResizeZoneBounds({{x0, y0}, {x1 - x0, y1 - y0}}, dragSides_, o, minimumZoneSize(), page,
                                 editor_->keepAspectRatio());
  }
  editor_->setCurrentZoneBounds(r);
}

void ODPicturePackageComposeView::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseReleaseEvent(event);
  // The bounds were already set during the moves, so the end of a drag only clears its state.
  dragging_ = false;
  dragSides_ = 0;
}

void ODPicturePackageComposeView::dragEnterEvent(QDragEnterEvent* event) {
  // The editor's copy takes no pictures: they arrive on the layout it leaves as.
  if (isEditing() || picturePackageDroppedFiles(event->mimeData()).empty()) return event->ignore();
  acceptDroppedPicturesAsCopy(event);
  // Runs the move handling at once, so the target is highlighted even before the pointer moves
  // inside the page.
  dragMoveEvent(event);
}

void ODPicturePackageComposeView::dragMoveEvent(QDragMoveEvent* event) {
  if (picturePackageDroppedFiles(event->mimeData()).empty()) return event->ignore();
  acceptDroppedPicturesAsCopy(event);
  ODPicturePackageZonePtr zone = zoneAt(event->position());
  // Repaints only when the target changes. Afterwards either a zone is marked or the whole view
  // is, never both. The second test matters when a drag starts outside every zone: the old and new
  // zone are both null, but the view's frame is not shown yet.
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
  const std::vector<std::string> paths = picturePackageDroppedFiles(event->mimeData());
  const ODPicturePackageZonePtr zone = zoneAt(event->position());
  // Qt sends no leave event after a drop, so the highlight has to be cleared here as well.
  currentDropZone_.reset();
  highlightForDropFlag_ = false;
  if (paths.empty()) {
    event->ignore();
    update();
    return;
  }
  // The zone may be null when the drop lands between zones; the Add Images button passes the same
  // null to the state.
  if (acceptDroppedPicturesAsCopy(event)) state_.addImagesWithPaths(paths, zone);
}

// Returns an empty list when the user cancels. The filter lists every file, so what comes back is
// not limited to pictures at this point.
std::vector<std::string> ODPicturePackageComposeView::askImageURLList() {
  std::vector<std::string> paths;
  QFileDialog panel(window(), text("Add Images"), QString(), text("Images") + QStringLiteral(" (*)"));
  panel.setOption(QFileDialog::DontUseNativeDialog);
  panel.setFileMode(QFileDialog::ExistingFiles);
  fitFileDialogColumns(&panel);
  if (panel.exec() != QDialog::Accepted) return paths;
  for (const QString& f : panel.selectedFiles()) paths.push_back(f.toStdString());
  return paths;
}

// A cancelled dialog gives an empty string, which the caller has to check before adding anything.
std::string ODPicturePackageComposeView::askImageURL() {
  return QFileDialog::getOpenFileName(window(), text("Add Image"), QString(), text("Images") + QStringLiteral(" (*)"),
                                      nullptr, QFileDialog::DontUseNativeDialog)
      .toStdString();
}

// Computed anew from the widget's current size at each call, so nothing needs updating after a
// resize. Without a layout a page of 1 by 1 stands in, which keeps the transform defined.
ODPackageViewTransform ODPicturePackageComposeView::pageToViewTransform() const {
  const ODPicturePackageLayoutPtr layout = shownLayout();
  // The fitted page is centred, so its rectangle is the same with y pointing down.
  return packagePageToViewTransform({{0, 0}, {double(width()), double(height())}},
                                    layout ? layout->pageSize() : CGSize{1, 1});
}

QRectF ODPicturePackageComposeView::pageViewBounds() const {
  const CGRect f = pageToViewTransform().fitted;
  return {f.origin.x, f.origin.y, f.size.width, f.size.height};
}

// Turns 5 view pixels into page units, so a zone cannot be shrunk until it is too small to grab.
// At a scale of 0.25 that makes 5 / 0.25 = 20 units. The result depends on the window's size, so
// mouse resizing asks for it at every move.
CGSize ODPicturePackageComposeView::minimumZoneSize() const {
  const ODPackageViewTransform t = pageToViewTransform();
  return {t.sx > 0 ? 5 / t.sx : 0, t.sy > 0 ? 5 / t.sy : 0};
}

// Returns null when there is no layout or while one is being edited, and contextMenuEvent then
// shows nothing. Over a zone the menu acts on that zone; elsewhere it adds pictures without naming
// one.
std::unique_ptr<QMenu> ODPicturePackageComposeView::contextMenuAt(QPointF point) {
  const ODPicturePackageLayoutPtr layout = state_.currentLayout();
  if (!layout || isEditing()) return nullptr;
  const ODPicturePackageZonePtr zone = zoneAt(point);
  auto menu = std::make_unique<QMenu>(this);
  if (zone) {
    // The captured shared pointer keeps the zone alive while the file dialog is open, even if the
    // layout changes meanwhile.
    menu->addAction(text("Add Image..."), this, [this, zone] {
      const std::string path = askImageURL();
      if (!path.empty()) state_.addImagesWithPaths({path}, zone);
    });
    // The entry stays visible but disabled when the zone is empty, with the reason given to the
    // user.
    validateWithReason(menu->addAction(text("Clear Image"), this, [this, zone] { state_.removeImageInZone(zone); }),
                       bool(zone->image()), text("The zone holds no picture: drop one on it first"));
  } else {
    menu->addAction(text("Add Images..."), this, [this] {
      const std::vector<std::string> paths = askImageURLList();
      if (!paths.empty()) state_.addImagesWithPaths(paths, nullptr);
    });
  }
  menu->addAction(text("Clear All Images"), this, [this, layout] {
    for (const ODPicturePackageZonePtr& z : layout->zoneList()) state_.removeImageInZone(z);
  });
  return menu;
}

void ODPicturePackageComposeView::contextMenuEvent(QContextMenuEvent* event) {
  if (std::unique_ptr<QMenu> menu = contextMenuAt(event->pos())) menu->exec(event->globalPos());
}

// ---- The window ----------------------------------------------------------------------

ODPicturePackageDialog& ODPicturePackageDialog::picturePackageDialog() {
  // Made at the first call and kept from then on. Work that finishes later reaches the window
  // through this function, so it need not hold a pointer of its own.
  static ODPicturePackageDialog* window = new ODPicturePackageDialog;
  return *window;
}

void ODPicturePackageDialog::installPicturePackageDialog() {
  // Only the hook is set here. The window itself is not built until the hook is first called.
  picturePackageEntry().showWithPaths = [](const std::vector<std::string>& paths) {
    picturePackageDialog().showWithPaths(paths);
  };
}

// Builds the controls first, then connects them, then installs the callbacks, and loads the
// layouts last. The callbacks use the combo boxes, the list and the page without null checks, so
// this order must be kept.
ODPicturePackageDialog::ODPicturePackageDialog() : QWidget(nullptr, Qt::Window) {
  setWindowTitle(text("Picture Package"));
  setAccessibleName(text("Picture Package"));
  auto* outer = new QHBoxLayout(this);
  imageListPane_ = new QWidget(this);
  auto* side = new QVBoxLayout(imageListPane_);
  side->setContentsMargins(0, 0, 0, 0);
  list_ = new ODPicturePackageImageListView(this);
  side->addWidget(new QLabel(text("Images"), this));
  side->addWidget(list_, 1);
  auto* listButtons = new QHBoxLayout;
  auto* add = new QPushButton(text("Add Images\u2026"), this);
  remove_ = new QPushButton(text("Remove"), this);
  listButtons->addWidget(add);
  listButtons->addWidget(remove_);
  side->addLayout(listButtons);
  outer->addWidget(imageListPane_);
  editorModePane_ = buildEditorModePane();
  // The editor pane and the image list pane share the left side of the window.
  // beginLayoutEditorMode and exitLayoutEditorMode swap them, so one of the two is shown at a
  // time.
  editorModePane_->hide();
  outer->addWidget(editorModePane_);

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
  // The page gets the dialog's own preview cache, so a picture shown both in the list and in a
  // zone is loaded once.
  page_ = new ODPicturePackageComposeView(state_, previews_, this);
  main->addWidget(page_, 1);
  auto* bottom = new QHBoxLayout;
  advanced_ = new QPushButton(text("Advanced\u2026"), this);
  editLayout_ = new QPushButton(text("Edit Layout\u2026"), this);
  bottom->addWidget(advanced_);
  bottom->addWidget(editLayout_);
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
    // The paths went straight into the image list, past the state, so the state has to be told
    // that the list has changed.
    state_.listDidReload();
  };
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { updateRemoveImage(); });
  connect(remove_, &QPushButton::clicked, this, [this] { removeSelectedFromList(); });
  connect(add, &QPushButton::clicked, this, [this] {
    state_.addImagesWithPaths(page_->askImageURLList(), nullptr);
  });
  // Qt sends this signal for the user's own choice and not for setCurrentIndex. The flag also
  // shuts out anything that arrives while the rows are being rebuilt.
  connect(pageSizes_, &QComboBox::activated, this, [this](int index) {
    if (!reloading_ && index >= 0) state_.selectPageSize(std::size_t(index));
  });
  connect(presets_, &QComboBox::activated, this, [this](int index) {
    if (reloading_ || index < 0) return;
    // The row number is also the index into this menu, because updatePresetSelectionPopupMenu
    // gives separators a row too. The local copy keeps the entry valid while the state changes
    // under it.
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
    // Puts the box back on the state's real selection, for instance after the remove entry, which
    // is an action and not a layout that can stay chosen.
    reloadControls();
  });
  connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
  connect(advanced_, &QPushButton::clicked, this, [this] { modifyAdvancedSettings(); });
  connect(editLayout_, &QPushButton::clicked, this, [this] { beginLayoutEditorMode(); });
  page_->setEditor(&editor_);
  // A layout edited and not saved as a preset is the user's work: the Quit asks for it.
  picturePackageEntry().unsavedLayout = [this] {
    // The layout open in the editor is reported before one kept earlier as custom. An empty string
    // means that nothing is unsaved.
    if (editedLayoutDiffers()) return layoutName(*editor_.editorLayout());
    if (state_.hasUnsavedCustomLayout()) return layoutName(*state_.customLayout());
    return std::string();
  };
  picturePackageEntry().saveUnsavedLayout = [this] {
    // Both layouts may need saving, the one in the editor and the one kept in the state, so this
    // goes on to the second after the first succeeds. A failure of either returns false;
    // saveEditorLayout shows its own alert.
    if (editedLayoutDiffers() && !saveEditorLayout()) return false;
    if (state_.hasUnsavedCustomLayout()) {
      std::string error;
      if (!state_.saveEditedLayoutAsPreset(*state_.customLayout(), packagePresetsFolder(true), &error)) {
        HostAlert alert;
        alert.message = getLocalizedString("The preset could not be saved.");
        alert.informative = error;
        if (hostServices().alert) hostServices().alert(alert);
        return false;
      }
    }
    reloadControls();
    return true;
  };
  // An edit touches only the fields and the page, so the combo boxes and the list are not rebuilt
  // at each step of a drag.
  editor_.changed = [this] {
    updateEditorControls();
    page_->update();
  };

  state_.changed = [this] {
    reloadControls();
    reloadList();
    page_->update();
  };
  // Comes last so that a change the state reports while loading finds finished controls and
  // installed callbacks.
  loadLayoutList();
}

// Rebuilds both combo boxes from the state and decides which controls can be used. The flag stays
// set for the whole rebuild so that the combo handlers ignore it.
void ODPicturePackageDialog::reloadControls() {
  reloading_ = true;
  pageSizes_->clear();
  for (const ODLayoutPageSize& size : state_.layoutPageSizeList()) pageSizes_->addItem(QString::fromStdString(size.name));
  if (state_.selectedPageSize()) pageSizes_->setCurrentIndex(int(*state_.selectedPageSize()));
  updatePresetSelectionPopupMenu();
  const bool editing = editor_.isEditing();
  // Editing a layout holds the rest of the window until the layout is saved or cancelled.
  const QString finishEditing = text("Save or cancel the layout you edit first");
  const QString chooseLayout = text("Choose a layout first");
  // Apply needs a layout, no running job and no open edit. When several of these fail, the reason
  // shown is the edit first, then the job, then the missing layout, so the user sees what to
  // settle first.
  validateWithReason(apply_, bool(state_.currentLayout()) && !running_ && !editing,
                     editing    ? finishEditing
                     : running_ ? text("Wait for the package to be made")
                                : chooseLayout);
  validateWithReason(editLayout_, bool(state_.currentLayout()) && !editing, editing ? finishEditing : chooseLayout);
  validateWithReason(advanced_, !editing, finishEditing);
  validateWithReason(pageSizes_, !editing, finishEditing);
  validateWithReason(presets_, !editing, finishEditing);
  reloading_ = false;
}

void ODPicturePackageDialog::updatePresetSelectionPopupMenu() {
  presets_->clear();
  const std::vector<ODPicturePackageState::MenuEntry> menu = state_.presetMenu();
  for (std::size_t i = 0; i < menu.size(); ++i) {
    const auto& entry = menu[i];
    if (entry.kind == ODPicturePackageState::MenuEntry::separator) {
      // The separator must take up row i. Skipping it would shift all later rows against
      // presetMenu(), and a click would then pick the wrong entry.
      presets_->insertSeparator(int(i));
      continue;
    }
    presets_->addItem(QString::fromStdString(entry.title));
    if (entry.kind == ODPicturePackageState::MenuEntry::removeCurrent && !state_.canRemoveCurrentPreset()) {
      // The item stays listed but cannot be chosen for built-in and custom layouts.
      if (auto* model = qobject_cast<QStandardItemModel*>(presets_->model()))
        validateWithReason(model->item(int(i)), false, text("Only a preset you saved can be removed"));
    }
  }
  if (const auto selected = state_.presetMenuSelection()) presets_->setCurrentIndex(int(*selected));
}

void ODPicturePackageDialog::reloadList() {
  list_->clear();
  for (const ODItem::Ptr& item : state_.imageList()->allItems()) {
    const QString path = QString::fromStdString(item->url());
    auto* cell = new QListWidgetItem(QFileInfo(path).fileName(), list_);
    // The cell shows only the file name, which files in different folders can share, so the full
    // path is stored to find the item again.
    cell->setData(Qt::UserRole, path);
    const QImage& preview = previews_.previewOf(item->url());
    // A picture without a preview is still listed, only without an icon.
    if (!preview.isNull()) cell->setIcon(QIcon(QPixmap::fromImage(preview.scaled(list_->iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation))));
  }
  // Clearing the list has dropped the selection, so the Remove button must be judged again.
  updateRemoveImage();
}

bool ODPicturePackageDialog::canRemoveImage() const { return !list_->selectedItems().isEmpty(); }

void ODPicturePackageDialog::updateRemoveImage() {
  validateWithReason(remove_, canRemoveImage(), text("Select an image in the list first"));
}

void ODPicturePackageDialog::loadLayoutList() {
  state_.setLayouts(loadPackagePresets(packagePresetsFolder(false)), defaultLayouts());
}

void ODPicturePackageDialog::removeSelectedFromList() {
  // The items are gathered first and removed in one call. Removing them can rebuild the list
  // through the state's callback, which would delete the cells this loop is reading.
  std::vector<ODItem::Ptr> items;
  for (const QListWidgetItem* cell : list_->selectedItems())
    if (ODItem::Ptr item = state_.imageList()->entryWithPath(cell->data(Qt::UserRole).toString().toStdString()))
      items.push_back(item);
  state_.removeItems(items);
}

void ODPicturePackageDialog::showWithPaths(const std::vector<std::string>& paths) {
  state_.removeAllItems();
  // Only whole pictures enter the list, each file once: the files are read on a worker,
  // and the rest are named in one notice once the list is filled. A later call's list
  // replaces the one still being read.
  const std::uint64_t serial = ++showSerial_;
  if (!paths.empty()) {
    ++pendingShows_;
    // The worker gets copies of the paths and the serial and no pointer to the window. It reads
    // the files with a context of its own and leaves all changes to the state to the main thread.
    std::thread([paths, serial] {
      LeftOutFiles leftOut;
      const std::shared_ptr<ODBPrivateContextManager> context = ODBContextManager::privateInstance();
      const std::vector<std::string> whole = wholeSelectionPictures(context.get(), paths, &leftOut);
      performOnMainThread([whole, serial, notice = leftOut.notice()] {
        ODPicturePackageDialog& dialog = picturePackageDialog();
        // Counted down before the serial is compared, so that superseded reads are taken off the
        // count too.
        --dialog.pendingShows_;
        if (serial != dialog.showSerial_) return;
        std::vector<ODItem::Ptr> items;
        for (const std::string& path : whole)
          if (ODItem::Ptr item = ODItem::itemWithPath(path, nullptr)) items.push_back(std::move(item));
        dialog.state_.addItems(items);
        if (!notice.empty() && hostServices().alert) {
          HostAlert alert;
          alert.message = getLocalizedString("Some files were not added to the picture package.");
          alert.informative = notice;
          alert.buttons = {getLocalizedString("OK")};
          hostServices().alert(alert);
        }
      });
    }).detach();
  }
  // A second window cascades from the first and may reach past the screen's free area.
  if (!isVisible()) {
    // Done only while the window is hidden, so one already open keeps the place and size the user
    // gave it.
    fitWindowToWorkArea(this);
    show();
  }
  raise();
  activateWindow();
}

// Renders the current layout in the background and opens the result as a new page. Only one job
// runs at a time, and running_ guards this even if the call does not come from the disabled
// button.
void ODPicturePackageDialog::apply() {
  if (running_ || !state_.currentLayout()) return;
  running_ = true;
  validateWithReason(apply_, false, text("Wait for the package to be made"));
  auto job = std::make_shared<ODPicturePackageJob>();
  // The job works on its own copy, so changes the user makes while it runs do not reach the
  // renderer.
  job->layout = state_.currentLayout()->copy();
  job->resolution = resolution_;
  job->colorMode = colorMode_;
  // Shared by the two blocks below: the first fills it in and the second reads it once the work
  // has ended.
  auto result = std::make_shared<ODPicturePackagePage>();
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  listener.performSelectorInBackground(
      [job, result, &listener] {
        *result = renderPicturePackage(*job, ODProgressListener::progressCallback(), listener.progressCallbackContext());
      },
      nullptr, std::string(), true,
      [this, result](bool stopped, const std::shared_ptr<void>&) {
        // Cleared before reloadControls, which reads it to enable Apply, and before the early
        // returns, so a stopped or failed job also frees the button.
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
        // Unreadable pictures do not fail the job. The page is opened first, and the user is then
        // told which zones stayed empty.
        if (!result->unreadable.empty()) {
          HostAlert alert;
          alert.message = getLocalizedString("Some pictures could not be read; their zones are empty.");
          alert.informative = result->leftOut;
          if (hostServices().alert) hostServices().alert(alert);
        }
        sendDesktopNotification(getLocalizedString("Picture Package"), getLocalizedString("Finished creating Picture Package"));
      },
      nullptr);
}

// ---- The advanced settings sheet -----------------------------------------------------

template <typename Sheet>
void ODPicturePackageDialog::beginSheet(std::unique_ptr<Sheet>& holder, void (ODPicturePackageDialog::*didEnd)(Sheet*, long)) {
  // The sheet's end reaches this window only while it lives; a sheet that cannot be
  // shown is dropped at once.
  const auto ended = [this, didEnd](ODWindowController* sheet, long code, void*) {
    (this->*didEnd)(static_cast<Sheet*>(sheet), code);
  };
  // The holder also serves as the sign that a sheet is open. If it kept a sheet that never
  // appeared, the checks at the start of the callers would refuse every later attempt.
  if (!holder->beginSheetForHostWindow(this, this, ended, nullptr))
    holder.reset();
}

ODPicturePackageDialog::~ODPicturePackageDialog() {
  // Both hooks capture this window and must not outlive it. The hook that opens the window
  // captures nothing and can stay.
  picturePackageEntry().unsavedLayout = nullptr;
  picturePackageEntry().saveUnsavedLayout = nullptr;
}

// False when no layout is being edited. With no current layout to compare against, the edited one
// counts as different, so it is not lost unasked.
bool ODPicturePackageDialog::editedLayoutDiffers() const {
  const ODPicturePackageLayoutPtr& edited = editor_.editorLayout();
  return edited && (!state_.currentLayout() || !edited->isEqualToLayout(*state_.currentLayout()));
}

// A nameless layout needs a substitute here because the unsavedLayout hook uses the empty string
// to say that there is nothing to save.
std::string ODPicturePackageDialog::layoutName(const ODPicturePackageLayout& layout) {
  return layout.name().empty() ? getLocalizedString("Custom") : layout.name();
}

void ODPicturePackageDialog::modifyAdvancedSettings() {
  // A sheet is already open while the holder is filled, and a second one would replace it.
  if (advancedSettingsDialog_) return;
  advancedSettingsDialog_ = ODPicturePackageAdvancedSettingsDialog::advancedSettingsDialog();
  advancedSettingsDialog_->setResolution(resolution_);
  advancedSettingsDialog_->setColorMode(colorMode_);
  beginSheet(advancedSettingsDialog_, &ODPicturePackageDialog::manageAdvancedSettingsSheet);
}

void ODPicturePackageDialog::manageAdvancedSettingsSheet(ODPicturePackageAdvancedSettingsDialog* sheet, long code) {
  // Any other code leaves the settings as they were. Accepted values are used by the next apply; a
  // job already running has its own copy.
  if (sheet && code == kODReturnCodeOK) {
    resolution_ = sheet->settings().resolution;
    colorMode_ = sheet->settings().colorMode;
  }
  // The sheet is still finishing its own end: it goes once that has returned.
  if (advancedSettingsDialog_) advancedSettingsDialog_.release()->deleteLater();
}

// ---- The layout editor ---------------------------------------------------------------

void ODPicturePackageDialog::zoneCoordinateFormatter(QDoubleSpinBox* box) {
  // Any length from 0 up, two fraction digits; the unit's name follows as the edit goes.
  box->setDecimals(2);
  box->setRange(0, 3.4028234663852886e38);
  // A number is taken when the entry is finished, not at each key, so half-typed values are not
  // reported.
  box->setKeyboardTracking(false);
  box->setButtonSymbols(QAbstractSpinBox::NoButtons);
}

// Creates the fields and buttons of the layout editor and connects them to editor_. The values are
// filled in by updateEditorControls, so nothing here depends on a layout being open.
QWidget* ODPicturePackageDialog::buildEditorModePane() {
  auto* pane = new QWidget(this);
  pane->setFixedWidth(2 * ODPicturePackageImageListView::kCell + 60);
  auto* form = new QFormLayout(pane);
  form->setContentsMargins(0, 0, 0, 0);
  const auto field = [pane](const char* name) {
    auto* box = new QDoubleSpinBox(pane);
    box->setAccessibleName(text(name));
    zoneCoordinateFormatter(box);
    return box;
  };
  form->addRow(new QLabel(text("Page"), pane));
  pageSizeSelector_ = new QComboBox(pane);
  pageSizeSelector_->setAccessibleName(text("Edited Page Size"));
  const std::vector<ODLayoutPageSize> sizes = predefinedPageSizeList();
  // Each predefined size carries its index plus one as a tag, so the first has 1. Choosing an
  // entry and selecting the current one both go by this tag, not by the row, which the separator
  // shifts.
  for (std::size_t i = 0; i < sizes.size(); ++i) pageSizeSelector_->addItem(QString::fromStdString(sizes[i].name), int(i) + 1);
  pageSizeSelector_->insertSeparator(int(sizes.size()));
  pageSizeSelector_->addItem(text("Custom"), 7);
  form->addRow(text("Size:"), pageSizeSelector_);
  pageWidth_ = field("Page Width");
  pageHeight_ = field("Page Height");
  form->addRow(text("Width:"), pageWidth_);
  form->addRow(text("Height:"), pageHeight_);
  unitPopup_ = new QComboBox(pane);
  unitPopup_->setAccessibleName(text("Unit"));
  // The unit's code is stored with the entry, so the order of the list has no meaning for the code
  // that reads it.
  for (std::uint32_t unit : packageLengthUnits())
    unitPopup_->addItem(QString::fromStdString(getMeasurementUnitName(SInt32(unit)).value_or("")), unit);
  form->addRow(text("Unit:"), unitPopup_);
  form->addRow(new QLabel(text("Zone"), pane));
  zoneX_ = field("Zone X");
  zoneY_ = field("Zone Y");
  zoneWidth_ = field("Zone Width");
  zoneHeight_ = field("Zone Height");
  form->addRow(text("X:"), zoneX_);
  form->addRow(text("Y:"), zoneY_);
  form->addRow(text("Width:"), zoneWidth_);
  form->addRow(text("Height:"), zoneHeight_);
  keepAspectRatio_ = new QCheckBox(text("Keep Proportions"), pane);
  form->addRow(keepAspectRatio_);
  auto* zoneButtons = new QHBoxLayout;
  auto* add = new QPushButton(QStringLiteral("+"), pane);
  add->setAccessibleName(text("Add Zone"));
  deleteZone_ = new QPushButton(QStringLiteral("\u2212"), pane);
  deleteZone_->setAccessibleName(text("Delete Zone"));
  zoneButtons->addWidget(add);
  zoneButtons->addWidget(deleteZone_);
  zoneButtons->addStretch();
  form->addRow(zoneButtons);
  auto* save = new QPushButton(text("Save as Preset\u2026"), pane);
  form->addRow(save);
  auto* endButtons = new QHBoxLayout;
  auto* cancel = new QPushButton(text("Cancel"), pane);
  auto* done = new QPushButton(text("Done"), pane);
  endButtons->addStretch();
  endButtons->addWidget(cancel);
  endButtons->addWidget(done);
  form->addRow(endButtons);

  // Ties a field to the editor's matching setter through a member pointer. Qt also sends
  // editingFinished when a field loses focus, which can happen as the pane is hidden, hence the
  // check that an edit is still open.
  const auto enter = [this](QDoubleSpinBox* box, void (ODPicturePackageEditor::*set)(double)) {
    connect(box, &QDoubleSpinBox::editingFinished, this, [this, box, set] {
      if (editor_.isEditing()) (editor_.*set)(box->value());
      updateEditorControls();  // a refused or clamped value shows what was kept
    });
  };
  enter(pageWidth_, &ODPicturePackageEditor::enterPageWidth);
  enter(pageHeight_, &ODPicturePackageEditor::enterPageHeight);
  enter(zoneX_, &ODPicturePackageEditor::enterZoneXPos);
  enter(zoneY_, &ODPicturePackageEditor::enterZoneYPos);
  enter(zoneWidth_, &ODPicturePackageEditor::enterZoneWidth);
  enter(zoneHeight_, &ODPicturePackageEditor::enterZoneHeight);
  connect(pageSizeSelector_, &QComboBox::activated, this, [this](int index) {
    const int tag = pageSizeSelector_->itemData(index).toInt();
    const std::vector<ODLayoutPageSize> predefined = predefinedPageSizeList();
    // Tag 1 stands for predefined[0]. A tag outside the predefined range sets no size and only
    // moves the focus to the width field, where the user can type one.
    if (tag >= 1 && std::size_t(tag) <= predefined.size()) editor_.selectPredefinedPageSize(predefined[std::size_t(tag - 1)]);
    else pageWidth_->setFocus(Qt::OtherFocusReason);
    updateEditorControls();
  });
  connect(unitPopup_, &QComboBox::activated, this,
          [this](int index) { editor_.setUnitType(unitPopup_->itemData(index).toUInt()); });
  connect(keepAspectRatio_, &QCheckBox::toggled, this, [this](bool on) { editor_.setKeepAspectRatio(on); });
  connect(add, &QPushButton::clicked, this, [this] { addZoneAction(); });
  connect(deleteZone_, &QPushButton::clicked, this, [this] { deleteZoneAction(); });
  connect(save, &QPushButton::clicked, this, [this] { savePresetAction(); });
  connect(cancel, &QPushButton::clicked, this, [this] { cancelLayoutEditorMode(); });
  connect(done, &QPushButton::clicked, this, [this] { exitLayoutEditorModeAndSaveChanges(); });
  return pane;
}

// Copies the editor's values into the fields, so a drag on the page and a typed number both end up
// shown here. Does nothing when no layout is being edited.
void ODPicturePackageDialog::updateEditorControls() {
  const ODPicturePackageLayoutPtr& edited = editor_.editorLayout();
  if (!edited) return;
  const QString suffix =
      QStringLiteral(" ") + QString::fromStdString(getMeasurementUnitName(SInt32(edited->unitType())).value_or(""));
  const struct {
    QDoubleSpinBox* box;
    double value;
  } fields[] = {{pageWidth_, editor_.pageWidth()}, {pageHeight_, editor_.pageHeight()}, {zoneX_, editor_.zoneXPos()},
                {zoneY_, editor_.zoneYPos()},      {zoneWidth_, editor_.zoneWidth()},   {zoneHeight_, editor_.zoneHeight()}};
  for (const auto& f : fields) {
    // Keeps the box silent while it is filled, so the value goes from the editor to the field and
    // does not come back as an entry.
    const QSignalBlocker block(f.box);
    f.box->setSuffix(suffix);
    f.box->setValue(f.value);
  }
  const bool zone = bool(editor_.currentZone());
  const QString chooseZone = text("Click a zone in the layout first");
  // These four fields describe the selected zone, so without one they are disabled and say why.
  for (QDoubleSpinBox* box : {zoneX_, zoneY_, zoneWidth_, zoneHeight_}) validateWithReason(box, zone, chooseZone);
  validateWithReason(deleteZone_, zone, chooseZone);
  updatePageSizeSelectorPopup();
  unitPopup_->setCurrentIndex(unitPopup_->findData(edited->unitType()));
  setWindowTitle(QString::fromStdString(editor_.editorModeWindowTitle()));
  setAccessibleName(windowTitle());
}

void ODPicturePackageDialog::updatePageSizeSelectorPopup() {
  // The editor's tag is looked up among those stored in buildEditorModePane. If none matches,
  // findData gives -1 and the box shows no choice.
  pageSizeSelector_->setCurrentIndex(pageSizeSelector_->findData(editor_.pageSizeSelectorTag()));
}

// Swaps the panes and hands the current layout to the editor. From here on shownLayout returns the
// editor's layout, so the page shows the edit and not the state's layout.
void ODPicturePackageDialog::beginLayoutEditorMode() {
  if (editor_.isEditing() || !state_.currentLayout()) return;
  imageListPane_->hide();
  editorModePane_->show();
  // The minimum size and the proportions setting are given before begin, so they already hold when
  // the edit starts.
  editor_.setMinimumZoneSize(page_->minimumZoneSize());
  editor_.setKeepAspectRatio(keepAspectRatio_->isChecked());
  editor_.begin(*state_.currentLayout());
  reloadControls();
}

void ODPicturePackageDialog::exitLayoutEditorMode() {
  imageListPane_->show();
  editorModePane_->hide();
  // The edit must have ended before reloadControls runs, since that function holds the other
  // controls for as long as isEditing() is true.
  editor_.end();
  // updateEditorControls had put the editor's own title on the window.
  setWindowTitle(text("Picture Package"));
  setAccessibleName(windowTitle());
  reloadControls();
  page_->update();
}

void ODPicturePackageDialog::cancelLayoutEditorMode() {
  // The sheet's end handler still works on the edited layout, so the editor cannot be left while
  // the sheet is open.
  if (savePresetDialog_) return;
  exitLayoutEditorMode();
}

void ODPicturePackageDialog::exitLayoutEditorModeAndSaveChanges() {
  if (savePresetDialog_ || !editor_.isEditing()) return;
  // Holds the pointer itself and not a reference to the editor's, because the next call ends the
  // edit. The state receives the layout only afterwards, so its change callback finds the window
  // back in normal mode.
  const ODPicturePackageLayoutPtr edited = editor_.editorLayout();
  exitLayoutEditorMode();
  state_.keepEditedLayout(edited);
}

void ODPicturePackageDialog::savePresetAction() {
  if (savePresetDialog_ || !editor_.isEditing()) return;
  savePresetDialog_ = ODPicturePackageSavePresetDialog::savePresetDialog();
  // The sheet starts with the layout's present name and gets the names already in use, so it has
  // what it needs to judge a new one.
  savePresetDialog_->setName(editor_.editorLayout()->name());
  savePresetDialog_->setNameList(state_.layoutNames());
  beginSheet(savePresetDialog_, &ODPicturePackageDialog::savePresetSheet);
}

void ODPicturePackageDialog::savePresetSheet(ODPicturePackageSavePresetDialog* sheet, long code) {
  // The name is tested again even after OK, and the edit must still be open, because the code
  // below works directly on the editor's layout.
  if (sheet && code == kODReturnCodeOK && editor_.isEditing() && sheet->isNameValid()) {
    const ODPicturePackageLayoutPtr& edited = editor_.editorLayout();
    // A copy, since setName changes the original. The layout is saved under its new name, so the
    // name has to be set first and put back if saving fails.
    const std::string previous = edited->name();
    edited->setName(sheet->name());
    if (saveEditorLayout()) {
      updateEditorControls();  // the title with the new name
    } else {
      edited->setName(previous);  // nothing was saved: the edit stays the unsaved one
    }
  }
  // Emptying the holder also lets the Cancel and Done buttons of the editor work again.
  if (savePresetDialog_) savePresetDialog_.release()->deleteLater();
}

// Needs an open edit, as the editor's layout is used without a null check. On failure it shows the
// reason itself, so callers act only on the result.
bool ODPicturePackageDialog::saveEditorLayout() {
  std::string error;
  if (state_.saveEditedLayoutAsPreset(*editor_.editorLayout(), packagePresetsFolder(true), &error)) return true;
  HostAlert alert;
  alert.message = getLocalizedString("The preset could not be saved.");
  alert.informative = error;
  if (hostServices().alert) hostServices().alert(alert);
  return false;
}

// Receives the keys that the focused child did not use. A number field being edited takes
// Backspace and Delete for its own text, while the page takes focus on a click and lets them
// through to here.
void ODPicturePackageDialog::keyPressEvent(QKeyEvent* event) {
  // Backspace, Delete and the delete function key all delete the selected zone; outside
  // the editor there is none.
  if (editor_.isEditing() && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
    deleteZoneAction();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace od
