/*
 * Shows the state of an ODFileOperationsPalette in a Qt window and sends mouse input back to it.
 * The palette calls the change handler, followPalette takes up the new state and asks for a
 * repaint, and paintEvent then reads each row afresh, so no row data is kept here. The one piece
 * of state of the window's own is the row whose stop button is held down, set on press and used up
 * on release. The palette is held by reference and is still called in the destructor, so it must
 * outlive the window.
 */
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace od {
namespace {

QRectF qRect(const ODPaletteRect& r) { return QRectF(r.x, r.y, r.width, r.height); }

// An operation without an image name gets the theme's generic document icon.
QIcon iconOf(const ODFileOperationIcon& icon) {
  if (!icon.imageName.empty()) return QIcon::fromTheme(QString::fromStdString(icon.imageName));
  return QIcon::fromTheme(QStringLiteral("text-x-generic"));
}

}  // namespace

// True means only that the notice was handed to a valid service, not that it was shown, because
// the reply is never read.
bool sendDesktopNotification(const std::string& title, const std::string& text) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusInterface notifications(QStringLiteral("org.freedesktop.Notifications"),
                               QStringLiteral("/org/freedesktop/Notifications"),
                               QStringLiteral("org.freedesktop.Notifications"), bus);
  if (!notifications.isValid()) return false;
  // The answer (the notice's id) is not needed: the call does not wait for it.
  notifications.asyncCall(QStringLiteral("Notify"), QStringLiteral("Ordalith"), 0u, QString(),
                          QString::fromStdString(title), QString::fromStdString(text), QStringList(), QVariantMap(),
                          -1);
  return true;
}

ODFileOperationsPaletteWindow::ODFileOperationsPaletteWindow(ODFileOperationsPalette& palette, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), palette_(palette) {
  // Showing the window must not take the focus from the one the user is working in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setWindowTitle(tr("File Operations"));
  palette_.setChangeHandler([this] { followPalette(); });
  // The handler reports only later changes, so the state the palette already has is applied once
  // here.
  followPalette();
}

// The handler captures this window, so it is cleared before the palette could call into a
// destroyed object.
ODFileOperationsPaletteWindow::~ODFileOperationsPaletteWindow() { palette_.setChangeHandler(nullptr); }

void ODFileOperationsPaletteWindow::installFileOperationsPalette() {
  // Since the window is never deleted, no widget destructor runs during static destruction, after
  // the application object may be gone.
  static ODFileOperationsPaletteWindow* window = nullptr;  // lives until the process ends
  if (!window) window = new ODFileOperationsPaletteWindow(ODFileOperationsPalette::sharedInstance());
  ODFileOperationsPalette::setUserNotificationHook(
      [](const std::string& title, const std::string& text) { sendDesktopNotification(title, text); });
}

void ODFileOperationsPaletteWindow::followPalette() {
  const ODPaletteRect& frame = palette_.windowFrame();
  // A frame without height leaves the window's geometry as it was.
  if (frame.height > 0) {
    // The top edge stays; the height follows the rows.
    setGeometry(int(frame.x), int(frame.y), int(frame.width), int(frame.height));
    if (palette_.maximumWidth() > 0) setMaximumSize(int(palette_.maximumWidth()), int(frame.height));
  }
  // Both sides are compared so that show and hide run only when the visibility really changes, not
  // on each progress step.
  if (palette_.visible() && !isVisible()) {
    if (isMinimized()) showNormal();
    show();
  } else if (!palette_.visible() && isVisible()) {
    if (isMinimized()) showNormal();  // a minimised window is restored before it goes
    hide();
  }
  // Progress or text can change while the frame stays the same, so a repaint is always requested.
  update();
}

// Unlike the palette's own rowAt, which takes an index and gives the row's data, this turns a
// point into an index.
std::optional<std::size_t> ODFileOperationsPaletteWindow::rowAt(QPointF point) const {
  for (std::size_t row = 0; row < palette_.numberOfRows(); ++row) {
    const ODPaletteRect cell = palette_.cellFrame(row);
    if (cell.contains(point.x(), point.y())) return row;
  }
  return std::nullopt;
}

void ODFileOperationsPaletteWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  QFont titleFont = font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 0.85);
  // Copied before bold is set, so both fonts are reduced but only the title is bold.
  QFont infoFont = titleFont;
  titleFont.setBold(true);
  for (std::size_t row = 0; row < palette_.numberOfRows(); ++row) {
    const ODPaletteRect cell = palette_.cellFrame(row);
    const ODFileOperationRow r = palette_.rowAt(row);
    using Cell = ODFileOperationProgressCell;

    // The progress bar: the track, then the share done, from the left.
    const QRectF bar = qRect(Cell::progressRectForBounds(cell));
    p.fillRect(bar, progressTrackColor());
    // Progress is a percentage: at 25, a bar 200 wide is filled for 50.
    p.fillRect(QRectF(bar.x(), bar.y(), bar.width() * r.progress / 100.0, bar.height()), progressFillColor());

    // The stop button, dimmed while it does nothing.
    const QRectF stop = qRect(Cell::cancelIconRectForBounds(cell));
    // The saved state keeps the button's opacity and antialiasing from carrying over to the icon,
    // the texts and the next row.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(r.cancelEnabled ? 1.0 : 0.35);
    // An empty pressedRow_ equals no index, so nothing is drawn as pressed then.
    const bool pressed = pressedRow_ == row;
    p.setBrush(pressed ? QColor(0x60, 0x60, 0x60) : QColor(0x8a, 0x8a, 0x8a));
    p.setPen(Qt::NoPen);
    p.drawEllipse(stop);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(stop.center() + QPointF(-3, -3), stop.center() + QPointF(3, 3));
    p.drawLine(stop.center() + QPointF(-3, 3), stop.center() + QPointF(3, -3));
    p.restore();

    const QRectF iconBox = qRect(Cell::iconRectForBounds(cell));
    iconOf(r.icon).paint(&p, iconBox.toRect(), Qt::AlignCenter);

    const QColor text = palette().color(QPalette::WindowText);
    p.setPen(text);
    auto draw = [&](const QFont& f, const ODPaletteRect& where, const std::string& s) {
      if (s.empty()) return;
      p.setFont(f);
      const QRectF box = qRect(where);
      // Text too wide for its box loses its middle, which keeps the start and the end of a long
      // file name readable.
      const QString elided = QFontMetricsF(f).elidedText(QString::fromStdString(s), Qt::ElideMiddle, box.width());
      p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, elided);
    };
    draw(titleFont, Cell::titleRectForBounds(cell), r.title);
    draw(infoFont, Cell::infoRectForBounds(cell), r.status);
    draw(infoFont, Cell::progressInfoRectForBounds(cell), r.progressInfo);
  }
}

void ODFileOperationsPaletteWindow::mousePressEvent(QMouseEvent* event) {
  // Cleared first, so that a press anywhere else cannot leave an earlier row armed.
  pressedRow_.reset();
  const auto row = rowAt(event->position());
  if (!row || !palette_.rowAt(*row).cancelEnabled) return;
  const ODPaletteRect cell = palette_.cellFrame(*row);
  // A press only arms the button; the palette hears of it on release.
  if (ODFileOperationProgressCell::cancelIconRectForBounds(cell).contains(event->position().x(), event->position().y()))
    pressedRow_ = row;
  update();
}

void ODFileOperationsPaletteWindow::mouseReleaseEvent(QMouseEvent* event) {
  // Taken before the reset, because the comparison below still needs it.
  const auto pressed = pressedRow_;
  pressedRow_.reset();
  update();
  const auto row = rowAt(event->position());
  // Releasing over another row, or outside the rows, abandons the click.
  if (!pressed || row != pressed) return;
  // The palette gets the release point and not just the row, so it can judge where in the row the
  // click fell.
  palette_.clickAt(*row, event->position().x(), event->position().y());
}

bool ODFileOperationsPaletteWindow::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const auto row = rowAt(help->pos());
    const auto tip = row ? palette_.toolTipAt(*row, help->pos().x(), help->pos().y()) : std::nullopt;
    if (tip)
      QToolTip::showText(help->globalPos(), QString::fromStdString(*tip), this);
    else
      QToolTip::hideText();
    // Handled even without a tip, so QWidget does not go on to show a tooltip of its own.
    return true;
  }
  // The base class dispatches the remaining events, including those that reach the paint and mouse
  // handlers above.
  return QWidget::event(event);
}

}  // namespace od
