// The colour pairs of the image window's colour commands, shown beside the window: two
// wells (the current one takes what is chosen), the colour table as a grid for images of
// up to 8 bits per pixel, the shared colour panel and the image window's eyedropper for
// any image, and the tolerance. The swap exchanges its two colours.
#pragma once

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

/// Two colour wells over an image's colour table: the current well takes what the grid,
/// the shared colour panel or the image window's eyedropper gives; every index is held
/// to the table. The dialogs built on it add their own showing and OK.
class ODTwoColourWellsDialog : public ODWindowController,
                               public ODSwapColorViewDataSource,
                               public ODColorWellDataSource,
                               public ODColorWellDelegate {
 public:
  struct Names {
    QString windowName, title, well1, well2, well1Object, well2Object;
  };
  /// palette: the image's 256 table colours (none gives black entries).
  ODTwoColourWellsDialog(Names names, std::int64_t bitsPerPixel, std::int64_t index1, std::int64_t index2,
                         RGBColor colour1, RGBColor colour2, const RGBColor* palette);
  ~ODTwoColourWellsDialog() override;

  int bitsPerPixel() const { return bits_; }
  std::int64_t tolerance() const { return tolerance_; }
  /// Held to 0 … 255.
  void setTolerance(std::int64_t tolerance);
  /// 1 or 2: the well that grid clicks, the colour panel and the eyedropper change.
  int currentWell() const { return current_; }
  void setCurrentWell(int well);
  /// The eyedropper's pick: the current well's colour and index.
  void setCurrentColor(RGBColor colour, std::int64_t paletteIndex);
  /// A click on a grid entry: the current well takes the entry (held to the table).
  void selectIndex(std::int64_t index);
  /// The colour panel's colour for the current well (its index stays).
  void takePanelColour(RGBColor colour);
  /// A click on a well: the other well becomes current; the current one opens the panel
  /// where the dialog allows it.
  void clickWell(int well);
  ODSwapColorView* colorView() const { return grid_; }

  // The grid's and the wells' questions.
  bool isPaletteDisplay(ODSwapColorView&) override;
  int numberOfElementsInView(ODSwapColorView&) override;
  int numberOfRowsInView(ODSwapColorView&) override;
  QColor viewObjectAtIndex(ODSwapColorView&, int index) override;
  void setSelectedIndexInView(ODSwapColorView&, int index) override { selectIndex(index); }
  bool isSelectedView(ODColorWellView* view) override;
  QColor fillColorInView(ODColorWellView* view) override;
  void mouseDownAction(ODColorWellView* view) override;

 protected:
  bool buildWindow(QDialog* window) override;
  /// Rows of the dialog's own below the tolerance.
  virtual void addRows(class ODDialogLayout&, QDialog*) {}
  /// Whether a click on the current well opens the colour panel.
  virtual bool panelOpensOnCurrentWell() const { return true; }
  /// After a colour or an index changed.
  virtual void coloursDidChange() {}
  /// Well 1 current; stored indexes held to the table with their table colours.
  void startShowing();
  /// Deep images: the grid hidden and the window shorter by its height plus the gap.
  void hideGridForDeepImage(int gap);
  void redisplay();
  std::array<RGBColor, 2> colours_;
  std::array<std::int64_t, 2> indexes_;

 private:
  int wellNumber(const ODColorWellView* view) const;
  Names names_;
  int bits_;
  std::array<RGBColor, 256> palette_{};
  std::int64_t tolerance_ = 0;
  int current_ = 1;
  QPointer<ODSwapColorView> grid_;
  std::array<QPointer<ODColorWellView>, 2> wells_;
  QPointer<QSpinBox> toleranceField_;
};

/// The swap: OK stores the tolerance, both colours and both indexes in the user defaults
/// (the swap reads the tolerance there) before the window is told.
class ODSwapColorDialog final : public ODTwoColourWellsDialog {
 public:
  ODSwapColorDialog(std::int64_t bitsPerPixel, std::int64_t index1, std::int64_t index2, RGBColor colour1,
                    RGBColor colour2, const RGBColor* palette);
  static std::unique_ptr<ODSwapColorDialog> swapColorDialog(std::int64_t bitsPerPixel, std::int64_t index1,
                                                            std::int64_t index2, RGBColor colour1, RGBColor colour2,
                                                            const RGBColor* palette) {
    return std::make_unique<ODSwapColorDialog>(bitsPerPixel, index1, index2, colour1, colour2, palette);
  }
  RGBColor swapColor1() const { return colours_[0]; }
  RGBColor swapColor2() const { return colours_[1]; }
  std::int64_t swapColor1Index() const { return indexes_[0]; }
  std::int64_t swapColor2Index() const { return indexes_[1]; }

  void prepareToShow() override;
  void performOk() override;
};

}  // namespace od
