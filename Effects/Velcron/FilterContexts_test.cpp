/*
 * Runs the context entry points over one context for each pixel layout in a table and checks that
 * the return value, the record and the pixel bytes agree on whether the layout was taken. Each
 * engine gets a freshly filled context, and one snapshot of the whole buffer is the reference for
 * both. A refused layout has to leave every byte as it was.
 */
#include "Effects/Velcron/FilterContexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace od {
namespace {

struct Kind {
  const char* name;
  const char* space;
  std::size_t bpc;
  CGBitmapInfo info;
  bool velcron, mordane;  // which engines take it
};

const Kind kKinds[] = {
    {"xRGB", kCGColorSpaceGenericRGB, 8, kCGImageAlphaNoneSkipFirst, true, true},
    {"ARGB", kCGColorSpaceGenericRGB, 8, kCGImageAlphaPremultipliedFirst, true, true},
    {"RGBA 16", kCGColorSpaceGenericRGB, 16, kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder16Little, true,
     false},
    {"RGBx 16", kCGColorSpaceGenericRGB, 16, kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little, true, false},
    {"grey 8", kCGColorSpaceGenericGray, 8, kCGImageAlphaNone, false, false},
    {"CMYK 8", kCGColorSpaceGenericCMYK, 8, kCGImageAlphaNone, false, false},
};

/// A colourful opaque picture in the context.
CGPtr<CGContext> make(const Kind& k) {
  CGPtr<CGColorSpace> space(CGColorSpaceCreateWithName(k.space));
  CGPtr<CGContext> context(CGBitmapContextCreate(nullptr, 40, 30, k.bpc, 0, space.get(), k.info));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(context.get()));
  const std::size_t bytes = CGBitmapContextGetBytesPerRow(context.get()) * 30;
  for (std::size_t i = 0; i < bytes; ++i) p[i] = std::uint8_t(i * 37 + (i >> 7));
  return context;
}

std::vector<std::uint8_t> bytesOf(CGContextRef c) {
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  return {p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c)};
}

TEST(FilterContexts, OnlyReadableContextsAreAnalysedAndChanged) {
  for (const Kind& k : kKinds) {
    auto context = make(k);
    ASSERT_TRUE(context) << k.name;
    const auto before = bytesOf(context.get());
    EXPECT_EQ(applyVelcronAutoEnhancement(context.get()), k.velcron) << k.name;
    EXPECT_EQ(bytesOf(context.get()) != before, k.velcron) << k.name;

    // make fills the same bytes each time, so the snapshot still describes this new context,
    // whatever the first engine did to the old one.
    context = make(k);
    MordaneRec rec;
    // The fill makes contrast 0x5A5A, which is 23130, so finding 80 afterwards proves that the
    // initialisation ran.
    std::memset(&rec, 0x5A, sizeof rec);
    EXPECT_EQ(initMordaneFromContext(&rec, context.get()), k.mordane) << k.name;
    EXPECT_EQ(rec.contrast == 80, k.mordane) << "the record is analysed only from 32-bit pixels: " << k.name;
    // For a refused context the next call returns before it reads the record, whose other fields
    // still hold the fill.
    rec.factor = 0.5;
    EXPECT_EQ(applyMordaneToContext(&rec, context.get()), k.mordane) << k.name;
    EXPECT_EQ(bytesOf(context.get()) != before, k.mordane) << k.name;
  }
  EXPECT_FALSE(applyVelcronAutoEnhancement(nullptr));
}

}  // namespace
}  // namespace od
