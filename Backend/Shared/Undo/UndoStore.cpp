/*
 * Saves the state of a document as an undo step and puts it back. Registering a step captures the
 * state before the edit and gives the undo manager an action; when that runs, restoreFromState
 * first captures the present state as the opposite step and then restores the old one. Pixels are
 * kept as blocks in a temporary file or in memory, and reading follows exactly the order of
 * writing. Stroke steps instead collect tiles while the stroke runs, which needs
 * keepUndoTilesInRect before each change of pixels and endTiledUndoStep afterwards. The file
 * counter, disk warning, free space probe and open stroke are shared by all documents.
 */
#include "Backend/Shared/Undo/UndoStore.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <mutex>
#include <vector>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

constexpr OSType kUndoFileType = FOUR_CHAR_CODE("UNDO");
constexpr OSType kUndoFileCreator = FOUR_CHAR_CODE("<<<<");
constexpr std::size_t kPaletteBytes = sizeof(RGBColor) * kPaletteEntries;
// Four SInt32 fields and one UInt32, 4 bytes each. The pixels begin right behind them, in memory
// blocks and in the file alike.
constexpr std::size_t kBlockHeaderBytes = 20;
constexpr UInt32 kBlockGray = 1;
constexpr UInt32 kBlockLayerHasAlpha = 2;
static_assert(kPaletteBytes == 1536);

// Numbers the step files. Being atomic, it gives two saves running at once different names.
std::atomic<std::uint64_t> gFileCounter{0};
// Keeps the low disk alert to a single showing until setUndoDiskWarningShown resets it.
std::atomic<bool> gDiskWarningShown{false};

// Guards gFreeSpaceProbe. The probe is called with this lock held, so it must not itself call
// getVolumeFreeSpace or setVolumeFreeSpaceProbe.
std::mutex gProbeMutex;
std::function<std::uint64_t(const std::string&)> gFreeSpaceProbe;

// Gives 0 when there is no context or no defaults store, so a caller cannot tell that from a
// stored 0.
std::int64_t userDefaultInteger(ODBContextManager* context, const char* key) {
  ODUserDefaultsStore* store = context ? context->stdUserDefaults() : nullptr;
  return store ? store->integerForKey(key) : 0;
}

/// A preference flag of the context's parameter record; fallback without one.
bool preferenceFlag(ODBContextManager* context, const char* key, bool fallback) {
  ODUserDefaultsBridge* prefs = context ? context->userDefaults() : nullptr;
  if (!prefs) return fallback;
  // A stored integer counts as true unless it is 0; a value that is neither boolean nor integer
  // gives the fallback.
  const PropertyValue v = prefs->valueForKey(key);
  if (const bool* b = v.asBool()) return *b;
  if (const std::int64_t* i = v.asInteger()) return *i != 0;
  return fallback;
}

// The result is a plain pointer and the bridge reference taken here ends on return, so it may be
// used only while something else keeps the bridge alive. Null means that the document keeps no
// history.
ODUndoManaging* undoManagerOf(ODDocumentData* document) {
  auto bridge = document ? document->imageDataBackRef() : nullptr;
  return bridge ? bridge->undoManager() : nullptr;
}

// ---- Slices: the step keeps copies of the strings -----------------------------------------

Handle copyHandle(Handle h) {
  if (!h) return nullptr;
  Handle copy = h;
  // HandToHand replaces the variable with a new Handle holding the same bytes. On failure the
  // variable would still be the source's Handle, so null is returned: two owners of one Handle
  // would dispose of it twice.
  return HandToHand(&copy) == noErr ? copy : nullptr;
}

// Goes over the whole fixed table, used entries or not, and clears each reference, so that a
// second call finds nothing left to dispose of.
void disposeSliceStrings(T_SliceRecS* slices) {
  for (int i = 0; i < kMaxSlices; ++i) {
    freeHandleAndClearRef(&slices[i].URLStr);
    freeHandleAndClearRef(&slices[i].NameStr);
  }
}

// Overwrites the Handles in the target without disposing of them. The target's strings must
// therefore be gone already: saving calls freeUndoRecord first, restoring calls
// disposeSliceStrings.
void copySlices(const T_SliceRecS* from, T_SliceRecS* to) {
  for (int i = 0; i < kMaxSlices; ++i) {
    to[i].FrameRect = from[i].FrameRect;
    to[i].URLStr = copyHandle(from[i].URLStr);
    to[i].NameStr = copyHandle(from[i].NameStr);
  }
}

// ---- Pixel blocks -------------------------------------------------------------------------

struct BlockHeader {
  // Stored as raw bytes in front of the pixels, so a change of the fields or their order changes
  // the block format for the writer and loadPixelBlock together.
  SInt32 rowBytes, width, height, bitsPerPixel;
  UInt32 flags;
};
static_assert(sizeof(BlockHeader) == kBlockHeaderBytes);

// Appends at the fork's mark, so that consecutive calls lay their data end to end. The length has
// 64 bits but a request takes only 32, hence pieces of at most 1 GiB: 2.5 GiB goes out as 1, 1 and
// 0.5. A length of 0 writes nothing and succeeds.
OSErr writeAll(FSIORefNum fork, const void* data, std::uint64_t length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    const UInt32 chunk = length > (1u << 30) ? (1u << 30) : UInt32(length);
    UInt32 written = 0;
    if (OSErr err = FSWriteFork(fork, fsAtMark, 0, chunk, p, &written); err != noErr) return err;
    // A short write counts as a failure even when the call reports none, as every later block
    // would otherwise start at the wrong position.
    if (written != chunk) return ioErr;
    p += chunk;
    length -= chunk;
  }
  return noErr;
}

/// Writes the context as a pixel block to the fork, or keeps it in a new memory block;
/// its layout joins the step's list.
OSErr storePixelBlock(CGContextRef c, UInt32 flags, bool inMemory, FSIORefNum fork, void** memoryBlock,
                      std::vector<ODUndoContextLayout>& layouts) {
  // The list has one entry per block, in the order of storing, and stageStep pairs them again by
  // counting. An entry added for a block that then fails is removed by the caller, which clears
  // the whole list.
  layouts.push_back({CGPtr<CGColorSpace>::retained(CGBitmapContextGetColorSpace(c)),
                     CGBitmapContextGetBitsPerComponent(c), CGBitmapContextGetBitmapInfo(c)});
  BlockHeader h{};
  // The row length includes any padding at the end of the rows, because the pixels are stored
  // exactly as they lie in memory.
  h.rowBytes = SInt32(CGBitmapContextGetBytesPerRow(c));
  h.width = SInt32(CGBitmapContextGetWidth(c));
  h.height = SInt32(CGBitmapContextGetHeight(c));
  h.bitsPerPixel = SInt32(CGBitmapContextGetBitsPerPixel(c));
  h.flags = flags | (ODQIsBitmapContextGray(c) ? kBlockGray : 0);
  // Widened before multiplying: rows of 40,000 bytes times 60,000 rows make 2,400,000,000 bytes,
  // more than an SInt32 can hold.
  const std::uint64_t bytes = std::uint64_t(h.rowBytes) * std::uint64_t(h.height);
  const void* pixels = CGBitmapContextGetData(c);
  if (inMemory) {
    // Header and pixels share one allocation. The block passes to the step's record through
    // memoryBlock and is released by freeUndoRecord.
    void* block = allocateSizedBlock(kBlockHeaderBytes + bytes);
    if (!block) return memFullErr;
    std::memcpy(block, &h, kBlockHeaderBytes);
    // A picture's pixels are copied in bands of rows on the pool: a whole-picture step
    // (a correction of every pixel) is the copy's time on all cores, not on one.
    auto* into = static_cast<std::uint8_t*>(block) + kBlockHeaderBytes;
    const auto* from = static_cast<const std::uint8_t*>(pixels);
    const std::size_t rowBytes = std::size_t(h.rowBytes);
    if (bytes != 0 && from)
      forRowBands(std::size_t(h.height), rowBytes, [&](std::size_t first, std::size_t end) {
        // Each band covers the rows from first up to but not including end, so bands never write
        // the same bytes and need no lock. With rows of 400 bytes, rows 10 to 20 are 4,000 bytes
        // at offset 4,000.
        std::memcpy(into + first * rowBytes, from + first * rowBytes, (end - first) * rowBytes);
      });
    *memoryBlock = block;
    return noErr;
  }
  if (OSErr err = writeAll(fork, &h, kBlockHeaderBytes); err != noErr) return err;
  return writeAll(fork, pixels, bytes);
}

/// Where a restore reads its blocks: the step file from a position, or memory blocks.
struct BlockSource {
  // With no open fork each read fails, which lets a step whose blocks are all in memory go through
  // while one that needs the file is refused.
  FSIORefNum fork = -1;
  SInt64 position = 0;
  SInt64 size = 0;

  bool read(void* buffer, std::uint64_t length) {
    // The whole request is checked against the bytes left before anything is read: asking for
    // 1,536 bytes with 1,000 left fails at once and leaves the buffer as it was.
    if (fork < 0 || SInt64(length) > size - position) return false;
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (length > 0) {
      const UInt32 chunk = length > (1u << 30) ? (1u << 30) : UInt32(length);
      UInt32 got = 0;
      // Each piece is read at an explicit position and not at the fork's mark; the position moves
      // on only after a complete piece.
      if (FSReadFork(fork, fsFromStart, position, chunk, p, &got) != noErr || got != chunk) return false;
      position += chunk;
      p += chunk;
      length -= chunk;
    }
    return true;
  }
};

/// A header fit to build a context from: sizes that agree with each other and with the
/// bytes that are really there.
bool headerIsSound(const BlockHeader& h, std::uint64_t available) {
  // The signed fields are tested first, because the later checks convert them to unsigned, where a
  // negative value would look like a very large one.
  if (h.width <= 0 || h.height <= 0 || h.rowBytes <= 0) return false;
  if (h.bitsPerPixel != 8 && h.bitsPerPixel != 16 && h.bitsPerPixel != 32 && h.bitsPerPixel != 64) return false;
  if ((h.flags & kBlockGray) && h.bitsPerPixel > 16) return false;
  // A row must hold all its pixels: 100 pixels of 32 bits need 400 bytes, so a row of 416 with
  // padding passes and one of 396 does not. This bound keeps the row copies inside the source.
  if (std::uint64_t(h.rowBytes) < std::uint64_t(h.width) * std::uint64_t(h.bitsPerPixel / 8)) return false;
  // More bytes than needed are fine, since in the file further blocks may follow this one.
  return std::uint64_t(h.rowBytes) * std::uint64_t(h.height) <= available;
}

/// A new context for the block: in the saved layout when there is one (and it gives
/// the header's depth), else grey or RGB by the depth alone.
CGContextRef contextForHeader(const BlockHeader& h, const ODUndoContextLayout* layout) {
  const auto width = std::size_t(h.width), height = std::size_t(h.height);
  if (!layout) {
    // Without a saved layout the depth decides: 8 and 16 bits become grey, 32 and 64 bits become
    // RGB.
    const int model = h.bitsPerPixel <= 16 ? kODQModelGray : kODQModelRGB;
    return ODQCreateBitmapContextForColorModel(width, height, std::size_t(h.bitsPerPixel), model, false);
  }
  // The new context has rows without padding, so its row length can differ from the saved one. 101
  // pixels of 32 bits give 404 bytes here even if the source used 416, which is why the fill works
  // row by row in that case.
  CGContextRef c = CGBitmapContextCreate(nullptr, width, height, layout->bitsPerComponent,
                                         width * std::size_t(h.bitsPerPixel) / 8, layout->space.get(),
                                         layout->bitmapInfo);
  // Core Graphics accepts or derives the depth from the layout, so a layout that belongs to
  // another block shows up as a different depth. The block is then refused, not filled with
  // misread pixels.
  if (c && CGBitmapContextGetBitsPerPixel(c) != std::size_t(h.bitsPerPixel)) {
    CGContextRelease(c);
    return nullptr;
  }
  return c;
}

/// Copies rows of rowBytes from source into the context, one by one when the row
/// lengths differ.
template <class ReadRows>
bool fillContextRows(CGContextRef c, const BlockHeader& h, ReadRows&& readRows) {
  // Passes the reader the target, the target's row length, the saved row length and the number of
  // rows, and returns the reader's own verdict. Memory and file blocks differ only in that reader.
  auto* data = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(c);
  return readRows(data, rb, std::size_t(h.rowBytes), std::size_t(h.height));
}

/// A new context from a pixel block (memory block when given, else the file) in the
/// saved layout; null when the block is missing, unsound or cannot be read.
CGContextRef loadPixelBlock(BlockSource& file, const void* memoryBlock, const ODUndoContextLayout* layout) {
  BlockHeader h{};
  if (memoryBlock) {
    const std::uint64_t size = getSizedBlockSize(memoryBlock);
    // Must come before the subtraction below: the sizes are unsigned, and a block shorter than its
    // header would seem to have an enormous amount of data.
    if (size < kBlockHeaderBytes) return nullptr;
    std::memcpy(&h, memoryBlock, kBlockHeaderBytes);
    if (!headerIsSound(h, size - kBlockHeaderBytes)) return nullptr;
    CGContextRef c = contextForHeader(h, layout);
    if (!c) return nullptr;
    const auto* src = static_cast<const std::uint8_t*>(memoryBlock) + kBlockHeaderBytes;
    fillContextRows(c, h, [&](std::uint8_t* dst, std::size_t drb, std::size_t srb, std::size_t rows) {
      // The shorter of both row lengths, so that neither side is overrun. With 416 saved and 404
      // in the new context, 404 bytes are copied and 12 bytes of padding are left out.
      const std::size_t n = drb < srb ? drb : srb;
      for (std::size_t y = 0; y < rows; ++y) std::memcpy(dst + y * drb, src + y * srb, n);
      return true;
    });
    return c;
  }
  if (!file.read(&h, kBlockHeaderBytes)) return nullptr;
  // The header has been read by now, so the position already stands at the first pixel byte and
  // the difference counts pixel data only.
  if (!headerIsSound(h, std::uint64_t(file.size - file.position))) return nullptr;
  CGContextRef c = contextForHeader(h, layout);
  if (!c) return nullptr;
  const bool ok = fillContextRows(c, h, [&](std::uint8_t* dst, std::size_t drb, std::size_t srb, std::size_t rows) {
    // Equal row lengths allow the pixels to be read straight into the context in one request.
    if (drb == srb) return file.read(dst, std::uint64_t(drb) * rows);
    std::vector<std::uint8_t> row(srb);
    const std::size_t n = drb < srb ? drb : srb;
    for (std::size_t y = 0; y < rows; ++y) {
      // The full saved row is read, padding included, although only part of it is copied. Reading
      // less would shift the next row, and after the last row the next block as well.
      if (!file.read(row.data(), srb)) return false;
      std::memcpy(dst + y * drb, row.data(), n);
    }
    return true;
  });
  if (!ok) {
    CGContextRelease(c);
    return nullptr;
  }
  return c;
}

// Accepts a null context and clears the variable, so releasing twice does no harm.
void releaseContext(CGContextRef* c) {
  if (*c) CGContextRelease(*c);
  *c = nullptr;
}

}  // namespace

// ---- ODUndoStateObject ----------------------------------------------------------------------

ODUndoStateObject::ODUndoStateObject() : record_(new (std::nothrow) T_UndoRecS) {
  // The cleared record has null pointers, no file and flags of 0, so it can be freed or refused by
  // a restore before anything was saved in it. When the allocation fails the record stays null,
  // which the save and restore functions test for.
  if (record_) std::memset(static_cast<void*>(record_.get()), 0, sizeof(T_UndoRecS));
}

// Also deletes the step's temporary file. The file therefore lives as long as the last holder of
// the step, normally the action in the undo manager.
ODUndoStateObject::~ODUndoStateObject() { freeUndoRecord(record_.get()); }

std::shared_ptr<ODSelection> ODUndoStateObject::selectionRegion() const {
  std::lock_guard lock(mutex_);
  return selection_;
}

void ODUndoStateObject::setSelectionRegion(const std::shared_ptr<ODSelection>& region) {
  // Copied before the lock is taken, so that the lock covers only the exchange of the pointer. The
  // step keeps its own region, and later changes to the document's selection do not reach it.
  std::shared_ptr<ODSelection> copy = region ? region->copy() : nullptr;
  std::lock_guard lock(mutex_);
  selection_ = std::move(copy);
}

std::string ODUndoStateObject::profileURL() const {
  std::lock_guard lock(mutex_);
  return profileURL_;
}

void ODUndoStateObject::setProfileURL(std::string url) {
  std::lock_guard lock(mutex_);
  profileURL_ = std::move(url);
}

// Derived from the stored action code on each call; a missing record or a code without a name
// gives an empty string.
std::string ODUndoStateObject::actionName() const {
  return record_ ? getUndoActionName(record_->undoActionCode).value_or("") : std::string();
}

// ---- Stroke tiles ------------------------------------------------------------------------------

namespace {

bool tileableContext(CGContextRef c) {
  if (!c || !CGBitmapContextGetData(c)) return false;
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c);
  // Tiles are addressed by whole bytes, so the depth must be a multiple of 8 and each row must be
  // long enough for all its pixels.
  return bpp % 8 == 0 && bpp >= 8 && CGBitmapContextGetBytesPerRow(c) >= CGBitmapContextGetWidth(c) * (bpp / 8);
}

/// The tile's bytes across and rows, and its first byte in a context of that layout.
struct TileSpan {
  std::size_t rowBytes = 0, rows = 0;
};

// Tiles are numbered row by row from the top left of memory. Those at the right and bottom edges
// are cut to the layer: if kTile were 256, a layer 600 pixels wide would have a third tile of 600
// - 512 = 88 columns. The index must lie below across * down, or the subtraction would wrap.
TileSpan tileSpan(const ODUndoTiles& t, std::size_t index, std::size_t bitsPerPixel) {
  const std::size_t tx = index % t.across, ty = index / t.across;
  const std::size_t columns = std::min(ODUndoTiles::kTile, t.width - tx * ODUndoTiles::kTile);
  const std::size_t rows = std::min(ODUndoTiles::kTile, t.height - ty * ODUndoTiles::kTile);
  return {columns * (bitsPerPixel / 8), rows};
}

// Uses the row length of the context passed in and not one remembered from bind, so a tile can be
// put into another context of the same size and depth even when its rows are padded differently.
std::uint8_t* tileOrigin(CGContextRef c, const ODUndoTiles& t, std::size_t index, std::size_t bitsPerPixel) {
  const std::size_t tx = index % t.across, ty = index / t.across;
  return static_cast<std::uint8_t*>(CGBitmapContextGetData(c)) +
         ty * ODUndoTiles::kTile * CGBitmapContextGetBytesPerRow(c) + tx * ODUndoTiles::kTile * (bitsPerPixel / 8);
}

/// A copy of one tile's rows from the context, packed; null when memory is short.
std::unique_ptr<std::uint8_t[]> copyTile(CGContextRef c, const ODUndoTiles& t, std::size_t index,
                                         std::size_t bitsPerPixel) {
  const TileSpan span = tileSpan(t, index, bitsPerPixel);
  std::unique_ptr<std::uint8_t[]> tile(new (std::nothrow) std::uint8_t[span.rowBytes * span.rows]);
  if (!tile) return nullptr;
  const std::uint8_t* from = tileOrigin(c, t, index, bitsPerPixel);
  const std::size_t stride = CGBitmapContextGetBytesPerRow(c);
  // The copy drops the row padding: the tile's rows follow each other at rowBytes, while the
  // source advances by its own stride.
  for (std::size_t y = 0; y < span.rows; ++y) std::memcpy(tile.get() + y * span.rowBytes, from + y * stride, span.rowBytes);
  return tile;
}

}  // namespace

// Prepares the tables for a layer without copying any pixels yet. Image and alpha must have the
// same size, because one tile index addresses both.
bool ODUndoTiles::bind(CGContextRef imageC, CGContextRef alphaC) {
  if (!tileableContext(imageC)) return false;
  if (alphaC && (!tileableContext(alphaC) || CGBitmapContextGetWidth(alphaC) != CGBitmapContextGetWidth(imageC) ||
                 CGBitmapContextGetHeight(alphaC) != CGBitmapContextGetHeight(imageC)))
    return false;
  width = CGBitmapContextGetWidth(imageC);
  height = CGBitmapContextGetHeight(imageC);
  if (width == 0 || height == 0) return false;
  // Rounded up, so a partial tile at the edge counts as one. With tiles of 256, a width of 600
  // gives (600 + 255) / 256 = 3.
  across = (width + kTile - 1) / kTile;
  down = (height + kTile - 1) / kTile;
  imageBitsPerPixel = CGBitmapContextGetBitsPerPixel(imageC);
  alphaBitsPerPixel = alphaC ? CGBitmapContextGetBitsPerPixel(alphaC) : 0;
  // Emptying before resizing leaves each slot null, and a null slot means that the tile has not
  // been kept.
  image.clear();
  alpha.clear();
  image.resize(across * down);
  if (alphaC) alpha.resize(across * down);
  kept = 0;
  // Retained so that later calls of keepRect can still copy from the layer. Whoever finishes the
  // recording clears both references.
  imageContext = CGPtr<CGContext>::retained(imageC);
  alphaContext = alphaC ? CGPtr<CGContext>::retained(alphaC) : CGPtr<CGContext>();
  return true;
}

// Has to run before the pixels in the rectangle change, since it copies them as they are now. Once
// the contexts have been let go it does nothing.
void ODUndoTiles::keepRect(CGRect rect) {
  if (!imageContext || width == 0) return;
  // Rounded outwards to whole pixels and then cut to the layer: an extent from 10.2 to 19.5
  // becomes 10 to 20. After the cut the conversions to unsigned below cannot meet negative values.
  rect = CGRectIntersection(CGRectIntegral(CGRectStandardize(rect)), CGRectMake(0, 0, double(width), double(height)));
  if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return;
  // Memory rows run from the top: layer row y is memory row height - 1 - y.
  const std::size_t x0 = std::size_t(rect.origin.x), x1 = std::size_t(CGRectGetMaxX(rect));
  // In a layer 100 rows high, a rectangle with y 10 and height 20 reaches up to 30, so it covers
  // memory rows 100 - 30 = 70 up to, but not including, 100 - 10 = 90.
  const std::size_t r0 = height - std::size_t(CGRectGetMaxY(rect)), r1 = height - std::size_t(rect.origin.y);
  for (std::size_t ty = r0 / kTile; ty * kTile < r1; ++ty)
    for (std::size_t tx = x0 / kTile; tx * kTile < x1; ++tx) {
      const std::size_t index = ty * across + tx;
      // The first copy wins. A stroke often crosses the same tile again, and by then the tile
      // contains painted pixels that do not belong in the undo step.
      if (image[index]) continue;
      image[index] = copyTile(imageContext.get(), *this, index, imageBitsPerPixel);
      if (alphaContext) alpha[index] = copyTile(alphaContext.get(), *this, index, alphaBitsPerPixel);
      if (image[index]) ++kept;
    }
}

// Keeps the tiles that the other step holds, with the pixels the layer has now. This builds the
// opposite step: after a stroke over two tiles, a redo needs those same two tiles as painted.
void ODUndoTiles::keepTilesOf(const ODUndoTiles& model) {
  if (!imageContext || model.image.size() != image.size()) return;
  for (std::size_t index = 0; index < image.size(); ++index) {
    if (!model.image[index] || image[index]) continue;
    image[index] = copyTile(imageContext.get(), *this, index, imageBitsPerPixel);
    if (alphaContext) alpha[index] = copyTile(alphaContext.get(), *this, index, alphaBitsPerPixel);
    if (image[index]) ++kept;
  }
}

// Compares against the sizes and depths remembered by bind, so it still works after the recording
// has let go of its contexts.
bool ODUndoTiles::fits(CGContextRef imageC, CGContextRef alphaC) const {
  if (!tileableContext(imageC) || CGBitmapContextGetWidth(imageC) != width ||
      CGBitmapContextGetHeight(imageC) != height || CGBitmapContextGetBitsPerPixel(imageC) != imageBitsPerPixel)
    return false;
  // An alpha depth of 0 means that the layer had no alpha when it was bound. An alpha context
  // added or removed since then makes the step unfit.
  if ((alphaC != nullptr) != (alphaBitsPerPixel != 0)) return false;
  return !alphaC || (tileableContext(alphaC) && CGBitmapContextGetWidth(alphaC) == width &&
                     CGBitmapContextGetHeight(alphaC) == height &&
                     CGBitmapContextGetBitsPerPixel(alphaC) == alphaBitsPerPixel);
}

// Puts back the tiles that were kept and leaves all other pixels alone. It does not check the
// contexts itself, so the caller must have asked fits first.
void ODUndoTiles::writeInto(CGContextRef imageC, CGContextRef alphaC) const {
  const auto put = [&](CGContextRef c, const std::unique_ptr<std::uint8_t[]>& tile, std::size_t index,
                       std::size_t bitsPerPixel) {
    if (!c || !tile) return;
    const TileSpan span = tileSpan(*this, index, bitsPerPixel);
    std::uint8_t* to = tileOrigin(c, *this, index, bitsPerPixel);
    const std::size_t stride = CGBitmapContextGetBytesPerRow(c);
    for (std::size_t y = 0; y < span.rows; ++y) std::memcpy(to + y * stride, tile.get() + y * span.rowBytes, span.rowBytes);
  };
  for (std::size_t index = 0; index < image.size(); ++index) {
    put(imageC, image[index], index, imageBitsPerPixel);
    // The alpha table is empty for a layer bound without alpha, hence the test of the index.
    if (index < alpha.size()) put(alphaC, alpha[index], index, alphaBitsPerPixel);
  }
}

// Expects contexts of the full layer size and writes each pixel at its own place, but only inside
// the rectangle.
void ODUndoTiles::writeRectInto(CGContextRef imageC, CGContextRef alphaC, CGRect rect) const {
  putRect(imageC, alphaC, rect, false);
}

// Expects contexts with room for the rectangle after rounding and cutting to the layer; its
// top-left pixel lands in the first pixel of the target.
void ODUndoTiles::copyRectInto(CGContextRef imageC, CGContextRef alphaC, CGRect rect) const {
  putRect(imageC, alphaC, rect, true);
}

void ODUndoTiles::putRect(CGContextRef imageC, CGContextRef alphaC, CGRect rect, bool atOrigin) const {
  rect = CGRectIntersection(CGRectIntegral(CGRectStandardize(rect)), CGRectMake(0, 0, double(width), double(height)));
  if (width == 0 || CGRectIsNull(rect) || CGRectIsEmpty(rect)) return;
  // Memory rows run from the top: layer row y is memory row height - 1 - y.
  const std::size_t x0 = std::size_t(rect.origin.x), x1 = std::size_t(CGRectGetMaxX(rect));
  const std::size_t r0 = height - std::size_t(CGRectGetMaxY(rect)), r1 = height - std::size_t(rect.origin.y);
  const auto put = [&](CGContextRef c, const std::unique_ptr<std::uint8_t[]>& tile, std::size_t tx, std::size_t ty,
                       std::size_t bitsPerPixel) {
    if (!c || !tile) return;
    const std::size_t bytes = bitsPerPixel / 8, stride = CGBitmapContextGetBytesPerRow(c);
    const TileSpan span = tileSpan(*this, ty * across + tx, bitsPerPixel);
    // The part shared by tile and rectangle, in layer columns. If kTile were 256, columns 200 to
    // 300 would take 200 to 256 from the first tile and 256 to 300 from the second. The rows below
    // are cut the same way.
    const std::size_t from = std::max(x0, tx * kTile), to = std::min(x1, tx * kTile + span.rowBytes / bytes);
    const std::size_t top = std::max(r0, ty * kTile), bottom = std::min(r1, ty * kTile + span.rows);
    // Into a context of the rectangle's size the rectangle's top-left pixel is its first.
    const std::size_t shiftX = atOrigin ? x0 : 0, shiftRow = atOrigin ? r0 : 0;
    auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
    // The target offset is counted from the layer or from the rectangle, the source offset always
    // from the tile's own corner. With x0 at 200 and a copy at the rectangle's origin, column 256
    // is read from column 0 of the second tile and written to column 56.
    for (std::size_t row = top; row < bottom; ++row)
      std::memcpy(base + (row - shiftRow) * stride + (from - shiftX) * bytes,
                  tile.get() + (row - ty * kTile) * span.rowBytes + (from - tx * kTile) * bytes, (to - from) * bytes);
  };
  for (std::size_t ty = r0 / kTile; ty * kTile < r1; ++ty)
    for (std::size_t tx = x0 / kTile; tx * kTile < x1; ++tx) {
      const std::size_t index = ty * across + tx;
      put(imageC, image[index], tx, ty, imageBitsPerPixel);
      if (index < alpha.size()) put(alphaC, alpha[index], tx, ty, alphaBitsPerPixel);
    }
}

// ---- Files and blocks -------------------------------------------------------------------------

void deleteUndoFile(T_UndoRecS* record) {
  if (!record) return;
  if (!FSRefIsNull(&record->undoFileRef)) {
    // The step's file is the program's own scratch, written for this session alone: it
    // goes at once, where deleting a document's file first makes the files written so
    // far durable (a flush of the whole file system, which a stroke's press dropping
    // the steps it can no longer redo would wait for).
    UInt8 path[4096];
    if (FSRefMakePath(&record->undoFileRef, path, sizeof(path)) == noErr)
      ::unlink(reinterpret_cast<const char*>(path));
    else
      FSDeleteObject(&record->undoFileRef);
    // A cleared reference tells the next call that there is no file left to delete.
    std::memset(&record->undoFileRef, 0, sizeof(FSRef));
  }
  // Flags of 0 mark a step that holds nothing: restoreUndoState then leaves the document as it is
  // and restoreFromState saves no opposite step.
  record->undoStateFlags = 0;
}

// Releases everything the record owns and leaves it ready for another save. It runs when the
// object is destroyed, before an object is filled again and after a failed save.
void freeUndoRecord(T_UndoRecS* record) {
  if (!record) return;
  deleteUndoFile(record);
  if (record->undoLayers) {
    const SInt32 count = record->undoLayerCount;
    // The pixel blocks are reachable only through the layer records, so they have to go before the
    // array itself.
    for (SInt32 i = 0; i < count; ++i) {
      freeSizedBlockRaw(&record->undoLayers[i].layerImageBlock);
      freeSizedBlockRaw(&record->undoLayers[i].layerAlphaBlock);
    }
    freeSizedBlock(&record->undoLayers);
  }
  record->undoLayerCount = 0;
  freeSizedBlockRaw(&record->undoSelectionBlock);
  freeSizedBlockRaw(&record->undoMaskBlock);
  disposeSliceStrings(record->undoSlices);
}

// ---- Saving -------------------------------------------------------------------------------

bool saveUndoState(ODBContextManager* context, ODDocumentData* document, ODUndoStateObject* undoObject,
                   SInt32 action, SInt16 stateFlags, const ODUndoStateObject* tilesLike) {
  // Fills the step in a fixed order: palette, then image and alpha of each layer, then floating
  // selection and mask. stageStep reads in the same order and under the same flags, so a change
  // here needs its counterpart there.
  if (!document || !undoObject || !undoObject->undoData()) return false;
  T_UndoRecS* u = undoObject->undoData();
  T_BildRecS* r = document->bildPtr();
  FSRef folder;
  // Needed even when undo is kept in memory, because a step file is created in either case and the
  // palette is written to it.
  if (getTempFolderRef(&folder) != noErr) return false;
  const bool inMemory = standardUserDefaultFlag(context, "ODKeepUndoInMemory");
  freeUndoRecord(u);  // a reused object starts empty
  std::vector<ODUndoContextLayout>& layouts = undoObject->contextLayouts();
  layouts.clear();
  undoObject->setTiles(nullptr);
  if (stateFlags & kUndoLayerTiles) {
    // The current layer alone; one whose layout cannot be tiled is copied whole.
    auto tiles = std::make_unique<ODUndoTiles>();
    if (!(stateFlags & kUndoAllLayers) &&
        tiles->bind(getCurrentImageContext(document), getCurrentAlphaContext(document))) {
      // With a model this is the opposite of an existing stroke step: the tiles are copied at once
      // and the contexts let go. Without one a stroke is about to begin, so the contexts stay
      // bound for keepUndoTilesInRect.
      if (tilesLike) {
        const ODUndoTiles* model = tilesLike->tiles();
        // A layer that has changed its size, depth or alpha since the stroke cannot take part, and
        // no opposite step is made.
        if (!model || !model->fits(tiles->imageContext.get(), tiles->alphaContext.get())) return false;
        tiles->keepTilesOf(*model);
        tiles->imageContext = {};
        tiles->alphaContext = {};
      }
      undoObject->setTiles(std::move(tiles));
    } else {
      // Only the tile flag is exchanged for kUndoPixels; the other flags remain, and from here on
      // the step is treated as a normal pixel step.
      stateFlags = SInt16((stateFlags & ~kUndoLayerTiles) | kUndoPixels);
    }
  }

  u->undoTransparentIndex = r->TransparentIndex;
  u->undoTransparentRGB = r->TransparentRGB;
  u->undoTransparentAktiv = r->TransparentAktiv;
  u->undoTool = r->Werkzeug;
  u->undoColorMode = r->FarbModus;
  u->undoProfileValid = r->ProfileValid;
  undoObject->setProfileURL(document->profileURL());
  u->undoSelectionBlock = nullptr;
  u->undoMaskBlock = nullptr;

  ODLayerList* layers = getLayerList(document);
  const UInt64 current = getCurrentLayerIndex(document);
  std::vector<UInt64> indices;
  // Without kUndoAllLayers only the current layer is recorded. If its index is outside the list,
  // the step has no layer records at all.
  if (stateFlags & kUndoAllLayers) {
    for (UInt64 i = 0; i < layers->size(); ++i) indices.push_back(i);
  } else if (current < layers->size()) {
    indices.push_back(current);
  }
  if (!indices.empty()) {
    u->undoLayers = static_cast<T_UndoLayerRecS*>(allocateSizedBlock(indices.size() * sizeof(T_UndoLayerRecS)));
    if (!u->undoLayers) return false;
  }
  u->undoLayerCount = SInt32(indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const ODBitmapLayer& layer = *(*layers)[indices[i]];
    T_UndoLayerRecS& l = u->undoLayers[i];
    // Position, scale, angle and anchor are recorded for each chosen layer whatever the flags say,
    // and restoring sets them again for each kind of step.
    l.layerIndex = SInt64(indices[i]);
    l.layerPosition = layer.position();
    l.layerScale = layer.scale();
    l.layerAngle = layer.angle();
    l.layerAnchor = layer.anchorPoint();
    l.layerHasAlpha = layer.imageAlphaContext() ? 1 : 0;
    l.layerImageBitsPerPixel = layer.imageContext() ? SInt32(CGBitmapContextGetBitsPerPixel(layer.imageContext())) : 0;
  }

  const std::string name = std::to_string(gFileCounter.fetch_add(1)) + "G;Temp;";
  FSIORefNum fork = -1;
  FSRef fileRef{};
  // Should this fail, the flags are still 0 from freeUndoRecord, so the step cannot be restored by
  // mistake; the layer array is released with the object.
  if (!createAndOpenSaveFile(context, name, kUndoFileCreator, kUndoFileType, &fork, false, &folder, 0, &fileRef))
    return false;

  u->undoHasSelection = 0;
  u->undoHasFloating = 0;
  u->undoHasMask = 0;
  OSErr err = noErr;
  // The palette goes to the file in memory mode too, and always first, so stageStep can read it
  // from position 0.
  if (stateFlags & (kUndoPalette | kUndoEverything)) err = writeAll(fork, r->Palette, kPaletteBytes);

  if (err == noErr && (stateFlags & (kUndoPixels | kUndoPixelsAndSlices | kUndoEverything))) {
    for (SInt32 i = 0; i < u->undoLayerCount && err == noErr; ++i) {
      T_UndoLayerRecS& l = u->undoLayers[i];
      const ODBitmapLayer& layer = *(*layers)[UInt64(l.layerIndex)];
      if (!layer.imageContext()) continue;  // recorded as 0 bits per pixel: nothing to read back
      err = storePixelBlock(layer.imageContext(), l.layerHasAlpha ? kBlockLayerHasAlpha : 0, inMemory, fork,
                            &l.layerImageBlock, layouts);
      // The alpha block directly follows its image block. Layouts are matched by order alone, so
      // nothing may be stored between the two without stageStep following suit.
      if (err == noErr && l.layerHasAlpha) {
        l.layerAlphaBitsPerPixel = SInt32(CGBitmapContextGetBitsPerPixel(layer.imageAlphaContext()));
        err = storePixelBlock(layer.imageAlphaContext(), 0, inMemory, fork, &l.layerAlphaBlock, layouts);
      }
    }
  }

  // A selection can be a region alone. Floating pixels are stored only if a selection context
  // exists, and a mask only together with them.
  if (err == noErr && (stateFlags & (kUndoPixels | kUndoPixelsAndSlices | kUndoEverything | kUndoSelectionOnly)) &&
      hasSelectionRegion(document)) {
    u->undoHasSelection = 1;
    if (CGContextRef floating = getSelectionContext(document)) {
      u->undoHasFloating = 1;
      err = storePixelBlock(floating, 0, inMemory, fork, &u->undoSelectionBlock, layouts);
      if (CGContextRef mask = getSelectionMaskContext(document); err == noErr && mask) {
        u->undoHasMask = 1;
        u->undoMaskBitsPerPixel = SInt32(CGBitmapContextGetBitsPerPixel(mask));
        err = storePixelBlock(mask, 0, inMemory, fork, &u->undoMaskBlock, layouts);
      }
    }
    undoObject->setSelectionRegion(document->selectionRegion());
  }

  if (err != noErr) {
    // fileRef has not been copied to the record yet, so the file is dropped through the fork here
    // and freeUndoRecord deals with the record's blocks only.
    FSAbandonFork(fork);  // the new file is dropped
    freeUndoRecord(u);
    layouts.clear();
    return false;
  }

  u->undoWidth = SInt32(r->Breite);
  u->undoHeight = SInt32(r->Hoehe);
  u->undoBitsPerPixel = SInt32(r->BitsProPixel);
  // The step gets its own copies of the strings, so the document may change or dispose of its
  // slices without touching the step.
  copySlices(r->SliceArr, u->undoSlices);
  u->undoXdpi = r->Xdpi;
  u->undoYdpi = r->Ydpi;
  u->undoDisplayXFak = r->displayXFak;
  u->undoDisplayYFak = r->displayYFak;
  u->undoIs3D = r->_is3D;
  u->undo3DMode = r->_3DMode;
  u->undoVelcronApplied = r->_velcronApplied;
  u->undoCurrentLayer = SInt32(current);
  // Closing can still report a write that failed late, so the step counts as saved only after it
  // has succeeded.
  if (FSCloseFork(fork) != noErr) {
    freeUndoRecord(u);
    layouts.clear();
    return false;
  }
  u->undoFileRef = fileRef;
  u->undoCleared = 0;
  u->undoActionCode = action;
  // Set last: until this line the record reads as empty, and a save that ended early is never
  // taken for a complete one.
  u->undoStateFlags = stateFlags;
  return true;
}

// ---- Restoring ----------------------------------------------------------------------------

namespace {

struct StagedLayer {
  ODBitmapLayer* layer = nullptr;  // null: the index is no longer in the list
  CGContextRef image = nullptr;
  CGContextRef alpha = nullptr;
  bool hasImage = false;
};

// Holds what has been read until all of it is known to be good, and releases its contexts on each
// way out. The document and its layers must therefore keep their own hold on the contexts they are
// given.
struct Staging {
  std::vector<StagedLayer> layers;
  CGContextRef selection = nullptr;
  CGContextRef mask = nullptr;
  RGBColor palette[kPaletteEntries];
  ~Staging() {
    for (auto& l : layers) {
      releaseContext(&l.image);
      releaseContext(&l.alpha);
    }
    releaseContext(&selection);
    releaseContext(&mask);
  }
};

/// Reads everything the step holds into new contexts; false at the first block that is
/// missing, unsound or unreadable.
bool stageStep(ODDocumentData* document, ODUndoStateObject* step, BlockSource& file, Staging& s) {
  T_UndoRecS* u = step->undoData();
  const SInt16 flags = u->undoStateFlags;
  // The blocks are read in the order they were saved, each in its own layout.
  const std::vector<ODUndoContextLayout>& layouts = step->contextLayouts();
  // Counts blocks and not layers: a layer with alpha uses two entries. With layers A (with alpha)
  // and B, entry 0 is A's image, 1 is A's alpha and 2 is B's image.
  std::size_t next = 0;
  auto load = [&](const void* memoryBlock) {
    const ODUndoContextLayout* layout = next < layouts.size() ? &layouts[next] : nullptr;
    ++next;
    return loadPixelBlock(file, memoryBlock, layout);
  };
  // Always read from the file and before any block, which is where saveUndoState put it.
  if (flags & (kUndoPalette | kUndoEverything))
    if (!file.read(s.palette, kPaletteBytes)) return false;
  ODLayerList* layers = getLayerList(document);
  if (u->undoLayerCount < 0 || (u->undoLayerCount > 0 && !u->undoLayers)) return false;
  s.layers.resize(std::size_t(u->undoLayerCount));
  for (SInt32 i = 0; i < u->undoLayerCount; ++i) {
    const T_UndoLayerRecS& l = u->undoLayers[i];
    StagedLayer& st = s.layers[std::size_t(i)];
    if (l.layerIndex >= 0 && UInt64(l.layerIndex) < layers->size()) st.layer = (*layers)[UInt64(l.layerIndex)].get();
    // The same conditions under which saveUndoState wrote nothing for a layer. If the two
    // differed, the following blocks would be read with the wrong layout.
    if (!(flags & (kUndoPixels | kUndoPixelsAndSlices | kUndoEverything)) || l.layerImageBitsPerPixel == 0) continue;
    // A layer gone from the list still has its blocks read, so the next ones line up.
    st.image = load(l.layerImageBlock);
    if (!st.image) return false;
    st.hasImage = true;
    if (l.layerHasAlpha) {
      st.alpha = load(l.layerAlphaBlock);
      if (!st.alpha) return false;
    }
  }
  if ((flags & (kUndoPixels | kUndoPixelsAndSlices | kUndoEverything | kUndoSelectionOnly)) && u->undoHasSelection) {
    if (u->undoHasFloating) {
      s.selection = load(u->undoSelectionBlock);
      if (!s.selection) return false;
      if (u->undoHasMask) {
        s.mask = load(u->undoMaskBlock);
        if (!s.mask) return false;
      }
    }
  }
  return true;
}

}  // namespace

// Works in two phases: everything is first read into the staging area, and the document is changed
// only when that has succeeded. The current layer index is moved for the duration and set back on
// both ways out.
void restoreUndoState(ODDocumentData* document, ODUndoStateObject* undoObject, bool* changedImage) {
  if (changedImage) *changedImage = false;
  if (!document || !undoObject || !undoObject->undoData()) return;
  T_UndoRecS* u = undoObject->undoData();
  T_BildRecS* r = document->bildPtr();
  const UInt64 rememberedLayer = getCurrentLayerIndex(document);
  // Held for the comparison at the end, so that a new context at the old address
  // cannot pass for the old one.
  CGContextRef rememberedImage = retainCurrentImageContext(document);
  // The step's own layer is made current, because the tile check, the writing of tiles and the
  // comparison at the end all go through the current layer.
  if (u->undoCurrentLayer >= 0) setCurrentLayerIndex(document, UInt64(u->undoCurrentLayer));

  BlockSource file;
  if (!FSRefIsNull(&u->undoFileRef)) {
    HFSUniStr255 dataFork;
    FSGetDataForkName(&dataFork);
    // A file that does not open is no failure yet. A step with all its blocks in memory and no
    // palette never reads from it; any other step fails at its first read.
    if (FSOpenFork(&u->undoFileRef, dataFork.length, dataFork.unicode, fsRdPerm, &file.fork) != noErr) file.fork = -1;
    else if (FSGetForkSize(file.fork, &file.size) != noErr) file.size = 0;
  }
  Staging s;
  // A step whose file went missing, was cut short or holds headers that do not fit
  // leaves the document untouched: nothing is built from unread values.
  bool staged = u->undoStateFlags != 0 && stageStep(document, undoObject, file, s);
  // All data is in memory now, so the file is closed before the outcome is looked at.
  if (file.fork >= 0) FSCloseFork(file.fork);
  // A stroke's tiles go back only into the layer they came from, as it still is.
  const ODUndoTiles* tiles = (u->undoStateFlags & kUndoLayerTiles) ? undoObject->tiles() : nullptr;
  if (staged && (u->undoStateFlags & kUndoLayerTiles) &&
      (!tiles || !tiles->fits(getCurrentImageContext(document), getCurrentAlphaContext(document))))
    staged = false;
  if (!staged) {
    setCurrentLayerIndex(document, rememberedLayer);
    if (rememberedImage) CGContextRelease(rememberedImage);
    return;
  }
  const SInt16 flags = u->undoStateFlags;

  const SInt16 selectionFlags = kUndoPixels | kUndoPixelsAndSlices | kUndoEverything | kUndoSelectionOnly;
  // Only a step that saved the selection state may drop the selection: a palette step
  // knows nothing of it and must not throw floating pixels away.
  if ((flags & selectionFlags) && hasSelectionRegion(document) && !u->undoHasSelection) {
    // Region, floating pixels and mask go together: the step was saved without a selection, so
    // none of the three may remain.
    document->setSelectionRegion(nullptr);
    setSelectionContext(document, nullptr);
    setSelectionMaskContext(document, nullptr);
  }
  for (SInt32 i = 0; i < u->undoLayerCount; ++i) {
    const T_UndoLayerRecS& l = u->undoLayers[i];
    StagedLayer& st = s.layers[std::size_t(i)];
    if (!st.layer) continue;
    st.layer->setPosition(l.layerPosition);
    st.layer->setAngle(l.layerAngle);
    st.layer->setScale(l.layerScale);
    st.layer->setAnchorPoint(l.layerAnchor);
  }
  if (tiles) {
    // The tiles are written into the existing context, which is not replaced. For that reason the
    // layer's preview has to be dropped here explicitly, and tiles alone do not make changedImage
    // true.
    tiles->writeInto(getCurrentImageContext(document), getCurrentAlphaContext(document));
    if (ODBitmapLayer* layer = getCurrentLayer(document)) layer->dropPreviewImage();
  }
  if (flags & (kUndoPalette | kUndoEverything)) std::memcpy(r->Palette, s.palette, kPaletteBytes);
  if (flags & (kUndoPixels | kUndoPixelsAndSlices | kUndoEverything)) {
    for (auto& st : s.layers) {
      if (!st.layer || !st.hasImage) continue;
      st.layer->setImageContext(st.image);
      st.layer->setImageAlphaContext(st.alpha);  // none removes an alpha context added since
    }
  }
  if (flags & selectionFlags) {
    if (u->undoHasSelection) {
      if (u->undoHasFloating) {
        setSelectionContext(document, s.selection);
        // The mask comes back with its pixels, or goes when they had none.
        setSelectionMaskContext(document, s.mask);
      } else {
        setSelectionContext(document, nullptr);
        setSelectionMaskContext(document, nullptr);
      }
      // The document gets its own copy: the saved state stays as it was for a later redo.
      const auto saved = undoObject->selectionRegion();
      document->setSelectionRegion(saved ? saved->copy() : nullptr);
    }
    if (flags & (kUndoPixelsAndSlices | kUndoEverything)) {
      // copySlices overwrites the document's Handles, so the old strings must be disposed of
      // first. The step keeps its own set.
      disposeSliceStrings(r->SliceArr);
      copySlices(u->undoSlices, r->SliceArr);
      if (flags & kUndoEverything) {
        // These two colours are not part of the step; a full restore sets them to black and white.
        r->VFarbe = RGBColor{0, 0, 0};
        r->HFarbe = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
      }
    }
  }

  // Set for each kind of step, since saveUndoState records these values regardless of the flags.
  r->Breite = u->undoWidth;
  r->Hoehe = u->undoHeight;
  r->BitsProPixel = u->undoBitsPerPixel;
  r->Xdpi = u->undoXdpi;
  r->Ydpi = u->undoYdpi;
  r->TransparentIndex = u->undoTransparentIndex;
  r->TransparentRGB = u->undoTransparentRGB;
  r->TransparentAktiv = u->undoTransparentAktiv;
  r->Werkzeug = SInt16(u->undoTool);
  r->FarbModus = u->undoColorMode;
  document->setProfileURL(undoObject->profileURL());
  // The saved flag, not the URL's presence: a document that keeps a profile's URL without
  // using it (a CMYK profile on an RGB picture, say) must not start matching colours on undo.
  r->ProfileValid = u->undoProfileValid && !undoObject->profileURL().empty() ? 1 : 0;
  r->_is3D = u->undoIs3D;
  r->_3DMode = u->undo3DMode;
  r->_velcronApplied = u->undoVelcronApplied;

  // Has to happen before the release below, and before the index is set back, as the context asked
  // for here is that of the step's layer.
  if (changedImage) *changedImage = getCurrentImageContext(document) != rememberedImage;
  if (rememberedImage) CGContextRelease(rememberedImage);
  setCurrentLayerIndex(document, rememberedLayer);
}

// Copies the picture of a mask document into the alpha context of its master, from full bounds to
// full bounds. Nothing happens when the document is no mask, the master has no alpha or there is
// no picture. The change marks are then cleared on the mask and set on the master, which now
// carries the change.
void syncMaskDocumentToMaster(ODDocumentData* document) {
  auto master = document ? document->masterImageOfMask() : nullptr;
  if (!master || !getCurrentAlphaContext(master.get())) return;
  CGContextRef image = getCurrentImageContext(document);
  CGContextRef alpha = getCurrentAlphaContext(master.get());
  if (!image) return;
  ODQCopyContextRect(image, alpha, nullptr, ODQGetBitmapContextBounds(image), ODQGetBitmapContextBounds(alpha));
  document->bildPtr()->Geaendert = 0;
  master->bildPtr()->Geaendert = 1;
  master->bildPtr()->FrameGeaendert = 1;
}

namespace {

/// The inverse action of a step. It holds the data bridge weakly: a document whose
/// bridge is gone is not touched (its undo manager, which holds the action, goes with
/// the bridge in the normal course).
std::function<void()> makeRestoreAction(ODDocumentData* document, std::shared_ptr<ODUndoStateObject> step) {
  std::weak_ptr<ODImageDocumentData> bridge = document->imageDataBackRef();
  // The action owns the step, so the step and its file last as long as the undo manager holds the
  // action. The document is a plain pointer and is used only after the bridge has been found
  // alive.
  return [document, bridge, step = std::move(step)] {
    if (bridge.expired()) return;
    restoreFromState(ODBContextManager::sharedInstance(), document, step);
  };
}

}  // namespace

// Runs one undo or redo. The present state must be saved before the old one is restored, since the
// restore overwrites it; the new step is then registered as the inverse, and running that comes
// back here with the roles exchanged.
void restoreFromState(ODBContextManager* context, ODDocumentData* document,
                      const std::shared_ptr<ODUndoStateObject>& undoObject) {
  if (!document || !undoObject || !undoObject->undoData()) return;
  T_UndoRecS* u = undoObject->undoData();
  auto redo = std::make_shared<ODUndoStateObject>();
  const UInt64 current = getCurrentLayerIndex(document);
  // A step without kUndoAllLayers saves the current layer, so the step's layer is made current to
  // let both steps cover the same one. The index is set back before the restore, which does its
  // own switching.
  if (u->undoCurrentLayer >= 0) setCurrentLayerIndex(document, UInt64(u->undoCurrentLayer));
  const bool saved = u->undoStateFlags != 0 &&
                     saveUndoState(context, document, redo.get(), u->undoActionCode, u->undoStateFlags,
                                   undoObject.get());
  setCurrentLayerIndex(document, current);
  bool changed = false;
  restoreUndoState(document, undoObject.get(), &changed);
  // CMYK plates held beside the picture (a turned file's own, say) are of the picture
  // before the step was undone or redone: no writer may take them for the one restored.
  setCMYKContext(document, nullptr);
  // If the opposite step could not be saved, the restore has still taken place, but no inverse is
  // registered for it.
  if (ODUndoManaging* undo = undoManagerOf(document); saved && undo) {
    // The name is read first, because the next line moves the step into the action.
    const std::string name = redo->actionName();
    undo->registerUndo(makeRestoreAction(document, std::move(redo)));
    undo->setActionName(name);
  }
  // A mask document's pixels are only a working view of the master's alpha, so the restored
  // picture is passed on.
  if (document->masterImageOfMask()) syncMaskDocumentToMaster(document);
}

// ---- Registering ----------------------------------------------------------------------------

void setUndoDiskWarningShown(bool shown) { gDiskWarningShown = shown; }
bool undoDiskWarningShown() { return gDiskWarningShown; }
// Reads the number the next step file will get without using it up.
std::uint64_t peekUndoFileCounter() { return gFileCounter.load(); }

std::uint64_t getVolumeFreeSpace(const std::string& folder) {
  {
    // When a probe is set, its answer replaces the question to the file system.
    std::lock_guard lock(gProbeMutex);
    if (gFreeSpaceProbe) return gFreeSpaceProbe(folder);
  }
  struct statvfs st {};
  if (statvfs(folder.c_str(), &st) != 0) return UINT64_MAX;  // unknown: do not trim
  // f_bavail counts the blocks open to ordinary processes, in units of f_frsize; both are widened
  // so that the product does not overflow 32 bits.
  return std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
}

void setVolumeFreeSpaceProbe(std::function<std::uint64_t(const std::string&)> probe) {
  std::lock_guard lock(gProbeMutex);
  gFreeSpaceProbe = std::move(probe);
}

// Lowers the undo limit of each open document by one per round, then measures the free space
// again. Limits of 5 and 3 become 4 and 2, then 3 and 1, after which only the first goes on down.
// No limit is taken below 1, so the loop ends even if the space never suffices.
void trimUndoLevels(ODBContextManager* context, const std::string& volumeFolder) {
  const auto documents = getOpenDocuments();
  for (;;) {
    bool lowered = false;
    for (const auto& d : documents) {
      ODUndoManaging* undo = undoManagerOf(d.get());
      if (undo && undo->levelsOfUndo() > 1) {
        undo->setLevelsOfUndo(undo->levelsOfUndo() - 1);
        lowered = true;
      }
    }
    if (!lowered || getVolumeFreeSpace(volumeFolder) >= kUndoDiskReserve) break;
  }
  // The lowering was only a means to drop old steps. Afterwards each document gets the limit from
  // the preferences, so its history can grow again.
  const int levels = int(userDefaultInteger(context, "ODMaximumUndoSteps"));
  for (const auto& d : documents)
    if (ODUndoManaging* undo = undoManagerOf(d.get())) undo->setLevelsOfUndo(levels);
}

namespace {

/// The stroke step being recorded: its document (known by address only while the step's
/// tiles hold that document's layer context, which cannot be reused) and the step.
struct OpenStrokeStep {
  ODDocumentData* document = nullptr;
  // Held weakly: if the undo manager drops the step during the stroke, recording simply stops and
  // the step's storage is not kept alive from here.
  std::weak_ptr<ODUndoStateObject> step;
};

// One open stroke for the whole program and no lock around it, so the functions that use it must
// not run at the same time on different threads.
OpenStrokeStep& openStrokeStep() {
  static OpenStrokeStep open;
  return open;
}

/// The open step's tiles when they belong to the document's current layer.
ODUndoTiles* openTilesOf(ODDocumentData* document) {
  OpenStrokeStep& open = openStrokeStep();
  if (!document || open.document != document) return nullptr;
  auto step = open.step.lock();
  ODUndoTiles* tiles = step ? step->tiles() : nullptr;
  // The context is compared by address, so after a change of layer, or when the layer got a new
  // context, the stroke's tiles are no longer offered for recording.
  if (!tiles || !tiles->imageContext || tiles->imageContext.get() != getCurrentImageContext(document)) return nullptr;
  return tiles;
}

std::shared_ptr<ODUndoStateObject> recordUndoStep(ODBContextManager* context, ODDocumentData* document,
                                                  SInt16 action, SInt16 stateFlags, bool diskCheck);

}  // namespace

void registerUndoStep(ODBContextManager* context, ODDocumentData* document, SInt16 action, SInt16 stateFlags,
                      bool diskCheck) {
  recordUndoStep(context, document, action, stateFlags, diskCheck);
}

void registerTiledUndoStep(ODBContextManager* context, ODDocumentData* document, SInt16 action, bool diskCheck) {
  // Closes a stroke that was left open, whatever its document, so that its step stops holding a
  // layer context.
  endTiledUndoStep(openStrokeStep().document);
  auto step = recordUndoStep(context, document, action, kUndoStrokeTiles, diskCheck);
  // A layer that could not be tiled has been copied whole by saveUndoState. Its step has no tiles,
  // so nothing is opened and later keepUndoTilesInRect calls have no effect.
  if (step && step->tiles()) openStrokeStep() = {document, step};
}

// To be called before painting into the rectangle; the tiles keep what they find at that moment.
// Without an open stroke on the current layer it does nothing.
void keepUndoTilesInRect(ODDocumentData* document, CGRect rect) {
  if (ODUndoTiles* tiles = openTilesOf(document)) tiles->keepRect(rect);
}

// Ends the recording but keeps the tiles for undo. Letting go of the contexts matters: the step
// may stay in the history for long and would otherwise hold the layer's whole pixel memory.
void endTiledUndoStep(ODDocumentData* document) {
  OpenStrokeStep& open = openStrokeStep();
  if (!document || open.document != document) return;
  if (auto step = open.step.lock())
    if (ODUndoTiles* tiles = step->tiles()) {
      tiles->imageContext = {};
      tiles->alphaContext = {};
    }
  open = {};
}

std::string undoSwitchedOffReason(ODBContextManager* context, const ODDocumentData* document) {
  // An empty result means that undo is available. The setting counts as on when it is missing, and
  // without a document the size is not examined. A side exactly at the limit is still allowed.
  if (!preferenceFlag(context, "allowsUndo", true))
    return "Undo is off: turn on \u201CAllow undo\u201D in Preferences > General > Memory";
  const T_BildRecS* r = document ? document->bildPtr() : nullptr;
  if (r && standardUserDefaultFlag(context, "ODDisableUndoForLargeImages") &&
      (r->Breite > kUndoLargeImageLimit || r->Hoehe > kUndoLargeImageLimit))
    return "Undo is off for pictures over 8,192 pixels a side: turn off \u201CNo undo for large images\u201D in "
           "Preferences > General > Memory";
  return std::string();
}

namespace {

// Marks the document as changed in any case, then saves and registers a step if undo is on. Null
// is returned whenever no step has been registered, so a caller must not take it for a sign that
// the document is unchanged.
std::shared_ptr<ODUndoStateObject> recordUndoStep(ODBContextManager* context, ODDocumentData* document,
                                                  SInt16 action, SInt16 stateFlags, bool diskCheck) {
  if (!document) return nullptr;
  T_BildRecS* r = document->bildPtr();
  // A selection changes no pixels, so it alone leaves LossLessSaveMoeglich as it is.
  if (action != kUndoActionSelection) r->LossLessSaveMoeglich = 0;
  r->Geaendert = 1;
  r->FrameGeaendert = 1;

  if (undoSwitchedOffReason(context, document).empty()) {
    // A document without an undo manager (a preview's or a batch job's working copy)
    // keeps no history: its pixels are not written for a step nobody would hold.
    if (!undoManagerOf(document)) return nullptr;
    const std::string folder = getAppTempFolderURL();
    // Space is made before the step is written, as the new step needs room in the same folder.
    if (diskCheck && !folder.empty() && getVolumeFreeSpace(folder) < kUndoDiskReserve) {
      trimUndoLevels(context, folder);
      if (preferenceFlag(context, "showsUndoDiskFullWarning", true) && !gDiskWarningShown)
        hostServices().alert(HostAlert{kUndoDiskWarningMessage, kUndoDiskWarningInformative, {"OK"}, false});
      // Set even when the preference suppressed the alert, so turning the preference on later does
      // not bring up the alert until the mark is reset.
      gDiskWarningShown = true;
    }
    auto step = std::make_shared<ODUndoStateObject>();
    if (saveUndoState(context, document, step.get(), action, stateFlags)) {
      ODUndoManaging* undo = undoManagerOf(document);
      // During an undo or redo, restoreFromState registers the inverse itself. A second action
      // would spoil the history, so the step is let go here together with its file.
      if (undo && !undo->isUndoing() && !undo->isRedoing()) {
        const std::string name = getUndoActionName(action).value_or("");
        undo->registerUndo(makeRestoreAction(document, step));
        if (action == kUndoActionSelection) undo->setActionIsDiscardable(true);
        undo->setActionName(name);
        return step;
      }
    }
    return nullptr;
  }
  if (action != kUndoActionSelection) {
    if (auto bridge = document->imageDataBackRef()) {
      // With undo off no action is registered that could signal the edit, so observers of
      // changeCount are notified by hand. Selections are left out.
      bridge->willChangeValueForKey("changeCount");
      bridge->didChangeValueForKey("changeCount");
    }
  }
  return nullptr;
}

}  // namespace

// ---- Parking one context ------------------------------------------------------------------------

OSErr writeContextToTempFile(ODBContextManager* context, FSRef* fileRef, CGContextRef bitmap) {
  // Writes the bare pixel memory without a header. Whoever reads it back must know the format and
  // supply a matching context. The file belongs to the caller through fileRef.
  FSRef folder;
  if (!fileRef || !bitmap || getTempFolderRef(&folder) != noErr) return -1;
  FSIORefNum fork = -1;
  if (!createAndOpenSaveFile(context, "temp od", kUndoFileCreator, kUndoFileType, &fork, false, &folder, 0, fileRef))
    return -1;
  const OSErr err = writeAll(fork, CGBitmapContextGetData(bitmap),
                             std::uint64_t(CGBitmapContextGetBytesPerRow(bitmap)) * CGBitmapContextGetHeight(bitmap));
  if (err != noErr) {
    FSAbandonFork(fork);
    return err;
  }
  return FSCloseFork(fork);
}

OSErr readContextFromFile(const FSRef* fileRef, CGContextRef bitmap) {
  if (!fileRef || !bitmap) return paramErr;
  HFSUniStr255 dataFork;
  FSGetDataForkName(&dataFork);
  BlockSource file;
  if (OSErr err = FSOpenFork(fileRef, dataFork.length, dataFork.unicode, fsRdPerm, &file.fork); err != noErr)
    return err;
  FSGetForkSize(file.fork, &file.size);
  // The context determines how much is read. It needs the row length and height of the one that
  // was written: a file that is too short gives eofErr, and different row lengths would shift the
  // rows.
  const bool ok = file.read(CGBitmapContextGetData(bitmap),
                            std::uint64_t(CGBitmapContextGetBytesPerRow(bitmap)) * CGBitmapContextGetHeight(bitmap));
  const OSErr closed = FSCloseFork(file.fork);
  return ok ? closed : OSErr(eofErr);
}

}  // namespace od
