/*
 * Runs the save helpers on real files in a temporary folder and reads the results back from disk,
 * resource forks through ForkReader. The PICT tests draw small bitmaps, encode them and take the
 * bytes apart again by hand, so a mistake in the encoder is not hidden by its own reader. The
 * question about transparent colours is tested by installing host services that record alerts and
 * log lines instead of showing them. The converter path and the host services outlive a single
 * call, so each test that touches them sets them for itself.
 */
#include "Backend/Formats/Save/SaveHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "Backend/Formats/Save/PICTCreation.h"
#include "Backend/Formats/Save/SaveTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
using test::TestFolder;

TEST(SaveHelpers, TileNamesFollowThePattern) {
  // The file name is split at its last dot, so "a.b.tif" gives "a.b" for n and "tif" for x. The
  // length of a run of c, r or # is the number of digits: column 2 under "cc" becomes "02", while
  // column 12 under a single "c" keeps only its last digit, 2.
  struct Case {
    const char* pattern;
    const char* file;
    SInt64 column, row, number;
    const char* expected;
  } cases[] = {
      {"n-cc-rr.x", "photo.jpg", 2, 11, 0, "photo-02-11.jpg"},
      {"n_###.x", "a.png", 1, 1, 7, "a_007.png"},
      {"n_##.x", "a.png", 1, 1, 1234, "a_34.png"},  // only the last digits fit
      {"n.x", "a.png", 3, 4, 5, "a.png"},           // no numbers asked for
      {"x-n-c", "a.b.tif", 12, 1, 1, "tif-a.b-2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(makeSplitTileNameWithPattern(c.pattern, c.file, c.column, c.row, c.number), c.expected) << c.pattern;
  EXPECT_EQ(makeSplitTileName(nullptr, "photo.jpg", 2, 11, 1), "photo-02-11.jpg");  // the registered pattern
}

TEST(SaveHelpers, SafeSaveReplacesTheTargetWithTheWrittenTemporary) {
  TestFolder dir;
  dir.write("photo.png", "old contents");
  FSRef target = dir.ref("photo.png");
  ResourceMapFile* oldFork = nullptr;
  // The old file gets one ordinary resource and one under the custom icon's ID, -16455. Only the
  // first may survive the save. The last argument of each add is the byte length of its data.
  ASSERT_EQ(openResourceMapFile(&target, fsRdWrPerm, &oldFork), noErr);
  addResourceToMapFile(oldFork, FOUR_CHAR_CODE("cust"), 200, "kept", "custom", 6);
  addResourceToMapFile(oldFork, FOUR_CHAR_CODE("icns"), -16455, "", "old icon", 8);
  ASSERT_EQ(closeResourceMapFile(&oldFork), noErr);

  // A writer that succeeded on the temporary, with the old resources carried over.
  const std::string name = ".odsave-written";
  dir.write(name, "new contents");
  FSRef written = dir.ref(name);
  FSRef newFile = written;
  // This has to come before the exchange, because afterwards the old file and its resources are no
  // longer at the target's path. It is called directly here, since finishSafeSave gets no save
  // record below that could ask for it.
  carryOverResources(nullptr, 1, &target, &newFile);
  ASSERT_EQ(finishSafeSave(nullptr, nullptr, 1, nullptr, &target, &written), noErr);
  EXPECT_EQ(dir.read("photo.png"), "new contents");
  EXPECT_FALSE(dir.exists(name));
  test::ForkReader now;
  // The reference is taken again from the path, because the rename has put a different file there.
  target = dir.ref("photo.png");
  ASSERT_EQ(now.open(&target), noErr);
  EXPECT_NE(now.find(FOUR_CHAR_CODE("cust"), 200), nullptr);
  EXPECT_EQ(now.find(FOUR_CHAR_CODE("icns"), -16455), nullptr);  // the save writes its own icon
}

TEST(SaveHelpers, ConverterResultsAreChecked) {
  TestFolder dir;
  dir.write("in.svg", "<svg/>");
  // Each script receives the source as $1 and the destination as $2. The doubled percent sign is
  // printf's escape, so the first two scripts write "%PDF". Exit status and output are judged
  // together: a good file with status 3 fails just as an empty file with status 0 does.
  struct Case {
    const char* script;
    OSErr expected;
  } cases[] = {
      {"#!/bin/sh\nprintf '%%PDF' > \"$2\"\n", noErr},
      {"#!/bin/sh\nprintf '%%PDF' > \"$2\"\nexit 3\n", ioErr},  // failed, whatever it left
      {"#!/bin/sh\necho converted\n", ioErr},                     // said so, wrote nothing
      {"#!/bin/sh\n: > \"$2\"\n", ioErr},                         // an empty result
  };
  const FSRef source = dir.ref("in.svg");
  for (const Case& c : cases) {
    dir.write("tool.sh", c.script);
    // The tool is started as a program, so the script needs its execute bits.
    chmod(dir.at("tool.sh").c_str(), 0755);
    setVectorprintToolPath(dir.at("tool.sh").c_str());
    // Old contents are put at the destination before each run. The script that writes nothing must
    // still give ioErr, so a file left from earlier may not pass for a result.
    dir.write("out.pdf", "stale");
    FSRef destination = dir.ref("out.pdf");
    testing::internal::CaptureStderr();
    EXPECT_EQ(convertWithVectorConverter(&source, &destination), c.expected) << c.script;
    testing::internal::GetCapturedStderr();
  }
  setVectorprintToolPath("");
  FSRef destination = dir.ref("out.pdf");
  EXPECT_EQ(convertWithVectorConverter(&source, &destination), -4);
}

TEST(SaveHelpers, AdoptingTheSavedFileAndItsLength) {
  TestFolder dir;
  dir.write("saved.pict", std::string(600, 'x'));
  const FSRef saved = dir.ref("saved.pict");
  auto doc = ODDocumentData::create(nullptr);
  // Geaendert is set first so that both calls can be told apart: saving just a selection leaves
  // the document marked as changed, saving the whole document clears the mark.
  doc->bildPtr()->Geaendert = 1;
  adoptSavedFile(doc.get(), true, true, FOUR_CHAR_CODE("PICT"), false, &saved);  // selection only: nothing
  EXPECT_EQ(doc->bildPtr()->Geaendert, 1);
  adoptSavedFile(doc.get(), true, false, FOUR_CHAR_CODE("PICT"), false, &saved);
  EXPECT_EQ(doc->bildPtr()->Geaendert, 0);
  EXPECT_EQ(doc->bildPtr()->Format, FOUR_CHAR_CODE("PICT"));
  EXPECT_EQ(doc->fileURL(), dir.at("saved.pict"));
  recordSaveMethodAndLength(doc.get(), true, "PICT", &saved);
  // The length counts both forks. This file has 600 data bytes and no resources, so the sum is
  // 600.
  EXPECT_EQ(doc->bildPtr()->Quelllaenge, 600);
  // Verfahren is a Pascal string with its length in byte 0, so the text begins one byte later.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc->bildPtr()->Verfahren + 1), 4), "PICT");
}

/// The PackBits rows of a version-2 PICT's DirectBitsRect, unpacked into planes.
std::vector<UInt8> unpackPICTPlanes(const std::vector<UInt8>& pict, std::size_t width, std::size_t height) {
  std::vector<UInt8> planes;
  std::size_t at = 0;
  // 00 9A is the DirectBitsRect opcode. The search goes byte by byte and takes the first match;
  // the fixed fields after it, 70 bytes with the opcode, are then skipped.
  for (; at + 1 < pict.size(); ++at)
    if (pict[at] == 0x00 && pict[at + 1] == 0x9A) break;
  at += 2 + 4 + 46 + 8 + 8 + 2;  // opcode, base address, pixel map, rectangles, mode
  for (std::size_t y = 0; y < height && at < pict.size(); ++y) {
    // Each packed row is preceded by its byte count, two bytes big-endian when the unpacked row
    // exceeds 250 bytes, otherwise one. Width 70 makes 280 and takes two; width 3 makes 12 and
    // takes one.
    std::size_t count = width * 4 > 250 ? std::size_t(pict[at] << 8 | pict[at + 1]) : pict[at];
    at += width * 4 > 250 ? 2 : 1;
    // A row unpacks to three planes one after another, all reds, then greens, then blues; the
    // filler byte is not stored. If the data ends early, fewer rows come back and the caller's
    // size check fails.
    std::vector<UInt8> row(width * 3);
    unpackBits(pict.data() + at, row.data(), SInt64(count), SInt64(row.size()));
    planes.insert(planes.end(), row.begin(), row.end());
    at += count;
  }
  return planes;
}

TEST(PICTCreation, VersionTwoPictOfTheImage) {
  struct Case {
    std::size_t width, height;
  } cases[] = {{100, 50}, {70, 3}, {3, 2}};
  for (const Case& c : cases) {
    ContextPtr image(ODQCreateXRGBBitmapContext(c.width, c.height));
    UInt8* px = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
    for (std::size_t i = 0; i < c.width * c.height; ++i) {
      // Byte 0 of each pixel is the unused X, so red, green and blue are at 1, 2 and 3. Red wraps
      // at 256 and differs between neighbours, which reveals shifted rows or columns; the constant
      // green identifies its plane.
      px[4 * i + 1] = UInt8(i);
      px[4 * i + 2] = 7;
      px[4 * i + 3] = UInt8(i / 3);
    }
    std::vector<UInt8> pict;
    ASSERT_TRUE(createPICTDataFromContext(image.get(), 72, 72, &pict));
    // Bytes 2 to 9 are the frame as top, left, bottom, right in big-endian pairs, so the height is
    // at 6 and the width ends at 9. The version opcode 0x0011 follows, and the picture closes with
    // 0x00FF.
    EXPECT_EQ(pict[6], c.height >> 8);
    EXPECT_EQ(pict[7], c.height & 0xFF);
    EXPECT_EQ(pict[9], c.width & 0xFF);
    EXPECT_EQ(pict[10], 0x00);
    EXPECT_EQ(pict[11], 0x11);
    EXPECT_EQ(pict[pict.size() - 1], 0xFF);
    if (c.width * 4 < 8) continue;  // stored unpacked
    const std::vector<UInt8> planes = unpackPICTPlanes(pict, c.width, c.height);
    ASSERT_EQ(planes.size(), c.width * c.height * 3);
    // For 100 by 50 this is y 49, x 50: the red at 49 * 300 + 50 = 14750 must match pixel 4950,
    // whose value wraps to 86. The green of the same pixel lies one width further on.
    const std::size_t y = c.height - 1, x = c.width / 2;  // the bottom row, top-down
    EXPECT_EQ(planes[y * c.width * 3 + x], px[4 * (y * c.width + x) + 1]);
    EXPECT_EQ(planes[y * c.width * 3 + c.width + x], 7);
  }
  // The limit is on the row of four-byte pixels: 4095 pixels make 16380 bytes and are accepted,
  // 4096 make 16384 (0x4000) and are refused.
  ContextPtr wide(ODQCreateXRGBBitmapContext(5000, 1));
  std::vector<UInt8> pict;
  EXPECT_FALSE(createPICTDataFromContext(wide.get(), 72, 72, &pict));
  EXPECT_FALSE(canEncodePICT(4096, 1));
  EXPECT_TRUE(canEncodePICT(4095, 1));
}

TEST(PICTCreation, PictFileOfADocument) {
  TestFolder dir;
  auto doc = ODDocumentData::create(nullptr);
  // A fractional resolution shows that the value is cut and not rounded: 72.9 is written as 72,
  // not 73.
  doc->bildPtr()->Xdpi = doc->bildPtr()->Ydpi = 72.9;
  ContextPtr image(ODQCreateGrayBitmapContext(100, 50, 8));
  setCurrentImageContext(doc.get(), image.get());
  const FSRef folder = dir.ref();
  FSRef out{};
  ASSERT_TRUE(saveDocumentAsPICTFile(nullptr, doc.get(), &folder, "a.pict", false, false, 1, &out, nullptr));
  const std::string bytes = dir.read("a.pict");
  ASSERT_GT(bytes.size(), 512u + 40);
  EXPECT_EQ(bytes.substr(0, 512), std::string(512, '\0'));
  // The resolution is the whole number 72 (fixed point 0x00480000) in the header.
  EXPECT_NE(bytes.find(std::string("\x00\x48\x00\x00", 4), 512), std::string::npos);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

TEST(SaveHelpers, TransparentColourQuestionByFormat) {
  test::startCoreAsInstalled();
  // Alerts and log lines go into the same list, so the expected count of a case is the sum of
  // both.
  std::vector<std::string> shown;
  HostServices host;
  host.alert = [&](const HostAlert& a) {
    shown.push_back(a.message);
    // Answering with the default button accepts the offer, which is why the 32-bit case with
    // format 3 ends with an alpha context.
    return 0;  // the default button
  };
  host.log = [&](const std::string& line) { shown.push_back(line); };
  installHostServices(std::move(host));
  struct Case {
    SInt64 bits;
    SInt32 format;
    int mode;
    const char* expected;  // a part of every text shown, or null for none
    std::size_t times;     // how often it is shown
    bool alphaMade;
  } cases[] = {
      {32, 26, 0, nullptr, 0, false},  // PNG keeps it
      {32, 51, 0, "saved without transparency", 1, false},
      {32, 51, 1, nullptr, 0, false},  // only asked interactively
      {32, 3, 0, "create an alpha channel", 1, true},
      // a batch logs it and, as a fresh installation's preferences ask, shows it too
      {8, 3, 1, "saved without transparency", 2, false},
      {8, 79, 0, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    shown.clear();
    auto doc = ODDocumentData::create(nullptr);
    doc->bildPtr()->BitsProPixel = c.bits;
    doc->bildPtr()->TransparentAktiv = 1;
    // The bitmap has to suit the bit depth, since an alpha context can be made from the
    // transparent colour only at 32 bits per pixel.
    ContextPtr image(c.bits == 32 ? ODQCreateXRGBBitmapContext(4, 4) : ODQCreateGrayBitmapContext(4, 4, 8));
    setCurrentImageContext(doc.get(), image.get());
    auto job = ODBContextManager::privateInstance();
    promptTransparentColorForFormat(job.get(), doc.get(), c.format, c.mode);
    EXPECT_EQ(shown.size(), c.times) << c.format << " " << c.mode;
    for (const std::string& text : shown) {
      if (c.expected) {
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
      }
    }
    EXPECT_EQ(getCurrentAlphaContext(doc.get()) != nullptr, c.alphaMade) << c.format;
  }
  // The installed callbacks refer to the local list, so they must be gone before it is destroyed.
  resetHostServices();
}

}  // namespace
}  // namespace od
