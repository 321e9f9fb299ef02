// C source arrays: the text of each option set, the arrays compiled by the
// system C compiler and printed by a small program, tiles, and the base name
// made an identifier.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Minor/Legacy/CSourceWriter.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;

// A picture together with the document record the writer takes its palette from. Both constructors
// fill the bitmap and set the record's depth to match it, and write() can then be called
// repeatedly with different targets.
struct CSourcePicture {
  test::CodecHarness h;
  CGPtr<CGContext> image;
  // An 8-bit picture of palette indices; the palette's entry i is grey i except
  // where set.
  CSourcePicture(SInt64 width, SInt64 height, const std::vector<UInt8>& indices) {
    // The grey samples serve as palette indices, since the writer reads the bytes of an 8-bit
    // context as they are.
    image = CGPtr<CGContext>(ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 8));
    fill(width, height, indices, 1);
    // With this depth the writer lists 256 palette entries unless it is limited to the used ones.
    h.rec()->BitsProPixel = 8;
    for (int i = 0; i < 256; ++i) h.rec()->Palette[i] = RGBColor{UInt16(i * 257), UInt16(i * 257), UInt16(i * 257)};
  }
  // Entries 5, 6 and 7 red, green and blue.
  void primaries() {
    // Full channels make the expected 15-bit values easy to tell apart: 0x7C00, 0x03E0 and 0x001F
    // without the BGR option.
    h.rec()->Palette[5] = RGBColor{0xFFFF, 0, 0};
    h.rec()->Palette[6] = RGBColor{0, 0xFFFF, 0};
    h.rec()->Palette[7] = RGBColor{0, 0, 0xFFFF};
  }
  // A 32-bit picture of (X, R, G, B) bytes.
  CSourcePicture(SInt64 width, SInt64 height, const std::vector<UInt8>& xrgb, bool) {
    // The unnamed bool parameter just tells this constructor from the indexed one, whose other
    // arguments have the same types.
    image = CGPtr<CGContext>(ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height)));
    fill(width, height, xrgb, 4);
    h.rec()->BitsProPixel = 32;
  }
  // The source bytes are packed without gaps while the bitmap's rows are rowBytes apart, so the
  // two offsets are worked out separately. The vector must hold width * height * perPixel bytes;
  // its size is not checked.
  void fill(SInt64 width, SInt64 height, const std::vector<UInt8>& bytes, SInt64 perPixel) {
    UInt8* base = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
    const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(image.get()));
    for (SInt64 y = 0; y < height; ++y)
      for (SInt64 i = 0; i < width * perPixel; ++i)
        base[y * rowBytes + i] = bytes[std::size_t(y * width * perPixel + i)];
  }
  // Returns the text of the written file, or "(failed)", which then shows up in the failing
  // comparison. The name also decides the prefix of the defines and arrays: "x.h" gives x_WIDTH
  // and xData.
  std::string write(test::WriteTarget& target, const std::string& name = "x.h") {
    CodecWriteArgs a = target.args(h.context.get(), h.document.get(), image.get(), name);
    a.alertKind = 0;
    if (!writeCSourceImage(a)) return "(failed)";
    const Bytes b = test::readFileBytes(target.folder.file(name));
    return std::string(b.begin(), b.end());
  }
};

TEST(CSourceWriter, TextOfAnIndexedPicture) {
  // The picture is 3 pixels wide, but indexed pixels are stored in pairs, so the define says 4.
  const std::string array =
      "#define x_WIDTH\t4\n#define x_HEIGHT\t1\n\n//byte "
      "array representing the picture\n";
  // The three primaries alone, as the palette looks when unused colours are left out.
  const std::string palette3 =
      "//palette information (all the colors used in the picture)\n// BGR "
      "(xRRRRRGGGGGBBBBB)\n"
      "const u16 xPalette[] = {\n0x7C00, 0x03E0, 0x001F\n};\n";
  // Each case runs on the same pixels 5, 6, 7, so the differences in the text come from the
  // options alone.
  const struct Case {
    const char* what;
    std::vector<std::pair<const char*, SInt64>> options;
    std::string expected;  // the text, or its start when it ends in "..."
  } cases[] = {
      {"no options",
       {},
       "//byte order: big endian\n\n//dimension data\n" + array +
           "const u16 xData[] = {\n0x0605, 0x0007\n};\n\n//palette information "
           "(all the colors used in the "
           "picture)\n// BGR (xRRRRRGGGGGBBBBB)\nconst u16 xPalette[] = "
           "{\n0x0000, 0x0000, ..."},
      {"byte order 1",
       {{"ODSaveOptionByteArrayByteOrder", 1}},
       "//byte order: little endian\n\n//dimension data\n" + array + "const u16 xData[] = {\n0x0506, 0x0700\n};\n..."},
      {"used colours",
       {{"ODSaveOptionByteArrayWriteOnlyUsedColors", 1}},
       "//byte order: big endian\n//only used colors written "
       "(3)\n\n//dimension data\n" +
           array + "const u16 xData[] = {\n0x0100, 0x0002\n};\n\n" + palette3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSourcePicture p(3, 1, {5, 6, 7});
    p.primaries();
    test::WriteTarget target;
    for (const auto& [key, value] : c.options) target.options.setInteger(value, key);
    const std::string text = p.write(target);
    // Text ending in "..." is compared up to the dots, which spares the cases with a full palette
    // from spelling out 256 entries.
    if (c.expected.size() > 3 && c.expected.compare(c.expected.size() - 3, 3, "...") == 0)
      EXPECT_EQ(text.substr(0, c.expected.size() - 3), c.expected.substr(0, c.expected.size() - 3));
    else
      EXPECT_EQ(text, c.expected);
  }
  // A red entry: 0x7C00 without the BGR option, 0x001F with it.
  for (int bgr : {0, 1}) {
    CSourcePicture p(2, 1, {0, 0});
    p.h.rec()->Palette[0] = RGBColor{0xFFFF, 0, 0};
    test::WriteTarget target;
    // Both pixels use entry 0, so the palette shrinks to one element and the whole array can be
    // matched.
    target.options.setInteger(1, "ODSaveOptionByteArrayWriteOnlyUsedColors");
    target.options.setInteger(bgr, "ODSaveOptionByteArrayBGROrder");
    const std::string text = p.write(target);
    EXPECT_NE(text.find(bgr ? "// BGR (xBBBBBGGGGGRRRRR)\nconst u16 xPalette[] "
                              "= {\n0x001F\n};\n"
                            : "// BGR (xRRRRRGGGGGBBBBB)\nconst u16 xPalette[] "
                              "= {\n0x7C00\n};\n"),
              std::string::npos)
        << text;
  }
}

TEST(CSourceWriter, ColourFormsAndTheirLines) {
  // Width 3: the grid is one pixel; after every fourth pixel of the four-byte
  // form the line breaks and the next begins with ", ".
  std::vector<UInt8> xrgb;
  // Pixel i is (FF, 10+i, 20+i, 30+i) in hex, so each element of the output can be traced back to
  // its pixel and channel.
  for (int i = 0; i < 6; ++i) xrgb.insert(xrgb.end(), {0xFF, UInt8(0x10 + i), UInt8(0x20 + i), UInt8(0x30 + i)});
  CSourcePicture p(3, 2, xrgb, true);
  test::WriteTarget target;
  const std::string text = p.write(target);
  EXPECT_EQ(text.substr(0, text.find("const")),
            "//tiling grid: 1x1\n// 24 bit color + alpha "
            "AAAAAAAARRRRRRRRGGGGGGGGBBBBBBBB\n//dimension data\n"
            "#define x_WIDTH\t3\n#define x_HEIGHT\t2\n\n//byte array "
            "representing the picture\n");
  // Pixel 3 opens the second picture row, yet the line breaks after it: lines count elements, not
  // picture rows.
  EXPECT_NE(text.find("0xFF, 0x13, 0x23, 0x33\n, 0xFF, 0x14"), std::string::npos) << text;
  // The 32-bit forms carry no palette.
  EXPECT_EQ(text.find("palette"), std::string::npos);

  // (FF, FF, 0, 0) in the 16-bit form.
  CSourcePicture red(2, 1, {0xFF, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF}, true);
  test::WriteTarget t16;
  // The option is stored as a boolean here, while the writer reads it as an integer and tests for
  // anything but 0.
  t16.options.setObject(PropertyValue(true), "ODByteArrayConvertTo16Bit");
  const std::string text16 = red.write(t16);
  EXPECT_NE(text16.find("// 15 bit color + alpha ABBBBBGGGGGRRRRR\n"), std::string::npos);
  // Red has 31 in the low five bits, blue has 31 << 10 = 0x7C00, and the opaque alpha adds 0x8000
  // to both.
  EXPECT_NE(text16.find("const u16 xData[] = {\n0x801F, 0xFC00\n};"), std::string::npos) << text16;
}

TEST(CSourceWriter, TilesAndTheMessageOfAnIncompatibleSize) {
  std::vector<UInt8> indices(16 * 16);
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = UInt8((i % 16) / 8 + 2 * (i / 16 / 8));  // quadrant 0..3
  CSourcePicture p(16, 16, indices);
  test::WriteTarget target;
  // No tile sizes are set, so the writer uses its default of 8 by 8.
  target.options.setInteger(1, "ODSaveOptionByteArrayTile");
  const std::string text = p.write(target);
  EXPECT_NE(text.find("//tiling grid: 8x8\n"), std::string::npos);
  // Four tiles of 8 rows of 4 elements: top left, top right, bottom left,
  // bottom right.
  std::string elements;
  // A tile of 64 pixels makes 32 elements. Both pixels of an element lie in the same quadrant, so
  // the third tile, number 2, is 0x0202 throughout and the byte order does not matter.
  for (int tile = 0; tile < 4; ++tile)
    for (int k = 0; k < 32; ++k)
      elements += std::string(elements.empty() ? "" : ", ") + "0x0" + char('0' + tile) + "0" + char('0' + tile);
  EXPECT_NE(text.find("{\n" + elements + "\n};"), std::string::npos);

  // The height 16 can be divided by 8 but the width 20 cannot (remainder 4), which is enough to
  // refuse the tiles.
  CSourcePicture wide(20, 16, std::vector<UInt8>(20 * 16, 1));
  test::WriteTarget t2;
  t2.options.setInteger(1, "ODSaveOptionByteArrayTile");
  const std::string untiled = wide.write(t2);
  EXPECT_NE(wide.h.context->messageStr.find("tile size is incompatible"), std::string::npos);
  // The file is still written, in the default 2x1 grid, which has no comment line.
  EXPECT_EQ(untiled.find("tiling grid"), std::string::npos);
  EXPECT_NE(untiled.find("#define x_WIDTH\t20\n"), std::string::npos);
}

TEST(CSourceWriter, CompiledArraysHoldThePixels) {
  OD_REQUIRE_INSTALLED(test::haveTool("cc"), "a C compiler (gcc)");
  test::ScratchFolder folder;
  // Compiles the text into a program that prints every element in hex, then the palette after a
  // "|" if asked, and last the two defines in decimal. Each call overwrites the files of the one
  // before.
  const auto compiled = [&](const std::string& text, const std::string& name, bool palette) {
    EXPECT_TRUE(test::writeFileBytes(folder.file("pic.h"), test::textBytes(text)));
    // The written text uses u16 without defining it, so the typedef has to stand before the
    // include.
    const std::string main =
        "#include <stdio.h>\ntypedef unsigned short u16;\n#include "
        "\"pic.h\"\nint main(void) {\n"
        "  for (unsigned i = 0; i < sizeof " +
        name + "Data / sizeof " + name + "Data[0]; ++i) printf(\"%X \", (unsigned)" + name + "Data[i]);\n" +
        (palette ? "  printf(\"| \");\n  for (unsigned i = 0; i < sizeof " + name + "Palette / sizeof " + name +
                       "Palette[0]; ++i) printf(\"%X \", (unsigned)" + name + "Palette[i]);\n"
                 : "") +
        "  printf(\"%d %d\", " + name + "_WIDTH, " + name + "_HEIGHT);\n  return 0;\n}\n";
    EXPECT_TRUE(test::writeFileBytes(folder.file("main.c"), test::textBytes(main)));
    const std::string exe = folder.file("main");
    // With -Werror a mere warning fails the build, for example about a value too large for the
    // array's element type.
    if (!test::runCommand("cc -Wall -Werror -c -o " + folder.file("main.o") + " " + folder.file("main.c") +
                          " && cc -o " + exe + " " + folder.file("main.o")))
      return std::string("(not compiled)");
    return test::captureCommand(exe);
  };
  {
    // Indexed, used colours, byte order 1, under a name that is no identifier
    // as it stands.
    CSourcePicture p(3, 2, {5, 6, 7, 7, 6, 5});
    p.primaries();
    test::WriteTarget target;
    target.options.setInteger(1, "ODSaveOptionByteArrayWriteOnlyUsedColors");
    target.options.setInteger(1, "ODSaveOptionByteArrayByteOrder");
    // The rows are renumbered to 0 1 2 and 2 1 0 and padded with a 0. With the left pixel in the
    // high byte they become 0x0001, 0x0200 and 0x0201, 0x0000.
    EXPECT_EQ(compiled(p.write(target, "3 d-map.h"), "_3_d_map", true), "1 200 201 0 | 7C00 3E0 1F 4 2");
  }
  {
    CSourcePicture p(2, 1, {0x80, 0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66}, true);
    test::WriteTarget target;
    // The option's text is used whole: its dot becomes "_" and is not taken for the start of an
    // extension.
    target.options.setObject(PropertyValue(std::string("sprite.one")), "ODByteArrayName");
    // The first bytes of the pixels, 0x80 and 0x00, do not appear: alpha is printed as FF for
    // both.
    EXPECT_EQ(compiled(p.write(target), "sprite_one", false), "FF 11 22 33 FF 44 55 66 2 1");
    test::WriteTarget little;
    little.options.setInteger(1, "ODSaveOptionByteArrayByteOrder");
    EXPECT_EQ(compiled(p.write(little), "x", false), "33 22 11 FF 66 55 44 FF 2 1");
    test::WriteTarget sixteen;
    sixteen.options.setObject(PropertyValue(true), "ODByteArrayConvertTo16Bit");
    // First pixel: 0x11, 0x22, 0x33 lose their low three bits and become 2, 4, 6; 2 + (4 << 5) +
    // (6 << 10) is 0x1882, and the alpha bit makes it 0x9882.
    EXPECT_EQ(compiled(p.write(sixteen), "x", false), "9882 B148 2 1");
  }
  // The last extension alone is dropped; the earlier dot becomes "_".
  EXPECT_EQ(cSourceBaseName("", "photo.final.h"), "photo_final");
  EXPECT_EQ(cSourceBaseName("my name", "x.h"), "my_name");
}

}  // namespace
}  // namespace od
