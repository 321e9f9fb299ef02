/*
 * Keeps one shared list window in step with an ordered dictionary. Each call to setMetadataInfo()
 * stores the dictionary and rebuilds the list from its parallel keys and values, with rowText()
 * forming the text. rows() reads that text back from the list items, so it reports what is
 * displayed, not the dictionary.
 */
#include "Views/Palettes/ODMetadataListPalette.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

namespace {

// The QPointer turns null when the palette is deleted, so the next sharedInstance() call makes a
// new one.
QPointer<ODMetadataListPalette>& metadataPaletteInstance() {
  static QPointer<ODMetadataListPalette> palette;
  return palette;
}

}  // namespace

ODMetadataListPalette* ODMetadataListPalette::sharedInstance() {
  if (!metadataPaletteInstance()) metadataPaletteInstance() = new ODMetadataListPalette;
  return metadataPaletteInstance();
}

ODMetadataListPalette* ODMetadataListPalette::sharedInstanceIfExists() { return metadataPaletteInstance(); }

ODMetadataListPalette::ODMetadataListPalette() : ODPalette("ODMetadataListPalette"), list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("ODMetadataListPalette"));
  setWindowTitle(QString::fromStdString(getLocalizedString("Metadata")));
  if (!testAttribute(Qt::WA_Resized)) resize(300, 260);
  list_->setAccessibleName(QString::fromStdString(getLocalizedString("Metadata")));
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setWordWrap(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(list_);
}

QString ODMetadataListPalette::rowText(const std::string& name, const PropertyValue& value) {
  // A string is used as it is, null gives an empty text and other values use description(), so 3
  // under "Rating" gives "Rating: 3".
  const std::string* text = value.asString();
  return QString::fromStdString(name) + QStringLiteral(": ") +
         QString::fromStdString(text ? *text : value.isNull() ? std::string() : value.description());
}

void ODMetadataListPalette::setMetadataInfo(const std::shared_ptr<ODOrderedDictionary>& info) {
  info_ = info;
  // Clearing comes before the null check so that nullptr leaves an empty list.
  list_->clear();
  if (!info_) return;
  const std::vector<std::string>& keys = info_->allKeys();
  const std::vector<PropertyValue>& values = info_->allValues();
  for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
    // Passing list_ appends the item and gives the list ownership of it.
    auto* item = new QListWidgetItem(rowText(keys[i], values[i]), list_);
    item->setToolTip(item->text());
  }
}

QStringList ODMetadataListPalette::rows() const {
  QStringList out;
  for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->text();
  return out;
}

}  // namespace od
