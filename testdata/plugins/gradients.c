/* An acquire module that sends two gradient images, one after the other, in the mode
 * the host's tests choose (acquireMode: bitmap, grey, indexed with a palette of its own,
 * RGB, CMYK, 16-bit grey or 48-bit RGB). Its entry is not called PluginMain: the host
 * must call the entry the description names. With acquireHang set (or OD_ACQUIRE_HANG
 * set to 1) it works on at the start without asking the host anything (no abort test,
 * no progress), as a scanner waiting on its device, until acquireRelease is set or a
 * minute has passed; with acquirePrepareHang set (or OD_ACQUIRE_HANG set to 3) it does so
 * in its Prepare call; with OD_ACQUIRE_HANG set to 2 it does so at the second image's
 * start, the first one sent. With OD_ACQUIRE_CRASH set to 2 it writes through a null
 * pointer at the second image's start, the first one sent. */
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include "Effects/PluginHost/PluginInterface.h"

__attribute__((visibility("default"))) int16_t acquireMode = plugInModeRGBColor;
__attribute__((visibility("default"))) int32_t acquireWidth = 64, acquireHeight = 48;
__attribute__((visibility("default"))) int32_t acquireFinalized = 0;
__attribute__((visibility("default"))) volatile int32_t acquireHang = 0, acquireRelease = 0, acquireWorking = 0;
__attribute__((visibility("default"))) volatile int32_t acquirePrepareHang = 0;

static void hangUntilReleased(void) {
  acquireWorking = 1;
  struct timespec started, now, pause = {0, 5000000};
  clock_gettime(CLOCK_MONOTONIC, &started);
  for (;;) {
    if (__atomic_load_n(&acquireRelease, __ATOMIC_SEQ_CST)) break;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - started.tv_sec > 60) break;
    nanosleep(&pause, 0);
  }
  acquireWorking = 0;
}

/* The value of plane p of pixel (x, y) of image n, in 0 to 255 or 0 to 32768. */
__attribute__((visibility("default"))) uint32_t gradientValue(int n, int x, int y, int p, int wide) {
  const uint32_t v8 = n == 0 ? (p == 0 ? (uint32_t)(x * 4) : p == 1 ? (uint32_t)(y * 5) : p == 2 ? 128u : (uint32_t)(x + y))
                             : (p == 0 ? 200u : p == 1 ? (uint32_t)(x * 3) : p == 2 ? (uint32_t)(y * 4) : 17u);
  const uint32_t v = v8 & 255u;
  return wide ? (v * 32768u + 127u) / 255u : v;
}

static void* pixels;
static int imageIndex;
static int sent;

__attribute__((visibility("default"))) void AcquireMain(int16_t selector, void* record, intptr_t* data,
                                                        int16_t* result) {
  AcquireRecord* r = (AcquireRecord*)record;
  const int wide = acquireMode == plugInModeRGB48 || acquireMode == plugInModeGray16;
  const int planes = acquireMode == plugInModeRGBColor || acquireMode == plugInModeRGB48 ? 3
                     : acquireMode == plugInModeCMYKColor                                ? 4
                                                                                         : 1;
  (void)data;
  switch (selector) {
    case acquireSelectorPrepare:
      if (acquirePrepareHang || (getenv("OD_ACQUIRE_HANG") && getenv("OD_ACQUIRE_HANG")[0] == '3')) hangUntilReleased();
      imageIndex = 0;
      acquireFinalized = 0;
      break;
    case acquireSelectorStart:
      if (acquireHang || (getenv("OD_ACQUIRE_HANG") && getenv("OD_ACQUIRE_HANG")[0] == '1') ||
          (imageIndex == 1 && getenv("OD_ACQUIRE_HANG") && getenv("OD_ACQUIRE_HANG")[0] == '2'))
        hangUntilReleased();
      /* A module that writes through a null pointer once its first image is sent. */
      if (imageIndex == 1 && getenv("OD_ACQUIRE_CRASH") && getenv("OD_ACQUIRE_CRASH")[0] == '2')
        *(volatile int32_t*)(intptr_t)getenv("OD_ACQUIRE_NOWHERE") = 1;
      r->imageMode = acquireMode;
      r->imageSize.v = (int16_t)acquireHeight;
      r->imageSize.h = (int16_t)acquireWidth;
      r->depth = (int16_t)(wide ? 16 : acquireMode == plugInModeBitmap ? 1 : 8);
      r->planes = (int16_t)planes;
      /* The indexed palette: entry i is (i, 255 - i, i / 2). */
      for (int i = 0; i < 256; ++i) {
        r->redLUT[i] = (uint8_t)i;
        r->greenLUT[i] = (uint8_t)(255 - i);
        r->blueLUT[i] = (uint8_t)(i / 2);
      }
      r->imageHRes = r->imageVRes = 72 << 16;
      sent = 0;
      break;
    case acquireSelectorContinue: {
      if (sent) {
        r->data = NULL;
        break;
      }
      const int bytes = wide ? 2 : 1;
      free(pixels);
      pixels = calloc((size_t)acquireWidth * acquireHeight * planes, (size_t)bytes);
      if (!pixels) {
        *result = -108;
        break;
      }
      for (int y = 0; y < acquireHeight; ++y)
        for (int x = 0; x < acquireWidth; ++x)
          for (int p = 0; p < planes; ++p) {
            const size_t at = ((size_t)y * acquireWidth + x) * planes + p;
            if (wide) ((uint16_t*)pixels)[at] = (uint16_t)gradientValue(imageIndex, x, y, p, 1);
            else ((uint8_t*)pixels)[at] = (uint8_t)gradientValue(imageIndex, x, y, p, 0);
          }
      r->data = pixels;
      r->theRect.top = r->theRect.left = 0;
      r->theRect.bottom = (int16_t)acquireHeight;
      r->theRect.right = (int16_t)acquireWidth;
      r->loPlane = 0;
      r->hiPlane = (int16_t)(planes - 1);
      r->colBytes = (int16_t)(planes * bytes);
      r->rowBytes = acquireWidth * planes * bytes;
      r->planeBytes = bytes;
      sent = 1;
      break;
    }
    case acquireSelectorFinish:
      free(pixels);
      pixels = NULL;
      r->acquireAgain = (PIBoolean)(++imageIndex < 2);
      r->wantFinalize = 1;
      break;
    case acquireSelectorFinalize: acquireFinalized = 1; break;
    default: break;
  }
}
