/* A filter module that brings its host down: at the start of a run it raises SIGSEGV,
 * as a module that writes through a wild pointer would. */
#include <signal.h>
#include <stdint.h>

#include "Effects/PluginHost/PluginInterface.h"

__attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, intptr_t* data,
                                                       int16_t* result) {
  (void)record;
  (void)data;
  *result = 0;
  if (selector == filterSelectorParameters) raise(SIGSEGV);
}
