// Runs the listed plug-ins of the Photoshop plug-in interface: filters on an open
// document, export modules over its pixels, acquire modules that make new documents.
// One run at a time, started on the main thread (the module's selectors after its first
// one work on a thread of their own while the windows wait); its state is process-wide
// and reset at the start of every run. The callbacks the records carry are those of PluginSuites.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Backend/Utils/ProgressReporter.h"
#include "Effects/PluginHost/PhotoshopPlugins.h"
#include "Effects/PluginHost/PluginInterface.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

inline constexpr SInt32 kPluginRGBRefusedMessage = 264;
inline constexpr SInt32 kPluginGrayRefusedMessage = 265;
inline constexpr SInt32 kPluginMovieRefusedMessage = 262;
inline constexpr SInt16 kUndoActionPlugin = 34;

/// One interleaved copy of the image handed to a module: rows of width × bits per
/// pixel / 8 bytes, no padding.
struct PluginImageCopy {
  std::unique_ptr<std::uint8_t[]> buffer;
  int bitsPerPixel = 0, bitsPerComponent = 0;
  std::int64_t width = 0, height = 0;
  bool colour = false;
  int planes() const { return bitsPerComponent ? bitsPerPixel / bitsPerComponent : 0; }
  std::int64_t rowBytes() const { return width * bitsPerPixel / 8; }
  int pixelBytes() const { return bitsPerPixel / 8; }
};

/// A buffer of a rectangle and some planes, for a request that cannot point into the copy.
struct PluginPlaneBuffer {
  std::unique_ptr<std::uint8_t[]> buffer;
  PIRect32 rect{};
  int loPlane = 0, hiPlane = -1;
  bool colour = false;
};

/// The run's process-wide state. A filter run keeps one whole copy, the output; what the
/// module reads is converted from the image and alpha contexts (left as they are until the
/// run writes the output back) into a window of the requested rows at each advance. An
/// export run reads its one input copy.
struct PluginHostState {
  PluginImageCopy input, output;
  PluginPlaneBuffer previousInput, pendingOutput;
  CGContextRef sourceImage = nullptr, sourceAlpha = nullptr;
  std::unique_ptr<std::uint8_t[]> inputWindow;
  std::int64_t inputWindowBytes = 0;
};
/// The current run's state; null outside a run.
PluginHostState* pluginHostState();

/// The copy of the image (and its inverted alpha) in the module's layout and value range:
/// 16-bit values scaled to the interface's 0 to 32768 with rounding, alpha not inverted.
/// False when the copy cannot be made.
bool copyContextsToPluginBuffer(CGContextRef image, CGContextRef alpha, PluginImageCopy* copy);
/// The copy back into the contexts, scaled back with rounding (an unchanged value comes
/// back as it was sent); the ignored byte of 8-bit RGB pixels is not touched.
void copyPluginBufferToContexts(const PluginImageCopy& copy, CGContextRef image, CGContextRef alpha);
/// The scaling of 16-bit values both ways.
inline std::uint16_t toPlugin16(std::uint32_t v) { return std::uint16_t((v * 32768u + 32767u) / 65535u); }
inline std::uint16_t fromPlugin16(std::uint32_t v) {
  return std::uint16_t(v >= 32768u ? 65535u : (v * 65535u + 16384u) / 32768u);
}

/// The tile side pair for an image: whole below 1 MiB, else divided by the size in MiB.
void pluginTileSize(std::int64_t planes, std::int64_t width, std::int64_t height, int depth, std::int16_t* tileHeight,
                    std::int16_t* tileWidth);

/// The module's entry: the named function, else "main", else "PluginMain"; null when the
/// module cannot be loaded (it must lie in the plug-ins folder and be the user's alone)
/// or has no such function. Each load is logged by path.
PIEntryProc lookUpPluginEntryPoint(const ODPhotoShopPlugin& plugin);
/// The same; *why (may be null) gets the reason when there is no entry, in words.
PIEntryProc lookUpPluginEntryPoint(const ODPhotoShopPlugin& plugin, std::string* why);

void runPhotoshopFilterPlugin(ODBContextManager* context, ODDocumentData* document, const ODPhotoShopPlugin& plugin,
                              bool about, ProgressCallback progress, void* progressContext);
void runPhotoshopExportPlugin(ODBContextManager* context, ODDocumentData* document, const ODPhotoShopPlugin& plugin,
                              bool about, ProgressCallback progress, void* progressContext);
void runPhotoshopAcquirePlugin(ODBContextManager* context, const ODPhotoShopPlugin& plugin, bool about,
                               ProgressCallback progress, void* progressContext);

/// The core entries of the menu commands: the plug-in of the command number, run on the
/// document; nothing when no plug-in has the number (or it is of another kind).
void runPluginFilterCommand(ODBContextManager* context, ODDocumentData* document, SInt32 command, bool altPressed);
void runPluginExportCommand(ODBContextManager* context, ODDocumentData* document, SInt32 command, bool altPressed);
void runPluginAcquireCommand(ODBContextManager* context, SInt32 command, bool altPressed);

/// The program's Quit asks a running plug-in (an import, a filter, an export): true when
/// none is under way; otherwise false, the module working now is asked to stop as by the
/// sheet's Cancel (and given up on a moment later if it works on), and resume runs once
/// the run is over (an import's pictures open by then, so the Quit that resume starts
/// again asks for them).
bool holdQuitForPluginRun(std::function<void()> resume);

/// Opens each acquired document under its base name; the application installs it at
/// start. Without one the documents are dropped.
using AcquiredDocumentHook = std::function<void(std::shared_ptr<ODDocumentData> document, const std::string& baseName)>;
void setAcquiredDocumentHook(AcquiredDocumentHook hook);

}  // namespace od
