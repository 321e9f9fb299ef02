#include "Backend/Formats/Native/NativePackage.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "Backend/Formats/Native/PackageObjects.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Undo/RecordObjects.h"
#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Utils/Compression.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ReplacingFile.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/ColorSync/ColorSync.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/ImageIO/ImageIO.h"

namespace od {
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kMaxLayers = 4096;
constexpr std::size_t kMaxTextObjects = 65536;
constexpr std::size_t kMaxArchivedArray = 1 << 20;

// ---- ustar --------------------------------------------------------------------------

void putOctal(std::uint8_t* field, std::size_t width, std::uint64_t value) {
  // width - 1 digits and a NUL.
  for (std::size_t i = width - 1; i-- > 0;) {
    field[i] = std::uint8_t('0' + (value & 7));
    value >>= 3;
  }
  field[width - 1] = 0;
}

std::uint32_t headerChecksum(const std::uint8_t* h) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
  return sum;
}

/// An octal field (digits, then blanks or NULs); none for anything else.
std::optional<std::uint64_t> octalField(const std::uint8_t* field, std::size_t width) {
  std::size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  std::uint64_t v = 0;
  bool digits = false;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (v >> 60) return std::nullopt;
    v = v * 8 + (field[i] - '0');
    digits = true;
  }
  for (; i < width; ++i)
    if (field[i] != ' ' && field[i] != 0) return std::nullopt;
  if (!digits) return std::nullopt;
  return v;
}

bool safeMemberName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}

// ---- names ----------------------------------------------------------------------------

std::string lowerCase(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

/// The number behind a prefix: decimal digits only, at most nine of them.
std::optional<std::size_t> indexAfter(const std::string& stem, const std::string& prefix) {
  if (stem.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string digits = stem.substr(prefix.size());
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  std::size_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + std::size_t(c - '0');
  }
  return v;
}

std::string memberName(const char* prefix, std::size_t n) { return prefix + std::to_string(n) + ".png"; }

// ---- PNG members ------------------------------------------------------------------------

std::vector<std::uint8_t> pngDataOfContext(CGContextRef context) {
  std::vector<std::uint8_t> out;
  if (!context) return out;
  CGPtr<CGImage> image(CGBitmapContextCreateImage(context));
  if (!image) return out;
  CGImageDestinationRef d = CGImageDestinationCreateWithData(&out, kUTTypePNG, 1);
  if (!d) return {};
  CGImageDestinationAddImage(d, image.get(), nullptr);
  const bool ok = CGImageDestinationFinalize(d);
  CGImageDestinationRelease(d);
  if (!ok) out.clear();
  return out;
}

struct PNGSize {
  std::uint64_t width = 0, height = 0;
  std::uint64_t pixels() const { return width * height; }
  friend bool operator==(const PNGSize&, const PNGSize&) = default;
};

/// Width and height from the PNG's header, read before anything is decoded.
std::optional<PNGSize> pngSize(std::span<const std::uint8_t> d) {
  if (d.size() < 24 || std::memcmp(d.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 | std::uint32_t(d[at + 2]) << 8 | d[at + 3];
  };
  return PNGSize{be32(16), be32(20)};
}

/// The size of a PNG member that would be decoded: none for data that has no header,
/// no pixels or more pixels than one member may have (such a member gives no context).
std::optional<PNGSize> decodableSize(std::span<const std::uint8_t> data, std::uint64_t maxPixels) {
  const auto size = pngSize(data);
  if (!size || size->pixels() == 0 || size->pixels() > maxPixels) return std::nullopt;
  return size;
}

// ---- archive helpers ------------------------------------------------------------------

std::vector<std::uint8_t> pascalBytes(const UInt8* field) {
  return std::vector<std::uint8_t>(field, field + std::size_t(field[0]) + 1);
}

/// Clears the length byte, copies at most capacity bytes and sets the length to the
/// copied count - 1.
void decodePascal(KeyedUnarchiver& coder, const char* key, UInt8* field, std::size_t capacity) {
  field[0] = 0;
  const std::vector<std::uint8_t> bytes = coder.decodeBytes(key);
  const std::size_t n = std::min(bytes.size(), capacity);
  if (n == 0) return;
  std::memcpy(field, bytes.data(), n);
  field[0] = UInt8(n - 1);
}

std::vector<std::uint8_t> blockBytes(const void* block, std::uint64_t size) {
  const auto* p = static_cast<const std::uint8_t*>(block);
  return block ? std::vector<std::uint8_t>(p, p + size) : std::vector<std::uint8_t>{};
}

/// Frees *block; when the key is present, a new block holds its bytes.
template <class T>
std::uint64_t decodeBlock(KeyedUnarchiver& coder, const char* key, T** block) {
  freeSizedBlock(block);
  if (!coder.containsValueForKey(key)) return 0;
  const std::vector<std::uint8_t> bytes = coder.decodeBytes(key);
  void* b = allocateSizedBlock(bytes.size());
  if (!b) return 0;
  if (!bytes.empty()) std::memcpy(b, bytes.data(), bytes.size());
  *block = static_cast<T*>(b);
  return bytes.size();
}

template <class Field>
Field narrowed(std::int64_t v) {
  return static_cast<Field>(v);
}

RGBColor decodeColour(KeyedUnarchiver& coder, const char* key) {
  auto c = std::dynamic_pointer_cast<ArchivedColor>(coder.decodeObject(key));
  return c ? RGBColorOfColor(*c) : RGBColor{0, 0, 0};
}

double decodeFinite(KeyedUnarchiver& coder, const char* key) {
  const double v = coder.decodeDouble(key);
  return std::isfinite(v) ? v : 0;
}

std::string decodeURLPath(KeyedUnarchiver& coder, const char* key) {
  auto url = std::dynamic_pointer_cast<ArchivedURL>(coder.decodeObject(key));
  return url ? url->path : std::string();
}

void encodeURL(KeyedArchiver& coder, const std::string& path, const char* key) {
  if (path.empty()) {
    coder.encodeObject(nullptr, key);
    return;
  }
  auto url = std::make_shared<ArchivedURL>();
  url->path = path;
  coder.encodeObject(url, key);
}

std::size_t contextBitsPerPixel(CGContextRef c) { return c ? CGBitmapContextGetBitsPerPixel(c) : 0; }

bool sameSize(CGContextRef a, CGContextRef b) {
  return CGBitmapContextGetWidth(a) == CGBitmapContextGetWidth(b) &&
         CGBitmapContextGetHeight(a) == CGBitmapContextGetHeight(b);
}

/// An inverted-alpha context fits an image context: the same size, grey, 8 bits for
/// 8 and 32-bit images and 16 bits for 16 and 64-bit images.
bool alphaFits(CGContextRef image, CGContextRef alpha) {
  if (!sameSize(image, alpha) || !ODQIsBitmapContextGray(alpha)) return false;
  const std::size_t bpp = contextBitsPerPixel(image);
  const std::size_t want = (bpp == 16 || bpp == 64) ? 16 : 8;
  return contextBitsPerPixel(alpha) == want;
}

}  // namespace

// ---- Container --------------------------------------------------------------------------

namespace {

/// The ustar header of a regular file of the name (a safe one) and size.
void packageMemberHeader(const std::string& name, std::uint64_t size, std::uint8_t* h) {
  std::memset(h, 0, kBlock);
  std::memcpy(h, name.data(), name.size());
  std::memcpy(h + 100, "0000644", 8);
  std::memcpy(h + 108, "0000000", 8);
  std::memcpy(h + 116, "0000000", 8);
  putOctal(h + 124, 12, size);
  putOctal(h + 136, 12, 0);
  h[156] = '0';
  std::memcpy(h + 257, "ustar", 6);
  std::memcpy(h + 263, "00", 2);
  const std::uint32_t sum = headerChecksum(h);
  putOctal(h + 148, 7, sum);
  h[155] = ' ';
}

std::size_t paddingAfter(std::uint64_t size) { return std::size_t((kBlock - size % kBlock) % kBlock); }

/// Encodes the members in their order and hands each to take as soon as it is made,
/// so that only one member's bytes exist at a time. False when a picture that is there
/// cannot be encoded (leaving its member out would reopen as an empty layer) or when
/// take refuses a member; nothing is handed over after that.
bool encodePackageMembers(ODDocumentData* document,
                          const std::function<bool(const std::string&, std::vector<std::uint8_t>&&)>& take) {
  bool complete = true;
  auto add = [&](std::string name, CGContextRef context) {
    if (!context || !complete) return;
    std::vector<std::uint8_t> png = pngDataOfContext(context);
    complete = !png.empty() && take(name, std::move(png));
  };
  const ODLayerList& layers = *getLayerList(document);
  for (std::size_t n = 0; n < layers.size(); ++n) {
    add(memberName("od_layer_", n), layers[n]->imageContext());
    add(memberName("od_layeralpha_", n), layers[n]->imageAlphaContext());
  }
  const T_BildRecS* r = document->bildPtr();
  if (r->FilmPtr) {
    const int count = std::min(clampFilmFrameCount(r->FilmBilderAnz), kMaxFilmFrames);
    for (int n = 0; n < count; ++n) add(memberName("od_frame_", std::size_t(n)), r->FilmPtr->BildArr[n].frameContext);
  }
  add("od_selection.png", r->selectionContext);
  add("od_selectionalpha.png", r->selectionMaskContext);
  return complete && take(kNativeImageDataMember, encodeNativeImageData(document));
}

}  // namespace

std::vector<std::uint8_t> serializePackageDirectory(const PackageDirectory& directory) {
  std::vector<std::uint8_t> out;
  for (const PackageMember& m : directory) {
    if (!safeMemberName(m.name)) continue;
    std::uint8_t h[kBlock];
    packageMemberHeader(m.name, m.data.size(), h);
    out.insert(out.end(), h, h + kBlock);
    out.insert(out.end(), m.data.begin(), m.data.end());
    out.resize(out.size() + paddingAfter(m.data.size()), 0);
  }
  out.resize(out.size() + 2 * kBlock, 0);
  return out;
}

std::optional<PackageDirectory> deserializePackageDirectory(std::span<const std::uint8_t> bytes,
                                                            const NativePackageLimits& limits) {
  PackageDirectory dir;
  std::set<std::string> names;
  std::size_t at = 0;
  while (true) {
    if (bytes.size() - at < kBlock) return std::nullopt;  // no end marker
    const std::uint8_t* h = bytes.data() + at;
    if (std::all_of(h, h + kBlock, [](std::uint8_t b) { return b == 0; })) break;
    const auto sum = octalField(h + 148, 8);
    if (!sum || *sum != headerChecksum(h)) return std::nullopt;
    if (std::memcmp(h + 257, "ustar", 5) != 0) return std::nullopt;
    if (h[156] != '0' && h[156] != 0) return std::nullopt;  // only regular files
    if (h[345] != 0) return std::nullopt;                   // no folders
    const std::string name(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 100));
    if (!safeMemberName(name) || !names.insert(name).second) return std::nullopt;
    const auto size = octalField(h + 124, 12);
    at += kBlock;
    if (!size || *size > bytes.size() - at) return std::nullopt;
    if (dir.size() >= limits.maxMembers) return std::nullopt;
    dir.push_back({name, std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + *size)});
    const std::uint64_t padded = (*size + kBlock - 1) / kBlock * kBlock;
    if (padded > bytes.size() - at) return std::nullopt;
    at += padded;
  }
  return dir;
}

std::optional<PackageDirectory> directoryFromNativePackageData(std::span<const std::uint8_t> bytes,
                                                               const NativePackageLimits& limits) {
  std::vector<std::uint8_t> plain = gunzipData(bytes, limits.maxUnpackedBytes);
  if (plain.empty()) return std::nullopt;
  return deserializePackageDirectory(plain, limits);
}

bool isNativePackageName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && lowerCase(name.substr(dot + 1)) == kNativePackageExtension;
}

std::string typeIdentifierForFileName(const std::string& name) {
  return isNativePackageName(name) ? kNativePackageTypeIdentifier : std::string();
}

// ---- Writing ------------------------------------------------------------------------------

std::vector<std::uint8_t> encodeNativeImageData(ODDocumentData* document) {
  if (!document) return {};
  // The IPTC record travels in the XMP packet: the packet is brought up to date first.
  if (document->bildPtr()->IPTCPtr && metadataServices().storeIPTCRecordInXMP)
    metadataServices().storeIPTCRecordInXMP(document->bildPtr());
  const T_BildRecS* r = document->bildPtr();
  return KeyedArchiver::archivedDataWithTopLevelKeys([&](KeyedArchiver& c) {
    std::vector<std::shared_ptr<const ArchivableObject>> layers;
    for (const auto& layer : *getLayerList(document)) layers.push_back(std::make_shared<ArchivedBitmapLayer>(layer));
    c.encodeObjectArray(layers, "layers");
    c.encodeInteger(SInt64(r->currentLayer), "currentLayer");
    c.encodeBool(r->useLayers != 0, "useLayers");
    std::vector<std::shared_ptr<const ArchivableObject>> texts;
    if (const auto& list = document->textObjects())
      for (const auto& t : *list) texts.push_back(t);
    if (const auto& edited = document->editedText()) {
      const SInt64 at = r->editedTextIndex;
      const std::size_t pos = at < 0 ? 0 : std::min<std::size_t>(std::size_t(at), texts.size());
      texts.insert(texts.begin() + std::ptrdiff_t(pos), edited);
    }
    c.encodeObjectArray(texts, "textObjects");
    c.encodeInteger(r->Werkzeug, "currentTool");
    c.encodeInteger(r->FuellMuster, "patternIndex");
    c.encodeInteger(r->StiftBreite, "toolSize");
    c.encodeObject(colorFromRGBColor(r->VFarbe), "foreColor");
    c.encodeObject(colorFromRGBColor(r->HFarbe), "backColor");
    c.encodeInteger(r->Breite, "width");
    c.encodeInteger(r->Hoehe, "height");
    c.encodeInteger(r->BitsProPixel, "bitsPerPixel");
    c.encodeInteger(r->VolleBreite, "VolleBreite");
    c.encodeInteger(r->VolleHoehe, "VolleHoehe");
    if (const auto& selection = document->selectionRegion())
      c.encodeObject(std::make_shared<ArchivedSelectionRegion>(ODSelectionRegion::fromSelection(*selection)),
                     "selectionRegion");
    if (r->FilmPtr) {
      c.encodeBool(true, "FilmPtr");
      c.encodeInteger(r->FilmPtr->Tempo, "FilmPtr.Tempo");
      const int count = std::min(clampFilmFrameCount(r->FilmBilderAnz), kMaxFilmFrames);
      if (count > 0) {
        std::vector<std::shared_ptr<const ArchivableObject>> frames;
        for (int i = 0; i < count; ++i) frames.push_back(ODFrameObject::frameFromSpec(r->FilmPtr->BildArr[i]));
        c.encodeObjectArray(frames, "FilmPtr.BildArr");
      }
    }
    c.encodeInteger(SInt32(r->FilmTyp), "FilmTyp");
    c.encodeInteger(r->DelayZeit, "DelayZeit");
    c.encodeBool(r->FilmLoop != 0, "FilmLoop");
    c.encodeInteger(r->FilmLoopAnz, "FilmLoopAnz");
    c.encodeInteger(r->FilmAktBild, "FilmAktBild");
    if (r->KommentarPtr) c.encodeBytes(blockBytes(r->KommentarPtr, getSizedBlockSize(r->KommentarPtr)), "KommentarPtr");
    c.encodeDouble(r->displayXFak, "displayXFak");
    c.encodeDouble(r->displayYFak, "displayYFak");
    std::vector<std::shared_ptr<const ArchivableObject>> palette;
    for (const RGBColor& colour : r->Palette) palette.push_back(colorFromRGBColor(colour));
    c.encodeObjectArray(palette, "Palette");
    c.encodeBytes(pascalBytes(r->Verfahren), "Verfahren");
    c.encodeInteger(r->Quelllaenge, "Quelllaenge");
    c.encodeInteger(r->Zeit, "Zeit");
    c.encodeDouble(r->Xdpi, "Xdpi");
    c.encodeDouble(r->Ydpi, "Ydpi");
    encodeURL(c, document->fileURL(), "originalFileURL");
    c.encodeValueObject(document->displayName(), "displayName");
    c.encodeInteger(SInt64(r->Format), "Format");
    c.encodeInteger(r->blendMode, "blendMode");
    c.encodeBool(r->CMYKtoRGBWandlung != 0, "CMYKtoRGBWandlung");
    c.encodeBool(r->LabtoRGBWandlung != 0, "LabtoRGBWandlung");
    c.encodeInteger(r->QuellDatenSindCMYK, "QuellDatenSindCMYK");
    c.encodeInteger(r->QuellDatenSindLab, "QuellDatenSindLab");
    c.encodeInteger(r->FarbModus, "FarbModus");
    c.encodeInteger(r->JPEG2000Qualitaet, "JPEG2000Qualitaet");
    c.encodeInteger(r->TransparentIndex, "TransparentIndex");
    c.encodeObject(colorFromRGBColor(r->TransparentRGB), "TransparentRGB");
    c.encodeBool(r->TransparentAktiv != 0, "TransparentAktiv");
    c.encodeInteger(r->AktSeite, "AktSeite");
    c.encodeInteger(r->Seiten, "Seiten");
    c.encodeObject(colorFromRGBColor(r->SuchRGB), "SuchRGB");
    c.encodeInteger(r->SuchIndex, "SuchIndex");
    c.encodeObject(colorFromRGBColor(r->ErsetzRGB), "ErsetzRGB");
    c.encodeInteger(r->ErsetzIndex, "ErsetzIndex");
    const int slices = std::clamp<int>(r->SliceAnz, 0, kMaxSlices);
    if (slices > 0) {
      std::vector<std::shared_ptr<const ArchivableObject>> list;
      for (int i = 0; i < slices; ++i) list.push_back(ODSliceObject::sliceFromSpec(r->SliceArr[i]));
      c.encodeObjectArray(list, "SliceArr");
    }
    c.encodeBytes(std::vector<std::uint8_t>(r->OrgNameStr, r->OrgNameStr + std::min<std::size_t>(r->OrgNameStr[0] + 1u, 32)),
                  "OrgNameStr");
    c.encodeInteger(r->OrgIndex, "OrgIndex");
    c.encodeInteger(r->AnchorX, "AnchorX");
    c.encodeInteger(r->AnchorY, "AnchorY");
    c.encodeBool(r->AnchorValid != 0, "AnchorValid");
    c.encodeInteger(r->MNC, "MNC");
    c.encodeInteger(r->MCC, "MCC");
    c.encodeInteger(r->JPEGProgressive, "JPEGProgressive");
    encodeURL(c, document->profileURL(), "ProfileURL");
    c.encodeBool(r->ProfileValid != 0, "ProfileValid");
    encodeURL(c, document->cmykProfileURL(), "CMYKProfileURL");
    c.encodeBool(r->CMYKProfileValid != 0, "CMYKProfileValid");
    c.encodeBool(r->Sonderfunktion != 0, "Sonderfunktion");
    c.encodeInteger(r->SonderID, "SonderID");
    c.encodeInteger(r->Freehand10Hinweis, "Freehand10Hinweis");
    c.encodeInteger(r->SonderPktAnz, "SonderPktAnz");
    std::vector<std::shared_ptr<const ArchivableObject>> points;
    for (const Point& p : r->SonderArr) points.push_back(ArchivedGeometryValue::pointValue(p.h, p.v));
    c.encodeObjectArray(points, "SonderArr");
    if (r->XMPHdl && *r->XMPHdl) {
      const Size n = GetHandleSize(r->XMPHdl);
      c.encodeBytes(std::vector<std::uint8_t>(*r->XMPHdl, *r->XMPHdl + n), "XMPHdl");
    }
    c.encodeInteger(r->h_rate, "h_rate");
    c.encodeInteger(r->v_rate, "v_rate");
    c.encodeBool(r->LossLessSaveMoeglich != 0, "LossLessSaveMoeglich");
    const int paths = std::clamp<int>(r->PathAnz, 0, kMaxPaths);
    if (paths > 0) {
      std::vector<std::shared_ptr<const ArchivableObject>> list;
      for (int i = 0; i < paths; ++i) list.push_back(ODPhotoShopPathObject::pathFromSpec(r->PathArr[i]));
      c.encodeObjectArray(list, "PathArr");
    }
    c.encodeInteger(r->GeoValid, "GeoValid");
    c.encodeDouble(r->GeoScaleX, "GeoScaleX");
    c.encodeDouble(r->GeoScaleY, "GeoScaleY");
    c.encodeDouble(r->GeoX0, "GeoX0");
    c.encodeDouble(r->GeoY0, "GeoY0");
    c.encodeDouble(r->GeoX1, "GeoX1");
    c.encodeDouble(r->GeoY1, "GeoY1");
    c.encodeBool(r->showGrid != 0, "showGrid");
    c.encodeInteger(r->fileCreationDate, "fileCreationDate");
    c.encodeInteger(r->fileModificationDate, "fileModificationDate");
    c.encodeBool(r->fileCreationDateValid != 0, "fileCreationDateValid");
    c.encodeBytes(pascalBytes(r->SMPTE_time_code), "SMPTE_time_code");
    c.encodeBytes(pascalBytes(r->SMPTE_user_bits), "SMPTE_user_bits");
    c.encodeInteger(r->ProfilDialogWarDa, "ProfilDialogWarDa");
    c.encodeBool(r->JPEGWarProgressive != 0, "JPEGWarProgressive");
    c.encodeInteger(r->sourceChannelBits, "sourceChannelBits");
    c.encodeInteger(r->MessenModus, "MessenModus");
    c.encodeDouble(r->MessenFak, "MessenFak");
    c.encodeInteger(r->MessenUnit, "MessenUnit");
    if (r->orgEXIFPtr) c.encodeBytes(blockBytes(r->orgEXIFPtr, getSizedBlockSize(r->orgEXIFPtr)), "orgEXIFPtr");
    std::vector<PropertyValue> gonio;
    for (SInt32 g : r->Goniometer) gonio.emplace_back(g);
    c.encodeValueArray(gonio, "Goniometer");
    c.encodeInteger(r->TIFFOrientierung, "TIFFOrientierung");
    c.encodeInteger(r->_is3D, "image_is3D");
    c.encodeInteger(r->_3DMode, "image_3DMode");
    c.encodeBytes(pascalBytes(r->usedProfileStr), "usedProfileStr");
    if (r->flirDataPtr)
      c.encodeBytes(blockBytes(r->flirDataPtr, std::min<std::uint64_t>(std::uint64_t(std::max(r->flirDataLen, 0)),
                                                                      getSizedBlockSize(r->flirDataPtr))),
                    "flirDataPtr");
    if (r->mp3DataPtr) c.encodeBytes(blockBytes(r->mp3DataPtr, getSizedBlockSize(r->mp3DataPtr)), "mp3DataPtr");
    if (r->gifDataPtr) c.encodeBytes(blockBytes(r->gifDataPtr, getSizedBlockSize(r->gifDataPtr)), "gifDataPtr");
    c.encodeBool(r->_velcronApplied != 0, "image_velcronApplied");
    c.encodeBool(r->worldMapValid != 0, "worldMapValid");
    c.encodeDouble(r->worldMapA, "worldMapA");
    c.encodeDouble(r->worldMapD, "worldMapD");
    c.encodeDouble(r->worldMapB, "worldMapB");
    c.encodeDouble(r->worldMapE, "worldMapE");
    c.encodeDouble(r->worldMapC, "worldMapC");
    c.encodeDouble(r->worldMapF, "worldMapF");
  });
}

bool writeToFileWrapper(ODDocumentData* document, PackageDirectory* directory) {
  if (!document || !directory) return false;
  return encodePackageMembers(document, [&](const std::string& name, std::vector<std::uint8_t>&& bytes) {
    directory->push_back({name, std::move(bytes)});
    return true;
  });
}

std::vector<std::uint8_t> createNativePackageData(ODDocumentData* document) {
  if (!document) return {};
  PackageDirectory directory;
  if (!writeToFileWrapper(document, &directory)) return {};
  return gzipData(serializePackageDirectory(directory));
}

OSErr writeNativeDocumentPackage(ODDocumentData* document, const std::string& path) {
  if (!document) return paramErr;
  ReplacementFile file;
  if (openReplacement(path, &file) != 0) return ioErr;
  // Each member goes through the compressor into the file as soon as it is encoded:
  // the save holds the document's pictures and one member's bytes, never all the
  // members, their container and its compressed form at once.
  GzipFileWriter gzip(file.fd);
  static const std::uint8_t kZeros[2 * kBlock] = {};
  const bool written =
      encodePackageMembers(document,
                           [&](const std::string& name, std::vector<std::uint8_t>&& bytes) {
                             if (!safeMemberName(name)) return true;
                             std::uint8_t h[kBlock];
                             packageMemberHeader(name, bytes.size(), h);
                             return gzip.write({h, kBlock}) && gzip.write(bytes) &&
                                    gzip.write({kZeros, paddingAfter(bytes.size())});
                           }) &&
      gzip.write({kZeros, 2 * kBlock}) && gzip.finish();
  return commitReplacement(&file, !written) == 0 && written ? noErr : ioErr;
}

// ---- Reading ------------------------------------------------------------------------------

CGContextRef createContextFromPNG(std::span<const std::uint8_t> data, std::uint64_t maxPixels) {
  if (!decodableSize(data, maxPixels)) return nullptr;
  CGPtr<CGImage> image(ODCreateImageFromPNGData(data.data(), data.size()));
  return image ? ODQCreateBitmapContextFromImage(image.get()) : nullptr;
}

std::string acceptedArchivedProfilePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  const std::string file(resolved);
  std::free(resolved);
  for (const std::string& folder : ColorSyncProfileFolders()) {
    char* f = realpath(folder.c_str(), nullptr);
    if (!f) continue;
    std::string base(f);
    std::free(f);
    if (!base.empty() && base.back() != '/') base.push_back('/');
    if (file.size() > base.size() && file.compare(0, base.size(), base) == 0) return path;
  }
  return {};
}

bool decodeNativeImageData(ODDocumentData* document, KeyedUnarchiver& coder) {
  if (!document) return true;
  registerNativeArchiveClasses();
  T_BildRecS* r = document->bildPtr();
  auto integer = [&](const char* key) { return coder.decodeInteger(key); };

  auto layers = std::make_shared<ODLayerList>();
  if (auto list = coder.decodeObjectArray("layers", kMaxLayers))
    for (const auto& object : *list)
      if (auto l = std::dynamic_pointer_cast<ArchivedBitmapLayer>(object)) layers->push_back(l->layer);
  document->setLayers(layers);
  r->currentLayer = narrowed<UInt64>(integer("currentLayer"));
  r->useLayers = narrowed<SInt8>(coder.decodeBool("useLayers"));
  auto texts = std::make_shared<ODTextList>();
  if (auto list = coder.decodeObjectArray("textObjects", kMaxTextObjects))
    for (const auto& object : *list)
      if (auto t = std::dynamic_pointer_cast<ODText>(object)) texts->push_back(t);
  document->setTextObjects(texts);
  r->Werkzeug = narrowed<SInt16>(integer("currentTool"));
  r->FuellMuster = narrowed<SInt16>(integer("patternIndex"));
  r->StiftBreite = narrowed<SInt16>(integer("toolSize"));
  r->VFarbe = decodeColour(coder, "foreColor");
  r->HFarbe = decodeColour(coder, "backColor");
  r->Breite = integer("width");
  r->Hoehe = integer("height");
  r->BitsProPixel = integer("bitsPerPixel");
  r->VolleBreite = narrowed<SInt32>(integer("VolleBreite"));
  r->VolleHoehe = narrowed<SInt32>(integer("VolleHoehe"));
  auto region = std::dynamic_pointer_cast<ArchivedSelectionRegion>(coder.decodeObject("selectionRegion"));
  document->setSelectionRegion(region ? region->region : nullptr);

  disposeFilmFrames(&r->FilmPtr, &r->FilmBilderAnz, &r->FilmTyp);
  if (coder.decodeBool("FilmPtr")) {
    r->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
    if (r->FilmPtr) {
      r->FilmPtr->Tempo = narrowed<SInt16>(integer("FilmPtr.Tempo"));
      // Frames beyond what a film holds are ignored, and the count says how many
      // frames the table really got, so that no later loop runs past it.
      int filled = 0;
      // The objects are told apart by identity while the decoded array holds them all
      // alive, never by their palettes' addresses: a palette freed below may come
      // back at the same address for another frame.
      std::set<const ODFrameObject*> placed;
      if (auto frames = coder.decodeObjectArray("FilmPtr.BildArr", kMaxArchivedArray))
        for (const auto& object : *frames) {
          auto f = std::dynamic_pointer_cast<ODFrameObject>(object);
          const bool repeated = f && !placed.insert(f.get()).second;
          T_FrameRecS spare{};
          T_FrameRecS* target = filled < kMaxFilmFrames ? &r->FilmPtr->BildArr[filled] : &spare;
          if (f) f->fillSpec(target);
          // A decoded palette belongs to the first frame its object fills: a frame
          // object named again gives that frame a copy, so no block is freed twice.
          // Frames beyond the table's capacity free a palette only their first use
          // holds (a repeat there holds one that is the table's or already freed).
          if (repeated && target->FramePalettePtr) {
            RGBColor* shared = target->FramePalettePtr;
            target->FramePalettePtr = nullptr;
            if (target != &spare) {
              void* copy = allocateSizedBlock(sizeof(RGBColor) * kPaletteEntries);
              if (copy) std::memcpy(copy, shared, sizeof(RGBColor) * kPaletteEntries);
              target->FramePalettePtr = static_cast<RGBColor*>(copy);
            }
          }
          if (target == &spare) freeSizedBlock(&spare.FramePalettePtr);
          else ++filled;
        }
      r->FilmBilderAnz = filled;
    }
  }
  r->FilmTyp = narrowed<OSType>(integer("FilmTyp"));
  r->DelayZeit = narrowed<SInt32>(integer("DelayZeit"));
  r->FilmLoop = narrowed<UInt8>(coder.decodeBool("FilmLoop"));
  r->FilmLoopAnz = narrowed<SInt32>(integer("FilmLoopAnz"));
  r->FilmAktBild = narrowed<SInt16>(integer("FilmAktBild"));
  decodeBlock(coder, "KommentarPtr", &r->KommentarPtr);
  r->displayXFak = decodeFinite(coder, "displayXFak");
  r->displayYFak = decodeFinite(coder, "displayYFak");
  if (auto palette = coder.decodeObjectArray("Palette", kMaxArchivedArray)) {
    std::memset(r->Palette, 0, sizeof r->Palette);
    for (std::size_t i = 0; i < palette->size() && i < std::size_t(kPaletteEntries); ++i)
      if (auto c = std::dynamic_pointer_cast<ArchivedColor>((*palette)[i]))
        r->Palette[i] = RGBColorOfColor(*c);
  }
  decodePascal(coder, "Verfahren", r->Verfahren, sizeof r->Verfahren);
  r->Quelllaenge = integer("Quelllaenge");
  r->Zeit = narrowed<SInt32>(integer("Zeit"));
  r->Xdpi = decodeFinite(coder, "Xdpi");
  r->Ydpi = decodeFinite(coder, "Ydpi");
  document->setFileURL(decodeURLPath(coder, "originalFileURL"));
  document->setDisplayName(coder.decodeString("displayName"));
  r->Format = narrowed<OSType>(integer("Format"));
  r->blendMode = narrowed<SInt32>(integer("blendMode"));
  r->CMYKtoRGBWandlung = narrowed<UInt8>(coder.decodeBool("CMYKtoRGBWandlung"));
  r->LabtoRGBWandlung = narrowed<UInt8>(coder.decodeBool("LabtoRGBWandlung"));
  r->QuellDatenSindCMYK = narrowed<SInt32>(integer("QuellDatenSindCMYK"));
  r->QuellDatenSindLab = narrowed<SInt32>(integer("QuellDatenSindLab"));
  r->FarbModus = narrowed<SInt32>(integer("FarbModus"));
  r->JPEG2000Qualitaet = narrowed<SInt32>(integer("JPEG2000Qualitaet"));
  r->TransparentIndex = narrowed<SInt32>(integer("TransparentIndex"));
  r->TransparentRGB = decodeColour(coder, "TransparentRGB");
  r->TransparentAktiv = narrowed<UInt8>(coder.decodeBool("TransparentAktiv"));
  r->AktSeite = narrowed<SInt32>(integer("AktSeite"));
  r->Seiten = narrowed<SInt32>(integer("Seiten"));
  r->SuchRGB = decodeColour(coder, "SuchRGB");
  r->SuchIndex = narrowed<SInt16>(integer("SuchIndex"));
  r->ErsetzRGB = decodeColour(coder, "ErsetzRGB");
  r->ErsetzIndex = narrowed<SInt16>(integer("ErsetzIndex"));
  for (int i = 0; i < std::clamp<int>(r->SliceAnz, 0, kMaxSlices); ++i) {
    freeHandleAndClearRef(&r->SliceArr[i].NameStr);
    freeHandleAndClearRef(&r->SliceArr[i].URLStr);
  }
  r->SliceAnz = 0;
  if (auto slices = coder.decodeObjectArray("SliceArr", kMaxArchivedArray))
    for (const auto& object : *slices) {
      if (r->SliceAnz >= kMaxSlices) break;
      if (auto s = std::dynamic_pointer_cast<ODSliceObject>(object)) s->fillSpec(&r->SliceArr[r->SliceAnz]);
      ++r->SliceAnz;
    }
  decodePascal(coder, "OrgNameStr", r->OrgNameStr, sizeof r->OrgNameStr);
  r->OrgIndex = narrowed<SInt32>(integer("OrgIndex"));
  r->AnchorX = integer("AnchorX");
  r->AnchorY = integer("AnchorY");
  r->AnchorValid = narrowed<UInt8>(coder.decodeBool("AnchorValid"));
  r->MNC = narrowed<SInt16>(integer("MNC"));
  r->MCC = narrowed<SInt16>(integer("MCC"));
  r->JPEGProgressive = narrowed<SInt32>(integer("JPEGProgressive"));
  // A profile path from a file is followed only into the user's profile folders; any
  // other path is dropped and the profile counts as missing.
  const std::string profile = acceptedArchivedProfilePath(decodeURLPath(coder, "ProfileURL"));
  document->setProfileURL(profile);
  r->ProfileValid = narrowed<UInt8>(coder.decodeBool("ProfileValid") && !profile.empty());
  const std::string cmykProfile = acceptedArchivedProfilePath(decodeURLPath(coder, "CMYKProfileURL"));
  document->setCmykProfileURL(cmykProfile);
  r->CMYKProfileValid = narrowed<UInt8>(coder.decodeBool("CMYKProfileValid") && !cmykProfile.empty());
  r->Sonderfunktion = narrowed<UInt8>(coder.decodeBool("Sonderfunktion"));
  r->SonderID = narrowed<SInt32>(integer("SonderID"));
  r->Freehand10Hinweis = narrowed<SInt32>(integer("Freehand10Hinweis"));
  r->SonderPktAnz = narrowed<SInt32>(integer("SonderPktAnz"));
  std::memset(r->SonderArr, 0, sizeof r->SonderArr);
  if (auto points = coder.decodeObjectArray("SonderArr", kMaxArchivedArray))
    for (std::size_t i = 0; i < points->size() && i < std::size_t(kMaxSpecialPoints); ++i)
      if (auto p = std::dynamic_pointer_cast<ArchivedGeometryValue>((*points)[i])) {
        r->SonderArr[i].v = SInt16(std::isfinite(p->y) ? std::clamp(std::trunc(p->y), -32768.0, 32767.0) : 0);
        r->SonderArr[i].h = SInt16(std::isfinite(p->x) ? std::clamp(std::trunc(p->x), -32768.0, 32767.0) : 0);
      }
  freeHandleAndClearRef(&r->XMPHdl);
  if (coder.containsValueForKey("XMPHdl")) {
    const std::vector<std::uint8_t> xmp = coder.decodeBytes("XMPHdl");
    r->XMPHdl = NewHandle(Size(xmp.size()));
    if (r->XMPHdl && !xmp.empty()) std::memcpy(*r->XMPHdl, xmp.data(), xmp.size());
  }
  r->h_rate = integer("h_rate");
  r->v_rate = integer("v_rate");
  r->LossLessSaveMoeglich = narrowed<UInt8>(coder.decodeBool("LossLessSaveMoeglich"));
  for (int i = 0; i < std::clamp<int>(r->PathAnz, 0, kMaxPaths); ++i) {
    freeHandleAndClearRef(&r->PathArr[i].NameHdl);
    freeHandleAndClearRef(&r->PathArr[i].DataHdl);
  }
  r->PathAnz = 0;
  if (auto paths = coder.decodeObjectArray("PathArr", kMaxArchivedArray))
    for (const auto& object : *paths) {
      if (r->PathAnz >= kMaxPaths) break;
      if (auto p = std::dynamic_pointer_cast<ODPhotoShopPathObject>(object)) p->fillSpec(&r->PathArr[r->PathAnz]);
      ++r->PathAnz;
    }
  r->GeoValid = narrowed<SInt32>(integer("GeoValid"));
  r->GeoScaleX = decodeFinite(coder, "GeoScaleX");
  r->GeoScaleY = decodeFinite(coder, "GeoScaleY");
  r->GeoX0 = decodeFinite(coder, "GeoX0");
  r->GeoY0 = decodeFinite(coder, "GeoY0");
  r->GeoX1 = decodeFinite(coder, "GeoX1");
  r->GeoY1 = decodeFinite(coder, "GeoY1");
  r->showGrid = narrowed<UInt8>(coder.decodeBool("showGrid"));
  r->fileCreationDate = narrowed<UInt32>(integer("fileCreationDate"));
  r->fileModificationDate = narrowed<UInt32>(integer("fileModificationDate"));
  r->fileCreationDateValid = narrowed<UInt8>(coder.decodeBool("fileCreationDateValid"));
  decodePascal(coder, "SMPTE_time_code", r->SMPTE_time_code, sizeof r->SMPTE_time_code);
  decodePascal(coder, "SMPTE_user_bits", r->SMPTE_user_bits, sizeof r->SMPTE_user_bits);
  r->ProfilDialogWarDa = narrowed<SInt32>(integer("ProfilDialogWarDa"));
  r->JPEGWarProgressive = narrowed<UInt8>(coder.decodeBool("JPEGWarProgressive"));
  r->sourceChannelBits = narrowed<SInt32>(integer("sourceChannelBits"));
  r->MessenModus = narrowed<SInt32>(integer("MessenModus"));
  r->MessenFak = decodeFinite(coder, "MessenFak");
  r->MessenUnit = narrowed<SInt32>(integer("MessenUnit"));
  decodeBlock(coder, "orgEXIFPtr", &r->orgEXIFPtr);
  std::memset(r->Goniometer, 0, sizeof r->Goniometer);
  if (auto gonio = coder.decodeValueArray("Goniometer", kMaxArchivedArray))
    for (std::size_t i = 0; i < gonio->size() && i < 8; ++i) {
      const PropertyValue& v = (*gonio)[i];
      if (const auto* n = v.asInteger()) r->Goniometer[i] = narrowed<SInt32>(*n);
      else if (const auto* d = v.asReal(); d && std::isfinite(*d) && std::fabs(*d) < 2e9) r->Goniometer[i] = SInt32(*d);
    }
  r->TIFFOrientierung = narrowed<SInt32>(integer("TIFFOrientierung"));
  r->_is3D = narrowed<SInt32>(integer("image_is3D"));
  r->_3DMode = narrowed<SInt32>(integer("image_3DMode"));
  decodePascal(coder, "usedProfileStr", r->usedProfileStr, sizeof r->usedProfileStr);
  const std::uint64_t flir = decodeBlock(coder, "flirDataPtr", &r->flirDataPtr);
  r->flirDataLen = SInt32(std::min<std::uint64_t>(flir, INT32_MAX));
  decodeBlock(coder, "mp3DataPtr", &r->mp3DataPtr);
  decodeBlock(coder, "gifDataPtr", &r->gifDataPtr);
  r->_velcronApplied = narrowed<UInt8>(coder.decodeBool("image_velcronApplied"));
  r->worldMapValid = narrowed<UInt8>(coder.decodeBool("worldMapValid"));
  r->worldMapA = decodeFinite(coder, "worldMapA");
  r->worldMapD = decodeFinite(coder, "worldMapD");
  r->worldMapB = decodeFinite(coder, "worldMapB");
  r->worldMapE = decodeFinite(coder, "worldMapE");
  r->worldMapC = decodeFinite(coder, "worldMapC");
  r->worldMapF = decodeFinite(coder, "worldMapF");

  // The IPTC and EXIF records come back from the XMP packet after the open.
  const ImageRecordMetadataReleasers& release = imageRecordMetadataReleasers();
  if (release.freeIPTCRecord && r->IPTCPtr) release.freeIPTCRecord(&r->IPTCPtr);
  if (release.freeEXIFStruct && r->EXIFDataPtr) release.freeEXIFStruct(&r->EXIFDataPtr);
  return true;
}

namespace {

/// What a PNG member restores into a document.
struct MemberTarget {
  enum Kind { none, layer, layerAlpha, frame, selection, selectionAlpha } kind = none;
  std::size_t index = 0;  // of the layer or frame
};

/// The target of a member: none for members that are no PNG, or whose index names no
/// layer or frame of the document.
MemberTarget memberTarget(ODDocumentData* document, const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || lowerCase(name.substr(dot + 1)) != "png") return {};
  const std::string stem = name.substr(0, dot);
  const std::size_t layers = getLayerList(document)->size();
  const T_BildRecS* r = document->bildPtr();
  const std::size_t frames = r->FilmPtr ? std::size_t(clampFilmFrameCount(r->FilmBilderAnz)) : 0;
  if (auto n = indexAfter(stem, "od_layer_")) return *n < layers ? MemberTarget{MemberTarget::layer, *n} : MemberTarget{};
  if (auto n = indexAfter(stem, "od_layeralpha_"))
    return *n < layers ? MemberTarget{MemberTarget::layerAlpha, *n} : MemberTarget{};
  if (auto n = indexAfter(stem, "od_frame_")) return *n < frames ? MemberTarget{MemberTarget::frame, *n} : MemberTarget{};
  if (stem == "od_selection") return {MemberTarget::selection, 0};
  if (stem == "od_selectionalpha") return {MemberTarget::selectionAlpha, 0};
  return {};
}

}  // namespace

void restorePackageMember(ODDocumentData* document, const std::string& name, std::span<const std::uint8_t> data,
                          const NativePackageLimits& limits) {
  if (!document) return;
  const MemberTarget target = memberTarget(document, name);
  if (target.kind == MemberTarget::none) return;
  CGPtr<CGContext> context(createContextFromPNG(data, limits.maxMemberPixels));
  ODLayerList& layers = *getLayerList(document);
  switch (target.kind) {
    case MemberTarget::layer: layers[target.index]->setImageContext(context.get()); break;
    case MemberTarget::layerAlpha: layers[target.index]->setImageAlphaContext(context.get()); break;
    case MemberTarget::frame: setFilmFrameContext(document, SInt64(target.index), context.get()); break;
    case MemberTarget::selection: setSelectionContext(document, context.get()); break;
    case MemberTarget::selectionAlpha: setSelectionMaskContext(document, context.get()); break;
    case MemberTarget::none: break;
  }
}

namespace {

/// Width and height of a frame's rectangle.
std::pair<std::int64_t, std::int64_t> frameSize(const T_FrameRecS& f) {
  return {std::int64_t(f.FrameRect.right) - f.FrameRect.left, std::int64_t(f.FrameRect.bottom) - f.FrameRect.top};
}

/// Whether what the archive says agrees with the pixels the members gave.
bool restoredDocumentIsConsistent(ODDocumentData* document) {
  const T_BildRecS* r = document->bildPtr();
  const ODLayerList* layers = document->layers().get();
  if (!layers || layers->empty() || r->currentLayer >= layers->size()) return false;
  const SInt64 bpp = r->BitsProPixel;
  if (bpp != 8 && bpp != 16 && bpp != 32 && bpp != 64) return false;
  if (r->Breite < 1 || r->Hoehe < 1 || r->Breite > 0x7FFFFFFF || r->Hoehe > 0x7FFFFFFF) return false;
  for (const auto& layer : *layers) {
    CGContextRef image = layer->imageContext();
    if (!image || SInt64(contextBitsPerPixel(image)) != bpp) return false;
    if (CGContextRef alpha = layer->imageAlphaContext(); alpha && !alphaFits(image, alpha)) return false;
  }
  CGContextRef current = (*layers)[r->currentLayer]->imageContext();
  if (SInt64(CGBitmapContextGetWidth(current)) != r->Breite || SInt64(CGBitmapContextGetHeight(current)) != r->Hoehe)
    return false;
  if (r->selectionMaskContext && (!r->selectionContext || !sameSize(r->selectionContext, r->selectionMaskContext)))
    return false;
  if (const auto& selection = document->selectionRegion()) {
    const CGRect b = selection->bounds();
    if (b.origin.x < 0 || b.origin.y < 0 || b.origin.x + b.size.width > double(r->Breite) ||
        b.origin.y + b.size.height > double(r->Hoehe))
      return false;
  }
  if (r->SonderPktAnz < 0 || r->SonderPktAnz > kMaxSpecialPoints) return false;
  if (r->TransparentIndex < -1 || r->TransparentIndex >= kPaletteEntries) return false;
  if (r->SuchIndex < -1 || r->SuchIndex >= kPaletteEntries || r->ErsetzIndex < -1 ||
      r->ErsetzIndex >= kPaletteEntries)
    return false;
  const int frames = r->FilmPtr ? clampFilmFrameCount(r->FilmBilderAnz) : 0;
  if (r->FilmAktBild < 0 || (r->FilmAktBild > 0 && r->FilmAktBild >= frames)) return false;
  for (int i = 0; i < frames; ++i) {
    const T_FrameRecS& f = r->FilmPtr->BildArr[i];
    if (f.FrameTransparentIndex < -1 || f.FrameTransparentIndex >= kPaletteEntries) return false;
    const auto [w, h] = frameSize(f);
    if (w < 0 || h < 0) return false;
    if (f.frameContext && (SInt64(CGBitmapContextGetWidth(f.frameContext)) != w ||
                           SInt64(CGBitmapContextGetHeight(f.frameContext)) != h))
      return false;
  }
  return true;
}

/// Whether the PNG members may be decoded into the document the archive was decoded
/// into: each member's header gives the size the archive gives its target (the current
/// layer the image's size, a mask its layer's, a frame its rectangle's, the selection's
/// mask the selection's), and all members together stay within the pixel budget. Read
/// from the headers alone, before anything is decoded, so that a small file cannot
/// claim gigabytes.
bool membersFitArchive(ODDocumentData* document, const PackageDirectory& directory,
                       const NativePackageLimits& limits) {
  const T_BildRecS* r = document->bildPtr();
  std::map<std::size_t, PNGSize> images, masks;
  std::optional<PNGSize> selection, selectionMask;
  std::uint64_t total = 0;
  for (const PackageMember& m : directory) {
    const MemberTarget target = memberTarget(document, m.name);
    if (target.kind == MemberTarget::none) continue;
    const auto size = decodableSize(m.data, limits.maxMemberPixels);
    if (!size) continue;  // gives no context
    total += size->pixels();
    if (total > limits.maxTotalPixels) return false;
    switch (target.kind) {
      case MemberTarget::layer:
        if (target.index == r->currentLayer &&
            (SInt64(size->width) != r->Breite || SInt64(size->height) != r->Hoehe))
          return false;
        images[target.index] = *size;
        break;
      case MemberTarget::layerAlpha: masks[target.index] = *size; break;
      case MemberTarget::frame:
        if (frameSize(r->FilmPtr->BildArr[target.index]) !=
            std::pair{std::int64_t(size->width), std::int64_t(size->height)})
          return false;
        break;
      case MemberTarget::selection: selection = size; break;
      case MemberTarget::selectionAlpha: selectionMask = size; break;
      case MemberTarget::none: break;
    }
  }
  for (const auto& [index, mask] : masks)
    if (auto image = images.find(index); image != images.end() && image->second != mask) return false;
  return !(selection && selectionMask && *selection != *selectionMask);
}

/// A document to decode a package into: it starts with the given document's record,
/// owning none of the given document's data.
struct ScratchDocument {
  ODDocumentData document{nullptr};

  explicit ScratchDocument(ODDocumentData* given) {
    T_BildRecS* s = document.bildPtr();
    std::memcpy(static_cast<void*>(s), given->bildPtr(), sizeof(T_BildRecS));
    s->ImageReadyToDraw = nullptr;
    s->ImageReadyAllocated = 0;
    // The byte copy shares every owned field; detaching takes them all back. It lets
    // go of one reference of each shared context, so the copy holds one first.
    for (CGContextRef c : {s->selectionContext, s->selectionMaskContext, s->CMYKContext})
      if (c) CGContextRetain(c);
    detachImageRecordCopy(&document);
    s->FilmBilderAnz = 0;  // the frames stayed with the given document
    s->FilmTyp = kBlankFourCharCode;
  }
  ~ScratchDocument() {
    // Disposal leaves a film whose type is blank alone; the scratch frees its film
    // whatever its type.
    T_BildRecS* s = document.bildPtr();
    disposeFilmFrames(&s->FilmPtr, &s->FilmBilderAnz, &s->FilmTyp);
  }
  ScratchDocument(const ScratchDocument&) = delete;
  ScratchDocument& operator=(const ScratchDocument&) = delete;

  /// The given document takes everything the package carries; what it had of those
  /// goes with the scratch document. What the package does not carry stays.
  void adoptInto(ODDocumentData* given) {
    T_BildRecS* g = given->bildPtr();
    T_BildRecS* s = document.bildPtr();
    // Owned fields the package does not carry: they move to the scratch record,
    // which then changes places with the given one.
    std::swap(g->ImageReadyToDraw, s->ImageReadyToDraw);
    std::swap(g->ImageReadyAllocated, s->ImageReadyAllocated);
    std::swap(g->BildODGWorldPtr, s->BildODGWorldPtr);
    std::swap(g->CMYKContext, s->CMYKContext);
    std::swap(g->ProfilPtr, s->ProfilPtr);
    std::swap(g->OrgProfilPtr, s->OrgProfilPtr);
    std::swap(g->OrgDateiProfilPtr, s->OrgDateiProfilPtr);
    std::swap(g->XMPClassPtr, s->XMPClassPtr);
    std::swap(g->EXIFTOOLPtr, s->EXIFTOOLPtr);
    auto held = std::make_unique<T_BildRecS>();
    std::memcpy(static_cast<void*>(held.get()), g, sizeof(T_BildRecS));
    std::memcpy(static_cast<void*>(g), s, sizeof(T_BildRecS));
    std::memcpy(static_cast<void*>(s), held.get(), sizeof(T_BildRecS));

    // The old layers are dropped, not emptied: others may still hold them.
    given->setLayers(document.layers());
    document.setLayers(nullptr);
    given->setTextObjects(document.textObjects());
    given->setEditedText(nullptr);  // it was one of the text objects replaced
    given->setSelectionRegion(document.selectionRegion());
    given->setFileURL(document.fileURL());
    given->setDisplayName(document.displayName());
    given->setProfileURL(document.profileURL());
    given->setCmykProfileURL(document.cmykProfileURL());
  }
};

}  // namespace

bool readNativeDocumentPackage(ODDocumentData* document, const PackageDirectory& directory,
                               const NativePackageLimits& limits) {
  if (!document) return false;
  const PackageMember* data = nullptr;
  for (const PackageMember& m : directory)
    if (m.name == kNativeImageDataMember) data = &m;
  if (!data) return false;
  ScratchDocument scratch(document);
  ODDocumentData* d = &scratch.document;
  const bool decoded = KeyedUnarchiver::decodeTopLevelKeys(
      data->data, [&](KeyedUnarchiver& coder) { decodeNativeImageData(d, coder); });
  if (!decoded || !membersFitArchive(d, directory, limits)) return false;
  for (const PackageMember& m : directory) restorePackageMember(d, m.name, m.data, limits);
  if (!restoredDocumentIsConsistent(d)) return false;
  scratch.adoptInto(document);
  return true;
}

}  // namespace od
