// The transparency tool's settings: whether one colour of the picture is transparent and
// which (a colour-table entry on a grid for pictures of up to 8 bits per pixel, any colour
// through the shared colour panel for deeper ones), and for animations whether every frame
// takes it. Each change reaches the document at once without undo, so the picture shows
// it; OK records the whole change from the opening state as one undo step, Cancel puts
// the opening state back.
#pragma once

#include <QCheckBox>
#include <QPointer>
#include <QSpinBox>
#include <array>
#include <cstdint>
#include <memory>

#include "Controllers/Windows/ODWindowController.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Views/Kit/ODModeTitleView.h"
#include "Views/Kit/ODPaletteGridViews.h"

namespace od {

class ODImageDocumentDataBridge;

class ODTransparencyDialog final : public ODWindowController,
                                   public ODSwapColorViewDataSource,
                                   public ODColorWellDataSource,
                                   public ODColorWellDelegate {
 public:
  explicit ODTransparencyDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  ~ODTransparencyDialog() override;
  static std::unique_ptr<ODTransparencyDialog> transparencyDialogWithDocumentData(
      const std::shared_ptr<ODImageDocumentDataBridge>& data) {
    return std::make_unique<ODTransparencyDialog>(data);
  }

  std::int64_t colorIndex() const { return colorIndex_; }
  /// Held to the colour table; the colour becomes the entry.
  void setColorIndex(std::int64_t index);
  RGBColor color() const { return color_; }
  void setColor(RGBColor colour);
  bool shouldMakeColorTrasparent() const { return makeTransparent_; }
  /// On: the chosen colour is transparent at once; off: the opening state comes back.
  void setShouldMakeColorTrasparent(bool on);
  bool applyForAllFrames() const { return allFrames_; }
  void setApplyForAllFrames(bool on) { allFrames_ = on; }
  /// The document's tool background colour: its table entry (0 when none equals it) for
  /// palette pictures, the colour itself for deeper ones.
  void backgroundColor();
  /// Colours the grid shows: 2, 4, 16 or 256 by depth, else 0.
  int numberOfColors() const;
  bool isPaletteDisplay() const;
  ODSwapColorView* colorTableView() const { return grid_; }
  QCheckBox* applyForAllFramesCheckbox() const { return allFramesBox_; }

  bool isPaletteDisplay(ODSwapColorView&) override { return isPaletteDisplay(); }
  int numberOfElementsInView(ODSwapColorView&) override { return numberOfColors(); }
  int numberOfRowsInView(ODSwapColorView&) override;
  QColor viewObjectAtIndex(ODSwapColorView&, int index) override;
  void setSelectedIndexInView(ODSwapColorView&, int index) override { setColorIndex(index); }
  bool isSelectedView(ODColorWellView*) override { return true; }
  QColor fillColorInView(ODColorWellView*) override;
  void mouseDownAction(ODColorWellView*) override;

  void prepareToShow() override;
  void performOk() override;
  void performCancel() override;
  void prepareToClose() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void synchronizeDocumentDataIfNeed();
  void restoreInitialState();
  void shrinkBy(QWidget* hidden, int gap);
  std::weak_ptr<ODImageDocumentDataBridge> data_;
  int bits_ = 0;
  std::array<RGBColor, 256> palette_{};
  std::int64_t colorIndex_ = 0;
  RGBColor color_{};
  bool makeTransparent_ = false;
  bool allFrames_ = false;
  std::int64_t initialColorIndex_ = 0;
  RGBColor initialColor_{};
  bool initialMakeTransparent_ = false;
  QPointer<ODSwapColorView> grid_;
  QPointer<ODColorWellView> well_;
  QPointer<QWidget> indexRow_;
  QPointer<QSpinBox> indexField_;
  QPointer<QCheckBox> makeTransparentBox_, allFramesBox_;
};

}  // namespace od
