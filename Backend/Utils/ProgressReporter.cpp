#include "Backend/Utils/ProgressReporter.h"

#include <new>

namespace od {

ProgressReporter* createProgressReporter(ProgressCallback callback, void* context) {
  if (!callback || !context) return nullptr;
  return new (std::nothrow) ProgressReporter{callback, context};
}

void reportProgressValue(ProgressReporter* reporter, SInt16 value) {
  if (reporter && reporter->callback) reporter->callback(reporter->context, value);
}

void finishProgressReporter(ProgressReporter** reporter) {
  if (!reporter || !*reporter) return;
  reportProgressValue(*reporter, kProgressEndCode);
  delete *reporter;
  *reporter = nullptr;
}

}  // namespace od
