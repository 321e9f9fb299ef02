// The detail palette: a magnifier over the image of the main image window, each image
// pixel a sharp square of 1 to 64 device pixels, the pixel under the pointer in the
// middle, with a marker around it while "ODShowCenterDotInDetail" is on. ODDetailView
// draws over the rules of ODDetailViewState.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "Views/ImageViews/ODBaseImageView.h"
#include "Views/Palettes/ODNavigatorGeometry.h"
#include "Views/Palettes/ODPalette.h"

namespace od {

class ODDetailView : public QWidget {
  Q_OBJECT

 public:
  explicit ODDetailView(QWidget* parent = nullptr);
  ~ODDetailView() override;

  void setBaseView(const std::shared_ptr<ODBaseImageView>& view);
  std::shared_ptr<ODBaseImageView> baseView() const { return baseView_.lock(); }
  void setDetailImage(CGImageRef image);
  CGImageRef detailImage() const { return detailImage_.get(); }
  /// The image point under the pointer (origin lower-left); (-1, -1) for none.
  void setPosition(CGPoint p);
  void zoomIn();
  void zoomOut();
  const ODDetailViewState& state() const { return state_; }
  double scaleFactor() const { return state_.scaleFactor(); }
  CGRect rectForDraw() const;
  CGRect centralPointRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void registerObserversForBaseView();
  void unregisterObserversForBaseView();
  QRectF widgetRect(CGRect r) const;

  ODDetailViewState state_;
  std::weak_ptr<ODBaseImageView> baseView_;
  ODBaseImageView* baseViewAddress_ = nullptr;
  std::vector<ODKeyValueObservable::Token> tokens_;
  CGPtr<CGImage> detailImage_;
  QImage picture_;  // the detail image's pixels, made once per picture
};

class ODDetailPalette final : public ODPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODDetailPalette";
  static ODDetailPalette* sharedInstance() { return ODPalette::sharedInstance<ODDetailPalette>(); }
  static ODDetailPalette* sharedInstanceIfExists() { return ODPalette::sharedInstanceIfExists<ODDetailPalette>(); }
  ODDetailPalette();

  ODDetailView* detailView() const { return detailView_; }
  void setBaseView(const std::shared_ptr<ODBaseImageView>& view) { detailView_->setBaseView(view); }
  void setPosition(CGPoint p) { detailView_->setPosition(p); }
  void zoomIn() { detailView_->zoomIn(); }
  void zoomOut() { detailView_->zoomOut(); }
  void prepareToTerminate() override { detailView_->setBaseView(nullptr); }

 private:
  ODDetailView* detailView_;
};

}  // namespace od
