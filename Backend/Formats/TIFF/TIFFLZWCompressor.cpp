#include "Backend/Formats/TIFF/TIFFLZWCompressor.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "Backend/Shared/ImageRecord/MemoryAlerts.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

namespace {

constexpr SInt32 kClearCode = 256;
constexpr SInt32 kEndOfInformation = 257;
constexpr SInt32 kFirstFreeCode = 258;
constexpr SInt32 kLastCode = 4095;
constexpr SInt32 kTableEntries = 4096;
constexpr SInt32 kHashSlots = 5120;
constexpr SInt32 kHashProbe = 5021;
// Pending codes are written once more than this many bits wait: 10,240 whole bytes.
constexpr SInt64 kFlushBits = 81920;

/// The work memory of one compression: the string table and the hash of (prefix, byte).
struct LZWTables {
  SInt32 prefix[kTableEntries];
  SInt32 suffix[kTableEntries];
  SInt32 hash[kHashSlots];
};

/// The bit writer of one compression: codes go into the caller's buffer most significant
/// bit first; whole bytes reach the fork in blocks. The first failed write is kept and no
/// later write is tried.
struct CodeWriter {
  UInt8* buffer;
  FSIORefNum fork;
  std::vector<UInt8>* bytes = nullptr;  // when set, whole bytes go here instead of the fork
  SInt64 byteCount = 0;  // whole bytes pending in the buffer
  UInt32 bits = 0;       // the bits of the partial byte, right-aligned
  SInt32 bitCount = 0;   // how many (0 to 7)
  UInt32 total = 0;
  OSErr error = noErr;

  void write(SInt64 count) {
    if (count <= 0) return;
    if (bytes) {
      bytes->insert(bytes->end(), buffer, buffer + count);
      total += UInt32(count);
      return;
    }
    if (error == noErr) {
      UInt32 n = UInt32(count);
      error = writeToForkAtMark(fork, &n, buffer);
      if (error == noErr && n != UInt32(count)) error = ioErr;
      if (error == noErr) total += n;
    }
  }

  void emit(SInt32 code, SInt32 width) {
    bits = (bits << width) | UInt32(code);
    bitCount += width;
    while (bitCount >= 8) {
      bitCount -= 8;
      buffer[byteCount++] = UInt8(bits >> bitCount);
    }
    bits &= (1u << bitCount) - 1;
    if (byteCount * 8 + bitCount > kFlushBits) {
      write(byteCount);
      byteCount = 0;
    }
  }

  /// The pending bits as whole bytes, the last one filled up with zero bits.
  void finish() {
    if (bitCount > 0) {
      buffer[byteCount++] = UInt8(bits << (8 - bitCount));
      bitCount = 0;
    }
    write(byteCount);
    byteCount = 0;
  }
};

void clearHash(LZWTables* t) {
  for (SInt32& slot : t->hash) slot = -1;
}

SInt64 nearest(double value) { return SInt64(std::lround(value)); }

/// The code stream of the input through the writer, with the tables given.
void encodeLZWStream(LZWTables* t, const UInt8* input, SInt64 inputLength, CodeWriter& out,
                     ProgressReporter* progress, UInt8* cancel) {
  for (SInt32 i = 0; i < kTableEntries; ++i) {
    t->prefix[i] = i < 256 ? -1 : -2;
    t->suffix[i] = i < 256 ? i : 0;
  }
  clearHash(t);
  if (!input) inputLength = 0;

  SInt32 width = 9;
  SInt32 next = kFirstFreeCode;
  out.emit(kClearCode, width);

  SInt32 current = -1;  // the code of the current string; -1 while it is empty
  SInt64 threshold = inputLength / 100;
  UInt8 localCancel = 0;
  UInt8* cancelByte = cancel ? cancel : &localCancel;
  for (SInt64 p = 0; p < inputLength; ++p) {
    if (progress && p + 1 >= threshold) {
      const SInt64 reported = nearest(double(p + 1) * 100.0 / double(inputLength));
      reportProgressStoreCancelByte(progress, SInt32(reported), cancelByte);
      threshold = nearest(double(reported + 1) * double(inputLength) / 100.0);
      if (*cancelByte) break;
    }
    const SInt32 c = input[p];
    if (current < 0) {
      current = c;
      continue;
    }
    SInt32 h = (c << 4) ^ current;
    const SInt32 step = h == 0 ? 1 : kHashProbe - h;
    bool found = false;
    while (t->hash[h] >= 0) {
      const SInt32 code = t->hash[h];
      if (t->prefix[code] == current && t->suffix[code] == c) {
        current = code;
        found = true;
        break;
      }
      h -= step;
      if (h < 0) h += kHashProbe;
    }
    if (found) continue;
    const SInt32 j = next;
    t->hash[h] = j;
    t->prefix[j] = current;
    t->suffix[j] = c;
    out.emit(current, width);
    if (width <= 11 && j + 1 >= (1 << width)) ++width;
    if (j == kLastCode) {
      out.emit(kClearCode, width);
      width = 9;
      clearHash(t);
      next = kFirstFreeCode;
    } else {
      next = j + 1;
    }
    current = c;
  }
  if (current >= 0) {
    out.emit(current, width);
    // A reader enters one more table entry for that last code and widens its codes when
    // that entry reaches the limit; EndOfInformation must come at the width it expects.
    if (width <= 11 && next + 1 >= (1 << width)) ++width;
  }
  out.emit(kEndOfInformation, width);
  out.finish();
}

}  // namespace

bool compressLZWToFork(ODBContextManager* context, const UInt8* input, UInt8* outputBuffer, SInt64 inputLength,
                       FSIORefNum fork, UInt32* bytesWritten, SInt32 alertKind, ProgressReporter* progress,
                       UInt8* cancel) {
  if (bytesWritten) *bytesWritten = 0;
  void* memory = nullptr;
  if (!allocateBlockWithAlert(context, &memory, sizeof(LZWTables), 128, alertKind)) return false;
  CodeWriter out{outputBuffer, fork};
  encodeLZWStream(static_cast<LZWTables*>(memory), input, inputLength, out, progress, cancel);
  freeSizedBlock(&memory);
  if (bytesWritten) *bytesWritten = out.total;
  return out.error == noErr;
}

bool compressLZWToBytes(const UInt8* input, SInt64 inputLength, std::vector<UInt8>* bytes) {
  if (!bytes) return false;
  bytes->clear();
  try {
    const auto tables = std::make_unique<LZWTables>();
    std::vector<UInt8> pending(static_cast<std::size_t>(kLZWOutputBufferBytes));
    CodeWriter out{pending.data(), -1, bytes};
    encodeLZWStream(tables.get(), input, inputLength, out, nullptr, nullptr);
  } catch (const std::bad_alloc&) {
    bytes->clear();
    return false;
  }
  return true;
}

}  // namespace od
