#include "Backend/Formats/Intake/FormatDetection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "Backend/Formats/Intake/IntakeTestSupport.h"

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

struct Detection {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeQuietContext();
  std::vector<UInt8> bytes;
  UInt8* data = nullptr;
  SInt64 length = 0;
  UInt8 stop = 9, embedded = 9;
  bool run(const std::string& name, std::vector<UInt8> content, int mode = 1, OSType type = 0) {
    bytes = std::move(content);
    data = bytes.data();
    length = SInt64(bytes.size());
    DetectionRequest r;
    r.context = context.get();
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
  EXPECT_EQ(std::string(rows.back().reader), "readASCIIPictureImage");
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

TEST(FormatDetection, EmbeddedJPEGOnlyInLargerFiles) {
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

TEST(FormatDetection, ArtAlertAndFallbacks) {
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

}  // namespace
}  // namespace od
