// The layer pop-over: a small balloon window hung under a layer's icon in the layers
// palette, its arrow under the icon's centre, growing out of the arrow as it opens. One
// pop-over of the family is open at a time; it closes when it loses the focus, when a
// click lands outside its balloon, when another opens, or when a tool panel comes
// forward, closes or hides. The opacity pop-over edits a layer's opacity live, one undo
// step per drag of its slider or per value typed.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

class QSlider;
class QSpinBox;

namespace od {

class ODBitmapLayer;
class ODUndoManaging;

/// The balloon: left cap, stretched centre, arrow and right cap drawn from four named
/// images; a plain rectangle in the control colour while any of them is missing.
class ODLayerBaloonView : public QWidget {
  Q_OBJECT

 public:
  explicit ODLayerBaloonView(QWidget* parent = nullptr);
  /// Whether all four balloon images were found.
  static bool hasBalloonImages();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

class ODLayerSettingsPopup : public QWidget {
  Q_OBJECT

 public:
  ~ODLayerSettingsPopup() override;
  /// The open pop-over of the family; null while one is being hidden.
  static ODLayerSettingsPopup* currentLayerSettingsPopup();
  /// The arrow's place as a fraction of the width.
  double arrowProportion() const { return 0.5; }
  /// Shows the pop-over under the rectangle (global coordinates), its arrow under the
  /// rectangle's centre.
  void showNearRect(const QRect& rect);
  /// The frame showNearRect gives the pop-over (at its full size).
  QRect frameNearRect(const QRect& rect) const;
  /// Closes the open pop-over (a hide while one runs does nothing).
  static void hide();
  std::shared_ptr<ODBitmapLayer> layerObject() const { return layerObject_; }
  virtual void setLayerObject(const std::shared_ptr<ODBitmapLayer>& layer) { layerObject_ = layer; }
  ODLayerBaloonView* baloonView() const { return baloon_; }

 protected:
  /// Hides the open pop-over, then makes this the open one.
  explicit ODLayerSettingsPopup(const char* windowName);
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::shared_ptr<ODBitmapLayer> layerObject_;
  ODLayerBaloonView* baloon_ = nullptr;

 private:
  void leaveSlot();
};

class ODLayerOpacitySettingsPopup final : public ODLayerSettingsPopup {
  Q_OBJECT

 public:
  static constexpr const char* kWindowName = "ODLayerOpacityPopupSettingsWindow";
  /// A new pop-over (the open one closes); its undo steps go to the undo manager.
  static ODLayerOpacitySettingsPopup* layerOpacitySettingsPopup(std::weak_ptr<ODUndoManaging> undo);
  ~ODLayerOpacitySettingsPopup() override;
  /// The layer edited; the controls follow its opacity (an undo while open, too).
  void setLayerObject(const std::shared_ptr<ODBitmapLayer>& layer) override;
  QSlider* slider() const { return slider_; }
  QSpinBox* field() const { return field_; }
  /// Sets the layer's opacity (0…1) with an undo step back to the opacity it had.
  static void setOpacityWithUndo(const std::shared_ptr<ODBitmapLayer>& layer, double opacity, double old,
                                 const std::weak_ptr<ODUndoManaging>& undo);

 private:
  explicit ODLayerOpacitySettingsPopup(std::weak_ptr<ODUndoManaging> undo);
  void showOpacity();

  std::weak_ptr<ODUndoManaging> undo_;
  QSlider* slider_ = nullptr;
  QSpinBox* field_ = nullptr;
  double dragStart_ = -1;
  std::uint64_t opacityToken_ = 0;
};

}  // namespace od
