/*
 * Keeps one process-wide set of hooks, built on first use whichever function is called first;
 * installing replaces the whole set.
 */
#include "Backend/Formats/Further/FurtherReaderHooks.h"

namespace od {
namespace {

FurtherReaderHooks& furtherHookStore() {
  static FurtherReaderHooks hooks;
  return hooks;
}

}  // namespace

void installFurtherReaderHooks(FurtherReaderHooks hooks) { furtherHookStore() = std::move(hooks); }

const FurtherReaderHooks& furtherReaderHooks() { return furtherHookStore(); }

}  // namespace od
