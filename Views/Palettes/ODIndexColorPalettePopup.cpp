/*
 * Shows the colours a low-depth image can use and turns a click on the grid into one colour for
 * the delegate. The table is copied into colorPalette_ when the document changes, while the
 * numbers of colours and rows are worked out from the document's depth at each request. The
 * document is held weakly, so once it is gone the depth reads 0 and the grid has no colours to
 * offer.
 */
#include "Views/Palettes/ODIndexColorPalettePopup.h"

#include <QVBoxLayout>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Views/Palettes/ODToolSettingsRules.h"

namespace od {

ODIndexColorPalettePopup::ODIndexColorPalettePopup() {
  auto* column = new QVBoxLayout(contentView());
  column->setContentsMargins(0, 0, 0, 0);
  colorTableView_ = new ODSwapColorView(contentView());
  colorTableView_->setObjectName(QStringLiteral("colorTableView"));
  colorTableView_->setAccessibleName(QObject::tr("Colour Table"));
  colorTableView_->setFixedSize(256, 128);
  colorTableView_->setDataSource(this);
  column->addWidget(colorTableView_);
  // The pop-up's own window is named after what it shows (window lists, the screen reader).
  window()->setWindowTitle(QObject::tr("Color Table"));
  fitToContent();
}

ODIndexColorPalettePopup::~ODIndexColorPalettePopup() {
  // The grid is a child widget that is still alive here, so it must let go of this data source
  // before the object's members are destroyed.
  if (colorTableView_) colorTableView_->setDataSource(nullptr);
}

std::int64_t ODIndexColorPalettePopup::bitsPerPixel() const {
  auto data = data_.lock();
  return data ? data->bitsPerPixel() : 0;
}

int ODIndexColorPalettePopup::numberOfColors() const { return indexColorCount(bitsPerPixel()); }

void ODIndexColorPalettePopup::setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  // Both tests are needed. A new document may lie at the address of a dead one, and a dead
  // document locks to null just as no document does; in either case the old colours must be
  // reloaded or cleared.
  if (data.get() == dataAddress_ && data == data_.lock()) return;
  data_ = data;
  dataAddress_ = data.get();
  reloadColorPalette();
}

void ODIndexColorPalettePopup::reloadColorPalette() {
  colorPalette_.clear();
  if (auto data = data_.lock())
    if (const RGBColor* table = data->colorPalette())
      for (int i = 0; i < 256; ++i)
        colorPalette_.push_back(QColor::fromRgba64(table[i].red, table[i].green, table[i].blue));
  if (colorTableView_) colorTableView_->reloadData();
}

int ODIndexColorPalettePopup::numberOfRowsInView(ODSwapColorView&) { return indexColorRows(bitsPerPixel()); }

QColor ODIndexColorPalettePopup::viewObjectAtIndex(ODSwapColorView&, int index) {
  return index >= 0 && std::size_t(index) < colorPalette_.size() ? colorPalette_[std::size_t(index)] : QColor();
}

void ODIndexColorPalettePopup::setSelectedIndexInView(ODSwapColorView&, int index) {
  const std::optional<int> chosen = indexColorChoice(index, bitsPerPixel(), colorPalette_.size());
  if (!chosen) return;
  // The delegate may open another pop-up; the colour is copied before it runs.
  const QColor colour = colorPalette_[std::size_t(*chosen)];
  // Without a delegate the click still closes the pop-up.
  if (delegate_) delegate_(colour);
  hide();
}

}  // namespace od
