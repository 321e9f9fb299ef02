// The BPG container without its codec: the picture header, the extension list, the
// compact HEVC headers that stand for the sequence parameter sets, and the HEVC data.
// Reading turns the compact headers back into the parameter sets an HEVC decoder needs
// and sorts the data's NAL units into the colour and alpha streams; writing takes an HEVC
// encoder's parameter sets apart into the compact headers. Every length and count in the
// bytes is checked against the data before it is used.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The fields of a sequence parameter set that a BPG file keeps (the others are fixed).
struct BPGHevcHeader {
  UInt32 log2MinCbMinus3 = 0;
  UInt32 log2DiffMaxMinCb = 0;
  UInt32 log2MinTbMinus2 = 0;
  UInt32 log2DiffMaxMinTb = 0;
  UInt32 maxTransformDepthIntra = 0;
  bool sao = false;
  bool pcm = false;
  UInt32 pcmBitDepthLumaMinus1 = 0;
  UInt32 pcmBitDepthChromaMinus1 = 0;
  UInt32 log2MinPcmMinus3 = 0;
  UInt32 log2DiffMaxMinPcm = 0;
  bool pcmLoopFilterDisabled = false;
  bool strongIntraSmoothing = false;
  bool extensionPresent = false;
  bool rangeExtension = false;
  UInt32 extension7Bits = 0;
  /// transform_skip_rotation ... cabac_bypass_alignment, in the order of the syntax.
  bool rangeFlags[9] = {};
};

/// One (tag, bytes) entry of the extension data, as a span of the file.
struct BPGExtension {
  UInt32 tag = 0;
  SInt64 offset = 0;
  SInt64 length = 0;
};

inline constexpr UInt32 kBPGTagEXIF = 1;
inline constexpr UInt32 kBPGTagICC = 2;
inline constexpr UInt32 kBPGTagXMP = 3;
inline constexpr UInt32 kBPGTagAnimation = 5;

/// The picture header of a BPG file.
struct BPGContainer {
  UInt32 pixelFormat = 0;  // 0 grey, 1 4:2:0, 2 4:2:2, 3 4:4:4, 4 4:2:0 and 5 4:2:2 (MPEG-2 siting)
  bool alpha1 = false;
  bool alpha2 = false;
  UInt32 bitDepth = 8;    // 8 to 14
  UInt32 colorSpace = 0;  // 0 BT 601, 1 RGB (G B R), 2 YCgCo, 3 BT 709, 4 BT 2020
  bool limitedRange = false;
  bool animation = false;
  UInt32 width = 0;
  UInt32 height = 0;
  std::vector<BPGExtension> extensions;
  /// From the animation control extension (tag 5).
  bool hasAnimationControl = false;
  UInt32 loopCount = 0;
  UInt32 framePeriodNum = 1;
  UInt32 framePeriodDen = 1;
  /// Present when alpha1 or alpha2 is set: the alpha (or W) plane's header.
  bool hasAlphaPlane = false;
  BPGHevcHeader alphaHeader;
  BPGHevcHeader colorHeader;
  /// The HEVC data: NAL units in byte-stream form without the first start code.
  SInt64 dataOffset = 0;
  SInt64 dataLength = 0;

  /// HEVC's chroma_format_idc of the colour stream.
  UInt32 chromaFormat() const { return pixelFormat == 4 ? 1 : pixelFormat == 5 ? 2 : pixelFormat; }
};

inline constexpr UInt8 kBPGMagic[4] = {0x42, 0x50, 0x47, 0xFB};

/// Reads the header, the extension list and the HEVC headers. False when the bytes are
/// no BPG file or a field is out of its range or beyond the data.
bool parseBPGContainer(const UInt8* bytes, SInt64 length, BPGContainer* out);

/// The video and sequence parameter set NAL units (header included, emulation
/// prevention applied, no start code) that the compact header stands for: the colour
/// stream's with chromaFormat, the alpha stream's with 0.
std::vector<UInt8> buildBPGVideoParameterSet(UInt32 chromaFormat, UInt32 bitDepth);
std::vector<UInt8> buildBPGSequenceParameterSet(const BPGHevcHeader& header, UInt32 chromaFormat, UInt32 bitDepth,
                                                UInt32 width, UInt32 height);

/// One NAL unit of the HEVC data, as a span of the file.
struct BPGNalUnit {
  SInt64 offset = 0;
  SInt64 length = 0;
  UInt32 type = 0;
  UInt32 layer = 0;
  /// A slice segment that starts a picture.
  bool firstSliceOfPicture = false;
};

/// Splits byte-stream data (first start code left out) into NAL units; units shorter
/// than their two-byte header are skipped.
std::vector<BPGNalUnit> splitBPGNalUnits(const UInt8* bytes, SInt64 offset, SInt64 length);

/// The frame duration (in frame periods) a prefix SEI unit carries with payload type
/// 257, or 0 when it carries none.
UInt32 readBPGFrameDurationSEI(const UInt8* nal, SInt64 length);

// ---- Writing ------------------------------------------------------------------------

/// What an encoder's sequence parameter set says, as far as a BPG file needs it.
struct BPGParsedSPS {
  BPGHevcHeader header;
  UInt32 chromaFormat = 0;
  UInt32 bitDepthLuma = 8;
  UInt32 bitDepthChroma = 8;
  UInt32 width = 0;
  UInt32 height = 0;
  UInt32 log2MaxPocLsbMinus4 = 0;
  bool scalingList = false;
  UInt32 maxTransformDepthInter = 0;
};

/// Parses a sequence parameter set NAL unit (with its header). False when it is none or
/// uses what a BPG file cannot express (several sub-layers, HRD parameters).
bool parseBPGSequenceParameterSet(const UInt8* nal, SInt64 length, BPGParsedSPS* out);

/// The compact header's bytes (its length first, as ue7).
void appendBPGHevcHeader(std::vector<UInt8>& out, const BPGHevcHeader& header);
void appendBPGUE7(std::vector<UInt8>& out, UInt32 value);

/// Everything a file needs besides its HEVC data.
struct BPGFileLayout {
  UInt32 pixelFormat = 0;
  bool alpha = false;
  UInt32 bitDepth = 8;
  UInt32 colorSpace = 0;
  UInt32 width = 0;
  UInt32 height = 0;
  /// (tag, bytes) in the order written.
  std::vector<std::pair<UInt32, std::vector<UInt8>>> extensions;
  BPGHevcHeader alphaHeader;
  BPGHevcHeader colorHeader;
};

/// The whole file: header, extensions, compact headers and the data (NAL units in
/// byte-stream form, first start code left out).
std::vector<UInt8> assembleBPGFile(const BPGFileLayout& layout, const std::vector<UInt8>& hevcData);

}  // namespace od
