// The callbacks a plug-in run hands to its module: the single procedures of the
// parameter records, the buffer, resource, handle, property and image-service tables,
// the basic suite and the property, UIHooks and colour-space suites it acquires. They
// reach the run through one process-wide state, set at the start of each run.
#pragma once

#include <cstdint>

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
  /// The user asked the run to stop (Escape): every later abort test answers yes.
  bool userStopped = false;
  /// When the windows were last let paint (steady clock, milliseconds).
  std::int64_t lastPulse = 0;
};
PluginRunState& pluginRunState();
/// Starts a run's state: no reporter yet, the progress pair, abort 0, the document.
void resetPluginRunState(ODDocumentData* document, ProgressCallback progress, void* progressContext);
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

/// The module's abort test: the windows are let paint and answer (at most every few
/// hundredths of a second), and yes once the user asked to stop or the progress
/// reporter's Cancel was pressed.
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
