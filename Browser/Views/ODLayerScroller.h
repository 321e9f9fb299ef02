// The cover flow's scroller widget: draws the named pictures of its look into the parts
// its model answers, and tracks the knob, paging beside it (at once, then every 0.1
// seconds after 0.5 seconds, or a jump to the spot with "AppleScrollerPagingBehavior"
// 1) and the step arrows of the arrow look. Its owner hears every change of the value.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Browser/Views/ODLayerScrollerRules.h"

namespace od {

class ODLayerScroller : public QWidget {
 public:
  explicit ODLayerScroller(QWidget* parent = nullptr);

  ODLayerScrollerModel& model() { return model_; }
  const ODFlowScrollerAppearance& appearance() const { return model_.appearance(); }
  /// A different look; the height becomes the look's slot height.
  void setAppearance(std::shared_ptr<const ODFlowScrollerAppearance> appearance);
  void setMinValue(std::int64_t v);
  void setMaxValue(std::int64_t v);
  void setPageSize(std::int64_t v) { model_.setPageSize(v); }
  std::int64_t currentValue() const { return model_.currentValue(); }
  /// Clamped; a changed value redraws and is announced.
  void setCurrentValue(std::int64_t value);
  void setValueObserver(std::function<void(std::int64_t)> observer) { observer_ = std::move(observer); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Tracking { none, knob, paging, arrows };
  void repeatTick();
  void pageOnce();
  void stepOnce();
  QRectF boundsF() const { return QRectF(rect()); }
  const QImage& picture(const std::string& name);

  ODLayerScrollerModel model_;
  std::function<void(std::int64_t)> observer_;
  Tracking tracking_ = Tracking::none;
  double grab_ = 0;
  std::int64_t target_ = 0;
  std::int64_t step_ = 1;
  ODScrollerRepeat repeat_;
  QTimer timer_;
  QElapsedTimer clock_;
  std::map<std::string, QImage> pictures_;
};

}  // namespace od
