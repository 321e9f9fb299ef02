#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Backend/Formats/Creation/DocumentCreation.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ContextPixels.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Effects/PluginHost/PluginHost.h"
#include "Effects/PluginHost/PluginSuites.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

constexpr PIType kHostSignature = 0x4F444C54u;  // 'ODLT'
constexpr std::int64_t kMiB = 1048576;

std::unique_ptr<PluginHostState> gState;
FilterRecord* gFilter = nullptr;
ExportRecord* gExport = nullptr;
AcquireRecord* gAcquire = nullptr;
AcquiredDocumentHook gAcquiredHook;
bool gUndoStepBeforeOutput = false;  // a menu command's run: its undo step comes with the output

PIFixed toFixed(double v) { return PIFixed(std::clamp(v, -32767.0, 32767.0) * 65536.0); }
std::int16_t clamp16(std::int64_t v) { return std::int16_t(std::clamp<std::int64_t>(v, 0, 32767)); }
bool emptyRect(const PIRect32& r) { return r.bottom <= r.top || r.right <= r.left; }
PIRect32 widen(const PIRect& r) { return {r.top, r.left, r.bottom, r.right}; }

/// A zero-filled buffer within the readers' memory budget; null when it does not fit.
/// A buffer within the memory budget, zeroed unless the caller fills every byte itself
/// (then its pages are first touched by the workers that fill them, side by side).
std::unique_ptr<std::uint8_t[]> budgetedBuffer(std::int64_t bytes, bool zeroed = true) {
  if (bytes < 0 || bytes > readerMemoryCeiling()) return nullptr;
  const std::size_t size = std::size_t(bytes ? bytes : 1);
  if (zeroed) return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]());
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}

std::uint32_t readValue(const std::uint8_t* p, int bytes) {
  if (bytes == 1) return *p;
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

bool contextsSupported(CGContextRef image) {
  if (!image) return false;
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image), component = CGBitmapContextGetBitsPerComponent(image);
  return (bits == 8 && component == 8) || (bits == 16 && component == 16) || (bits == 32 && component == 8) ||
         (bits == 64 && component == 16);
}

/// The image and alpha contexts as the module sees them: the layout of their copy (no
/// buffer) and the pixels it is converted from; ax is invalid when the copy has no alpha.
struct ContextSource {
  ContextPixels px, ax;
  PluginImageCopy shape;
};

bool contextSource(CGContextRef image, CGContextRef alpha, ContextSource* source) {
  if (!source || !contextsSupported(image)) return false;
  ContextSource s;
  s.px = ContextPixels(image);
  ContextPixels ax(alpha);
  if (ax.valid() && (ax.width < s.px.width || ax.height < s.px.height || (ax.bitsPerPixel != 8 && ax.bitsPerPixel != 16)))
    ax = ContextPixels();
  const bool withAlpha = ax.valid() && s.px.bitsPerPixel >= 32;
  if (withAlpha) s.ax = ax;
  PluginImageCopy& c = s.shape;
  c.width = std::int64_t(s.px.width);
  c.height = std::int64_t(s.px.height);
  switch (s.px.bitsPerPixel) {
    case 32: c.bitsPerPixel = withAlpha ? 32 : 24, c.bitsPerComponent = 8, c.colour = true; break;
    case 64: c.bitsPerPixel = withAlpha ? 64 : 48, c.bitsPerComponent = 16, c.colour = true; break;
    case 16: c.bitsPerPixel = 16, c.bitsPerComponent = 16; break;
    default: c.bitsPerPixel = 8, c.bitsPerComponent = 8; break;
  }
  *source = std::move(s);
  return true;
}

/// Pixels first, first + step, ... (count of them) of row y in the module's layout and
/// value range, written one after another from out.
void spanToPlugin(const ContextSource& s, std::size_t y, std::size_t first, std::size_t count, std::size_t step,
                  std::uint8_t* out) {
  const std::uint8_t* row = s.px.row(y);
  const std::uint8_t* alphaRow = s.ax.valid() ? s.ax.row(y) : nullptr;
  const int planes = s.shape.planes();
  if (s.px.bitsPerPixel == 32 && !alphaRow && step == 1) {
    // The plain colour case in a loop of its own, which the compiler can widen.
    row += 4 * first;
    for (std::size_t i = 0; i < count; ++i, out += 3) {
      out[0] = row[4 * i + 1];
      out[1] = row[4 * i + 2];
      out[2] = row[4 * i + 3];
    }
  } else if (s.px.bitsPerPixel == 32) {
    for (std::size_t i = 0, x = first; i < count; ++i, x += step, out += planes) {
      out[0] = row[4 * x + 1];
      out[1] = row[4 * x + 2];
      out[2] = row[4 * x + 3];
      if (alphaRow) {
        const std::uint32_t a = s.ax.bitsPerPixel == 8 ? alphaRow[x] : loadSample16(alphaRow + 2 * x) >> 8;
        out[3] = std::uint8_t(255 - a);
      }
    }
  } else if (s.px.bitsPerPixel == 64) {
    for (std::size_t i = 0, x = first; i < count; ++i, x += step, out += 2 * planes) {
      for (int p = 0; p < 3; ++p) storeSample16(out + 2 * p, toPlugin16(loadSample16(row + 8 * x + 2 * p)));
      if (alphaRow) {
        const std::uint32_t a = s.ax.bitsPerPixel == 16 ? loadSample16(alphaRow + 2 * x) : alphaRow[x] * 257u;
        storeSample16(out + 6, toPlugin16(65535 - a));
      }
    }
  } else if (s.px.bitsPerPixel == 16) {
    for (std::size_t i = 0, x = first; i < count; ++i, x += step)
      storeSample16(out + 2 * i, toPlugin16(loadSample16(row + 2 * x)));
  } else if (step == 1) {
    std::memcpy(out, row + first, count);
  } else {
    for (std::size_t i = 0, x = first; i < count; ++i, x += step) out[i] = row[x];
  }
}

/// A buffer of the rectangle holding the planes, sampled from the image of the given
/// layout every step pixels (0 outside the image); rows of width × planes × bytes per
/// component. sourceRow(y, first, count, step) gives the whole pixels first, first + step,
/// ... of image row y one after another.
template <class SourceRow>
PIErr fillPlaneBuffer(const PluginImageCopy& shape, const PIRect32& rect, int lo, int hi, int step,
                      SourceRow&& sourceRow, PluginPlaneBuffer* out, std::int32_t* rowBytes,
                      std::int32_t* columnBytes, std::int32_t* planeBytes) {
  const int planes = shape.planes();
  if (lo < 0 || hi >= planes || lo > hi || step < 1) return -50;
  const int valueBytes = shape.bitsPerComponent / 8, count = hi - lo + 1;
  const std::int64_t width = std::int64_t(rect.right) - rect.left, height = std::int64_t(rect.bottom) - rect.top;
  const std::int64_t row = width * count * valueBytes;
  if (row > 0x7FFFFFFF) return -108;
  out->buffer = budgetedBuffer(row * height);
  if (!out->buffer) return -108;
  out->rect = rect;
  out->loPlane = lo;
  out->hiPlane = hi;
  out->colour = shape.colour;
  const std::int64_t pixelBytes = shape.pixelBytes();
  // The columns x of the rectangle whose source column (left + x) × step lies in the image.
  const std::int64_t firstX = std::max<std::int64_t>(0, -std::int64_t(rect.left));
  const std::int64_t endX =
      std::min<std::int64_t>(width, shape.width > 0 ? (shape.width - 1) / step + 1 - std::int64_t(rect.left) : 0);
  for (std::int64_t y = 0; y < height && firstX < endX; ++y) {
    const std::int64_t sy = (rect.top + y) * step;
    if (sy < 0 || sy >= shape.height) continue;
    std::uint8_t* target = out->buffer.get() + y * row;
    const std::uint8_t* source = sourceRow(sy, (rect.left + firstX) * step, endX - firstX, step);
    if (!source) return -108;
    for (std::int64_t x = firstX; x < endX; ++x)
      std::memcpy(target + x * count * valueBytes, source + (x - firstX) * pixelBytes + lo * valueBytes,
                  std::size_t(count * valueBytes));
  }
  *rowBytes = std::int32_t(row);
  *columnBytes = count * valueBytes;
  *planeBytes = valueBytes;
  return 0;
}

/// The rows of a whole copy (taken every pixel: a copy is only read at step 1 or, for an
/// export, not sampled at all).
auto copyRows(const PluginImageCopy& copy) {
  return [&copy](std::int64_t y, std::int64_t first, std::int64_t, int) -> const std::uint8_t* {
    return copy.buffer.get() + y * copy.rowBytes() + first * copy.pixelBytes();
  };
}

/// The rows converted from the contexts into a scratch row of up to maxCount pixels.
struct ConvertedRows {
  const ContextSource& source;
  std::unique_ptr<std::uint8_t[]> scratch;
  const std::uint8_t* operator()(std::int64_t y, std::int64_t first, std::int64_t count, int step) {
    if (!scratch) return nullptr;
    spanToPlugin(source, std::size_t(y), std::size_t(first), std::size_t(count), std::size_t(step), scratch.get());
    return scratch.get();
  }
};

bool insideCopy(const PluginImageCopy& copy, const PIRect32& r) {
  return r.top >= 0 && r.left >= 0 && r.bottom <= copy.height && r.right <= copy.width;
}

void flushPendingOutput(PluginHostState& state) {
  PluginPlaneBuffer& pending = state.pendingOutput;
  PluginImageCopy& copy = state.output;
  if (pending.buffer && copy.buffer) {
    const int valueBytes = copy.bitsPerComponent / 8, count = pending.hiPlane - pending.loPlane + 1;
    const std::int64_t width = std::int64_t(pending.rect.right) - pending.rect.left;
    const std::int64_t height = std::int64_t(pending.rect.bottom) - pending.rect.top;
    for (std::int64_t y = 0; y < height; ++y) {
      const std::int64_t iy = pending.rect.top + y;
      if (iy < 0 || iy >= copy.height) continue;
      for (std::int64_t x = 0; x < width; ++x) {
        const std::int64_t ix = pending.rect.left + x;
        if (ix < 0 || ix >= copy.width) continue;
        std::memcpy(copy.buffer.get() + iy * copy.rowBytes() + ix * copy.pixelBytes() + pending.loPlane * valueBytes,
                    pending.buffer.get() + (y * width + x) * count * valueBytes, std::size_t(count * valueBytes));
      }
    }
  }
  pending = PluginPlaneBuffer{};
}

PIErr filterAdvanceState() {
  const PluginRunAccess access;
  if (!access) return piUserCanceled;
  FilterRecord* r = gFilter;
  PluginHostState* s = gState.get();
  if (!r || !s) return -1;
  PIRect32 in = widen(r->inRect), out = widen(r->outRect);
  if (r->bigDocumentData && r->bigDocumentData->PluginUsing32BitCoordinates) {
    in = r->bigDocumentData->inRect32;
    out = r->bigDocumentData->outRect32;
  }
  const double rate = r->inputRate / 65536.0;
  const int step = rate >= 1 && rate <= 100 ? int(rate + 0.5) : 1;
  s->previousInput = PluginPlaneBuffer{};
  flushPendingOutput(*s);
  PIErr result = 0;
  r->inData = nullptr;
  r->inRowBytes = r->inColumnBytes = r->inPlaneBytes = 0;
  ContextSource source;
  if (!emptyRect(in) && !contextSource(s->sourceImage, s->sourceAlpha, &source)) {
    result = -50;  // asked before the run has handed the image over
  } else if (!emptyRect(in)) {
    const PluginImageCopy& input = source.shape;
    const bool all = r->inLoPlane == 0 && r->inHiPlane + 1 == input.planes();
    if (all && step == 1 && insideCopy(input, in)) {
      // The requested rows, whole row bytes wide as in a copy of the image, with only the
      // rectangle's columns filled: the module sees the row, column and plane bytes of
      // the copy without the run keeping one.
      const std::int64_t rows = std::int64_t(in.bottom) - in.top, columns = std::int64_t(in.right) - in.left;
      const std::int64_t rowBytes = input.rowBytes(), bytes = rows * rowBytes;
      if (bytes > s->inputWindowBytes) {
        s->inputWindow.reset();
        s->inputWindowBytes = 0;
        s->inputWindow = budgetedBuffer(bytes, false);
        if (s->inputWindow) s->inputWindowBytes = bytes;
      }
      if (!s->inputWindow) {
        result = -108;
      } else {
        std::uint8_t* window = s->inputWindow.get() + std::int64_t(in.left) * input.pixelBytes();
        forRowBands(std::size_t(rows), std::size_t(columns * input.pixelBytes()), [&](std::size_t first, std::size_t end) {
          for (std::size_t y = first; y < end; ++y)
            spanToPlugin(source, std::size_t(in.top) + y, std::size_t(in.left), std::size_t(columns), 1,
                         window + std::int64_t(y) * rowBytes);
        });
        r->inData = window;
        r->inRowBytes = std::int32_t(rowBytes);
        r->inColumnBytes = input.pixelBytes();
        r->inPlaneBytes = input.bitsPerComponent / 8;
      }
    } else {
      const std::int64_t columns = std::int64_t(in.right) - in.left;
      ConvertedRows rows{source, budgetedBuffer(columns * input.pixelBytes(), false)};
      result = fillPlaneBuffer(input, in, r->inLoPlane, r->inHiPlane, step, rows, &s->previousInput,
                               &r->inRowBytes, &r->inColumnBytes, &r->inPlaneBytes);
      r->inData = s->previousInput.buffer.get();
    }
  }
  r->outData = nullptr;
  r->outRowBytes = r->outColumnBytes = r->outPlaneBytes = 0;
  PluginImageCopy& output = s->output;
  if (!emptyRect(out)) {
    const bool all = r->outLoPlane == 0 && r->outHiPlane + 1 == output.planes();
    if (all && insideCopy(output, out)) {
      r->outData =
          output.buffer.get() + std::int64_t(out.top) * output.rowBytes() + std::int64_t(out.left) * output.pixelBytes();
      r->outRowBytes = std::int32_t(output.rowBytes());
      r->outColumnBytes = output.pixelBytes();
      r->outPlaneBytes = output.bitsPerComponent / 8;
    } else {
      const PIErr made = fillPlaneBuffer(output, out, r->outLoPlane, r->outHiPlane, 1, copyRows(output), &s->pendingOutput,
                                         &r->outRowBytes, &r->outColumnBytes, &r->outPlaneBytes);
      if (made != 0) result = made;
      r->outData = s->pendingOutput.buffer.get();
    }
  }
  return result;
}

PIErr exportAdvanceState() {
  const PluginRunAccess access;
  if (!access) return piUserCanceled;
  ExportRecord* r = gExport;
  PluginHostState* s = gState.get();
  if (!r || !s) return -1;
  PIRect32 rect = r->PluginUsing32BitCoordinates ? r->theRect32 : widen(r->theRect);
  s->previousInput = PluginPlaneBuffer{};
  r->data = nullptr;
  r->rowBytes = 0;
  if (emptyRect(rect)) return 0;
  const PluginImageCopy& copy = s->input;
  if (r->loPlane == 0 && r->hiPlane + 1 == copy.planes() && insideCopy(copy, rect)) {
    r->data = copy.buffer.get() + std::int64_t(rect.top) * copy.rowBytes() + std::int64_t(rect.left) * copy.pixelBytes();
    r->rowBytes = std::int32_t(copy.rowBytes());
    return 0;
  }
  std::int32_t column = 0, plane = 0;
  const PIErr result =
      fillPlaneBuffer(copy, rect, r->loPlane, r->hiPlane, 1, copyRows(copy), &s->previousInput, &r->rowBytes, &column, &plane);
  r->data = s->previousInput.buffer.get();
  return result;
}

/// The image type of a run from the context's depth and alpha.
struct ImageType {
  int mode = plugInModeRGBColor, depth = 8, planes = 3, layerPlanes = 3;
  bool transparency = false;
  std::int16_t requiredModi = 0;
};
ImageType imageTypeOf(CGContextRef image, CGContextRef alpha, bool about) {
  ImageType t;
  if (about) {
    t.requiredModi = 8;
    return t;
  }
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image);
  if (bits == 16) t = {plugInModeGray16, 16, 1, 1, false, 0};
  else if (bits == 32) t = {plugInModeRGBColor, 8, alpha ? 4 : 3, 3, alpha != nullptr, 8};
  else if (bits == 64) t = {plugInModeRGB48, 16, alpha ? 4 : 3, 3, alpha != nullptr, 0};
  else t = {plugInModeGrayScale, 8, 1, 1, false, 2};
  return t;
}

/// The message of a refused type; 0 when the plug-in takes it.
SInt32 refusalOf(const ImageType& type, std::int16_t modi) {
  if (!type.requiredModi || (modi & type.requiredModi)) return 0;
  return type.requiredModi == 8 ? kPluginRGBRefusedMessage : kPluginGrayRefusedMessage;
}

void callEntry(PIEntryProc entry, std::int16_t selector, void* record, intptr_t* data, std::int16_t* result) {
  *result = 0;
  entry(selector, record, data, result);
}

/// What a module's result code means, in words.
std::string pluginResultMeaning(std::int16_t result, const char* errorString) {
  switch (result) {
    case -30904: {
      // The module's own message: a Pascal string in the record's buffer of 256 bytes.
      if (errorString && std::uint8_t(errorString[0]) > 0)
        return std::string(errorString + 1, std::uint8_t(errorString[0]));
      return "it reported an error without a message";
    }
    case -30100: return "it was handed settings it does not accept";
    case -30101: return "it does not work on pictures of this colour mode";
    case -30900: return "it needs a service this program does not offer";
    case -30901: return "it asked for a property this program does not know";
    case -50: return "a value it was handed or asked for is out of range";
    case piMemFullErr: return "there was not enough memory";
    case -109: return "it used a memory block that does not exist";
    case -34: return "the disk is full";
    case -36: return "reading or writing a file failed";
    case -43: return "a file it needs was not found";
    case -39: return "a file ended before its data";
    case -49:
    case -54: return "a file it needs is in use or locked";
    default: break;
  }
  // Positive codes are the module's own, which it has reported itself.
  if (result > 0) return "it stopped with an error of its own";
  return "it stopped with a code the plug-in interface does not define";
}

/// The failed run's message: the plug-in by name, the document, the meaning of the code
/// and the code.
void reportResult(ODBContextManager* context, const ODPhotoShopPlugin& plugin, std::int16_t result,
                  const std::string& fileName, const char* errorString = nullptr) {
  if (!context) return;
  const std::string message = "The plug-in \u201C" + plugin.name() + "\u201D could not process \u201C" + fileName +
                              "\u201D: " + pluginResultMeaning(result, errorString) + " (result code " +
                              std::to_string(result) + ").";
  reportMessageByMode(*context, message, kReportByAlert);
}

/// What a module the host gave up on may still reach (its parameter record, buffers,
/// suites, handles): kept until its thread ends.
struct ModuleLeftovers {
  std::vector<std::shared_ptr<void>> kept;
  template <typename T, typename D>
  void keep(std::unique_ptr<T, D>& owned) {
    if (owned) kept.push_back(std::shared_ptr<T>(std::move(owned)));
  }
  void keepHandle(Handle& handle) {
    if (!handle) return;
    kept.push_back(std::shared_ptr<void>(nullptr, [h = handle](void*) { DisposeHandle(h); }));
    handle = nullptr;
  }
};

/// How many plug-in runs are under way (an import's, and each module call within it), the
/// Quits they hold until the outermost is over, and whether such a Quit has asked the
/// module that works now to stop. Touched on the main thread only.
int gRunsUnderWay = 0;
std::vector<std::function<void()>> gQuitsAfterRun;
bool gStopForQuit = false;

/// A plug-in run under way while it lives; the Quits held go on once the last is over.
struct PluginRunUnderWay {
  PluginRunUnderWay() { ++gRunsUnderWay; }
  ~PluginRunUnderWay() {
    if (--gRunsUnderWay > 0) return;
    gStopForQuit = false;
    for (std::function<void()>& resume : std::exchange(gQuitsAfterRun, {}))
      if (resume) resume();
  }
  PluginRunUnderWay(const PluginRunUnderWay&) = delete;
  PluginRunUnderWay& operator=(const PluginRunUnderWay&) = delete;
};

/// How long a module has to return after the user asked it to stop before the host gives
/// up on it: a module that tests for the stop returns within a few milliseconds, and the
/// user's Cancel ends the sheet at once for one that does not.
constexpr std::chrono::milliseconds kModuleStopGrace{300};

/// Runs work (the module's selectors after its parameters) on a thread of its own, so
/// that a module that never asks the host anything holds no window: the interface waits
/// (HostServices::waitForRun) with the plug-in's progress sheet, whose Cancel or Escape
/// answers the module's abort test. A module that has not returned a moment after the
/// stop is given up on: false, its thread left to end alone, its later calls refused,
/// and leftovers (filled by the caller then) kept until it ends. True once work returned.
bool runModuleWork(const ODPhotoShopPlugin& plugin, const std::shared_ptr<ModuleLeftovers>& leftovers,
                   const std::function<void()>& work) {
  auto returned = std::make_shared<std::atomic<bool>>(false);
  std::thread worker;
  try {
    worker = std::thread([returned, leftovers, work] {
      work();
      // A module given up on ends its run's mark itself: had it brought the program down
      // meanwhile, the next start would set it aside.
      endPluginRunThread(std::this_thread::get_id(), *returned, [] { endPluginRunMark(); });
    });
  } catch (const std::system_error&) {
    work();  // no thread to be had: the module works on this one
    return true;
  }
  const PluginRunUnderWay underWay;
  std::optional<std::chrono::steady_clock::time_point> stoppedAt;
  const auto stop = [&] {
    if (stoppedAt) return;
    stoppedAt = std::chrono::steady_clock::now();
    askPluginRunToStop();
  };
  hostServices().waitForRun(
      plugin.name(), [] { return pluginRunPercent(); },
      [&] {
        // A Quit held by the run stops it as the sheet's Cancel does.
        if (std::exchange(gStopForQuit, false)) stop();
        return returned->load() || (stoppedAt && std::chrono::steady_clock::now() - *stoppedAt >= kModuleStopGrace);
      },
      stop);
  if (!abandonPluginRunThread(worker.get_id(), *returned)) {
    worker.join();
    return true;
  }
  pluginHostLog("The plug-in \"" + plugin.name() + "\" did not stop when asked; it was left to end alone");
  worker.detach();
  return false;
}

/// The run the host gave up on: the user is told, the picture is as it was.
/// Without a file name the run was an import: nothing more was imported.
void reportAbandonedRun(ODBContextManager* context, const ODPhotoShopPlugin& plugin, const std::string& fileName) {
  if (!context) return;
  const std::string left =
      fileName.empty() ? std::string("nothing more was imported") : "\u201C" + fileName + "\u201D was left as it was";
  reportMessageByMode(*context,
                      "The plug-in \u201C" + plugin.name() + "\u201D did not stop when asked; " + left +
                          ". Plug-ins can run again once it ends, or after the program is started again.",
                      kReportByAlert);
}

/// A run refused while a module the host gave up on still works (every run shares the
/// process-wide state of the plug-in interface).
bool refuseWhileAbandonedRunWorks(ODBContextManager* context, const ODPhotoShopPlugin& plugin) {
  if (!abandonedPluginRunIsWorking()) return false;
  if (context)
    reportMessageByMode(*context,
                        "The plug-in \u201C" + plugin.name() +
                            "\u201D cannot run now: a plug-in that did not stop when asked is still working. Plug-ins "
                            "can run again once it ends, or after the program is started again.",
                        kReportByAlert);
  return true;
}

/// The plug-in's run marked as under way while it lives (PhotoshopPlugins.h), or, handed
/// over to a module given up on, until that module's thread ends; nothing marked, and the
/// run must not go, when the safeguard refused it (refused).
struct RunMarkGuard {
  explicit RunMarkGuard(const ODPhotoShopPlugin& plugin) : refused(!pluginRunMayGo()) {
    if (!refused) beginPluginRunMark(plugin);
  }
  ~RunMarkGuard() {
    if (!refused && !handedOver) endPluginRunMark();
  }
  RunMarkGuard(const RunMarkGuard&) = delete;
  RunMarkGuard& operator=(const RunMarkGuard&) = delete;
  const bool refused;
  bool handedOver = false;
};

/// A module that cannot be run: the user is told which and why.
void reportUnusablePlugin(ODBContextManager* context, const ODPhotoShopPlugin& plugin, const std::string& why) {
  pluginHostLog("The plug-in \"" + plugin.name() + "\" cannot be used: " + why);
  if (context)
    reportMessageByMode(*context, "The plug-in \u201C" + plugin.name() + "\u201D cannot be used: " + why + ".",
                        kReportByAlert);
}

bool colourMatchingOn(ODBContextManager* context) {
  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  if (!bridge) return false;
  const PropertyValue v = bridge->valueForKey("useColorSyncMatching");
  return (v.asBool() && *v.asBool()) || (v.asInteger() && *v.asInteger());
}

std::map<std::string, void*>& loadedModules() {
  static auto* modules = new std::map<std::string, void*>();
  return *modules;
}

/// The documents of the plug-in's ICC data: the document's embedded profile when matching
/// is on and it is valid; nothing otherwise.
void attachProfile(ODBContextManager* context, ODDocumentData* document, PIHandle* data, std::int32_t* size,
                   std::int32_t* canUse) {
  if (!document || !colourMatchingOn(context) || !isDocProfileValid(document)) return;
  FILE* file = openUserFileStream(document->profileURL().c_str(), "rb");
  if (!file) return;
  std::vector<char> bytes;
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() < (std::size_t(64) << 20);)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  if (bytes.empty()) return;
  Handle handle = NewHandle(Size(bytes.size()));
  if (!handle) return;
  std::memcpy(*handle, bytes.data(), bytes.size());
  *data = handle;
  *size = std::int32_t(bytes.size());
  if (canUse) *canUse = 1;
}

}  // namespace

PluginHostState* pluginHostState() { return gState.get(); }

void setAcquiredDocumentHook(AcquiredDocumentHook hook) { gAcquiredHook = std::move(hook); }

void pluginTileSize(std::int64_t planes, std::int64_t width, std::int64_t height, int depth, std::int16_t* tileHeight,
                    std::int16_t* tileWidth) {
  const std::int64_t bytes = planes * width * height * ((depth + 1) / 8);
  std::int64_t h = height, w = width;
  if (bytes > kMiB) {
    const std::int64_t n = (bytes + kMiB - 1) / kMiB;
    h = height / n;
    w = width / n;
  }
  *tileHeight = std::int16_t(std::clamp<std::int64_t>(h, 1, 32767));
  *tileWidth = std::int16_t(std::clamp<std::int64_t>(w, 1, 32767));
}

bool copyContextsToPluginBuffer(CGContextRef image, CGContextRef alpha, PluginImageCopy* copy) {
  ContextSource source;
  if (!copy || !contextSource(image, alpha, &source)) return false;
  PluginImageCopy c = std::move(source.shape);
  // Every byte of every row is written below.
  c.buffer = budgetedBuffer(c.rowBytes() * c.height, false);
  if (!c.buffer) return false;
  const std::size_t width = source.px.width;
  forRowBands(source.px.height, width, [&](std::size_t firstRow, std::size_t endRow) {
    for (std::size_t y = firstRow; y < endRow; ++y)
      spanToPlugin(source, y, 0, width, 1, c.buffer.get() + std::int64_t(y) * c.rowBytes());
  });
  *copy = std::move(c);
  return true;
}

void copyPluginBufferToContexts(const PluginImageCopy& copy, CGContextRef image, CGContextRef alpha) {
  const ContextPixels px(image);
  if (!px.valid() || !copy.buffer || std::int64_t(px.width) != copy.width || std::int64_t(px.height) != copy.height)
    return;
  ContextPixels ax(alpha);
  const bool withAlpha = copy.planes() == 4 && ax.valid() && ax.width >= px.width && ax.height >= px.height;
  const int planes = copy.planes();
  forRowBands(px.height, px.width, [&](std::size_t firstRow, std::size_t endRow) {
  for (std::size_t y = firstRow; y < endRow; ++y) {
    std::uint8_t* row = px.row(y);
    std::uint8_t* alphaRow = withAlpha ? ax.row(y) : nullptr;
    const std::uint8_t* in = copy.buffer.get() + std::int64_t(y) * copy.rowBytes();
    if (px.bitsPerPixel == 32 && copy.bitsPerComponent == 8 && !alphaRow && planes == 3) {
      for (std::size_t x = 0; x < px.width; ++x, in += 3) {
        row[4 * x + 1] = in[0];
        row[4 * x + 2] = in[1];
        row[4 * x + 3] = in[2];
      }
    } else if (px.bitsPerPixel == 32 && copy.bitsPerComponent == 8) {
      for (std::size_t x = 0; x < px.width; ++x, in += planes) {
        row[4 * x + 1] = in[0];
        row[4 * x + 2] = in[1];
        row[4 * x + 3] = in[2];
        if (alphaRow) {
          if (ax.bitsPerPixel == 8) alphaRow[x] = std::uint8_t(255 - in[3]);
          else storeSample16(alphaRow + 2 * x, std::uint16_t((255 - in[3]) * 257));
        }
      }
    } else if (px.bitsPerPixel == 64 && copy.bitsPerComponent == 16) {
      for (std::size_t x = 0; x < px.width; ++x, in += 2 * planes) {
        for (int p = 0; p < 3; ++p) storeSample16(row + 8 * x + 2 * p, fromPlugin16(loadSample16(in + 2 * p)));
        if (alphaRow) {
          const std::uint32_t a = 65535u - fromPlugin16(loadSample16(in + 6));
          if (ax.bitsPerPixel == 16) storeSample16(alphaRow + 2 * x, std::uint16_t(a));
          else alphaRow[x] = std::uint8_t(a >> 8);
        }
      }
    } else if (px.bitsPerPixel == 16 && copy.bitsPerComponent == 16) {
      for (std::size_t x = 0; x < px.width; ++x) storeSample16(row + 2 * x, fromPlugin16(loadSample16(in + 2 * x)));
    } else if (px.bitsPerPixel == 8) {
      std::memcpy(row, in, px.width);
    }
  }
  });
}

PIEntryProc lookUpPluginEntryPoint(const ODPhotoShopPlugin& plugin) { return lookUpPluginEntryPoint(plugin, nullptr); }

PIEntryProc lookUpPluginEntryPoint(const ODPhotoShopPlugin& plugin, std::string* why) {
  const auto fail = [why](std::string reason) -> PIEntryProc {
    if (why) *why = std::move(reason);
    return nullptr;
  };
  if (plugin.bundleUrl().empty() || plugin.codePath().empty())
    return fail(plugin.unusableReason().empty() ? "its bundle holds no module for this system" : plugin.unusableReason());
  if (!plugin.unusableReason().empty()) return fail(plugin.unusableReason());
  // The module is checked again as it is loaded: it may have changed since the scan.
  void*& module = loadedModules()[plugin.codePath()];
  if (!module) {
    const std::string path = trustedPluginPath(plugin.codePath());
    if (path.empty()) return fail("its module lies outside the plug-ins folder or may be changed by others");
    pluginHostLog("Loading plug-in module \"" + path + "\"");
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* error = dlerror();
      pluginHostLog(std::string("The plug-in module could not be loaded: ") + (error ? error : ""));
      return fail(std::string("its module could not be loaded (") + (error ? error : "unknown reason") + ")");
    }
  }
  const std::string name = plugin.entryPointName().value_or("");
  void* symbol = nullptr;
  if (!name.empty()) symbol = dlsym(module, name.c_str());
  else {
    symbol = dlsym(module, "main");
    if (!symbol) symbol = dlsym(module, "PluginMain");
  }
  if (!symbol)
    return fail("its module has no entry \u201C" + (name.empty() ? std::string("PluginMain") : name) + "\u201D");
  return reinterpret_cast<PIEntryProc>(symbol);
}

// ---- Filter runs ---------------------------------------------------------------------------

void runPhotoshopFilterPlugin(ODBContextManager* context, ODDocumentData* document, const ODPhotoShopPlugin& plugin,
                              bool about, ProgressCallback progress, void* progressContext) {
  if (!document || refuseWhileAbandonedRunWorks(context, plugin)) return;
  resetPluginRunState(document, progress, progressContext);
  std::string why;
  PIEntryProc entry = lookUpPluginEntryPoint(plugin, &why);
  if (!entry) return reportUnusablePlugin(context, plugin, why);
  RunMarkGuard marked(plugin);
  if (marked.refused) return;
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 width = 0, height = 0;
  bool usedSelection = false, extracted = false;
  acquireEditContexts(context, document, &image, &alpha, &width, &height, true, &usedSelection, &extracted);
  const auto release = [&](bool changed) {
    releaseEditContexts(document, &image, &alpha, usedSelection, extracted, changed);
    endPluginProgress();
    gState.reset();
  };
  if (!contextsSupported(image)) {
    release(false);
    return;
  }
  if (about) width = height = 0;
  const ImageType type = imageTypeOf(image, alpha, about);
  if (const SInt32 message = refusalOf(type, plugin.modi()); message) {
    if (context) reportNumberedMessage(*context, message, "", "", kReportByAlert);
    release(false);
    return;
  }
  PluginRunState& run = pluginRunState();
  run.imageMode = type.mode;
  run.properties = !about;

  auto record = std::unique_ptr<FilterRecord>(new (std::nothrow) FilterRecord());
  auto big = std::unique_ptr<BigDocumentStruct>(new (std::nothrow) BigDocumentStruct());
  auto info = std::unique_ptr<ReadImageDocumentDesc>(new (std::nothrow) ReadImageDocumentDesc());
  auto errorText = std::unique_ptr<char[]>(new (std::nothrow) char[256]());
  std::unique_ptr<SPBasicSuite, void (*)(SPBasicSuite*)> basic(newPluginBasicSuite(), freePluginBasicSuite);
  if (!record || !big || !info || !errorText || !basic) {
    release(false);
    return;
  }
  gState = std::make_unique<PluginHostState>();
  FilterRecord& r = *record;
  const T_BildRecS* bild = document->bildPtr();
  r.abortProc = pluginTestAbort;
  r.progressProc = pluginProgress;
  r.processEvent = pluginProcessEvent;
  r.displayPixels = pluginDisplayPixels;
  r.hostProc = pluginHostProc;
  r.bufferProcs = pluginBufferProcs();
  r.resourceProcs = pluginResourceProcs();
  r.handleProcs = pluginHandleProcs();
  r.imageSize = r.wholeSize = {clamp16(height), clamp16(width)};
  r.filterRect = {0, 0, clamp16(height), clamp16(width)};
  r.planes = std::int16_t(type.planes);
  if (!about) {
    r.foreground = {bild->VFarbe.red, bild->VFarbe.green, bild->VFarbe.blue};
    r.background = {bild->HFarbe.red, bild->HFarbe.green, bild->HFarbe.blue};
    r.foreColor[0] = std::uint8_t(bild->VFarbe.red >> 8), r.foreColor[1] = std::uint8_t(bild->VFarbe.green >> 8);
    r.foreColor[2] = std::uint8_t(bild->VFarbe.blue >> 8);
    r.backColor[0] = std::uint8_t(bild->HFarbe.red >> 8), r.backColor[1] = std::uint8_t(bild->HFarbe.green >> 8);
    r.backColor[2] = std::uint8_t(bild->HFarbe.blue >> 8);
  }
  r.hostSig = kHostSignature;
  r.imageMode = std::int16_t(type.mode);
  r.depth = type.depth;
  r.imageHRes = toFixed(about ? 72 : bild->Xdpi);
  r.imageVRes = toFixed(about ? 72 : bild->Ydpi);
  r.maxSpace = 134217728;
  std::int16_t tileHeight = 1, tileWidth = 1;
  pluginTileSize(type.planes, width, height, type.depth, &tileHeight, &tileWidth);
  r.inTileHeight = r.absTileHeight = r.outTileHeight = r.maskTileHeight = tileHeight;
  r.inTileWidth = r.absTileWidth = r.outTileWidth = r.maskTileWidth = tileWidth;
  r.dummyPlaneValue = -1;
  r.advanceState = filterAdvanceState;
  if (!about) {
    r.getPropertyObsolete = pluginGetProperty;
    r.propertyProcs = pluginPropertyProcs();
    r.imageServicesProcs = pluginImageServicesProcs();
    r.inLayerPlanes = r.outLayerPlanes = r.absLayerPlanes = std::int16_t(type.layerPlanes);
    r.inTransparencyMask = r.outTransparencyMask = r.absTransparencyMask = type.transparency ? 1 : 0;
  }
  r.filterCase = type.transparency ? 4 : 0;
  r.supportsPadding = 1;
  r.samplingSupport = 1;
  r.colorServices = pluginRefuseColorServices;
  r.errorString = errorText.get();
  info->minVersion = 0;
  info->maxVersion = 4;
  info->imageMode = type.mode;
  info->depth = type.depth;
  info->bounds = {0, 0, std::int32_t(height), std::int32_t(width)};
  info->hResolution = r.imageHRes;
  info->vResolution = r.imageVRes;
  if (!about) {
    attachProfile(context, document, &r.iCCprofileData, &r.iCCprofileSize, &r.canUseICCProfiles);
    info->iCCprofileData = r.iCCprofileData;
    info->iCCprofileSize = r.iCCprofileSize;
    info->layerPlanes = type.layerPlanes;
    info->transparencyPlane = type.transparency ? 1 : 0;
  }
  r.documentInfo = info.get();
  r.sSPBasic = basic.get();
  big->imageSize32 = big->wholeSize32 = {std::int32_t(height), std::int32_t(width)};
  big->filterRect32 = {0, 0, std::int32_t(height), std::int32_t(width)};
  r.bigDocumentData = big.get();
  gFilter = &r;

  const std::string fileName = getDocFileName(document);
  intptr_t data = 0;
  std::int16_t result = 0;
  bool changed = !about, filtered = false;
  if (about) {
    callEntry(entry, filterSelectorAbout, &r, &data, &result);
  } else {
    callEntry(entry, filterSelectorParameters, &r, &data, &result);
    if (result != 0) {
      if (result != 1 && result != piUserCanceled) reportResult(context, plugin, result, fileName, errorText.get());
      changed = false;
    } else if (!copyContextsToPluginBuffer(image, alpha, &gState->output)) {
      reportResult(context, plugin, piMemFullErr, fileName);
      changed = false;
    } else {
      // The module reads the contexts themselves, unchanged until the output copy is
      // written back below.
      gState->sourceImage = image;
      gState->sourceAlpha = alpha;
      // The module works on a thread of its own while the windows wait with its progress
      // sheet; what it reaches is written only there until it returns.
      BigDocumentStruct* bigData = big.get();
      auto leftovers = std::make_shared<ModuleLeftovers>();
      std::int16_t workResult = 0;
      bool workFiltered = false;
      const bool returned = runModuleWork(plugin, leftovers, [&, entry, bigData, record = &r] {
        FilterRecord& w = *record;
        intptr_t workData = data;
        std::int16_t outcome = 0;
        callEntry(entry, filterSelectorPrepare, &w, &workData, &outcome);
        if (outcome == 0) {
          w.maxSpace = w.bufferSpace;
          callEntry(entry, filterSelectorStart, &w, &workData, &outcome);
        }
        bool any = false;
        if (outcome == 0) {
          const auto anyRect = [&] {
            if (w.bigDocumentData->PluginUsing32BitCoordinates)
              return !emptyRect(bigData->inRect32) || !emptyRect(bigData->outRect32) || !emptyRect(bigData->maskRect32);
            return !emptyRect(widen(w.inRect)) || !emptyRect(widen(w.outRect)) || !emptyRect(widen(w.maskRect));
          };
          for (PIErr advanced = filterAdvanceState(); advanced == 0 && anyRect();) {
            any = true;
            callEntry(entry, filterSelectorContinue, &w, &workData, &outcome);
            if (outcome != 0) break;
            advanced = filterAdvanceState();
          }
          callEntry(entry, filterSelectorFinish, &w, &workData, &outcome);
        }
        // Handed over only while the host still waits for this run.
        const PluginRunAccess access;
        if (!access) return;
        data = workData;
        workResult = outcome;
        workFiltered = any;
      });
      if (!returned) {
        // Given up on: what the module may still reach stays with its thread; the
        // picture, its contexts and its step are as they were.
        leftovers->keep(record);
        leftovers->keep(big);
        leftovers->keep(info);
        leftovers->keep(errorText);
        leftovers->keep(basic);
        leftovers->keep(gState);
        leftovers->keepHandle(r.parameters);
        leftovers->keepHandle(r.iCCprofileData);
        gFilter = nullptr;
        marked.handedOver = true;
        release(false);
        reportAbandonedRun(context, plugin, fileName);
        return;
      }
      result = workResult;
      filtered = workFiltered;
      endPluginProgress();
      if (result != 0 && result != 1 && result != piUserCanceled)
        reportResult(context, plugin, result, fileName, errorText.get());
      // What the module wrote goes back, also after an error once it has filtered tiles;
      // a module that stopped before its first tile, or was cancelled, changed nothing.
      changed = result == 0 || (result != 1 && result != piUserCanceled && filtered);
      if (changed) {
        if (gUndoStepBeforeOutput) registerUndoStep(context, document, kUndoActionPlugin, 15, true);
        flushPendingOutput(*gState);
        copyPluginBufferToContexts(gState->output, image, alpha);
        markDocumentChanged(document);
      }
    }
  }
  gFilter = nullptr;
  release(changed);
  if (r.parameters) DisposeHandle(r.parameters);
  if (r.iCCprofileData) DisposeHandle(r.iCCprofileData);
}

void runPluginFilterCommand(ODBContextManager* context, ODDocumentData* document, SInt32 command, bool altPressed) {
  const ODPhotoShopPluginPtr plugin = findPhotoshopPluginByMenuCommand(command);
  if (!document || !plugin || plugin->resourceType() != kPluginKindFilter) return;
  if (!altPressed) {
    if (document->movie()) {
      if (context) reportNumberedMessage(*context, kPluginMovieRefusedMessage, "", "", kReportByAlert);
      return;
    }
  }
  // The step is recorded when the module's output is written back, so that a run that
  // fails or is cancelled leaves neither a step nor an edited mark.
  gUndoStepBeforeOutput = !altPressed;
  runPhotoshopFilterPlugin(context, document, *plugin, altPressed, nullptr, nullptr);
  gUndoStepBeforeOutput = false;
}

// ---- Export runs -------------------------------------------------------------------------------

void runPhotoshopExportPlugin(ODBContextManager* context, ODDocumentData* document, const ODPhotoShopPlugin& plugin,
                              bool about, ProgressCallback progress, void* progressContext) {
  if (!document || refuseWhileAbandonedRunWorks(context, plugin)) return;
  resetPluginRunState(document, progress, progressContext);
  std::string why;
  PIEntryProc entry = lookUpPluginEntryPoint(plugin, &why);
  if (!entry) return reportUnusablePlugin(context, plugin, why);
  RunMarkGuard marked(plugin);
  if (marked.refused) return;
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 width = 0, height = 0;
  bool usedSelection = false, extracted = false;
  acquireEditContexts(context, document, &image, &alpha, &width, &height, true, &usedSelection, &extracted);
  const auto release = [&] {
    releaseEditContexts(document, &image, &alpha, usedSelection, extracted, true);
    endPluginProgress();
    gState.reset();
  };
  if (!contextsSupported(image)) {
    release();
    return;
  }
  const ImageType type = imageTypeOf(image, alpha, false);
  if (const SInt32 message = refusalOf(type, plugin.modi()); message) {
    if (context) reportNumberedMessage(*context, message, "", "", kReportByAlert);
    release();
    return;
  }
  // An export module has no about box of its own here: the Option key does nothing.
  if (about) {
    release();
    return;
  }
  pluginRunState().imageMode = type.mode;
  auto record = std::unique_ptr<ExportRecord>(new (std::nothrow) ExportRecord());
  std::unique_ptr<SPBasicSuite, void (*)(SPBasicSuite*)> basic(newPluginBasicSuite(), freePluginBasicSuite);
  if (!record || !basic) {
    release();
    return;
  }
  gState = std::make_unique<PluginHostState>();
  ExportRecord& r = *record;
  const T_BildRecS* bild = document->bildPtr();
  r.abortProc = pluginTestAbort;
  r.progressProc = pluginProgress;
  r.processEvent = pluginProcessEvent;
  r.displayPixels = pluginDisplayPixels;
  r.bufferProcs = pluginBufferProcs();
  r.resourceProcs = pluginResourceProcs();
  r.handleProcs = pluginHandleProcs();
  r.maxData = 134217728;
  r.imageMode = std::int16_t(type.mode);
  r.depth = std::int16_t(type.depth);
  r.planes = std::int16_t(type.planes);
  r.imageSize = {clamp16(height), clamp16(width)};
  r.imageSize32 = {std::int32_t(height), std::int32_t(width)};
  r.imageHRes = toFixed(bild->Xdpi);
  r.imageVRes = toFixed(bild->Ydpi);
  r.hostSig = kHostSignature;
  r.HostSupports32BitCoordinates = 1;
  pluginTileSize(type.planes, width, height, type.depth, &r.tileHeight, &r.tileWidth);
  r.advanceState = exportAdvanceState;
  r.sSPBasic = basic.get();
  attachProfile(context, document, &r.iCCprofileData, &r.iCCprofileSize, &r.canUseICCProfiles);
  gExport = &r;
  const std::string fileName = getDocFileName(document);
  if (!copyContextsToPluginBuffer(image, alpha, &gState->input)) {
    reportResult(context, plugin, piMemFullErr, fileName);
    markDocumentChanged(document);
  } else {
    // The module works on a thread of its own while the windows wait with its progress
    // sheet (as a filter's run).
    auto leftovers = std::make_shared<ModuleLeftovers>();
    std::int16_t result = 0;
    const bool returned = runModuleWork(plugin, leftovers, [&, entry, record = &r] {
      ExportRecord& w = *record;
      intptr_t data = 0;
      std::int16_t outcome = 0;
      callEntry(entry, exportSelectorPrepare, &w, &data, &outcome);
      if (outcome == 0) {
        callEntry(entry, exportSelectorStart, &w, &data, &outcome);
        if (outcome == 0) {
          const auto rectEmpty = [&] { return emptyRect(w.PluginUsing32BitCoordinates ? w.theRect32 : widen(w.theRect)); };
          std::int16_t continued = 0;
          if (!rectEmpty() && exportAdvanceState() == 0) {
            do {
              callEntry(entry, exportSelectorContinue, &w, &data, &continued);
            } while (continued == 0 && !rectEmpty() && exportAdvanceState() == 0);
          }
          callEntry(entry, exportSelectorFinish, &w, &data, &outcome);
        }
      }
      // Handed over only while the host still waits for this run.
      const PluginRunAccess access;
      if (access) result = outcome;
    });
    if (!returned) {
      leftovers->keep(record);
      leftovers->keep(basic);
      leftovers->keep(gState);
      leftovers->keepHandle(r.iCCprofileData);
      gExport = nullptr;
      marked.handedOver = true;
      release();
      reportAbandonedRun(context, plugin, fileName);
      return;
    }
    endPluginProgress();
    if (result != 0 && result != 1 && result != piUserCanceled) reportResult(context, plugin, result, fileName);
    if (result != 1) markDocumentChanged(document);
  }
  gExport = nullptr;
  release();
  if (r.iCCprofileData) DisposeHandle(r.iCCprofileData);
}

void runPluginExportCommand(ODBContextManager* context, ODDocumentData* document, SInt32 command, bool altPressed) {
  const ODPhotoShopPluginPtr plugin = findPhotoshopPluginByMenuCommand(command);
  if (!document || !plugin || plugin->resourceType() != kPluginKindExport) return;
  if (!altPressed && document->movie()) {
    if (context) reportNumberedMessage(*context, kPluginMovieRefusedMessage, "", "", kReportByAlert);
    return;
  }
  runPhotoshopExportPlugin(context, document, *plugin, altPressed, nullptr, nullptr);
}

// ---- Acquire runs ----------------------------------------------------------------------------------

namespace {

struct AcquireTarget {
  std::shared_ptr<ODDocumentData> document;
  CGContextRef image = nullptr;
};
AcquireTarget* gAcquireTarget = nullptr;

PIErr acquireAdvanceState() {
  const PluginRunAccess access;
  if (!access) return piUserCanceled;
  AcquireRecord* r = gAcquire;
  if (!r || !gAcquireTarget || !gAcquireTarget->image || !r->data) return 0;
  const PIRect32 rect = r->PluginUsing32BitCoordinates ? r->theRect32 : widen(r->theRect);
  if (emptyRect(rect) || r->depth == 1) return 0;
  const ContextPixels px(gAcquireTarget->image);
  if (!px.valid()) return 0;
  const int lo = r->loPlane, hi = r->hiPlane;
  if (lo < 0 || hi < lo || hi > 3) return 0;
  const int valueBytes = r->depth == 16 ? 2 : 1;
  const bool cmyk = gAcquireTarget->document->bildPtr()->QuellDatenSindCMYK != 0;
  bool interleaved = true;
  if (px.bitsPerPixel == 32) interleaved = r->colBytes == 3 || r->colBytes == 4 || r->planeBytes <= 1;
  else if (px.bitsPerPixel == 64) interleaved = r->colBytes == 6 || r->colBytes == 8 || r->planeBytes <= 1;
  const std::int64_t count = hi - lo + 1;
  const std::int64_t width = std::int64_t(rect.right) - rect.left, height = std::int64_t(rect.bottom) - rect.top;
  const auto* data = static_cast<const std::uint8_t*>(r->data);
  for (std::int64_t y = 0; y < height; ++y) {
    const std::int64_t iy = rect.top + y;
    if (iy < 0 || iy >= std::int64_t(px.height)) continue;
    const std::uint8_t* source = data + y * std::int64_t(r->rowBytes);
    std::uint8_t* row = px.row(std::size_t(iy));
    for (std::int64_t x = 0; x < width; ++x) {
      const std::int64_t ix = rect.left + x;
      if (ix < 0 || ix >= std::int64_t(px.width)) continue;
      std::uint8_t* pixel = row + ix * std::int64_t(px.pixelBytes());
      for (std::int64_t p = 0; p < count; ++p) {
        const std::uint8_t* value = interleaved ? source + (x * count + p) * valueBytes
                                                : source + x * valueBytes + p * std::int64_t(r->planeBytes);
        const std::uint32_t v = readValue(value, valueBytes);
        if (px.bitsPerPixel <= 8) {
          if (p == 0) *pixel = std::uint8_t(valueBytes == 2 ? v >> 8 : v);
        } else if (px.bitsPerPixel == 16) {
          if (p == 0) storeSample16(pixel, valueBytes == 2 ? fromPlugin16(v) : std::uint16_t(v * 257));
        } else if (px.bitsPerPixel == 32) {
          const std::int64_t at = (cmyk ? 1 : 2) + p + lo - 1;
          if (at >= 0 && at < 4) pixel[at] = std::uint8_t(valueBytes == 2 ? fromPlugin16(v) >> 8 : v);
        } else if (px.bitsPerPixel == 64) {
          const std::int64_t component = p + lo;
          if (component < 4) storeSample16(pixel + 2 * component, valueBytes == 2 ? fromPlugin16(v) : std::uint16_t(v * 257));
        }
      }
    }
  }
  return 0;
}

/// The new document of an announced image; false (-41 reported) when it cannot be made.
bool createAcquiredDocumentData(ODBContextManager* context, const AcquireRecord& r, AcquireTarget* target) {
  const std::int64_t height = r.PluginUsing32BitCoordinates ? r.imageSize32.v : r.imageSize.v;
  const std::int64_t width = r.PluginUsing32BitCoordinates ? r.imageSize32.h : r.imageSize.h;
  int bits = 32;
  switch (r.imageMode) {
    // An indexed image keeps its indices in an 8-bit picture over the module's palette: in
    // a 32-bit one the indices would land in the red byte and the palette go unused.
    case plugInModeBitmap: case plugInModeGrayScale: case plugInModeIndexedColor: bits = 8; break;
    case plugInModeGray16: bits = 16; break;
    case plugInModeRGB48: bits = 64; break;
    default: bits = 32; break;
  }
  // The announced size is the module's word: it must fit the memory budget first.
  if (width <= 0 || height <= 0 || pictureBytesWithinBudget(width, height, bits, readerMemoryCeiling()) < 0) return false;
  auto document = ODDocumentData::create(context);
  if (!document) return false;
  T_BildRecS* record = document->bildPtr();
  RGBColor palette[256] = {};
  const RGBColor* usedPalette = nullptr;
  if (r.imageMode == plugInModeBitmap) {
    palette[0] = {0, 0, 0};
    palette[1] = {65535, 65535, 65535};
    for (int i = 2; i < 256; ++i) palette[i] = {65535, 65535, 65535};
    usedPalette = palette;
  } else if (r.imageMode == plugInModeIndexedColor) {
    for (int i = 0; i < 256; ++i)
      palette[i] = {std::uint16_t(r.redLUT[i] * 257), std::uint16_t(r.greenLUT[i] * 257), std::uint16_t(r.blueLUT[i] * 257)};
    usedPalette = palette;
  }
  if (r.imageMode == plugInModeCMYKColor) record->QuellDatenSindCMYK = 1;
  CGContextRef bitmap = nullptr;
  if (bits == 8) bitmap = ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 8);
  else if (bits == 16) bitmap = ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 16);
  else if (bits == 32) bitmap = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
  else bitmap = ODQCreateRGB16BitmapContext(std::size_t(width), std::size_t(height), false);
  if (!bitmap) return false;
  document->setFileURL("");
  const bool made = createDocumentFromContextWithPalette(context, bitmap, std::int64_t(r.imageHRes / 65536.0),
                                                         std::int64_t(r.imageVRes / 65536.0), usedPalette,
                                                         document.get());
  CGContextRelease(bitmap);  // the layer holds it
  if (!made) return false;
  if (usedPalette) std::copy(palette, palette + 256, record->Palette);
  target->document = std::move(document);
  target->image = getCurrentImageContext(target->document.get());
  return target->image != nullptr;
}

}  // namespace

bool holdQuitForPluginRun(std::function<void()> resume) {
  if (gRunsUnderWay == 0) return true;
  gQuitsAfterRun.push_back(std::move(resume));
  gStopForQuit = true;
  return false;
}

void runPhotoshopAcquirePlugin(ODBContextManager* context, const ODPhotoShopPlugin& plugin, bool about,
                               ProgressCallback progress, void* progressContext) {
  if (refuseWhileAbandonedRunWorks(context, plugin)) return;
  resetPluginRunState(nullptr, progress, progressContext);
  std::string why;
  PIEntryProc entry = lookUpPluginEntryPoint(plugin, &why);
  if (!entry) return reportUnusablePlugin(context, plugin, why);
  const PluginRunUnderWay underWay;
  RunMarkGuard marked(plugin);
  if (marked.refused) return;
  auto record = std::unique_ptr<AcquireRecord>(new (std::nothrow) AcquireRecord());
  std::unique_ptr<SPBasicSuite, void (*)(SPBasicSuite*)> basic(newPluginBasicSuite(), freePluginBasicSuite);
  if (!record || !basic) return;
  AcquireRecord& r = *record;
  r.abortProc = pluginTestAbort;
  r.progressProc = pluginProgress;
  r.processEvent = pluginProcessEvent;
  r.displayPixels = pluginDisplayPixels;
  r.bufferProcs = pluginBufferProcs();
  r.resourceProcs = pluginResourceProcs();
  r.handleProcs = pluginHandleProcs();
  r.maxData = 1073741824;
  r.hostSig = kHostSignature;
  r.hostModes = 15;
  r.canTranspose = 1;
  r.diskSpace = 1073741824;
  r.spaceProc = pluginAcquireSpace;
  r.canReadBack = 1;
  r.canFinalize = 1;
  r.colorServices = pluginAcceptColorServices;
  r.advanceState = acquireAdvanceState;
  r.sSPBasic = basic.get();
  r.canUseICCProfiles = 1;
  gAcquire = &r;
  intptr_t data = 0;
  std::int16_t result = 0;
  if (about) {
    AboutRecord aboutRecord{};
    aboutRecord.sSPBasic = basic.get();
    callEntry(entry, acquireSelectorAbout, &aboutRecord, &data, &result);
    result = 0;
  } else {
    // Every selector from Prepare on works on a thread of its own while the windows wait
    // with the progress sheet and its Cancel, as a filter's do (a question a module asks
    // goes to the main thread as its other calls back do). What they hand back is taken
    // only while the host still waits for the run.
    struct Outcome {
      std::int16_t result = 0, continued = 0;
    };
    auto leftovers = std::make_shared<ModuleLeftovers>();
    const auto onModuleThread = [&](std::function<void(AcquireRecord&, intptr_t*, Outcome*)> calls, Outcome* out) {
      return runModuleWork(plugin, leftovers, [&data, out, calls = std::move(calls), record = &r] {
        intptr_t workData = 0;
        {
          const PluginRunAccess access;
          if (!access) return;
          workData = data;
        }
        Outcome outcome;
        calls(*record, &workData, &outcome);
        const PluginRunAccess access;
        if (!access) return;
        data = workData;
        *out = outcome;
      });
    };
    // Given up on: what the module may still reach stays with its thread.
    const auto abandon = [&](const std::shared_ptr<ODDocumentData>& document) {
      leftovers->keep(record);
      leftovers->keep(basic);
      if (document) leftovers->kept.push_back(document);
      gAcquireTarget = nullptr;
      gAcquire = nullptr;
      pluginRunState().document = nullptr;
      marked.handedOver = true;
      endPluginProgress();
      reportAbandonedRun(context, plugin, "");
    };
    Outcome prepared;
    if (!onModuleThread(
            [entry](AcquireRecord& w, intptr_t* d, Outcome* o) { callEntry(entry, acquireSelectorPrepare, &w, d, &o->result); },
            &prepared)) {
      if (r.iCCprofileData) leftovers->keepHandle(r.iCCprofileData);
      return abandon(nullptr);
    }
    result = prepared.result;
    // Cancelled while it prepared: nothing is started.
    if (result == 0 && pluginTestAbort()) result = piUserCanceled;
    while (result == 0) {
      Outcome started;
      if (!onModuleThread(
              [entry](AcquireRecord& w, intptr_t* d, Outcome* o) { callEntry(entry, acquireSelectorStart, &w, d, &o->result); },
              &started)) {
        if (r.iCCprofileData) leftovers->keepHandle(r.iCCprofileData);
        return abandon(nullptr);
      }
      result = started.result;
      if (result != 0) break;
      AcquireTarget target;
      bool made = false;
      const bool documentMade = createAcquiredDocumentData(context, r, &target);
      if (!documentMade) {
        if (context) reportFileError(context, -41, "", kReportByAlert);
      } else {
        pluginRunState().document = target.document.get();
        pluginRunState().imageMode = r.imageMode;
        gAcquireTarget = &target;
      }
      Outcome finished;
      if (!onModuleThread(
              [entry, documentMade](AcquireRecord& w, intptr_t* d, Outcome* o) {
                if (documentMade) {
                  for (;;) {
                    w.data = nullptr;
                    callEntry(entry, acquireSelectorContinue, &w, d, &o->continued);
                    if (o->continued != 0 || !w.data || acquireAdvanceState() == piUserCanceled) break;
                  }
                }
                callEntry(entry, acquireSelectorFinish, &w, d, &o->result);
              },
              &finished)) {
        if (r.iCCprofileData) leftovers->keepHandle(r.iCCprofileData);
        return abandon(target.document);
      }
      gAcquireTarget = nullptr;
      made = documentMade && finished.continued != piUserCanceled && finished.continued != 1;
      result = finished.result;
      if (made && r.iCCprofileData && r.iCCprofileSize > 0 && GetHandleSize(r.iCCprofileData) >= r.iCCprofileSize) {
        HLock(r.iCCprofileData);
        const std::string url = ODQSaveProfileDataToProfilesFolder(*r.iCCprofileData, std::size_t(r.iCCprofileSize));
        HUnlock(r.iCCprofileData);
        if (!url.empty()) {
          target.document->setProfileURL(url);
          target.document->bildPtr()->ProfileValid = 1;
        }
      }
      endPluginProgress();
      if (made && gAcquiredHook) {
        // "Scanned Image " and the number 0 as "%04d": two blanks before 0000.
        char number[16];
        std::snprintf(number, sizeof number, " %04d", 0);
        gAcquiredHook(target.document, getGeneralLabel(968) + number);
      }
      pluginRunState().document = nullptr;
      if (result != 0 || !r.acquireAgain) break;
      r.acquireAgain = 0;
    }
    if (r.wantFinalize) callEntry(entry, acquireSelectorFinalize, &r, &data, &result);
  }
  if (result < 0 && result != piUserCanceled && context) reportFileError(context, result, "", kReportByAlert);
  endPluginProgress();
  gAcquire = nullptr;
  if (r.iCCprofileData) DisposeHandle(r.iCCprofileData);
}

void runPluginAcquireCommand(ODBContextManager* context, SInt32 command, bool altPressed) {
  const ODPhotoShopPluginPtr plugin = findPhotoshopPluginByMenuCommand(command);
  if (!plugin || plugin->resourceType() != kPluginKindAcquire) return;
  runPhotoshopAcquirePlugin(context, *plugin, altPressed, nullptr, nullptr);
}

}  // namespace od
