/* An export module that writes the pixels it is given to the file named by the
 * environment variable OD_PIXEL_DUMP: a text line "width height planes depth", then
 * the interleaved rows as the host hands them over. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "Effects/PluginHost/PluginInterface.h"

static FILE* out;
static int row;

__attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, intptr_t* data,
                                                       int16_t* result) {
  ExportRecord* r = (ExportRecord*)record;
  (void)data;
  const int height = r->imageSize32.v, width = r->imageSize32.h;
  switch (selector) {
    case exportSelectorPrepare: break;
    case exportSelectorStart: {
      const char* path = getenv("OD_PIXEL_DUMP");
      out = path ? fopen(path, "wb") : NULL;
      if (!out) {
        *result = -43;
        break;
      }
      fprintf(out, "%d %d %d %d\n", width, height, r->planes, r->depth);
      row = 0;
      r->theRect.top = 0;
      r->theRect.left = 0;
      r->theRect.bottom = height > 0 ? 1 : 0;
      r->theRect.right = (int16_t)width;
      r->loPlane = 0;
      r->hiPlane = (int16_t)(r->planes - 1);
      break;
    }
    case exportSelectorContinue: {
      const size_t bytes = (size_t)width * r->planes * (r->depth == 16 ? 2 : 1);
      if (!r->data || fwrite(r->data, 1, bytes, out) != bytes) {
        *result = -36;
        break;
      }
      ++row;
      r->theRect.top = (int16_t)row;
      r->theRect.bottom = (int16_t)(row < height ? row + 1 : row);
      break;
    }
    case exportSelectorFinish:
      if (out && fclose(out) != 0) *result = -36;
      out = NULL;
      break;
    default: break;
  }
}
