#include "Backend/Formats/TIFF/PhotoshopResources.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "Backend/Formats/TIFF/TIFFTagsMetadataHooks.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/ByteReader.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

/// One image resource as the walk meets it.
struct ImageResource {
  SInt16 id;
  const UInt8* name;  // the Pascal name's characters
  SInt64 nameLength;
  const UInt8* data;
  SInt64 size;
};

/// Walks the records of a block and hands each to visit; stops at the first record
/// without "8BIM", with a negative size or with data reaching past the block.
void walkImageResources(const UInt8* bytes, SInt64 length, const std::function<void(const ImageResource&)>& visit) {
  if (!bytes || length <= 0) return;
  ByteReader r(bytes, size_t(length));
  while (r.position() < r.size()) {
    const UInt32 signature = r.u32be();
    ImageResource res{};
    res.id = r.s16be();
    const SInt64 n = r.u8();
    if (!r.ok()) return;
    // The name is taken as far as it lies inside the block.
    res.name = r.current();
    res.nameLength = std::min<SInt64>(n, SInt64(r.remaining()));
    r.skip(UInt64(res.nameLength));
    if (n % 2 == 0) r.skip(1);  // length byte and name together are even
    SInt32 size = 0;
    if (r.ok() && !r.atEnd()) size = r.s32be();
    if (size < 0 || signature != 0x3842494D || !r.ok() || !r.has(UInt64(size))) return;
    res.data = r.current();
    res.size = size;
    visit(res);
    r.skip(UInt64(size));
    if (size % 2 != 0 && !r.atEnd()) r.skip(1);
  }
}

/// 16.16 fixed resolution and its unit: 1 pixels per inch, 2 pixels per centimetre.
bool resolutionInDPI(ByteReader& r, double* dpi) {
  const double value = double(r.u32be()) / 65536.0;
  const UInt16 unit = r.u16be();
  r.u16be();  // the unit the width or height is shown in
  if (!r.ok()) return false;
  if (unit == 1) *dpi = value;
  // The document keeps dots per inch: a per-centimetre value converts, it is not taken
  // as it stands.
  else if (unit == 2) *dpi = value * 2.54;
  else return false;
  return true;
}

Handle newHandleWithBytes(const UInt8* bytes, SInt64 count) {
  Handle h = NewHandle(Size(count));
  if (h && count > 0) std::memcpy(*h, bytes, size_t(count));
  return h;
}

}  // namespace

bool rebuiltImageResource(int id) {
  switch (id) {
    case 1005: case 1028: case 1033: case 1035: case 1036: case 1039: case 1058: case 1060: return true;
    default: return id >= 2000 && id <= 2999;
  }
}

void carryImageResources(ODBContextManager* context, const UInt8* bytes, SInt64 length, T_IPTCRecS** record) {
  const TIFFMetadataHooks& hooks = tiffMetadataHooks();
  if (!record || !hooks.addCarriedImageResource) return;
  walkImageResources(bytes, length, [&](const ImageResource& res) {
    if (rebuiltImageResource(res.id)) return;
    unsigned char name[256] = {};
    name[0] = UInt8(std::clamp<SInt64>(res.nameLength, 0, 255));
    if (name[0]) std::memcpy(name + 1, res.name, name[0]);
    hooks.addCarriedImageResource(context, SInt16(res.id), name, res.data, res.size, record);
  });
}

void parsePhotoshopImageResources(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes,
                                  SInt64 length, bool readIPTC, bool readICC, bool readXMP, bool readEXIF,
                                  SInt16 reportMode, const std::string& fileName) {
  if (!document) return;
  T_BildRecS* rec = document->bildPtr();
  const TIFFMetadataHooks& hooks = tiffMetadataHooks();
  walkImageResources(bytes, length, [&](const ImageResource& res) {
    switch (res.id) {
      case 1005: {
        ByteReader r(res.data, size_t(res.size));
        double h = 0, v = 0;
        if (resolutionInDPI(r, &h)) rec->Xdpi = h;
        if (resolutionInDPI(r, &v)) rec->Ydpi = v;
        return;
      }
      case 1028:
        if (readIPTC && hooks.parseIPTCDatasetsIntoRecord) {
          const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
          hooks.parseIPTCDatasetsIntoRecord(context, res.data, res.size, &rec->IPTCPtr, reportMode, fileName, 1, 0,
                                            p ? getParamIPTCResourceOverwriteKind(p) : 0);
        }
        return;
      case 1035:
        if (hooks.setIPTCURL) hooks.setIPTCURL(context, &rec->IPTCPtr, res.data, res.size);
        return;
      case 1039:
        if (readICC && !rec->ProfileValid && res.size > 0) {
          const std::string url = ODQSaveProfileDataToProfilesFolder(res.data, size_t(res.size));
          if (!url.empty()) {
            setDocumentProfileURL(document, url);
            rec->ProfileValid = 1;
          }
        }
        return;
      case 1058:
        if (readEXIF && res.size >= kSmallestPhotoshopEXIFResource && hooks.parseEXIFBlock)
          hooks.parseEXIFBlock(res.data, res.size, 0, false, 0, &rec->EXIFDataPtr);
        return;
      case 1060:
        if (readXMP && res.size >= kSmallestPhotoshopEXIFResource) {
          Handle h = newHandleWithBytes(res.data, res.size);
          if (!h) return;
          freeHandleAndClearRef(&rec->XMPHdl);
          rec->XMPHdl = h;
        }
        return;
      default:
        if (res.id >= 2000 && res.id <= 2999 && rec->PathAnz >= 0 && rec->PathAnz < kMaxPaths) {
          Handle name = NewHandle(Size(res.nameLength + 1));
          Handle data = newHandleWithBytes(res.data, res.size);
          if (!name || !data) {
            freeHandleAndClearRef(&name);
            freeHandleAndClearRef(&data);
            return;
          }
          (*name)[0] = char(res.nameLength);
          if (res.nameLength > 0) std::memcpy(*name + 1, res.name, size_t(res.nameLength));
          T_PSResPathRecS& path = rec->PathArr[rec->PathAnz++];
          path.NameHdl = name;
          path.DataHdl = data;
          path.DataLen = SInt32(res.size);
          path.ResIndex = res.id;
        }
        return;
    }
  });
}

void parsePhotoshopIPTCResources(ODBContextManager* context, const UInt8* bytes, SInt64 length,
                                 T_IPTCRecS** record) {
  if (!record) return;
  const TIFFMetadataHooks& hooks = tiffMetadataHooks();
  walkImageResources(bytes, length, [&](const ImageResource& res) {
    if (res.id == 1035 && hooks.setIPTCURL) hooks.setIPTCURL(context, record, res.data, res.size);
    if (res.id == 1028 && hooks.parseIPTCData) hooks.parseIPTCData(context, res.data, res.size, record);
  });
}

bool findPhotoshopResource(const UInt8* bytes, SInt64 length, SInt16 id, const UInt8** data, SInt64* size) {
  *data = nullptr;
  *size = 0;
  if (!bytes || length <= 0) return false;
  bool found = false;
  walkImageResources(bytes, length, [&](const ImageResource& res) {
    if (res.id != id || (found && res.size <= *size)) return;
    *data = res.data;
    *size = res.size;
    found = true;
  });
  return found;
}

// ---- Document data block ------------------------------------------------------------------

namespace {

constexpr char kDataBlockHeader[] = "Adobe Photoshop Document Data Block";  // 35 characters

/// Reads in the block's byte order.
struct OrderedReader {
  ByteReader r;
  bool le;
  UInt16 u16() { return r.u16(le); }
  UInt32 u32() { return r.u32(le); }
};

/// The transparency of the one layer of a layer-information block, into a new mask.
CGContextRef maskFromLayerInfo(ByteReader block, bool le, SInt64 width, SInt64 height) {
  OrderedReader o{block, le};
  if (o.u16() != 1) return nullptr;
  // The rectangle's fields are signed: a layer may stand partly outside the image. Rows
  // and columns come from their differences, which must be positive.
  const SInt64 top = SInt32(o.u32()), left = SInt32(o.u32()), bottom = SInt32(o.u32()), right = SInt32(o.u32());
  const UInt16 channels = o.u16();
  std::vector<UInt16> ids;
  for (UInt16 c = 0; c < channels && o.r.ok(); ++c) {
    ids.push_back(o.u16());
    o.u32();
  }
  o.r.skip(12);
  o.r.skip(o.u32());
  if (!o.r.ok() || ids.empty() || ids[0] != 65535) return nullptr;
  if (o.u16() != 1) return nullptr;
  const SInt64 rows = bottom - top, columns = right - left;
  if (rows <= 0 || columns <= 0 || !o.r.ok()) return nullptr;
  // The row byte counts must be in the block, as must every row's source bytes.
  if (!o.r.has(UInt64(rows) * 2)) return nullptr;
  std::vector<UInt16> counts(static_cast<size_t>(rows));
  for (auto& c : counts) c = o.u16();
  if (width <= 0 || height <= 0 || width > kODGWorldMaxDimension || height > kODGWorldMaxDimension ||
      width * height > kODGWorldMaxByteCount)
    return nullptr;
  CGContextRef mask = ODQCreateGrayBitmapContext(size_t(width), size_t(height), 8);
  if (!mask) return nullptr;
  auto* pixels = static_cast<UInt8*>(CGBitmapContextGetData(mask));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(mask));
  std::memset(pixels, 255, size_t(rowBytes * height));
  // Only the columns up to the image's right edge are decoded; a PackBits row of n
  // source bytes yields at most 128 × n bytes, so the scratch row follows the data.
  const SInt64 wanted = std::min(columns, width - left);
  std::vector<UInt8> row;
  for (SInt64 r = 0; r < rows && o.r.ok(); ++r) {
    const SInt64 available = std::min<SInt64>(counts[size_t(r)], SInt64(o.r.remaining()));
    const UInt8* source = o.r.current();
    o.r.skip(UInt64(available));
    const SInt64 y = top + r;
    if (y < 0 || y >= height || wanted <= 0) continue;
    const SInt64 n = std::min(wanted, 128 * available);
    if (n <= 0) continue;
    row.assign(size_t(n), 0);
    unpackBits(source, row.data(), available, n);
    UInt8* out = pixels + y * rowBytes;
    for (SInt64 x = std::max<SInt64>(0, -left); x < n; ++x) out[left + x] = UInt8(255 - row[size_t(x)]);
  }
  return mask;
}

}  // namespace

void readPhotoshopDataBlockMask(ODBContextManager* /*context*/, ODDocumentData* /*document*/, const UInt8* bytes,
                                SInt64 length, SInt64 imageWidth, SInt64 imageHeight, CGContextRef* mask) {
  if (!bytes || !mask || length < 36 || std::memcmp(bytes, kDataBlockHeader, 35) != 0) return;
  if (length < 37) return;
  const bool le = bytes[36] != 0x38;
  ByteReader all(bytes, size_t(length));
  SInt64 at = 36;
  while (at + 12 <= length) {
    ByteReader head = all.range(UInt64(at), 12);
    OrderedReader o{head, le};
    o.u32();  // signature, not checked
    const UInt32 key = o.u32();
    const UInt64 size = o.u32();
    const SInt64 dataAt = at + 12;
    const UInt64 available = std::min<UInt64>(size, UInt64(length - dataAt));
    if (key == 0x4C617972) {  // "Layr", read in the block's order
      CGContextRef made = maskFromLayerInfo(all.range(UInt64(dataAt), available), le, imageWidth, imageHeight);
      if (made) *mask = made;
      return;
    }
    at = dataAt + SInt64((size + 3) / 4 * 4);
  }
}

}  // namespace od
