/* A filter module that never calls back: at the start of a run it works on without
 * asking the host anything (no abort test, no progress) until it is let go, by
 * hangerRelease or after a minute. Then it asks for the whole picture's tiles and the
 * abort test once, writes how the host answered, and returns as if done. With
 * OD_HANGER_MARK set it writes "let go" into the file that names when it returns. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "Effects/PluginHost/PluginInterface.h"

/* Set by a test to let the module go. */
__attribute__((visibility("default"))) volatile int32_t hangerRelease = 0;
/* Whether the run is under way, and what the host answered once it was let go. */
__attribute__((visibility("default"))) volatile int32_t hangerWorking = 0;
__attribute__((visibility("default"))) volatile int32_t hangerAdvance = 0;
__attribute__((visibility("default"))) volatile int32_t hangerAbort = 0;

__attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, intptr_t* data,
                                                       int16_t* result) {
  FilterRecord* r = (FilterRecord*)record;
  (void)data;
  *result = 0;
  if (selector != filterSelectorStart) return;
  hangerWorking = 1;
  struct timespec started, now, pause = {0, 5000000};
  clock_gettime(CLOCK_MONOTONIC, &started);
  for (;;) {
    if (__atomic_load_n(&hangerRelease, __ATOMIC_SEQ_CST)) break;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - started.tv_sec > 60) break;
    nanosleep(&pause, 0);
  }
  r->inRect = r->outRect = r->filterRect;
  hangerAdvance = r->advanceState ? r->advanceState() : 1;
  hangerAbort = r->abortProc ? r->abortProc() : -1;
  const char* path = getenv("OD_HANGER_MARK");
  FILE* f = path ? fopen(path, "w") : 0;
  if (f) {
    fputs("let go", f);
    fclose(f);
  }
  hangerWorking = 0;
}
