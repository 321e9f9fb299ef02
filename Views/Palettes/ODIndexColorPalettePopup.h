// The index colour pop-up: the colour table of an image of 8 bits or fewer, shown as a
// grid beside the toolbox's colour switcher; a click on an entry hands its colour to the
// delegate and closes the pop-up, a click beyond the image's colours leaves it open.
#pragma once

#include <QColor>
#include <functional>
#include <memory>
#include <vector>

#include "Views/Kit/ODPaletteGridViews.h"
#include "Views/Kit/ODToolSettingsPopup.h"

namespace od {

class ODImageDocumentDataBridge;

class ODIndexColorPalettePopup : public ODToolSettingsPopup, public ODSwapColorViewDataSource {
 public:
  static ODIndexColorPalettePopup* indexColorPalettePopup() { return createInstance<ODIndexColorPalettePopup>(); }
  ~ODIndexColorPalettePopup() override;

  /// A different document reloads the colours; the same one changes nothing.
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return data_.lock(); }
  /// The 256 entries of the document's colour table; none without a document.
  void reloadColorPalette();
  const std::vector<QColor>& colorPalette() const { return colorPalette_; }
  /// Receives the chosen colour (the toolbox's colour switcher); may be empty.
  void setDelegate(std::function<void(const QColor&)> changeColorFromPopup) { delegate_ = std::move(changeColorFromPopup); }
  int numberOfColors() const;
  ODSwapColorView* colorTableView() const { return colorTableView_; }

  int numberOfElementsInView(ODSwapColorView&) override { return numberOfColors(); }
  int numberOfRowsInView(ODSwapColorView& view) override;
  QColor viewObjectAtIndex(ODSwapColorView& view, int index) override;
  void setSelectedIndexInView(ODSwapColorView& view, int index) override;

 private:
  ODIndexColorPalettePopup();
  friend class ODToolSettingsPopup;
  std::int64_t bitsPerPixel() const;

  std::weak_ptr<ODImageDocumentDataBridge> data_;
  ODImageDocumentDataBridge* dataAddress_ = nullptr;
  std::vector<QColor> colorPalette_;
  std::function<void(const QColor&)> delegate_;
  ODSwapColorView* colorTableView_ = nullptr;
};

}  // namespace od
