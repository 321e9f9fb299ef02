#include "Views/Palettes/ODIndexColorPalettePopup.h"

#include <QVBoxLayout>
#include <algorithm>

#include "Effects/Dialogs/States/ODPaletteChoiceRules.h"

namespace od {

ODIndexColorPalettePopup::ODIndexColorPalettePopup() {
  window()->setObjectName(QStringLiteral("ODIndexColorPalettePopup"));
  window()->setWindowTitle(QObject::tr("Color Table"));
  auto* column = new QVBoxLayout(contentView());
  column->setContentsMargins(6, 6, 6, 6);
  grid_ = new ODSwapColorView(contentView());
  grid_->setObjectName(QStringLiteral("colorTableView"));
  grid_->setAccessibleName(QObject::tr("Colour table"));
  grid_->setMinimumSize(256, 66);
  grid_->setDataSource(this);
  column->addWidget(grid_);
  fitToContent();
}

ODIndexColorPalettePopup::~ODIndexColorPalettePopup() {
  if (grid_) grid_->setDataSource(nullptr);
}

void ODIndexColorPalettePopup::setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  documentData_ = data;
  bits_ = data ? int(std::clamp<std::int64_t>(data->bitsPerPixel(), 0, 64)) : 0;
  table_.fill(RGBColor{});
  if (const RGBColor* table = data ? data->colorPalette() : nullptr)
    std::copy(table, table + ODPaletteChoiceRules::tableSize(bits_), table_.begin());
  grid_->reloadData();
}

void ODIndexColorPalettePopup::chooseEntry(int index) {
  const int size = ODPaletteChoiceRules::tableSize(bits_);
  const int i = std::max(index, 0);
  if (i < size && delegate_) delegate_(this, table_[std::size_t(i)]);
  hide();
}

int ODIndexColorPalettePopup::numberOfElementsInView(ODSwapColorView&) {
  return ODPaletteChoiceRules::numberOfElements(bits_);
}
int ODIndexColorPalettePopup::numberOfRowsInView(ODSwapColorView&) { return ODPaletteChoiceRules::numberOfRows(bits_); }
bool ODIndexColorPalettePopup::isPaletteDisplay(ODSwapColorView&) { return ODPaletteChoiceRules::isPaletteDisplay(bits_); }

QColor ODIndexColorPalettePopup::viewObjectAtIndex(ODSwapColorView&, int index) {
  if (index < 0 || index >= ODPaletteChoiceRules::tableSize(bits_)) return QColor();
  const RGBColor c = table_[std::size_t(index)];
  return QColor::fromRgb(c.red >> 8, c.green >> 8, c.blue >> 8);
}

}  // namespace od
