/*
 * Hands every caller the same entry, made on first use.
 */
#include "AdjustmentsComposer/Effects/ODAdjustmentsComposerEntry.h"

namespace od {

ODAdjustmentsComposerEntry& adjustmentsComposerEntry() {
  static ODAdjustmentsComposerEntry entry;
  return entry;
}

}  // namespace od
