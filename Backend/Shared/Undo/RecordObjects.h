// Object forms of the image record's fixed-layout sub-records, so that keyed archives
// (the native layered document package) can hold them: ODSliceObject for a slice,
// ODPhotoShopPathObject for an embedded Photoshop path and ODFrameObject for a film
// frame. Each converts from a record (sliceFromSpec, pathFromSpec, frameFromSpec), into
// a record (fillSpec) and to and from a keyed archive.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {

/// Registers the three classes (and "NSValue" rectangles) with the unarchiver; safe
/// to call more than once.
void registerRecordObjectClasses();

/// A colour of an archive from a 16-bit-per-channel colour, and back (rounded).
std::shared_ptr<ArchivedColor> colorFromRGBColor(const RGBColor& color);
RGBColor RGBColorOfColor(const ArchivedColor& color);

/// A rectangle archived as an "NSValue" ("NS.rectval" text "{{x, y}, {w, h}}").
class ArchivedRectValue : public ArchivableObject {
 public:
  CGRect rect{};
  std::vector<std::string> archiveClassNames() const override { return {"NSValue", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};

class ODSliceObject : public ArchivableObject {
 public:
  /// frame from the record's rectangle (normalised to a positive size); name and url
  /// from the Pascal strings of NameStr and URLStr when set.
  static std::shared_ptr<ODSliceObject> sliceFromSpec(const T_SliceRecS& slice);
  /// FrameRect from frame (coordinates truncated to 16 bits); the old Handles are
  /// disposed of; a non-empty name and url become new UTF-8 Pascal string Handles.
  void fillSpec(T_SliceRecS* slice) const;

  CGRect frame() const;
  void setFrame(CGRect frame);
  std::string url() const;
  void setUrl(std::string url);
  std::string name() const;
  void setName(std::string name);

  std::vector<std::string> archiveClassNames() const override { return {"ODSliceObject", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  mutable std::mutex mutex_;
  CGRect frame_{};
  std::string url_;
  std::string name_;
};

class ODPhotoShopPathObject : public ArchivableObject {
 public:
  static std::shared_ptr<ODPhotoShopPathObject> pathFromSpec(const T_PSResPathRecS& path);
  /// Disposes of the old Handles; a non-empty name and data become new Handles (DataLen
  /// set once the data Handle exists); ResIndex from resIndex.
  void fillSpec(T_PSResPathRecS* path) const;

  std::string name() const;
  void setName(std::string name);
  std::vector<std::uint8_t> data() const;
  void setData(std::vector<std::uint8_t> data);
  std::int64_t resIndex() const;
  void setResIndex(std::int64_t index);

  std::vector<std::string> archiveClassNames() const override { return {"ODPhotoShopPathObject", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  mutable std::mutex mutex_;
  std::string name_;
  std::vector<std::uint8_t> data_;
  std::int64_t resIndex_ = 0;
};

/// Holds one frame record inline. It owns none of the record's pointers: they belong
/// to the frame table the record is copied into (a palette decoded from an archive
/// passes to that table with fillSpec).
class ODFrameObject : public ArchivableObject {
 public:
  static std::shared_ptr<ODFrameObject> frameFromSpec(const T_FrameRecS& frame);
  /// Copies the held record over the given one, byte for byte.
  void fillSpec(T_FrameRecS* frame) const;
  const T_FrameRecS& frameRec() const { return frameRec_; }

  std::vector<std::string> archiveClassNames() const override { return {"ODFrameObject", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  /// Allocates a 1536-byte palette block when "FramePalettePtr" is present; context
  /// and world pointers stay null.
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  T_FrameRecS frameRec_{};
};

}  // namespace od
