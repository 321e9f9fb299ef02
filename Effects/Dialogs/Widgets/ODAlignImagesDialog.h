// Aligning two pinned pictures: the second one is overlaid on the first, pin on pin, and
// turned (tenths of a degree, clockwise) and scaled (percent) about that pin while the
// user watches; OK brings both documents onto one common canvas and clears both pins.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

#include "Controllers/Windows/ODWindowController.h"
#include "Effects/Dialogs/Widgets/ODAlignImagesView.h"
#include "Platform/Quartz/CoreGraphics.h"

class QSpinBox;

namespace od {

class ODImageDocumentDataBridge;

class ODAlignImagesDialog : public ODWindowController {
  Q_OBJECT

 public:
  /// One image window as the dialog needs it: its document, its pin (pixels, y upwards)
  /// and a way to clear that pin; owner keeps the window's controller alive meanwhile.
  struct PinnedWindow {
    std::shared_ptr<ODImageDocumentDataBridge> data;
    CGPoint pin = CGPointMake(-1, -1);
    std::function<void()> clearPinPoint;
    std::shared_ptr<void> owner;
  };

  ODAlignImagesDialog();
  ~ODAlignImagesDialog() override;
  static std::unique_ptr<ODAlignImagesDialog> alignImagesDialog() { return std::make_unique<ODAlignImagesDialog>(); }

  /// Window 1's picture is the one the second is laid onto.
  void setWindowController1(PinnedWindow window1, PinnedWindow window2);
  long degree() const { return degree_; }
  long scale() const { return scale_; }
  void setDegree(long degree);
  void setScale(long scale);
  /// No turn, 100 %.
  void reset();
  ODAlignImagesView* imagesView() const { return imagesView_; }

  void prepareToShow() override;
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void showValues();

  long degree_ = 0, scale_ = 100;
  PinnedWindow wc1_, wc2_;
  QPointer<ODAlignImagesView> imagesView_;
  QPointer<QSpinBox> degreeBox_, scaleBox_;
};

}  // namespace od
