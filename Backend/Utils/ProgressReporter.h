// Progress records handed to long core operations: the interface's callback and its
// context, wrapped once by the operation's entry point and passed down to readers,
// writers and kernels. Every report is one call of the callback; the callback answers
// through a cancel byte that is cleared before each call. A null reporter is valid
// everywhere and means that nothing shows progress.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Codes passed to the callback: 0 to 100 a percentage, kProgressStatusTextCode a
/// status text (then text is set), kProgressEndCode the end of the operation.
/// The callback sets *cancel non-zero to ask the operation to stop.
using ProgressCallback = void (*)(SInt16 code, void* context, const std::string* text, UInt8* cancel);

/// The record: a 16-byte sized block (SizedBlock.h) holding both, in this order.
struct ProgressReporter {
  ProgressCallback callback;
  void* context;
};

inline constexpr SInt16 kProgressStatusTextCode = -1;
/// The end code reported by finishProgressReporter.
inline constexpr SInt16 kProgressEndCode = 255;

/// New record holding both; null when either is null or memory is short.
ProgressReporter* createProgressReporter(ProgressCallback callback, void* context);
/// When set: reports the end code, frees the record and clears the pointer.
void finishProgressReporter(ProgressReporter** reporter);

/// Reports the value (truncated to 16 bits) and answers the cancel byte; 0 for null.
UInt8 reportProgressAndCheckCancel(ProgressReporter* reporter, SInt32 value);
/// The same, storing the cancel byte into *cancel (0 for a null reporter).
void reportProgressStoreCancelByte(ProgressReporter* reporter, SInt32 value, UInt8* cancel);
/// The same, storing the cancel byte as a 16-bit value.
void reportProgressStoreCancelShort(ProgressReporter* reporter, SInt32 value, SInt16* cancel);
/// Reports the value and ignores the cancel byte; nothing for null.
void reportProgressValue(ProgressReporter* reporter, SInt32 value);
/// Reports a status text (code -1); nothing for a null reporter or a null text.
void reportProgressText(ProgressReporter* reporter, const std::string* text);

}  // namespace od
