// The object forms in which the native document archive keeps the layers' settings
// (their pixels travel as PNG members) and the selection region. Slices, paths and
// film frames use the record objects of the undo store (RecordObjects.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {

/// A layer's settings as archived ("ODBitmapLayer": "name", "opacity", "blendMode",
/// "visible", "position", "anchorPoint", "angle", "scale"); no pixels.
class ArchivedBitmapLayer : public ArchivableObject {
 public:
  explicit ArchivedBitmapLayer(std::shared_ptr<ODBitmapLayer> layer) : layer(std::move(layer)) {}
  std::shared_ptr<ODBitmapLayer> layer;

  std::vector<std::string> archiveClassNames() const override { return {"ODBitmapLayer", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};

/// A selection region as archived ("ODSelectionRegion": "bounds", a rectangle value,
/// and "runs", an array of rectangle values, one for each run of selected pixels in a
/// row). Decoding refuses more runs than kMaxRuns.
class ArchivedSelectionRegion : public ArchivableObject {
 public:
  static constexpr std::size_t kMaxRuns = std::size_t(1) << 20;
  explicit ArchivedSelectionRegion(std::shared_ptr<ODSelectionRegion> region) : region(std::move(region)) {}
  std::shared_ptr<ODSelectionRegion> region;

  std::vector<std::string> archiveClassNames() const override { return {"ODSelectionRegion", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};

/// Makes the keyed unarchiver know the classes of the native document archive (once).
void registerNativeArchiveClasses();

}  // namespace od
