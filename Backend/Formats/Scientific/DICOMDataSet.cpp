#include "Backend/Formats/Scientific/DICOMDataSet.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <vector>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Utils/CommentText.h"

namespace od {

namespace {

// Sequences nested deeper than this end the walk (no real file comes near it).
constexpr std::size_t kMaxSequenceDepth = 32;

struct Reader {
  const UInt8* p;
  SInt64 n;
  bool has(SInt64 at, SInt64 count) const { return at >= 0 && count >= 0 && at <= n && count <= n - at; }
  UInt32 u16(SInt64 at, bool big) const {
    if (!has(at, 2)) return 0;
    return big ? UInt32(p[at] << 8 | p[at + 1]) : UInt32(p[at + 1] << 8 | p[at]);
  }
  UInt32 u32(SInt64 at, bool big) const {
    if (!has(at, 4)) return 0;
    return big ? u16(at, true) << 16 | u16(at + 2, true) : u16(at + 2, false) << 16 | u16(at, false);
  }
};

bool isVRLetter(UInt8 c) { return c >= 'A' && c <= 'Z'; }

// Value representations whose explicit header holds two reserved bytes and a 32-bit length.
bool hasLongLength(const UInt8* vr) {
  static constexpr const char* kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
  for (const char* v : kLong)
    if (vr[0] == UInt8(v[0]) && vr[1] == UInt8(v[1])) return true;
  return false;
}

std::string_view valueText(const Reader& r, SInt64 at, SInt64 count, SInt64 limit) {
  if (count < 0 || !r.has(at, count)) return {};
  return std::string_view(reinterpret_cast<const char*>(r.p + at), std::size_t(std::min(count, limit)));
}

std::string trimmed(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  std::size_t start = 0;
  while (start < end && text[start] == ' ') ++start;
  return std::string(text.substr(start, end - start));
}

// The leading number of a decimal text (blanks skipped, a '+' allowed); 0 without one.
// Locale-free, so a decimal comma of the user's locale never changes a window.
double leadingDouble(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0;
  std::from_chars(text.data() + i, text.data() + text.size(), value);
  return value;
}

SInt32 integerValue(const Reader& r, SInt64 at, SInt64 count, bool big) {
  if (!r.has(at, count)) return 0;
  if (count == 1) return r.p[at];
  if (count == 2) return SInt32(r.u16(at, big));
  if (count == 4) return SInt32(r.u32(at, big));
  return 0;
}

bool isNumberChar(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == 'E' || c == 'e'; }

void readSpacing(std::string_view text, double* out) {
  out[0] = out[1] = 0;
  std::size_t i = 0;
  for (int k = 0; k < 2; ++k) {
    while (i < text.size() && !isNumberChar(text[i])) ++i;
    std::size_t end = i;
    while (end < text.size() && isNumberChar(text[end])) ++end;
    if (i < end) std::from_chars(text.data() + i, text.data() + end, out[k]);
    i = end;
  }
}

void applyTransferSyntax(DICOMDataSet& set) {
  const std::string& ts = set.transferSyntax;
  if (ts.empty()) return;
  for (const DICOMTransferSyntax& known : dicomTransferSyntaxes())
    if (ts == known.uid) {
      set.encoding = known.encoding;
      set.compression = known.compression;
      return;
    }
  // Any other names a compression the readers do not decode, in explicit little endian.
  set.encoding = DICOMEncoding::ExplicitLittle;
  set.compression = DICOMCompression::Other;
}

void takeAttribute(DICOMDataSet& set, const Reader& r, UInt16 group, UInt16 element, SInt64 at, SInt64 count,
                   bool big) {
  if (group != 0x0028) return;
  switch (element) {
    case 0x0002: set.samplesPerPixel = integerValue(r, at, count, big); break;
    case 0x0004: set.photometric = trimmed(valueText(r, at, count, 64)); break;
    case 0x0006: set.planarConfiguration = integerValue(r, at, count, big); break;
    case 0x0008: set.frames = SInt32(std::max(1.0, std::min(leadingDouble(valueText(r, at, count, 255)), 1e9))); break;
    case 0x0010: set.rows = integerValue(r, at, count, big); break;
    case 0x0011: set.columns = integerValue(r, at, count, big); break;
    case 0x0030: readSpacing(valueText(r, at, count, 255), set.pixelSpacing); break;
    case 0x0100: set.bitsAllocated = integerValue(r, at, count, big); break;
    case 0x0101: set.bitsStored = integerValue(r, at, count, big); break;
    case 0x0102:
      if (count > 0) set.highBit = integerValue(r, at, count, big);
      break;
    case 0x0103: set.pixelRepresentation = integerValue(r, at, count, big); break;
    case 0x1050: set.windowCenter = leadingDouble(valueText(r, at, count, 255)); break;
    case 0x1051: set.windowWidth = leadingDouble(valueText(r, at, count, 255)); break;
    case 0x1052: set.rescaleIntercept = leadingDouble(valueText(r, at, count, 255)); break;
    case 0x1101:
    case 0x1102:
    case 0x1103: {
      // Three values: entries, first value mapped (signed as the pixels are, read here as
      // the file's word) and bits.
      if (count != 6 || !r.has(at, 6)) break;
      DICOMDataSet::PaletteLUT& lut = set.palette[element - 0x1101];
      lut.entries = SInt32(r.u16(at, big));
      lut.firstValue = SInt32(r.u16(at + 2, big));
      lut.bits = SInt32(r.u16(at + 4, big));
      break;
    }
    case 0x1201:
    case 0x1202:
    case 0x1203: {
      if (count < 2 || !r.has(at, count)) break;
      std::vector<UInt16>& data = set.palette[element - 0x1201].data;
      data.resize(std::size_t(std::min<SInt64>(count / 2, 65536)));
      for (std::size_t i = 0; i < data.size(); ++i) data[i] = UInt16(r.u16(at + 2 * SInt64(i), big));
      break;
    }
    case 0x1053: {
      const double slope = leadingDouble(valueText(r, at, count, 255));
      if (slope != 0) set.rescaleSlope = slope;
      break;
    }
    default: break;
  }
}

// The value length of the element header at `at` (tag already read) and where its value
// starts; the length is -1 for an undefined one and -2 when the header does not fit.
struct Header {
  SInt64 valueStart = 0;
  SInt64 length = -2;
  UInt8 vr[2] = {0, 0};
};

Header readHeader(const Reader& r, SInt64 at, bool explicitVR, bool guessed, bool big, bool item) {
  Header h;
  auto length32 = [&](SInt64 from) -> SInt64 {
    const UInt32 v = r.u32(from, big);
    if (v == 0xFFFFFFFFu) return -1;
    return v > 0x7FFFFFFFu ? -2 : SInt64(v);
  };
  if (!r.has(at, 8)) return h;
  if (item || !explicitVR || (guessed && r.p[at + 5] <= 0x40)) {
    h.valueStart = at + 8;
    h.length = length32(at + 4);
    return h;
  }
  h.vr[0] = r.p[at + 4];
  h.vr[1] = r.p[at + 5];
  if (hasLongLength(h.vr)) {
    if (!r.has(at, 12)) return h;
    h.valueStart = at + 12;
    h.length = length32(at + 8);
    return h;
  }
  h.valueStart = at + 8;
  h.length = SInt64(r.u16(at + 6, big));
  // A short-length element of length FFFF that an item follows is a sequence whose
  // writer put the wrong representation in front of it.
  if (h.length == 0xFFFF && !(h.vr[0] == 'L' && h.vr[1] == 'O') && r.u16(at + 8, big) == 0xFFFE) {
    const UInt32 e = r.u16(at + 10, big);
    if (e == 0xE000 || e == 0xE00D || e == 0xE0DD) h.length = -1;
  }
  return h;
}

/// Group 0010: the patient's identity and demographics.
constexpr UInt32 kDICOMPatientGroup = 0x0010;

void addCommentLine(const char* name, const Reader& r, SInt64 at, SInt64 count, bool withValue, void** comment) {
  if (!comment) return;
  appendStringToComment(std::string(name) + ": ", *comment != nullptr, comment, false);
  if (withValue && count > 0) appendBytesToComment(r.p + at, count, false, comment, false);
}

}  // namespace

bool recognizeDICOM(const UInt8* bytes, SInt64 length, std::string_view fileName, bool probing, bool* signature) {
  const Reader r{bytes, bytes ? length : 0};
  *signature = r.n > 132 && std::memcmp(bytes + 128, "DICM", 4) == 0;
  if (*signature) return true;
  if (r.has(0, 8)) {
    const UInt32 first = r.u16(0, false);
    const SInt64 next = 8 + SInt64(r.u32(4, false));
    if (next > 0 && next < r.n && first == 0x0008 && r.u16(next, false) == 0x0008) return true;
  }
  const std::string ext = getUpperCaseExtension(std::string(fileName));
  if (ext == "DIC" || ext == "RVG" || ext == "ACR" || ext == "DCM" || ext == "OIB") return true;
  return !probing;
}

DICOMDataSet walkDICOMDataSet(const UInt8* bytes, SInt64 length, bool signature, void** comment, bool inflated) {
  DICOMDataSet set;
  set.signature = signature;
  const Reader r{bytes, bytes ? length : 0};
  SInt64 cur = signature ? 132 : 0;
  // A preamble-less file whose first element carries a value representation is walked
  // explicitly as well.
  bool explicitVR = signature || (r.has(0, 8) && isVRLetter(r.p[4]) && isVRLetter(r.p[5]));
  bool guessed = true;
  bool big = false;
  bool metaLeft = false;
  SInt64 metaEnd = -1;  // where the meta group's length says it ends
  std::vector<SInt64> sequenceEnds;
  while (r.has(cur, 8)) {
    while (!sequenceEnds.empty() && sequenceEnds.back() >= 0 && cur >= sequenceEnds.back()) sequenceEnds.pop_back();
    UInt32 group = r.u16(cur, big);
    if (!metaLeft && group != 0x0002) {
      // The transfer syntax of the meta group, when there was one, says how the rest
      // is written; without it the walk keeps guessing element by element.
      metaLeft = true;
      applyTransferSyntax(set);
      switch (set.encoding) {
        case DICOMEncoding::ImplicitLittle:
        case DICOMEncoding::ImplicitLittleBigPixels: explicitVR = false, guessed = false; break;
        case DICOMEncoding::ExplicitLittle: explicitVR = true, guessed = false; break;
        case DICOMEncoding::ExplicitBig: explicitVR = true, guessed = false, big = true; break;
        case DICOMEncoding::Deflated:
          if (!inflated) {
            set.deflatedStart = cur;
            return set;
          }
          explicitVR = true, guessed = false;
          break;
        case DICOMEncoding::Guessed: break;
      }
      group = r.u16(cur, big);
    }
    const UInt32 element = r.u16(cur + 2, big);
    const bool item = group == 0xFFFE;
    // The meta group is always explicit little endian.
    const Header h = readHeader(r, cur, explicitVR || group == 0x0002, guessed || group == 0x0002, big, item);
    if (h.length == -2 || (h.length >= 0 && !r.has(h.valueStart, h.length) && !(group == 0x7FE0 && element == 0x0010))) {
      set.lengthsFit = false;
      if (h.length == -2) break;
    }
    const bool topLevel = sequenceEnds.empty();
    const bool fits = h.length >= 0 && r.has(h.valueStart, h.length);
    if (inflated && h.length >= 0 && !fits) {
      // An inflated data set came from a stream that ended whole: an element running past
      // its end (the pixel data's too) is no cut file but a damaged stream.
      set.endsInsideAnElement = true;
      break;
    }
    if (group == 0x0002 && h.length >= 0) {
      if (element == 0x0000 && fits && h.length == 4) {
        metaEnd = h.valueStart + 4 + SInt64(r.u32(h.valueStart, false));
      } else if (!fits || (metaEnd > 0 && h.valueStart + h.length > metaEnd && r.has(metaEnd, 8) &&
                           r.u16(metaEnd, false) != 0x0002 &&
                           (r.u16(metaEnd, false) == 0x0008 ||
                            (isVRLetter(r.p[metaEnd + 4]) && isVRLetter(r.p[metaEnd + 5]))))) {
        // A meta element whose value runs past the data, or past the group's end where
        // the group length does lead to the data set's first element: the element's
        // length is damaged, and no element after it is where the walk would look.
        set.metaOverrun = true;
        return set;
      }
    }

    if (group == 0x0002 && element == 0x0010 && fits) set.transferSyntax = trimmed(valueText(r, h.valueStart, h.length, 64));
    // The patient group (name, ID, birth date, address ...) stays out of the comment: the
    // comment is the document's text, which every writer copies into the file it makes,
    // and a PNG or JPEG made from a scan must not carry the patient's identity.
    if (const char* name = dicomElementName(UInt16(group), UInt16(element));
        name && group != kDICOMPatientGroup && !(inflated && group == 0x0002) && h.length <= 254 &&
        (h.length < 0 || fits))
      addCommentLine(name, r, h.valueStart, h.length, !item, comment);
    if (topLevel && fits && !item) takeAttribute(set, r, UInt16(group), UInt16(element), h.valueStart, h.length, big);

    if (group == 0x7FE0 && element == 0x0010) {
      if (topLevel) {
        set.pixelOffset = h.valueStart;
        set.pixelLength = h.length;
        set.pixelsAsWords = explicitVR && h.vr[0] == 'O' && h.vr[1] == 'W';
        if (h.length == 0) set.pixelLength = SInt64(set.rows) * set.columns * set.bitsStored / 8;
        if (h.length > 0 && fits) {
          // What follows the pixels is elements too (trailing padding, say): a data set
          // that ends inside one is damaged, as is one whose deflated stream inflated
          // to a few bytes more than its elements.
          SInt64 at = h.valueStart + h.length;
          for (int count = 0; at < r.n && count < 4096; ++count) {
            const Header tail = readHeader(r, at, explicitVR, guessed, big, r.has(at, 2) && r.u16(at, big) == 0xFFFE);
            if (!r.has(at, 8) || tail.length < 0 || !r.has(tail.valueStart, tail.length)) {
              set.endsInsideAnElement = true;
              break;
            }
            at = tail.valueStart + tail.length;
          }
        }
        break;
      }
      if (h.length < 0) {
        // The encapsulated pixels of a nested image (an icon): stepped over item by item.
        SInt64 at = h.valueStart;
        while (r.has(at, 8) && r.u16(at, big) == 0xFFFE && r.u16(at + 2, big) == 0xE000) {
          const SInt64 itemLength = SInt64(r.u32(at + 4, big));
          at += 8 + itemLength;
        }
        cur = at + 8;
        continue;
      }
    }

    if (h.length < 0) {
      // Undefined lengths: items are walked into, anything else is a sequence whose
      // end the delimiter marks.
      if (!item) {
        if (sequenceEnds.size() >= kMaxSequenceDepth) break;
        sequenceEnds.push_back(-1);
      }
      cur = h.valueStart;
      continue;
    }
    if (item) {
      if (element == 0xE0DD && !sequenceEnds.empty() && sequenceEnds.back() < 0) sequenceEnds.pop_back();
      cur = h.valueStart;  // an item's elements are walked like top-level ones
      continue;
    }
    if (h.vr[0] == 'S' && h.vr[1] == 'Q') {
      if (sequenceEnds.size() >= kMaxSequenceDepth) break;
      sequenceEnds.push_back(h.valueStart + h.length);
      cur = h.valueStart;
      continue;
    }
    cur = h.valueStart + h.length;
  }

  if (set.pixelOffset < 0 && set.samplesPerPixel > 0 && set.bitsStored > 0 && set.rows > 0 && set.columns > 0 &&
      r.n >= 21) {
    // The walk lost its way: the pixel-data tag is searched for.
    const UInt8 tag[4] = {UInt8(big ? 0x7F : 0xE0), UInt8(big ? 0xE0 : 0x7F), UInt8(big ? 0x00 : 0x10),
                          UInt8(big ? 0x10 : 0x00)};
    for (SInt64 at = 0; at <= r.n - 21; ++at) {
      if (std::memcmp(r.p + at, tag, 4) != 0) continue;
      const Header h = readHeader(r, at, explicitVR, guessed, big, false);
      if (h.length == -2) break;
      set.pixelOffset = h.valueStart;
      set.pixelLength = h.length < 0 ? -1 : SInt64(set.bitsAllocated / 8) * set.columns * set.rows;
      set.pixelsBySearch = true;
      break;
    }
  }
  return set;
}

const std::vector<DICOMTransferSyntax>& dicomTransferSyntaxes() {
  static const std::vector<DICOMTransferSyntax> table = {
      {"1.2.840.10008.1.2", DICOMEncoding::ImplicitLittle, DICOMCompression::None},
      {"1.2.840.10008.1.2.1", DICOMEncoding::ExplicitLittle, DICOMCompression::None},
      {"1.2.840.10008.1.2.2", DICOMEncoding::ExplicitBig, DICOMCompression::None},
      {"1.2.840.10008.1.2.1.99", DICOMEncoding::Deflated, DICOMCompression::None},
      {"1.2.840.10008.1.2.4.50", DICOMEncoding::ExplicitLittle, DICOMCompression::JPEG},
      {"1.2.840.10008.1.2.4.51", DICOMEncoding::ExplicitLittle, DICOMCompression::JPEG},
      {"1.2.840.10008.1.2.4.57", DICOMEncoding::ExplicitLittle, DICOMCompression::JPEGLossless},
      {"1.2.840.10008.1.2.4.70", DICOMEncoding::ExplicitLittle, DICOMCompression::JPEGLossless},
      {"1.2.840.10008.1.2.4.80", DICOMEncoding::ExplicitLittle, DICOMCompression::JPEGLS},
      {"1.2.840.10008.1.2.4.81", DICOMEncoding::ExplicitLittle, DICOMCompression::JPEGLS},
      {"1.2.840.10008.1.2.4.90", DICOMEncoding::ExplicitLittle, DICOMCompression::JPEG2000},
      {"1.2.840.10008.1.2.4.91", DICOMEncoding::ExplicitLittle, DICOMCompression::JPEG2000},
      {"1.2.840.10008.1.2.5", DICOMEncoding::ExplicitLittle, DICOMCompression::RLE},
      {"1.2.840.113619.5.2", DICOMEncoding::ImplicitLittleBigPixels, DICOMCompression::None},
  };
  return table;
}

}  // namespace od
