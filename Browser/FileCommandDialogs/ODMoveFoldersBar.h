// The background of the bar that holds the move-folder buttons (the slide show's move
// folders): one picture stretched over the whole bar.
#pragma once

#include <QWidget>

#include "Views/Kit/ODKitSupport.h"

namespace od {

class ODMoveFoldersBar : public QWidget {
 public:
  explicit ODMoveFoldersBar(QWidget* parent = nullptr);
  /// The bar's picture, looked up once: "BottomToolbar", or the gray segment fill when
  /// the resources have no picture of that name.
  const ODKitImage& barImage();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const ODKitImage* barImage_ = nullptr;
};

}  // namespace od
