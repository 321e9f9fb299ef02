// The scroll view of the image window: it shows an image view (a virtual document: the
// viewport paints the dirty part through the view's drawing into one viewport-sized
// buffer, so no widget is ever as large as the zoomed image), centres an image smaller
// than the visible area on the scroll gradient, carries two rulers in its margins and
// hands the mouse, wheel and gestures to the image view. The viewport is the image
// view's host.
#pragma once

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Backend/Utils/KeyValueObserving.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODRulerModel.h"

class QMenu;
class QTimer;

class QMimeData;

namespace od {

class ODCentralScrollView;

/// The cursor picture the image view names (the system's arrow for a name it lacks).
QCursor imageViewQtCursor(const ODImageViewCursor& cursor);

/// A ruler of the scroll view: marks and labels in the unit of the preference, zero at
/// the image's top-left corner, and the dashed line that follows the pointer.
class ODRulerView : public QWidget {
  Q_OBJECT

 public:
  ODRulerView(ODCentralScrollView* scrollView, ODRulerModel::Orientation orientation);
  ~ODRulerView() override;

  const ODRulerModel& model() const { return model_; }
  std::shared_ptr<ODImageDocumentDataBridge> imageDocumentData() const { return data_.lock(); }
  /// Observes the data (the zoom and resolution of the ruler's axis, the image) instead
  /// of the old data, and recounts in the preference's unit.
  void setImageDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  std::string measurementUnits() const { return model_.measurementUnits(); }
  void setMeasurementUnits(const std::string& name);
  void updateWithUnitName(const std::optional<std::string>& name);
  /// Moves the pointer line (ruler coordinates; negative removes it) and redraws its strip.
  void moveRulerlineFromLocation(double from, double to);
  /// A new menu of the units in table order, each titled with its abbreviation and
  /// carrying its unit number as data. The caller owns it.
  static QMenu* menuForUnitsPopUpButton();
  static constexpr double ruleThickness() { return 16; }
  static constexpr double baselineLocation() { return 0; }
  /// Where the image's top-left corner lies along the ruler (widget coordinates).
  double zeroLocation() const;
  void tilePopUpButton() {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void unregisterObserversForDocumentData();
  bool horizontal() const { return model_.orientation() == ODRulerModel::Orientation::horizontal; }

  ODCentralScrollView* scrollView_;
  ODRulerModel model_;
  std::weak_ptr<ODImageDocumentDataBridge> data_;
  std::vector<ODImageDocumentDataBridge::Token> dataTokens_;
  ODKeyValueObservable::Token unitsToken_ = 0;
  double countedScale_ = 1;
};

class ODCentralScrollView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  /// Where the view's actions for its window go (cropping to the selection on Return or
  /// a double click); nothing while unset.
  std::function<void(const std::string& action)> sendAction;
  explicit ODCentralScrollView(QWidget* parent = nullptr);
  ~ODCentralScrollView() override;

  /// The image view the viewport shows; the viewport becomes its host.
  void setImageView(std::shared_ptr<ODImageView> view);
  ODImageView* imageView() const { return view_.get(); }
  ODRulerView* horizontalRulerView() const { return horizontalRuler_; }
  ODRulerView* verticalRulerView() const { return verticalRuler_; }
  void setRulersVisible(bool visible);
  bool rulersVisible() const { return rulersVisible_; }

  /// Scroll ranges for the view's frame and the centring of a smaller image: a view
  /// 2 or more points narrower (lower) than the viewport moves by half the difference.
  void tile();
  /// The view's frame size in points.
  CGSize documentSize() const { return document_; }
  /// Where the view's origin sits in the viewport (viewport points, y down).
  QPointF centringOffset() const { return centring_; }
  /// A viewport point (y down) as a point of the view (y up), and back for rectangles.
  CGPoint viewPointFromViewportPoint(QPointF p) const;
  /// What a drop brings for the view: its own selection's data, or a picture from
  /// elsewhere decoded by the program's readers; none (with the reason for the user in
  /// problem) when it brings nothing the view can paste.
  static std::optional<ODImageView::Drop> dropFromMimeData(const QMimeData* mime, bool fromThisView,
                                                           std::string* problem);
  QRectF viewportRectFromViewRect(CGRect r) const;
  /// The part of the view's bounds the viewport shows.
  CGRect visibleRect() const;
  /// Scrolls so that the view point is the visible area's origin (bottom-left).
  void scrollPoint(CGPoint p);
  /// The scroll view, then its frame and bounds, the viewport's and the image view's, one
  /// line each (for logs).
  std::string description() const;
  /// The timer of the selection outline's marching ants: every 0.5 s the image view steps
  /// its dash. A test may hand in a timer of its own (the scroll view takes it over).
  QTimer* selectionTimer() const { return selectionTimer_; }
  void setSelectionTimer(QTimer* timer);
  /// The buffer the last paint drew into (viewport pixels at the backing scale).
  const QImage& paintBuffer() const { return paintBuffer_; }
  /// Makes the window's field editor for texts (a widget over the viewport, which owns
  /// it) when the image view first asks for one.
  using FieldEditorFactory = std::function<ODImageViewFieldEditor*(ODCentralScrollView*)>;
  void setFieldEditorFactory(FieldEditorFactory factory) { fieldEditorFactory_ = std::move(factory); }
  /// The field editor made so far (made now with the flag), or null.
  ODImageViewFieldEditor* fieldEditor(bool create);
  /// Hears the changes the image view tells the window's document of.
  void setChangeCountHandler(std::function<void(int)> handler) { changeCountHandler_ = std::move(handler); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  /// A drop refused aloud: the beep and the reason at the pointer.
  void refuseDrop(const std::string& message);
  /// Tab belongs to the canvas (it shows and hides the palettes), not to focus moves.
  bool focusNextPrevChild(bool) override { return false; }
  void keyReleaseEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  class Host;
  FieldEditorFactory fieldEditorFactory_;
  ODImageViewFieldEditor* fieldEditor_ = nullptr;
  QPointer<QObject> fieldEditorObject_;
  std::function<void(int)> changeCountHandler_;
  QTimer* selectionTimer_ = nullptr;
  ODImageViewEvent eventAt(QPointF viewportPoint, Qt::KeyboardModifiers modifiers) const;
  void invalidateRulers();
  void layoutRulers();

  std::shared_ptr<ODImageView> view_;
  std::shared_ptr<Host> host_;
  QPointer<ODRulerView> horizontalRuler_;
  QPointer<ODRulerView> verticalRuler_;
  QPointer<QWidget> corner_;
  bool rulersVisible_ = true;
  CGSize document_{};
  QPointF centring_;
  QImage paintBuffer_;
  bool pressed_ = false;
  // The pressure of the last tablet event while the pen touches; negative without one.
  double tabletPressure_ = -1;
};

}  // namespace od
