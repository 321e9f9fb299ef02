// The small previews of freestyle and mosaic arrangements the layout tab offers: each
// draws one layout data object as grey cells on white and, when clicked, runs its action
// with itself as the sender (the window reads the data from it).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "CollageMaker/Model/ODCollageLayoutFreestyle.h"
#include "CollageMaker/Model/ODCollageLayoutMosaic.h"

namespace od {

class ODCollageTemplateView : public QWidget {
 public:
  using Action = std::function<void(ODCollageTemplateView* sender)>;
  explicit ODCollageTemplateView(QWidget* parent = nullptr);
  /// None: a click does nothing.
  void setAction(Action action) { action_ = std::move(action); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  /// A cell of the view's unflipped coordinates (y upward) as Qt's rectangle.
  QRectF qtRect(CGRect rect) const;

 private:
  Action action_;
};

class ODCollageFreestyleTemplateView : public ODCollageTemplateView {
 public:
  using ODCollageTemplateView::ODCollageTemplateView;
  const std::shared_ptr<ODCollageLayoutFreestyleData>& layoutData() const { return data_; }
  /// Does not redraw by itself.
  void setLayoutData(std::shared_ptr<ODCollageLayoutFreestyleData> data) { data_ = std::move(data); }

 protected:
  /// White; each cell filled grey (0.7) and outlined white (2 points), turned by its angle
  /// about its centre; later cells over earlier ones.
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<ODCollageLayoutFreestyleData> data_;
};

class ODCollageMosaicTemplateView : public ODCollageTemplateView {
 public:
  using ODCollageTemplateView::ODCollageTemplateView;
  const std::shared_ptr<ODCollageLayoutMosaicData>& layoutData() const { return data_; }
  void setLayoutData(std::shared_ptr<ODCollageLayoutMosaicData> data) { data_ = std::move(data); }

 protected:
  /// White; the cells of the bounds inset by 2 with a space of 2, filled grey (0.7).
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<ODCollageLayoutMosaicData> data_;
};

}  // namespace od
