// The callbacks a plug-in run hands to its module: the single procedures of the
// parameter records, the buffer, resource, handle, property and image-service tables,
// the basic suite and the property, UIHooks and colour-space suites it acquires. They
// reach the run through one process-wide state, set at the start of each run.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "Backend/Utils/ProgressReporter.h"
#include "Effects/PluginHost/PluginInterface.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODDocumentData;

struct PluginRunState {
  ODDocumentData* document = nullptr;
  std::uint8_t abort = 0;
  ProgressCallback progress = nullptr;
  void* progressContext = nullptr;
  ProgressReporter* reporter = nullptr;
  int imageMode = 0;
  /// Whether the property procedures answer (normal filter runs).
  bool properties = false;
};
PluginRunState& pluginRunState();
/// Starts a run's state: no reporter yet, the progress pair, abort 0, the document, no
/// stop asked, no progress.
void resetPluginRunState(ODDocumentData* document, ProgressCallback progress, void* progressContext);

/// The user asked the run to stop (Cancel, Escape): every later abort test answers yes.
/// Any thread.
void askPluginRunToStop();
/// The run's last progress in percent (0 to 100) as the module reported it. Any thread.
int pluginRunPercent();

/// Held by a host procedure while it reaches the run (its document, contexts, buffers):
/// false on the thread of a module the host gave up on (it did not stop when asked),
/// whose calls are then refused. While it is held the host cannot give up on a run.
class PluginRunAccess {
 public:
  PluginRunAccess();
  PluginRunAccess(const PluginRunAccess&) = delete;
  PluginRunAccess& operator=(const PluginRunAccess&) = delete;
  explicit operator bool() const { return allowed_; }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  bool allowed_;
};
/// Gives up on the module working on the thread unless it has returned (waits for a host
/// procedure under way on it to return): its later calls are refused. False when
/// returned was already set (endPluginRunThread), so nothing was given up.
bool abandonPluginRunThread(std::thread::id thread, const std::atomic<bool>& returned);
/// The module working on the thread returned: sets returned and, had the host given up
/// on it, calls leftBehind (the run's own ending, before any other run may start) and
/// ends the refusal of its thread.
void endPluginRunThread(std::thread::id thread, std::atomic<bool>& returned, void (*leftBehind)());
/// Whether a module the host gave up on is still working (no other run may start then,
/// since every run shares the process-wide state).
bool abandonedPluginRunIsWorking();
/// Ends the reporter of the run (code 255) when one was made.
void endPluginProgress();

BufferProcs* pluginBufferProcs();
ResourceProcs* pluginResourceProcs();
HandleProcs* pluginHandleProcs();
PropertyProcs* pluginPropertyProcs();
ImageServicesProcs* pluginImageServicesProcs();
/// A basic suite of its own for one parameter record; freed with the record.
SPBasicSuite* newPluginBasicSuite();
void freePluginBasicSuite(SPBasicSuite* suite);

/// The module's abort test: yes once the user asked to stop, the progress reporter's
/// Cancel was pressed, or the host gave up on the module.
PIBoolean pluginTestAbort();
void pluginProgress(int32_t done, int32_t total);
PIErr pluginProcessEvent(void* event);
PIErr pluginHostProc(int16_t selector, intptr_t* data);
PIErr pluginDisplayPixels(const PSPixelMap* source, const PIRect* srcRect, int32_t dstRow, int32_t dstCol,
                          void* platformContext);
/// The bitmap displayPixels draws: the pixel map's bounds in the mode's layout with the
/// part of the source rectangle inside them copied; 0 with *made, 0 and no bitmap for
/// an area of at most one row, -1 for another mode.
int makeDisplayPixelsBitmap(const PSPixelMap* source, const PIRect* srcRect, CGContextRef* made, CGRect* area);
PIErr pluginRefuseColorServices(void* info);
PIErr pluginAcceptColorServices(void* info);
int32_t pluginAcquireSpace();
PIErr pluginGetProperty(PIType signature, PIType key, int32_t index, intptr_t* simpleProperty,
                        PIHandle* complexProperty);

}  // namespace od
