/*
 * Reads an icns family or a startup screen into a document, and builds and writes a family from
 * ten image slots. For reading, the whole member list is checked first, then kMemberKinds is
 * walked until one member decodes. A member takes one of three roads: PNG through the PNG reader,
 * JPEG 2000, or run-length channels with a separate mask. The last two fill a fresh 32-bit world
 * laid out as alpha, red, green, blue and commit it to the current layer. For writing, the slots
 * are joined in memory and handed to codecWriteFile in one piece.
 */
#include "Backend/Formats/Codec/IconFamily.h"


#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/JPEG/JPEG2000Codec.h"
#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ByteReader.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

// The order is a contract: buildIcnsFromImageSet gives slot i the type of entry i. Sizes repeat,
// as 16x16@2x and 32x32 are both 32 pixels wide, so the pixel size alone does not identify an
// entry.
const std::array<IconSetSlot, 10> kIconSetSlots = {{
    {"16x16.png", FOUR_CHAR_CODE("icp4"), 16},
    {"16x16@2x.png", FOUR_CHAR_CODE("ic11"), 32},
    {"32x32.png", FOUR_CHAR_CODE("icp5"), 32},
    {"32x32@2x.png", FOUR_CHAR_CODE("ic12"), 64},
    {"128x128.png", FOUR_CHAR_CODE("ic07"), 128},
    {"128x128@2x.png", FOUR_CHAR_CODE("ic13"), 256},
    {"256x256.png", FOUR_CHAR_CODE("ic08"), 256},
    {"256x256@2x.png", FOUR_CHAR_CODE("ic14"), 512},
    {"512x512.png", FOUR_CHAR_CODE("ic09"), 512},
    {"512x512@2x.png", FOUR_CHAR_CODE("ic10"), 1024},
}};

namespace {

/// Members read, by pixel size; the run-length members name their mask.
struct MemberKind {
  OSType type;
  // Side of the square in pixels; a decoded member has to match it exactly.
  SInt32 pixels;
  OSType mask;  // 0 for PNG or JPEG 2000 members
};
// The order is the preference, largest first, and the first member that decodes wins. A family
// whose ic09 cannot be decoded but whose ic08 can is therefore read at 256 pixels. Where sizes
// tie, the earlier row is tried first, so it32 comes before ic07.
constexpr MemberKind kMemberKinds[] = {
    {FOUR_CHAR_CODE("ic10"), 1024, 0}, {FOUR_CHAR_CODE("ic09"), 512, 0},
    {FOUR_CHAR_CODE("ic14"), 512, 0},  {FOUR_CHAR_CODE("ic08"), 256, 0},
    {FOUR_CHAR_CODE("ic13"), 256, 0},  {FOUR_CHAR_CODE("it32"), 128, FOUR_CHAR_CODE("t8mk")},
    {FOUR_CHAR_CODE("ic07"), 128, 0},  {FOUR_CHAR_CODE("ic12"), 64, 0},
    {FOUR_CHAR_CODE("icp6"), 64, 0},   {FOUR_CHAR_CODE("ih32"), 48, FOUR_CHAR_CODE("h8mk")},
    {FOUR_CHAR_CODE("ic11"), 32, 0},   {FOUR_CHAR_CODE("icp5"), 32, 0},
    {FOUR_CHAR_CODE("il32"), 32, FOUR_CHAR_CODE("l8mk")}, {FOUR_CHAR_CODE("icp4"), 16, 0},
    {FOUR_CHAR_CODE("is32"), 16, FOUR_CHAR_CODE("s8mk")},
};

// The data excludes the 8-byte head and points into the file's bytes, so a Member is valid only as
// long as they are.
struct Member {
  OSType type;
  std::span<const UInt8> data;
};

/// The family's members; false when a member's length is below its head or reaches
/// past the family's declared end.
bool listMembers(ByteReader family, std::vector<Member>* members) {
  while (!family.atEnd()) {
    const OSType type = family.u32be();
    const UInt32 length = family.u32be();
    // The length counts its own head: 20 means 12 bytes of data, and 8 is a valid empty member. A
    // smaller value would wrap in the unsigned subtraction below.
    if (!family.ok() || length < 8) return false;
    const std::span<const UInt8> data = family.take(length - 8u);
    if (!family.ok()) return false;
    members->push_back({type, data});
  }
  return true;
}

// Among members of the same type the first one is returned. The pointer leads into the vector,
// which must not change while it is used.
const Member* findMember(const std::vector<Member>& members, OSType type) {
  for (const Member& m : members)
    if (m.type == type) return &m;
  return nullptr;
}

/// The icon's run-length channels (red, green, blue one after the other) into the
/// world's bytes 1 to 3; false when the data ends early.
bool unpackIconChannels(std::span<const UInt8> data, ODGWorld* world) {
  const SInt64 pixels = world->width * world->height;
  // The size alone tells the two forms apart: a 16 × 16 icon with exactly 1024 bytes is taken as
  // four bytes per pixel. The first of each four is skipped and the world's byte 0 is left for the
  // mask step in readMember.
  if (SInt64(data.size()) == 4 * pixels) {  // stored without packing
    for (SInt64 i = 0; i < pixels; ++i)
      std::memcpy(world->pixels + (i / world->width) * world->rowBytes + (i % world->width) * 4 + 1,
                  &data[std::size_t(4 * i + 1)], 3);
    return true;
  }
  std::size_t at = 0;
  for (int channel = 1; channel <= 3; ++channel) {
    SInt64 filled = 0;
    while (filled < pixels) {
      if (at >= data.size()) return false;
      const UInt8 c = data[at++];
      // From 0x80 up, the control byte repeats the one byte that follows: 0x80 gives 3 copies and
      // 0xFF gives 130. Below that it announces literal bytes: 0x05 is followed by 6 of them, 0x7F
      // by 128.
      const bool run = c >= 0x80;
      // The cut to the rest of the channel keeps a long packet from writing past the last pixel.
      const SInt64 count = std::min<SInt64>(run ? c - 0x80 + 3 : c + 1, pixels - filled);
      // Checked before the copy: a run needs one more byte, a literal needs count of them.
      if (run ? at >= data.size() : at + std::size_t(count) > data.size()) return false;
      for (SInt64 k = 0; k < count; ++k, ++filled) {
        world->pixels[(filled / world->width) * world->rowBytes + (filled % world->width) * 4 + channel] =
            run ? data[at] : data[at + std::size_t(k)];
      }
      // A run takes up one value byte however many pixels it filled.
      at += run ? 1 : std::size_t(count);
    }
  }
  return true;
}

// ---- JPEG 2000 members through the JPEG layer's codec --------------------------------

/// A JPEG 2000 member of exactly size × size pixels (grey or RGB, with or without
/// alpha) into the 32-bit world: alpha in byte 0, then red, green, blue (straight).
bool decodeJPEG2000Member(std::span<const UInt8> data, ODGWorld* world) {
  JPEG2000Decoded decoded;
  // The header is checked by the codec before anything is decoded; a member must be its
  // slot's size.
  const OSErr error = decodeJPEG2000Image(data.data(), SInt64(data.size()), nullptr, &decoded, nullptr, true);
  // CMYK is refused because the copy below knows only RGB and grey layouts. The size must match
  // because the loops take their bounds from the world, not from the decoded image.
  const bool fits = error == noErr && decoded.context && !decoded.cmyk && decoded.width == world->width &&
                    decoded.height == world->height;
  if (fits) {
    const auto* source = static_cast<const UInt8*>(CGBitmapContextGetData(decoded.context));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(decoded.context);
    const std::size_t bits = CGBitmapContextGetBitsPerPixel(decoded.context);
    for (SInt64 y = 0; y < world->height; ++y) {
      const UInt8* s = source + std::size_t(y) * rowBytes;
      UInt8* p = world->pixels + y * world->rowBytes;
      for (SInt64 x = 0; x < world->width; ++x, p += 4) {
        if (bits == 32) {
          std::memcpy(p, s + 4 * x, 4);
        } else if (bits == 64) {
          // 16-bit RGB (little-endian, opaque) taken by the high bytes.
          p[0] = 255;
          // For x = 2 and k = 1 the index is 16 + 2 + 1 = 19, the high byte of green. The fourth
          // 16-bit value of a pixel is not read.
          for (int k = 0; k < 3; ++k) p[1 + k] = s[8 * x + 2 * std::size_t(k) + 1];
        } else {
          // Grey: 8 bits, or 16 bits (little-endian) taken by their high byte.
          const UInt8 v = bits == 16 ? s[2 * x + 1] : s[x];
          p[0] = 255;
          p[1] = p[2] = p[3] = v;
        }
      }
    }
  }
  // Reached on failure as well, so the decoded image is released on each path; an early return
  // above would skip it.
  releaseJPEG2000Decoded(&decoded);
  return fits;
}

bool isPNG(std::span<const UInt8> data) {
  static constexpr UInt8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0;
}

/// Decodes one member into the document (true when it was read).
bool readMember(const CodecReadArgs& args, const MemberKind& kind, const Member& member,
                const std::vector<Member>& members) {
  // The content decides, not the type: a maskless member without the PNG signature goes on to the
  // JPEG 2000 decoder.
  if (kind.mask == 0 && isPNG(member.data)) {
    // The size is narrowed to SInt32 for the PNG reader, so a larger one has to stop here.
    if (member.data.size() > 0x7FFFFFFF) return false;
    if (!readPNGImage(args.context, args.document, member.data.data(), SInt32(member.data.size()), args.fileName,
                      args.alertKind, nullptr, nullptr))
      return false;
    // The PNG reader is not told the slot's size, so the check follows the decoding: a 128-pixel
    // PNG under ic08 counts as not read.
    return getImageWidth(args.document) == kind.pixels && getImageHeight(args.document) == kind.pixels;
  }
  T_BildRecS* rec = args.document->bildPtr();
  disposeODGWorld(&rec->BildODGWorldPtr);
  if (createODGWorld(&rec->BildODGWorldPtr, kind.pixels, kind.pixels, 32) != 0) return false;
  ODGWorld* world = rec->BildODGWorldPtr;
  bool decoded = false;
  if (kind.mask == 0) {
    decoded = decodeJPEG2000Member(member.data, world);
  } else {
    // it32 data starts with four bytes of zeros.
    std::span<const UInt8> packed = member.data;
    if (kind.type == FOUR_CHAR_CODE("it32") && packed.size() >= 4) packed = packed.subspan(4);
    decoded = unpackIconChannels(packed, world);
    const Member* mask = findMember(members, kind.mask);
    const SInt64 pixels = SInt64(kind.pixels) * kind.pixels;
    // A mask is used only when it covers every pixel, 256 bytes for a 16 × 16 icon. A missing or
    // shorter one makes the whole icon opaque.
    for (SInt64 i = 0; decoded && i < pixels; ++i)
      world->pixels[(i / kind.pixels) * world->rowBytes + (i % kind.pixels) * 4] =
          mask && SInt64(mask->data.size()) >= pixels ? mask->data[std::size_t(i)] : 255;
  }
  if (!decoded) {
    disposeODGWorld(&rec->BildODGWorldPtr);
    return false;
  }
  setImageDimensions(args.document, kind.pixels, kind.pixels);
  rec->BitsProPixel = 32;
  commitODGWorldToCurrentLayer(args.document, true, true);
  return true;
}

}  // namespace

bool readIcnsIntoDocument(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 8) return false;
  ByteReader header(args.bytes, std::size_t(args.length));
  const OSType type = header.u32be();
  const UInt32 length = header.u32be();
  // The declared length may be smaller than the file, and bytes after it are then ignored; a
  // family that claims more than arrived is refused.
  if (type != FOUR_CHAR_CODE("icns") || length < 8 || SInt64(length) > args.length) return false;
  // Every member is checked before anything is decoded into the document.
  std::vector<Member> members;
  if (!listMembers(ByteReader(args.bytes, length).from(8), &members)) return false;
  startLoadTiming(args.document);
  bool read = false;
  for (const MemberKind& kind : kMemberKinds) {
    const Member* member = findMember(members, kind.type);
    // A member that fails does not end the search; the loop goes on to the next kind.
    if (member && readMember(args, kind, *member, members)) {
      read = true;
      break;
    }
  }
  if (read) codecSetFormat(args.document, "icns", FOUR_CHAR_CODE("icns"));
  stopLoadTiming(args.document);
  return read;
}

bool readIcnsIntoDocumentRequest(DetectionRequest& request) {
  return readIcnsIntoDocument(codecReadArgsFrom(request));
}

void registerIconFamilyProbeReader() {
  // The reader is looked up by a string, which the compiler does not check against the function's
  // name.
  registerProbeReader(probeRowForReader("readIcnsIntoDocument"), readIcnsIntoDocumentRequest);
}

std::vector<UInt8> buildIcnsFromImageSet(const std::array<std::vector<UInt8>, 10>& slots) {
  // The buffer is sized to the slots (a fixed buffer would overflow on large PNGs).
  std::uint64_t total = 8;
  for (const auto& slot : slots)
    if (!slot.empty()) total += 8 + slot.size();
  // A total of 8 means that all slots were empty. The upper limit comes from the 32-bit length
  // field in the family's head.
  if (total == 8 || total > 0xFFFFFFFFu) return {};
  std::vector<UInt8> out;
  out.reserve(std::size_t(total));
  auto put32 = [&](std::uint64_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(UInt8(v >> shift));
  };
  put32(FOUR_CHAR_CODE("icns"));
  // The total has to be known before the members are written: a single slot of 100 bytes gives 8 +
  // 8 + 100 = 116 here and 108 in its own head.
  put32(total);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // Empty slots are skipped without renumbering, so i still picks the matching type.
    if (slots[i].empty()) continue;
    put32(kIconSetSlots[i].type);
    put32(slots[i].size() + 8);
    out.insert(out.end(), slots[i].begin(), slots[i].end());
  }
  return out;
}

bool writeIcnsFromImageSet(ODBContextManager* context, const std::string& fileName,
                           const std::array<std::vector<UInt8>, 10>& slots, const FSRef& folder) {
  const std::vector<UInt8> family = buildIcnsFromImageSet(slots);
  if (family.empty()) return false;
  // The document, image and options stay null, since codecWriteFile uses none of them.
  CodecWriteArgs args;
  args.context = context;
  args.fileName = fileName;
  args.folder = folder;
  args.alertKind = 5;
  return codecWriteFile(args, FOUR_CHAR_CODE("icns"), family.data(), SInt64(family.size()));
}

bool readStartupScreen(const CodecReadArgs& args) {
  if (!args.document || !args.file) return false;
  std::error_code error;
  // Comparing the size first keeps a file of another length from being loaded, and leaves the
  // document as it was.
  if (std::filesystem::file_size(POSIXPathOfFSRef(args.file), error) != std::uintmax_t(kStartupScreenBytes) || error)
    return false;
  void* block = nullptr;
  UInt32 length = 0;
  if (readWholeDataFork(args.file, &block, &length) != noErr) return false;
  // From here the holder frees the block on every return.
  std::unique_ptr<void, void (*)(void*)> holder(block, [](void* b) { freeSizedBlockRaw(&b); });
  // The length is tested again on what was really read, because the row copy below takes 342 × 64
  // = 21888 bytes without a check of its own.
  if (length != kStartupScreenBytes) return false;
  T_BildRecS* rec = args.document->bildPtr();
  disposeODGWorld(&rec->BildODGWorldPtr);
  if (createODGWorld(&rec->BildODGWorldPtr, 512, 342, 1) != 0) {
    reportFileError(args.context, memFullErr, args.fileName, args.alertKind);
    return false;
  }
  startLoadTiming(args.document);
  ODGWorld* world = rec->BildODGWorldPtr;
  // A row of 512 one-bit pixels is 64 bytes in the file, while the world's rows may be longer, so
  // each is copied to its own start.
  for (SInt64 y = 0; y < 342; ++y)
    std::memcpy(world->pixels + y * world->rowBytes, static_cast<const UInt8*>(block) + 64 * y, 64);
  setImageDimensions(args.document, 512, 342);
  rec->BitsProPixel = 1;
  loadSystemPalette(1, rec->Palette);
  commitODGWorldToCurrentLayer(args.document, false, false);
  codecSetFormat(args.document, "Startup Screen", FOUR_CHAR_CODE("PICT"));
  args.document->setFileURL(POSIXPathOfFSRef(args.file));
  stopLoadTiming(args.document);
  return finishLoadedDocument(args.context, args.document, kStartupScreenBytes, true, args.alertKind, false);
}

}  // namespace od
