#include "Backend/Formats/Native/PackageObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Backend/Shared/ImageRecord/ODSelectionRegion.h"
#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

constexpr std::size_t kPaletteBytes = sizeof(RGBColor) * kPaletteEntries;
static_assert(kPaletteBytes == 1536);

UInt16 component(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 65535;
  return static_cast<UInt16>(std::lround(v * 65535.0));
}

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

/// A Pascal-string Handle of at most 255 bytes of the text; null for an empty text or
/// when memory is short.
Handle pascalHandle(const std::string& text) {
  if (text.empty()) return nullptr;
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  Handle h = NewHandle(Size(n + 1));
  if (!h) return nullptr;
  (*h)[0] = char(n);
  std::memcpy(*h + 1, text.data(), n);
  return h;
}

/// The text of a Pascal-string Handle, never reading past the Handle's size.
std::string pascalText(Handle h) {
  if (!h || !*h) return {};
  const Size size = GetHandleSize(h);
  if (size < 1) return {};
  const std::size_t n = std::min<std::size_t>(static_cast<UInt8>((*h)[0]), std::size_t(size - 1));
  return std::string(*h + 1, n);
}

SInt32 clampedInt32(std::int64_t v) {
  return static_cast<SInt32>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

SInt16 truncatedInt16(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<SInt16>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

}  // namespace

std::shared_ptr<ArchivedColor> colorFromRGBColor(RGBColor c) {
  return ArchivedColor::colorWithCalibratedRed(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1.0);
}

RGBColor RGBColorFromArchivedColor(const ArchivedColor& color) {
  if (color.space == ArchivedColor::Space::calibratedWhite || color.space == ArchivedColor::Space::deviceWhite) {
    const UInt16 w = component(color.white);
    return RGBColor{w, w, w};
  }
  return RGBColor{component(color.red), component(color.green), component(color.blue)};
}

// ---- slices ----

std::shared_ptr<ODSliceObject> ODSliceObject::sliceFromSpec(const T_SliceRecS& spec) {
  auto s = std::make_shared<ODSliceObject>();
  const Rect& r = spec.FrameRect;
  s->frame = CGRectStandardize(CGRectMake(r.left, r.top, double(r.right) - r.left, double(r.bottom) - r.top));
  s->name = pascalText(spec.NameStr);
  s->url = pascalText(spec.URLStr);
  return s;
}

void ODSliceObject::fillSpec(T_SliceRecS* spec) const {
  if (!spec) return;
  const CGRect f = CGRectStandardize(frame);
  spec->FrameRect.left = truncatedInt16(f.origin.x);
  spec->FrameRect.top = truncatedInt16(f.origin.y);
  spec->FrameRect.right = truncatedInt16(f.origin.x + f.size.width);
  spec->FrameRect.bottom = truncatedInt16(f.origin.y + f.size.height);
  freeHandleAndClearRef(&spec->NameStr);
  freeHandleAndClearRef(&spec->URLStr);
  spec->URLStr = pascalHandle(url);
  spec->NameStr = pascalHandle(name);
}

void ODSliceObject::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(
      ArchivedGeometryValue::rectValue(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height), "frame");
  coder.encodeValueObject(url, "url");
  coder.encodeValueObject(name, "name");
}

std::shared_ptr<ArchivableObject> ODSliceObject::decode(KeyedUnarchiver& coder) {
  auto s = std::make_shared<ODSliceObject>();
  if (auto r = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject("frame")))
    s->frame = CGRectMake(r->x, r->y, r->width, r->height);
  s->url = coder.decodeString("url");
  s->name = coder.decodeString("name");
  return s;
}

// ---- paths ----

std::shared_ptr<ODPhotoShopPathObject> ODPhotoShopPathObject::pathFromSpec(const T_PSResPathRecS& spec) {
  auto p = std::make_shared<ODPhotoShopPathObject>();
  p->name = pascalText(spec.NameHdl);
  if (spec.DataHdl && *spec.DataHdl && spec.DataLen > 0) {
    const Size n = std::min<Size>(spec.DataLen, GetHandleSize(spec.DataHdl));
    p->data.assign(*spec.DataHdl, *spec.DataHdl + n);
  }
  p->resIndex = spec.ResIndex;
  return p;
}

void ODPhotoShopPathObject::fillSpec(T_PSResPathRecS* spec) const {
  if (!spec) return;
  freeHandleAndClearRef(&spec->NameHdl);
  freeHandleAndClearRef(&spec->DataHdl);
  spec->NameHdl = pascalHandle(name);
  if (!data.empty() && data.size() <= std::size_t(INT32_MAX)) {
    spec->DataHdl = NewHandle(Size(data.size()));
    if (spec->DataHdl) {
      std::memcpy(*spec->DataHdl, data.data(), data.size());
      spec->DataLen = SInt32(data.size());
    }
  }
  spec->ResIndex = clampedInt32(resIndex);
}

void ODPhotoShopPathObject::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeValueObject(name, "name");
  coder.encodeValueObject(PropertyValue::Data(data), "data");
  coder.encodeInteger(resIndex, "resIndex");
}

std::shared_ptr<ArchivableObject> ODPhotoShopPathObject::decode(KeyedUnarchiver& coder) {
  auto p = std::make_shared<ODPhotoShopPathObject>();
  p->name = coder.decodeString("name");
  p->data = coder.decodeBytes("data");
  p->resIndex = coder.decodeInteger("resIndex");
  return p;
}

// ---- frames ----

ODFrameObject::~ODFrameObject() {
  if (ownsPalette_) freeSizedBlock(&frameRec_.FramePalettePtr);
}

std::shared_ptr<ODFrameObject> ODFrameObject::frameFromSpec(const T_FrameRecS& spec) {
  auto f = std::make_shared<ODFrameObject>();
  std::memcpy(&f->frameRec_, &spec, sizeof spec);
  return f;
}

void ODFrameObject::fillSpec(T_FrameRecS* spec) {
  if (!spec) return;
  std::memcpy(spec, &frameRec_, sizeof *spec);
  ownsPalette_ = false;
}

void ODFrameObject::encodeWithCoder(KeyedArchiver& coder) const {
  const T_FrameRecS& f = frameRec_;
  coder.encodeInteger(f.FrameRect.left, "FrameRect.left");
  coder.encodeInteger(f.FrameRect.right, "FrameRect.right");
  coder.encodeInteger(f.FrameRect.top, "FrameRect.top");
  coder.encodeInteger(f.FrameRect.bottom, "FrameRect.bottom");
  coder.encodeInteger(f.FrameBitsProPixel, "FrameBitsProPixel");
  if (f.FramePalettePtr) {
    std::vector<std::shared_ptr<const ArchivableObject>> colours;
    for (int i = 0; i < kPaletteEntries; ++i) colours.push_back(colorFromRGBColor(f.FramePalettePtr[i]));
    coder.encodeObjectArray(colours, "FramePalettePtr");
  }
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
  auto object = std::make_shared<ODFrameObject>();
  T_FrameRecS& f = object->frameRec_;
  auto i32 = [&](const char* key) { return clampedInt32(coder.decodeInteger(key)); };
  f.FrameRect = {i32("FrameRect.left"), i32("FrameRect.top"), i32("FrameRect.right"), i32("FrameRect.bottom")};
  f.FrameBitsProPixel = i32("FrameBitsProPixel");
  if (coder.containsValueForKey("FramePalettePtr")) {
    auto colours = coder.decodeObjectArray("FramePalettePtr", kPaletteEntries);
    if (colours) {
      f.FramePalettePtr = static_cast<RGBColor*>(allocateSizedBlock(kPaletteBytes));
      object->ownsPalette_ = f.FramePalettePtr != nullptr;
      for (std::size_t i = 0; f.FramePalettePtr && i < colours->size(); ++i)
        if (auto c = std::dynamic_pointer_cast<ArchivedColor>((*colours)[i]))
          f.FramePalettePtr[i] = RGBColorFromArchivedColor(*c);
    }
  }
  f.FrameCustomColorTable = coder.decodeBool("FrameCustomColorTable");
  f.Gueltig = coder.decodeBool("Gueltig");
  f.DelayZeit = i32("DelayZeit");
  f.UserInput = coder.decodeBool("UserInput");
  f.FrameTransparentAktiv = coder.decodeBool("FrameTransparentAktiv");
  f.FrameTransparentIndex = i32("FrameTransparentIndex");
  if (auto c = std::dynamic_pointer_cast<ArchivedColor>(coder.decodeObject("FrameTransparentRGB")))
    f.FrameTransparentRGB = RGBColorFromArchivedColor(*c);
  f.DisposalMethod = i32("DisposalMethod");
  f.OrgFrameRect = {i32("OrgFrameRect.left"), i32("OrgFrameRect.top"), i32("OrgFrameRect.right"),
                    i32("OrgFrameRect.bottom")};
  return object;
}

// ---- layers ----

void ArchivedBitmapLayer::encodeWithCoder(KeyedArchiver& coder) const {
  if (!layer) return;
  const ODBitmapLayer& l = *layer;
  coder.encodeValueObject(l.name(), "name");
  coder.encodeDouble(l.opacity(), "opacity");
  coder.encodeInteger(l.blendMode(), "blendMode");
  coder.encodeBool(l.visible(), "visible");
  coder.encodeObject(ArchivedGeometryValue::pointValue(l.position().x, l.position().y), "position");
  coder.encodeObject(ArchivedGeometryValue::pointValue(l.anchorPoint().x, l.anchorPoint().y), "anchorPoint");
  coder.encodeDouble(l.angle(), "angle");
  coder.encodeObject(ArchivedGeometryValue::sizeValue(l.scale().width, l.scale().height), "scale");
}

std::shared_ptr<ArchivableObject> ArchivedBitmapLayer::decode(KeyedUnarchiver& coder) {
  auto layer = std::make_shared<ODBitmapLayer>();
  layer->setName(coder.decodeString("name"));
  layer->setOpacity(std::clamp(finiteOrZero(coder.decodeDouble("opacity")), 0.0, 1.0));
  layer->setBlendMode(clampedInt32(coder.decodeInteger("blendMode")));
  layer->setVisible(coder.decodeBool("visible"));
  auto point = [&](const char* key) {
    auto v = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject(key));
    return v ? CGPoint{v->x, v->y} : CGPoint{};
  };
  layer->setPosition(point("position"));
  layer->setAnchorPoint(point("anchorPoint"));
  layer->setAngle(finiteOrZero(coder.decodeDouble("angle")));
  auto scale = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject("scale"));
  layer->setScale(scale ? CGSize{scale->width, scale->height} : CGSize{1, 1});
  return std::make_shared<ArchivedBitmapLayer>(std::move(layer));
}

void registerNativeArchiveClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    KeyedUnarchiver::registerClass("ODSliceObject", &ODSliceObject::decode);
    KeyedUnarchiver::registerClass("ODPhotoShopPathObject", &ODPhotoShopPathObject::decode);
    KeyedUnarchiver::registerClass("ODFrameObject", &ODFrameObject::decode);
    KeyedUnarchiver::registerClass("ODBitmapLayer", &ArchivedBitmapLayer::decode);
    ODText::registerArchiveClass();
    ODSelectionRegion::registerArchiveClass();
  });
}

}  // namespace od
