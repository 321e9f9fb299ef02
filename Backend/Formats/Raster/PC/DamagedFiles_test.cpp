// Damaged icons, animated cursors, PCX and Targa files: truncated and with bytes
// changed at random, each read from a block of exactly its size, so that any read past
// the data shows under the address sanitizer. Whatever a reader answers, it answers it
// without touching memory that is not its own.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "Backend/Formats/Raster/PC/IconReader.h"
#include "Backend/Formats/Raster/PC/PCXCodec.h"
#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/Raster/PC/TGACodec.h"

namespace od {
namespace {

using test::Bytes;

/// A small valid file of each reader.
Bytes validIcon() {
  // Palette, pixels and mask are sized by hand: 16 colours of 4 bytes make 64, and for the second
  // image 8 × 8 pixels of 4 bytes make 256, with 8 mask rows of 4 bytes.
  test::TestIconImage e;
  e.colours = 16;
  e.bitCount = 4;
  e.palette.assign(64, 7);
  e.pixels.assign(128, 0x12);
  e.mask.assign(64, 0x0F);
  test::TestIconImage big;
  big.width = big.height = 8;
  big.pixels.assign(256, 9);
  big.mask.assign(32, 0);
  return test::icoFile({e, big});
}

Bytes validANI() {
  const Bytes icon = validIcon();
  Bytes f = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'C', 'O', 'N', 'a', 'n', 'i', 'h', 36, 0, 0, 0};
  // The icon code takes the second value, 2, as the frame count and the eighth, 6, as the rate,
  // which gives a delay of 6 * 1000 / 60 = 100.
  for (std::uint32_t v : {36u, 2u, 2u, 0u, 0u, 0u, 0u, 6u, 1u}) test::appendLE32(f, v);
  // Built apart from the file because its length has to be written ahead of it.
  Bytes list = {'f', 'r', 'a', 'm'};
  for (int i = 0; i < 2; ++i) {
    list.insert(list.end(), {'i', 'c', 'o', 'n'});
    test::appendLE32(list, std::uint32_t(icon.size()));
    list.insert(list.end(), icon.begin(), icon.end());
  }
  f.insert(f.end(), {'L', 'I', 'S', 'T'});
  test::appendLE32(f, std::uint32_t(list.size()));
  f.insert(f.end(), list.begin(), list.end());
  return f;
}

Bytes validPCX() {
  Bytes f(128, 0);
  f[0] = 0x0A;
  f[1] = 5;
  f[2] = 1;
  f[3] = 8;
  f[8] = 9;   // 10 × 4
  f[10] = 3;
  f[65] = 3;
  f[66] = 10;
  // Each group decodes to 15 bytes: two runs of 5 (0xC5) and five literals. Twelve groups give
  // 180, more than the 4 × 3 × 10 = 120 the header calls for.
  for (int i = 0; i < 4 * 3; ++i) f.insert(f.end(), {0xC5, UInt8(i * 20), 0xC5, UInt8(i), 0x10, 0x20, 0x30, 0x40, 0x50});
  return f;
}

Bytes validTGA() {
  Bytes f = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 5, 0, 32, 8};
  // A run of three pixels (0x82), then one raw pixel: 15 groups give 60 pixels for a picture of 9
  // × 5 = 45, and some runs cross a row's end.
  for (int i = 0; i < 15; ++i) f.insert(f.end(), {0x82, UInt8(i), 2, 3, 200, 0x00, 9, 8, 7, 6});
  return f;
}

TEST(DamagedFiles, ReadersNeverReadPastTheirData) {
  auto context = test::makeJobContext();
  context->messageNormal = false;
  struct Reader {
    const char* name;
    Bytes valid;
    std::function<bool(ODDocumentData*, const UInt8*, SInt64)> read;
  } readers[] = {
      {"ICO", validIcon(),
       [&](ODDocumentData* d, const UInt8* p, SInt64 n) {
         // The extension must stay, as the reader refuses names other than ICO or CUR. Preview
         // makes it choose the richest of several entries.
         return readICOImage(context.get(), d, p, n, "d.ico", 0, true, nullptr);
       }},
      {"ANI", validANI(),
       [&](ODDocumentData* d, const UInt8* p, SInt64 n) {
         return readANIImage(context.get(), d, p, n, "d.ani", 0, nullptr);
       }},
      {"PCX", validPCX(),
       [&](ODDocumentData* d, const UInt8* p, SInt64 n) {
         CodecReadArgs a;
         a.context = context.get();
         a.document = d;
         a.bytes = p;
         a.length = n;
         a.fileName = "d.pcx";
         return readPCXImage(a);
       }},
      {"TGA", validTGA(),
       [&](ODDocumentData* d, const UInt8* p, SInt64 n) {
         CodecReadArgs a;
         a.context = context.get();
         a.document = d;
         a.bytes = p;
         a.length = n;
         a.fileName = "d.tga";
         return readTGAImage(a);
       }},
  };
  // The fixed seed repeats the same damage on each run; a reader added earlier in the table shifts
  // the damage of those after it.
  std::mt19937 random(20261218);
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.name);
    {
      auto document = ODDocumentData::create(context.get());
      // Without this, a sample refused at its first check would let the damaged rounds pass
      // untested.
      ASSERT_TRUE(r.read(document.get(), r.valid.data(), SInt64(r.valid.size()))) << "the intact file reads";
    }
    for (int round = 0; round < 400; ++round) {
      Bytes damaged = r.valid;
      const int changes = 1 + int(random() % 6);
      for (int k = 0; k < changes; ++k) damaged[random() % damaged.size()] = UInt8(random());
      // Leaves from 1 byte to the full length, never an empty file.
      if (round % 3 == 0) damaged.resize(random() % damaged.size() + 1);
      // A shortened vector keeps its capacity, which could hide a read past the end.
      std::unique_ptr<UInt8[]> exact(new UInt8[damaged.size()]);
      std::copy(damaged.begin(), damaged.end(), exact.get());
      auto document = ODDocumentData::create(context.get());
      r.read(document.get(), exact.get(), SInt64(damaged.size()));
    }
  }
}

}  // namespace
}  // namespace od
