// The floating palette of the slide show's current slide: its metadata as "name: value"
// rows, in the order the slide-show metadata list gives them.
#pragma once

#include <QPointer>
#include <QStringList>
#include <memory>

#include "Platform/Foundation/OrderedDictionary.h"
#include "Views/Palettes/ODPalette.h"

class QListWidget;

namespace od {

class ODMetadataListPalette : public ODPalette {
  Q_OBJECT

 public:
  static ODMetadataListPalette* sharedInstance();
  static ODMetadataListPalette* sharedInstanceIfExists();
  ODMetadataListPalette();

  /// The information shown; nullptr empties the palette.
  void setMetadataInfo(const std::shared_ptr<ODOrderedDictionary>& info);
  const std::shared_ptr<ODOrderedDictionary>& metadataInfo() const { return info_; }
  /// The rows as they stand.
  QStringList rows() const;
  /// One row of the list: the name, and the value's text after it.
  static QString rowText(const std::string& name, const PropertyValue& value);

 private:
  QListWidget* list_;
  std::shared_ptr<ODOrderedDictionary> info_;
};

}  // namespace od
