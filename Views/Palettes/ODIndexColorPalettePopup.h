// The colour table of an indexed image in a tool-settings pop-up: the toolbox opens it
// from a colour swatch for pictures of up to 8 bits per pixel, where the tool colours are
// entries of the table, and a click on an entry hands its colour to the delegate.
#pragma once

#include <functional>
#include <memory>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Views/Kit/ODPaletteGridViews.h"
#include "Views/Kit/ODToolSettingsPopup.h"

namespace od {

class ODIndexColorPalettePopup : public ODToolSettingsPopup, private ODSwapColorViewDataSource {
 public:
  /// Answers the entry's colour; a pop-up without one chooses nothing but still closes.
  using Delegate = std::function<void(ODIndexColorPalettePopup*, RGBColor)>;

  static ODIndexColorPalettePopup* indexColorPalettePopup() { return createInstance<ODIndexColorPalettePopup>(); }
  ~ODIndexColorPalettePopup() override;

  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_.lock(); }
  /// The image whose table shows; its depth and entries are read now.
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }
  /// Picks entry i (held to the table: a negative one is 0, none past 2 to the depth),
  /// tells the delegate its colour and closes.
  void chooseEntry(int index);
  ODSwapColorView* colorTableView() const { return grid_; }

 protected:
  ODIndexColorPalettePopup();
  friend class ODToolSettingsPopup;

 private:
  int numberOfElementsInView(ODSwapColorView&) override;
  int numberOfRowsInView(ODSwapColorView&) override;
  QColor viewObjectAtIndex(ODSwapColorView&, int index) override;
  void setSelectedIndexInView(ODSwapColorView&, int index) override { chooseEntry(index); }
  bool isPaletteDisplay(ODSwapColorView&) override;

  std::weak_ptr<ODImageDocumentDataBridge> documentData_;
  Delegate delegate_;
  int bits_ = 0;
  std::array<RGBColor, 256> table_{};
  ODSwapColorView* grid_ = nullptr;
};

}  // namespace od
