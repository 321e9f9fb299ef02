// Progress records handed to long core operations: a callback and its context.
// Reporting a value calls the callback; its answer says whether the user cancelled.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Answers true when the user asked to stop.
using ProgressCallback = bool (*)(void* context, SInt16 value);

struct ProgressReporter {
  ProgressCallback callback;
  void* context;
};

/// The end code reported by finishProgressReporter.
inline constexpr SInt16 kProgressEndCode = 255;

/// New record holding both; null when either is null.
ProgressReporter* createProgressReporter(ProgressCallback callback, void* context);
/// Calls the callback with the value (the cancel answer is not used); nothing for null.
void reportProgressValue(ProgressReporter* reporter, SInt16 value);
/// When set: reports the end code, frees the record and clears the pointer.
void finishProgressReporter(ProgressReporter** reporter);

}  // namespace od
