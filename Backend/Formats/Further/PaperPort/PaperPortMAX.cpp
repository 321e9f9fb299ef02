/*
 * Opens a scanned document, finds the chunk that holds a page's picture and decodes its tiles into
 * a buffer that chunk owns. max_open reads the header and page table; the chunk list is walked
 * when a page is first asked for, and decode_tile then paints that page. Functions return null on
 * success or a pointer to the thread's single error record, so an error must be used before that
 * thread raises another. Runs of field reads share max->sticky, which the caller collects before
 * trusting the values. Reads change the window, sticky error and stream of a max_info, so two
 * threads must not use one document at once.
 */
#include "Backend/Formats/Further/PaperPort/PaperPortMAX.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <optional>

#include <sys/stat.h>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

// The error record of the thread (readers may run on several threads at once).
thread_local err_info gMAXError;
// One sink for the documents max_open creates; while its output is null the text goes to stdout.
max_diagnostics gMAXDiagnostics;

// max_open turns the stream's own buffering off, so this window is what spares a seek and a read
// for each small field.
constexpr SInt64 kMAXWindowBytes = 4096;
// A chunk smaller than this cannot hold the fields every chunk has; the walk stops there
// instead of standing still on a chunk of size 0.
constexpr SInt64 kMAXSmallestChunk = 10;

// Accepts a null max, which the bilevel decoder relies on: it has no document at hand and passes
// null.
void maxDiagnostic(const max_info* max, const char* format, ...) {
  std::FILE* out = max && max->diagnostics && max->diagnostics->output ? max->diagnostics->output : stdout;
  va_list list;
  va_start(list, format);
  std::vfprintf(out, format, list);
  va_end(list);
}

// Formats into a local buffer before touching the record, cutting the text at 260 characters. The
// result points at the thread's record, so it outlives the max_info it concerns, but the next call
// on the thread overwrites it.
err_info* maxRaise(const char* function, SInt32 code, const char* format, ...) {
  char text[261];
  va_list list;
  va_start(list, format);
  std::vsnprintf(text, sizeof text, format, list);
  va_end(list);
  gMAXError.function = function;
  gMAXError.code = code;
  gMAXError.message = text;
  return &gMAXError;
}

/// The message with the file's path in front (errors that concern the open file).
err_info* maxPrefixPath(const std::string& path, err_info* error) {
  // The path comes first and the cut keeps the front, so a very long path pushes the reason itself
  // out of the message.
  std::string message = path + ": " + error->message;
  if (message.size() > 260) message.resize(260);
  error->message = message;
  return error;
}

// The upper limit shown is the file's size, one past the last byte that can be read.
err_info* maxOutOfRange(const max_info* max, SInt64 offset, const char* function) {
  return maxRaise(function, kMAXPositionOutOfRange, "File position %d out of range (%d..%d)", int(offset), 0,
                  int(max->fileSize));
}

/// The sticky error, taken (the operation that made the reads collects it).
err_info* maxTakeSticky(max_info* max) {
  // Clearing it is also what makes the value readers work again, since they refuse to read while
  // it is set.
  err_info* error = max->sticky;
  max->sticky = nullptr;
  return error;
}

// True means that the seek worked, not that count bytes arrived: at the file's end *got is
// smaller, and callers must compare it.
bool maxReadAt(max_info* max, SInt64 offset, SInt64 count, UInt8* into, SInt64* got) {
  *got = 0;
  if (!max->stream || std::fseek(max->stream, long(offset), SEEK_SET) != 0) return false;
  *got = SInt64(std::fread(into, 1, std::size_t(count), max->stream));
  return true;
}

// Bytes 34 12 (hex) at width 2 give 0x1234. The value is widened from unsigned, so four FF bytes
// give 4294967295 and never the -1 that marks a failed read; it turns into -1 only where a caller
// narrows it to SInt32.
SInt64 maxLittleEndian(const UInt8* p, int width) {
  UInt32 v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | p[i];
  return SInt64(v);
}

/// One field of width bytes through the read window.
err_info* maxReadField(max_info* max, SInt64 offset, int width, SInt64* value, const char* function) {
  *value = -1;
  // For a file shorter than the field, fileSize - width is negative, so no offset passes.
  const bool inside = width == 1 ? offset >= 0 && offset < max->fileSize
                                 : offset >= 0 && offset <= max->fileSize - width;
  if (!inside) return maxOutOfRange(max, offset, function);
  cache_info& w = max->window;
  // A reload starts at the wanted field itself, not at an aligned block, so a field that straddles
  // the old window's end is whole in the new one.
  if (offset < w.offset || offset + width > w.offset + w.held) {
    w.buffer.resize(std::size_t(kMAXWindowBytes));
    SInt64 got = 0;
    maxReadAt(max, offset, kMAXWindowBytes, w.buffer.data(), &got);
    w.offset = offset;
    w.held = got;
    if (got < 4) {
      // The window cannot be filled here: the first such failure stays as the sticky
      // error and the field is read from the stream itself.
      err_info* error = maxOutOfRange(max, offset, function);
      if (!max->sticky) max->sticky = error;
      // With nothing held, the next request fails the window test and loads again instead of using
      // these few bytes.
      w.held = 0;
      if (width == 4) maxDiagnostic(max, "   - getworde %x\n", unsigned(offset));
      UInt8 bytes[4] = {};
      SInt64 direct = 0;
      maxReadAt(max, offset, width, bytes, &direct);
      if (direct < width) {
        if (width == 4 && std::feof(max->stream)) maxDiagnostic(max, "eof error");
        return error;
      }
      *value = maxLittleEndian(bytes, width);
      return nullptr;
    }
  }
  *value = maxLittleEndian(w.buffer.data() + (offset - w.offset), width);
  return nullptr;
}

// Lets a caller read many fields in a row and check once: after the first failure each further
// call returns -1 without touching the file, so the first error is the one reported.
SInt64 maxStickyField(max_info* max, SInt64 offset, int width, const char* function) {
  if (max->sticky) return -1;
  SInt64 value = -1;
  if (err_info* error = maxReadField(max, offset, width, &value, function)) {
    if (!max->sticky) max->sticky = error;
    return -1;
  }
  // A window load of fewer than four bytes sets the sticky error even when the field itself was
  // then read, so the value is withheld in that case too.
  return max->sticky ? -1 : value;
}


// Kind 0 is the picture chunk: read_chunk reads picture fields for no other kind, and
// find_page_chunk accepts no other. Flags 0x4000 mean a picture only in version A files.
SInt32 maxChunkKind(const chunk_info& c, bool versionA) {
  switch (c.flags) {
    case 0x1000: return c.noteFlag == 0 ? 0 : 2;
    case 0x1001: return c.textFlag != 0 ? 1 : 4;
    case 0x4000: return versionA ? 0 : 5;
    case 0x8000: return 6;
    default: return 3;
  }
}

/// The page buffer's bits per pixel (32 for 24-bit pages) and its stride.
SInt32 maxBufferBits(SInt32 bits) { return bits == 24 ? 32 : bits; }
// Rows are padded to a multiple of 4 bytes. Five pixels take 8 bytes at 8 bits (5 raised to 8) and
// 20 bytes on a 24-bit page, whose pixels are held in 4 bytes each.
SInt64 maxStride(SInt32 bits, SInt64 width) { return ((SInt64(maxBufferBits(bits)) * width + 7) / 8 + 3) & ~SInt64(3); }

}  // namespace

// ---- Field readers --------------------------------------------------------------------

err_info* getworde(max_info* max, SInt64 offset, SInt64* value) {
  return maxReadField(max, offset, 4, value, "err_info *getworde(max_info *, int, int *)");
}
err_info* gethwe(max_info* max, SInt64 offset, SInt64* value) {
  return maxReadField(max, offset, 2, value, "err_info *gethwe(max_info *, int, int *)");
}
err_info* getbytee(max_info* max, SInt64 offset, SInt64* value) {
  return maxReadField(max, offset, 1, value, "err_info *getbytee(max_info *, int, int *)");
}
SInt64 maxWordValue(max_info* max, SInt64 offset) { return maxStickyField(max, offset, 4, "int getword(max_info *, int)"); }
SInt64 maxHalfWordValue(max_info* max, SInt64 offset) {
  return maxStickyField(max, offset, 2, "int gethw(max_info *, int)");
}

// Copies a range that must lie wholly in the file; a count of 0 succeeds without reading, so the
// destination may then be null. The range test subtracts instead of adding, so a huge count cannot
// overflow it.
err_info* max_read_data(max_info* max, SInt64 offset, SInt64 count, UInt8* into) {
  static const char* kFunction = "err_info *max_read_data(max_info *, int, int, void *)";
  if (offset < 0 || count < 0 || offset > max->fileSize || count > max->fileSize - offset)
    return maxOutOfRange(max, offset < 0 || offset > max->fileSize ? offset : offset + count, kFunction);
  SInt64 got = 0;
  // A short read is reported at the first byte that did not arrive.
  if (count > 0 && (!maxReadAt(max, offset, count, into, &got) || got < count))
    return maxOutOfRange(max, offset + got, kFunction);
  return nullptr;
}

// Reads the range afresh on each call; the cache saves allocations, not reads. *bytes points into
// the cache's buffer and holds until the next call with the same cache, which may move or
// overwrite it.
err_info* max_cache_data(max_info* max, cache_info* cache, SInt64 offset, SInt64 count, const UInt8** bytes) {
  static const char* kFunction = "err_info *max_cache_data(max_info *, cache_info *, int, int, void **)";
  *bytes = nullptr;
  // The range is checked against the file before the buffer grows for it.
  if (offset < 0 || count < 0 || offset > max->fileSize || count > max->fileSize - offset)
    return maxOutOfRange(max, offset < 0 || offset > max->fileSize ? offset : offset + count, kFunction);
  if (SInt64(cache->buffer.size()) < count) cache->buffer.resize(std::size_t(count));
  // Marked empty before the read, so a failure does not leave the old length beside new contents.
  cache->held = 0;
  cache->offset = offset;
  if (err_info* error = max_read_data(max, offset, count, cache->buffer.data())) return error;
  cache->held = count;
  *bytes = cache->buffer.data();
  return nullptr;
}

// ---- Opening --------------------------------------------------------------------------

err_info* setup_max(max_info* max) {
  // Fills the header fields and the page table of a freshly opened document. Two layouts exist:
  // version A ("ViGA") and the one shared by the other signatures, with the same facts at
  // different offsets. On an error the caller must discard the max_info, as it may be half filled.
  static const char* kFunction = "err_info *setup_max(max_info *)";
  SInt64 signature = -1;
  // Without this an empty file would be reported as a position out of range instead of a wrong
  // signature.
  if (max->fileSize == 0) return maxRaise(kFunction, kMAXSignature, "Signature failure (%x)", unsigned(-1));
  if (err_info* error = getworde(max, 0, &signature)) return error;
  UInt8 tag[4] = {};
  // getworde put the file's first byte lowest, so taking the low byte first restores file order
  // and the tag compares as text.
  for (int i = 0; i < 4; ++i) tag[i] = UInt8(signature >> (8 * i));
  const auto is = [&](const char* text) { return std::memcmp(tag, text, 4) == 0; };
  max->versionA = is("ViGA");
  // This signature is a number, not four letters; it uses the non-A layout and has a date at
  // offset 32.
  const bool dated = signature == 0x12345678;
  if (!max->versionA && !dated && !is("ViGC") && !is("ViGE") && !is("ViBF") && !is("ViGF"))
    return maxPrefixPath(max->path,
                         maxRaise(kFunction, kMAXSignature, "Signature failure (%x)", unsigned(signature)));
  if (dated) max->pageDate = maxWordValue(max, 32);
  if (max->versionA) {
    max->headerPageCount = maxWordValue(max, 36);
    max->chunkCount = maxWordValue(max, 50);
    max->firstChunk = maxWordValue(max, 88);
    max->directory = maxWordValue(max, 88);
    max->trail = maxWordValue(max, 124);
  } else {
    max->headerPageCount = maxWordValue(max, 92);
    max->chunkCount = maxWordValue(max, 108);
    max->firstChunk = maxWordValue(max, 136);
    max->directory = maxWordValue(max, 164);
    max->tunguska = maxWordValue(max, 168);
    max->annot = maxWordValue(max, 172);
    max->b0 = maxWordValue(max, 176);
    max->b4 = maxWordValue(max, 180);
    max->trail = maxWordValue(max, 184);
  }
  // One check covers the whole run of reads above; past it the values are real numbers, 0 or
  // greater, and not the -1 of a failure.
  if (err_info* error = maxTakeSticky(max)) return error;

  // Checked before the allocation below, which takes its size straight from the file.
  if (max->firstChunk > max->fileSize)
    return maxRaise(kFunction, kMAXShortRead, "Failed to read %d bytes", int(max->firstChunk));
  max->header.assign(std::size_t(max->firstChunk), 0);
  if (max_read_data(max, 0, max->firstChunk, max->header.data()))
    return maxRaise(kFunction, kMAXShortRead, "Failed to read %d bytes", int(max->firstChunk));

  // Room for the header's chunk count, as far as the file can hold that many chunks.
  max->chunks.clear();
  // The file's own count may be in the billions. In a 1,000-byte file whose first chunk is at 200,
  // at most 800 / 10 + 1 = 81 entries are reserved.
  max->chunks.reserve(std::size_t(
      std::min<SInt64>(max->chunkCount, (max->fileSize - max->firstChunk) / kMAXSmallestChunk + 1)));

  const SInt64 dir = max->directory;
  if (dir < 0 || dir >= max->fileSize || (!max->versionA && dir == 0))
    return maxPrefixPath(max->path,
                         maxRaise(kFunction, kMAXDirectoryCorrupt, "Bermuda chunk corrupt at %x", unsigned(dir)));
  // Version A keeps the page count in the header, the others in the directory block.
  const SInt64 pageCount = max->versionA ? max->headerPageCount : maxHalfWordValue(max, dir + 32);
  if (err_info* error = maxTakeSticky(max)) return error;
  // Page records are 12 bytes each. With a directory at 1,000 in the newer layout they begin at
  // 1,054, and page 2 (counted from 0) is at 1,078. If records lies past the file's end, the test
  // below fails even for no pages, as its right side is negative.
  const SInt64 records = dir + (max->versionA ? 52 : 54);
  // The records must lie in the file before a table is made for them.
  if (pageCount < 0 || pageCount * 12 > max->fileSize - records)
    return maxOutOfRange(max, records + std::max<SInt64>(pageCount, 0) * 12, kFunction);
  max->pages.assign(std::size_t(pageCount), page_info{});
  for (SInt64 i = 0; i < pageCount; ++i) {
    page_info& p = max->pages[std::size_t(i)];
    const SInt64 at = records + 12 * i;
    p.imageChunkId = SInt32(maxHalfWordValue(max, at));
    if (max->versionA) {
      p.image = maxWordValue(max, at + 2);
      maxDiagnostic(max, "   page %d, chunkid %d, image %x\n", int(i), int(p.imageChunkId), unsigned(p.image));
    } else {
      // Here the record holds just a position; the picture's place and the other four positions
      // are in the block it points to.
      p.roswell = maxWordValue(max, at + 4);
      p.image = maxWordValue(max, p.roswell + 66);
      p.noti1 = maxWordValue(max, p.roswell + 136);
      p.title = maxWordValue(max, p.roswell + 140);
      p.noti2 = maxWordValue(max, p.roswell + 206);
      p.text = maxWordValue(max, p.roswell + 210);
    }
    // After a failure the later reads would all give -1; the error returned below makes the whole
    // open fail.
    if (max->sticky) break;
  }
  return maxTakeSticky(max);
}

// On success the caller owns *out and must pass it to max_close; on failure *out stays null and
// what was opened is released here.
err_info* max_open(const std::string& path, max_info** out) {
  static const char* kFunction = "err_info *max_open(char *, max_info **)";
  *out = nullptr;
  auto* max = new max_info();
  max->diagnostics = &gMAXDiagnostics;
  max->path = path;
  // Reading needs nothing more than read access: the file is never written.
  max->stream = openUserFileStream(path.c_str(), "rb");
  if (!max->stream) {
    max_close(max);
    return maxRaise(kFunction, kMAXCannotOpen, "Cannot open file '%s'", path.c_str());
  }
  // Must come before the first read from the stream, as setvbuf is not allowed later.
  std::setvbuf(max->stream, nullptr, _IONBF, 0);
  struct stat info {};
  // Asks the open stream, not the path, so the answer concerns the very file that will be read.
  // Folders, pipes and devices have no fixed size to check positions against and are refused.
  if (fstat(fileno(max->stream), &info) != 0 || !S_ISREG(info.st_mode)) {
    max_close(max);
    return maxRaise(kFunction, kMAXCannotOpen, "Cannot open file '%s'", path.c_str());
  }
  // Sizes are 32-bit in the format: a longer file is read as far as that reaches.
  max->fileSize = std::min<SInt64>(SInt64(info.st_size), 0x7FFFFFFF);
  if (err_info* error = setup_max(max)) {
    // The error stays valid after this: it lives in the thread's record, not in max.
    max_close(max);
    return error;
  }
  *out = max;
  return nullptr;
}

SInt32 max_get_pagecount(const max_info* max) { return max ? SInt32(max->pages.size()) : 0; }

// Also frees the chunks with their page buffers, so pointers handed out by max_get_page_image or
// decodePaperPortPage end here. Null is allowed.
void max_close(max_info* max) {
  if (!max) return;
  if (max->stream) std::fclose(max->stream);
  delete max;
}

// ---- Chunks ---------------------------------------------------------------------------

err_info* read_chunk(max_info* max, SInt64 start, chunk_info* c) {
  // Reads the fields that chunks share, then the picture fields if the kind is 0. An unreadable
  // picture header or tile layout mostly just sets imageHeaderFailed and returns success, so one
  // damaged page does not stop the walk to the others; an error comes back for the shared fields
  // and the part list.
  static const char* kFunction = "err_info *read_chunk(max_info *, int, chunk_info *)";
  *c = chunk_info{};
  c->start = start;
  // A size above 0x7FFFFFFF becomes negative here, which read_chunk_list treats as too small and
  // stops at.
  c->size = SInt32(maxWordValue(max, start + 2));
  if (max->versionA) {
    c->flags = SInt32(maxHalfWordValue(max, start + 6));
  } else {
    c->id = SInt32(maxHalfWordValue(max, start + 6));
    c->textFlag = SInt32(maxHalfWordValue(max, start + 10));
    c->flags = SInt32(maxHalfWordValue(max, start + 26));
    c->secondTextFlag = SInt32(maxHalfWordValue(max, start + 28));
    c->noteFlag = SInt32(maxHalfWordValue(max, start + 12));
  }
  c->inUse = SInt32(maxHalfWordValue(max, start + 8));
  if (err_info* error = maxTakeSticky(max)) return error;
  c->kind = maxChunkKind(*c, max->versionA);
  // Other kinds are finished at this point; they stay in the list because their size leads to the
  // next chunk.
  if (c->kind != 0) {
    c->headerRead = true;
    return nullptr;
  }
  if (max->versionA) {
    c->width = SInt32(maxHalfWordValue(max, start + 38));
    c->height = SInt32(maxHalfWordValue(max, start + 40));
    c->xResolution = SInt32(maxHalfWordValue(max, start + 42));
    c->yResolution = SInt32(maxHalfWordValue(max, start + 44));
    c->bitsPerPixel = SInt32(maxHalfWordValue(max, start + 46));
    c->channels = SInt32(maxHalfWordValue(max, start + 48));
    c->previewWidth = SInt32(maxHalfWordValue(max, start + 62));
    c->previewHeight = SInt32(maxHalfWordValue(max, start + 64));
    // A version A picture is treated as a single tile covering the page, so decode_tile can use
    // one loop for both layouts.
    c->tileWidth = c->width;
    c->tileHeight = c->height;
    c->tilesAcross = c->tilesDown = c->tileCount = 1;
    c->tiles.assign(1, max_tile_entry{SInt32(maxWordValue(max, start + 32)), 'C', 0});
  } else {
    c->width = SInt32(maxHalfWordValue(max, start + 42));
    c->height = SInt32(maxHalfWordValue(max, start + 44));
    c->xResolution = SInt32(maxHalfWordValue(max, start + 46));
    c->yResolution = SInt32(maxHalfWordValue(max, start + 48));
    c->bitsPerPixel = SInt32(maxHalfWordValue(max, start + 52));
    c->channels = SInt32(maxHalfWordValue(max, start + 54));
    c->previewWidth = SInt32(maxHalfWordValue(max, start + 56));
    c->previewHeight = SInt32(maxHalfWordValue(max, start + 58));
    const SInt64 partCount = maxHalfWordValue(max, start + 66);
    // The sticky error is cleared by hand because success is returned: left set, it would turn the
    // next chunk's reads into -1.
    if (max->sticky) {
      c->imageHeaderFailed = true;
      max->sticky = nullptr;
      c->headerRead = true;
      return nullptr;
    }
    for (SInt64 i = 0; i < partCount; ++i) {
      const SInt64 position = maxWordValue(max, start + 68 + 8 * i);
      const SInt64 size = maxWordValue(max, start + 72 + 8 * i);
      if (max->sticky) break;
      c->parts.push_back(max_part_entry{SInt32(position), SInt32(size)});
    }
    if (err_info* error = maxTakeSticky(max)) {
      c->parts.clear();
      // Copied out first, because error points at the same record that maxRaise is about to
      // overwrite.
      const std::string why = error->message;
      return maxRaise(kFunction, kMAXImageHeader, "Unable to read image header information ('%s')", why.c_str());
    }
    // Each part entry is 8 bytes, a position and a size: with 5 parts this is start + 108.
    c->behindParts = start + 68 + 8 * partCount;
    // The last part runs to the chunk's end; both numbers are the file's, so the
    // difference is taken in 64 bits and held to the field's range.
    if (!c->parts.empty())
      c->parts.back().size = SInt32(std::clamp<SInt64>(SInt64(c->size) - c->parts.back().position - 32,
                                                       std::numeric_limits<SInt32>::min(),
                                                       std::numeric_limits<SInt32>::max()));
    if (c->parts.size() < 5) {
      // Without a tile information and a tile data part there is no picture to decode.
      c->imageHeaderFailed = true;
    } else {
      // Part positions count from 32 bytes behind the chunk's start. Part 3 is the tile layout and
      // part 4 the tile data that decode_tile walks. In a chunk at 1,000 with part 3 at 108, the
      // layout begins at 1,140.
      const SInt64 info = start + 32 + c->parts[3].position;
      c->tileFormat = SInt32(maxHalfWordValue(max, info));
      c->tileWidth = SInt32(maxHalfWordValue(max, info + 4));
      // For 1-bit pages the file gives the tile width in bytes: 80 means 640 pixels. A failed
      // read's -1 is left as it is for the check below.
      if (c->bitsPerPixel == 1 && c->tileWidth > 0) c->tileWidth *= 8;
      c->tileHeight = SInt32(maxHalfWordValue(max, info + 6));
      c->tilesAcross = SInt32(maxHalfWordValue(max, info + 8));
      c->tilesDown = SInt32(maxHalfWordValue(max, info + 10));
      c->tileCount = SInt32(maxHalfWordValue(max, info + 12));
      if (!max->sticky) {
        // The count comes from a 16-bit field, so this reserves at most 65,535 entries.
        c->tiles.reserve(std::size_t(std::max<SInt32>(c->tileCount, 0)));
        for (SInt64 i = 0; i < c->tileCount; ++i) {
          const SInt64 at = info + 14 + 10 * i;
          max_tile_entry t;
          t.code = SInt32(maxHalfWordValue(max, at));
          t.size = SInt32(maxWordValue(max, at + 2));
          t.further = SInt32(maxWordValue(max, at + 6));
          // Leaves fewer entries than tileCount, which the size comparison at the end turns into a
          // failed header.
          if (max->sticky) break;
          c->tiles.push_back(t);
        }
      }
    }
  }
  // A header or tile layout that could not be read makes the page fail when it is
  // decoded, rather than decode blank from fields of -1.
  if (maxTakeSticky(max) || c->width < 0 || c->height < 0 || c->bitsPerPixel < 0 || c->tileWidth < 0 ||
      c->tileHeight < 0 || c->tilesAcross < 0 || c->tilesDown < 0 || c->tileCount < 0 ||
      SInt32(c->tiles.size()) != std::max<SInt32>(c->tileCount, 0))
    c->imageHeaderFailed = true;
  // Set even for a failed header, so that decode_tile reports the failure instead of reading the
  // chunk again.
  c->headerRead = true;
  return nullptr;
}

// Walks from firstChunk, each chunk's size giving the next one's start. Once the walk has
// succeeded the list does not change, so pointers into it hold until the document is closed.
err_info* read_chunk_list(max_info* max) {
  if (max->allChunksRead) return nullptr;
  SInt64 offset = max->firstChunk;
  for (SInt64 i = 0; i < max->chunkCount; ++i) {
    // The header may promise more chunks than there are; ending exactly at the file's end is
    // accepted and the count corrected. An offset beyond the end instead fails in read_chunk.
    if (offset == max->fileSize) {
      max->chunkCount = i;
      break;
    }
    chunk_info chunk;
    if (err_info* error = read_chunk(max, offset, &chunk)) return error;
    // A chunk too small to hold its own fields would be read again and again.
    if (chunk.size < kMAXSmallestChunk) {
      // The short chunk itself is kept, since its fields were read, but its size cannot lead any
      // further.
      max->chunks.push_back(std::move(chunk));
      max->chunkCount = i + 1;
      break;
    }
    offset += chunk.size;
    max->chunks.push_back(std::move(chunk));
  }
  max->allChunksRead = true;
  return nullptr;
}

// Looks a chunk up by its exact file position among those already read; it does not start the walk
// itself.
chunk_info* chunk_find(max_info* max, SInt64 start) {
  for (chunk_info& c : max->chunks)
    if (c.start == start) return &c;
  return nullptr;
}

// index counts from 0. The result points into max->pages and holds while the document is open.
err_info* find_page(max_info* max, SInt32 index, page_info** page) {
  *page = nullptr;
  const SInt32 count = SInt32(max->pages.size());
  if (index < 0 || index >= count)
    return maxRaise("err_info *find_page(max_info *, int, page_info **)", kMAXPageOutOfRange,
                    "Page number %d out of range (0..%d)", int(index), int(count - 1));
  *page = &max->pages[std::size_t(index)];
  return nullptr;
}

err_info* find_page_chunk(max_info* max, SInt32 index, chunk_info** chunk) {
  *chunk = nullptr;
  if (err_info* error = read_chunk_list(max)) return error;
  page_info* page = nullptr;
  if (err_info* error = find_page(max, index, &page)) return error;
  for (chunk_info& c : max->chunks) {
    // The match is by id, and the first picture chunk that carries it wins; a start that differs
    // from the page table's position is only reported below.
    if (!c.headerRead || c.id != page->imageChunkId || c.kind != 0) continue;
    if (c.start != page->image)
      maxDiagnostic(max, "find_page_chunk: chunk->start = 0x%x, page->image = 0x%x\n", unsigned(c.start),
                    unsigned(page->image));
    *chunk = &c;
    return nullptr;
  }
  return maxPrefixPath(max->path, maxRaise("err_info *find_page_chunk(max_info *, int, chunk_info **)",
                                           kMAXNoImageChunk, "Could not find image chunk for page %d", int(index)));
}

// Gives the page's geometry and its decoded pixels, which stay owned by the chunk. An error from
// decoding can come together with a buffer: the part of the page painted before the failure.
err_info* max_get_page_image(max_info* max, SInt32 index, max_page_image* out) {
  *out = max_page_image{};
  chunk_info* chunk = nullptr;
  if (err_info* error = find_page_chunk(max, index, &chunk)) return error;
  if (chunk->imageHeaderFailed)
    return maxRaise("err_info *max_get_page_image(max_info *, int, ...)", kMAXImageHeader,
                    "Unable to read image header information ('%s')", "image header");
  out->width = chunk->width;
  out->height = chunk->height;
  // 1-bit rows are widened to whole 32-pixel units: 1,700 pixels become 1,728. decode_tile uses
  // the same rule, and both must agree or rowBytes would not match the buffer.
  out->bufferWidth = chunk->bitsPerPixel == 1 ? (chunk->width + 31) & ~31 : chunk->width;
  out->bufferHeight = chunk->height;
  out->bitsPerPixel = maxBufferBits(chunk->bitsPerPixel);
  out->rowBytes = maxStride(chunk->bitsPerPixel, out->bufferWidth);
  out->bufferSize = out->rowBytes * chunk->height;
  out->xResolution = chunk->xResolution;
  // Starting from null makes decode_tile set up the page afresh, so decoding a page again ends the
  // earlier buffer pointer.
  UInt8* buffer = nullptr;
  err_info* error = decode_tile(max, chunk, &buffer);
  out->buffer = chunk->page.empty() ? nullptr : chunk->page.data();
  return error;
}

// ---- Tiles ----------------------------------------------------------------------------

const max_code_tables* maxCodeTables() {
  // Built once, on first use; the language guards a static's initialisation against several
  // threads, and afterwards the tables are only read. A missing or overlong code word makes the
  // whole set unavailable, and null is returned.
  static const std::optional<max_code_tables> tables = []() -> std::optional<max_code_tables> {
    max_code_tables t;
    t.mode.assign(128, 0);
    t.white.assign(8192, 0);
    t.black.assign(8192, 0);
    const auto enter = [](std::vector<UInt32>& table, int indexBits, const std::optional<std::string>& word,
                          UInt32 value) {
      if (!word || word->empty() || int(word->size()) > indexBits) return false;
      UInt32 code = 0;
      for (char ch : *word) code = code << 1 | (ch == '0' ? 0u : 1u);
      // The word is aligned to the left of the index: 001 in the 7-bit table goes to 0010000,
      // index 16. The entry holds the value in its upper half and the word's length in its lower
      // half.
      table[code << (indexBits - int(word->size()))] = value << 16 | UInt32(word->size());
      return true;
    };
    // The mode codes, numbered VL3 0 ... V0 3 ... VR3 6, horizontal 7, pass 8; the lists
    // hold them as pass, horizontal, V0, VR1, VR2, VR3, VL1, VL2, VL3.
    static constexpr UInt32 kModeNumber[] = {8, 7, 3, 4, 5, 6, 2, 1, 0};
    for (SInt32 i = 1; i <= 9; ++i)
      if (!enter(t.mode, 7, getFaxModeCodeWord(i), kModeNumber[i - 1])) return std::nullopt;
    // The word lists count from 1, so the run of 0 pixels is word 1.
    for (SInt32 run = 0; run < 64; ++run)
      if (!enter(t.white, 13, getFaxWhiteTerminatingCodeWord(run + 1), UInt32(run)) ||
          !enter(t.black, 13, getFaxBlackTerminatingCodeWord(run + 1), UInt32(run)))
        return std::nullopt;
    for (SInt32 i = 1; i <= 27; ++i)
      if (!enter(t.white, 13, getFaxWhiteMakeUpCodeWord(i), UInt32(64 * i)) ||
          !enter(t.black, 13, getFaxBlackMakeUpCodeWord(i), UInt32(64 * i)))
        return std::nullopt;
    // Runs 1792 to 2496 (the code for 2560 is not entered: it reads as 2496).
    for (SInt32 i = 1; i <= 12; ++i)
      if (!enter(t.white, 13, getFaxExtendedMakeUpCodeWord(i), UInt32(1728 + 64 * i)) ||
          !enter(t.black, 13, getFaxExtendedMakeUpCodeWord(i), UInt32(1728 + 64 * i)))
        return std::nullopt;
    // Spreads each entry over the following indexes, which begin with the same bits: 001 then
    // answers for 16 up to the next word's index. Any index looked up thus gives the code and its
    // length at once. Indexes before the first word stay 0, a length no real code has.
    for (std::vector<UInt32>* table : {&t.mode, &t.white, &t.black})
      for (std::size_t i = 1; i < table->size(); ++i)
        if ((*table)[i] == 0) (*table)[i] = (*table)[i - 1];
    return t;
  }();
  return tables ? &*tables : nullptr;
}

namespace {

/// bits (at most 25) from the absolute bit position, most significant first; bits past
/// the data read as 0.
UInt32 maxPeekBits(const decode_info* d, SInt64 bit, int count) {
  // Looks without consuming. Four bytes are joined and up to 7 leading bits dropped, which leaves
  // the 25. count must be at least 1, since a shift by 32 is undefined. Bit 10 with count 2 reads
  // bits 2 and 3 of byte 1.
  UInt32 v = 0;
  SInt64 byte = bit >> 3;
  const int skip = int(bit & 7);
  for (int i = 0; i < 4; ++i, ++byte) v = v << 8 | (byte >= 0 && byte < d->dataLength ? d->data[byte] : 0u);
  return (v << skip) >> (32 - count);
}

// position counts bytes and offset counts bits behind it; offset may exceed 7, so neither alone
// tells where reading stands.
SInt64 maxBitAt(const decode_info* d) { return d->position * 8 + d->offset; }

/// Back to a position and an offset below 16 within the 16-bit unit there.
void maxSetBit(decode_info* d, SInt64 bit) {
  // From position 10, bit 117 is 37 bits on: two 16-bit units and 5 bits, so position 14 and
  // offset 5.
  const SInt64 consumed = bit - d->position * 8;
  d->position += 2 * (consumed / 16);
  d->offset = SInt32(consumed % 16);
}

void maxByteBoundary(decode_info* d) {
  // An offset of 2 moves on one byte, 9 moves on two, and 0 stays in place.
  d->position += (d->offset + 7) / 8;
  d->offset = 0;
}

/// Sets the bits [from, to) of the row, held to the row's width.
void maxSetBlack(const decode_info* d, UInt8* row, SInt64 from, SInt64 to) {
  const SInt64 limit = std::min<SInt64>(d->width, 8 * d->rowBytesAvailable);
  from = std::clamp<SInt64>(from, 0, limit);
  to = std::clamp<SInt64>(to, 0, limit);
  if (from >= to) return;
  // Whole bytes at once between the partial first and last ones.
  const SInt64 first = from >> 3, last = (to - 1) >> 3;
  // For bits 3 to 12 (to is 13) head is 0x1F in byte 0 and tail is 0xF8 in byte 1.
  const UInt8 head = UInt8(0xFF >> (from & 7)), tail = UInt8(0xFF << (7 - ((to - 1) & 7)));
  if (first == last) {
    // Both ends in one byte: bits 2 to 4 give 0x3F & 0xF8 = 0x38.
    row[first] |= UInt8(head & tail);
    return;
  }
  row[first] |= head;
  if (last > first + 1) std::memset(row + first + 1, 0xFF, std::size_t(last - first - 1));
  row[last] |= tail;
}

/// The output row of the row counter; null outside the tile's rows.
UInt8* maxOutputRow(const decode_info* d) {
  // Null rather than an error, because a run of blank rows may carry the counter past the tile's
  // last row.
  if (!d->row || d->rowCounter < 0 || d->rowCounter >= d->rowCount) return nullptr;
  return d->row + SInt64(d->rowCounter) * d->stride;
}

void maxFillRow(decode_info* d) {
  UInt8* row = maxOutputRow(d);
  if (!row) return;
  const std::vector<SInt32>& list = d->current;
  // A change list starts with -1; odd entries begin black and even ones end it, closed by entries
  // of the row's width. The list -1, 3, 10, W, W, W paints pixels 3 to 9.
  for (SInt32 i = 1; i + 1 < d->currentCount && list[std::size_t(i)] < d->width; i += 2)
    maxSetBlack(d, row, list[std::size_t(i)], list[std::size_t(i + 1)]);
}

// The change list of a blank row; the list must have room for four entries.
void maxWhiteList(std::vector<SInt32>& list, SInt32* count, SInt32 width) {
  list[0] = -1;
  list[1] = list[2] = list[3] = width;
  *count = 4;
}

err_info* maxInvalidData(const max_info* max) {
  err_info* error = maxRaise("err_info *decomp(decode_info *)", kMAXInvalidData, "Decompression - invalid data");
  maxDiagnostic(max, "warning: %s\n", error->message.c_str());
  return error;
}

}  // namespace

// Decodes one row in the two-dimensional fax manner: its colour changes are coded relative to
// those of the row above. Takes bits from d's position, reads d->reference and leaves the changes
// in d->current; painting is left to maxFillRow. Invalid data leaves d's position and currentCount
// as they were.
err_info* decomp(decode_info* d, const max_code_tables& tables) {
  const SInt32 W = d->width;
  std::vector<SInt32>& cur = d->current;
  const std::vector<SInt32>& ref = d->reference;
  // Room for the three closing entries is kept; a row with more changes is invalid.
  const SInt32 capacity = SInt32(cur.size()) - 3;
  SInt64 bit = maxBitAt(d);
  SInt64 a0 = -1;
  bool white = true;
  SInt32 n = 0;
  cur[std::size_t(n++)] = -1;
  // Odd reference entries turn black and even ones turn white. A row starts white, so r starts
  // odd, and from then on its parity follows the current colour.
  SInt32 r = 1;  // the reference pointer, on the entry after the leading -1
  const auto refAt = [&](SInt32 i) -> SInt64 {
    // Past the list's end the reference row counts as changing at its right edge.
    return i >= 0 && i < d->referenceCount ? ref[std::size_t(i)] : SInt64(W);
  };
  const auto store = [&](SInt64 value) {
    if (n >= capacity) return false;
    // Run lengths from damaged data can add up past 32 bits, so the value is held to the entry's
    // range.
    cur[std::size_t(n++)] = SInt32(std::clamp<SInt64>(value, -1, 0x7FFFFFFF));
    return true;
  };
  // Adds make-up codes, multiples of 64, until a code below 64 ends the run: 200 is 192 and then
  // 8. An index that no code covers has entry 0, which also ends the run, so this stops when only
  // zero bits are left.
  const auto run = [&](bool whiteRun) {
    const std::vector<UInt32>& table = whiteRun ? tables.white : tables.black;
    SInt64 total = 0;
    for (;;) {
      const UInt32 entry = table[maxPeekBits(d, bit, 13)];
      bit += entry & 0xFFFF;
      const SInt64 length = entry >> 16;
      total += length;
      if (length < 64) return total;
    }
  };
  // b1 is the first reference change to the right of a0 that turns away from the current colour,
  // and b2 the one after it. Moving r by 2 keeps its parity and so its colour.
  while (a0 < W) {
    while (refAt(r) <= a0 && r < d->referenceCount) r += 2;
    const SInt64 b1 = refAt(r), b2 = refAt(r + 1);
    const UInt32 entry = tables.mode[maxPeekBits(d, bit, 7)];
    const UInt32 length = entry & 0xFFFF;
    // Zero bits read past the data can end up here too, if no mode code covers them.
    if (length == 0) return maxInvalidData(nullptr);
    bit += length;
    const SInt32 mode = SInt32(entry >> 16);
    if (mode == 8) {
      // Pass: the current run goes on beneath the reference run, so nothing is stored and the
      // colour stays.
      a0 = b2;
    } else if (mode == 7) {
      // Two runs, the current colour first and then the other; after both, the colour is the same
      // as before. The order matters because each call moves the shared bit position.
      const SInt64 first = run(white), second = run(!white);
      const SInt64 a1 = a0 + first, a2 = a1 + second;
      if (!store(a1) || !store(a2)) return maxInvalidData(nullptr);
      a0 = a2;
    } else {
      // Modes 0 to 6 place the change 3 pixels left to 3 pixels right of b1: mode 1 is b1 - 2,
      // mode 3 exactly b1.
      const SInt64 a1 = b1 + (mode - 3);
      if (!store(a1)) return maxInvalidData(nullptr);
      a0 = a1;
      if (a1 < W) {
        white = !white;
        // The colour flips, so r must change parity. It steps back and not forward, because after
        // a shift to the left an earlier entry may still lie right of a0; the search above then
        // skips what does not.
        r -= 1;
      }
    }
  }
  // The row's width closes the list, so that maxFillRow and the next row's lookups find the end.
  // The capacity check above kept room for these entries.
  if (n > 1) cur[std::size_t(n - 1)] = W;
  cur[std::size_t(n++)] = W;
  cur[std::size_t(n++)] = W;
  d->currentCount = n;
  maxSetBit(d, bit);
  return nullptr;
}

// Decodes a tile's rows in order. Outside version A each row begins with a 2-bit mode: 0 raw bits,
// 1 listed change positions, 2 two-dimensional code, 3 a number of blank rows; version A rows are
// all two-dimensional. Each mode must leave a full change list, because the next row may refer to
// it.
err_info* decodeMAXBilevelTile(decode_info* d, const max_code_tables& tables, bool versionA) {
  const SInt32 W = d->width;
  // The worst case is one leading -1, a change at each pixel and three closing entries, which is W
  // + 4.
  const std::size_t listSize = std::size_t(W) + 4;
  d->current.assign(listSize, W);
  d->reference.assign(listSize, W);
  // The first row has none above it and is coded against a blank one.
  maxWhiteList(d->reference, &d->referenceCount, W);
  maxWhiteList(d->current, &d->currentCount, W);
  d->offset = 0;
  d->rowCounter = 0;
  d->rawRowBytes = (SInt64(W) + 7) / 8;
  // At the page's right edge the slot can be narrower than the coded row: less is copied, but the
  // whole row is still stepped over.
  const SInt64 copyBytes = std::min(d->rawRowBytes, d->rowBytesAvailable);
  while (d->rowCounter < d->rowCount) {
    if (d->offset > 15) d->position += 2, d->offset -= 16;
    SInt32 mode = 2;
    if (!versionA) {
      mode = SInt32(maxPeekBits(d, maxBitAt(d), 2));
      d->offset += 2;
    }
    if (mode == 0) {
      maxByteBoundary(d);
      // Bytes missing at the end of the data count as white, both in the copy and in the change
      // list.
      const SInt64 available = std::clamp<SInt64>(d->dataLength - d->position, 0, d->rawRowBytes);
      const UInt8* raw = d->data + d->position;
      if (UInt8* row = maxOutputRow(d)) std::memcpy(row, raw, std::size_t(std::min(available, copyBytes)));
      SInt32 n = 0;
      d->current[std::size_t(n++)] = -1;
      bool black = false;
      for (SInt32 x = 0; x < W; ++x) {
        const bool pixel = (x >> 3) < available && ((raw[x >> 3] >> (7 - (x & 7))) & 1);
        // Records where the colour turns: the byte 00111000 at width 8 gives -1, 2, 5 and then
        // three times 8.
        if (pixel != black) d->current[std::size_t(n++)] = x, black = pixel;
      }
      for (int k = 0; k < 3; ++k) d->current[std::size_t(n++)] = W;
      d->currentCount = n;
      d->position += d->rawRowBytes;
    } else if (mode == 1) {
      maxByteBoundary(d);
      SInt32 n = 0;
      d->current[std::size_t(n++)] = -1;
      for (;;) {
        // Leaves room for the value read next and the two closing entries.
        if (n + 2 >= SInt32(listSize)) return maxInvalidData(nullptr);
        // Positions are 16 bits, high byte first, unlike the little-endian fields elsewhere. At
        // width 640 the values 10, 20, 640 make pixels 10 to 19 black. A closing value beyond the
        // width is harmless, as maxSetBlack holds it to the row.
        const SInt64 value = d->position + 2 <= d->dataLength
                                 ? SInt64(d->data[d->position]) << 8 | d->data[d->position + 1]
                                 : SInt64(W);  // past the data: the row ends
        d->position += 2;
        d->current[std::size_t(n++)] = SInt32(value);
        if (value >= W) break;
      }
      d->current[std::size_t(n++)] = W;
      d->current[std::size_t(n++)] = W;
      d->currentCount = n;
      maxFillRow(d);
    } else if (mode == 2) {
      if (err_info* error = decomp(d, tables)) return error;
      maxFillRow(d);
    } else {
      // Nothing is painted, as decode_tile cleared the page to 0. The counter moves by count in
      // total, the last step being the common one below; the blank list becomes the reference for
      // the next row.
      const SInt32 count = SInt32(maxPeekBits(d, maxBitAt(d), 6));
      d->offset += 6;
      if (d->offset > 15) d->position += 2, d->offset -= 16;
      maxWhiteList(d->current, &d->currentCount, W);
      d->rowCounter += count - 1;
    }
    // The output row follows the row counter (maxOutputRow).
    d->rowCounter += 1;
    // The row just decoded becomes the reference and the old reference's storage is reused. The
    // counts must be swapped along with the lists.
    std::swap(d->current, d->reference);
    std::swap(d->currentCount, d->referenceCount);
  }
  return nullptr;
}

namespace {

// The part of the page buffer one tile may paint. widthPixels can reach past the page because of
// its rounding, so writers must also keep to rowBytes.
struct MAXTileSlot {
  UInt8* origin;
  SInt64 rows;
  SInt64 widthPixels;  // raised to a multiple of 8
  SInt64 rowBytes;     // that width's bytes, held within the page row
};

// Decodes into a scratch buffer and converts from there to the page. A stream that cannot be
// decoded is only reported: its tile keeps the cleared pixels and the page goes on. The stream's
// own size may differ from the tile's, so the smaller one counts.
void maxDecodeJPEGTile(const max_info* max, const MAXTileSlot& slot, SInt64 stride, SInt32 bits, const UInt8* bytes,
                       SInt64 length) {
  int width = 0, height = 0, components = 0, reserved = 0;
  if (readJPEGStreamHeader(bytes, std::size_t(length), &width, &height, &components, &reserved) != 1) {
    maxDiagnostic(max, "error = %d\n", kJPEGDecodeFailed);
    return;
  }
  const SInt64 pixels = std::min<SInt64>(width, slot.widthPixels);
  const SInt64 rows = std::min<SInt64>(height, slot.rows);
  if (pixels <= 0 || rows <= 0) return;
  const bool grey = bits == 8 || components == 1;
  const int wanted = grey ? 1 : 3;
  const SInt64 rowBytes = pixels * (grey ? 1 : 4);
  std::vector<UInt8> decoded(std::size_t(rowBytes * rows), 0);
  const int result = decodeJPEGStreamToRows(bytes, std::size_t(length), decoded.data(), std::size_t(rowBytes),
                                            std::size_t(rows), 1, wanted, nullptr, nullptr, 0, 0, nullptr);
  if (result == kJPEGDecodeFailed) {
    maxDiagnostic(max, "error = %d\n", result);
    return;
  }
  for (SInt64 y = 0; y < rows; ++y) {
    const UInt8* from = decoded.data() + y * rowBytes;
    UInt8* to = slot.origin + y * stride;
    if (bits == 8) {
      const SInt64 n = std::min(pixels, slot.rowBytes);
      // Grey is inverted, so that 0 is white as in the cleared page.
      for (SInt64 x = 0; x < n; ++x) to[x] = UInt8(255 - from[x]);
    } else if (bits == 24 && !grey) {
      const SInt64 n = std::min(pixels, slot.rowBytes / 4);
      for (SInt64 x = 0; x < n; ++x) {
        // The scratch pixel's first byte is unused and its colour is in bytes 1 to 3: 10, 20, 30
        // become the word 0x000A141E, stored in the machine's byte order.
        const UInt32 word = UInt32(from[4 * x + 1]) << 16 | UInt32(from[4 * x + 2]) << 8 | from[4 * x + 3];
        std::memcpy(to + 4 * x, &word, 4);
      }
    } else {
      std::memcpy(to, from, std::size_t(std::min(rowBytes, slot.rowBytes)));
    }
  }
}

void maxCopyUncompressedTile(const MAXTileSlot& slot, SInt64 stride, SInt32 bits, SInt64 tileWidth,
                             SInt64 tileRowBytes, SInt64 tileHeight, const UInt8* bytes, SInt64 length) {
  // 24-bit pages hold one byte per pixel of the tile's width, a grey for all three channels.
  const SInt64 stored = bits == 24 ? tileWidth : tileRowBytes;
  if (stored <= 0) return;
  // Stops at the first row that the data does not hold in full.
  for (SInt64 y = 0; y < std::min(tileHeight, slot.rows) && (y + 1) * stored <= length; ++y) {
    const UInt8* from = bytes + y * stored;
    UInt8* to = slot.origin + y * stride;
    if (bits == 8) {
      for (SInt64 x = 0; x < std::min(stored, slot.rowBytes); ++x) to[x] = UInt8(255 - from[x]);
    } else if (bits == 24) {
      for (SInt64 x = 0; x < std::min(stored, slot.rowBytes / 4); ++x) {
        // A grey of 0x80 becomes the word 0x00808080.
        const UInt32 g = from[x], word = g << 16 | g << 8 | g;
        std::memcpy(to + 4 * x, &word, 4);
      }
    } else {
      std::memcpy(to, from, std::size_t(std::min(stored, slot.rowBytes)));
    }
  }
}

}  // namespace

// Paints the chunk's tiles into chunk->page and points *buffer at it. A *buffer that already is
// that page is cleared and reused, anything else gets a new one. Bad tile contents are reported
// and passed over; errors are returned for a failed header, a page that is too large, missing code
// tables and tile data outside the file.
err_info* decode_tile(max_info* max, chunk_info* chunk, UInt8** buffer) {
  static const char* kFunction = "err_info *decode_tile(max_info *, chunk_info *, unsigned char **)";
  if (!chunk->headerRead)
    if (err_info* error = read_chunk(max, chunk->start, chunk)) return error;
  if (chunk->imageHeaderFailed)
    return maxRaise(kFunction, kMAXImageHeader, "Unable to read image header information ('%s')", "image header");
  const SInt32 storedBits = chunk->bitsPerPixel, bits = maxBufferBits(storedBits);
  const SInt64 width = chunk->bitsPerPixel == 1 ? (SInt64(chunk->width) + 31) & ~SInt64(31) : chunk->width;
  const SInt64 height = chunk->height;
  const SInt64 stride = maxStride(storedBits, width);
  const SInt64 size = stride * height;
  // Counted in the page's bits, not the file's: a tile of 256 pixels takes 1,024 bytes on a 24-bit
  // page and 32 on a 1-bit page.
  chunk->tileRowBytes = (SInt64(bits) * chunk->tileWidth + 7) / 8;
  chunk->pageRowBytes = stride;
  // A header of a few bytes does not buy a page beyond what the file could fill.
  if (bits < 0 || bits > 32 || size > decodeBudgetForData(max->fileSize))
    return maxRaise(kFunction, kMAXOutOfMemory, "Out of memory (%d bytes)", int(std::min<SInt64>(size, 0x7FFFFFFF)));
  if (*buffer == nullptr || *buffer != chunk->page.data()) {
    chunk->page.assign(std::size_t(size), 0);
  } else {
    std::fill(chunk->page.begin(), chunk->page.end(), UInt8(0));
  }
  *buffer = chunk->page.empty() ? nullptr : chunk->page.data();
  if (size == 0) return nullptr;
  UInt8* page = chunk->page.data();

  const max_code_tables* tables = nullptr;
  // Reading parts[4] relies on read_chunk having marked chunks with fewer than five parts as
  // failed, which returned above.
  SInt64 position = max->versionA ? chunk->start + 66 : chunk->start + 32 + chunk->parts[4].position;
  const SInt64 tw = chunk->tileWidth, th = chunk->tileHeight;
  for (SInt64 r = 0; r < chunk->tilesDown; ++r) {
    for (SInt64 c = 0; c < chunk->tilesAcross; ++c) {
      // Tiles are numbered row by row: with 3 across, column 2 of row 1 is tile 5.
      const SInt64 expected = c + r * chunk->tilesAcross;
      // Tiles the table does not list have no size: nothing further can be found.
      if (expected >= SInt64(chunk->tiles.size())) return nullptr;
      SInt64 number = expected, code = 'C';
      if (!max->versionA) {
        // Each tile's data is preceded by its number and its code, 2 bytes each.
        number = maxHalfWordValue(max, position);
        code = maxHalfWordValue(max, position + 2);
        if (maxTakeSticky(max)) return nullptr;  // the file ends: the later tiles stay white
        position += 4;
      }
      const SInt64 tileSize = chunk->tiles[std::size_t(expected)].size;
      // The listed size includes those 4 bytes: 104 means 100 bytes of data.
      const SInt64 coded = max->versionA ? tileSize : tileSize - 4;
      // The tile's corner must lie inside the page, otherwise origin would point outside the
      // buffer.
      const bool inPage = tw > 0 && th > 0 && c * chunk->tileRowBytes < stride && r * th < height;
      // A tile with an unexpected number is not painted, but the position below still moves past
      // it, so the later ones are found.
      if (number == expected && tileSize >= 1 && coded > 0 && inPage) {
        const UInt8* bytes = nullptr;
        if (err_info* error = max_cache_data(max, &max->tileData, position, coded, &bytes)) return error;
        MAXTileSlot slot{};
        slot.origin = page + c * chunk->tileRowBytes + r * th * stride;
        slot.rows = std::min(th, height - r * th);
        // With a page of 1,700 pixels and tiles of 640, the third tile has 420 left, raised to
        // 424; at 1 bit that is 53 bytes a row.
        slot.widthPixels = (std::min(tw, SInt64(chunk->width) - c * tw) + 7) & ~SInt64(7);
        slot.rowBytes = std::min((SInt64(bits) * slot.widthPixels + 7) / 8, stride - c * chunk->tileRowBytes);
        if (code == 'C' && storedBits == 1) {
          if (!tables) tables = maxCodeTables();
          if (!tables) return maxRaise(kFunction, kMAXOutOfMemory, "Out of memory (%d bytes)", 8192 * 4);
          decode_info d;
          d.data = bytes;
          d.dataLength = coded;
          d.width = SInt32(slot.widthPixels);
          d.stride = stride;
          d.row = slot.origin;
          d.rowBytesAvailable = slot.rowBytes;
          d.rowCount = SInt32(slot.rows);
          // An error here is not passed on: the rows decoded so far stay and the next tile
          // follows. The byte count after a good decode is compared for a diagnostic only.
          if (!decodeMAXBilevelTile(&d, *tables, max->versionA)) {
            const SInt64 used = d.position + (d.offset + 7) / 8, should = tileSize - 8;
            const SInt64 diff = should - used;
            if (diff < -4 || diff > 1)
              maxDiagnostic(max, "   ** decode diff %d: used %d bytes, should be %d\n", int(diff), int(used),
                            int(should));
          }
        } else if (code == 'C' && (storedBits == 8 || storedBits == 24)) {
          maxDecodeJPEGTile(max, slot, stride, storedBits, bytes, coded);
        } else if (code == 'C') {
          maxDiagnostic(max, "bpp = %d\b", int(storedBits));
        } else if (code == 'D') {
          maxCopyUncompressedTile(slot, stride, storedBits, tw, chunk->tileRowBytes, th, bytes, coded);
        } else {
          maxDiagnostic(max, "unknown tile code %x\n", unsigned(code));
        }
      }
      // The position already moved by 4 for the number and code, so the rest of the listed size
      // leads to the next tile.
      if (!max->versionA) position += tileSize - 4;
    }
  }
  return nullptr;
}

// Failure shows only as a null *document; the reason is not passed on. A document that was opened
// must go to closePaperPortDocument.
void openPaperPortDocument(const std::string& path, max_info** document) {
  if (!document) return;
  *document = nullptr;
  if (path.empty() || path.size() > 2048) return;
  max_info* opened = nullptr;
  if (!max_open(path, &opened)) *document = opened;
}

SInt32 getPaperPortPageCount(const max_info* document) { return max_get_pagecount(document); }

// *data is null when there is no picture, and the other outputs are then left untouched. Otherwise
// it points into the document and holds until this page is decoded again or the document is
// closed. *complete is false when decoding stopped early with part of the page painted. Pixels of
// 32 bits are reported as depth 24, though rows still hold 4 bytes for each.
void decodePaperPortPage(max_info* document, SInt32 page, SInt32* width, SInt32* height, SInt32* depth,
                         const UInt8** data, SInt64* dataLength, SInt32* resolution, bool* complete) {
  *data = nullptr;
  max_page_image image;
  const err_info* error = max_get_page_image(document, page, &image);
  if (!image.buffer || image.width <= 0 || image.height <= 0) return;
  *width = image.width;
  *height = image.height;
  *depth = image.bitsPerPixel == 32 ? 24 : image.bitsPerPixel;
  *data = image.buffer;
  *dataLength = image.rowBytes * image.height;
  *resolution = image.xResolution;
  *complete = error == nullptr;
}

void closePaperPortDocument(max_info* document) { max_close(document); }

}  // namespace od
