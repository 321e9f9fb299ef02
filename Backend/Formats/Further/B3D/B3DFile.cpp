/*
 * Holds a whole file, or borrowed bytes, in memory and reads tagged big-endian values from it
 * through one moving position. Opening checks an eight-byte header and leaves the position at the
 * first chunk; readChunks then hands each chunk's id and level to a handler, which may call back
 * into the typed reads, readChunks or skipChunk. Failures are sticky: a set error_ stops the typed
 * reads and the walks, and ioFailed_ stops the raw reads beneath them, so callers may check once
 * at the end.
 */
#include "Backend/Formats/Further/B3D/B3DFile.h"
#include "Platform/CarbonCore/PathKinds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace od {

namespace {

constexpr UInt32 kB3DMagic = 0x41433444;  // 'AC4D'

/// Payload bytes of the fixed-size value types; -1 for the counted blocks (128 and up).
SInt64 b3dPayloadBytes(UInt8 type) {
  // Sizes leave out the type byte itself. A chunk start has 8 bytes, its id and level; its body
  // follows as separate values. Unlisted types below 128, the chunk end among them, count as
  // having no payload.
  switch (type) {
    case 1: return 8;
    case 11: case 12: case 21: return 1;
    case 13: case 14: return 2;
    case 15: case 16: case 19: return 4;
    case 17: case 18: case 20: case 22: return 8;
    case 23: return 12;
    case 24: return 24;
    case 25: return 48;
    case 26: return 96;
    default: return type >= 128 ? -1 : 0;
  }
}

}  // namespace

// A null text gives an empty string. The cast through UInt8 keeps bytes above 127 from being
// sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
void B3DString::setFromCString(const char* text) {
  units_.clear();
  for (const char* p = text; p && *p; ++p) units_.push_back(UInt8(*p));
}

// Knows no chunk, so the walk skips whatever it offers to a handler that does not override this.
bool Chunk::readChunk(B3DFile&, UInt32, SInt32) { return false; }

bool B3DFile::open(const std::string& path, UInt32 expectedType) {
  close();
  std::FILE* file = openUserFileStream(path.c_str(), "rb");
  if (!file) return false;
  SInt64 size = -1;
  // Size stays -1 when the seek fails, and ftell gives -1 on failure too; both end as a failed
  // read. An empty file passes here and is refused by checkHeader.
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::rewind(file);
  bool read = size >= 0;
  if (read && size > 0) {
    try {
      owned_.resize(std::size_t(size));
      read = std::fread(owned_.data(), 1, owned_.size(), file) == owned_.size();
    } catch (const std::bad_alloc&) {
      // Caught here so that the stream below is still closed.
      read = false;
    }
  }
  std::fclose(file);
  if (!read) {
    owned_.clear();
    ioFailed_ = true;
    error_ = kB3DReadFailed;
    return false;
  }
  bytes_ = owned_.data();
  length_ = SInt64(owned_.size());
  return checkHeader(expectedType);
}

bool B3DFile::openBytes(const UInt8* bytes, SInt64 length, UInt32 expectedType) {
  close();
  bytes_ = bytes;
  // Null bytes or a negative length become length 0, which checkHeader refuses.
  length_ = bytes ? std::max<SInt64>(length, 0) : 0;
  return checkHeader(expectedType);
}

bool B3DFile::checkHeader(UInt32 expectedType) {
  position_ = 0;
  UInt32 magic = 0, type = 0;
  if (length_ <= 0 || !readBE32(&magic) || !readBE32(&type) || magic != kB3DMagic || type != expectedType) {
    error_ = kB3DBadHeader;
    close();
    return false;
  }
  return true;
}

// Leaves error_ and the failure flags as they are, so the code checkHeader sets just before
// closing can still be asked for. Borrowed bytes are only let go of, not freed.
void B3DFile::close() {
  owned_.clear();
  owned_.shrink_to_fit();
  bytes_ = nullptr;
  length_ = 0;
}

bool B3DFile::readRaw(void* out, SInt64 count) {
  if (ioFailed_ || !bytes_ || count < 0) return false;
  if (count == 0) return true;
  // All or nothing: with 3 bytes left, a read of 4 copies none and leaves the position alone.
  // Comparing with the bytes left avoids a sum that could overflow.
  if (count > length_ - position_) {
    ioFailed_ = truncated_ = true;
    return false;
  }
  std::memcpy(out, bytes_ + position_, std::size_t(count));
  position_ += count;
  return true;
}

bool B3DFile::skipBytes(SInt64 count) {
  if (ioFailed_ || !bytes_ || count < 0) return false;
  if (count > length_ - position_) {
    ioFailed_ = truncated_ = true;
    return false;
  }
  position_ += count;
  return true;
}

bool B3DFile::readBE32(UInt32* value) {
  UInt8 b[4];
  if (!readRaw(b, 4)) return false;
  *value = UInt32(b[0]) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | b[3];
  return true;
}

// The type byte is consumed even when it does not match.
bool B3DFile::readTypedValue(UInt8 expected) {
  if (error_ != 0) return false;
  UInt8 type = 0;
  if (!readType(&type)) {
    setError(kB3DReadFailed);
    return false;
  }
  if (type != expected) {
    setError(kB3DBadHeader);
    return false;
  }
  return true;
}

bool B3DFile::readByte(UInt8* value) {
  if (!readTypedValue(kB3DByte)) return false;
  if (readRaw(value, 1)) return true;
  setError(kB3DReadFailed);
  return false;
}

bool B3DFile::readInt32(SInt32* value) {
  UInt32 v = 0;
  if (!readTypedValue(kB3DInt32)) return false;
  if (!readBE32(&v)) {
    setError(kB3DReadFailed);
    return false;
  }
  *value = SInt32(v);
  return true;
}

bool B3DFile::readFloat(float* value) {
  UInt32 v = 0;
  if (!readTypedValue(kB3DFloat)) return false;
  if (!readBE32(&v)) {
    setError(kB3DReadFailed);
    return false;
  }
  // The four bytes are the float's bit pattern, so they are copied rather than converted:
  // 0x3F800000 gives 1.0.
  std::memcpy(value, &v, 4);
  return true;
}

bool B3DFile::readBool(bool* value) {
  UInt8 b = 0;
  if (!readTypedValue(kB3DBool)) return false;
  if (!readRaw(&b, 1)) {
    setError(kB3DReadFailed);
    return false;
  }
  *value = b != 0;
  return true;
}

bool B3DFile::readMemory(std::vector<UInt8>* block) {
  UInt32 n = 0;
  if (!readTypedValue(kB3DMemory)) return false;
  if (!readBE32(&n)) {
    setError(kB3DReadFailed);
    return false;
  }
  block->clear();
  if (n == 0) return true;
  // A count the file cannot hold is a read that fails, before anything is allocated.
  if (SInt64(n) > length_ - position_) {
    ioFailed_ = truncated_ = true;
    setError(kB3DReadFailed);
    return false;
  }
  try {
    block->resize(n);
  } catch (const std::bad_alloc&) {
    setError(kB3DNoMemory);
    return false;
  }
  if (!readRaw(block->data(), n)) {
    setError(kB3DReadFailed);
    return false;
  }
  return true;
}

bool B3DFile::readString(B3DString* text) {
  UInt32 n = 0;
  if (!readTypedValue(kB3DString)) return false;
  if (!readBE32(&n)) {
    setError(kB3DReadFailed);
    return false;
  }
  if (SInt64(n) > length_ - position_) {
    ioFailed_ = truncated_ = true;
    setError(kB3DReadFailed);
    return false;
  }
  std::vector<UInt8> raw(n);
  if (!readRaw(raw.data(), n)) {
    setError(kB3DReadFailed);
    return false;
  }
  // The count is in bytes, two to a unit, high byte first: 00 41 gives 0x0041. With an odd count
  // the last byte is read but dropped, so 5 bytes make 2 units.
  std::vector<UInt16> units(n / 2);
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = UInt16(raw[2 * i] << 8 | raw[2 * i + 1]);
  text->setFromUnits(std::move(units));
  return true;
}

// Expects the type byte to be consumed already. For a chunk start it passes only the id and level,
// not the body; skipChunk tracks the nesting.
bool B3DFile::skipValue(UInt8 type) {
  const SInt64 payload = b3dPayloadBytes(type);
  if (payload >= 0) return skipBytes(payload);
  UInt32 n = 0;
  return readBE32(&n) && skipBytes(n);
}

// Starts anywhere between two values of a chunk's body and ends just behind that chunk's end. A
// body of start, end, end takes depth to 1, back to 0, then returns true. Each turn consumes at
// least a type byte, so the loop terminates.
bool B3DFile::skipChunk() {
  if (error_ != 0) return false;
  // Iterative, so that nesting costs a counter, not the stack.
  UInt64 depth = 0;
  for (;;) {
    if (position_ >= length_) return false;
    UInt8 type = 0;
    if (!readType(&type)) {
      if (!truncated_) setError(kB3DSkipFailed);
      return false;
    }
    if (type == kB3DChunkEnd) {
      if (depth == 0) return true;
      --depth;
      continue;
    }
    if (type == kB3DChunkStart) ++depth;
    if (!skipValue(type)) {
      // A file that ends inside the chunk: the walk stops without an error.
      if (!truncated_) setError(kB3DSkipFailed);
      return false;
    }
  }
}

bool B3DFile::readChunks(Chunk& handler) {
  // The handlers recurse into sub-chunks through this walk: depth is bounded by the
  // handler classes (a fixed tree), any deeper nesting is skipped iteratively.
  for (;;) {
    if (error_ != 0 || position_ >= length_) return false;
    UInt8 type = 0;
    if (!readType(&type)) {
      if (!truncated_) setError(kB3DReadFailed);
      return false;
    }
    if (type == kB3DChunkEnd) return true;
    if (type != kB3DChunkStart) {
      setError(kB3DNotAChunk);
      return false;
    }
    UInt32 id = 0, level = 0;
    if (!readBE32(&id) || !readBE32(&level)) {
      if (!truncated_) setError(kB3DReadFailed);
      return false;
    }
    // A handler that answers false must have read nothing of the body, since the skip starts right
    // behind the level. One that answers true without an error must have consumed the chunk's end,
    // or the next type byte is read from the wrong place.
    if (!handler.readChunk(*this, id, SInt32(level))) skipChunk();
    // The outermost level has no chunk end of its own and stops here when the data runs out, so
    // false alone does not mean failure; error() tells.
    if (error_ != 0 || truncated_ || position_ >= length_) return false;
  }
}

}  // namespace od
