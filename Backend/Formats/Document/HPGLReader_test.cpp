/*
 * Runs short HP-GL plots, built in memory or by other tools, through the reader and checks what
 * comes out at each level. The lowest tests call the command cutter and number decoders directly
 * on a hand-filled state, the next call the measuring pass for extents, pen positions and page
 * starts, and the rest read whole plots into a document and look at single pixels. At 300 ppi 1016
 * plotter units are 300 pixels, and most expected sizes and positions follow from that. The last
 * tests compare ink with hp2xx, GNU plotutils, the PDF export and the built program, cropping or
 * scaling pictures first where their page sizes may differ.
 */
#include "Backend/Formats/Document/HPGLReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>
#include <sstream>

#include "Backend/Formats/Document/DocumentTestSupport.h"
#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Keeps embedded zero bytes and adds no terminator, so the vector's size is exactly the dataLength
// the reader must stay within.
std::vector<UInt8> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The first letter sits in the high byte, as hpglMnemonic packs it. A mnemonic of 0 gives an empty
// string.
std::string mnemonicText(UInt16 m) { return m ? std::string{char(m >> 8), char(m & 255)} : std::string(); }

/// The commands of a plot as "XY(parameters)" words.
std::vector<std::string> commandsOf(const std::string& text) {
  // The parameter ranges are offsets into these bytes, and the bytes match the text one for one,
  // so the same offsets cut the words out of the text below.
  const std::vector<UInt8> b = bytesOf(text);
  HPGLPlotState s;
  s.dataLength = SInt64(b.size());
  std::vector<std::string> out;
  SInt64 at = 0;
  // The guard ends the loop should a read leave the position where it was; the plots given here
  // have far fewer than 100 commands.
  for (int guard = 0; guard < 100 && at < s.dataLength; ++guard) {
    readNextHPGLCommand(s, nullptr, b.data(), &at);
    // A command cut off by the end of the data gives 0 and is dropped, so "PU1,2;P" yields the PU
    // alone.
    if (!s.mnemonic) break;
    out.push_back(mnemonicText(s.mnemonic) + "(" +
                  std::string(text, std::size_t(s.parameterStart), std::size_t(s.parameterEnd - s.parameterStart)) +
                  ")");
    // The stream reader ends a label at state.terminator but leaves DT to the passes, so it is
    // applied here before the next read. In "DT#;LBhello#SP3;" the LB would otherwise run on past
    // the # in search of byte 3.
    if (s.mnemonic == hpglMnemonic('D', 'T')) s.terminator = UInt8(text[std::size_t(s.parameterStart)]);
  }
  return out;
}

using Words = std::vector<std::string>;

TEST(HPGLStream, CommandsAndTheirParameters) {
  const std::string esc(1, char(27));
  // The cases pin down where a command ends: a semicolon inside a label belongs to the label, and
  // a line break followed by a digit continues the parameters, while one followed by a letter
  // starts a new command. Lower-case letters come out as capitals, and the BEGMF to ENDMF block,
  // the PJL header, the escapes and the @ line yield no command.
  const struct {
    std::string text;
    Words commands;
  } cases[] = {
      {"IN;SP1;PA10,10PD20,20;", {"IN()", "SP(1)", "PA(10,10)", "PD(20,20)"}},
      {"in;sp1;pu5,6;", {"IN()", "SP(1)", "PU(5,6)"}},
      {"BEGMF \"x\";PS0;ENDMFIN;SP2;", {"IN()", "SP(2)"}},
      {"LBa;b;c\x03;SP1;", {"LB(a;b;c)", "SP(1)"}},
      {"DT#;LBhello#SP3;", {"DT(#)", "LB(hello)", "SP(3)"}},
      {esc + "%-12345X@PJL ENTER LANGUAGE=HPGL2\n" + esc + "%1BIN;PA1,2;", {"IN()", "PA(1,2)"}},
      {"PA1,2\n3,4;PD", {"PA(1,2\n3,4)", "PD()"}},
      {"PU1,2\nPD3,4", {"PU(1,2)", "PD(3,4)"}},
      {"@ a comment\nIN;", {"IN()"}},
      {"PU1,2;P", {"PU(1,2)"}},  // a command cut off by the end
  };
  for (const auto& c : cases) EXPECT_EQ(commandsOf(c.text), c.commands) << c.text;
}

TEST(HPGLStream, NumbersEncodedNumbersAndLabels) {
  // In base 64 a byte from 191 up is the last digit, worth the byte less 191; a lower one is worth
  // the byte less 63 and more follow. Bit 0 of the total is the sign and the rest the size: 193 is
  // 2, so 1, and 194 is 3, so -1. 192 is 1, a negative zero, which reads as 0.
  const std::vector<UInt8> pe = {191, 192, 193, 194, 63 + 1, 191 + 1};
  SInt64 at = 0;
  EXPECT_EQ(readHPGLEncodedNumber(pe.data(), 6, &at, false), 0);
  EXPECT_EQ(readHPGLEncodedNumber(pe.data(), 6, &at, false), 0);
  EXPECT_EQ(readHPGLEncodedNumber(pe.data(), 6, &at, false), 1);
  EXPECT_EQ(readHPGLEncodedNumber(pe.data(), 6, &at, false), -1);
  // Two digits, least significant first: 1 + 1 x 64 = 65, odd: -32.
  EXPECT_EQ(readHPGLEncodedNumber(pe.data(), 6, &at, false), -32);
  EXPECT_EQ(at, 6);
  // Base 32 ends a number from byte 95 up, so 96 is digit 1: sign bit set, size 0. The 63 behind
  // it is not needed for this number.
  const std::vector<UInt8> b32 = {96, 63};  // base 32: 96 ends with 1
  at = 0;
  EXPECT_EQ(readHPGLEncodedNumber(b32.data(), 2, &at, true), 0);
  const std::vector<UInt8> cut = {70, 80};  // no terminating digit: stops at the end
  at = 0;
  readHPGLEncodedNumber(cut.data(), 2, &at, false);
  // Both bytes announce a further digit, so only the length stops the read; the position must end
  // on it and not behind it.
  EXPECT_EQ(at, 2);

  // Commas, blanks and a plus sign may stand before a number. The x at the end is no number, so
  // the fourth read gives 0 with the flag cleared, which is how a caller tells it from a real 0.
  const std::vector<UInt8> text = bytesOf("10, -2.5 +3 x");
  HPGLPlotState s;
  s.dataLength = SInt64(text.size());
  s.parameterEnd = s.dataLength;
  bool got = false;
  EXPECT_EQ(readHPGLNumber(s, text.data(), &got), 10);
  EXPECT_DOUBLE_EQ(readHPGLNumber(s, text.data(), &got), -2.5);
  EXPECT_EQ(readHPGLNumber(s, text.data(), &got), 3);
  EXPECT_EQ(readHPGLNumber(s, text.data(), &got), 0);
  EXPECT_FALSE(got);

  const std::vector<UInt8> roman8 = {'G', 'r', 222, 'e', ' ', 207, 216};
  s.dataLength = SInt64(roman8.size());
  // The number reads consume the range by moving its start, so both ends are set anew for the
  // label.
  s.parameterStart = 0, s.parameterEnd = s.dataLength;
  // The literal is split after \x9F because the e that follows is a hex digit and would become
  // part of the escape.
  EXPECT_EQ(decodeHPGLLabelText(s, roman8.data()), "Gr\xC3\x9F" "e \xC3\xBC\xC3\x84");
}

// The context is declared before the document made from it, so it is destroyed after it.
struct HPGLHarness {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document;
  // Each call starts a fresh document, so nothing from an earlier plot can show in the next. The
  // context stays, and with it the options set through option().
  bool read(const std::string& plot, const std::string& name = "t.plt", bool probe = false) {
    document = ODDocumentData::create(context.get());
    const std::vector<UInt8> b = bytesOf(plot);
    return readHPGLImage(context.get(), document.get(), b.data(), SInt64(b.size()), 1, name, probe, nullptr,
                         nullptr);
  }
  SInt64 width() { return getImageWidth(document.get()); }
  SInt64 height() { return getImageHeight(document.get()); }
  // Stays in force for later reads and for readHPGLOptions on this harness until it is set again.
  void option(const char* key, double value) { context->stdUserDefaults()->setDouble(value, key); }
  /// Alpha of the pixel (0 where nothing was drawn).
  int alpha(SInt64 x, SInt64 y) {
    // Pixels are four bytes each, row by row from the top, while plot y grows upwards: row 0 is
    // the upper end of the plot.
    const test::Bytes rgba = test::documentRGBA(document.get());
    return rgba[std::size_t((y * width() + x) * 4 + 3)];
  }
  std::array<int, 3> rgb(SInt64 x, SInt64 y) {
    const test::Bytes rgba = test::documentRGBA(document.get());
    const std::size_t at = std::size_t((y * width() + x) * 4);
    return {rgba[at], rgba[at + 1], rgba[at + 2]};
  }
};

TEST(HPGLReader, SizesPagesAndRotation) {
  HPGLHarness h;
  ASSERT_TRUE(h.read("IN;SP1;PU0,0;PD10,10;"));
  // 10 units are 0.25 mm, about 3 pixels at 300 ppi. That is raised to the least size of 32, and
  // the margin adds 4.
  EXPECT_EQ(h.width(), 36);
  EXPECT_EQ(h.height(), 36);
  EXPECT_EQ(h.document->bildPtr()->Format, FOUR_CHAR_CODE("HPGL"));
  EXPECT_EQ(h.alpha(0, 0), 0);  // transparent ground

  // 54187 plotter units are 16000 pixels at 300 ppi: held to 8000, height likewise.
  ASSERT_TRUE(h.read("IN;SP1;PU0,0;PD54187,200;"));
  EXPECT_EQ(h.width(), 8004);
  // 200 units would be 59 pixels, but halving the resolution to fit the width leaves about 30,
  // which is raised to 32 plus the margin of 4.
  EXPECT_EQ(h.height(), 36);
  // The page follows what the plot draws and is held to what a picture of its few bytes
  // may take (64 MiB): a line of 10^12 units is 8,000 pixels wide, not millions, and a
  // line to (2 x 10^9, 2 x 10^9) a page of at most 64 MiB, not 256 MB.
  struct Page {
    const char* plot;
    SInt64 width, height;
  } pages[] = {
      {"IN;PD1760000000000,0;", 8004, 36},
      {"IN;SP1;PU0,0;PD54187,27093;", 5787, 2895},
      {"IN;PU0,0;PD2000000000,2000000000;", 4094, 4094},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.plot);
    ASSERT_TRUE(h.read(p.plot));
    EXPECT_EQ(h.width(), p.width);
    EXPECT_EQ(h.height(), p.height);
    // Four bytes a pixel, margin included: 5787 x 2895 x 4 is 67,013,460 and 4094 x 4094 x 4 is
    // 67,043,344, both just under the limit of 67,108,864.
    EXPECT_LE(h.width() * h.height() * 4, SInt64(64) << 20);
  }

  ASSERT_TRUE(h.read("IN;SP1;PD100,100;PG;PD200,200;PG;PD300,300;PG;"));
  // The last PG has nothing behind it and opens no fourth page.
  EXPECT_EQ(h.document->bildPtr()->Seiten, 3);
  ASSERT_TRUE(h.read("IN;SP1;PD100,100;"));
  EXPECT_LE(h.document->bildPtr()->Seiten, 1);

  // A file that starts with no plot command is not a plot; probing wants the extension.
  EXPECT_FALSE(h.read("GIF89a"));
  EXPECT_FALSE(h.read("IN;PD1,1;", "t.txt", true));
  EXPECT_TRUE(h.read("IN;PD1,1;", "t.hgl", true));

  h.option("ODOpenFormatsHPGLRotation", 1);
  // The measuring pass is called directly because the extent in plotter units is kept in the
  // state; it needs the options and the data length filled in beforehand.
  HPGLPlotState s;
  s.options = readHPGLOptions(h.context.get());
  // PA moves with the pen up and the bare PD marks that one point. The quarter turn takes (10, 0)
  // to (0, 10); the start at the origin does not count, or minY would be 0.
  const std::vector<UInt8> b = bytesOf("IN;PA10,0;PD;");
  s.dataLength = SInt64(b.size());
  h.document = ODDocumentData::create(h.context.get());
  ASSERT_TRUE(measureHPGLPlot(h.context.get(), s, h.document.get(), b.data(), 0, nullptr));
  EXPECT_DOUBLE_EQ(s.minX, 0);
  EXPECT_DOUBLE_EQ(s.minY, 10);

  // Arcs leave the pen at their end whichever way they turn.
  h.option("ODOpenFormatsHPGLRotation", 0);
  // The rotation is back at 0, since it would turn these end points too. AA takes its centre in
  // absolute units, AR relative to the pen: from (100, 0) the offset (-100, 0) puts the centre at
  // the origin, and half a turn ends at (-100, 0).
  for (const auto& [plot, x, y] : {std::tuple{"IN;PU100,0;AA0,0,90;", 0.0, 100.0},
                                   std::tuple{"IN;PU100,0;AA0,0,-90;", 0.0, -100.0},
                                   std::tuple{"IN;PU100,0;AR-100,0,-180;", -100.0, 0.0}}) {
    HPGLPlotState t;
    t.options = readHPGLOptions(h.context.get());
    const std::vector<UInt8> arc = bytesOf(plot);
    t.dataLength = SInt64(arc.size());
    ASSERT_TRUE(measureHPGLPlot(h.context.get(), t, h.document.get(), arc.data(), 0, nullptr));
    // The end point comes from a sine and cosine, which need not be exactly 0 at a quarter turn,
    // hence the tolerance.
    EXPECT_NEAR(t.penX, x, 1e-9) << plot;
    EXPECT_NEAR(t.penY, y, 1e-9) << plot;
  }
}

TEST(HPGLReader, LabelOriginFiveIsCentredOnThePen) {
  HPGLHarness h;
  // The dots at (0, 0) and (2032, 2032) fix the page at 600 x 600 pixels plus the margin, so the
  // pen at 1016 lands at 300 + 2 whatever extent the label itself has.
  ASSERT_TRUE(h.read("IN;SP1;PU0,0;PD0,0;PU2032,2032;PD2032,2032;PU1016,1016;LO5;LBHHHH\x03;"));
  // The ink of the text (the corner dots lie far from it) around the pen at (302, 302).
  SInt64 x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
  const test::Bytes rgba = test::documentRGBA(h.document.get());
  // The window leaves out the dots near 2 and 602. Alpha above 127 counts a pixel as ink only when
  // it is at least half covered, so faint edges do not widen the box.
  for (SInt64 y = 100; y < 500; ++y)
    for (SInt64 x = 100; x < 500; ++x)
      if (rgba[std::size_t((y * h.width() + x) * 4 + 3)] > 127) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  // x1 is still -1 when no text was drawn, and the centre worked out below would mean nothing.
  ASSERT_GE(x1, 0);
  EXPECT_NEAR((x0 + x1) / 2.0, 302, 4);
  EXPECT_NEAR((y0 + y1) / 2.0, 302, 8);
  // A 3.5 mm capital at 300 ppi is about 30 pixels tall.
  EXPECT_NEAR(double(y1 - y0), 30, 8);
}

TEST(HPGLReader, DrawsPensShapesAndRasters) {
  HPGLHarness h;
  // Pen 2 red: a filled rectangle, and a polygon filled by FP; 1016 units are 300 pixels.
  ASSERT_TRUE(h.read("IN;NP4;PC2,255,0,0;PC3,0,0,255;SP2;PU0,0;RA1016,1016;SP3;PU1016,0;PM0;PD2032,0,2032,1016;PM2;FP;"
                     "SP1;PU0,2032;PD0,2032;"));
  // The lone dot of pen 1 at (0, 2032) stretches the page to the same 600 pixels in height as the
  // polygon gives in width.
  EXPECT_EQ(h.width(), 604);
  EXPECT_EQ(h.height(), 604);
  // A plot point lands at column 2 + x * 300 / 1016 and row 602 - y * 300 / 1016. Pixel (150, 452)
  // is thus about 148 right of and 150 above the origin, the middle of the 300-pixel rectangle.
  EXPECT_EQ(h.rgb(150, 452), (std::array<int, 3>{255, 0, 0}));  // inside the rectangle
  EXPECT_EQ(h.alpha(150, 452), 255);
  EXPECT_EQ(h.rgb(550, 500), (std::array<int, 3>{0, 0, 255}));  // inside the triangle
  // This pixel is 348 across and 292 up, while the slope from (300, 0) to (600, 300) is only 48 up
  // there.
  EXPECT_EQ(h.alpha(350, 310), 0);  // above the triangle's slope

  // Without FP or EP the polygon is neither filled nor stroked.
  ASSERT_TRUE(h.read("IN;SP1;PU0,0;PD0,0;PU1016,1016;PD1016,1016;PU0,0;PM0;PD1016,0,1016,1016;PM2;"));
  // 248 across and 102 up lies inside the triangle, and the next pixel lies on its lower edge, so
  // one checks for a fill and the other for a stroke.
  EXPECT_EQ(h.alpha(250, 200), 0);
  EXPECT_EQ(h.alpha(150, 302), 0);

  // EP strokes the buffer's pen-down lines with the current pen: an outline closed with
  // the pen down has its closing line, one whose pen went up before PM2 stays open; pen 0
  // draws nothing.
  const std::string corners = "IN;NP3;PC2,0,0,255;SP1;PU0,0;PD0,0;PU1016,1016;PD1016,1016;SP2;PU0,1016;";
  // The two dots in corners hold the page at 304 x 304 in all three plots, even where EP draws
  // nothing, so the same pixels can be compared. The polygon starts at (0, 1016), and PM2 closes
  // it along the diagonal through pixel (150, 150).
  ASSERT_TRUE(h.read(corners + "PM0;PD1016,1016,1016,0;PM2;PU;EP;"));
  EXPECT_EQ(h.rgb(150, 2), (std::array<int, 3>{0, 0, 255}));   // the top edge
  EXPECT_EQ(h.alpha(301, 150), 255);                            // the right edge
  EXPECT_EQ(h.alpha(150, 150), 255);                            // the closing diagonal
  EXPECT_EQ(h.alpha(250, 100), 0);                              // inside: not filled
  ASSERT_TRUE(h.read(corners + "PM0;PD1016,1016,1016,0;PU;PM2;EP;"));
  EXPECT_EQ(h.alpha(301, 150), 255);
  EXPECT_EQ(h.alpha(150, 150), 0);
  ASSERT_TRUE(h.read(corners + "SP0;PM0;PD1016,1016,1016,0;PM2;EP;"));
  EXPECT_EQ(h.alpha(301, 150), 0);

  // A PCL raster row drawn where the cursor stands, black where bits are set.
  const std::string esc(1, char(27));
  // The escapes switch to PCL, set 300 ppi, a width of 16 pixels and no compression, send one row
  // of two bytes, end the raster and switch back to HP-GL. The row is built with an explicit
  // length because its second byte is 0 and would end a plain literal.
  ASSERT_TRUE(h.read("IN;SP1;PU0,0;PD0,0;PU406,406;PD406,406;" + esc + "%0A" + esc + "*t300R" + esc + "*r16S" + esc + "*b0M" + esc +
                     "*b2W" + std::string("\xFF\x00", 2) + esc + "*rC" + esc + "%0BPU0,0;"));
  // At the raster's 300 ppi a bit is a pixel: the first 8 of the top row inked, black.
  EXPECT_EQ(h.alpha(3, 0), 255);
  EXPECT_EQ(h.rgb(3, 0), (std::array<int, 3>{0, 0, 0}));
  // Column 12 belongs to the second byte, whose clear bits stay transparent and are not painted
  // white. Row 1 was never sent.
  EXPECT_EQ(h.alpha(12, 0), 0);
  EXPECT_EQ(h.alpha(3, 1), 0);
}

TEST(HPGLReader, DamagedPlotsEndCleanly) {
  const std::string esc(1, char(27));
  std::string manyPages = "IN;SP1;";
  for (int i = 0; i < 1000; ++i) manyPages += "PD" + std::to_string(i * 10) + ",0;PG;";
  // Each plot opens with a valid IN and then breaks a rule: counts beyond the limits, a row that
  // promises 65535 bytes and holds two, an encoded number with no last digit, coordinates of
  // 1e300, a polygon that is never closed.
  const std::string cases[] = {
      "IN;SP1;PD10,10,20",  // truncated
      "IN;NP100000;SP99999;PD100,100;",
      "IN;PE<=",  // PE off the end
      "IN;PE:" + std::string(5000, char(126)),
      "IN;" + esc + "*r65535S" + esc + "*r65535T" + esc + "*b2M" + esc + "*b65535W\x80\x00" + esc + "*rC",
      "IN;" + esc + "*v6W\x02\x03\x08\x08\x08\x08" + esc + "*r3S" + esc + "*b1000000000W" + esc + "*rC",
      "IN;SP1;LB" + std::string(3000, 'x'),
      "IN;SP1;AA1e300,1e300,1e300;CI1e300;PA1e300,-1e300;PD1,1;",
      manyPages,
      "IN;SP1;PM0;" + std::string(20000, 'A'),
  };
  for (const std::string& c : cases) {
    HPGLHarness h;
    // Damage behind the opening command does not fail the read, and a plot with hardly any extent
    // still gets the least page of 32 + 4 pixels.
    EXPECT_TRUE(h.read(c)) << c.substr(0, 40);
    EXPECT_GE(h.width(), 36);
  }
  // Every page start is kept past 100 pages.
  HPGLPlotState s;
  const std::vector<UInt8> b = bytesOf(manyPages);
  // The options are left at the defaults of HPGLOptions here, as no context is passed to read them
  // from.
  s.dataLength = SInt64(b.size());
  auto document = ODDocumentData::create(test::makeCoreContext().get());
  ASSERT_TRUE(measureHPGLPlot(nullptr, s, document.get(), b.data(), 0, nullptr));
  EXPECT_EQ(s.pageCount, 1000);
  // One start more than there are pages: the start of the file, then one for each of the 1000 PGs,
  // the last of which points at the end of the data.
  EXPECT_EQ(s.pageStarts.size(), 1001u);
  // NP is held to 256 pens.
  const std::vector<UInt8> np = bytesOf("IN;NP100000;");
  HPGLPlotState t;
  t.dataLength = SInt64(np.size());
  ASSERT_TRUE(measureHPGLPlot(nullptr, t, document.get(), np.data(), 0, nullptr));
  EXPECT_EQ(t.pens.size(), 256u);
}

/// A PBM (P4) or, when the plot has colours, PPM (P6) file as one byte per pixel, 1
/// inked (set, or darker than mid-grey).
bool readPBM(const std::string& path, int* w, int* h, std::vector<UInt8>* ink) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  if (magic != "P4" && magic != "P6") return false;
  // Reads the next header number, passing over white space and any # comment lines before it.
  auto next = [&]() {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string line;
      std::getline(in, line);
      in >> std::ws;
    }
    int v = 0;
    in >> v;
    return v;
  };
  *w = next(), *h = next();
  // Only P6 has this field. Left unread, its digits would be taken for the first pixels.
  if (magic == "P6") next();  // maximum value
  // Exactly one white-space byte parts the header from the pixels. Skipping with std::ws would
  // also swallow pixel bytes that happen to equal a blank or a line break.
  in.get();
  const bool colour = magic == "P6";
  // P4 packs eight pixels to a byte and pads each row to whole bytes: a width of 10 takes 2.
  const std::size_t rowBytes = colour ? std::size_t(*w) * 3 : std::size_t(*w + 7) / 8;
  std::vector<char> data(rowBytes * std::size_t(*h));
  in.read(data.data(), std::streamsize(data.size()));
  ink->assign(std::size_t(*w) * std::size_t(*h), 0);
  for (int y = 0; y < *h; ++y)
    for (int x = 0; x < *w; ++x) {
      // Read as unsigned, since a plain char may turn 255 into -1 and make white count as dark. In
      // P4 the leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
      const UInt8* row = reinterpret_cast<const UInt8*>(data.data()) + std::size_t(y) * rowBytes;
      (*ink)[std::size_t(y * *w + x)] =
          colour ? (row[3 * x] + row[3 * x + 1] + row[3 * x + 2] < 384) : (row[x / 8] >> (7 - x % 8)) & 1;
    }
  // False when the file held fewer bytes than its header promised.
  return bool(in);
}

/// The ink cropped to its bounding box.
std::vector<UInt8> cropInk(const std::vector<UInt8>& ink, int w, int h, int* cw, int* ch) {
  // The box starts inside out, so the first inked pixel sets all four sides.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (ink[std::size_t(y * w + x)]) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  *cw = x1 - x0 + 1, *ch = y1 - y0 + 1;
  // Without ink the width is -w, which would become a huge size in the allocation below. Callers
  // must test for an empty result before they use *cw and *ch.
  if (x1 < 0) return {};
  std::vector<UInt8> out(std::size_t(*cw) * std::size_t(*ch));
  for (int y = 0; y < *ch; ++y)
    for (int x = 0; x < *cw; ++x) out[std::size_t(y * *cw + x)] = ink[std::size_t((y + y0) * w + x + x0)];
  return out;
}

/// The share of inked pixels of a that have ink of b within radius.
double coveredShare(const std::vector<UInt8>& a, const std::vector<UInt8>& b, int w, int h, int radius) {
  // Both pictures must be w x h. The share looks one way only: extra ink in b does not lower it,
  // so a full comparison calls this twice with the pictures swapped.
  SInt64 inked = 0, covered = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!a[std::size_t(y * w + x)]) continue;
      ++inked;
      bool found = false;
      for (int dy = -radius; dy <= radius && !found; ++dy)
        for (int dx = -radius; dx <= radius && !found; ++dx) {
          // The bounds are tested before the index is formed, so pixels near the border simply
          // have fewer neighbours.
          const int xx = x + dx, yy = y + dy;
          found = xx >= 0 && yy >= 0 && xx < w && yy < h && b[std::size_t(yy * w + xx)];
        }
      covered += found;
    }
  // A picture without ink scores 0 and so fails a threshold instead of passing it.
  return inked ? double(covered) / double(inked) : 0;
}

/// A PE number in base 64: sign in bit 0, six bits a digit, least significant first.
std::string encodePE(long v) {
  // 300 becomes 600, which is 24 + 9 * 64, written as the bytes 87 (63 + 24) and 200 (191 + 9).
  // Reading them back gives 600, even, so +300.
  unsigned long u = v < 0 ? (unsigned long)(-v) * 2 + 1 : (unsigned long)v * 2;
  std::string out;
  while (u >= 64) out += char(63 + (u & 63)), u >>= 6;
  // The offset of 191 marks the last digit. Here u is below 64, so the byte is at most 254; the
  // value 0 is the single byte 191.
  out += char(191 + u);
  return out;
}

TEST(HPGLReader, AgreesWithHp2xx) {
  OD_REQUIRE_INSTALLED(test::haveTool("hp2xx"), "Debian's hp2xx");
  test::ScratchFolder folder;
  // The PE part begins with a pen-up move (<) to the absolute point (=) 2600, 300; the pairs after
  // it are relative again and drawn, first 200 to the right, then 200 up.
  const std::string plot =
      "IN;SP1;PU0,0;PD3000,0,3000,2000,0,2000,0,0;PU500,500;PD1500,1500;PU2000,1000;AA2000,1500,-180;"
      "PU2500,1000;AR0,300,270;PU1500,400;CI200;PU200,200;EA800,700;PU2200,200;PR;PD300,0,0,300,-300,0,0,-300;"
      "PA;PU100,1800;PD2900,1800;PU300,1000;RA800,1400;PU1000,1100;PM0;PD1400,1100,1200,1500;PM2;FP;PE<=" +
      encodePE(2600) + encodePE(300) + encodePE(200) + encodePE(0) + encodePE(0) + encodePE(200) + ";";
  const std::string path = folder.file("t.plt"), pbm = folder.file("t.pbm");
  ASSERT_TRUE(test::writeFileBytes(path, bytesOf(plot)));
  // 300 dpi is the reader's default resolution, so both pictures have the same scale and need only
  // cropping to be laid over each other.
  ASSERT_TRUE(test::runCommand("hp2xx -q -t -m pbm -d 300 -f " + pbm + " " + path));
  int tw = 0, th = 0;
  std::vector<UInt8> theirs;
  ASSERT_TRUE(readPBM(pbm, &tw, &th, &theirs));
  HPGLHarness h;
  ASSERT_TRUE(h.read(plot));
  const test::Bytes rgba = test::documentRGBA(h.document.get());
  const int ow = int(h.width()), oh = int(h.height());
  std::vector<UInt8> ours(std::size_t(ow) * std::size_t(oh));
  // The reader's ground is transparent, so ink is told by alpha here, and by bit or darkness in
  // the hp2xx picture.
  for (std::size_t i = 0; i < ours.size(); ++i) ours[i] = rgba[i * 4 + 3] > 127;
  int aw, ah, bw, bh;
  const std::vector<UInt8> a = cropInk(ours, ow, oh, &aw, &ah), b = cropInk(theirs, tw, th, &bw, &bh);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NEAR(aw, bw, 6);
  EXPECT_NEAR(ah, bh, 6);
  // The crops may differ by a few pixels, so only the part they share from the top left corner is
  // compared. Each keeps its own row length, aw or bw, when it is indexed.
  const int w = std::min(aw, bw), hh = std::min(ah, bh);
  std::vector<UInt8> a2(std::size_t(w) * std::size_t(hh)), b2(a2.size());
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < w; ++x) a2[std::size_t(y * w + x)] = a[std::size_t(y * aw + x)], b2[std::size_t(y * w + x)] = b[std::size_t(y * bw + x)];
  // First the ink of hp2xx must be found in ours, then ours in theirs, with a wider radius.
  // Together they catch both lines left out and lines added.
  EXPECT_GE(coveredShare(b2, a2, w, hh, 2), 0.97);
  EXPECT_GE(coveredShare(a2, b2, w, hh, 4), 0.97);
}

TEST(HPGLToPDF, APagePerPlotPage) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdfinfo") && test::haveTool("qpdf") && test::haveTool("pdftoppm") &&
                           test::haveTool("pdfimages") && test::haveTool("pdftotext") &&
                           test::havePillow(),
                       "Debian's poppler-utils, qpdf and Pillow");
  test::TestFolder folder;
  // The pages differ in shape, 1016 x 508 and 1016 x 1016 units, and the closing PG adds no third
  // page.
  const std::string twoPages = "IN;SP1;PU0,0;PD1016,0,1016,508;PG;PU0,0;PD1016,1016;PG;";
  folder.write("two.plt", twoPages);
  folder.write("one.plt", "IN;SP1;PU0,0;PD1016,508;");
  folder.write("none.txt", "GIF89a");
  auto context = test::makeCoreContext();
  const FSRef out = folder.ref();
  FSRef two = folder.ref("two.plt"), one = folder.ref("one.plt"), none = folder.ref("none.txt");
  ASSERT_TRUE(convertHPGLToPDF(context.get(), &two, &out, "two.pdf"));
  ASSERT_TRUE(convertHPGLToPDF(context.get(), &one, &out, "one.pdf"));
  EXPECT_FALSE(convertHPGLToPDF(context.get(), &none, &out, "none.pdf"));
  // A refused file must not leave an empty or partial PDF behind.
  EXPECT_FALSE(folder.exists("none.pdf"));
  // Labels stay text.
  folder.write("label.plt", "IN;SP1;PU0,0;PD2032,1016;PU200,400;LBPlotted\x03;");
  FSRef label = folder.ref("label.plt");
  ASSERT_TRUE(convertHPGLToPDF(context.get(), &label, &out, "label.pdf"));
  EXPECT_NE(test::captureCommand("pdftotext " + folder.at("label.pdf") + " -").find("Plotted"), std::string::npos);
  EXPECT_NE(test::captureCommand("pdfinfo " + folder.at("two.pdf")).find("Pages:           2"), std::string::npos);
  EXPECT_NE(test::captureCommand("pdfinfo " + folder.at("one.pdf")).find("Pages:           1"), std::string::npos);
  EXPECT_TRUE(test::runCommand("qpdf --check " + folder.at("two.pdf")));
  // The pages are vectors: no pictures, and page 1 at 72 dpi renders as the reader draws
  // the plot.
  EXPECT_EQ(test::captureCommand("pdfimages -list " + folder.at("two.pdf") + " | tail -n +3 | wc -l"), "0\n");
  test::ScratchFolder scratch;
  const test::Bytes page = test::renderedPDFPage(scratch, folder.at("two.pdf"));
  HPGLHarness h;
  ASSERT_TRUE(h.read(twoPages));
  // The reader's bitmap is transparent where nothing was drawn, while the rendered PDF page has
  // white paper, so it is laid over white before the two are compared.
  const test::Bytes ours = test::overWhite(test::documentRGBA(h.document.get()));
  EXPECT_TRUE(test::pageShowsPicture(ours, page));
}

// GNU plotutils writes HP-GL/2 in polygon mode, every line outlined by EP and areas
// filled by FP: the program's PNG of its plot holds the ink that plotutils' own PNG of the
// same metafile holds (each brought onto the other's ink box, within a pixel).
constexpr const char* kPlotutilsScript = R"PY(
import os, subprocess, sys
out = sys.argv[1]
def f(n): return os.path.join(out, n)
open(f('line.txt'), 'w').write('0 0\n1 1\n2 0.5\n3 2\n')
open(f('area.txt'), 'w').write('0 0\n1 2\n2 1\n0 0\n')
for name, args in (('lines', [f('line.txt')]), ('area', [f('line.txt'), '-m', '2', '-q', '0.5', f('area.txt')])):
    with open(f(name + '.meta'), 'wb') as meta:
        subprocess.run(['graph', '-T', 'meta'] + args, stdout=meta, check=True)
    for kind, suffix in (('hpgl', '.hpgl'), ('png', '.png')):
        with open(f(name + suffix), 'wb') as o:
            subprocess.run(['plot', '-T', kind, f(name + '.meta')], stdout=o, check=True)
)PY";

// Crops both pictures to their ink and scales ours to the size of the reference, so page size and
// margins do not count. After scaling, a pixel touched by any ink counts, and the 3 x 3 maximum
// widens it by one pixel. The printed number is the share of reference ink covered; surplus ink in
// ours does not lower it.
constexpr const char* kInkRecallScript = R"PY(
import sys
import numpy as np
from PIL import Image, ImageFilter
def ink(path):
    a = np.array(Image.open(path).convert('L')) < 160
    ys, xs = np.nonzero(a)
    return a[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
ref, ours = ink(sys.argv[1]), ink(sys.argv[2])
h, w = ref.shape
scaled = np.array(Image.fromarray((ours * 255).astype(np.uint8)).resize((w, h), Image.BOX)) > 0
near = np.array(Image.fromarray((scaled * 255).astype(np.uint8)).filter(ImageFilter.MaxFilter(3))) > 0
print('%.3f' % ((ref & near).sum() / ref.sum()))
)PY";

TEST(HPGLReaderProgram, DrawsPlotutilsPolygonModeAsPlotutilsDoes) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::haveTool("graph") && test::haveTool("plot") && test::havePythonModule("numpy") &&
                           test::havePillow(),
                       "GNU plotutils, python3-numpy and python3-pil");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kPlotutilsScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before Python runs it.
  std::ofstream(folder.file("recall.py")) << kInkRecallScript;
  for (const std::string name : {"lines", "area"}) {
    SCOPED_TRACE(name);
    const std::string log = folder.file("log.txt"), out = folder.file(name + "-ours.png");
    // The configuration folder is pointed at the scratch folder, so settings saved by the user
    // running the tests cannot change the conversion.
    ASSERT_TRUE(test::runCommand("XDG_CONFIG_HOME='" + folder.path() + "' " + program + " -convert " +
                                     folder.file(name + ".hpgl") + " -format PNG -to " + out,
                                 log))
        << test::captureCommand("cat " + log);
    bool ok = false;
    const std::string recall = test::captureCommand(
        "/usr/bin/python3 " + folder.file("recall.py") + " " + folder.file(name + ".png") + " " + out, &ok);
    // Checked before std::stod, which throws when the script printed no number.
    ASSERT_TRUE(ok);
    EXPECT_GE(std::stod(recall), 0.95) << recall;
  }
}

TEST(HPGLReaderProgram, ConvertsAsTheReaderReads) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty() && test::havePillow(), "the ordalith program of this build and Pillow");
  test::ScratchFolder folder;
  const std::string plot = "IN;NP3;PC2,0,128,0;SP2;PU0,0;PD1000,0,1000,600;PU200,100;RA500,400;";
  const std::string path = folder.file("t.plt"), out = folder.file("out.png"), log = folder.file("log.txt");
  ASSERT_TRUE(test::writeFileBytes(path, bytesOf(plot)));
  ASSERT_TRUE(test::runCommand("XDG_CONFIG_HOME='" + folder.path() + "' " + program + " -convert " + path +
                                   " -format PNG -to " + out,
                               log))
      << test::captureCommand("cat " + log);
  HPGLHarness h;
  ASSERT_TRUE(h.read(plot));
  const test::Bytes ours = test::documentRGBA(h.document.get());
  const test::Bytes theirs = test::pillowRGBA(folder, out);
  // The loop below indexes both pictures by the size of ours, so unequal sizes must end the test
  // here.
  ASSERT_EQ(theirs.size(), ours.size());
  // The saved PNG: the same pixels where the plot drew.
  std::size_t differ = 0;
  // Colours are compared wherever ours has any alpha at all, faint edges included. Fully
  // transparent pixels are passed over because their colour carries no meaning.
  for (std::size_t i = 0; i < ours.size(); i += 4)
    if (ours[i + 3] > 0 && (ours[i] != theirs[i] || ours[i + 1] != theirs[i + 1] || ours[i + 2] != theirs[i + 2]))
      ++differ;
  EXPECT_EQ(differ, 0u);
}

}  // namespace
}  // namespace od
