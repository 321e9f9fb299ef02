// BodyPaint 3D texture files: a stream of typed big-endian values grouped into nested
// chunks. B3DFile reads the values; Chunk handlers take the chunks they know and the
// walk skips the others whole.
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class B3DImageFilter;
class B3DFile;

/// Errors of the stream and of its readers.
inline constexpr int kB3DNoMemory = -7;
inline constexpr int kB3DBadHeader = -100;  // also a value of another type than expected
inline constexpr int kB3DNotAChunk = -103;
inline constexpr int kB3DSkipFailed = -104;
inline constexpr int kB3DReadFailed = -39;  // a value's bytes end with the file

/// The value types of the stream.
enum : UInt8 {
  kB3DChunkStart = 1,
  kB3DChunkEnd = 2,
  kB3DByte = 12,
  kB3DInt32 = 15,
  kB3DFloat = 19,
  kB3DBool = 21,
  kB3DMemory = 128,
  kB3DString = 130,
};

/// 16-bit characters with a length and a capacity.
class B3DString {
 public:
  void setFromCString(const char* text);
  void setFromUnits(std::vector<UInt16> units) { units_ = std::move(units); }
  SInt64 length() const { return SInt64(units_.size()); }
  SInt64 capacity() const { return SInt64(units_.capacity()); }
  /// 0 outside the length.
  UInt16 at(SInt64 i) const { return i >= 0 && i < length() ? units_[std::size_t(i)] : 0; }
  /// Does nothing outside the length.
  void setAt(SInt64 i, UInt16 unit) {
    if (i >= 0 && i < length()) units_[std::size_t(i)] = unit;
  }

 private:
  std::vector<UInt16> units_;
};

/// A chunk handler: takes a chunk it knows (and reads it), else answers false so that
/// the walk skips it.
class Chunk {
 public:
  virtual ~Chunk() = default;
  virtual bool readChunk(B3DFile& file, UInt32 id, SInt32 level);
  virtual void writeChunk(B3DFile&) {}
};

class B3DFile {
 public:
  ~B3DFile() { close(); }
  /// Opens path for reading and checks the magic 'AC4D' and the type id; a file that
  /// opens but is empty or of another kind is refused with kB3DBadHeader (and closed). A
  /// file that cannot be opened answers false with the error left 0.
  bool open(const std::string& path, UInt32 expectedType);
  /// The same over bytes already read (they must outlive the reading).
  bool openBytes(const UInt8* bytes, SInt64 length, UInt32 expectedType);
  void close();

  int error() const { return error_; }
  void setError(int code) {
    if (error_ == 0) error_ = code;
  }
  bool ioFailed() const { return ioFailed_; }
  /// Whether a read ran into the end of the file (the file is cut).
  bool truncated() const { return truncated_; }
  SInt64 fileLength() const { return length_; }
  SInt64 position() const { return position_; }
  B3DImageFilter* owner = nullptr;

  // Typed reads: each refuses (false) once an error is set; a wrong type byte sets
  // kB3DBadHeader, a failed read the I/O failure, a failed allocation kB3DNoMemory.
  bool readTypedValue(UInt8 expected);
  bool readByte(UInt8* value);
  bool readInt32(SInt32* value);
  bool readFloat(float* value);
  bool readBool(bool* value);
  /// A memory block's bytes (an empty block gives none and succeeds).
  bool readMemory(std::vector<UInt8>* block);
  bool readString(B3DString* text);

  /// Walks the chunks of one level through the handler; true when it met its chunk end.
  bool readChunks(Chunk& handler);
  /// Moves past the rest of the current chunk (nested chunks included).
  bool skipChunk();
  /// Moves past one value of the given type byte.
  bool skipValue(UInt8 type);

  /// Raw reads for the chunk walk.
  bool readRaw(void* out, SInt64 count);
  bool readType(UInt8* type) { return readRaw(type, 1); }
  bool readBE32(UInt32* value);
  bool skipBytes(SInt64 count);

 private:
  bool checkHeader(UInt32 expectedType);

  // The file is read whole at opening (a texture file is its picture): values are
  // then read from memory.
  std::vector<UInt8> owned_;
  const UInt8* bytes_ = nullptr;
  SInt64 length_ = 0;
  SInt64 position_ = 0;
  int error_ = 0;
  bool ioFailed_ = false;
  bool truncated_ = false;
};

// The names the stream layer's operations go by.
inline bool openB3DFile(B3DFile& file, UInt32 expectedType, const std::string& path) {
  return file.open(path, expectedType);
}
inline bool readB3DTypedValue(B3DFile& file, UInt8 expected) { return file.readTypedValue(expected); }
inline bool readB3DChunks(Chunk& handler, B3DFile& file) { return file.readChunks(handler); }
inline bool skipB3DChunk(B3DFile& file) { return file.skipChunk(); }
inline bool skipB3DValue(B3DFile& file, UInt8 type) { return file.skipValue(type); }

}  // namespace od
