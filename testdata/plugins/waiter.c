/* A filter module that works until it is told to stop: at the start of a run it asks the
 * host's abort test again and again (a long computation that looks up now and then),
 * and once the test says yes it stops as cancelled, having written nothing. Without a
 * yes it gives up after a minute, also writing nothing. With OD_WAITER_MARK set it writes
 * how it ended ("stopped" or "ran out") into the file that names. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "Effects/PluginHost/PluginInterface.h"

/* How many abort tests the last run made before it stopped. */
__attribute__((visibility("default"))) int32_t waiterTests = 0;

static void mark(const char* how) {
  const char* path = getenv("OD_WAITER_MARK");
  FILE* f = path ? fopen(path, "w") : 0;
  if (!f) return;
  fputs(how, f);
  fclose(f);
}

__attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, intptr_t* data,
                                                       int16_t* result) {
  FilterRecord* r = (FilterRecord*)record;
  (void)data;
  *result = 0;
  if (selector != filterSelectorStart) return;
  waiterTests = 0;
  const PIRect none = {0, 0, 0, 0};
  r->inRect = r->outRect = r->maskRect = none;
  struct timespec started, now, pause = {0, 5000000};
  clock_gettime(CLOCK_MONOTONIC, &started);
  for (;;) {
    ++waiterTests;
    if (r->abortProc && r->abortProc()) {
      *result = piUserCanceled;
      mark("stopped");
      return;
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - started.tv_sec > 60) {
      mark("ran out");
      return;
    }
    nanosleep(&pause, 0);
  }
}
