#include "Backend/Formats/Intake/FormatDetection.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unordered_map>

#include "Backend/Formats/Intake/FormatRefusals.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ImportQuestions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {
namespace {

constexpr ProbeRow kChain[] = {
#define OD_PROBE(row, reader, loadIndex, format) {row, #reader, loadIndex, format},
#define OD_FALLBACK(row, reader, loadIndex, format)
#include "Backend/Formats/Intake/ProbeChain.def"
#undef OD_PROBE
#undef OD_FALLBACK
};
constexpr ProbeRow kFallbacks[] = {
#define OD_PROBE(row, reader, loadIndex, format)
#define OD_FALLBACK(row, reader, loadIndex, format) {row, #reader, loadIndex, format},
#include "Backend/Formats/Intake/ProbeChain.def"
#undef OD_PROBE
#undef OD_FALLBACK
};
constexpr int kChainRows = int(std::size(kChain));
static_assert(kChainRows == 220, "the chain has 220 rows");
constexpr bool rowsInOrder() {
  for (int i = 0; i < kChainRows; ++i)
    if (kChain[i].row != i + 1) return false;
  return true;
}
static_assert(rowsInOrder(), "chain rows are listed in order");

std::array<std::atomic<ProbeReader>, kChainRows + 1> gReaders{};
std::array<std::atomic<ProbeReader>, 8> gFallbackReaders{};
std::atomic<ProbeReader> gEmbeddedJPEGReader{nullptr};

// ---- The view of the data that the cheap tests use -----------------------------------

struct Bytes {
  const UInt8* p;
  std::uint64_t n;
  std::string ext;  // upper case
  OSType type;
  bool has(std::uint64_t at, std::string_view s) const {
    return at + s.size() <= n && std::memcmp(p + at, s.data(), s.size()) == 0;
  }
  bool starts(std::string_view s) const { return has(0, s); }
  std::uint32_t be16(std::uint64_t at) const { return at + 2 <= n ? std::uint32_t(p[at] << 8 | p[at + 1]) : 0; }
  std::uint32_t le16(std::uint64_t at) const { return at + 2 <= n ? std::uint32_t(p[at + 1] << 8 | p[at]) : 0; }
  std::uint32_t be32(std::uint64_t at) const { return at + 4 <= n ? be16(at) << 16 | be16(at + 2) : 0; }
  std::uint32_t le32(std::uint64_t at) const { return at + 4 <= n ? le16(at + 2) << 16 | le16(at) : 0; }
  bool extIs(std::initializer_list<const char*> list) const {
    for (const char* e : list)
      if (ext == e) return true;
    return false;
  }
  /// Whether s starts within the first `window` bytes (and lies wholly in the data).
  bool findWithin(std::string_view s, std::uint64_t window) const {
    if (s.empty() || window == 0) return false;
    const std::uint64_t span = std::min<std::uint64_t>(n, window - 1 + s.size());
    return span >= s.size() && ::memmem(p, std::size_t(span), s.data(), s.size()) != nullptr;
  }
};

bool passesGate(int row, const Bytes& b);

/// Whether the row's gate takes the file for its format by its bytes alone: it passes
/// the data without its name and type, and does not pass an empty file (a row whose
/// gate tests nothing, or only the name, recognises nothing).
bool recognisedBySignature(int row, const Bytes& b) {
  Bytes bare{b.p, b.n, std::string(), 0};
  static const UInt8 kNothing[1] = {0};
  const Bytes empty{kNothing, 0, std::string(), 0};
  return passesGate(row, bare) && !passesGate(row, empty);
}

/// A reader's function name as the format's name: "readSGIImage" gives "SGI".
std::string formatNameOfReader(const char* reader) {
  std::string name = reader ? reader : "";
  if (name.rfind("read", 0) == 0) name.erase(0, 4);
  for (const char* tail : {"ImageRequest", "Image", "FileRequest", "File", "Request"}) {
    const std::string t = tail;
    if (name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0) {
      name.erase(name.size() - t.size());
      break;
    }
  }
  return name;
}

// The signature test a row states, run before its reader; rows not listed here are
// left wholly to their reader. True lets the reader look at the file.
bool passesGate(int row, const Bytes& b) {
  switch (row) {
    case 1: return b.type == FOUR_CHAR_CODE("PBB+");
    case 2: return b.extIs({"PCD"});
    case 3: return b.starts("\x89PNG\r\n\x1A\n") || b.starts("\x8BJNG\r\n\x1A\n");
    case 4: return b.n > 256 && b.starts("FSPA") && b.has(128, "BM");
    case 5: return b.starts("FSPA") && b.n > 4 + 1024;
    case 6: return b.starts("msid");
    case 7: return b.extIs({"FXM"}) && b.n > 4 && b.p[0] == 11 && b.p[1] == 0x23 && b.p[2] == 0xC8 &&
                   b.le16(3) >= 1 && b.le16(3) <= 3999;
    case 8: return b.starts("GIF87a") || b.starts("GIF89a");
    case 9: return b.starts("GIF87a") || b.starts("GIF89a") || b.starts("JIF99a");
    case 10: return b.extIs({"FAX", "FAXVRHUF", "G3"}) && !b.starts("II") && !b.starts("MM");
    case 12: return b.starts("UEDY") && b.has(8, "HARD");
    case 13: return b.extIs({"IBL", "QTL"});
    // A screen cut short is still the screen's (not some other format's that fits its
    // length), but for a PCX file under the name.
    case 14: return b.extIs({"SCR"}) && b.n >= 1 && b.n <= 6912 && (b.n == 6912 || (b.p[0] != 0x0A && b.p[0] != 0xCD));
    case 15: return b.starts("LBLSIZE");
    case 16: return b.extIs({"PTG"});
    case 17: return b.extIs({"AAI"});
    case 18: return b.extIs({"RAW"});
    case 19: return b.extIs({"RGB"}) && b.n > 8 && b.n == 8 + 2ull * b.le16(4) * b.le16(6);
    case 20: return b.extIs({"CPBITMAP"});
    case 22: return b.extIs({"ITHMB"}) && b.n >= 691200;
    case 23: return b.starts("BLP2") || b.starts("BLP1");
    case 24: return b.starts("[Raw data]");
    case 26: return b.extIs({"DDS", "TEX"});
    case 27: return b.extIs({"ACE"});
    case 28: return b.extIs({"HDR"}) && b.le32(0) == b.n;
    case 29: return b.extIs({"SPE"}) && b.n > 4099;
    case 30: return b.extIs({"HDR"});
    case 31: return b.extIs({"EXR"});
    case 32: return b.extIs({"IMQ", "IMG", "IBG", "PDS3"});
    case 33: return b.extIs({"WDP", "HDP", "JXR"});
    case 34: {
      if (b.extIs({"RW2"})) return false;
      std::uint64_t base = b.n >= 257 && b.has(32, "TIFF8BIM") ? 84 : 0;
      bool le = b.has(base, "II"), be = b.has(base, "MM");
      if (!le && !be) return false;
      // BigTIFF: version 43, offsets of 8 bytes, the first directory's after them.
      const std::uint32_t version = le ? b.le32(base) >> 16 : b.be32(base) & 0xFFFF;
      if (version == 43 && b.n >= base + 16)
        return (le ? b.le32(base + 4) : b.be32(base + 4)) == (le ? 8u : 0x00080000u);
      std::uint32_t first = le ? b.le32(base + 4) : b.be32(base + 4);
      return first >= 8 && first < b.n - base;
    }
    case 35: return b.starts("8BPS");
    case 36: return b.extIs({"SKP"}) && b.findWithin("\x89PNG", 4096);
    case 39: return b.extIs({"EMZ"});
    case 40: return b.extIs({"EMF"});
    // Placeable metafiles by their key; plain WMF and EMF files by their extension.
    case 41: return b.le32(0) == 0x9AC6CDD7 || b.extIs({"WMF", "EMF"});
    case 42: return b.be32(0) == 0x5380F634;
    // MBM files by their UIDs, or by their extension where the second UID is another.
    case 43: return (b.le32(4) == 0x10000042 && b.le32(8) == 0 && b.n >= 12) || b.extIs({"MBM"});
    case 44: return b.starts("#FIG");
    case 46: return b.type == FOUR_CHAR_CODE("MAXD") || b.extIs({"MAX"});
    case 47: return b.extIs({"MTF"}) && b.starts("MTF");
    case 48: return b.extIs({"PAGES"}) && b.starts("PK");
    case 50: return b.extIs({"SNAGPROJ"});
    case 51: return b.extIs({"IMG"});
    case 52: {
      if (b.n >= 3 && b.p[0] == 0xFF && b.p[1] == 0xD8 && b.p[2] == 0xFF) return true;
      return b.findWithin("\xFF\xD8\xFF", 200);
    }
    case 53: return b.starts("gimp xcf ") && (b.has(9, "file") || b.has(9, "v001") || b.has(9, "v002"));
    case 54: return b.extIs({"DJVU"});
    case 55: return b.extIs({"SVG"});
    case 56: return b.extIs({"JPX", "JP2", "JPF", "J2C", "J2K"});
    case 57: return b.be32(0) == 0x425047FB;
    case 58: return b.extIs({"JBG"});
    case 59: return b.extIs({"SWS"}) && b.n >= 1024 && b.p[439] == 16;
    case 60: return b.extIs({"YUV", "YUVS", "2VUY", "NV12", "YUV10"});
    case 62: return b.extIs({"MDC"});
    case 63: return b.extIs({"C4"});
    case 66: return b.be16(0) == 474 || b.extIs({"RGB"});
    case 67: return b.extIs({"MRC"});
    case 68: return b.be32(0) == 0x424DCB02;
    case 65: return b.extIs({"WBZ", "WBC"}) || b.type == FOUR_CHAR_CODE("WBZf");
    case 69: return b.extIs({"MHT"});
    case 70: return b.extIs({"PDN"}) && b.starts("PDN3");
    case 71: return b.starts("BM") || b.starts("BA");
    case 74: return b.extIs({"XPS"});
    case 75: return b.extIs({"HGT"});
    case 76: return b.starts("%PDF");
    case 77: return b.extIs({"WEBP"});
    case 78: return b.extIs({"ABR", "8BBR"}) && (b.be16(0) == 1 || b.be16(0) == 2 || b.be16(0) == 6);
    case 79: return b.starts("8BPT") && b.be16(4) == 1;
    case 80: return b.n >= 2 && b.p[0] == 0xCC && b.p[1] == 0xDD && b.extIs({"IM"});
    case 81: return b.starts("Paint Shop Pro Image File");
    case 82: return b.starts("BAYO");
    case 83: return b.starts("SDPX") || b.starts("XPDS") || b.starts("\x80\x2A\x5F\xD7");
    case 84: return b.starts("3df");
    case 87: return b.starts("icns") && b.be32(4) <= b.n;
    case 89: return b.extIs({"ZVI"});
    case 90: return b.extIs({"OTA", "OTB"});
    case 97:
      // What the IFF reader takes: the first "FORM" within 499 bytes, of a picture,
      // CD-I or animation type.
      for (std::uint64_t at = 0; at < 499 && at + 12 <= b.n; ++at)
        if (b.has(at, "FORM"))
          return b.has(at + 8, "ILBM") || b.has(at + 8, "PBM ") || b.has(at + 8, "ANIM") || b.has(at + 8, "IMAG");
      return false;
    case 98: return b.starts("FOR4") && b.has(8, "CIMG");
    case 99: {
      std::uint32_t m = b.le16(4);
      return m == 0xAF11 || m == 0xAF12 || m == 0xAF44;
    }
    case 100: return b.be16(0) == 5 && b.be32(2) >= 1 && b.be32(2) <= 2047;
    // The 411 reader and its files have "JPEG" at offset 30, behind a bitmap file header.
    case 101: return b.starts("BM") && b.has(30, "JPEG");
    case 102: return b.extIs({"RM"});
    case 103: return b.starts("pM85") || b.starts("pM86");
    case 104: return b.extIs({"RLA"});
    case 105: return b.starts("\x89HPI") && b.extIs({"HPI"});
    case 106: return b.extIs({"SNX"}) && b.findWithin("\xFF\xD8\xFF", 2048);
    case 109: return b.extIs({"FPF"});
    case 110: return b.extIs({"DV"});
    case 111: return b.starts("P422");
    case 113: return b.starts("Sfff");
    case 114: return b.extIs({"PCT"});
    case 115: return b.starts("B&W256") || b.be32(0) == 0x0F0F0001;  // ImageLab, Print-Technik
    case 116: return b.n > 100 && b.be32(0) == 0x59A66A95;
    case 118: return b.starts("KiSS") && b.extIs({"CEL"});
    case 119: return b.le16(0) == 0xFFFF && b.extIs({"GEM"});
    case 120: return b.starts("CALAMUSCVG");
    case 121: return b.extIs({"WPG"});
    case 122: return b.starts("DanM") || b.starts("LinS");
    case 123: return b.starts("AC4D");
    case 124: return b.extIs({"ECW"});
    case 125: return b.starts(std::string_view("\x37\x00\x00\x10\x6D\x00\x00\x10\x7D\x00\x00\x10\x9C\xF9\x08\x55", 16));
    case 127: return b.n >= 2 && b.p[0] == 0x52 && b.p[1] == 0xCC;
    case 128: return b.extIs({"IMQ"});
    case 129: return b.starts("srcdocid:");
    case 130: return b.starts("VIEW") || b.starts("WEIV");
    case 131: return b.extIs({"C", "M", "Y", "K", "PS", "EPS"}) || b.starts("%!PS-Adobe");
    case 132: return b.extIs({"PRN"}) && b.findWithin("%!PS-Adobe-3.0", 10240);
    case 133: return b.extIs({"CGM"});
    case 134: return b.findWithin("gimp_image = {", 1024);
    case 135: return b.starts("! XPM2") || (b.extIs({"XPM"}) && b.findWithin("/* XPM", 4096));
    case 137: return b.n == 3456;
    case 138: return b.n > 576 && b.n >= 3 && b.p[0] == 0x0B && b.p[1] == 0x34 && b.p[2] == 0x58;
    case 139: return b.be32(0) == 0xBABEEBEA;
    case 142: return b.starts("MAKI02  ");
    case 143: return b.n >= 6 && b.p[0] == 128 && b.has(1, "DSCIM");
    case 146: return b.starts(std::string_view("TMS\0", 4));
    case 148: return b.type == FOUR_CHAR_CODE("RFax") || b.type == FOUR_CHAR_CODE("SFAX");
    case 149: return b.type == FOUR_CHAR_CODE("RHUF");
    case 153: return b.n >= 2 && b.p[0] == 'P' && b.p[1] >= '1' && b.p[1] <= '6';
    case 154: return b.starts("P7");
    case 155: return b.starts("PF") || b.starts("Pf");
    case 158: return b.extIs({"ANI"}) && b.starts("RIFF") && b.has(8, "ACON");
    case 159:
      return b.le16(0) == 0 && (b.le16(2) == 1 || b.le16(2) == 2) && b.n >= kICOMinimumFileBytes &&
             b.extIs({"ICO", "CUR"});
    case 160: return b.be32(0) == 0x07204D4D;
    case 161: return b.extIs({"PWP"});
    case 162: return b.extIs({"SFW"}) || b.type == FOUR_CHAR_CODE("SFWI");
    case 163: return b.extIs({"BSB", "KAP"});
    case 164: return b.starts("Zeig's mir Colorbild");
    case 166: return b.starts("Draw");
    case 167: return b.starts(std::string_view("\x01\x00\x00\x00\x01\x00\x08\x00\x44\x00\x00\x00\x00\x0C\x7F\x09", 16));
    case 169: return b.starts("RIX3");
    case 170: return b.extIs({"FTS", "FIT", "FITS"});
    case 172: return b.le32(0) == 0x3ADE68B1;
    case 174:
      // The signature, one of the extensions, or an ACR-NEMA file whose first two
      // elements are in group 0008.
      return b.has(128, "DICM") || b.extIs({"DIC", "DCM", "ACR", "RVG", "OIB"}) ||
             (b.le16(0) == 0x0008 && b.le32(4) < b.n && b.le16(8 + std::uint64_t(b.le32(4))) == 0x0008);
    case 177: return b.extIs({"IXV"});
    case 180: return b.starts("ncaa");
    case 183: return b.extIs({"ART"});
    case 184: return b.starts("PIC") && b.n > 3 && b.p[3] == 220;
    case 185: return b.starts("\x1BP") || (b.n > 0 && b.p[0] == 0x90 && b.extIs({"SIX"}));
    case 187: return b.starts("FirstName");
    case 189: return b.extIs({"SMV", "DM3", "RSB"});
    case 191: return b.extIs({"CVP"});
    case 192: return b.extIs({"422"});
    case 193: return b.extIs({"WBM", "WBMP"});
    case 196: return b.be16(0) == 1 && b.extIs({"TCL"}) && b.n >= 512;
    case 197: return b.findWithin("X-Face:", 4096);
    case 198: return b.extIs({"D"}) && b.n == 8000;
    case 199: return b.extIs({"VPB"});
    case 200: return b.type == FOUR_CHAR_CODE("IPLI") || b.extIs({"IPL"});
    case 201: return b.type == FOUR_CHAR_CODE("DRWG") && b.starts("DRWG");
    case 202: return b.extIs({"QNT"}) && b.n == 829440;
    case 204: return b.n == 38400;
    case 206: return b.starts("VGS8");
    case 208: return b.n == 32128;
    case 210: return b.n == 32000;
    case 211: return b.n == 262144;
    case 212: return b.n > 0 && (b.p[0] == 1 || b.p[0] == 2) && b.extIs({"DL"});
    case 213: return b.extIs({"BLD"});
    case 217: return b.extIs({"HPP", "HPL", "HP2", "PLT", "HGL", "HPGL", "HPG"});
    case 218: return b.extIs({"TXT"});
    case 219: return b.extIs({"TXT", "ASC", "GRD"});
    default: return true;
  }
}

bool passesFallbackGate(int row, const Bytes& b) {
  switch (row) {
    case 1: {
      std::uint64_t kind = b.be16(0), w = b.be16(2), h = b.be16(4);
      if (b.n < 6 || w < 128 || h < 128) return false;
      return (kind == 1 && b.n == 512 + w * h) || (kind == 0 && b.n == 512 + 2 * w * h);
    }
    case 2: return b.extIs({"DAT"}) && b.n >= 124416 && b.n <= 124928;
    case 3: return b.extIs({"BUF"});
    // TRS-80: the raw length, or the header and packed forms its reader tells apart.
    case 4: return b.n >= 13;
    case 5: return b.n >= 4 && b.le16(0) >= 1 && b.le16(0) <= 2047 && b.le16(2) >= 1 && b.le16(2) <= 2047;
    case 6: return b.extIs({"VTP"});
    default: return true;
  }
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string extensionOf(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : upper(name.substr(dot + 1));
}

void numbered(DetectionRequest& r, SInt32 number) {
  if (r.context) reportNumberedMessage(*r.context, number, r.name, "", SInt16(r.reportMode));
}

int alertOnMain(const HostAlert& alert) {
  int answer = 0;
  hostServices().runOnMain([&] { answer = hostServices().alert(alert); });
  return answer;
}

std::string withName(std::string text, const std::string& name) {
  std::size_t at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

bool stopped(const DetectionRequest& r) { return r.stopFlag && *r.stopFlag; }

// The French manual goes into the documentation folder; an item of the same name
// there is kept (the manual takes a free name beside it), never deleted unasked.
bool moveManualToDocumentation(const FSRef* file) {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string base = data && data[0] == '/' ? data : std::string(home ? home : "") + "/.local/share";
  std::string folder = base + "/Ordalith/Documentation";
  std::string path;
  for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    mkdir(folder.substr(0, at).c_str(), 0755);
    if (at == std::string::npos) break;
  }
  FSRef folderRef{}, moved{};
  if (FSRefFromPOSIXPath(folder, &folderRef) != noErr) return false;
  OSErr e = FSMoveObject(file, &folderRef, &moved);
  if (e != dupFNErr) return e == noErr;
  std::string name = getNameStringOfFSRef(file);
  std::string free = makeUniqueFileNameInFolder(name, &folderRef);
  FSRef renamed{};
  if (renameFileWithName(file, free, &renamed) != noErr) return false;
  if (FSMoveObject(&renamed, &folderRef, &moved) == noErr) return true;
  renameFileWithName(&renamed, name, &moved);  // put the name back
  return false;
}

// The probes that only report: they never read, and the chain goes on after them.
void runNotice(int row, DetectionRequest& r, const Bytes& b) {
  switch (row) {
    case 11:
      refuseLDFImage(r.context, b.p, SInt64(b.n), r.name, r.reportMode);
      break;
    case 21:
      if (b.extIs({"FPX"}) && b.starts("\xD0\xCF\x11\xE0\xA1\xB1")) {
        HostAlert a;
        a.message = withName(
            "The file %@ seems to be stored in the patent protected FlashPix format. So, Ordalith will try to open the "
            "public JPEG content if available. We are not allowed to implement a decoder for the FlashPix encoded "
            "data.",
            r.name);
        a.informative = "The patent will end at the end of 2017. So, we maybe can add that support after that date.";
        a.buttons = {"OK"};
        alertOnMain(a);
      }
      break;
    case 64:
      rejectLWFImage(r.context, r.document, b.p, SInt64(b.n), r.name, r.reportMode);
      break;
  }
}

bool isNoticeRow(int row) { return row == 11 || row == 21 || row == 64; }

Bytes viewOf(const DetectionRequest& r) {
  Bytes b;
  b.p = r.data ? *r.data : nullptr;
  b.n = r.length && *r.length > 0 && b.p ? std::uint64_t(*r.length) : 0;
  b.ext = extensionOf(r.name);
  b.type = r.fileType;
  return b;
}

// The view again after a probe (which may move, replace or rename the data): the
// name's extension is parsed again only when the name changed, not before every row.
void refreshView(Bytes& b, std::string& viewedName, const DetectionRequest& r) {
  b.p = r.data ? *r.data : nullptr;
  b.n = r.length && *r.length > 0 && b.p ? std::uint64_t(*r.length) : 0;
  b.type = r.fileType;
  if (r.name != viewedName) {
    viewedName = r.name;
    b.ext = extensionOf(r.name);
  }
}

bool contextFlag(const DetectionRequest& r, SInt64 T_ParameterRec::*field, bool otherwise) {
  T_ParameterRec* p = r.context ? r.context->paramPtr() : nullptr;
  return p ? (p->*field) != 0 : otherwise;
}

}  // namespace

std::span<const ProbeRow> probeChainRows() { return kChain; }
std::span<const ProbeRow> fallbackProbeRows() { return kFallbacks; }

int probeRowForReader(std::string_view reader) {
  // The first row naming each reader: the core looks up some hundred readers at every
  // start, each of which would otherwise compare its name with every row.
  static const auto firstRows = [] {
    std::unordered_map<std::string_view, int> rows;
    for (const ProbeRow& row : kChain) rows.emplace(row.reader, row.row);
    return rows;
  }();
  const auto found = firstRows.find(reader);
  return found == firstRows.end() ? 0 : found->second;
}

void registerProbeReader(int row, ProbeReader reader) {
  if (row >= 1 && row <= kChainRows) gReaders[std::size_t(row)].store(reader);
}

void registerFallbackReader(int row, ProbeReader reader) {
  if (row >= 1 && row <= 7) gFallbackReaders[std::size_t(row)].store(reader);
}

void registerEmbeddedJPEGReader(ProbeReader reader) { gEmbeddedJPEGReader.store(reader); }

std::uint64_t findJPEGStart(const UInt8* bytes, std::uint64_t length) {
  if (!bytes || length <= 10240) return length;
  // memchr skips to each 0xFF (the scan runs over whole files nobody took); a start's
  // second and third bytes lie within the data, the bound being 10,240 before its end.
  const UInt8* const end = bytes + (length - 10240);
  for (const UInt8* at = bytes; at < end; ++at) {
    at = static_cast<const UInt8*>(std::memchr(at, 0xFF, std::size_t(end - at)));
    if (!at) break;
    if (at[1] == 0xD8 && at[2] == 0xFF) return std::uint64_t(at - bytes);
  }
  return length;
}

void clearProbeReaders() {
  for (auto& r : gReaders) r.store(nullptr);
  for (auto& r : gFallbackReaders) r.store(nullptr);
  gEmbeddedJPEGReader.store(nullptr);
}

std::string unreadFormatVersion(const UInt8* bytes, SInt64 length) {
  // GIMP names its file version after the signature: "file" (0), then "v001" on; the
  // reader takes 0 to 2 (GIMP 2.8 and earlier), GIMP 2.10 writes 3 and later.
  if (!bytes || length < 14 || std::memcmp(bytes, "gimp xcf v", 10) != 0) return std::string();
  int version = 0;
  for (int i = 10; i < 13; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return std::string();
    version = version * 10 + (bytes[i] - '0');
  }
  if (version <= 2) return std::string();
  return "a GIMP image of file version " + std::to_string(version) +
         ", which Ordalith does not read: it reads the versions 0 to 2 that GIMP 2.8 and earlier write "
         "(GIMP 2.10 and later write version 3 and above; export the picture from GIMP as PNG or TIFF)";
}

std::string damagedFormatBySignature(const UInt8* bytes, SInt64 length, bool* endsEarly, std::string_view fileName) {
  using namespace std::string_view_literals;
  if (endsEarly) *endsEarly = false;
  if (!bytes || length < 4) return std::string();
  const Bytes b{bytes, std::uint64_t(length), extensionOf(std::string(fileName)), 0};
  const std::uint64_t n = b.n;
  bool early = false;
  std::string format;
  const auto ends = [&](std::string_view tail) {
    return n >= tail.size() && std::memcmp(bytes + n - tail.size(), tail.data(), tail.size()) == 0;
  };
  if (b.starts("\x89PNG\r\n\x1A\n")) {
    format = "PNG", early = !ends("IEND\xAE\x42\x60\x82");
  } else if (b.starts("\xFF\xD8\xFF")) {
    format = "JPEG", early = !ends("\xFF\xD9");
  } else if (b.starts("GIF87a") || b.starts("GIF89a")) {
    format = "GIF", early = !ends(";");
  } else if (b.starts("RIFF") && b.has(8, "WEBP")) {
    format = "WebP", early = std::uint64_t(b.le32(4)) + 8 > n;
  } else if (b.starts("AT&TFORM")) {
    format = "DjVu", early = n < 12 || std::uint64_t(b.be32(8)) + 12 > n;
  } else if (b.starts("II*") || b.starts("MM\0*"sv)) {
    // A directory at the end of the file is the first thing a cut loses.
    const bool le = b.p[0] == 'I';
    format = "TIFF", early = n < 8 || (le ? b.le32(4) : b.be32(4)) >= n;
  } else if (b.starts("BM") && n >= 14 && b.le32(2) >= 26) {
    format = "BMP", early = b.le32(2) > n;
  } else if (b.starts("8BPS")) {
    format = "Photoshop";
  } else if (b.starts("\0\0\0\x0CjP  \r\n\x87\n"sv) || b.starts("\xFF\x4F\xFF\x51")) {
    format = "JPEG 2000", early = !ends("\xFF\xD9");
  } else if (b.starts("/* XPM */")) {
    format = "XPM", early = !b.findWithin("};", std::uint64_t(length));
  } else if (n >= 100 && b.be32(4) == 7 && b.be32(0) >= 100 && b.be32(0) <= 4096) {
    format = "XWD", early = true;
  } else if (n >= 526 && b.has(522, "\0\x11\x02\xFF"sv)) {
    format = "PICT", early = !b.has(n - 2, "\0\xFF"sv);
  } else if (b.starts("\x1BP") && b.findWithin("q", std::min<std::uint64_t>(n, 64))) {
    format = "SIXEL", early = true;
  } else if (b.le32(0) == 0x3ADE68B1) {
    format = "DCX", early = true;
  } else if ((b.starts("BLP1") || b.starts("BLP2")) && n >= 8) {
    // The first mipmap's offset and size (BLP1's tables 8 bytes further on): a file
    // that ends before it was cut.
    const std::uint64_t table = b.starts("BLP1") ? 28 : 20;
    format = "BLP", early = n < table + 68 || std::uint64_t(b.le32(table)) + b.le32(table + 64) > n;
  } else if (b.starts("icns") && n >= 8 && b.be32(4) >= 8) {
    // An icon family's length counts the whole file: a shorter one was cut.
    format = "icns", early = std::uint64_t(b.be32(4)) > n;
  } else if (b.starts("srcdocid:")) {
    // A CALS raster header is 2,048 bytes: the reader takes no shorter file.
    format = "CALS", early = n < 2048;
  } else if (b.starts("SIMPLE  =")) {
    // A FITS header of 2,880-byte blocks ends with its END card, which a cut loses first.
    format = "FITS", early = true;
  } else if (b.starts("FORM") && n >= 12 && (b.has(8, "ILBM") || b.has(8, "PBM "))) {
    format = "ILBM", early = std::uint64_t(b.be32(4)) + 8 > n;
  } else if (b.extIs({"WBMP", "WBM"}) && b.p[0] == 0 && b.p[1] == 0) {
    // Type 0 and a header without extensions: its reader takes every whole one.
    format = "WBMP", early = true;
  } else if (b.extIs({"MAC", "PNTG", "MPNT"}) && b.be32(0) <= 3) {
    // The version word of a MacPaint header: its reader takes every whole one.
    format = "MacPaint", early = true;
  }
  if (endsEarly) *endsEarly = early;
  return format;
}

bool refuseNonImageFile(DetectionRequest& r) {
  Bytes b = viewOf(r);
  std::string head = b.n > 3 ? std::string(reinterpret_cast<const char*>(b.p), 4) : std::string();
  const OSType t = r.fileType;
  auto typeIs = [&](std::initializer_list<OSType> codes) {
    for (OSType c : codes)
      if (t == c) return true;
    return false;
  };
  if (head == "SIT!") return numbered(r, 72), true;
  if (typeIs({FOUR_CHAR_CODE("dat5"), FOUR_CHAR_CODE("rohd"), FOUR_CHAR_CODE("VrkR"), FOUR_CHAR_CODE("XDOC"),
              FOUR_CHAR_CODE("CWGR")})) return numbered(r, 101), true;
  if (t == FOUR_CHAR_CODE("PACT")) return numbered(r, 72), true;
  if (b.ext == "AVI") return numbered(r, 101), true;
  if (b.ext == "EXE") return numbered(r, 114), true;
  if (b.ext == "DXF") return numbered(r, 159), true;
  if (b.ext == "IGS") return numbered(r, 160), true;
  if (b.ext == "VSD") return numbered(r, 254), true;
  if (b.ext == "RAR" && head == "Rar!") return numbered(r, 258), true;
  if (b.ext == "PJG" && head == "Phot") {
    if (r.context)
      reportMessageByMode(*r.context,
                          withName("The file \"%@\" contains an encrypted digital portrait (written by the Photo "
                                   "Assistent Software). So, we can't decode it.",
                                   r.name),
                          SInt16(r.reportMode));
    return true;
  }
  bool askable = r.reportMode != 1 && r.reportMode != 2 && r.reportMode != 4 && r.context && r.context->messageNormal;
  if (askable && upper(r.name) == "MANUAL_REFERENCE_FR.PDF") {
    HostAlert a;
    a.message = withName(
        "The file \"%@\" ist a French manual. Should it be moved to the standard manual location? So, you can access "
        "it later from the help menu of Ordalith.",
        r.name);
    a.buttons = {"Move Manual", "Open"};
    if (alertOnMain(a) == 0 && r.file && moveManualToDocumentation(r.file)) {
      if (r.stopFlag) *r.stopFlag = 1;
      return true;
    }
  }
  return false;
}

bool detectFormatAndRead(DetectionRequest& r, UInt8* embeddedJPEG, UInt8* stopFlagOut) {
  UInt8 stop = 0;
  r.stopFlag = &stop;
  if (r.name.empty() && r.file) r.name = getNameStringOfFSRef(r.file);
  const ProbeRow* declined = nullptr;  // a format recognised by its signature, not read
  auto finish = [&](bool result) {
    // A file whose signature names a format without a reader is declined by that name,
    // rather than left to be taken for a file of unknown format.
    if (!result && declined && r.context && !stopped(r))
      reportMessageByMode(*r.context,
                          "The file \"" + r.name + "\" is in the " + formatNameOfReader(declined->reader) +
                              " format, which Ordalith does not read.",
                          SInt16(r.reportMode));
    if (stopFlagOut) *stopFlagOut = stop;
    return result;
  };
  if (embeddedJPEG) *embeddedJPEG = 0;

  // 2. Refusals.
  if (refuseNonImageFile(r)) return finish(false);

  // 3. AOL ART files are named, and then offered to the chain all the same.
  Bytes b = viewOf(r);
  std::string viewedName = r.name;
  refuseARTImage(b.p, SInt64(b.n), r.name, r.reportMode);

  // 4. The chain.
  for (const ProbeRow& row : kChain) {
    refreshView(b, viewedName, r);
    if (row.row == 25 && !r.rawFallbackAllowed) continue;
    if (isNoticeRow(row.row)) {
      runNotice(row.row, r, b);
      continue;
    }
    ProbeReader reader = gReaders[std::size_t(row.row)].load();
    if (!reader && !declined && recognisedBySignature(row.row, b)) declined = &row;
    if (!reader || !passesGate(row.row, b)) continue;
    if (reader(r)) return finish(true);
    if (stopped(r)) return finish(false);
  }

  // 5. A JPEG stream inside a file nobody took.
  refreshView(b, viewedName, r);
  if (!r.preview && !stopped(r) && upper(r.name) != "THUMBS.DB" && !b.starts("RIFF") &&
      !b.extIs({"VSD", "QXD", "PDB", "DKO", "XPS", "ICO"}) && b.n > 10240) {
    ProbeReader jpeg = gEmbeddedJPEGReader.load();
    if (!jpeg) jpeg = gReaders[52].load();
    // The scan reads the whole file, so it runs only where a stream found would be read.
    const bool wanted = jpeg && (b.ext == "JPG" || contextFlag(r, &T_ParameterRec::tryToDecodeJPEGStream, false));
    const std::uint64_t found = wanted ? findJPEGStart(b.p, b.n) : b.n;
    if (found < b.n) {
      UInt8* inner = *r.data + found;
      SInt64 innerLength = *r.length - SInt64(found);
      DetectionRequest sub = r;
      sub.data = &inner;
      sub.length = &innerLength;
      sub.preview = false;
      if (jpeg(sub)) {
        if (embeddedJPEG) *embeddedJPEG = 1;
        return finish(true);
      }
      if (stopped(r)) return finish(false);
    }
  }

  // 6. Weakly identified formats.
  if (contextFlag(r, &T_ParameterRec::shouldDetectOnlyClearFormats, true)) return finish(false);
  for (const ProbeRow& row : kFallbacks) {
    refreshView(b, viewedName, r);
    ProbeReader reader = gFallbackReaders[std::size_t(row.row)].load();
    if (!reader || !passesFallbackGate(row.row, b)) continue;
    if (reader(r)) return finish(true);
    if (stopped(r)) return finish(false);
  }
  refreshView(b, viewedName, r);
  if (r.rawFallbackAllowed && !r.preview && b.extIs({"RAW", "RGB"})) {
    if (r.rawQuestionAsked && *r.rawQuestionAsked) return finish(false);
    if (r.rawQuestionAsked) *r.rawQuestionAsked = true;
    // Without an interface that shows the question the stored raw options apply.
    if (const auto& ask = importQuestions().rawImport) {
      const std::optional<std::int64_t> answer = ask(r.data ? *r.data : nullptr, r.length ? *r.length : 0);
      if (answer && *answer != 1) return finish(false);
    }
    ProbeReader raw = gFallbackReaders[7].load();
    return finish(raw && raw(r));
  }
  return finish(false);
}

}  // namespace od
