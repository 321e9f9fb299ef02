/*
 * Joins other readers and writers to the BodyPaint reader, CoreGraphics, NeuQuant and a compound
 * file directory walk. The functions share no state and can be called in any order. The context
 * and palette helpers both take 32-bit pixels with the colour in bytes 1 to 3, but the context
 * draws into the caller's memory while the palette is learnt from a packed copy. The directory
 * walk checks each entry against the length before it reads it.
 */
#include "Backend/Formats/Further/CodecGlue.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "Backend/Formats/Further/B3D/B3DReader.h"
#include "Backend/Shared/Palette/NeuQuant.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQColorSync.h"

namespace od {

bool forwardToB3DReader(const std::string& path, ODGWorld** world, bool* hasAlpha, bool* truncated) {
  return readB3DFile(path, world, hasAlpha, truncated);
}

CGContextRef createContextOverODGWorld(ODGWorld* world, bool hasAlpha, const std::string* profileURL,
                                       bool uncalibrated) {
  if (!world || !world->pixels || (world->bitsPerPixel != 8 && world->bitsPerPixel != 32)) return nullptr;
  const bool grey = world->bitsPerPixel == 8;
  std::string url;
  if (uncalibrated) {
    // An uncalibrated request never falls back to profileURL: with no location set, url stays
    // empty and the generic space is used.
    if (profileLocations().uncalibratedProfileURL) url = profileLocations().uncalibratedProfileURL();
  } else if (profileURL) {
    url = *profileURL;
  }
  CGColorSpaceRef space = nullptr;
  if (!url.empty()) {
    UInt32 length = 0;
    void* bytes = nullptr;
    if (ODQReadProfileDataFromURL(url, &length, &bytes)) {
      space = CGColorSpaceCreateWithICCData(static_cast<const std::uint8_t*>(bytes), length);
      std::free(bytes);
    }
  }
  // Reached with null when there is no URL, the profile cannot be read or no space can be made
  // from its bytes.
  if (!space) space = CGColorSpaceCreateWithName(grey ? kCGColorSpaceGenericGray : kCGColorSpaceGenericRGB);
  // For an 8-bit world hasAlpha has no effect.
  const CGBitmapInfo info = grey ? kCGImageAlphaNone : hasAlpha ? kCGImageAlphaPremultipliedFirst
                                                                : kCGImageAlphaNoneSkipFirst;
  CGContextRef context = CGBitmapContextCreate(world->pixels, std::size_t(world->width), std::size_t(world->height), 8,
                                               std::size_t(world->rowBytes), space, info);
  // The context holds its own reference to the space, so this one is given up whether or not a
  // context was made.
  CGColorSpaceRelease(space);
  return context;
}

CGColorRef createGenericRGBColor(CGFloat red, CGFloat green, CGFloat blue) {
  return CGColorCreateGenericRGB(red, green, blue, 1.0);
}

void releaseCGImageAndClear(CGImageRef* image) {
  if (!image) return;
  if (*image) CGImageRelease(*image);
  *image = nullptr;
}

int readCompoundFileHook(const UInt8*, SInt64) { return 0; }

namespace {

// Each byte is widened before its shift, since a top byte of 128 or more shifted as an int would
// reach the sign bit. The caller must have four readable bytes at p.
UInt32 compoundLE32(const UInt8* p) { return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24; }

constexpr SInt64 kCompoundEntryBytes = 128;
constexpr SInt64 kMostCompoundEntriesListed = 65536;

}  // namespace

SInt64 listCompoundFileDirectory(const UInt8* bytes, SInt64 length, void*, SInt64 directoryOffset,
                                 SInt64 entryIndex) {
  if (!bytes || length <= 0 || directoryOffset < 0) return 0;
  // The siblings and children form a tree only in a sound file: the walk keeps its own
  // stack and never lists an entry twice, so a cycle or a deep chain costs no recursion.
  std::vector<SInt64> pending{entryIndex};
  std::set<SInt64> seen;
  SInt64 listed = 0;
  // The cap counts entries written; skipped ones do not use it up.
  while (!pending.empty() && listed < kMostCompoundEntriesListed) {
    const SInt64 index = pending.back();
    pending.pop_back();
    // Bounding the index first keeps the multiplication below from overflowing. An index equal to
    // the quotient still passes: with 640 bytes after the offset, index 5 gets through and the
    // check on at drops it.
    if (index < 0 || index > (length - directoryOffset) / kCompoundEntryBytes || !seen.insert(index).second) continue;
    const SInt64 at = directoryOffset + index * kCompoundEntryBytes;
    if (at < 0 || at > length - kCompoundEntryBytes) continue;
    const UInt8* entry = bytes + at;
    const SInt64 nameBytes = SInt64(entry[64]) | SInt64(entry[65]) << 8;
    const int type = entry[66];
    // The limit of 64 keeps the name loop inside the entry's name field. A rejected entry also
    // ends its branch, as its links are not followed.
    if (nameBytes < 1 || nameBytes > 64 || (type != 1 && type != 2 && type != 5)) continue;
    std::string name;
    // Keeps the low byte of each two-byte unit. A stored terminator is copied too, and ends the
    // name when it is printed.
    for (SInt64 i = 0; i < nameBytes / 2; ++i) name += char(entry[2 * i]);
    // Links stay unsigned, so 0xFFFFFFFF becomes 4294967295, not -1, and is dropped by the upper
    // bound.
    const SInt64 left = compoundLE32(entry + 68), right = compoundLE32(entry + 72), child = compoundLE32(entry + 76);
    std::fprintf(stderr, "[OD] POI file system: %s %ld %ld %ld %ld %ld\n", name.c_str(), long(type), long(left),
                 long(right), long(child), long(compoundLE32(entry + 100)));
    ++listed;
    // The right sibling's branch is listed before the child, as a recursion would.
    if (type == 1 || type == 5) pending.push_back(child);
    // Pushed last, so it is popped first.
    pending.push_back(right);
  }
  return listed;
}

bool makeNeuQuantPalette(const UInt8* pixels, SInt64 width, SInt64 height, SInt64 rowBytes, UInt8* palette) {
  if (!pixels || !palette || width <= 0 || height <= 0 || rowBytes < 4 * width) return false;
  // Keeps the triples' byte count within the SInt32 passed to NeuQuant: at most 715,827,882
  // pixels, or 2,147,483,646 bytes.
  if (width * height > (SInt64(0x7FFFFFFF) / 3)) return false;
  // Blue, green, red triples: the map's first plane is then red.
  std::vector<UInt8> triples(std::size_t(3 * width * height));
  UInt8* out = triples.data();
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* p = pixels + y * rowBytes;
    for (SInt64 x = 0; x < width; ++x, p += 4, out += 3) out[0] = p[3], out[1] = p[2], out[2] = p[1];
  }
  NeuQuantState state;
  state.initNeuQuantNetwork(triples.data(), SInt32(triples.size()), 10);
  state.learnNeuQuantNetwork();
  state.unbiasNeuQuantNetwork();
  state.writeNeuQuantColorMap(palette);
  return true;
}

}  // namespace od
