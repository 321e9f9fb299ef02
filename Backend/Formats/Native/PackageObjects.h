// The object forms in which the native document archive keeps the fixed-layout parts
// of an image record and the layers: slices, Photoshop paths, film frames and the
// layers' settings (their pixels travel as PNG members), and the colours of the record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {

/// A colour of 16-bit components as an archived calibrated RGB colour, and back
/// (components rounded to the nearest 16-bit value and clamped).
std::shared_ptr<ArchivedColor> colorFromRGBColor(RGBColor c);
RGBColor RGBColorFromArchivedColor(const ArchivedColor& color);

/// One slice ("ODSliceObject": "frame" rectangle value, "url", "name").
class ODSliceObject : public ArchivableObject {
 public:
  CGRect frame{};
  std::string url;
  std::string name;

  /// frame is the record's rectangle (left, top as origin) with a positive size.
  static std::shared_ptr<ODSliceObject> sliceFromSpec(const T_SliceRecS& spec);
  /// Disposes the record's strings and stores frame, url and name (each as a Pascal
  /// string of at most 255 bytes; an empty text leaves its Handle null).
  void fillSpec(T_SliceRecS* spec) const;

  std::vector<std::string> archiveClassNames() const override { return {"ODSliceObject", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};

/// One Photoshop path ("ODPhotoShopPathObject": "name", "data", "resIndex").
class ODPhotoShopPathObject : public ArchivableObject {
 public:
  std::string name;
  std::vector<UInt8> data;
  std::int64_t resIndex = 0;

  static std::shared_ptr<ODPhotoShopPathObject> pathFromSpec(const T_PSResPathRecS& spec);
  void fillSpec(T_PSResPathRecS* spec) const;

  std::vector<std::string> archiveClassNames() const override { return {"ODPhotoShopPathObject", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};

/// One film frame ("ODFrameObject"): a byte copy of the frame record. It owns none of
/// the record's pointers, except a palette block it decoded, which passes to the
/// frame table with fillSpec.
class ODFrameObject : public ArchivableObject {
 public:
  ODFrameObject() = default;
  ~ODFrameObject() override;
  ODFrameObject(const ODFrameObject&) = delete;
  ODFrameObject& operator=(const ODFrameObject&) = delete;

  static std::shared_ptr<ODFrameObject> frameFromSpec(const T_FrameRecS& spec);
  /// Copies the held record over spec; a decoded palette now belongs to spec.
  void fillSpec(T_FrameRecS* spec);
  const T_FrameRecS& frameRec() const { return frameRec_; }

  std::vector<std::string> archiveClassNames() const override { return {"ODFrameObject", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  T_FrameRecS frameRec_{};
  bool ownsPalette_ = false;
};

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

/// Makes the keyed unarchiver know the classes of the native document archive (once).
void registerNativeArchiveClasses();

}  // namespace od
