/*
 * Converts slice, Photoshop path and frame records between their Carbon form (Rect, Handle, raw
 * struct) and objects that a keyed archive can store. The usual round trip is a FromSpec factory,
 * encodeWithCoder, decode, then fillSpec, which writes the values back into a record. Each factory
 * first registers the three classes with KeyedUnarchiver, so that archived class names can be
 * resolved to their decode functions. Slice and path objects guard their fields with mutex_, while
 * the frame object keeps a whole T_FrameRecS and copies it as a block.
 */
#include "Backend/Shared/Undo/RecordObjects.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

/// The text of a Pascal string Handle (its length byte checked against the Handle).
std::string stringOfPascalHandle(Handle h) {
  if (!h || !*h) return {};
  const Size size = GetHandleSize(h);
  if (size < 1) return {};
  Str255 buffer{};
  // The length byte is read as unsigned so that lengths above 127 don't turn negative, and it is
  // capped by the bytes that follow it. With a 5-byte Handle whose length byte says 200, n becomes
  // 4. As n can't exceed 255, the copy also fits the Str255.
  const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>((*h)[0]), std::size_t(size - 1));
  buffer[0] = static_cast<unsigned char>(n);
  std::memcpy(buffer + 1, *h + 1, n);
  return stringWithPascalString(buffer);
}

/// A new Handle of a UTF-8 Pascal string (length byte, then the bytes). Text longer
/// than 255 bytes is cut at the last whole character that fits: a Pascal string cannot
/// say more, and a cut inside a character would leave invalid UTF-8 behind.
Handle newPascalStringHandle(const std::string& text) {
  const std::size_t n = utf8PrefixLength(text, 255);
  // One byte more than the text, for the length byte, so empty text still gives a valid one-byte
  // Handle. The caller owns the result, which is null if the allocation fails.
  Handle h = NewHandle(Size(n + 1));
  if (!h) return nullptr;
  (*h)[0] = static_cast<char>(n);
  std::memcpy(*h + 1, text.data(), n);
  return h;
}

SInt16 truncateToInt16(double v) {
  // Only NaN differs from itself. It would slip past both range checks below, so it is turned into
  // 0 here.
  if (!(v == v)) return 0;
  if (v <= std::numeric_limits<SInt16>::min()) return std::numeric_limits<SInt16>::min();
  if (v >= std::numeric_limits<SInt16>::max()) return std::numeric_limits<SInt16>::max();
  return static_cast<SInt16>(v);
}

// A Rect with swapped edges gives a negative size, which CGRectStandardize turns round: left 50
// and right 10 make width -40, then x 10 and width 40.
CGRect cgRectFromQDRect(const Rect& r) {
  return CGRectStandardize(CGRectMake(r.left, r.top, double(r.right) - r.left, double(r.bottom) - r.top));
}

// Rect lists its fields as top, left, bottom, right, hence y before x. Right and bottom are
// truncated from the summed edge, not from the size alone: x 1.5 with width 2.5 gives left 1 and
// right 4.
Rect qdRectFromCGRect(CGRect c) {
  return Rect{truncateToInt16(c.origin.y), truncateToInt16(c.origin.x), truncateToInt16(c.origin.y + c.size.height),
              truncateToInt16(c.origin.x + c.size.width)};
}

// The constructor does the registering, so creating one instance is enough. The strings are the
// class names looked up when an archive is read; changing one would stop existing archives that
// carry it from resolving.
struct Registration {
  Registration() {
    KeyedUnarchiver::registerClass("ODSliceObject", ODSliceObject::decode);
    KeyedUnarchiver::registerClass("ODPhotoShopPathObject", ODPhotoShopPathObject::decode);
    KeyedUnarchiver::registerClass("ODFrameObject", ODFrameObject::decode);
  }
};

}  // namespace

// A function-local static is built on the first call only, even when several threads arrive
// together, so repeated calls from the factories cost almost nothing.
void registerRecordObjectClasses() { static Registration once; }

// Maps 0..65535 to 0.0..1.0 with full opacity. RGBColorOfColor rounds to the nearest step, so a
// channel survives the round trip unchanged.
std::shared_ptr<ArchivedColor> colorFromRGBColor(const RGBColor& c) {
  return ArchivedColor::colorWithCalibratedRed(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1.0);
}

// Alpha is dropped, since RGBColor has no place for it. Channels are clamped to 0..1 before
// scaling, so 1.2 gives 65535 instead of overflowing UInt16, and 0.5 gives 32768.
RGBColor RGBColorOfColor(const ArchivedColor& color) {
  auto channel = [](double v) {
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    return UInt16(std::lround(v * 65535.0));
  };
  // White colors carry their value in a single component, which is repeated for red, green and
  // blue. Any other space is read through its red, green and blue fields.
  if (color.space == ArchivedColor::Space::calibratedWhite || color.space == ArchivedColor::Space::deviceWhite)
    return RGBColor{channel(color.white), channel(color.white), channel(color.white)};
  return RGBColor{channel(color.red), channel(color.green), channel(color.blue)};
}

// ---- Slices -------------------------------------------------------------------------------

std::shared_ptr<ODSliceObject> ODSliceObject::sliceFromSpec(const T_SliceRecS& slice) {
  registerRecordObjectClasses();
  auto o = std::make_shared<ODSliceObject>();
  o->setFrame(cgRectFromQDRect(slice.FrameRect));
  if (slice.NameStr) o->setName(stringOfPascalHandle(slice.NameStr));
  if (slice.URLStr) o->setUrl(stringOfPascalHandle(slice.URLStr));
  return o;
}

// The record's old Handles are freed before new ones are stored, so on entry both fields must be
// null or hold Handles the record owns. The lock is held throughout, so frame, URL and name come
// from the same state. An empty string gets no new Handle.
void ODSliceObject::fillSpec(T_SliceRecS* slice) const {
  if (!slice) return;
  std::lock_guard lock(mutex_);
  slice->FrameRect = qdRectFromCGRect(frame_);
  freeHandleAndClearRef(&slice->NameStr);
  freeHandleAndClearRef(&slice->URLStr);
  if (!url_.empty()) slice->URLStr = newPascalStringHandle(url_);
  if (!name_.empty()) slice->NameStr = newPascalStringHandle(name_);
}

CGRect ODSliceObject::frame() const {
  std::lock_guard lock(mutex_);
  return frame_;
}
void ODSliceObject::setFrame(CGRect frame) {
  std::lock_guard lock(mutex_);
  frame_ = frame;
}
std::string ODSliceObject::url() const {
  std::lock_guard lock(mutex_);
  return url_;
}
void ODSliceObject::setUrl(std::string url) {
  std::lock_guard lock(mutex_);
  url_ = std::move(url);
}
std::string ODSliceObject::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}
void ODSliceObject::setName(std::string name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

// Goes through the getters, each of which takes the lock for itself, so this method doesn't hold
// it. The keys must match those in decode.
void ODSliceObject::encodeWithCoder(KeyedArchiver& coder) const {
  const CGRect f = frame();
  coder.encodeObject(ArchivedGeometryValue::rectValue(f.origin.x, f.origin.y, f.size.width, f.size.height), "frame");
  coder.encodeValueObject(PropertyValue(url()), "url");
  coder.encodeValueObject(PropertyValue(name()), "name");
}

std::shared_ptr<ArchivableObject> ODSliceObject::decode(KeyedUnarchiver& coder) {
  auto o = std::make_shared<ODSliceObject>();
  // A missing frame, or one of another type, makes the cast yield null and leaves frame_ at its
  // initial value. The fields are written without the lock because no other thread can see the new
  // object yet.
  if (auto v = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject("frame")))
    o->frame_ = CGRectMake(v->x, v->y, v->width, v->height);
  o->url_ = coder.decodeString("url");
  o->name_ = coder.decodeString("name");
  return o;
}

// ---- Photoshop paths ----------------------------------------------------------------------

std::shared_ptr<ODPhotoShopPathObject> ODPhotoShopPathObject::pathFromSpec(const T_PSResPathRecS& path) {
  registerRecordObjectClasses();
  auto o = std::make_shared<ODPhotoShopPathObject>();
  if (path.NameHdl) o->setName(stringOfPascalHandle(path.NameHdl));
  if (path.DataHdl && *path.DataHdl && path.DataLen > 0) {
    // Never read past the Handle, whatever DataLen claims.
    const std::size_t n = std::min<std::size_t>(std::size_t(path.DataLen), std::size_t(GetHandleSize(path.DataHdl)));
    const auto* p = reinterpret_cast<const std::uint8_t*>(*path.DataHdl);
    o->setData(std::vector<std::uint8_t>(p, p + n));
  }
  o->setResIndex(path.ResIndex);
  return o;
}

// NameHdl and DataHdl must be null or owned by the record on entry, as both are freed before being
// replaced.
void ODPhotoShopPathObject::fillSpec(T_PSResPathRecS* path) const {
  if (!path) return;
  std::lock_guard lock(mutex_);
  freeHandleAndClearRef(&path->NameHdl);
  freeHandleAndClearRef(&path->DataHdl);
  if (!name_.empty()) path->NameHdl = newPascalStringHandle(name_);
  // DataLen is an SInt32, so data too long for it is not written at all. DataHdl and DataLen are
  // set together, only once the allocation has succeeded and the bytes are copied.
  if (!data_.empty() && data_.size() <= std::size_t(std::numeric_limits<SInt32>::max())) {
    if (Handle h = NewHandle(Size(data_.size()))) {
      std::memcpy(*h, data_.data(), data_.size());
      path->DataHdl = h;
      path->DataLen = SInt32(data_.size());
    }
  }
  // The index is held as 64 bits in the object and archive, but narrowed to 32 bits for the
  // record.
  path->ResIndex = SInt32(resIndex_);
}

std::string ODPhotoShopPathObject::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}
void ODPhotoShopPathObject::setName(std::string name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}
std::vector<std::uint8_t> ODPhotoShopPathObject::data() const {
  std::lock_guard lock(mutex_);
  return data_;
}
void ODPhotoShopPathObject::setData(std::vector<std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  data_ = std::move(data);
}
std::int64_t ODPhotoShopPathObject::resIndex() const {
  std::lock_guard lock(mutex_);
  return resIndex_;
}
void ODPhotoShopPathObject::setResIndex(std::int64_t index) {
  std::lock_guard lock(mutex_);
  resIndex_ = index;
}

void ODPhotoShopPathObject::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeValueObject(PropertyValue(name()), "name");
  coder.encodeValueObject(PropertyValue(PropertyValue::Data(data())), "data");
  coder.encodeInteger(resIndex(), "resIndex");
}

std::shared_ptr<ArchivableObject> ODPhotoShopPathObject::decode(KeyedUnarchiver& coder) {
  auto o = std::make_shared<ODPhotoShopPathObject>();
  o->name_ = coder.decodeString("name");
  // The bytes are taken only if the key exists and holds a data value; otherwise data_ stays as
  // constructed.
  if (auto v = coder.decodeValueObject("data"))
    if (const PropertyValue::Data* d = v->asData()) o->data_ = *d;
  o->resIndex_ = coder.decodeInteger("resIndex");
  return o;
}

// ---- Frames -------------------------------------------------------------------------------

std::shared_ptr<ODFrameObject> ODFrameObject::frameFromSpec(const T_FrameRecS& frame) {
  registerRecordObjectClasses();
  auto o = std::make_shared<ODFrameObject>();
  std::memcpy(static_cast<void*>(&o->frameRec_), &frame, sizeof(T_FrameRecS));
  return o;
}

void ODFrameObject::fillSpec(T_FrameRecS* frame) const {
  if (frame) std::memcpy(static_cast<void*>(frame), &frameRec_, sizeof(T_FrameRecS));
}

void ODFrameObject::encodeWithCoder(KeyedArchiver& coder) const {
  const T_FrameRecS& f = frameRec_;
  coder.encodeInteger(f.FrameRect.left, "FrameRect.left");
  coder.encodeInteger(f.FrameRect.right, "FrameRect.right");
  coder.encodeInteger(f.FrameRect.top, "FrameRect.top");
  coder.encodeInteger(f.FrameRect.bottom, "FrameRect.bottom");
  coder.encodeInteger(f.FrameBitsProPixel, "FrameBitsProPixel");
  if (f.FramePalettePtr) {
    std::vector<std::shared_ptr<const ArchivableObject>> colors;
    // The entry count comes from the size of the block, so the palette must come from the
    // sized-block allocator. A 60-byte block holds 10 six-byte RGBColor entries, and the count is
    // also capped at kPaletteEntries. Without a palette the key is left out, and decode then
    // allocates none.
    const std::uint64_t size = getSizedBlockSize(f.FramePalettePtr);
    const std::size_t count = std::min<std::size_t>(kPaletteEntries, size / sizeof(RGBColor));
    for (std::size_t i = 0; i < count; ++i) colors.push_back(colorFromRGBColor(f.FramePalettePtr[i]));
    coder.encodeObjectArray(colors, "FramePalettePtr");
  }
  // Flags are reduced to true or false, so a stored 2 comes back as 1.
  coder.encodeBool(f.FrameCustomColorTable != 0, "FrameCustomColorTable");
  coder.encodeBool(f.Gueltig != 0, "Gueltig");
  coder.encodeInteger(f.DelayZeit, "DelayZeit");
  coder.encodeBool(f.UserInput != 0, "UserInput");
  coder.encodeBool(f.FrameTransparentAktiv != 0, "FrameTransparentAktiv");
  coder.encodeInteger(f.FrameTransparentIndex, "FrameTransparentIndex");
  coder.encodeObject(colorFromRGBColor(f.FrameTransparentRGB), "FrameTransparentRGB");
  coder.encodeInteger(f.DisposalMethod, "DisposalMethod");
  coder.encodeInteger(f.OrgFrameRect.left, "OrgFrameRect.left");
  coder.encodeInteger(f.OrgFrameRect.right, "OrgFrameRect.right");
  coder.encodeInteger(f.OrgFrameRect.top, "OrgFrameRect.top");
  coder.encodeInteger(f.OrgFrameRect.bottom, "OrgFrameRect.bottom");
}

std::shared_ptr<ArchivableObject> ODFrameObject::decode(KeyedUnarchiver& coder) {
  auto o = std::make_shared<ODFrameObject>();
  T_FrameRecS& f = o->frameRec_;
  auto i32 = [&](const char* key) { return SInt32(coder.decodeInteger(key)); };
  f.FrameRect.left = i32("FrameRect.left");
  f.FrameRect.right = i32("FrameRect.right");
  f.FrameRect.top = i32("FrameRect.top");
  f.FrameRect.bottom = i32("FrameRect.bottom");
  f.FrameBitsProPixel = i32("FrameBitsProPixel");
  if (auto colors = coder.decodeObjectArray("FramePalettePtr")) {
    // Room is made for kPaletteEntries colors however few the archive holds. The loop stops at the
    // shorter of the two counts and skips elements that aren't colors, so later colors keep their
    // index. If the allocation fails, the palette is skipped and the other fields are still read.
    f.FramePalettePtr = static_cast<RGBColor*>(allocateSizedBlock(sizeof(RGBColor) * kPaletteEntries));
    if (f.FramePalettePtr) {
      const std::size_t n = std::min<std::size_t>(colors->size(), kPaletteEntries);
      for (std::size_t i = 0; i < n; ++i)
        if (auto c = std::dynamic_pointer_cast<ArchivedColor>((*colors)[i])) f.FramePalettePtr[i] = RGBColorOfColor(*c);
    }
  }
  f.FrameCustomColorTable = coder.decodeBool("FrameCustomColorTable");
  f.Gueltig = coder.decodeBool("Gueltig");
  f.DelayZeit = i32("DelayZeit");
  f.UserInput = coder.decodeBool("UserInput");
  f.FrameTransparentAktiv = coder.decodeBool("FrameTransparentAktiv");
  f.FrameTransparentIndex = i32("FrameTransparentIndex");
  if (auto c = std::dynamic_pointer_cast<ArchivedColor>(coder.decodeObject("FrameTransparentRGB")))
    f.FrameTransparentRGB = RGBColorOfColor(*c);
  f.DisposalMethod = i32("DisposalMethod");
  f.OrgFrameRect.left = i32("OrgFrameRect.left");
  f.OrgFrameRect.right = i32("OrgFrameRect.right");
  f.OrgFrameRect.top = i32("OrgFrameRect.top");
  f.OrgFrameRect.bottom = i32("OrgFrameRect.bottom");
  return o;
}

}  // namespace od
