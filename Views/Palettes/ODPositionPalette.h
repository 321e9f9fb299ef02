// The position palette: one shared floating palette that shows where the pointer is in
// the main image window, the size of the selection being drawn, the colour a picker
// reads, a measurement text, or the selected text object. It shows ODPositionPaletteState;
// each field carries the name of its outlet as its accessible description.
#pragma once

#include <memory>

#include "Views/Palettes/ODPalette.h"
#include "Views/Palettes/ODPositionPaletteState.h"

class QCheckBox;
class QLabel;
class QWidget;

namespace od {

class ODPositionPalette final : public ODPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODPositionPalette";
  static ODPositionPalette* sharedInstance() { return ODPalette::sharedInstance<ODPositionPalette>(); }
  static ODPositionPalette* sharedInstanceIfExists() { return ODPalette::sharedInstanceIfExists<ODPositionPalette>(); }
  ODPositionPalette();
  ~ODPositionPalette() override;

  ODPositionPaletteState& state() { return *state_; }
  void prepareToTerminate() override;

 private:
  void refresh();
  std::unique_ptr<ODPositionPaletteState> state_;
  std::vector<ODKeyValueObservable::Token> tokens_;
  std::uint64_t unitsToken_ = 0;
  QWidget *positionGroup_ = nullptr, *selectionGroup_ = nullptr, *rectangleGroup_ = nullptr, *colorGroup_ = nullptr,
          *commentGroup_ = nullptr, *textGroup_ = nullptr;
  QLabel *xField_ = nullptr, *yField_ = nullptr, *posUnitsField_ = nullptr, *rField_ = nullptr, *gField_ = nullptr,
         *bField_ = nullptr, *htmlField_ = nullptr, *wField_ = nullptr, *hField_ = nullptr, *selUnitsField_ = nullptr,
         *dField_ = nullptr, *aField_ = nullptr, *ratioField_ = nullptr, *commentField_ = nullptr;
  QLabel *textX_ = nullptr, *textY_ = nullptr, *textW_ = nullptr, *textH_ = nullptr, *textAngle_ = nullptr;
  QCheckBox* constraintButton_ = nullptr;
};

}  // namespace od
