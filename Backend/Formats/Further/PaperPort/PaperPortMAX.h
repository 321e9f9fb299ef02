// PaperPort MAX scanned documents: the file header, its chunks and the page directory
// (the "bermuda" chunk) that leads from each page to the chunk holding its image, and
// the tiles of that image (1-bit tiles in the format's own bi-level row codec, whose
// two-dimensional rows use the T.6 mode codes and the T.4 run codes; 8- and 24-bit
// tiles as JPEG; any tile also stored plainly).
//
// Every multi-byte number of the file is little-endian and every offset counts from the
// file's start; the bi-level bit streams inside tiles are big-endian. Each operation
// returns null on success or the error record of the calling thread (code and message),
// which the next error overwrites. Diagnostic lines go to standard output; none reaches
// the user.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The error of the last failing operation: the function that raised it, its code and
/// its message (at most 260 characters).
struct err_info {
  std::string function;
  SInt32 code = 0;
  std::string message;
};

// Error codes of the reading road.
inline constexpr SInt32 kMAXOutOfMemory = 1;
inline constexpr SInt32 kMAXPageOutOfRange = 2;
inline constexpr SInt32 kMAXShortRead = 4;
inline constexpr SInt32 kMAXCannotOpen = 6;
inline constexpr SInt32 kMAXSignature = 8;
inline constexpr SInt32 kMAXNoImageChunk = 9;
inline constexpr SInt32 kMAXInvalidData = 10;
inline constexpr SInt32 kMAXDirectoryCorrupt = 22;
inline constexpr SInt32 kMAXPositionOutOfRange = 32;
inline constexpr SInt32 kMAXImageHeader = 33;

/// A byte range of the file held in memory.
struct cache_info {
  std::vector<UInt8> buffer;
  SInt64 held = 0;
  SInt64 offset = 0;
};

struct max_tile_entry {
  SInt32 size = 0;
  SInt32 code = 0;
  SInt32 further = 0;
};

struct max_part_entry {
  SInt32 position = 0;
  SInt32 size = 0;
};

/// One chunk; image chunks (kind 0) carry their image header and tile layout.
struct chunk_info {
  SInt64 start = 0;
  SInt32 size = 0;
  SInt32 id = 0;
  SInt32 flags = 0;
  SInt32 textFlag = 0;
  SInt32 secondTextFlag = 0;
  SInt32 noteFlag = 0;
  SInt32 kind = 3;
  SInt32 inUse = 0;
  SInt32 width = 0, height = 0;
  SInt32 previewWidth = 0, previewHeight = 0;
  SInt32 xResolution = 0, yResolution = 0;
  SInt32 bitsPerPixel = 0;
  SInt32 channels = 0;
  SInt32 tileWidth = 0, tileHeight = 0;
  SInt32 tilesAcross = 0, tilesDown = 0, tileCount = 0;
  SInt64 tileRowBytes = 0, pageRowBytes = 0;
  std::vector<max_tile_entry> tiles;
  SInt32 tileFormat = 0;
  std::vector<max_part_entry> parts;
  SInt64 behindParts = 0;
  std::vector<UInt8> page;
  bool headerRead = false;
  /// The image header or tile layout could not be read: the page fails to decode.
  bool imageHeaderFailed = false;
};

/// One page of the directory.
struct page_info {
  SInt32 imageChunkId = 0;
  SInt64 roswell = 0;
  SInt64 image = 0, noti1 = 0, noti2 = 0, title = 0, text = 0;
};

/// Where diagnostic lines go (verbosity 0, standard output).
struct max_diagnostics {
  int verbosity = 0;
  std::FILE* output = nullptr;
};

/// An open document, from max_open to max_close.
struct max_info {
  std::string path;
  std::FILE* stream = nullptr;
  SInt64 fileSize = 0;
  bool versionA = false;
  SInt64 pageDate = 0;
  SInt64 headerPageCount = 0;
  SInt64 firstChunk = 0;
  SInt64 chunkCount = 0;
  SInt64 directory = 0;
  SInt64 tunguska = 0, annot = 0, b0 = 0, b4 = 0, trail = 0;
  std::vector<chunk_info> chunks;
  std::vector<page_info> pages;
  std::vector<UInt8> header;
  cache_info window;
  cache_info tileData;
  err_info* sticky = nullptr;
  bool allChunksRead = false;
  max_diagnostics* diagnostics = nullptr;
};

/// Opens the file at path: *out gets the document, or null with the error returned.
err_info* max_open(const std::string& path, max_info** out);
SInt32 max_get_pagecount(const max_info* max);

/// What max_get_page_image reports of a decoded page. The buffer belongs to the
/// document and lives until max_close.
struct max_page_image {
  SInt32 width = 0, height = 0;              // as stored
  SInt32 bufferWidth = 0, bufferHeight = 0;  // 1-bit pages: width raised to a multiple of 32
  SInt32 bitsPerPixel = 0;                   // 1, 8, or 32 for 24-bit pages
  SInt64 rowBytes = 0;
  const UInt8* buffer = nullptr;
  SInt64 bufferSize = 0;
  SInt32 xResolution = 0;
};
/// Decodes page index (0-based): 1-bit pages with bit set = black, 8-bit pages as 255
/// minus the grey, 24-bit pages as (R << 16) | (G << 8) | B words in the machine's order.
err_info* max_get_page_image(max_info* max, SInt32 index, max_page_image* out);
void max_close(max_info* max);

// The page interface of the readers over the document above.

/// Opens the document at the POSIX path (at most 2,048 bytes) and reads its page
/// structure; *document stays null on failure.
void openPaperPortDocument(const std::string& path, max_info** document);
SInt32 getPaperPortPageCount(const max_info* document);
/// The page's size, depth (1 to 8, or 24), pixel rows (dataLength ÷ height bytes each;
/// a 24-bit pixel as 4 bytes, the fourth byte first when reversed; 1 and 8 bits with 0
/// white), their length and the resolution in dots per inch. *data is null on failure;
/// it belongs to the document. *complete is false when some tiles could not be read.
void decodePaperPortPage(max_info* document, SInt32 page, SInt32* width, SInt32* height, SInt32* depth,
                         const UInt8** data, SInt64* dataLength, SInt32* resolution, bool* complete);
void closePaperPortDocument(max_info* document);

// Field readers, bounded by the file size, through the read window.
err_info* getworde(max_info* max, SInt64 offset, SInt64* value);
err_info* gethwe(max_info* max, SInt64 offset, SInt64* value);
err_info* getbytee(max_info* max, SInt64 offset, SInt64* value);
/// The forms that return the value: -1 once the sticky error is set (the first failure
/// is recorded there).
SInt64 maxWordValue(max_info* max, SInt64 offset);
SInt64 maxHalfWordValue(max_info* max, SInt64 offset);
/// count bytes at offset into the caller's buffer.
err_info* max_read_data(max_info* max, SInt64 offset, SInt64 count, UInt8* into);
/// count bytes at offset into the cache (its buffer only grows); *bytes points at them.
err_info* max_cache_data(max_info* max, cache_info* cache, SInt64 offset, SInt64 count, const UInt8** bytes);

err_info* setup_max(max_info* max);
err_info* read_chunk(max_info* max, SInt64 start, chunk_info* chunk);
err_info* find_page(max_info* max, SInt32 index, page_info** page);
err_info* find_page_chunk(max_info* max, SInt32 index, chunk_info** chunk);
chunk_info* chunk_find(max_info* max, SInt64 start);
err_info* read_chunk_list(max_info* max);

/// The state of the bi-level decoder for one tile.
struct decode_info {
  const UInt8* data = nullptr;
  SInt64 dataLength = 0;
  SInt64 position = 0;  // bytes into data
  SInt32 offset = 0;    // bits into the 16-bit unit at position
  SInt32 width = 0;     // W
  SInt64 rawRowBytes = 0;
  SInt64 stride = 0;
  UInt8* row = nullptr;          // the tile's first output row
  SInt64 rowBytesAvailable = 0;  // of each output row within the page buffer
  SInt32 rowCounter = 0;
  SInt32 rowCount = 0;
  std::vector<SInt32> current, reference;
  SInt32 currentCount = 0, referenceCount = 0;
};

/// The lookup tables of the bi-level codec: the value in the upper 16 bits, the code
/// length in the lower 16 (length 0: no code).
struct max_code_tables {
  std::vector<UInt32> mode;   // 128 entries, indexed by the next 7 bits
  std::vector<UInt32> white;  // 8192 entries, by the next 13 bits
  std::vector<UInt32> black;
};
/// Built once per process from the T.4 and T.6 code words; null when a word is missing.
const max_code_tables* maxCodeTables();

/// Decodes one coded row into d->current; null or error 10.
err_info* decomp(decode_info* d, const max_code_tables& tables);
/// Decodes a whole bi-level tile of rowCount rows into the rows at d->row (one stride
/// apart); null or error 10.
err_info* decodeMAXBilevelTile(decode_info* d, const max_code_tables& tables, bool versionA);

/// The chunk's tiles into a page buffer: *buffer is made (when null) and zero-filled,
/// kept in the chunk as its page, and returned.
err_info* decode_tile(max_info* max, chunk_info* chunk, UInt8** buffer);

}  // namespace od
