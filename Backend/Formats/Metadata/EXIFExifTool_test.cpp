// The parser against ExifTool: blocks that ExifTool wrote (both byte orders, GPS,
// Interoperability and thumbnail directories) and a hand-built Canon maker note that it
// decodes. Every entry we keep must equal ExifTool's reading of the same tag, and every
// tag ExifTool lists in those directories must be in the record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/EXIFTestBlocks.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Block;
using test::Parsed;

/// One tag of `exiftool -j -n -G1 -a -D`: its group, numeric id and value as text.
struct OracleTag {
  std::string group, name, value;
  // Decimal tag number; -1 until an id line has been read and for ids that ExifTool prints as
  // quoted text.
  long id;
};

// On entry *pos must stand on the opening quote. On return it stands on the closing one, or at the
// end of the string if none follows, so the caller can go on searching from there.
std::string unescapeJSONString(const std::string& s, std::size_t* pos) {
  std::string out;
  for (++*pos; *pos < s.size() && s[*pos] != '"'; ++*pos) {
    char c = s[*pos];
    if (c == '\\' && *pos + 1 < s.size()) {
      c = s[++*pos];
      if (c == 'n') c = '\n';
      else if (c == 't') c = '\t';
      else if (c == 'u' && *pos + 4 < s.size()) {
        c = char(std::strtol(s.substr(*pos + 1, 4).c_str(), nullptr, 16));
        *pos += 4;
      }
    }
    // Escapes without a case of their own, such as \" and \\, arrive here as the bare character.
    out += c;
  }
  return out;
}

/// ExifTool prints one field per line: `"Group:Name": {`, `"id": 271,`, `"val": ...`.
std::vector<OracleTag> readExifToolJSON(const std::string& json) {
  // The parser works line by line and keeps one tag in progress: an object line starts it, the id
  // line numbers it and the val line stores it. The id therefore has to precede the val.
  std::vector<OracleTag> tags;
  std::istringstream in(json);
  std::string line;
  OracleTag current{};
  bool numericId = false;
  while (std::getline(in, line)) {
    const std::size_t start = line.find_first_not_of(' ');
    // Brackets, closing braces and blank lines carry no key and are passed over.
    if (start == std::string::npos || line[start] != '"') continue;
    std::size_t pos = start;
    const std::string key = unescapeJSONString(line, &pos);
    // The search starts at the key's closing quote, so the colon inside a key like "IFD0:Make" is
    // not taken for the separator.
    const std::string rest = line.substr(line.find(':', pos) + 1);
    if (key == "id") {
      // A quoted id can't be matched with a TIFF tag number; clearing the flag keeps that tag out
      // of the result.
      numericId = rest.find('"') == std::string::npos;
      current.id = numericId ? std::strtol(rest.c_str(), nullptr, 10) : -1;
    } else if (key == "val") {
      std::size_t v = rest.find_first_not_of(' ');
      // An unquoted value loses its leading blanks and trailing comma: from " 72," the start is 1
      // and the last kept position 2, which leaves "72".
      current.value = rest[v] == '"' ? unescapeJSONString(rest, &v) : rest.substr(v, rest.find_last_not_of(", ") - v + 1);
      if (numericId) tags.push_back(current);
    } else if (rest.find('{') != std::string::npos) {
      const std::size_t colon = key.find(':');
      current = OracleTag{key.substr(0, colon), key.substr(colon + 1), "", -1};
      // Without this reset a tag lacking an id line would be stored on the strength of the
      // previous tag's id.
      numericId = false;
    }
  }
  return tags;
}

// Apart from 0 and 1, the section numbers are the tags whose entries lead to those directories. A
// section not listed gets "?", and that name then shows up in the failure message.
const char* groupOf(UInt16 section) {
  switch (section) {
    case 0: return "IFD0";
    case 1: return "IFD1";
    case 34665: return "ExifIFD";
    case 34853: return "GPS";
    case 40965: return "InteropIFD";
    case 37500: return "Canon";
    default: return "?";
  }
}

/// The numbers of an entry as the record stores them (big-endian numbers in data blocks,
/// types 8, 11, 12 in the file's order).
std::vector<double> numbersOf(const EXIFRec& e, bool intel) {
  std::vector<UInt8> raw;
  if (e.data) raw.assign(e.data, e.data + e.dataLength);
  // readEntry packs the field's first byte into the low bits for the one-byte types in either byte
  // order, so unpacking starts at the low end and needs no order flag.
  const auto inlineBytes = [&](int n) {
    for (int i = 0; i < n; ++i) raw.push_back(UInt8(e.value >> (8 * i)));
  };
  std::vector<double> out;
  const auto u16 = [&](std::size_t i, bool le) {
    return double(le ? raw[i] | raw[i + 1] << 8 : raw[i] << 8 | raw[i + 1]);
  };
  // Big-endian for both kinds of block, because the parser swaps 32-bit data blocks of
  // little-endian files when it reads them.
  const auto u32 = [&](std::size_t i) {
    return double(UInt32(raw[i]) << 24 | UInt32(raw[i + 1]) << 16 | UInt32(raw[i + 2]) << 8 | raw[i + 3]);
  };
  switch (e.type) {
    case 1: case 6: case 7:
      if (!e.data) inlineBytes(int(e.count));
      for (UInt64 i = 0; i < e.count; ++i) out.push_back(e.type == 6 ? double(SInt8(raw[i])) : double(raw[i]));
      break;
    case 3: case 8:
      // readEntry has already decoded a lone unsigned short to its number. A lone signed short is
      // stored as the whole 32-bit field and takes the path below.
      if (e.count == 1 && e.type == 3) return {double(e.value)};
      // Two shorts 16 and 32 in a little-endian file are the bytes 10 00 20 00, stored as
      // 0x00200010; taking the low byte first restores them. In a big-endian file they are stored
      // as 0x00100020 and the high byte comes first.
      if (!e.data) {  // the field as one 32-bit number in the block's order: back to its bytes
        for (int i = 0; i < 4; ++i) raw.push_back(UInt8(e.value >> (8 * (intel ? i : 3 - i))));
        for (UInt64 i = 0; i < e.count; ++i) out.push_back(u16(2 * i, intel));
      } else {
        for (UInt64 i = 0; i < e.count; ++i) out.push_back(u16(2 * i, e.type == 8 && intel));
      }
      // The helper yields unsigned numbers, so 65535 has to become -1 here.
      if (e.type == 8)
        for (double& v : out) v = double(SInt16(UInt16(v)));
      break;
    case 4: case 9:
      // One number is inline, also when a thumbnail or strip hangs at the entry.
      if (!e.data || e.count == 1) return {e.type == 9 ? double(SInt32(e.value)) : double(UInt32(e.value))};
      for (UInt64 i = 0; i < e.count; ++i)
        out.push_back(e.type == 9 ? double(SInt32(UInt32(u32(4 * i)))) : u32(4 * i));
      break;
    case 5: case 10:
      // A rational takes eight bytes and so never fits the inline field; without a data block the
      // list stays empty and can't equal a printed number.
      for (UInt64 i = 0; e.data && i < e.count; ++i) {
        double n = u32(8 * i), d = u32(8 * i + 4);
        // Both halves were read unsigned: a numerator of 4294967263 turns into -33, which over 100
        // gives -0.33.
        if (e.type == 10) n = double(SInt32(UInt32(n))), d = double(SInt32(UInt32(d)));
        out.push_back(n / d);
      }
      break;
    default:
      break;
  }
  return out;
}

// Texts of up to four bytes sit in the value, first byte lowest. The result is cut at the first
// NUL and loses trailing blanks; if nothing but blanks is left, npos + 1 wraps to 0 and the text
// is empty.
std::string textOf(const EXIFRec& e) {
  std::string s;
  if (e.data) s.assign(reinterpret_cast<const char*>(e.data), e.dataLength);
  else
    for (UInt64 i = 0; i < e.count && i < 4; ++i) s += char(e.value >> (8 * i));
  s = s.substr(0, s.find('\0'));
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Succeeds when each blank-separated token is a number to its last character: "24 70 2.8 2.8"
// gives four, while "2011:05:06" fails at its first colon. Empty text fails too.
bool parseNumbers(const std::string& text, std::vector<double>* out) {
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (*end) return false;
    out->push_back(v);
  }
  return !out->empty();
}

bool sameNumbers(const std::vector<double>& ours, const std::vector<double>& theirs) {
  if (ours.size() != theirs.size()) return false;
  for (std::size_t i = 0; i < ours.size(); ++i)
    if (std::fabs(ours[i] - theirs[i]) > 1e-6 * std::max(1.0, std::fabs(theirs[i]))) return false;
  return true;
}

/// Our entry seen as ExifTool prints it with -n.
bool entryEquals(const EXIFRec& e, bool intel, const std::string& oracle) {
  // ASCII entries are settled as text, so a string made of digits is not compared as a number.
  if (e.type == 2) return textOf(e) == oracle;
  std::vector<double> theirs;
  const bool numeric = parseNumbers(oracle, &theirs);
  // For a latitude of 48, 51 and 23.76 the step below gives 48 + 0.85 + 0.0066 = 48.8566.
  std::vector<double> ours = numbersOf(e, intel);
  // GPS coordinates come out of ExifTool as decimal degrees.
  if (e.section == 34853 && (e.tag == 2 || e.tag == 4) && ours.size() == 3)
    ours = {ours[0] + ours[1] / 60 + ours[2] / 3600};
  if (numeric && sameNumbers(ours, theirs)) return true;
  // A version "0232" gives the four byte values 48, 50, 51, 50 against the single number 232, so
  // the numeric test fails and the text decides.
  return e.type == 7 && textOf(e) == oracle;  // versions and other undefined texts
}

// ExifTool follows these entries instead of listing them as tags, so the comparison has to leave
// them out.
bool isPointer(UInt16 tag) { return tag == 34665 || tag == 34853 || tag == 40965 || tag == 37500; }

/// Compares the record with ExifTool's reading of the same block, in both directions
/// (ExifTool's tags limited to the groups of `sections`).
/// Entries the parser derives (an ISO speed from the maker note) are not in the block.
void expectRecordMatchesExifTool(const Parsed& p, const std::string& blockPath, const std::vector<UInt16>& sections,
                                 const std::string& label, const EXIFRec* derived = nullptr) {
  bool ok = false;
  const std::string json = test::captureCommand("exiftool -j -n -G1 -a -D '" + blockPath + "'", &ok);
  // A failed assertion leaves this helper but not the test that called it.
  ASSERT_TRUE(ok) << label;
  const std::vector<OracleTag> oracle = readExifToolJSON(json);
  const bool intel = p.r->isIntel != 0;
  for (SInt64 i = 0; i < p.r->entryCount; ++i) {
    const EXIFRec& e = p.r->entries[i];
    // The derived entry is recognised by its address, so the caller must pass a pointer into this
    // record's own entries. In the maker-note section the same tag numbers would be ordinary tags
    // and are still compared.
    if ((isPointer(e.tag) && e.section != 37500) || &e == derived) continue;
    // ExifTool unfolds Canon's camera-settings and shot-info arrays into their fields.
    if (e.section == 37500 && (e.tag == 1 || e.tag == 4)) continue;
    bool found = false, equal = false;
    std::string seen;
    for (const OracleTag& t : oracle) {
      if (t.group != groupOf(e.section) || t.id != e.tag) continue;
      found = true;
      seen += t.value + "; ";
      // With -a a tag can be listed more than once in a group; one equal reading is enough, and
      // all of them go into the message.
      equal = equal || entryEquals(e, intel, t.value);
    }
    EXPECT_TRUE(found) << label << ": " << groupOf(e.section) << " " << e.tag << " missing in ExifTool's output";
    // An entry that was not found has already failed above and is not reported a second time.
    EXPECT_TRUE(!found || equal) << label << ": " << groupOf(e.section) << " " << e.tag << " differs from " << seen;
  }
  // The way back checks presence alone, as the values were compared above. Canon is left out
  // because the fields ExifTool unfolds have no entries of their own in the record.
  for (const OracleTag& t : oracle) {
    for (UInt16 s : sections) {
      if (t.group != groupOf(s) || s == 37500) continue;
      EXPECT_TRUE(p.find(s, UInt16(t.id)) != nullptr) << label << ": " << t.group << ":" << t.name << " not parsed";
    }
  }
}

TEST(EXIFParserAgainstExifTool, BlocksWrittenByExifTool) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "exiftool and ImageMagick");
  test::ScratchFolder dir;
  ASSERT_TRUE(test::runCommand("convert -size 16x12 xc:blue '" + dir.file("thumb.jpg") + "'"));
  struct Case {
    const char* order;
    const char* tags;
  } cases[] = {
      {"Little-endian",
       "-Make=Canon '-Model=Canon EOS 5D' -Software=abc -Orientation#=6 -XResolution=72 -YResolution=72 "
       "-ResolutionUnit=2 '-DateTimeOriginal=2011:05:06 12:34:56' -SubSecTimeOriginal=12 -ExposureTime=1/125 "
       "-FNumber=2.8 -ISO=400 -ExposureCompensation=-0.33 -FocalLength=35 '-LensInfo=24 70 2.8 2.8' "
       "-GPSLatitude=48.8566 -GPSLatitudeRef=N -GPSLongitude=2.3522 -GPSLongitudeRef=W -GPSAltitude=35.5 "
       "-GPSAltitudeRef=0 -InteropIndex=R98"},
      {"Big-endian",
       "'-Make=NIKON CORPORATION' '-Artist=Some Body' '-ImageDescription=A description longer than four' "
       "-Orientation#=1 -ExposureProgram=2 -MeteringMode=5 -ExifImageWidth=64 -ExifImageHeight=48 "
       "'-DateTimeDigitized=2020:02:29 23:59:59' -GPSLatitude=10.5 -GPSLatitudeRef=S -GPSLongitude=120.25 "
       "-GPSLongitudeRef=E -InteropIndex=THM"},
  };
  for (const Case& c : cases) {
    const std::string jpeg = dir.file(std::string(c.order) + ".jpg");
    const std::string block = dir.file(std::string(c.order) + ".exif");
    ASSERT_TRUE(test::runCommand("convert -size 64x48 xc:red '" + jpeg + "'"));
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -ExifByteOrder=" + std::string(c.order) + " " +
                                 c.tags + " '-ThumbnailImage<=" + dir.file("thumb.jpg") + "' '" + jpeg + "'"));
    bool ok = false;
    const std::string exif = test::captureCommand("exiftool -b -EXIF '" + jpeg + "'", &ok);
    ASSERT_TRUE(ok) << c.order;
    const std::vector<UInt8> bytes(exif.begin(), exif.end());
    // ExifTool later reads this file, which holds the same bytes the parser gets, so offsets such
    // as the thumbnail's agree.
    ASSERT_TRUE(test::writeFileBytes(block, bytes));
    const std::string thumbnail = test::captureCommand("exiftool -b -ThumbnailImage '" + jpeg + "'", &ok);
    ASSERT_TRUE(ok && !thumbnail.empty()) << c.order;
    Parsed p(bytes);
    ASSERT_NE(p.r, nullptr) << c.order;
    // These minimum counts keep the comparison from passing on directories that were never walked.
    EXPECT_GT(p.sectionCount(34853), 4) << c.order;
    EXPECT_GT(p.sectionCount(40965), 1) << c.order;
    expectRecordMatchesExifTool(p, block, {0, 1, 34665, 34853, 40965}, c.order);
    // The record comparison sees just the offset in entry 513; the picture bytes the parser
    // attached to it are checked here.
    EXPECT_EQ(p.data(1, 513), thumbnail) << c.order;
  }
}

TEST(EXIFParserAgainstExifTool, CanonMakerNote) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  test::ScratchFolder dir;
  for (bool le : {true, false}) {
    Block b(le, 1024);
    b.dir(8, {{271, 2, 6, 200}, {272, 2, 16, 220}, {34665, 4, 1, 300}});
    b.text(200, "Canon");
    b.text(220, "Canon EOS 300D");
    // The maker note declares 90 bytes from 400, yet its values lie from 600 on: their offsets
    // count from the start of the block, as walkDirectory reads them.
    b.dir(300, {{33437, 5, 1, 380}, {37500, 7, 90, 400}});
    b.put32(380, 28);
    b.put32(384, 10);
    // The last value has its top bit set, so readEntry stores it sign-extended; the comparison
    // must cut it back to 32 bits to get 2147484016.
    b.dir(400, {{1, 3, 20, 600}, {6, 2, 18, 660}, {7, 2, 12, 680}, {0x0C, 4, 1, 1234567}, {0x10, 4, 1, 0x80000170}});
    // Index 16 is the seventeenth number, at byte 32 of the data, where canonISO looks; its code
    // 18 stands for ISO 200.
    for (int i = 0; i < 20; ++i) b.put16(600 + 2 * i, UInt16(i == 16 ? 18 : i));
    b.text(660, "IMG:EOS 300D JPEG");
    // The text fills its 12 declared bytes without a NUL, so reading it must stop at the count.
    b.text(680, "Firmware 1.1");
    const std::string path = dir.file(le ? "canon-ii.exif" : "canon-mm.exif");
    ASSERT_TRUE(test::writeFileBytes(path, b.bytes));
    Parsed p(b.bytes);
    ASSERT_EQ(p.sectionCount(37500), 5) << le;
    // The block holds no ISO entry. The parser appends one to the Exif section, where it met the
    // maker note, and the comparison below is told to skip it.
    ASSERT_NE(p.find(34665, 34855), nullptr);
    EXPECT_EQ(p.find(34665, 34855)->value, 200u) << le;
    expectRecordMatchesExifTool(p, path, {0, 34665, 37500}, le ? "Canon II" : "Canon MM", p.find(34665, 34855));
  }
}

}  // namespace
}  // namespace od
