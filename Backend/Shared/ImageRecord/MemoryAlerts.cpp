/*
 * Allocates blocks and handles under a size cap and reports a failure to the user and to a running
 * script. The alerting allocators clear the output, add size and extra, and ask the allocator only
 * if the sum is within the cap. On failure they show the alert first, then set the script error
 * and return false, so the output is null whenever the result is false.
 */
#include "Backend/Shared/ImageRecord/MemoryAlerts.h"

#include <cstring>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// Requests beyond this are refused without asking the allocator: a size that came
// from a file must not take the process down.
constexpr std::uint64_t kMaxAllocation = std::uint64_t(1) << 40;

void setOutOfMemoryScriptError(ODBContextManager* context) {
  if (!context) return;
  context->scriptFehler = memFullErr;
  context->scriptResultStr = "out of memory";
}

// Subtracting instead of adding avoids wrap-around: with size at the cap, an extra of 1 exceeds
// the remaining 0 and is refused. The total is untouched on refusal.
bool totalSize(std::uint64_t size, std::uint64_t extra, std::uint64_t* total) {
  if (size > kMaxAllocation || extra > kMaxAllocation - size) return false;
  *total = size + extra;
  return true;
}

std::string replacePlaceholder(std::string text, const std::string& value) {
  if (std::size_t at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

void showOutOfMemoryAlert(ODBContextManager* context, std::uint64_t size, SInt32 alertKind) {
  // An active script gets no alert; the allocators record the error in the context instead.
  if (context && context->scriptActive) return;
  const std::string required = ODUtilities::sharedUtilities().bytesInStringLongLong(size, true);
  HostAlert alert;
  alert.critical = true;
  const bool asks = alertKind == kAlertKindBatch || alertKind == kAlertKindSlideShow;
  if (alertKind == kAlertKindBatch)
    alert.message = getLocalizedString(
        "Not enough memory!\nRequired: %@.\nSkip this document and continue converting?");
  else if (alertKind == kAlertKindSlideShow)
    alert.message = getLocalizedString(
        "Not enough memory!\nRequired: %@.\nSkip this document and continue the slide show?");
  else
    alert.message = getLocalizedString("Not enough memory!\nRequired is %@.");
  alert.message = replacePlaceholder(alert.message, required);
  if (asks)
    alert.buttons = {getLocalizedString("Continue"), getLocalizedString("Stop")};
  else
    alert.buttons = {getLocalizedString("OK")};
  int answer = 0;
  const HostServices& host = hostServices();
  // The lambda refers to locals and answer is read next, so the call has to be finished when
  // runOnMain returns.
  host.runOnMain([&] { answer = host.alert(alert); });
  // Button 1 is Stop; the initial 0 means continue.
  if (asks && answer == 1 && context) context->abortValue = true;
}

bool allocateBlockWithAlert(ODBContextManager* context, void** block, std::uint64_t size, std::uint64_t extra,
                            SInt32 alertKind) {
  if (!block) return false;
  *block = nullptr;
  std::uint64_t total = 0;
  if (totalSize(size, extra, &total)) *block = allocateSizedBlock(total);
  if (*block) return true;
  // The alert states size without the extra.
  showOutOfMemoryAlert(context, size, alertKind);
  setOutOfMemoryScriptError(context);
  return false;
}

bool allocateHandleWithAlert(ODBContextManager* context, Handle* handle, std::uint64_t size, std::uint64_t extra,
                             SInt32 alertKind) {
  if (!handle) return false;
  *handle = nullptr;
  std::uint64_t total = 0;
  if (totalSize(size, extra, &total)) *handle = NewHandleClear(Size(total));
  if (*handle) return true;
  showOutOfMemoryAlert(context, size, alertKind);
  setOutOfMemoryScriptError(context);
  return false;
}

bool allocateHandleOrScriptError(ODBContextManager* context, Handle* handle, std::uint64_t size) {
  // NewHandle leaves the contents unset, unlike NewHandleClear above, and failure here shows no
  // alert.
  if (!handle) return false;
  *handle = size <= kMaxAllocation ? NewHandle(Size(size)) : nullptr;
  if (*handle) return true;
  setOutOfMemoryScriptError(context);
  return false;
}

// Clearing the caller's variable makes a second call do nothing.
void dropHandleRef(Handle* ref) {
  if (!ref || !*ref) return;
  DisposeHandle(*ref);
  *ref = nullptr;
}

void zeroBytes(void* pointer, std::uint64_t length) {
  if (pointer && length) std::memset(pointer, 0, length);
}

// A negative count must stop here, as the cast would turn it into a huge length.
void fillBytes(void* buffer, SInt64 count, UInt8 value) {
  if (buffer && count > 0) std::memset(buffer, value, std::size_t(count));
}

}  // namespace od
