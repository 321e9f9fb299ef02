#include "Backend/Formats/Intake/FormatDetection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "tests/CoreContextSupport.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {
namespace {

// The row whose reader took the file; 0 when none did.
int gTakenBy = 0;

template <int Row>
bool takeFile(DetectionRequest&) {
  gTakenBy = Row;
  return true;
}
bool decline(DetectionRequest&) { return false; }
bool declineAndStop(DetectionRequest& r) {
  *r.stopFlag = 1;
  return false;
}
bool jpegAtStart(DetectionRequest& r) {
  gTakenBy = 52;
  return *r.length >= 3 && std::memcmp(*r.data, "\xFF\xD8\xFF", 3) == 0;
}

template <int... Rows>
void registerTakers(std::integer_sequence<int, Rows...>) {
  (registerProbeReader(Rows, &takeFile<Rows>), ...);
}

// The tests start the core first and then put stand-in readers in the chain, whose
// order they watch; a detection's context leaves them in place.
struct Detection {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeJobContext();
  std::vector<UInt8> bytes;
  UInt8* data = nullptr;
  SInt64 length = 0;
  UInt8 stop = 9, embedded = 9;
  std::shared_ptr<ODDocumentData> document;  // none unless a test gives one
  bool run(const std::string& name, std::vector<UInt8> content, int mode = 1, OSType type = 0) {
    bytes = std::move(content);
    data = bytes.data();
    length = SInt64(bytes.size());
    DetectionRequest r;
    r.context = context.get();
    r.document = document.get();
    r.data = &data;
    r.length = &length;
    r.name = name;
    r.fileType = type;
    r.reportMode = mode;
    gTakenBy = 0;
    context->messageStr.clear();
    return detectFormatAndRead(r, &embedded, &stop);
  }
};

std::vector<UInt8> withHead(std::string head, std::size_t size) {
  std::vector<UInt8> v(size, 0);
  std::memcpy(v.data(), head.data(), std::min(head.size(), size));
  return v;
}

TEST(FormatDetection, TheChainIsOneTableInOrder) {
  auto rows = probeChainRows();
  ASSERT_EQ(rows.size(), 220u);
  EXPECT_EQ(std::string(rows.front().reader), "readPictResourceFileImage");
  EXPECT_EQ(std::string(rows.front().format), "PBB+");
  EXPECT_EQ(std::string(rows.back().reader), "readASCIIChannelsImage");
  EXPECT_EQ(rows.back().loadIndex, 88);
  EXPECT_EQ(probeRowForReader("readPNGImage"), 3);
  EXPECT_EQ(probeRowForReader("readGIFFullImage"), 9);
  EXPECT_EQ(probeRowForReader("noSuchReader"), 0);
  EXPECT_EQ(fallbackProbeRows().size(), 6u);
  EXPECT_EQ(std::string(fallbackProbeRows()[3].format), "TR80");
}

TEST(FormatDetection, RefusesKnownNonImages) {
  struct Case {
    const char* name;
    const char* head;
    OSType type;
    const char* message;
  };
  const Case cases[] = {
      {"a.sit", "SIT!", 0, "Sorry, the file \"a.sit\" is a compressed archive. Ordalith can’t open it. Please decompress first."},
      {"a.dat", "abcd", FOUR_CHAR_CODE("XDOC"),
       "The file \"a.dat\" seems not to be a known picture file. Please select the correct filetype in the filter "
       "menu if this is a graphic file."},
      {"x.pact", "abcd", FOUR_CHAR_CODE("PACT"), "Sorry, the file \"x.pact\" is a compressed archive. Ordalith can’t open it. Please decompress first."},
      {"Clip.Avi", "\x89PNG", 0,
       "The file \"Clip.Avi\" seems not to be a known picture file. Please select the correct filetype in the filter "
       "menu if this is a graphic file."},
      {"setup.exe", "MZ..", 0, "Sorry, Ordalith can’t open ‘.EXE’ files. You have to execute them on a PC."},
      {"plan.dxf", "0\nSE", 0, "The file \"plan.dxf\" is a DXF file. Please use a CAD program to open and edit it."},
      {"part.igs", "    ", 0, "The file \"part.igs\" is an IGES file. Please use a CAD program to open and edit it."},
      {"chart.vsd", "\xD0\xCF\x11\xE0", 0,
       "Sorry, the file \"chart.vsd\" is in the VISIO format. Microsoft doesn't publish the file format details. So, "
       "Ordalith can’t open it."},
      {"a.rar", "Rar!", 0, "The file \"a.rar\" is a RAR-Archive. Simple decode with the RAR expander first."},
      {"a.pjg", "Phot", 0,
       "The file \"a.pjg\" contains an encrypted digital portrait (written by the Photo Assistent Software). So, we "
       "can't decode it."},
  };
  test::startCoreAsInstalled();
  clearProbeReaders();
  for (const Case& c : cases) {
    Detection d;
    EXPECT_FALSE(d.run(c.name, withHead(c.head, 64), 1, c.type)) << c.name;
    EXPECT_EQ(d.context->messageStr, c.message) << c.name;
    EXPECT_EQ(d.stop, 0) << c.name;
  }
  // Not refused: a "Rar!" file of another name, a RAR name without the signature.
  registerProbeReader(220, &takeFile<220>);
  for (const char* name : {"a.bin", "b.rar"}) {
    Detection d;
    EXPECT_TRUE(d.run(name, withHead(std::string(name) == "a.bin" ? "Rar!" : "none", 64))) << name;
    EXPECT_EQ(d.context->messageStr, "") << name;
  }
  clearProbeReaders();
}

TEST(FormatDetection, ProbesRunInChainOrder) {
  test::startCoreAsInstalled();
  clearProbeReaders();
  registerTakers(std::integer_sequence<int, 3, 8, 9, 14, 34, 35, 52, 71, 76, 153, 204, 220>{});
  std::vector<UInt8> tiff = withHead(std::string("II*\0\x08\0\0\0", 8), 64);
  struct Case {
    const char* name;
    std::vector<UInt8> data;
    int row;
  };
  const Case cases[] = {
      {"p.gif", withHead("\x89PNG\r\n\x1A\n", 64), 3},  // the PNG probe comes before both GIF probes
      {"a.gif", withHead("GIF89a", 64), 8},
      {"a.jif", withHead("JIF99a", 64), 9},
      {"a.scr", withHead("", 6912), 14},
      {"a.dat", withHead("", 6912), 220},  // a Sinclair screen only with its extension
      {"a.tif", tiff, 34},
      {"a.rw2", tiff, 220},  // never the TIFF reader
      {"a.psd", withHead("8BPS", 64), 35},
      {"a.jpg", withHead("\xFF\xD8\xFF\xE0", 64), 52},
      {"a.bmp", withHead("BM", 64), 71},
      {"a.pdf", withHead("%PDF-1.4", 64), 76},
      {"a.ppm", withHead("P6\n1 1\n255\n", 64), 153},
      {"any", withHead("", 38400), 204},
      {"notes.txt", withHead("hello", 64), 220},
  };
  for (const Case& c : cases) {
    Detection d;
    EXPECT_TRUE(d.run(c.name, c.data)) << c.name;
    EXPECT_EQ(gTakenBy, c.row) << c.name;
    EXPECT_EQ(d.embedded, 0) << c.name;
  }
  // A declining probe passes the file on; one that sets the stop flag ends the chain.
  registerProbeReader(8, &decline);
  Detection d;
  EXPECT_TRUE(d.run("a.gif", withHead("GIF89a", 64)));
  EXPECT_EQ(gTakenBy, 9);
  registerProbeReader(8, &declineAndStop);
  EXPECT_FALSE(d.run("a.gif", withHead("GIF89a", 64)));
  EXPECT_EQ(gTakenBy, 0);
  EXPECT_EQ(d.stop, 1);
  // A notice row reports and declines; the TIFF reader still reads the file.
  EXPECT_TRUE(d.run("scan.ldf", tiff));
  EXPECT_EQ(gTakenBy, 34);
  EXPECT_EQ(d.context->messageStr,
            "Sorry, LWF/LDF import is only supported in the Classic/PowerPC (not Universal Binary) version (file "
            "scan.ldf).");
  // With no reader at all nothing is read.
  clearProbeReaders();
  EXPECT_FALSE(d.run("a.gif", withHead("GIF89a", 64)));
  EXPECT_EQ(d.stop, 0);
}

// Signatures looked for within a window of the file's start: a start inside the window
// counts (the rest may lie past it), one at the window's end or cut by the data's end not.
TEST(FormatDetection, SignatureWindowsEndWhereTheirRowsSay) {
  test::startCoreAsInstalled();
  clearProbeReaders();
  registerTakers(std::integer_sequence<int, 52, 134, 197>{});
  struct Case {
    std::size_t size;
    std::size_t at;
    std::string_view put;
    int row;  // 0: nobody
  };
  const std::string_view face = "X-Face:", gimp = "gimp_image = {";
  const Case cases[] = {
      {4000, 199, std::string_view("\xFF\xD8\xFF", 3), 52},
      {4000, 200, std::string_view("\xFF\xD8\xFF", 3), 0},
      {4000, 1023, gimp, 134},
      {4000, 1024, gimp, 0},
      {5000, 4095, face, 197},
      {5000, 4096, face, 0},
      {4100, 4094, face, 0},  // cut by the end of the data
      {4100, 4093, face, 197},
  };
  for (const Case& c : cases) {
    std::vector<UInt8> v(c.size, 0x20);
    std::memcpy(v.data() + c.at, c.put.data(), std::min(c.put.size(), c.size - c.at));
    Detection d;
    EXPECT_EQ(d.run("a.bin", v), c.row != 0) << c.at << " " << c.put;
    EXPECT_EQ(gTakenBy, c.row) << c.at << " " << c.put;
  }
  clearProbeReaders();
}

// A probe may rename the file as it declines; the rows after it see the new extension.
bool renameToArt(DetectionRequest& r) {
  r.name = "picture.art";
  return false;
}

TEST(FormatDetection, RowsAfterARenameSeeTheNewExtension) {
  test::startCoreAsInstalled();
  clearProbeReaders();
  registerTakers(std::integer_sequence<int, 183>{});
  Detection d;
  EXPECT_FALSE(d.run("picture.pdf", withHead("%PDF-1.4", 64)));
  registerProbeReader(76, &renameToArt);
  EXPECT_TRUE(d.run("picture.pdf", withHead("%PDF-1.4", 64)));
  EXPECT_EQ(gTakenBy, 183);
  clearProbeReaders();
}

TEST(FormatDetection, EmbeddedJPEGOnlyInLargerFiles) {
  test::startCoreAsInstalled();
  clearProbeReaders();
  registerProbeReader(52, &jpegAtStart);
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t at;
    bool read;
  };
  const Case cases[] = {
      {"a.jpg", 20000, 5000, true},
      {"a.jpg", 10240, 300, false},   // 10,240 bytes or fewer: never searched
      {"a.jpg", 20000, 12000, false}, // not below length - 10240
      {"Thumbs.db", 20000, 5000, false},
      {"a.bin", 20000, 5000, false},  // neither JPG nor the stream preference
  };
  for (const Case& c : cases) {
    Detection d;
    d.context->paramPtr()->tryToDecodeJPEGStream = 0;
    std::vector<UInt8> v(c.size, 0x20);
    std::memcpy(v.data() + c.at, "\xFF\xD8\xFF\xE1", 4);
    EXPECT_EQ(d.run(c.name, v), c.read) << c.name << " " << c.size << " " << c.at;
    EXPECT_EQ(d.embedded, c.read ? 1 : 0) << c.name << " " << c.at;
  }
  clearProbeReaders();
}

// The start search over whole files: the first FF D8 FF below length - 10240 (its
// other two bytes may lie past that bound), through runs of 0xFF and near misses.
TEST(FormatDetection, JPEGStartSearchBounds) {
  struct Case {
    std::size_t size;
    std::vector<std::pair<std::size_t, std::string_view>> put;
    std::uint64_t found;  // the size: none
  };
  const std::string_view start("\xFF\xD8\xFF", 3);
  const Case cases[] = {
      {20000, {{0, start}}, 0},
      {20000, {{9759, start}}, 9759},                       // the last place searched
      {20000, {{9760, start}}, 20000},                      // at length - 10240: not searched
      {20000, {{100, "\xFF\xFF\xFF\xD8\xFF"}}, 102},       // a run of 0xFF before the start
      {20000, {{100, "\xFF\xD8\x00"}, {200, "\xFF\xD9\xFF"}, {300, start}}, 300},
      {20000, {{9758, "\xFF\xFF"}, {9760, "\xD8\xFF"}}, 9759},
      {20000, {{9759, "\xFF"}}, 20000},                     // 0xFF last, then no D8
      {10240, {{0, start}}, 10240},                         // too small to be searched
      {10241, {{0, start}}, 0},
  };
  for (const Case& c : cases) {
    std::vector<UInt8> v(c.size, 0x20);
    for (const auto& [at, bytes] : c.put) std::memcpy(v.data() + at, bytes.data(), bytes.size());
    EXPECT_EQ(findJPEGStart(v.data(), v.size()), c.found) << c.size << " " << c.put.front().first;
  }
  EXPECT_EQ(findJPEGStart(nullptr, 20000), 20000u);
}

TEST(FormatDetection, ArtAlertAndFallbacks) {
  test::startCoreAsInstalled();
  clearProbeReaders();
  test::AlertRecorder rec;
  registerFallbackReader(4, &takeFile<1004>);
  Detection d;
  d.context->paramPtr()->shouldDetectOnlyClearFormats = 1;
  EXPECT_FALSE(d.run("trs.bin", withHead("JG", 19200), 0));  // only clear formats: no TRS-80 guess
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(rec.alerts[0],
            "The document \"trs.bin\" is in ART format. This is a proprietary format of AOL. Therefore, I can’t "
            "import the file.");
  d.context->paramPtr()->shouldDetectOnlyClearFormats = 0;
  EXPECT_TRUE(d.run("trs.bin", withHead("JG", 19200), 1));  // no alert outside mode 0
  EXPECT_EQ(gTakenBy, 1004);
  EXPECT_EQ(rec.alerts.size(), 1u);
  clearProbeReaders();
}

// The question about an unknown RAW file is asked only where an interface shows it; the
// command line reads the file with the stored raw options.
TEST(FormatDetection, UnknownRawFilesAskOnlyWhereAHostAnswers) {
  test::startCoreAsInstalled();
  clearProbeReaders();
  registerFallbackReader(7, &takeFile<1007>);
  struct Case {
    bool host;
    int answer;
    bool read;
  } cases[] = {{false, 0, true}, {true, 0, false}, {true, 1, true}};
  for (const Case& c : cases) {
    std::optional<test::AlertRecorder> host;
    if (c.host) {
      host.emplace();
      host->dialogAnswer = c.answer;
    }
    std::shared_ptr<ODBPrivateContextManager> context = test::makeJobContext();
    context->paramPtr()->shouldDetectOnlyClearFormats = 0;
    std::vector<UInt8> bytes(4096, 'r');
    UInt8* data = bytes.data();
    SInt64 length = SInt64(bytes.size());
    bool asked = false;
    DetectionRequest r;
    r.context = context.get();
    r.data = &data;
    r.length = &length;
    r.name = "scan.raw";
    r.reportMode = 0;
    r.rawFallbackAllowed = true;
    r.rawQuestionAsked = &asked;
    gTakenBy = 0;
    UInt8 embedded = 0, stop = 0;
    EXPECT_EQ(detectFormatAndRead(r, &embedded, &stop), c.read) << c.host << c.answer;
    EXPECT_EQ(gTakenBy, c.read ? 1007 : 0);
    if (host) {
      EXPECT_EQ(host->dialogs, std::vector<std::string>{"rawImport:4096"});
    }
  }
  clearProbeReaders();
}

// ---- One fixture per row with a signature ---------------------------------------------------

// The rows whose whole test lies in their reader (no signature is checked in front of
// it): a stand-in reader there would take every file, so none is registered.
constexpr int kLeftToTheirReaders[] = {37,  38,  45,  49,  61,  72,  73,  85,  86,  88,  91,  92,  93,  94,
                                       95,  96,  107, 108, 112, 117, 126, 136, 140, 141, 144, 145, 147, 150,
                                       151, 152, 156, 157, 165, 168, 171, 173, 175, 176, 178, 179, 181, 182,
                                       186, 188, 190, 194, 195, 203, 205, 207, 209, 214, 215, 216, 220};

OSType codeOf(std::string_view s) {
  return OSType(UInt8(s[0])) << 24 | OSType(UInt8(s[1])) << 16 | OSType(UInt8(s[2])) << 8 | OSType(UInt8(s[3]));
}

// A stand-in reader takes the file and leaves the Format code its row lists, as the
// row's reader does when the file is its own.
template <int Row>
bool readAsRow(DetectionRequest& r) {
  gTakenBy = Row;
  const char* code = probeChainRows()[Row - 1].format;
  if (r.document && code[0]) r.document->bildPtr()->Format = codeOf(code);
  return true;
}
// The readers that exist are themselves in the chain.
bool readPNGOfRow3(DetectionRequest& r) { return gTakenBy = 3, readPNGImageRequest(r); }
bool readSKPOfRow36(DetectionRequest& r) { return gTakenBy = 36, readSKPPreviewRequest(r); }

template <int... Zero>
void registerRowReaders(std::integer_sequence<int, Zero...>) {
  auto leftToReader = [](int row) {
    return std::find(std::begin(kLeftToTheirReaders), std::end(kLeftToTheirReaders), row) !=
           std::end(kLeftToTheirReaders);
  };
  ((leftToReader(Zero + 1) ? void() : registerProbeReader(Zero + 1, &readAsRow<Zero + 1>)), ...);
  registerProbeReader(3, &readPNGOfRow3);
  registerProbeReader(36, &readSKPOfRow36);
}

// size bytes of zeros with the given byte strings at their offsets.
std::vector<UInt8> fixture(std::size_t size, std::initializer_list<std::pair<std::size_t, std::string_view>> parts) {
  std::vector<UInt8> v(size, 0);
  for (const auto& [at, bytes] : parts) std::copy(bytes.begin(), bytes.end(), v.begin() + std::ptrdiff_t(at));
  return v;
}
std::vector<UInt8> fixture(std::string_view head, std::size_t size = 64) { return fixture(size, {{0, head}}); }

TEST(FormatDetection, EachSignatureIsReadByItsOwnRowWithItsFormatAndIndex) {
  using namespace std::string_view_literals;
  test::startCoreAsInstalled();
  const test::Bytes png = test::pngFile({test::pngChunk("IHDR", test::ihdrData(1, 1, 8, 0)),
                                         test::pngChunk("IDAT", test::zlibCompress({0, 0x80}))});
  test::Bytes skp(300 + png.size(), 'S');  // the PNG behind 300 bytes of the model
  std::copy(png.begin(), png.end(), skp.begin() + 300);
  struct Case {
    int row;
    const char* name;
    std::vector<UInt8> data;
    const char* format;  // "" where the row hands the file to a reader that sets its own
    SInt32 index;        // the row's load format index, 0 where it has none
    std::vector<int> declining = {};  // earlier rows whose readers turn this file down
    OSType type = 0;
  };
  const Case cases[] = {
      {3, "a.png", png, "PNGf", 73},
      {4, "a.bin", fixture(300, {{0, "FSPA"}, {128, "BM"}}), "", 0},
      {5, "a.bin", fixture("FSPA", 1100), ".PWP", 198},
      {6, "a.bin", fixture("msid"), "msid", 0},
      {7, "a.fxm", fixture("\x0B\x23\xC8\x01\x00"sv), ".fxm", 195},
      {8, "a.bin", fixture("GIF89a"), "", 14},
      {9, "a.bin", fixture("JIF99a"), "", 132},
      {12, "a.bin", fixture(64, {{0, "UEDY"}, {8, "HARD"}}), ".DNT", 0},
      {15, "a.bin", fixture("LBLSIZE=64"), "", 0},
      {23, "a.bin", fixture("BLP1"), "BLP1", 206},
      {24, "a.bin", fixture("[Raw data]\r\n"), ".bsp", 0},
      {34, "a.tif", fixture("II*\0\x08\0\0\0"sv), "TIFF", 8},
      {35, "a.bin", fixture("8BPS"), "8BPS", 12},
      {36, "model.skp", skp, "PNGf", 0},
      {41, "a.bin", fixture("\xD7\xCD\xC6\x9A"), "WMF ", 52},
      {42, "a.bin", fixture("\x53\x80\xF6\x34"), "SOFT", 69},
      {43, "a.bin", fixture(64, {{4, "\x42\0\0\x10"sv}}), "MBM ", 100},
      {44, "a.bin", fixture("#FIG 3.2"), ".fig", 189},
      {47, "a.mtf", fixture("MTF"), "", 217},
      {48, "a.pages", fixture("PK\x03\x04"), "", 0},
      {52, "a.bin", fixture("\xFF\xD8\xFF\xE0"), "JPEG", 13},
      {53, "a.bin", fixture("gimp xcf file"), ".xcf", 191},
      {57, "a.bin", fixture("BPG\xFB"), ".BPG", 223},
      {59, "a.sws", fixture(1024, {{403, "\x06"}, {407, "\x01"}, {439, "\x10"}}), ".YUV", 0},
      {66, "a.bin", fixture("\x01\xDA"), "SGI ", 49},
      {68, "a.bin", fixture("\x42\x4D\xCB\x02"), "VBM ", 124},
      {70, "a.pdn", fixture("PDN3"), "", 0},
      {71, "a.bin", fixture("BM"), "BMP ", 17},
      {76, "a.bin", fixture("%PDF-1.4"), "PDF ", 173},
      {78, "a.abr", fixture("\0\x02"sv), "", 221},
      {79, "a.bin", fixture("8BPT\0\x01"sv), ".PAT", 222},
      {80, "a.im", fixture("\xCC\xDD"), ".IM ", 171},
      {81, "a.bin", fixture("Paint Shop Pro Image File"), ".PSP", 154},
      {82, "a.bin", fixture("BAYO"), "add4", 0, {71}},  // "BA" is also an OS/2 bitmap array
      {83, "a.bin", fixture("XPDS"), "DPXx", 133},
      {83, "a.cin", fixture("\x80\x2A\x5F\xD7"), "DPXx", 133},  // Cineon
      {84, "a.bin", fixture("3df"), "3df ", 0},
      {87, "a.bin", fixture("icns\0\0\0\x40"sv), "icns", 0},
      {97, "a.bin", fixture(64, {{0, "FORM"}, {8, "PBM "}}), "ILBM", 26},
      {98, "a.bin", fixture(64, {{0, "FOR4"}, {8, "CIMG"}}), "MAYA", 120},
      {99, "a.bin", fixture(64, {{4, "\x12\xAF"}}), "FLI ", 20},
      {100, "a.bin", fixture("\0\x05\0\0\0\x10"sv), "EIDI", 110},
      {101, "a.bin", fixture(64, {{0, "BM"}, {30, "JPEG"}}), ".411", 0, {71}},  // the BMP reader declines
      {103, "a.bin", fixture("pM86"), "STAD", 37},
      {105, "a.hpi", fixture("\x89HPI"), "HPI ", 125},
      {106, "a.snx", fixture(3000, {{500, "\xFF\xD8\xFF"}}), "", 143},
      {111, "a.bin", fixture("P422"), ".TBC", 160},
      {113, "a.bin", fixture("Sfff"), ".SFF", 166},
      {115, "a.bin", fixture("B&W256"), "ILaB", 46},
      {116, "a.bin", fixture("\x59\xA6\x6A\x95", 128), "SUNn", 32},
      {118, "a.cel", fixture("KiSS"), "CEL ", 126},
      {119, "a.gem", fixture("\xFF\xFF"), "GEM-", 43},
      {120, "a.bin", fixture("CALAMUSCVG"), "CVG ", 71},
      {122, "a.bin", fixture("LinS"), "MSPp", 22},
      {123, "a.bin", fixture("AC4D"), "AC4D", 169},
      {125, "a.bin", fixture("\x37\0\0\x10\x6D\0\0\x10\x7D\0\0\x10\x9C\xF9\x08\x55"sv), "PIC ", 108},
      {127, "a.bin", fixture("\x52\xCC"), "RLE ", 33},
      {129, "a.bin", fixture("srcdocid:"), "CALS", 107},
      {130, "a.bin", fixture("WEIV"), "PMpm", 35},
      {132, "a.prn", fixture(2000, {{1200, "%!PS-Adobe-3.0"}}), "", 0},
      {134, "a.bin", fixture(64, {{20, "gimp_image = {"}}), "TEXT", 161},
      {135, "a.bin", fixture("! XPM2"), "XPM ", 36},
      {138, "a.bin", fixture("\x0B\x34\x58", 600), "SHPp", 25},
      {139, "a.bin", fixture("\xBA\xBE\xEB\xEA"), "ANIi", 44},
      {142, "a.bin", fixture("MAKI02  "), "MAG!", 81},
      {143, "a.bin", fixture("\x80""DSCIM"), "j6i ", 86},
      {146, "a.bin", fixture("TMS\0"sv), "ESM ", 89},
      {153, "a.bin", fixture("P5\n1 1\n255\n"), ".PNM", 28},
      {154, "a.bin", fixture("P7\nWIDTH 1\n"), ".PAM", 212},
      {155, "a.bin", fixture("Pf\n1 1\n"), ".PFM", 213},
      {158, "a.ani", fixture(64, {{0, "RIFF"}, {8, "ACON"}}), ".ani", 193},
      {159, "a.ico", fixture("\0\0\x01\0"sv, 256), "", 18},
      {160, "a.bin", fixture("\x07\x20\x4D\x4D"), "CAMf", 90},
      {164, "a.bin", fixture("Zeig's mir Colorbild"), "Zeig", 146},
      {166, "a.bin", fixture("Draw"), "Draw", 0},
      {167, "a.bin", fixture("\x01\0\0\0\x01\0\x08\0\x44\0\0\0\0\x0C\x7F\x09"sv), "LPIC", 56},
      {169, "a.bin", fixture("RIX3"), "RIX3", 24},
      {172, "a.bin", fixture("\xB1\x68\xDE\x3A"), "DCXx", 54},
      {174, "a.bin", fixture(256, {{128, "DICM"}}), "MCID", 104},
      {180, "a.bin", fixture("ncaa"), "VFFf", 59},
      {184, "a.bin", fixture("PIC\xDC"), "PSIO", 75},
      {185, "a.bin", fixture("\x1BPq"), "SIXE", 77},
      {187, "a.bin", fixture("FirstName: A\nPicData: 1 1 8\n"), "FaSa", 201},
      {197, "a.bin", fixture(64, {{10, "X-Face:"}}), "TEXT", 112},
      {201, "a.bin", fixture("DRWG"), "DRWG", 172, {}, FOUR_CHAR_CODE("DRWG")},
      {206, "a.bin", fixture("VGS8"), "VGS8", 64},
      {212, "a.dl", fixture("\x02"), "DLdl", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " (" << c.name << ")");
    clearProbeReaders();
    registerRowReaders(std::make_integer_sequence<int, 220>{});
    for (int row : c.declining) registerProbeReader(row, &decline);
    Detection d;
    d.document = ODDocumentData::create(d.context.get());
    d.document->bildPtr()->Format = codeOf("    ");  // as the open sets it before detection
    EXPECT_TRUE(d.run(c.name, c.data, 1, c.type));
    EXPECT_EQ(gTakenBy, c.row);
    if (gTakenBy != c.row) continue;
    EXPECT_EQ(d.document->bildPtr()->Format, codeOf(c.format[0] ? c.format : "    "));
    EXPECT_EQ(probeChainRows()[std::size_t(c.row - 1)].loadIndex, c.index);
  }
  clearProbeReaders();
}

}  // namespace
}  // namespace od
