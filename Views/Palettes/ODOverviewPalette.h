// The overview palette: the whole image of the main image window reduced to fit, dimmed
// to half except the part the window shows, which is drawn at full strength inside a
// white frame. Dragging the frame scrolls the window along; a click beside it centres
// the window's view there. ODOverviewView does the work over the rules of
// ODNavigatorGeometry.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "Views/ImageViews/ODBaseImageView.h"
#include "Views/Palettes/ODPalette.h"

class QAbstractScrollArea;

namespace od {

class ODOverviewView : public QWidget {
  Q_OBJECT

 public:
  explicit ODOverviewView(QWidget* parent = nullptr);
  ~ODOverviewView() override;

  /// Follows the image view (none for none); its scroll view's scrolling redraws the
  /// frame. The same view again changes nothing.
  void setBaseView(const std::shared_ptr<ODBaseImageView>& view, QAbstractScrollArea* clipView = nullptr);
  std::shared_ptr<ODBaseImageView> baseView() const { return baseView_.lock(); }
  void setOverviewImage(CGImageRef image);
  CGImageRef overviewImage() const { return overviewImage_.get(); }
  CGSize overviewImageSize() const;
  /// In view coordinates, y upward.
  CGRect overviewImageRect() const;
  CGRect visibleImageRect() const;
  bool hitTestAtPoint(CGPoint p) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void registerObserversForBaseView();
  void unregisterObserversForBaseView();
  CGPoint viewPoint(QPointF p) const;
  QRectF widgetRect(CGRect r) const;
  void setupCursorAtPoint(CGPoint p);

  std::weak_ptr<ODBaseImageView> baseView_;
  ODBaseImageView* baseViewAddress_ = nullptr;
  QPointer<QAbstractScrollArea> clipView_;
  std::vector<QMetaObject::Connection> clipConnections_;
  std::vector<ODKeyValueObservable::Token> tokens_;
  CGPtr<CGImage> overviewImage_;
  // The picture at the size it is drawn, made again when the image or that size changes.
  QImage scaled_;
  std::optional<CGPoint> grab_;
};

class ODOverviewPalette final : public ODPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODOverviewPalette";
  static ODOverviewPalette* sharedInstance() { return ODPalette::sharedInstance<ODOverviewPalette>(); }
  static ODOverviewPalette* sharedInstanceIfExists() { return ODPalette::sharedInstanceIfExists<ODOverviewPalette>(); }
  ODOverviewPalette();

  ODOverviewView* overviewView() const { return overviewView_; }
  void setBaseView(const std::shared_ptr<ODBaseImageView>& view, QAbstractScrollArea* clipView = nullptr) {
    overviewView_->setBaseView(view, clipView);
  }
  void prepareToTerminate() override { overviewView_->setBaseView(nullptr); }

 private:
  ODOverviewView* overviewView_;
};

}  // namespace od
