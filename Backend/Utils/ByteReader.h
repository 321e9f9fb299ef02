// ByteReader: a bounded cursor over bytes of known length, for parsing input that
// comes from outside (files, metadata blocks, pasteboard data).
//
// It never reads outside [data, data + size). A read that needs more bytes than remain
// answers 0 (or zero-filled bytes, or an empty view), moves the position to the end and
// sets a sticky failure flag; a parser reads its fields one after the other and checks
// ok() once where it matters instead of after every field.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace od {

class ByteReader {
 public:
  ByteReader() = default;
  /// A null data pointer is taken as an empty buffer.
  ByteReader(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(data == nullptr ? 0 : size) {}
  explicit ByteReader(std::span<const std::uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return size_ - pos_; }
  /// The bytes from the position on.
  const std::uint8_t* current() const { return data_ + pos_; }
  bool has(std::uint64_t n) const { return n <= remaining(); }
  bool atEnd() const { return pos_ == size_; }

  /// False once any read, skip or seek has gone past the end; stays false.
  bool ok() const { return !failed_; }
  bool failed() const { return failed_; }
  /// Lets a parser mark the input bad for a reason of its own (a bad magic number).
  void setFailed() { failed_ = true; }

  /// Moves to an absolute offset; past the end it fails and moves to the end.
  bool seek(std::uint64_t offset) {
    if (offset > size_) return fail();
    pos_ = std::size_t(offset);
    return true;
  }
  bool skip(std::uint64_t n) {
    if (!has(n)) return fail();
    pos_ += std::size_t(n);
    return true;
  }

  std::uint8_t u8() {
    const std::uint8_t* p = grab(1);
    return p ? p[0] : 0;
  }
  std::int8_t s8() { return std::int8_t(u8()); }

  std::uint16_t u16be() {
    const std::uint8_t* p = grab(2);
    return p ? std::uint16_t((p[0] << 8) | p[1]) : 0;
  }
  std::uint16_t u16le() {
    const std::uint8_t* p = grab(2);
    return p ? std::uint16_t((p[1] << 8) | p[0]) : 0;
  }
  std::uint32_t u32be() {
    const std::uint8_t* p = grab(4);
    return p ? be32(p) : 0;
  }
  std::uint32_t u32le() {
    const std::uint8_t* p = grab(4);
    return p ? le32(p) : 0;
  }
  std::uint64_t u64be() {
    const std::uint8_t* p = grab(8);
    return p ? (std::uint64_t(be32(p)) << 32) | be32(p + 4) : 0;
  }
  std::uint64_t u64le() {
    const std::uint8_t* p = grab(8);
    return p ? (std::uint64_t(le32(p + 4)) << 32) | le32(p) : 0;
  }
  std::int16_t s16be() { return std::int16_t(u16be()); }
  std::int16_t s16le() { return std::int16_t(u16le()); }
  std::int32_t s32be() { return std::int32_t(u32be()); }
  std::int32_t s32le() { return std::int32_t(u32le()); }
  std::int64_t s64be() { return std::int64_t(u64be()); }
  std::int64_t s64le() { return std::int64_t(u64le()); }
  float f32be() { return std::bit_cast<float>(u32be()); }
  float f32le() { return std::bit_cast<float>(u32le()); }
  double f64be() { return std::bit_cast<double>(u64be()); }
  double f64le() { return std::bit_cast<double>(u64le()); }

  // The same with the byte order chosen at run time (TIFF "II"/"MM" and the like).
  std::uint16_t u16(bool littleEndian) { return littleEndian ? u16le() : u16be(); }
  std::int16_t s16(bool littleEndian) { return littleEndian ? s16le() : s16be(); }
  std::uint32_t u32(bool littleEndian) { return littleEndian ? u32le() : u32be(); }
  std::int32_t s32(bool littleEndian) { return littleEndian ? s32le() : s32be(); }
  std::uint64_t u64(bool littleEndian) { return littleEndian ? u64le() : u64be(); }
  std::int64_t s64(bool littleEndian) { return littleEndian ? s64le() : s64be(); }
  float f32(bool littleEndian) { return littleEndian ? f32le() : f32be(); }
  double f64(bool littleEndian) { return littleEndian ? f64le() : f64be(); }

  /// Copies n bytes to out; when fewer remain, out gets n zero bytes and the reader fails.
  bool read(void* out, std::size_t n) {
    if (!has(n)) {
      if (n > 0) std::memset(out, 0, n);
      return fail();
    }
    if (n > 0) std::memcpy(out, current(), n);
    pos_ += n;
    return true;
  }
  /// A view of the next n bytes, moving past them; empty when fewer remain (and fails).
  std::span<const std::uint8_t> take(std::uint64_t n) {
    if (!has(n)) return fail(), std::span<const std::uint8_t>();
    std::span<const std::uint8_t> view(current(), std::size_t(n));
    pos_ += std::size_t(n);
    return view;
  }
  /// A reader over the next n bytes, moving past them; when fewer remain, an empty
  /// reader that has failed (and this one fails too).
  ByteReader sub(std::uint64_t n) {
    if (!has(n)) return fail(), failedReader();
    ByteReader r(current(), std::size_t(n));
    pos_ += std::size_t(n);
    return r;
  }
  /// A reader over [offset, offset + length) of this buffer, independent of the
  /// position; an empty failed reader when the range is not wholly inside.
  ByteReader range(std::uint64_t offset, std::uint64_t length) const {
    if (offset > size_ || length > size_ - offset) return failedReader();
    return ByteReader(data_ + offset, std::size_t(length));
  }
  /// A reader over the bytes from offset to the end.
  ByteReader from(std::uint64_t offset) const {
    return offset > size_ ? failedReader() : range(offset, size_ - offset);
  }

 private:
  static std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
  }
  static std::uint32_t le32(const std::uint8_t* p) {
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
  }
  static ByteReader failedReader() {
    ByteReader r;
    r.failed_ = true;
    return r;
  }
  bool fail() {
    failed_ = true;
    pos_ = size_;
    return false;
  }
  /// The address of the next n (n >= 1) bytes, moving past them; null (and failure)
  /// when fewer remain.
  const std::uint8_t* grab(std::uint64_t n) {
    if (n > size_ - pos_) {
      fail();
      return nullptr;
    }
    const std::uint8_t* p = data_ + pos_;
    pos_ += std::size_t(n);
    return p;
  }

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

/// Fields read at absolute positions of bytes of known length, for formats whose tables
/// point back and forth (Photoshop documents, brushes, Paint Shop Pro blocks): every
/// read is checked, and a field that does not lie wholly inside reads as 0.
struct BoundedBytes {
  const std::uint8_t* data = nullptr;
  std::int64_t length = 0;

  /// Whether the n bytes at `at` lie inside.
  bool inside(std::int64_t at, std::int64_t n) const {
    return at >= 0 && n >= 0 && at <= length && n <= length - at;
  }
  std::uint32_t u8(std::int64_t at) const { return inside(at, 1) ? data[at] : 0; }
  std::uint32_t be16(std::int64_t at) const { return inside(at, 2) ? std::uint32_t(data[at] << 8 | data[at + 1]) : 0; }
  std::uint32_t le16(std::int64_t at) const { return inside(at, 2) ? std::uint32_t(data[at] | data[at + 1] << 8) : 0; }
  std::uint32_t be32(std::int64_t at) const { return inside(at, 4) ? be16(at) << 16 | be16(at + 2) : 0; }
  std::uint32_t le32(std::int64_t at) const { return inside(at, 4) ? le16(at) | le16(at + 2) << 16 : 0; }
  std::int16_t sbe16(std::int64_t at) const { return std::int16_t(std::uint16_t(be16(at))); }
  std::int32_t sbe32(std::int64_t at) const { return std::int32_t(be32(at)); }
  std::int32_t sle32(std::int64_t at) const { return std::int32_t(le32(at)); }
};

}  // namespace od
