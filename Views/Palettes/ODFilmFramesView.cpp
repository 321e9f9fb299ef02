/*
 * Shows a film's frames as a horizontal strip of thumbnails, where a press selects a frame and a
 * drag moves it. slots_ maps frames to places, while thumbnails_ and rendered_ are indexed by
 * frame, so reordering slots during a drag leaves the pictures alone. updateFilmFrameLayers lays
 * out the strip without pictures, and painting then has ensureThumbnails make those that come into
 * view. Observers on the weakly held document rebuild the strip, mark a thumbnail stale or move
 * the selection. A drop changes the document through performDrop; a refused one only resets the
 * slots.
 */
#include "Views/Palettes/ODFilmFramesView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <charconv>

#include "Backend/Utils/WorkerPool.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

namespace {

// The strip asks for thumbnails this wide at most (the picture fitted into it and the
// strip's height).
constexpr double kRequestWidth = 10000;

// The index a drag carries, read as hostile text: decimal digits only, or none.
std::optional<std::int64_t> carriedFrameIndex(const QMimeData* mime) {
  if (!mime || !mime->hasFormat(QString::fromLatin1(ODFilmFramesView::kFrameIndexMimeType))) return std::nullopt;
  const QByteArray bytes = mime->data(QString::fromLatin1(ODFilmFramesView::kFrameIndexMimeType));
  // The largest 64-bit signed number, 9223372036854775807, has 19 digits, so longer text cannot be
  // a valid index.
  if (bytes.isEmpty() || bytes.size() > 19) return std::nullopt;
  std::int64_t value = -1;
  const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
  // The whole text must be consumed: "12x" stops after the 2 and is refused. Nineteen nines
  // overflow and set the error, and "-5" parses but falls to the sign test.
  if (error != std::errc() || end != bytes.constData() + bytes.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

ODFilmFramesView::ODFilmFramesView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ODFilmFramesView"));
  setAccessibleName(tr("Frames"));
  setAcceptDrops(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

ODFilmFramesView::~ODFilmFramesView() { unobserve(); }

double ODFilmFramesView::scale() const { return window() ? std::max(1.0, window()->devicePixelRatioF()) : 1.0; }

void ODFilmFramesView::setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  // Null is not short-cut: after the document has died lock() is null too, and the strip must
  // still be emptied.
  if (data && data == documentData_.lock()) return;
  // Has to run while documentData_ still names the old document, from which the tokens must be
  // removed.
  unobserve();
  documentData_ = data;
  observe(data);
  updateFilmFrameLayers();
}

void ODFilmFramesView::observe(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  if (!data) return;
  QPointer<ODFilmFramesView> self = this;
  // The document keeps this callback, so a shared pointer captured in it would keep the document
  // alive through its own observer.
  std::weak_ptr<ODImageDocumentDataBridge> weak = data;
  for (const char* key : {"currentFilmFrame", "filmFrameGWorld", "imageContext"})
    tokens_.push_back(data->addObserver(key, [self, weak](const std::string& k, KeyValueChange change) {
      // Only the strip's own film, after the change.
      if (!self || change != KeyValueChange::didChange || weak.lock() != self->documentData_.lock()) return;
      self->documentChanged(k);
    }));
}

void ODFilmFramesView::unobserve() {
  if (auto old = documentData_.lock())
    for (auto token : tokens_) old->removeObserver(token);
  tokens_.clear();
}

void ODFilmFramesView::documentChanged(const std::string& key) {
  auto data = documentData_.lock();
  if (!data) return;
  if (key == "currentFilmFrame") {
    // Frames added, removed or moved come with this notice too: the strip follows a
    // change of the count at once.
    if (std::int64_t(slots_.count()) != std::max<std::int64_t>(0, data->filmFrameCount()) && !isFilmPlaying()) {
      updateFilmFrameLayers();
      return;
    }
    // The old selection is read before it is overwritten, so that both the frame losing the border
    // and the one gaining it are repainted.
    const std::int64_t old = selectedLayer_;
    currentFilmFrame_ = selectedLayer_ = data->currentFilmFrame();
    if (old != selectedLayer_) {
      update(rectForFrame(old).adjusted(-2, -2, 2, 2));
      update(rectForFrame(selectedLayer_).adjusted(-2, -2, 2, 2));
    }
  } else if (key == "filmFrameGWorld") {
    // Only the current frame's picture is marked stale; the other thumbnails stay.
    updateFilmFrameLayer(data->currentFilmFrame());
  } else if (key == "imageContext") {
    // A press in the strip raises settingSelectedFrame_ around its selection call. Without that
    // test, an image context notice sent during the call would throw away all thumbnails for a
    // mere change of selection.
    if (!settingSelectedFrame_ && !isFilmPlaying()) updateFilmFrameLayers();
  }
}

void ODFilmFramesView::updateFilmFrameLayers() {
  auto data = documentData_.lock();
  // No document, a document that is no film and a negative count all end as an empty strip.
  const std::int64_t count = data && data->isFilmFile() ? std::max<std::int64_t>(0, data->filmFrameCount()) : 0;
  const double h = height();
  const double w = data ? filmThumbnailWidth(double(data->imageWidth()), double(data->imageHeight()), h) : 0;
  // All slots start with the same width, taken from the image's size and the strip's height;
  // ensureThumbnails corrects those of frames without a picture.
  slots_ = ODFilmStripSlots(std::vector<double>(std::size_t(count), w));
  thumbnails_.assign(std::size_t(count), QImage());
  rendered_.assign(std::size_t(count), 0);
  // Recorded before the resize below, because resizeEvent compares the height with this value and
  // would otherwise start another rebuild.
  builtHeight_ = h;
  builtScale_ = scale();
  currentFilmFrame_ = selectedLayer_ = data && count > 0 ? data->currentFilmFrame() : 0;
  if (count == 0) selectedLayer_ = -1;
  // Cut to Qt's largest widget size before the conversion, so a very long film cannot overflow the
  // int.
  const int width = int(std::min(slots_.totalWidth(), double(QWIDGETSIZE_MAX)));
  if (this->width() != width) resize(width, height());
  update();
}

void ODFilmFramesView::updateFilmFrameLayer(std::int64_t index) {
  if (index < 0 || std::size_t(index) >= rendered_.size()) return;
  // The old thumbnail stays in place until a paint that covers this frame makes the new one.
  rendered_[std::size_t(index)] = 0;
  update(rectForFrame(index));
}

std::size_t ODFilmFramesView::renderedThumbnailCount() const {
  // Counts frames that have been tried, including those that yielded no picture.
  return std::size_t(std::count(rendered_.begin(), rendered_.end(), char(1)));
}

QRect ODFilmFramesView::rectForFrame(std::int64_t frame) const {
  // During a drag a frame's slot can differ from its number, so the position is looked up through
  // the slot.
  const std::int64_t slot = slots_.slotOfFrame(frame);
  if (slot < 0) return {};
  // Rounded outwards to whole units: a slot from 10.4 to 15.4 becomes 10 to 16, so a repaint does
  // not miss its edges.
  return QRectF(slots_.slotLeft(std::size_t(slot)), 0, slots_.slotWidth(std::size_t(slot)), height()).toAlignedRect();
}

std::vector<QImage> ODFilmFramesView::makeThumbnails(ODImageDocumentDataBridge& data,
                                                     const std::vector<std::int64_t>& frames, double stripHeight,
                                                     double scale) {
  std::vector<QImage> images(frames.size());
  // The width is so generous that the height normally decides: a strip 60 high at scale 2 asks for
  // 20000 by 120 pixels. The height is kept at 1 or more.
  const CGSize request{kRequestWidth * scale, std::max(1.0, stripHeight * scale)};
  // The film is only read here, while the main thread waits for the tasks.
  forPoolTasks(frames.size(), [&](std::size_t i) {
    CGImageRef image = data.newImageForFilmFrame(frames[i], request, scale);
    // Leaves a null QImage in this place, which ensureThumbnails takes as a frame without a
    // picture.
    if (!image) return;
    // Each task writes only the element of its own index, and the vector is not resized meanwhile,
    // so no lock is needed.
    images[i] = imageWithCGImage(image);
    CGImageRelease(image);
    // Makes 120 pixels at scale 2 count as 60 units, the size the painting code works with.
    images[i].setDevicePixelRatio(scale);
  });
  return images;
}

void ODFilmFramesView::ensureThumbnails(std::size_t firstSlot, std::size_t endSlot) {
  auto data = documentData_.lock();
  if (!data) return;
  std::vector<std::int64_t> missing;
  // Only the slots asked for are looked at, so a long film costs no more than the part being
  // painted.
  for (std::size_t k = firstSlot; k < endSlot && k < slots_.count(); ++k) {
    const std::int64_t frame = slots_.frameAt(k);
    if (!rendered_[std::size_t(frame)]) missing.push_back(frame);
  }
  // With a rebuild pending, thumbnails made now would be thrown away on the next turn of the event
  // loop.
  if (missing.empty() || rebuildPending_) return;
  std::vector<QImage> made = makeThumbnails(*data, missing, builtHeight_, scale());
  bool widthsChanged = false;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    const auto frame = std::size_t(missing[i]);
    // Set even when no picture came back; otherwise each paint would ask for the failing frame
    // again.
    rendered_[frame] = 1;
    thumbnails_[frame] = std::move(made[i]);
    // A frame without a picture leaves an empty slot as wide as the one before it.
    if (thumbnails_[frame].isNull()) {
      const std::int64_t before = slots_.slotOfFrame(std::int64_t(frame)) - 1;
      // The first slot has none before it and shrinks to zero.
      const double w = before >= 0 ? slots_.slotWidth(std::size_t(before)) : 0;
      if (w != slots_.slotWidth(std::size_t(slots_.slotOfFrame(std::int64_t(frame))))) {
        slots_.setWidth(std::int64_t(frame), w);
        widthsChanged = true;
      }
    }
  }
  if (widthsChanged) {
    const int width = int(std::min(slots_.totalWidth(), double(QWIDGETSIZE_MAX)));
    // Painting calls this method, so the resize waits until the paint is over. With the view as
    // context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this, width] {
      resize(width, height());
      update();
    });
  }
}

void ODFilmFramesView::paintEvent(QPaintEvent* event) {
  // Moved to a screen of another scale: the strip is made again for it on the next turn
  // of the event loop (meanwhile the thumbnails made so far are drawn).
  if (scale() != builtScale_ && !rebuildPending_ && !documentData_.expired()) {
    // Keeps further paints from queuing a second rebuild before the first has run.
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
      rebuildPending_ = false;
      updateFilmFrameLayers();
    });
  }
  const QRect area = event->rect();
  // QRect::right() is the last column inside: an area 100 wide from 0 has right 99, and adding 1
  // gives the open end that the range needs.
  const auto [first, end] = slots_.slotsBetween(area.left(), area.right() + 1);
  // Comes before the drawing loop, which reads the thumbnails and slot widths that this call may
  // change.
  ensureThumbnails(first, end);
  QPainter painter(this);
  const QColor border = palette().color(QPalette::Highlight);
  for (std::size_t k = first; k < end && k < slots_.count(); ++k) {
    const std::int64_t frame = slots_.frameAt(k);
    // The dragged thumbnail travels as the drag's image; its slot stays empty.
    if (frame == draggingLayer_) continue;
    const QRectF slot(slots_.slotLeft(k), 0, slots_.slotWidth(k), height());
    const QImage& image = thumbnails_[std::size_t(frame)];
    if (!image.isNull()) {
      // The picture fitted into its slot, keeping its proportions.
      const QSizeF size = image.deviceIndependentSize().scaled(slot.size(), Qt::KeepAspectRatio);
      const QRectF target(slot.center().x() - size.width() / 2, slot.center().y() - size.height() / 2, size.width(),
                          size.height());
      painter.drawImage(target, image);
    }
    if (frame == selectedLayer_) {
      painter.setPen(QPen(border, 2));
      painter.setBrush(Qt::NoBrush);
      // A pen 2 wide is centred on its line, so insetting by 1 keeps the whole border within the
      // slot.
      painter.drawRect(slot.adjusted(1, 1, -1, -1));
    }
  }
}

void ODFilmFramesView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The thumbnails follow the strip's height.
  if (double(height()) != builtHeight_) updateFilmFrameLayers();
}

void ODFilmFramesView::mousePressEvent(QMouseEvent* event) {
  // Disarmed first, so a press of another button or outside the slots cannot leave an earlier
  // press ready to drag.
  pressArmed_ = false;
  if (event->button() != Qt::LeftButton) return;
  const std::int64_t slot = slots_.slotAtX(event->position().x());
  if (slot < 0) return;
  const std::int64_t frame = slots_.frameAt(std::size_t(slot));
  // Set before selectFrame_, which takes no argument and so cannot be told the frame directly.
  currentFilmFrame_ = frame;
  if (frame != selectedLayer_ && selectFrame_) {
    settingSelectedFrame_ = true;
    selectFrame_();
    settingSelectedFrame_ = false;
  }
  pressArmed_ = true;
  // The first move compares its own time with this one to decide whether a drag begins.
  pressTime_ = event->timestamp();
  pressFrame_ = frame;
}

void ODFilmFramesView::mouseMoveEvent(QMouseEvent* event) {
  if (!pressArmed_ || !(event->buttons() & Qt::LeftButton)) return;
  // Only the first drag event after the press decides.
  pressArmed_ = false;
  auto data = documentData_.lock();
  // Since the press is already disarmed, a refusal here holds until the next press.
  if (!data || !filmFrameDragStarts(pressTime_, event->timestamp(), data->isFilmWorksLikeGIF(), isFilmPlaying())) return;
  startDrag(pressFrame_);
}

void ODFilmFramesView::mouseReleaseEvent(QMouseEvent*) { pressArmed_ = false; }

void ODFilmFramesView::startDrag(std::int64_t frame) {
  if (frame < 0 || std::size_t(frame) >= thumbnails_.size()) return;
  auto* mime = new QMimeData;
  // The index travels as decimal text, the form carriedFrameIndex reads back on the drop.
  mime->setData(QString::fromLatin1(kFrameIndexMimeType), QByteArray::number(qlonglong(currentFilmFrame_)));
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  const QRect slot = rectForFrame(frame);
  if (!thumbnails_[std::size_t(frame)].isNull() && !slot.isEmpty()) {
    QPixmap pixmap = QPixmap::fromImage(thumbnails_[std::size_t(frame)]);
    drag->setPixmap(pixmap);
    // The image's centre follows the pointer, so its middle is the probe.
    drag->setHotSpot(QPoint(int(pixmap.deviceIndependentSize().width() / 2),
                            int(pixmap.deviceIndependentSize().height() / 2)));
  }
  // Set before exec, because dragMoveEvent needs it to know which slot to move and paintEvent to
  // leave that slot empty.
  draggingLayer_ = frame;
  update();
  QPointer<ODFilmFramesView> self = this;
  const Qt::DropAction result = drag->exec(Qt::MoveAction, Qt::MoveAction);
  // exec runs an event loop of its own in which the view may be destroyed, so no member may be
  // touched before this test.
  if (!self) return;
  // A refused drop (or one outside the strip) puts the thumbnail back where it was.
  if (result != Qt::MoveAction) slots_.reset();
  draggingLayer_ = -1;
  update();
}

bool ODFilmFramesView::acceptsDrag(const QMimeData* mime, const QObject* source) const {
  // Only a drag begun in this very strip counts; another strip's index would name a frame of a
  // different film.
  return source == this && mime && mime->hasFormat(QString::fromLatin1(kFrameIndexMimeType));
}

void ODFilmFramesView::dragEnterEvent(QDragEnterEvent* event) {
  if (!acceptsDrag(event->mimeData(), event->source())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void ODFilmFramesView::dragMoveEvent(QDragMoveEvent* event) {
  if (!acceptsDrag(event->mimeData(), event->source())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
  if (draggingLayer_ < 0) return;
  const std::int64_t under = slots_.slotAtX(event->position().x());
  const std::int64_t at = slots_.slotOfFrame(draggingLayer_);
  if (under >= 0 && at >= 0 && under != at) {
    // The slot moves while the drag is still under way, so at the drop the frame's slot already is
    // the target that performDrop reads.
    slots_.moveSlot(std::size_t(at), std::size_t(under));
    update();
  }
}

void ODFilmFramesView::dropEvent(QDropEvent* event) {
  const auto carried = acceptsDrag(event->mimeData(), event->source()) ? carriedFrameIndex(event->mimeData())
                                                                         : std::nullopt;
  if (!carried || !performDrop(*carried)) {
    // An ignored drop makes exec in startDrag return something other than a move, and the slots
    // are then reset.
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

bool ODFilmFramesView::performDrop(std::int64_t carried) {
  auto data = documentData_.lock();
  if (!data) return false;
  const std::int64_t count = data->filmFrameCount();
  // The index comes with the drag, not from the strip: one that names no frame of this
  // film is refused rather than moving another frame.
  if (carried < 0 || carried >= count || std::int64_t(slots_.count()) != count) return false;
  // Without a drag in progress the carried index itself tells which slot to look up.
  const std::int64_t dragged = draggingLayer_ >= 0 ? draggingLayer_ : carried;
  const std::int64_t target = slots_.slotOfFrame(dragged);
  // No move to make still counts as success: the drop is accepted and the document stays as it is.
  if (auto move = filmFrameDropMove(carried, target, count)) data->moveFilmFrameFromIndex(std::uint64_t(move->from), std::uint64_t(move->to));
  return true;
}

}  // namespace od
