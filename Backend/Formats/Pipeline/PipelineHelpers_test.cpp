/*
 * Tests the helpers mostly through tables of cases with worked results. The text and context tests
 * need no files, while the ExifTool test runs a small Perl script in place of the tool. That test
 * also changes the script path and the preferred languages, which are settings outside the test,
 * and sets them again at its end.
 */
#include "Backend/Formats/Pipeline/PipelineHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// Takes over the handle: it copies the bytes and disposes of it, so a call can be wrapped directly
// in an expectation.
std::string textOf(Handle h) {
  std::string s = h ? std::string(*h, std::size_t(GetHandleSize(h))) : std::string();
  DisposeHandle(h);
  return s;
}

TEST(PipelineHelpers, EXIFLinesArePaddedToTheNameColumn) {
  const std::string ten = "Model Name";
  const std::string fifty(50, 'n');
  struct Case {
    std::string name;
    bool rightAlign, tab;
    std::string expected;
  };
  // The name column is 44 wide. Ten characters leave 34 blanks behind, or 33 in front and one
  // behind; 43 is the longest name that still gets its one blank, and 50 is left as it is. With
  // tab set, rightAlign has no effect.
  const Case cases[] = {
      {ten, false, false, ten + std::string(34, ' ') + ": X\r"},
      {ten, true, false, std::string(33, ' ') + ten + " : X\r"},
      {ten, true, true, ten + "\t: X\r"},
      {fifty, false, false, fifty + ": X\r"},
      {fifty, true, false, fifty + ": X\r"},
      {std::string(43, 'm'), true, false, std::string(43, 'm') + " : X\r"},
      {"Blendenöffnung", false, false, "Blendenöffnung" + std::string(30, ' ') + ": X\r"},  // 14 characters
  };
  for (const Case& c : cases)
    EXPECT_EQ(textOf(formatEXIFLinesAsText({{c.name, "X"}}, c.rightAlign, c.tab)), c.expected) << c.name;

  EXPECT_EQ(textOf(formatEXIFLinesAsText({{"A", "1"}, {"B", "2"}}, false, true)), "A\t: 1\rB\t: 2\r");
  // A null record yields a real handle of size zero, which still has to be disposed of.
  Handle empty = formatEXIFAsText(nullptr, false, false);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GetHandleSize(empty), 0);
  DisposeHandle(empty);
}

TEST(PipelineHelpers, ContextsForADepth) {
  struct Case {
    std::size_t bits;
    UInt32 flags;
    std::size_t bitsPerComponent, bitsPerPixel;
    bool gray, alpha;
  };
  // The same 16 bits per component come from 64 bits per pixel in RGB and from 16 in grey, so both
  // flag and depth decide the layout.
  const Case cases[] = {
      {32, 0, 8, 32, false, false},  {64, 0, 16, 64, false, false},
      {32, kDepthContextPremultipliedAlpha, 8, 32, false, true},
      {8, kDepthContextGray, 8, 8, true, false}, {16, kDepthContextGray, 16, 16, true, false},
  };
  for (const Case& c : cases) {
    CGPtr<CGContext> ctx(createBitmapContextForDepth(3, 2, c.bits, c.flags));
    ASSERT_TRUE(ctx) << c.bits;
    EXPECT_EQ(CGBitmapContextGetBitsPerComponent(ctx.get()), c.bitsPerComponent);
    EXPECT_EQ(CGBitmapContextGetBitsPerPixel(ctx.get()), c.bitsPerPixel);
    EXPECT_EQ(ODQIsBitmapContextGray(ctx.get()), c.gray);
    EXPECT_EQ(ODQHasBitmapContextAlpha(ctx.get()), c.alpha);
  }
  // Grey with alpha doesn't fit into 8 bits per pixel, so no context is made and there is nothing
  // to release.
  EXPECT_EQ(createBitmapContextForDepth(3, 2, 8, kDepthContextGray | kDepthContextPremultipliedAlpha), nullptr);
  EXPECT_EQ(getApplicationResFile(), getApplicationResFile());
}

// Sizes fitted into a box shrink to its larger side, keep their aspect, never grow and
// never lose a side below one pixel.
TEST(PipelineHelpers, SizesFitIntoABoxWithoutEnlarging) {
  struct Case {
    double width, height;
    SInt64 fittedWidth, fittedHeight;
  };
  // 7 x 333 scales by 100 / 333, about 0.3, so the width 2.1 rounds to 2. 50 x 40 already fits and
  // stays, and 0 x 0 is raised to 1 x 1.
  for (const Case c : {Case{300, 150, 100, 50}, Case{50, 40, 50, 40}, Case{4000, 3000, 100, 75},
                       Case{1000, 1, 100, 1}, Case{7, 333, 2, 100}, Case{0, 0, 1, 1}}) {
    SInt64 w = 0, h = 0;
    const CGRect r = fitSizeIntoBox(100, 100, &w, &h, c.width, c.height);
    EXPECT_EQ(w, c.fittedWidth) << c.width << " x " << c.height;
    EXPECT_EQ(h, c.fittedHeight) << c.width << " x " << c.height;
    EXPECT_EQ(r.origin.x, 0);
    EXPECT_EQ(r.size.width, CGFloat(w));
    EXPECT_EQ(r.size.height, CGFloat(h));
  }
}

TEST(PipelineHelpers, ExifToolRunsUnderPerlWithConfigurationAndLanguage) {
  test::TestFolder folder;
  // A stand-in for ExifTool that answers with its arguments, one a line.
  folder.write("exiftool", "print \"[$_]\\n\" for @ARGV;\n");
  folder.write("scan 1.dcm", "x");
  // Copied into a string before the path is replaced, so the old value can be put back whatever
  // happens to the pointer.
  const std::string previousScript = getExifToolScriptPath() ? getExifToolScriptPath() : "";
  setExifToolScriptPath(folder.at("exiftool").c_str());

  struct Case {
    const char* language;
    std::string languageArguments;
  };
  // "zh_TW" is expected as "zh-tw", "fr" unchanged, and "pt" adds no language arguments at all.
  const Case cases[] = {{"zh_TW", "[-lang]\r[zh-tw]\r"}, {"pt", ""}, {"fr", "[-lang]\r[fr]\r"}};
  for (const Case& c : cases) {
    setPreferredLocalizations({c.language});
    // A block of 3 bytes stands in the variable beforehand, so the call has to replace an existing
    // block and not only fill an empty one.
    void* block = allocateSizedBlock(3);  // replaced
    FSRef file = folder.ref("scan 1.dcm");
    EXPECT_EQ(runExifToolInfo(&block, &file), noErr);
    ASSERT_NE(block, nullptr);
    const std::string text(static_cast<char*>(block), getSizedBlockSize(block));
    const std::string head = "[-config]\r[";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    // The configuration path depends on the machine, so it is skipped: the search starts behind
    // the opening bracket of the second argument, and + 2 steps over its closing bracket and
    // carriage return.
    const std::string rest = text.substr(text.find("]\r", head.size()) + 2);
    EXPECT_NE(text.find("exiftool.config]\r"), std::string::npos) << text;
    // The script's last line feed does not show up as a carriage return; the text ends in a zero
    // byte, which counts in the block's size and is therefore part of the comparison.
    EXPECT_EQ(rest, "[-a]\r[-g1]\r[-t]\r" + c.languageArguments + "[" + folder.at("scan 1.dcm") + "]" + '\0')
        << c.language;
    freeSizedBlock(&block);
  }
  setPreferredLocalizations({});
  setExifToolScriptPath(previousScript.c_str());
}

}  // namespace
}  // namespace od
