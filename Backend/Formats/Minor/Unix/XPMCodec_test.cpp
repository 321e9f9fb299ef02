// X pixmaps: files of netpbm and ImageMagick (named colours, one and two key characters,
// transparency) read as xpmtoppm reads them; our files read back by xpmtoppm and
// ImageMagick (Pillow takes no comment line between the values and the colours);
// the X11 names equal the X.Org database; entries, keys and XPM2 worked by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/Unix/X11ColorNames.h"
#include "Backend/Formats/Minor/Unix/XPMCodec.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

// Each case makes a file with one tool, reads it with readXPMImage and with a judging command, and
// wants the same pixels from both.
TEST(XPMCodec, FilesOfTheToolsReadAsXpmtoppmReadsThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("ppmtoxpm") && test::haveTool("xpmtoppm"), "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder folder;
  // Colours the X11 database names (ppmtoxpm writes them by name), then many colours.
  RGBPicture named{4, 2, {0, 255, 0, 255, 0, 0, 77, 77, 77, 79, 79, 79, 25, 25, 112, 255, 255, 255, 0, 0, 0, 1, 2, 3}};
  ASSERT_TRUE(test::writeFileBytes(folder.file("named.ppm"), test::ppmBytes(named)));
  RGBPicture many = test::patternPicture(40, 30, 60);
  // Pure red has an X11 name, so the picture holds at least one colour that the plain run can
  // write by name and the -hexonly run writes as digits.
  many.rgb[0] = 255, many.rgb[1] = many.rgb[2] = 0;
  ASSERT_TRUE(test::writeFileBytes(folder.file("many.ppm"), test::ppmBytes(many)));
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + folder.file("many.ppm") +
                               "').convert('RGBA'); im.putalpha(Image.linear_gradient('L').resize(im.size).point("
                               "lambda v: 255 if v > 100 else 0)); im.save('" + folder.file("alpha.png") + "')\""));
  // Each judged by a reader of another maker than the writer's, except where it reads
  // the file wrong: netpbm's reader gives MidnightBlue another colour than the X11
  // database, so the named colours are compared with the picture they were made from,
  // and ImageMagick's files (which xpmtoppm refuses) with ImageMagick's reading.
  const struct Case {
    // make writes the file to its standard output and judge gives the picture it should show, with
    // %s standing for the file's path. alphaJudge is null where the transparency is not compared.
    const char* name;
    const char* make;
    const char* judge;
    const char* alphaJudge;
  } cases[] = {
      {"named.xpm", "ppmtoxpm named.ppm", "cat named.ppm", nullptr},
      {"many.xpm", "ppmtoxpm many.ppm", "xpmtoppm %s", nullptr},
      {"hex.xpm", "ppmtoxpm -hexonly many.ppm", "xpmtoppm %s", nullptr},
      {"magick.xpm", "convert alpha.png xpm:-", "convert xpm:%s -background black -alpha remove ppm:-",
       "convert xpm:%s -alpha extract pgm:-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name);
    // The commands name their inputs without a folder, hence the cd.
    ASSERT_TRUE(test::shell("cd " + folder.path() + " && " + c.make + " > " + path + " 2>/dev/null"));
    const Bytes file = test::readFileBytes(path);
    const RGBPicture ours = test::readWith(readXPMImage, file, c.name);
    const auto command = [&](std::string judge) {
      if (judge.find("%s") != std::string::npos) judge.replace(judge.find("%s"), 2, path);
      return "cd " + folder.path() + " && " + judge;
    };
    const RGBPicture theirs = test::netpbmPicture(folder, command(c.judge));
    // Two empty pictures would compare equal, so a judge that gave nothing has to fail here.
    ASSERT_GT(theirs.width, 0);
    EXPECT_EQ(ours, theirs);
    if (c.alphaJudge) {
      // The extracted alpha is a grey picture, white where opaque, and is compared with the alpha
      // of our reading.
      EXPECT_EQ(test::alphaReadWith(readXPMImage, file, "a.xpm"), test::netpbmPicture(folder, command(c.alphaJudge)));
    }
  }
}

// Writes pictures with a known number of colours, checks the text of the file and then has two
// foreign readers bring back the pixels.
TEST(XPMCodec, WrittenFilesReadBackByTheTools) {
  OD_REQUIRE_INSTALLED(test::haveTool("xpmtoppm"), "netpbm");
  test::ScratchFolder folder;
  // The two cases lie on either side of the limit of 26 colours, beyond which the keys take two
  // letters. "AA BA CA" shows that the first letter runs fastest.
  const struct Case {
    SInt64 colours;
    const char* firstKeys;
    int keyLength;
  } cases[] = {{3, "A B C", 1}, {30, "AA BA CA", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colours);
    RGBPicture p = test::patternPicture(21, 9, int(c.colours), 3);
    // The exact number matters: it is looked for in the header line and decides the key length.
    std::set<std::array<UInt8, 3>> distinct;
    for (std::size_t i = 0; i < p.rgb.size(); i += 3) distinct.insert({p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]});
    ASSERT_EQ(SInt64(distinct.size()), c.colours) << "the pattern uses every colour";
    const std::string in = folder.file("in.ppm");
    ASSERT_TRUE(test::writeFileBytes(in, test::ppmBytes(p)));
    test::CodecHarness source;
    ASSERT_NE(test::openedWithLoadIndex(source, 1, in).width, 0);
    test::WriteTarget target;
    ASSERT_TRUE(writeXPMImage(target.args(source.context.get(), source.document.get(),
                                          getCurrentImageContext(source.document.get()), "my pic.xpm")));
    const std::string out = target.folder.file("my pic.xpm");
    const Bytes file = test::readFileBytes(out);
    const std::string text(file.begin(), file.end());
    EXPECT_NE(text.find("static char *my_pic[] = {\r\n"), std::string::npos) << text.substr(0, 80);
    EXPECT_NE(text.find("\"21 9 " + std::to_string(c.colours) + " " + std::to_string(c.keyLength) + "\","),
              std::string::npos);
    // Collects the keys in table order until at least eight characters are there: "AA", "AA BA",
    // "AA BA CA". With three one-letter keys it ends at "A B C".
    std::string keys;
    // The match starts at a line end, so a key is taken only from the start of a line, and it
    // stops at the "#", which leaves the next line end for the next match.
    const std::regex colourLine("\r\n\"([A-P]+) c #");
    for (auto m = std::sregex_iterator(text.begin(), text.end(), colourLine); m != std::sregex_iterator(); ++m)
      if (keys.size() < 8) keys += (keys.empty() ? "" : " ") + (*m)[1].str();
    EXPECT_EQ(keys.substr(0, std::strlen(c.firstKeys)), c.firstKeys);
    EXPECT_EQ(text.substr(text.size() - 5), "\"};\r\n") << "the last row ends on the line of the array's end";
    // The path is quoted because the file name holds a space. The yardstick is the picture in the
    // source document, which is what the writer was given.
    EXPECT_EQ(test::netpbmPicture(target.folder, "xpmtoppm '" + out + "'"), test::documentPicture(source));
    EXPECT_EQ(test::netpbmPicture(target.folder, "convert 'xpm:" + out + "' ppm:-"), test::documentPicture(source));
  }
  // Only the last extension goes: "1a-b.c" is left, its "-" and "." become "_", and the leading
  // digit gets a "_" before it.
  EXPECT_EQ(xpmArrayName("1a-b.c.xpm"), "_1a_b_c");
  EXPECT_EQ(xpmArrayName("picture.xpm"), "picture");
}

// A truecolour picture's transparent colour goes out as None on the pixels of that
// colour, whatever colour the palette's slot of the key's index holds (counted by
// ImageMagick).
TEST(XPMCodec, ATruecolourKeyIsItsColour) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  test::ScratchFolder folder;
  RGBPicture p = test::patternPicture(21, 9, 5, 3);
  // Counts the pixels that share the first pixel's colour; that colour becomes the key, and this
  // many pixels must come out transparent.
  int keyed = 0;
  for (std::size_t i = 0; i < p.rgb.size(); i += 3)
    keyed += p.rgb[i] == p.rgb[0] && p.rgb[i + 1] == p.rgb[1] && p.rgb[i + 2] == p.rgb[2];
  ASSERT_GT(keyed, 0);
  const std::string in = folder.file("in.ppm");
  ASSERT_TRUE(test::writeFileBytes(in, test::ppmBytes(p)));
  test::CodecHarness source;
  ASSERT_NE(test::openedWithLoadIndex(source, 1, in).width, 0);
  T_BildRecS* rec = source.document->bildPtr();
  // Above 8 bits the writer takes TransparentRGB as the key; at 8 or fewer it would take the
  // palette slot.
  ASSERT_GT(rec->BitsProPixel, 8);
  rec->TransparentAktiv = 1;
  rec->TransparentIndex = 0;
  // Times 257 spreads a byte over 16 bits: 200 (0xC8) becomes 51400 (0xC8C8).
  rec->TransparentRGB = RGBColor{UInt16(p.rgb[0] * 257), UInt16(p.rgb[1] * 257), UInt16(p.rgb[2] * 257)};
  // The slot that TransparentIndex names gets a different colour, with red and green inverted, so
  // a writer that keyed by the slot would give another count.
  rec->Palette[0] = RGBColor{UInt16(~rec->TransparentRGB.red), UInt16(~rec->TransparentRGB.green), 0};
  test::WriteTarget target;
  ASSERT_TRUE(writeXPMImage(target.args(source.context.get(), source.document.get(),
                                        getCurrentImageContext(source.document.get()), "keyed.xpm")));
  // After -negate the transparent pixels are white, 1, and the others 0, so the mean times the
  // area is the number of transparent pixels.
  EXPECT_EQ(test::captureCommand("convert '" + target.folder.file("keyed.xpm") +
                                 "' -alpha extract -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info:"),
            std::to_string(keyed));
}

// Checks each colour line of the system's database against lookupX11ColorName, then some names
// that must not be found.
TEST(XPMCodec, TheX11NamesAreTheDatabase) {
  std::ifstream database("/usr/share/X11/rgb.txt");
  OD_REQUIRE_INSTALLED(database.good(), "x11-common (its colour database)");
  std::string line;
  int names = 0;
  // Three numbers and a name. The name may hold spaces inside, while those around it are left out
  // of the match.
  const std::regex entry(R"(^\s*(\d+)\s+(\d+)\s+(\d+)\s+(.+?)\s*$)");
  std::smatch m;
  while (std::getline(database, line)) {
    if (line.empty() || line[0] == '!' || !std::regex_match(line, m, entry)) continue;
    std::string name = m[4];
    // The lookup knows upper-case names only, which is why parseEntry converts a colour before it
    // asks.
    for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // Three different start values, so a lookup that reports success without setting them shows
    // up.
    UInt8 r = 1, g = 2, b = 3;
    ASSERT_TRUE(lookupX11ColorName(name, &r, &g, &b)) << name;
    EXPECT_EQ((Bytes{r, g, b}), (Bytes{UInt8(std::stoi(m[1])), UInt8(std::stoi(m[2])), UInt8(std::stoi(m[3]))})) << name;
    ++names;
  }
  // Shows that the loop really compared names; a file whose lines did not match would otherwise
  // pass unnoticed.
  EXPECT_GT(names, 700);
  UInt8 r = 9, g = 9, b = 9;
  // Lower case, a space at the end, a grey past GRAY100 and plain nonsense all fail, and the check
  // after the loop shows that the three bytes stay untouched. parseEntry counts on that to keep
  // its grey.
  for (const char* unknown : {"white", "WHITE ", "GRAY101", "NOT A COLOUR"}) EXPECT_FALSE(lookupX11ColorName(unknown, &r, &g, &b));
  EXPECT_EQ((Bytes{r, g, b}), (Bytes{9, 9, 9}));
  ASSERT_TRUE(lookupX11ColorName("GHOSTWHITE", &r, &g, &b));
  EXPECT_EQ((Bytes{r, g, b}), (Bytes{248, 248, 255}));
}

TEST(XPMCodec, EntriesKeysAndXPM2) {
  // The values are the last argument but come first in the file, ahead of the colours and rows.
  const auto xpm = [](const std::string& colours, const std::string& rows, const std::string& values) {
    return test::textBytes("/* XPM */\nstatic char *a[] = {\n\"" + values + "\",\n" + colours + rows + "};\n");
  };
  const struct Case {
    const char* what;
    Bytes file;
    // Red, green, blue, alpha for each pixel. "no such colour" is entry 1 and so gives the grey 1,
    // 1, 1. "abaazz" splits into ab, aa and zz: ab takes its c value rather than the m one, and
    // zz, defined nowhere, is black.
    Bytes rgba;
  } cases[] = {
      {"names in any case, an unknown name the grey of its number",
       xpm("\"a c ReD\",\"b c no such colour\",\"c c Light Blue\",\"d c #FFFF80000000\",", "\"abcd\",\n", "4 1 4 1"),
       {255, 0, 0, 255, 1, 1, 1, 255, 173, 216, 230, 255, 255, 128, 0, 255}},
      {"None and s bg are transparent",
       xpm("\"a c None\",\"b s bg c #102030\",\"c c #fff\",", "\"abc\",\n", "3 1 3 1"),
       {0, 0, 0, 0, 0x10, 0x20, 0x30, 0, 255, 255, 255, 255}},
      {"two characters, an undefined key black",
       xpm("\"aa c #010203\",\"ab m white c #040506\",", "\"abaazz\",\n", "3 1 2 2"),
       {4, 5, 6, 255, 1, 2, 3, 255, 0, 0, 0, 255}},
      {"four characters compared whole",
       xpm("\"abcd c #0A0B0C\",\"abce c #0D0E0F\",", "\"abceabcd\",\n", "2 1 2 4"),
       {13, 14, 15, 255, 10, 11, 12, 255}},
      {"XPM2", test::textBytes("! XPM2\n2 1 2 1\na c #ff8000\nb c #000000\nab\n"), {255, 128, 0, 255, 0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CodecHarness h;
    ASSERT_TRUE(readXPMImage(h.args(c.file, "a.xpm")));
    const Bytes rgba = h.rgba();
    // Transparent pixels' colours are not compared.
    Bytes got = rgba, want = c.rgba;
    // The loop stops at the shorter of the two, so a wrong size is left for the comparison below
    // to catch.
    for (std::size_t i = 0; i + 3 < got.size() && i + 3 < want.size(); i += 4)
      if (want[i + 3] == 0) got[i] = got[i + 1] = got[i + 2] = want[i] = want[i + 1] = want[i + 2] = 0;
    EXPECT_EQ(got, want);
  }
  // The files must leave no picture, although the name given has the extension xpm. The last one
  // has a single colour string where its values promise two, so next() finds no further quote.
  const struct Refused {
    const char* what;
    Bytes file;
  } refused[] = {
      {"not a pixmap", test::textBytes("/* XPN */ \"1 1 1 1\"")},
      {"no key characters", xpm("\"a c red\",", "\"a\",\n", "1 1 1 0")},
      {"65,535 colours in a few bytes", xpm("\"a c red\",", "\"a\",\n", "1 1 65535 1")},
      {"colours that end before their count", xpm("\"a c red\",", "", "2 2 2 1")},
  };
  for (const Refused& r : refused) EXPECT_EQ(test::readWith(readXPMImage, r.file, "a.xpm").width, 0) << r.what;
  // A colour line that lost its context key ("b red" for "b c red") gives no colour: its
  // pixels would show a made-up grey, and the file is damaged.
  clearIncompleteImageData();
  // "red" follows the key without a context and is dropped, yet the picture keeps its two pixels:
  // the entry is reported, not refused.
  EXPECT_EQ(test::readWith(readXPMImage, xpm("\"a c #FFFFFF\",\"b red\",", "\"ab\",\n", "2 1 2 1"), "a.xpm").width, 2);
  EXPECT_TRUE(damagedImageDataReported());
  // A row cut short and a missing row: kept as black, the load marked.
  clearIncompleteImageData();
  // The open string runs on through the closing "};" and so holds four characters: the first pixel
  // is white, and "}" and ";" are undefined keys that show black. The second row is missing
  // altogether.
  const RGBPicture cut = test::readWith(readXPMImage, xpm("\"a c #FFFFFF\",", "\"a", "3 2 1 1"), "a.xpm");
  EXPECT_EQ(cut.width, 3);
  // The missing row is what gets reported; it goes before the undefined keys of the first.
  EXPECT_TRUE(incompleteImageDataReported());
}

}  // namespace
}  // namespace od
