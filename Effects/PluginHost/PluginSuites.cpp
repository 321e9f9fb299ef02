/*
 * Gives a plug-in module the procedure tables it calls back into, for buffers, resources, handles,
 * properties, display and progress, and keeps the state of the one current run.
 * resetPluginRunState starts a run by filling gRun; the abort, progress and property procedures
 * then reach it through a PluginRunAccess, which holds a gate and tells whether the calling thread
 * has been given up on. A host that stops waiting calls abandonPluginRunThread, and the module's
 * thread reports its end through endPluginRunThread, so both sides agree on who cleans up. Stop
 * requests and the percentage are atomics outside the gate. Display calls don't use the run at
 * all: they turn a pixel map into a bitmap and draw that.
 */
#include "Effects/PluginHost/PluginSuites.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/DateTimeUtils.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

constexpr PIType kSignature8BIM = 0x3842494Du;
constexpr PIType kKeyEXIF = 0x45584946u;
constexpr PIType kKeyTitle = 0x7469746Cu;
constexpr int32_t kNotImplemented = 0x21494D50;

PluginRunState gRun;
std::atomic<bool> gStopAsked{false};
std::atomic<int> gPercent{0};

/// Taken by the host procedures that reach the run and by the host giving up on a
/// module; the threads of the modules given up on.
struct RunGate {
  // Recursive because endPluginRunThread runs its clean-up callback with the gate held, and that
  // callback may reach a procedure that takes the gate again on the same thread.
  std::recursive_mutex mutex;
  // An id stays here from abandonPluginRunThread until that thread passes through
  // endPluginRunThread.
  std::vector<std::thread::id> abandoned;
};
RunGate& runGate() {
  static RunGate gate;
  return gate;
}

// ---- Buffers: zero-filled blocks that never move ----------------------------------------

PIErr allocateBuffer64(int64_t size, PIBuffer* buffer) {
  // A size of 0 still asks for one byte, because calloc may answer a zero-byte request with null,
  // which would look like a failure here. A negative size sets the buffer to null and returns -1.
  if (!buffer) return -1;
  *buffer = size >= 0 ? std::calloc(std::size_t(size ? size : 1), 1) : nullptr;
  return *buffer ? 0 : -1;
}
PIErr allocateBuffer(int32_t size, PIBuffer* buffer) { return allocateBuffer64(size, buffer); }
void* lockBuffer(PIBuffer buffer, PIBoolean) { return buffer; }
void unlockBuffer(PIBuffer) {}
void freeBuffer(PIBuffer buffer) { std::free(buffer); }
// A fixed maximum, not a measurement: no account is kept of what has been handed out, so reserving
// also just succeeds.
int32_t bufferSpace() { return 2147483647; }
PIErr reserveBuffer(int32_t) { return 0; }
int64_t bufferSpace64() { return 9223372036854775807LL; }

// ---- Resources: the process's one in-memory resource file -------------------------------

struct HeldResource {
  PIType type;
  int16_t id;
  Handle data;
};
std::vector<HeldResource>& resourceFile() {
  // Allocated once and never destroyed, so the list and its handles outlast the destructors of
  // static objects at exit.
  static auto* file = new std::vector<HeldResource>();
  return *file;
}
// The index counts from 1 among resources of the same type: with types A, B, A in the list, index
// 2 of A is the third entry. The pointer goes into the vector and is good only until an entry is
// added or erased.
HeldResource* indexedResource(PIType type, int16_t index) {
  int16_t seen = 0;
  for (HeldResource& r : resourceFile())
    if (r.type == type && ++seen == index) return &r;
  return nullptr;
}
int16_t countResources(PIType type) {
  int16_t count = 0;
  for (const HeldResource& r : resourceFile())
    if (r.type == type && count < 32767) ++count;
  return count;
}
// Hands out the stored handle itself, not a copy. It still belongs to the resource list, and
// deleteResource disposes of it.
PIHandle getResource(PIType type, int16_t index) {
  HeldResource* r = indexedResource(type, index);
  return r ? r->data : nullptr;
}
void deleteResource(PIType type, int16_t index) {
  HeldResource* r = indexedResource(type, index);
  if (!r) return;
  // The handle is read before the erase, which shifts later entries down or ends this one, leaving
  // r no longer pointing at the deleted resource.
  Handle data = r->data;
  resourceFile().erase(resourceFile().begin() + (r - resourceFile().data()));
  DisposeHandle(data);
}
PIErr addResource(PIType type, PIHandle data) {
  Handle copy = data;
  // HandToHand replaces the handle in copy with a duplicate of its contents, so the list owns its
  // own data and the caller keeps the handle it passed in.
  if (const OSErr error = HandToHand(&copy); error != 0) return error;
  int16_t id = 128;
  // Finds the lowest free id from 128 up for this type, rescanning the list after each step. With
  // 128 and 129 taken it settles on 130, and an id freed by a deletion is used again.
  for (bool used = true; used && id < 32767;) {
    used = false;
    for (const HeldResource& r : resourceFile())
      if (r.type == type && r.id == id) used = true;
    if (used) ++id;
  }
  resourceFile().push_back({type, id, copy});
  return 0;
}

// ---- Handles --------------------------------------------------------------------------------

PIHandle newHandle(int32_t size) { return size >= 0 ? NewHandle(size) : nullptr; }
void disposeHandle(PIHandle handle) { DisposeHandle(handle); }
int32_t handleSize(PIHandle handle) { return int32_t(GetHandleSize(handle)); }
PIErr setHandleSize(PIHandle handle, int32_t size) {
  if (size < 0) return -50;
  SetHandleSize(handle, size);
  // MemError reports on the latest Memory Manager call, so nothing may come between the resize and
  // this line.
  return MemError();
}
void* lockHandle(PIHandle handle, PIBoolean) {
  if (!handle) return nullptr;
  // Locking comes before the dereference: an unlocked block may be moved, which would leave the
  // returned pointer stale.
  HLock(handle);
  return *handle;
}
void unlockHandle(PIHandle handle) {
  if (handle) HUnlock(handle);
}
void recoverSpace(int32_t) {}
void disposeRegularHandle(PIHandle handle) {
  if (handle) DisposeHandle(handle);
}

PIErr setProperty(PIType, PIType, int32_t, intptr_t, PIHandle) { return 0; }

PIErr interpolateNothing(void*, void*, void*, void*, int16_t) { return 0; }

// ---- Suites -----------------------------------------------------------------------------------

intptr_t mainWindow() { return 0; }
int32_t setCursor(int32_t) { return 0; }
uint32_t tickCount() { return TickCount(); }
int32_t pluginName(void*, void** name) {
  if (name) *name = nullptr;
  return 0;
}
int32_t uiHookNothing() { return 0; }

int32_t notImplemented() { return kNotImplemented; }

// Converts in place between RGB, held in components 1 to 3, and gray, held in component 3;
// component 0 is set to 0 either way. Any other colour space is refused before a value is touched,
// even when input and output are the same.
template <typename Component>
int32_t convertColours(int16_t inputSpace, int16_t outputSpace, Component (*colours)[4], int16_t count) {
  const bool inKnown = inputSpace == kPSColorSpaceRGB || inputSpace == kPSColorSpaceGray;
  const bool outKnown = outputSpace == kPSColorSpaceRGB || outputSpace == kPSColorSpaceGray;
  if (!inKnown || !outKnown) return kNotImplemented;
  if (inputSpace == outputSpace || !colours) return 0;
  for (int16_t i = 0; i < count; ++i) {
    Component* c = colours[i];
    if (outputSpace == kPSColorSpaceGray) {
      // The weights add up to 100, so white stays white. For 8-bit 200, 100, 50 the sum is 6000 +
      // 5900 + 550 = 12450, giving 124 after truncation. Sums of 16-bit values reach at most
      // 6553500, well within 32 bits.
      const Component gray = Component((uint32_t(c[1]) * 30 + uint32_t(c[2]) * 59 + uint32_t(c[3]) * 11) / 100);
      c[0] = c[1] = c[2] = 0;
      c[3] = gray;
    } else {
      // Saved first, since the assignments below overwrite component 3 along with the others.
      const Component gray = c[3];
      c[0] = 0;
      c[1] = c[2] = c[3] = gray;
    }
  }
  return 0;
}
int32_t convert8(int16_t in, int16_t out, uint8_t (*colours)[4], int16_t count) {
  return convertColours(in, out, colours, count);
}
int32_t convert16(int16_t in, int16_t out, uint16_t (*colours)[4], int16_t count) {
  return convertColours(in, out, colours, count);
}

const PropertyProcs kPropertySuite{1, 2, pluginGetProperty, setProperty};
const PSUIHooksSuite kUIHooksSuite{pluginProcessEvent, pluginDisplayPixels, pluginProgress, pluginTestAbort,
                                   mainWindow,         setCursor,           tickCount,      pluginName,
                                   uiHookNothing,      uiHookNothing};
const PSColorSpaceSuite kColorSpaceSuite{notImplemented, notImplemented, notImplemented, notImplemented,
                                         notImplemented, notImplemented, convert8,       convert16,
                                         notImplemented, notImplemented, notImplemented, notImplemented,
                                         notImplemented, notImplemented, notImplemented, notImplemented};

// The property and hook suites also answer requests for lower versions, while the colour suite
// answers version 1 alone. On failure the caller's pointer is set to null as well as -50 being
// returned. The suites are constants that live as long as the process, which is why releaseSuite
// has nothing to count.
int32_t acquireSuite(const char* name, int32_t version, const void** suite) {
  const void* found = nullptr;
  if (name && std::strcmp(name, kPIPropertySuite) == 0 && version <= 1) found = &kPropertySuite;
  else if (name && std::strcmp(name, kPIUIHooksSuite) == 0 && version <= 3) found = &kUIHooksSuite;
  else if (name && std::strcmp(name, kPIColorSpaceSuite) == 0 && version == 1) found = &kColorSpaceSuite;
  if (suite) *suite = found;
  return found ? 0 : -50;
}
int32_t releaseSuite(const char*, int32_t) { return 0; }
PIBoolean isEqual(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
int32_t allocateBlock(size_t size, void** block) {
  if (!block) return -50;
  *block = std::malloc(size ? size : 1);
  return *block ? 0 : -108;
}
int32_t freeBlock(void* block) {
  std::free(block);
  return 0;
}
// When realloc fails the old block stays allocated and still belongs to the caller, although
// newBlock receives null. The one-byte minimum keeps a size of 0 from freeing the block.
int32_t reallocateBlock(void* block, size_t size, void** newBlock) {
  if (!newBlock) return -50;
  *newBlock = std::realloc(block, size ? size : 1);
  return *newBlock ? 0 : -108;
}
int32_t undefined() { return -50; }

/// A value of the pixel map at a byte offset: one byte, or two for the 16-bit modes.
uint16_t sampleAt(const uint8_t* base, int64_t offset, bool wide) {
  if (!wide) return base[offset];
  uint16_t v;
  // Copied bytewise because the offset comes from the module's own strides and may not be aligned
  // for a 16-bit read.
  std::memcpy(&v, base + offset, 2);
  return v;
}

}  // namespace

PluginRunState& pluginRunState() { return gRun; }

// Overwriting the state drops the pointer to any reporter of the run before, so endPluginProgress
// has to be called first for that reporter to be finished.
void resetPluginRunState(ODDocumentData* document, ProgressCallback progress, void* progressContext) {
  gRun = PluginRunState{};
  gStopAsked = false;
  gPercent = 0;
  gRun.document = document;
  gRun.progress = progress;
  gRun.progressContext = progressContext;
}

void endPluginProgress() { finishProgressReporter(&gRun.reporter); }

BufferProcs* pluginBufferProcs() {
  // The second number in each of these tables equals the count of procedures after it, eight here,
  // and has to change with the list. The tables are static, so the returned pointers stay valid
  // and are not to be freed.
  static BufferProcs procs{2, 8, allocateBuffer, lockBuffer, unlockBuffer, freeBuffer,
                           bufferSpace, reserveBuffer, allocateBuffer64, bufferSpace64};
  return &procs;
}
ResourceProcs* pluginResourceProcs() {
  static ResourceProcs procs{3, 4, countResources, getResource, deleteResource, addResource};
  return &procs;
}
HandleProcs* pluginHandleProcs() {
  static HandleProcs procs{1, 8, newHandle, disposeHandle, handleSize, setHandleSize,
                           lockHandle, unlockHandle, recoverSpace, disposeRegularHandle};
  return &procs;
}
PropertyProcs* pluginPropertyProcs() {
  static PropertyProcs procs = kPropertySuite;
  return &procs;
}
ImageServicesProcs* pluginImageServicesProcs() {
  static ImageServicesProcs procs{1, 6, interpolateNothing, interpolateNothing, interpolateNothing,
                                  interpolateNothing, interpolateNothing, interpolateNothing};
  return &procs;
}

// Returns null when memory runs out. Each suite is a separate allocation that the caller gives
// back through freePluginBasicSuite.
SPBasicSuite* newPluginBasicSuite() {
  auto* suite = new (std::nothrow) SPBasicSuite{acquireSuite, releaseSuite, isEqual, allocateBlock,
                                                freeBlock, reallocateBlock, undefined};
  return suite;
}
void freePluginBasicSuite(SPBasicSuite* suite) { delete suite; }

void askPluginRunToStop() { gStopAsked = true; }
int pluginRunPercent() { return gPercent; }

// The gate is taken before the list is read and held for as long as the object lives. Callers must
// test the object before using gRun: construction succeeds on an abandoned thread too, but the
// test then says no.
PluginRunAccess::PluginRunAccess() : lock_(runGate().mutex) {
  const std::vector<std::thread::id>& abandoned = runGate().abandoned;
  allowed_ = std::find(abandoned.begin(), abandoned.end(), std::this_thread::get_id()) == abandoned.end();
}

// Checks the flag and lists the thread under the same gate that endPluginRunThread holds to set
// the flag. So either the module has already returned and this gives false, or the thread is
// listed and will find its own id when it ends.
bool abandonPluginRunThread(std::thread::id thread, const std::atomic<bool>& returned) {
  std::lock_guard held(runGate().mutex);
  if (returned) return false;
  runGate().abandoned.push_back(thread);
  return true;
}

void endPluginRunThread(std::thread::id thread, std::atomic<bool>& returned, void (*leftBehind)()) {
  std::lock_guard held(runGate().mutex);
  returned = true;
  std::vector<std::thread::id>& abandoned = runGate().abandoned;
  const auto gone = std::remove(abandoned.begin(), abandoned.end(), thread);
  if (gone == abandoned.end()) return;
  // Runs only for a thread the host gave up on, as nobody is waiting to clean up after it;
  // otherwise the function has already returned above.
  if (leftBehind) leftBehind();
  // The id must go, because the system may give it to a later thread, whose calls would then be
  // refused.
  abandoned.erase(gone, abandoned.end());
}

bool abandonedPluginRunIsWorking() {
  std::lock_guard held(runGate().mutex);
  return !runGate().abandoned.empty();
}

PIBoolean pluginTestAbort() {
  const PluginRunAccess access;
  // An abandoned thread is told to abort, which urges its module to return.
  if (!access) return 1;
  return gStopAsked || gRun.abort ? 1 : 0;
}

void pluginProgress(int32_t done, int32_t total) {
  // The product is taken in 64 bits, as done * 100 can exceed 32. 1 of 3 gives 33, 5 of 4 is held
  // to 100, and a total of 0 gives 0 instead of a division by zero.
  const int32_t value = total == 0 ? 0 : int32_t(std::clamp<int64_t>(int64_t(done) * 100 / total, 0, 100));
  ProgressReporter* reporter = nullptr;
  {
    const PluginRunAccess access;
    if (!access) return;
    gPercent = value;
    // The reporter is made on the first progress call that has both a callback and a context, then
    // reused for the rest of the run.
    if (!gRun.reporter && gRun.progress && gRun.progressContext)
      gRun.reporter = createProgressReporter(gRun.progress, gRun.progressContext);
    reporter = gRun.reporter;
    if (!reporter) {
      gRun.abort = 0;
      return;
    }
  }
  // The caller's reporter is called without the gate held.
  const std::uint8_t abort = reportProgressAndCheckCancel(reporter, int16_t(value));
  // Access is asked for again because the host may have given up on this thread during the report;
  // the answer must then not be written into a state that may belong to another run.
  const PluginRunAccess access;
  if (access) gRun.abort = abort;
}

PIErr pluginProcessEvent(void*) { return 0; }
PIErr pluginHostProc(int16_t, intptr_t*) { return 0; }
PIErr pluginRefuseColorServices(void*) { return -50; }
PIErr pluginAcceptColorServices(void*) { return 0; }
int32_t pluginAcquireSpace() { return 2048000; }

// Makes a bitmap the size of the whole pixel map but fills only the part srcRect overlaps, and
// gives that part in area, relative to the bitmap. With bounds from 10 to 110 and srcRect from 0
// to 50 across, area starts at 0 and is 40 wide. On success the caller must release the context.
int makeDisplayPixelsBitmap(const PSPixelMap* source, const PIRect* srcRect, CGContextRef* made, CGRect* area) {
  if (made) *made = nullptr;
  if (!source || !srcRect || !made) return -1;
  const int64_t bl = source->bounds.left, bt = source->bounds.top;
  const int64_t bw = int64_t(source->bounds.right) - bl, bh = int64_t(source->bounds.bottom) - bt;
  const int64_t left = std::max<int64_t>(bl, srcRect->left), top = std::max<int64_t>(bt, srcRect->top);
  const int64_t right = std::min<int64_t>(bl + bw, srcRect->right), bottom = std::min<int64_t>(bt + bh, srcRect->bottom);
  // Nothing to draw counts as success with a null bitmap, so callers have to check both the result
  // and the pointer. An overlap less than two rows high falls under this too.
  if (bw <= 0 || bh <= 0 || right <= left || bottom - top <= 1) return 0;
  const int mode = source->imageMode;
  CGContextRef bitmap = nullptr;
  switch (mode) {
    case plugInModeGrayScale: bitmap = ODQCreateGrayBitmapContext(std::size_t(bw), std::size_t(bh), 8); break;
    case plugInModeGray16: bitmap = ODQCreateGrayBitmapContext(std::size_t(bw), std::size_t(bh), 16); break;
    case plugInModeRGBColor: bitmap = ODQCreateXRGBBitmapContext(std::size_t(bw), std::size_t(bh)); break;
    case plugInModeRGB48: bitmap = ODQCreateRGB16BitmapContext(std::size_t(bw), std::size_t(bh), false); break;
    default: return -1;
  }
  if (!bitmap) return -1;
  const auto* base = static_cast<const uint8_t*>(source->baseAddr);
  auto* out = static_cast<uint8_t*>(CGBitmapContextGetData(bitmap));
  const std::size_t outRow = CGBitmapContextGetBytesPerRow(bitmap);
  const bool wide = mode == plugInModeGray16 || mode == plugInModeRGB48;
  const int64_t rowBytes = source->rowBytes, colBytes = source->colBytes, planeBytes = source->planeBytes;
  const int64_t valueBytes = wide ? 2 : 1;
  for (int64_t y = top; base && out && y < bottom; ++y) {
    uint8_t* row = out + std::size_t(y - bt) * outRow;
    for (int64_t x = left; x < right; ++x) {
      const int64_t px = x - bl, py = y - bt;
      if (mode == plugInModeGrayScale || mode == plugInModeGray16) {
        // A column stride of 0 or less is taken as tightly packed samples, one or two bytes apart.
        const uint16_t v = sampleAt(base, py * rowBytes + px * (colBytes > 0 ? colBytes : valueBytes), wide);
        if (wide) std::memcpy(row + px * 2, &v, 2);
        else row[px] = uint8_t(v);
        continue;
      }
      uint16_t rgb[3];
      if (colBytes == valueBytes) {  // planar
        // Each colour lies planeBytes after the one before. With 8-bit samples, rowBytes 100 and
        // planeBytes 5000, green at column 2, row 1 is read from 100 + 2 + 5000 = 5102.
        for (int p = 0; p < 3; ++p) rgb[p] = sampleAt(base, py * rowBytes + px * valueBytes + p * planeBytes, wide);
      } else if (!wide && (colBytes == 3 || colBytes == 4) && planeBytes >= 2) {
        // Whole columns three or four bytes wide but planes apart: the map is read as three
        // planes of one pixel-map width each, blue first.
        const int64_t at = px + py * rowBytes;
        // For a map 100 wide, column 5 of row 0 reads offsets 5, 105 and 205 into blue, green and
        // red. This case must be tested before the interleaved one, which accepts the same column
        // widths and ignores planeBytes.
        for (int p = 0; p < 3; ++p) rgb[2 - p] = sampleAt(base, at + p * bw, false);
      } else if (colBytes == 3 * valueBytes || colBytes == 4 * valueBytes) {  // interleaved
        for (int p = 0; p < 3; ++p) rgb[p] = sampleAt(base, py * rowBytes + px * colBytes + p * valueBytes, wide);
      } else {
        continue;  // no layout this host knows: the area stays black
      }
      if (wide) {
        // A 16-bit pixel takes eight bytes here: the three colours fill the first six and the last
        // two are left alone.
        std::memcpy(row + px * 8, rgb, 6);
      } else {
        // The unused byte comes first in this four-byte layout, hence the offset of 1.
        for (int p = 0; p < 3; ++p) row[px * 4 + 1 + p] = uint8_t(rgb[p]);
      }
    }
  }
  *made = bitmap;
  if (area) *area = CGRectMake(CGFloat(left - bl), CGFloat(top - bt), CGFloat(right - left), CGFloat(bottom - top));
  return 0;
}

// Draws the visible part with its corner at dstCol, dstRow, at its own size even where srcRect
// reached beyond the map. Without a platform context the map is still checked and converted, so a
// bad one returns -1 either way.
PIErr pluginDisplayPixels(const PSPixelMap* source, const PIRect* srcRect, int32_t dstRow, int32_t dstCol,
                          void* platformContext) {
  CGContextRef bitmap = nullptr;
  CGRect area{};
  const int result = makeDisplayPixelsBitmap(source, srcRect, &bitmap, &area);
  if (result != 0 || !bitmap) return PIErr(result);
  if (auto* target = static_cast<CGContextRef>(platformContext)) {
    if (CGImageRef image = ODQCreateImageFromContextRect(bitmap, false, area)) {
      CGContextSaveGState(target);
      CGContextDrawImage(target, CGRectMake(dstCol, dstRow, area.size.width, area.size.height), image);
      CGContextRestoreGState(target);
      CGImageRelease(image);
    }
  }
  CGContextRelease(bitmap);
  return 0;
}

// Holds the gate throughout, so the run can't be abandoned halfway through reading the document.
// Handles placed in complexProperty are new and not kept here, so disposing of them falls to the
// receiver.
PIErr pluginGetProperty(PIType signature, PIType key, int32_t, intptr_t* simpleProperty, PIHandle* complexProperty) {
  const PluginRunAccess access;
  if (!access) return -1;
  ODDocumentData* document = gRun.document;
  if (!gRun.properties || !document) return -1;
  if (key == kKeyEXIF) {
    EXIFStructRec* exif = document->bildPtr()->EXIFDataPtr;
    if (!exif) return -1;
    if (complexProperty) {
      *complexProperty = nullptr;
      SInt64 length = 0;
      // The property is the TIFF structure in a handle, not held to a JPEG segment.
      UInt8* block = buildEXIFBlock(exif, &length, nullptr, 0, 0, 0, true, true, false, kEXIFContainerBlockMaxLength);
      // The first six bytes are the Exif identifier that precedes the TIFF data, so a 206-byte
      // block gives a 200-byte handle. If no block or handle can be made, the property is null but
      // the call still returns 0.
      if (block && length > 6) {
        Handle handle = NewHandle(Size(length - 6));
        if (handle) std::memcpy(*handle, block + 6, std::size_t(length - 6));
        *complexProperty = handle;
      }
      freeSizedBlock(&block);
    }
    return 0;
  }
  if (signature == kSignature8BIM && key == kKeyTitle) {
    if (simpleProperty) *simpleProperty = 0;
    if (complexProperty) {
      std::string name = getDocFileName(document);
      // A name over 255 bytes is dropped, not cut short, and the module gets an empty handle.
      if (name.size() > 255) name.clear();
      Handle handle = NewHandle(Size(name.size()));
      if (handle && !name.empty()) std::memcpy(*handle, name.data(), name.size());
      *complexProperty = handle;
    }
    return 0;
  }
  return -1;
}

}  // namespace od
