#include "tests/UndoTestSupport.h"
// Test support of the core entries: documents of a known picture and a hash of
// everything a pixel operation may change (every layer's pixels and place, the size
// and the depth).
#pragma once

#include <array>
#include <cstdint>
#include <functional>


namespace od::testsupport {

/// A 32-bit xRGB context whose pixel (x, y) (y from the top) is colour(x, y).
inline ContextPtr rgbContext(std::size_t w, std::size_t h,
                             const std::function<std::array<std::uint8_t, 3>(std::size_t, std::size_t)>& colour) {
  ContextPtr c(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c.get());
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const auto rgb = colour(x, y);
      std::uint8_t* p = base + y * rowBytes + x * 4;
      p[0] = 0;
      p[1] = rgb[0];
      p[2] = rgb[1];
      p[3] = rgb[2];
    }
  return c;
}

inline ContextPtr solidContext(std::size_t w, std::size_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return rgbContext(w, h, [&](std::size_t, std::size_t) { return std::array<std::uint8_t, 3>{r, g, b}; });
}

/// The R, G, B bytes of pixel (x, y) of a 32-bit context, y from the top.
inline std::array<std::uint8_t, 3> rgbAt(CGContextRef c, std::size_t x, std::size_t y) {
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c) +
                  x * 4;
  return {p[1], p[2], p[3]};
}

inline void hashBytes(std::uint64_t* h, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) *h = (*h ^ p[i]) * 1099511628211ULL;
}

inline void hashContext(std::uint64_t* h, CGContextRef c) {
  if (!c) {
    hashBytes(h, "none", 4);
    return;
  }
  const std::size_t w = CGBitmapContextGetWidth(c), rows = CGBitmapContextGetHeight(c);
  const std::size_t used = w * CGBitmapContextGetBitsPerPixel(c) / 8, rowBytes = CGBitmapContextGetBytesPerRow(c);
  const std::uint64_t shape[3] = {w, rows, CGBitmapContextGetBitsPerPixel(c)};
  hashBytes(h, shape, sizeof shape);
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  for (std::size_t y = 0; y < rows; ++y) hashBytes(h, base + y * rowBytes, used);
}

/// Every layer's image, alpha and position, the record's size and depth.
inline std::uint64_t documentHash(ODDocumentData* d) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const auto& layer : *getLayerList(d)) {
    hashContext(&h, layer->imageContext());
    hashContext(&h, layer->imageAlphaContext());
    const CGPoint p = layer->position();
    hashBytes(&h, &p, sizeof p);
  }
  const T_BildRecS* r = d->bildPtr();
  const SInt64 shape[3] = {r->Breite, r->Hoehe, r->BitsProPixel};
  hashBytes(&h, shape, sizeof shape);
  return h;
}

/// Undo, steps times, gives the document's hash before; redo as often the hash after.
inline void expectUndoThenRedo(Doc& d, std::uint64_t before, std::uint64_t after, int steps = 1) {
  for (int i = 0; i < steps; ++i) ASSERT_TRUE(d.bridge->undo.undo());
  EXPECT_EQ(documentHash(d.get()), before);
  for (int i = 0; i < steps; ++i) ASSERT_TRUE(d.bridge->undo.redo());
  EXPECT_EQ(documentHash(d.get()), after);
}

/// Runs the entry and checks that it changed the hash (or, with changes false, kept it),
/// that undo gives the hash before and redo the hash after.
inline void expectEntryUndoesAndRedoes(Doc& d, const std::function<void()>& run, bool changes, int steps = 1) {
  const std::uint64_t before = documentHash(d.get());
  run();
  const std::uint64_t after = documentHash(d.get());
  if (changes)
    EXPECT_NE(after, before);
  else
    EXPECT_EQ(after, before);
  expectUndoThenRedo(d, before, after, steps);
}

}  // namespace od::testsupport
