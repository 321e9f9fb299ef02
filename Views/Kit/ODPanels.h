// The floating panels and their content views. A panel is a frameless tool window whose
// whole frame is drawn by its content view: a nine-slice picture from named images, the
// window's title in white and a resize knob area at the bottom right; the gray panel adds
// a close widget at the top left. Dragging the content view outside its controls moves
// the panel; dragging in the knob area of a resizable panel resizes it with its top edge
// kept. The rules (piece destinations, knob area, moved and resized frames) are plain
// functions in the views' coordinates (y upward; screen frames with y upward from the
// bottom of the primary screen) and the widgets forward to them. Main thread only.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"
#include "Views/Kit/ODKitSupport.h"

class QFileDialog;

namespace od {

// ---- Rules ---------------------------------------------------------------------------------

/// The nine pieces of a content view's look, in the order they are drawn.
enum class ODPanelPiece { leftBottom, leftMiddle, leftTop, middleBottom, middleMiddle, middleTop, rightMiddle,
                          rightTop, rightBottom };
inline constexpr int kODPanelPieceCount = 9;

/// The sizes of the nine pieces (each piece's rectangle is (0, 0, its size)), indexed by
/// ODPanelPiece.
using ODPanelPieceSizes = std::array<CGSize, kODPanelPieceCount>;

struct ODPanelPieceDrawing {
  ODPanelPiece piece;
  CGRect destination;
  double fraction;  // the six lower pieces 0.9 (in single precision), the top three 1.0
};

/// Where each piece goes within the frame, in drawing order.
std::array<ODPanelPieceDrawing, kODPanelPieceCount> panelPieceDrawings(CGRect frame, const ODPanelPieceSizes& sizes);
/// The rectangle of the title: (x + 36, y + h − left top height, w − 72, 16).
CGRect panelTitleRect(CGRect frame, CGSize leftTopSize);
/// The knob's hit area at the bottom-right corner: (x + w − K.w − 1, y + 1, K.w + 1, K.h + 1).
CGRect panelKnobArea(CGRect frame, CGSize knobSize);
/// The frame after a resize drag by (dx, dy) (dy positive downward): width and height
/// grow, the top edge stays, then the limits apply (a 0 component is no limit).
CGRect panelResizedFrame(CGRect startFrame, double dx, double dy, CGSize minSize, CGSize maxSize);
/// The frame after a move drag: the start frame moved by (dx, −dy), its top kept at or
/// below the top of the visible frame.
CGRect panelMovedFrame(CGRect startFrame, double dx, double dy, CGRect visibleFrame);

// ---- Content views -------------------------------------------------------------------------

class ODBasePanel;

/// The base content view: draws nothing (no images), knob area 1 × 1.
class ODBaseContentView : public QWidget {
  Q_OBJECT

 public:
  enum class MouseState { idle, dragging, resizing };

  explicit ODBaseContentView(QWidget* parent = nullptr);

  /// The image of a piece (null in the base view) and the knob's image.
  virtual const ODKitImage* pieceImage(ODPanelPiece piece) const;
  virtual const ODKitImage* resizeKnobImage() const;
  /// The pieces' rectangles' sizes and the knob's.
  ODPanelPieceSizes pieceSizes() const;
  CGSize resizeKnobSize() const;

  /// Each piece's image and rectangle ((0, 0) and the image's size) by name.
  const ODKitImage* leftBottomImage() const { return pieceImage(ODPanelPiece::leftBottom); }
  const ODKitImage* middleBottomImage() const { return pieceImage(ODPanelPiece::middleBottom); }
  const ODKitImage* rightBottomImage() const { return pieceImage(ODPanelPiece::rightBottom); }
  const ODKitImage* leftMiddleImage() const { return pieceImage(ODPanelPiece::leftMiddle); }
  const ODKitImage* middleMiddleImage() const { return pieceImage(ODPanelPiece::middleMiddle); }
  const ODKitImage* rightMiddleImage() const { return pieceImage(ODPanelPiece::rightMiddle); }
  const ODKitImage* leftTopImage() const { return pieceImage(ODPanelPiece::leftTop); }
  const ODKitImage* middleTopImage() const { return pieceImage(ODPanelPiece::middleTop); }
  const ODKitImage* rightTopImage() const { return pieceImage(ODPanelPiece::rightTop); }
  CGRect leftBottomRect() const { return pieceRect(ODPanelPiece::leftBottom); }
  CGRect leftMiddleRect() const { return pieceRect(ODPanelPiece::leftMiddle); }
  CGRect leftTopRect() const { return pieceRect(ODPanelPiece::leftTop); }
  CGRect middleBottomRect() const { return pieceRect(ODPanelPiece::middleBottom); }
  CGRect middleMiddleRect() const { return pieceRect(ODPanelPiece::middleMiddle); }
  CGRect middleTopRect() const { return pieceRect(ODPanelPiece::middleTop); }
  CGRect rightBottomRect() const { return pieceRect(ODPanelPiece::rightBottom); }
  CGRect rightMiddleRect() const { return pieceRect(ODPanelPiece::rightMiddle); }
  CGRect rightTopRect() const { return pieceRect(ODPanelPiece::rightTop); }
  CGRect resizeKnobRect() const { return CGRect{{}, resizeKnobSize()}; }
  CGRect pieceRect(ODPanelPiece piece) const { return CGRect{{}, pieceSizes()[static_cast<int>(piece)]}; }

  /// The frame in the views' coordinates (y upward in the parent).
  CGRect viewFrame() const;
  MouseState mouseState() const { return state_; }
  bool isResizing() const { return state_ == MouseState::resizing; }
  bool isDragging() const { return state_ == MouseState::dragging; }
  /// The window frame and the mouse position (screen, y upward) at the mouse-down.
  CGRect startWindowFrame() const { return startWindowFrame_; }
  CGPoint startLocation() const { return startLocation_; }

  /// Replaces the subviews; the panel's close button stays, as the first one.
  void setSubviews(const std::vector<QWidget*>& subviews);
  /// The child widgets in order, the first at the back.
  std::vector<QWidget*> subviews() const;

  /// A click on an inactive panel acts at once.
  bool acceptsFirstMouse() const { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  MouseState state_ = MouseState::idle;
  CGRect startWindowFrame_ = CGRectZero;
  CGPoint startLocation_ {};
};

/// The gray look; clicks on transparent parts stay in the panel, wheel events go to the
/// view under the pointer.
class ODGrayContentView : public ODBaseContentView {
  Q_OBJECT

 public:
  using ODBaseContentView::ODBaseContentView;
  const ODKitImage* pieceImage(ODPanelPiece piece) const override;
  const ODKitImage* resizeKnobImage() const override;

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

/// The dark gray look; otherwise as the gray one.
class ODDarkGrayContentView : public ODBaseContentView {
  Q_OBJECT

 public:
  using ODBaseContentView::ODBaseContentView;
  const ODKitImage* pieceImage(ODPanelPiece piece) const override;
  const ODKitImage* resizeKnobImage() const override;

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

// ---- Panels --------------------------------------------------------------------------------

/// A floating tool window shown without taking the focus, which becomes key only if needed.
/// The window manager's frame round a top-level window (title bar, borders): this
/// window's once it has one, else another shown window's, else a title bar's height on
/// top. Qt places a window's inside; the frame has to fit on the screen as well.
QMargins windowManagerFrameMargins(const QWidget* window);

/// Moves a top-level window so that its frame (as the window manager will draw it) lies
/// inside the free area of the screen it overlaps most, the top-left corner winning when
/// the frame is larger than that area. A stored or computed place may lie off the
/// screens or put the title bar above the top edge, where it can no longer be dragged.
void keepFrameInWorkArea(QWidget* window);

/// keepFrameInWorkArea once more when the window manager has framed the shown window:
/// before its first showing a window's frame is only a guess, and the first window of a
/// session has no other to learn it from.
void keepFrameInWorkAreaWhenFramed(QWidget* window);

/// Before a window is shown: one larger than the free area of its screen (with the window
/// manager's frame, guessed before the first framing) shrinks to fit it, within its
/// minimum size; then its frame is kept in that area once framed (keepFrameInWorkAreaWhenFramed).
void fitWindowToWorkArea(QWidget* window);

/// The toolkit's own file panels (not the desktop's): the detail columns size, kind and
/// date as wide as their texts, the name taking the rest and elided in its middle.
void fitFileDialogColumns(QFileDialog* panel);

/// The close widget of a drawn frame: a flat button showing the image at 4 points from
/// the left and 3 from the top of the view, closing the view's window when pressed.
/// Null when the image is missing.
QPushButton* makePanelCloseButton(QWidget* view, const ODKitImage& image);

class ODNotBecomeKeyPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ODNotBecomeKeyPanel(QWidget* parent = nullptr);

  virtual bool canBecomeKeyWindow() const { return true; }
  /// Whether a drag in a drawn frame's knob area resizes the window.
  virtual bool isResizable() const { return false; }
  bool becomesKeyOnlyIfNeeded() const { return true; }
  bool isFloatingPanel() const { return true; }

  /// The window's frame in screen coordinates with y upward from the bottom of the
  /// primary screen, and its size limits (a 0 component is no limit).
  CGRect windowFrame() const;
  void setWindowFrame(CGRect frame);
  CGSize minSize() const { return minSize_; }
  CGSize maxSize() const { return maxSize_; }
  void setMinSize(CGSize size) { minSize_ = size; }
  void setMaxSize(CGSize size) { maxSize_ = size; }

  /// The primary screen's visible frame, y upward.
  static CGRect mainScreenVisibleFrame();
  /// A point of Qt's global coordinates in screen coordinates with y upward.
  static CGPoint screenPointFromGlobal(QPointF global);

 private:
  CGSize minSize_{};
  CGSize maxSize_{};
};

/// The base of the panels whose frame their content view draws: no system frame,
/// resizable only when created so, non-opaque, with a close widget when the class has a
/// close image.
class ODBasePanel : public ODNotBecomeKeyPanel {
  Q_OBJECT

 public:
  /// contentRect in screen coordinates, y upward.
  ODBasePanel(CGRect contentRect, bool resizable, QWidget* parent = nullptr);

  bool isResizable() const override { return isResizable_; }
  QPushButton* closeButton() const { return closeButton_; }
  virtual const ODKitImage* closeNormalImage() const { return nullptr; }

  /// Makes the close button once (when there is a close image) and adds it to the
  /// content view at 4 points from the left and 3 from the top.
  void addCloseWidget();
  /// The view that fills the panel; the close button is added to it.
  void setContentView(QWidget* view);
  QWidget* contentView() const { return contentView_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool isResizable_;
  QPointer<QPushButton> closeButton_;
  QPointer<QWidget> contentView_;
};

/// The gray panel: its close widget shows "Close_Normal". Subclasses call addCloseWidget()
/// after construction through ODGrayPanel's own constructor.
class ODGrayPanel : public ODBasePanel {
  Q_OBJECT

 public:
  ODGrayPanel(CGRect contentRect, bool resizable, QWidget* parent = nullptr);
  const ODKitImage* closeNormalImage() const override;
};

/// A gray panel that never takes key status from the document window.
class ODNeverBecomeKeyGrayPanel : public ODGrayPanel {
  Q_OBJECT

 public:
  ODNeverBecomeKeyGrayPanel(CGRect contentRect, bool resizable, QWidget* parent = nullptr);
  bool canBecomeKeyWindow() const override { return false; }
};

/// A plain panel that never takes key status.
class ODNeverBecomeKeyPanel : public ODNotBecomeKeyPanel {
  Q_OBJECT

 public:
  explicit ODNeverBecomeKeyPanel(QWidget* parent = nullptr);
  bool canBecomeKeyWindow() const override { return false; }
};

}  // namespace od
