/*
 * Carries progress from a running operation to a callback and brings back its wish to cancel. All
 * reports pass through one helper, which also handles a missing reporter, and the public functions
 * differ only in how they hand on the answer. A record is created once, used for any number of
 * reports and then finished, which sends the end code and frees it.
 */
#include "Backend/Utils/ProgressReporter.h"

#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

UInt8 callReporter(ProgressReporter* reporter, SInt16 code, const std::string* text) {
  if (!reporter || !reporter->callback) return 0;
  // A callback that leaves the byte alone thereby answers "go on".
  UInt8 cancel = 0;
  reporter->callback(code, reporter->context, text, &cancel);
  return cancel;
}

}  // namespace

static_assert(sizeof(ProgressReporter) == 16);

ProgressReporter* createProgressReporter(ProgressCallback callback, void* context) {
  if (!callback || !context) return nullptr;
  auto* reporter = static_cast<ProgressReporter*>(allocateSizedBlock(sizeof(ProgressReporter)));
  if (!reporter) return nullptr;
  reporter->callback = callback;
  reporter->context = context;
  return reporter;
}

void finishProgressReporter(ProgressReporter** reporter) {
  if (!reporter || !*reporter) return;
  // The end code goes out first because the call still reads the record; its cancel answer is
  // ignored.
  callReporter(*reporter, kProgressEndCode, nullptr);
  freeSizedBlock(reporter);
}

UInt8 reportProgressAndCheckCancel(ProgressReporter* reporter, SInt32 value) {
  return callReporter(reporter, SInt16(value), nullptr);
}

void reportProgressStoreCancelByte(ProgressReporter* reporter, SInt32 value, UInt8* cancel) {
  UInt8 answer = callReporter(reporter, SInt16(value), nullptr);
  if (cancel) *cancel = answer;
}

void reportProgressStoreCancelShort(ProgressReporter* reporter, SInt32 value, SInt16* cancel) {
  // The byte is unsigned, so an answer of 200 is stored as 200 and not as a negative number.
  UInt8 answer = callReporter(reporter, SInt16(value), nullptr);
  if (cancel) *cancel = answer;
}

void reportProgressValue(ProgressReporter* reporter, SInt32 value) { callReporter(reporter, SInt16(value), nullptr); }

void reportProgressText(ProgressReporter* reporter, const std::string* text) {
  if (text) callReporter(reporter, kProgressStatusTextCode, text);
}

}  // namespace od
