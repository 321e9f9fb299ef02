#include "Backend/Formats/Further/BPGContainer.h"

#include <algorithm>
#include <cstring>

namespace od {
namespace {

// ---- Bits ---------------------------------------------------------------------------

/// Reads bits from most to least significant over a bounded span; reading past its end
/// marks the reader failed and yields zeros.
class BPGBitReader {
 public:
  BPGBitReader(const UInt8* bytes, SInt64 length) : bytes_(bytes), bits_(length > 0 ? length * 8 : 0) {}
  UInt32 bits(int n) {
    UInt32 v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | bit();
    return v;
  }
  UInt32 bit() {
    if (pos_ >= bits_) {
      failed_ = true;
      return 0;
    }
    const UInt32 b = (bytes_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
    ++pos_;
    return b;
  }
  /// Exp-Golomb ue(v), at most 32 bits of value.
  UInt32 ue() {
    int zeros = 0;
    while (!failed_ && bit() == 0) {
      if (++zeros > 31) {
        failed_ = true;
        return 0;
      }
    }
    if (failed_) return 0;
    const UInt64 v = (UInt64(1) << zeros) - 1 + bits(zeros);
    if (v > 0xFFFFFFFFu) failed_ = true;
    return UInt32(v);
  }
  void skip(SInt64 n) {
    pos_ += n;
    if (pos_ > bits_) failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  const UInt8* bytes_;
  SInt64 bits_;
  SInt64 pos_ = 0;
  bool failed_ = false;
};

class BPGBitWriter {
 public:
  void bits(UInt32 value, int n) {
    for (int i = n - 1; i >= 0; --i) bit((value >> i) & 1);
  }
  void bit(UInt32 b) {
    if (used_ == 0) out_.push_back(0);
    if (b) out_.back() |= UInt8(0x80 >> used_);
    used_ = (used_ + 1) & 7;
  }
  void ue(UInt32 value) {
    const UInt64 v = UInt64(value) + 1;
    int length = 0;
    while ((v >> length) > 1) ++length;
    bits(0, length);
    for (int i = length; i >= 0; --i) bit(UInt32((v >> i) & 1));
  }
  /// Zero bits up to the next byte.
  void align() {
    while (used_ != 0) bit(0);
  }
  /// rbsp_trailing_bits: a one, then zeros to the byte.
  void trailing() {
    bit(1);
    align();
  }
  std::vector<UInt8>& bytes() { return out_; }

 private:
  std::vector<UInt8> out_;
  int used_ = 0;
};

/// ue7(32): big-endian groups of seven bits, the high bit of every byte but the last
/// set; at most five bytes, the shortest form only.
bool readBPGUE7(const UInt8* bytes, SInt64 length, SInt64* pos, UInt32* value) {
  UInt64 v = 0;
  for (int i = 0; i < 5; ++i) {
    if (*pos >= length) return false;
    const UInt8 b = bytes[(*pos)++];
    if (i == 0 && b == 0x80) return false;
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      if (v > 0xFFFFFFFFu) return false;
      *value = UInt32(v);
      return true;
    }
  }
  return false;
}

/// The RBSP of a NAL unit's payload (after the two header bytes): emulation prevention
/// bytes (the 03 of 00 00 03) removed.
std::vector<UInt8> unescapeBPGPayload(const UInt8* nal, SInt64 length) {
  std::vector<UInt8> out;
  if (length <= 2) return out;
  out.reserve(std::size_t(length - 2));
  int zeros = 0;
  for (SInt64 i = 2; i < length; ++i) {
    const UInt8 b = nal[i];
    if (zeros >= 2 && b == 3) {
      zeros = 0;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    out.push_back(b);
  }
  return out;
}

/// A NAL unit of the given type: its header, then the RBSP with emulation prevention.
std::vector<UInt8> wrapBPGNal(UInt32 type, const std::vector<UInt8>& rbsp) {
  std::vector<UInt8> out = {UInt8(type << 1), 1};
  int zeros = 0;
  for (UInt8 b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

void writeBPGSPSField(BPGBitWriter& w, bool value) { w.bit(value ? 1 : 0); }

// The PCM and extension fields, as both the compact header and the sequence parameter
// set hold them.
void readBPGPcmFields(BPGBitReader& r, BPGHevcHeader* h) {
  h->pcm = r.bit();
  if (!h->pcm) return;
  h->pcmBitDepthLumaMinus1 = r.bits(4);
  h->pcmBitDepthChromaMinus1 = r.bits(4);
  h->log2MinPcmMinus3 = r.ue();
  h->log2DiffMaxMinPcm = r.ue();
  h->pcmLoopFilterDisabled = r.bit();
}
void readBPGExtensionFields(BPGBitReader& r, BPGHevcHeader* h) {
  h->extensionPresent = r.bit();
  if (h->extensionPresent) {
    h->rangeExtension = r.bit();
    h->extension7Bits = r.bits(7);
  }
  if (h->rangeExtension)
    for (bool& flag : h->rangeFlags) flag = r.bit();
}
void writeBPGPcmFields(BPGBitWriter& w, const BPGHevcHeader& h) {
  writeBPGSPSField(w, h.pcm);
  if (!h.pcm) return;
  w.bits(h.pcmBitDepthLumaMinus1, 4);
  w.bits(h.pcmBitDepthChromaMinus1, 4);
  w.ue(h.log2MinPcmMinus3);
  w.ue(h.log2DiffMaxMinPcm);
  writeBPGSPSField(w, h.pcmLoopFilterDisabled);
}
void writeBPGExtensionFields(BPGBitWriter& w, const BPGHevcHeader& h) {
  writeBPGSPSField(w, h.extensionPresent);
  if (h.extensionPresent) {
    writeBPGSPSField(w, h.rangeExtension);
    w.bits(h.extension7Bits, 7);
  }
  if (h.rangeExtension)
    for (bool flag : h.rangeFlags) writeBPGSPSField(w, flag);
}

bool readBPGHevcHeader(const UInt8* bytes, SInt64 length, SInt64* pos, BPGHevcHeader* h) {
  UInt32 headerLength = 0;
  if (!readBPGUE7(bytes, length, pos, &headerLength) || SInt64(headerLength) > length - *pos) return false;
  BPGBitReader r(bytes + *pos, headerLength);
  h->log2MinCbMinus3 = r.ue();
  h->log2DiffMaxMinCb = r.ue();
  h->log2MinTbMinus2 = r.ue();
  h->log2DiffMaxMinTb = r.ue();
  h->maxTransformDepthIntra = r.ue();
  h->sao = r.bit();
  readBPGPcmFields(r, h);
  h->strongIntraSmoothing = r.bit();
  readBPGExtensionFields(r, h);
  *pos += headerLength;
  // HEVC's own limits: coding blocks of 8 to 64, transform blocks of 4 to 32 within them.
  const UInt32 log2MinCb = h->log2MinCbMinus3 + 3, log2MinTb = h->log2MinTbMinus2 + 2;
  return !r.failed() && log2MinCb <= 6 && h->log2DiffMaxMinCb <= 3 && log2MinCb + h->log2DiffMaxMinCb <= 6 &&
         log2MinTb <= 5 && h->log2DiffMaxMinTb <= 3 && log2MinTb + h->log2DiffMaxMinTb <= 5 &&
         log2MinTb < log2MinCb && h->maxTransformDepthIntra <= 4 && h->log2MinPcmMinus3 <= 2 &&
         h->log2DiffMaxMinPcm <= 2;
}

void writeBPGProfileTierLevel(BPGBitWriter& w, UInt32 chromaFormat, UInt32 bitDepth) {
  // Main, Main 10 or the format range extensions profile, as the picture needs; the
  // level is the highest (8.5), which the BPG format asks of every stream.
  const UInt32 profile = chromaFormat == 1 && bitDepth == 8 ? 1 : chromaFormat == 1 && bitDepth <= 10 ? 2 : 4;
  w.bits(0, 2);  // general_profile_space
  w.bit(0);      // general_tier_flag
  w.bits(profile, 5);
  for (UInt32 j = 0; j < 32; ++j) w.bit(j == profile || (profile == 1 && j == 2) ? 1 : 0);
  w.bit(1);  // progressive source
  w.bit(0);  // interlaced source
  w.bit(0);  // non-packed constraint
  w.bit(1);  // frame only
  w.bits(0, 32);
  w.bits(0, 11);  // the 43 reserved or constraint bits
  w.bit(0);       // general_inbld_flag
  w.bits(255, 8);
}


}  // namespace

// ---- Reading ------------------------------------------------------------------------

bool parseBPGContainer(const UInt8* bytes, SInt64 length, BPGContainer* out) {
  *out = BPGContainer{};
  if (!bytes || length < 6 || std::memcmp(bytes, kBPGMagic, 4) != 0) return false;
  BPGContainer& c = *out;
  c.pixelFormat = bytes[4] >> 5;
  c.alpha1 = (bytes[4] >> 4) & 1;
  c.bitDepth = (bytes[4] & 15) + 8;
  c.colorSpace = bytes[5] >> 4;
  const bool extensionPresent = (bytes[5] >> 3) & 1;
  c.alpha2 = (bytes[5] >> 2) & 1;
  c.limitedRange = (bytes[5] >> 1) & 1;
  c.animation = bytes[5] & 1;
  if (c.pixelFormat > 5 || c.bitDepth > 14 || c.colorSpace > 4 || (c.pixelFormat == 0 && c.colorSpace != 0))
    return false;
  SInt64 pos = 6;
  UInt32 pictureDataLength = 0;
  if (!readBPGUE7(bytes, length, &pos, &c.width) || !readBPGUE7(bytes, length, &pos, &c.height) ||
      !readBPGUE7(bytes, length, &pos, &pictureDataLength) || c.width == 0 || c.height == 0)
    return false;

  if (extensionPresent) {
    UInt32 extensionLength = 0;
    if (!readBPGUE7(bytes, length, &pos, &extensionLength) || SInt64(extensionLength) > length - pos) return false;
    const SInt64 end = pos + extensionLength;
    while (pos < end) {
      BPGExtension e;
      UInt32 tagLength = 0;
      if (!readBPGUE7(bytes, end, &pos, &e.tag) || !readBPGUE7(bytes, end, &pos, &tagLength) ||
          SInt64(tagLength) > end - pos)
        return false;
      e.offset = pos;
      e.length = tagLength;
      if (e.tag == kBPGTagAnimation) {
        SInt64 p = pos;
        UInt32 loops = 0, num = 0, den = 0;
        if (readBPGUE7(bytes, pos + tagLength, &p, &loops) && readBPGUE7(bytes, pos + tagLength, &p, &num) &&
            readBPGUE7(bytes, pos + tagLength, &p, &den) && num != 0 && den != 0 && loops <= 0xFFFF &&
            num <= 0xFFFF && den <= 0xFFFF) {
          c.hasAnimationControl = true;
          c.loopCount = loops;
          c.framePeriodNum = num;
          c.framePeriodDen = den;
        }
      }
      c.extensions.push_back(e);
      pos += tagLength;
    }
  }

  // The picture data: everything after the extensions, or its stated length.
  const SInt64 pictureStart = pos;
  SInt64 pictureEnd = length;
  if (pictureDataLength != 0) {
    if (SInt64(pictureDataLength) > length - pictureStart) return false;
    pictureEnd = pictureStart + pictureDataLength;
  }
  c.hasAlphaPlane = c.alpha1 || c.alpha2;
  if (c.hasAlphaPlane && !readBPGHevcHeader(bytes, pictureEnd, &pos, &c.alphaHeader)) return false;
  if (!readBPGHevcHeader(bytes, pictureEnd, &pos, &c.colorHeader)) return false;
  c.dataOffset = pos;
  c.dataLength = pictureEnd - pos;
  return c.dataLength > 0;
}

std::vector<UInt8> buildBPGVideoParameterSet(UInt32 chromaFormat, UInt32 bitDepth) {
  BPGBitWriter w;
  w.bits(0, 4);  // vps_video_parameter_set_id
  w.bit(1);      // vps_base_layer_internal_flag
  w.bit(1);      // vps_base_layer_available_flag
  w.bits(0, 6);  // vps_max_layers_minus1
  w.bits(0, 3);  // vps_max_sub_layers_minus1
  w.bit(1);      // vps_temporal_id_nesting_flag
  w.bits(0xFFFF, 16);
  writeBPGProfileTierLevel(w, chromaFormat, bitDepth);
  w.bit(1);  // vps_sub_layer_ordering_info_present_flag
  w.ue(1);   // two pictures: an animation refers to the one before
  w.ue(0);
  w.ue(0);
  w.bits(0, 6);  // vps_max_layer_id
  w.ue(0);       // vps_num_layer_sets_minus1
  w.bit(0);      // vps_timing_info_present_flag
  w.bit(0);      // vps_extension_flag
  w.trailing();
  return wrapBPGNal(32, w.bytes());
}

std::vector<UInt8> buildBPGSequenceParameterSet(const BPGHevcHeader& h, UInt32 chromaFormat, UInt32 bitDepth,
                                                UInt32 width, UInt32 height) {
  BPGBitWriter w;
  w.bits(0, 4);  // sps_video_parameter_set_id
  w.bits(0, 3);  // sps_max_sub_layers_minus1
  w.bit(1);      // sps_temporal_id_nesting_flag
  writeBPGProfileTierLevel(w, chromaFormat, bitDepth);
  w.ue(0);  // sps_seq_parameter_set_id
  w.ue(chromaFormat);
  if (chromaFormat == 3) w.bit(0);  // separate_colour_plane_flag
  // The coded size is the picture's, rounded up to whole minimum coding blocks; the
  // reader crops the rest.
  const UInt64 cb = UInt64(1) << (h.log2MinCbMinus3 + 3);
  w.ue(UInt32((UInt64(width) + cb - 1) / cb * cb));
  w.ue(UInt32((UInt64(height) + cb - 1) / cb * cb));
  w.bit(0);  // conformance_window_flag
  w.ue(bitDepth - 8);
  w.ue(bitDepth - 8);
  w.ue(4);   // log2_max_pic_order_cnt_lsb_minus4
  w.bit(1);  // sps_sub_layer_ordering_info_present_flag
  w.ue(1);
  w.ue(0);
  w.ue(0);
  w.ue(h.log2MinCbMinus3);
  w.ue(h.log2DiffMaxMinCb);
  w.ue(h.log2MinTbMinus2);
  w.ue(h.log2DiffMaxMinTb);
  w.ue(h.maxTransformDepthIntra);  // inter, the same as intra
  w.ue(h.maxTransformDepthIntra);
  w.bit(0);  // scaling_list_enabled_flag
  w.bit(1);  // amp_enabled_flag
  writeBPGSPSField(w, h.sao);
  writeBPGPcmFields(w, h);
  w.ue(0);   // num_short_term_ref_pic_sets
  w.bit(0);  // long_term_ref_pics_present_flag
  w.bit(1);  // sps_temporal_mvp_enabled_flag
  writeBPGSPSField(w, h.strongIntraSmoothing);
  w.bit(0);  // vui_parameters_present_flag
  writeBPGExtensionFields(w, h);
  w.trailing();
  return wrapBPGNal(33, w.bytes());
}

std::vector<BPGNalUnit> splitBPGNalUnits(const UInt8* bytes, SInt64 offset, SInt64 length) {
  std::vector<BPGNalUnit> units;
  const SInt64 end = offset + length;
  SInt64 start = offset;
  auto close = [&](SInt64 stop) {
    // Zero bytes before a start code belong to the stream, not to the unit.
    while (stop > start && bytes[stop - 1] == 0) --stop;
    if (stop - start < 2) return;
    BPGNalUnit u;
    u.offset = start;
    u.length = stop - start;
    u.type = (bytes[start] >> 1) & 0x3F;
    u.layer = (UInt32(bytes[start] & 1) << 5) | (bytes[start + 1] >> 3);
    u.firstSliceOfPicture = u.type < 32 && u.length > 2 && (bytes[start + 2] & 0x80);
    units.push_back(u);
  };
  SInt64 i = offset;
  while (i + 2 < end) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
      close(i);
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  close(end);
  return units;
}

UInt32 readBPGFrameDurationSEI(const UInt8* nal, SInt64 length) {
  const std::vector<UInt8> rbsp = unescapeBPGPayload(nal, length);
  std::size_t pos = 0;
  while (pos < rbsp.size() && !(rbsp[pos] == 0x80 && pos + 1 == rbsp.size())) {
    UInt32 type = 0, size = 0;
    while (pos < rbsp.size() && rbsp[pos] == 0xFF) type += 255, ++pos;
    if (pos >= rbsp.size()) return 0;
    type += rbsp[pos++];
    while (pos < rbsp.size() && rbsp[pos] == 0xFF) size += 255, ++pos;
    if (pos >= rbsp.size()) return 0;
    size += rbsp[pos++];
    if (size > rbsp.size() - pos) return 0;
    if (type == 257 && size >= 2) return (UInt32(rbsp[pos]) << 8) | rbsp[pos + 1];
    pos += size;
  }
  return 0;
}

// ---- Writing ------------------------------------------------------------------------

bool parseBPGSequenceParameterSet(const UInt8* nal, SInt64 length, BPGParsedSPS* out) {
  *out = BPGParsedSPS{};
  if (!nal || length < 3 || ((nal[0] >> 1) & 0x3F) != 33) return false;
  const std::vector<UInt8> rbsp = unescapeBPGPayload(nal, length);
  BPGBitReader r(rbsp.data(), SInt64(rbsp.size()));
  r.bits(4);
  if (r.bits(3) != 0) return false;  // sub-layers
  r.bit();
  r.skip(2 + 1 + 5 + 32 + 4 + 43 + 1 + 8);  // profile_tier_level of one layer
  r.ue();
  BPGParsedSPS& s = *out;
  BPGHevcHeader& h = s.header;
  s.chromaFormat = r.ue();
  if (s.chromaFormat == 3 && r.bit()) return false;  // separate colour planes
  s.width = r.ue();
  s.height = r.ue();
  if (r.bit()) {  // conformance window
    r.ue();
    r.ue();
    r.ue();
    r.ue();
  }
  s.bitDepthLuma = r.ue() + 8;
  s.bitDepthChroma = r.ue() + 8;
  s.log2MaxPocLsbMinus4 = r.ue();
  r.bit();  // sps_sub_layer_ordering_info_present_flag (one layer either way)
  r.ue();
  r.ue();
  r.ue();
  h.log2MinCbMinus3 = r.ue();
  h.log2DiffMaxMinCb = r.ue();
  h.log2MinTbMinus2 = r.ue();
  h.log2DiffMaxMinTb = r.ue();
  s.maxTransformDepthInter = r.ue();
  h.maxTransformDepthIntra = r.ue();
  s.scalingList = r.bit();
  if (s.scalingList) return false;
  r.bit();  // amp
  h.sao = r.bit();
  readBPGPcmFields(r, &h);
  // Reference picture sets matter only to later pictures, which the slices describe
  // themselves; a still picture's encoder writes none or ignores them.
  if (r.ue() != 0) return false;
  if (r.bit()) return false;  // long-term reference pictures
  r.bit();                    // temporal motion vector prediction
  h.strongIntraSmoothing = r.bit();
  if (r.bit()) {  // VUI: read past it; HRD parameters are refused
    if (r.bit() && r.bits(8) == 255) r.bits(32);
    if (r.bit()) r.bit();
    if (r.bit()) {
      r.bits(4);
      if (r.bit()) r.bits(24);
    }
    if (r.bit()) {
      r.ue();
      r.ue();
    }
    r.bits(3);  // neutral chroma, field sequence, frame field info
    if (r.bit()) {
      r.ue();
      r.ue();
      r.ue();
      r.ue();
    }
    if (r.bit()) {
      r.bits(32);
      r.bits(32);
      if (r.bit()) r.ue();
      if (r.bit()) return false;
    }
    if (r.bit()) {
      r.bits(3);
      r.ue();
      r.ue();
      r.ue();
      r.ue();
      r.ue();
    }
  }
  readBPGExtensionFields(r, &h);
  if (h.extension7Bits != 0) return false;  // multilayer, 3D or screen content
  return !r.failed();
}

void appendBPGUE7(std::vector<UInt8>& out, UInt32 value) {
  int groups = 1;
  while (groups < 5 && (value >> (7 * groups)) != 0) ++groups;
  for (int i = groups - 1; i >= 0; --i) out.push_back(UInt8(((value >> (7 * i)) & 0x7F) | (i ? 0x80 : 0)));
}

void appendBPGHevcHeader(std::vector<UInt8>& out, const BPGHevcHeader& h) {
  BPGBitWriter w;
  w.ue(h.log2MinCbMinus3);
  w.ue(h.log2DiffMaxMinCb);
  w.ue(h.log2MinTbMinus2);
  w.ue(h.log2DiffMaxMinTb);
  w.ue(h.maxTransformDepthIntra);
  writeBPGSPSField(w, h.sao);
  writeBPGPcmFields(w, h);
  writeBPGSPSField(w, h.strongIntraSmoothing);
  writeBPGExtensionFields(w, h);
  w.align();
  appendBPGUE7(out, UInt32(w.bytes().size()));
  out.insert(out.end(), w.bytes().begin(), w.bytes().end());
}

std::vector<UInt8> assembleBPGFile(const BPGFileLayout& layout, const std::vector<UInt8>& hevcData) {
  std::vector<UInt8> extensions;
  for (const auto& [tag, bytes] : layout.extensions) {
    appendBPGUE7(extensions, tag);
    appendBPGUE7(extensions, UInt32(bytes.size()));
    extensions.insert(extensions.end(), bytes.begin(), bytes.end());
  }
  std::vector<UInt8> picture;
  if (layout.alpha) appendBPGHevcHeader(picture, layout.alphaHeader);
  appendBPGHevcHeader(picture, layout.colorHeader);
  picture.insert(picture.end(), hevcData.begin(), hevcData.end());

  std::vector<UInt8> out(kBPGMagic, kBPGMagic + 4);
  out.push_back(UInt8((layout.pixelFormat << 5) | (layout.alpha ? 0x10 : 0) | (layout.bitDepth - 8)));
  out.push_back(UInt8((layout.colorSpace << 4) | (extensions.empty() ? 0 : 0x08)));
  appendBPGUE7(out, layout.width);
  appendBPGUE7(out, layout.height);
  appendBPGUE7(out, UInt32(picture.size()));
  if (!extensions.empty()) {
    appendBPGUE7(out, UInt32(extensions.size()));
    out.insert(out.end(), extensions.begin(), extensions.end());
  }
  out.insert(out.end(), picture.begin(), picture.end());
  return out;
}

}  // namespace od
