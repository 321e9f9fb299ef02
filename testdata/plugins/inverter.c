/* A filter module that inverts the colour planes of the image tile by tile and leaves
 * the transparency plane alone. The host's tests read what it saw through the
 * exported variables below. */
#include <stdint.h>

#include "Effects/PluginHost/PluginInterface.h"

__attribute__((visibility("default"))) int16_t inverterPrepareResult = 0;
__attribute__((visibility("default"))) int32_t inverterTileHeight = 0, inverterTileWidth = 0;
__attribute__((visibility("default"))) int32_t inverterAdvances = 0, inverterPlanes = 0, inverterMode = 0;
/* What the last about call saw: its count, the image's width and the resolution. */
__attribute__((visibility("default"))) int32_t inverterAboutCalls = 0, inverterAboutWidth = -1, inverterAboutRes = 0;
/* The input sampling the module asks for (a Fixed number, 0 for none). */
__attribute__((visibility("default"))) int32_t inverterInputRate = 0;
/* Rows and columns each requested tile reaches past the image's edge. */
__attribute__((visibility("default"))) int32_t inverterOverhang = 0;
/* How often each tile is inverted (the input read again after the output is written),
 * and the input row bytes of the last tile. */
__attribute__((visibility("default"))) int32_t inverterPasses = 1, inverterInRowBytes = 0;

typedef struct {
  int32_t top, left;
} Position;

static int colourPlanes(const FilterRecord* r) { return r->planes == 4 ? 3 : r->planes; }

/* The next tile at the position, or empty rectangles at the end. */
static void requestTile(FilterRecord* r, Position* at) {
  const int h = r->filterRect.bottom, w = r->filterRect.right;
  if (at->top >= h) {
    PIRect none = {0, 0, 0, 0};
    r->inRect = r->outRect = none;
    return;
  }
  PIRect tile;
  tile.top = (int16_t)at->top;
  tile.left = (int16_t)at->left;
  tile.bottom = (int16_t)(at->top + r->inTileHeight < h ? at->top + r->inTileHeight : h);
  tile.right = (int16_t)(at->left + r->inTileWidth < w ? at->left + r->inTileWidth : w);
  if (tile.bottom == h) tile.bottom = (int16_t)(h + inverterOverhang);
  if (tile.right == w) tile.right = (int16_t)(w + inverterOverhang);
  r->inRect = r->outRect = tile;
  if (inverterInputRate) r->inputRate = inverterInputRate;
  r->inLoPlane = r->outLoPlane = 0;
  r->inHiPlane = r->outHiPlane = (int16_t)(colourPlanes(r) - 1);
}

static void invertTile(FilterRecord* r) {
  const int rows = r->inRect.bottom - r->inRect.top, columns = r->inRect.right - r->inRect.left;
  const int planes = r->inHiPlane - r->inLoPlane + 1;
  /* Planes that lie side by side in both buffers are one run of bytes a row, inverted as
   * such: the usual layout, and the one a module written for speed takes. */
  if (r->depth == 8 && r->inPlaneBytes == 1 && r->outPlaneBytes == 1 && r->inColumnBytes == planes &&
      r->outColumnBytes == planes) {
    const int bytes = columns * planes;
    for (int y = 0; y < rows; ++y) {
      const uint8_t* in = (const uint8_t*)r->inData + (intptr_t)y * r->inRowBytes;
      uint8_t* out = (uint8_t*)r->outData + (intptr_t)y * r->outRowBytes;
      for (int i = 0; i < bytes; ++i) out[i] = (uint8_t)(255 - in[i]);
    }
    return;
  }
  for (int y = 0; y < rows; ++y) {
    const uint8_t* in = (const uint8_t*)r->inData + (intptr_t)y * r->inRowBytes;
    uint8_t* out = (uint8_t*)r->outData + (intptr_t)y * r->outRowBytes;
    for (int x = 0; x < columns; ++x)
      for (int p = 0; p < planes; ++p) {
        if (r->depth == 16) {
          const uint16_t* v = (const uint16_t*)(in + x * r->inColumnBytes + p * r->inPlaneBytes);
          *(uint16_t*)(out + x * r->outColumnBytes + p * r->outPlaneBytes) = (uint16_t)(32768 - *v);
        } else {
          out[x * r->outColumnBytes + p * r->outPlaneBytes] = (uint8_t)(255 - in[x * r->inColumnBytes + p * r->inPlaneBytes]);
        }
      }
  }
}

static void advance(FilterRecord* r, Position* at) {
  at->left += r->inTileWidth;
  if (at->left >= r->filterRect.right) {
    at->left = 0;
    at->top += r->inTileHeight;
  }
  requestTile(r, at);
}

__attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, intptr_t* data,
                                                       int16_t* result) {
  FilterRecord* r = (FilterRecord*)record;
  static Position at;
  switch (selector) {
    case filterSelectorAbout:
      ++inverterAboutCalls;
      inverterAboutWidth = r->imageSize.h;
      inverterAboutRes = r->imageHRes;
      break;
    case filterSelectorParameters: break;
    case filterSelectorPrepare:
      r->bufferSpace = 0;
      *result = inverterPrepareResult;
      break;
    case filterSelectorStart:
      inverterTileHeight = r->inTileHeight;
      inverterTileWidth = r->inTileWidth;
      inverterAdvances = 0;
      inverterPlanes = r->planes;
      inverterMode = r->imageMode;
      at.top = at.left = 0;
      *data = 1;
      requestTile(r, &at);
      break;
    case filterSelectorContinue:
      if (!r->inData || !r->outData) {
        *result = -108;
        break;
      }
      for (int32_t pass = 0; pass < inverterPasses; ++pass) invertTile(r);
      inverterInRowBytes = r->inRowBytes;
      ++inverterAdvances;
      advance(r, &at);
      break;
    case filterSelectorFinish: break;
    default: *result = -1; break;
  }
}
