/*
 * Checks the repair handlers first on plain byte arrays, then on scratch files, and last through
 * batch runs that build a file list, process it and free it again. Expected bytes are written out
 * in the tests where the result is exact. Palettes and developed raw files are compared within a
 * tolerance, because quantising and half floats lose precision. The driver runs start the core
 * first and take their pictures from external tools, so they depend on those being installed.
 */
#include "Backend/Shared/Batch/FileRepairKinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>

#include "Backend/Formats/Further/CameraRawTestSupport.h"
#include "Backend/Shared/Batch/BatchDriver.h"
#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "Backend/Shared/Core/StartCore.h"

namespace od {
namespace {

using Bytes = std::vector<unsigned char>;

// A file that does not open reads as an empty vector, so a missing output shows up as a failed
// size or content check in the caller.
Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(FileRepairKinds, HeaderOffsetsAreWrittenInTheHeadersByteOrder) {
  const struct {
    Bytes in, out;
    bool changed;
  } cases[] = {
      {{'I', 'I', 42, 0, 0x10, 0, 0, 0}, {'I', 'I', 42, 0, 8, 0, 0, 0}, true},
      {{'M', 'M', 0, 42, 0, 0, 0, 0x10}, {'M', 'M', 0, 42, 0, 0, 0, 8}, true},
      {{'G', 'I', 'F', '8', 1, 2, 3, 4}, {'G', 'I', 'F', '8', 1, 2, 3, 4}, false},
  };
  // The GIF row shows the refusal: the function returns false and the eight bytes must come back
  // as they went in. The two TIFF rows carry the same change from 16 to 8, once with the low byte
  // first and once with it last.
  for (const auto& c : cases) {
    Bytes header = c.in;
    EXPECT_EQ(setTIFFHeaderFirstIFDOffset(header.data(), 8), c.changed);
    EXPECT_EQ(header, c.out);
  }
}

TEST(FileRepairKinds, ShiftedDataLosesTheInsertedBlock) {
  Bytes file(40000);
  // Because 7 is odd, the pattern runs through all 256 byte values before it repeats. Neighbouring
  // bytes therefore differ, and a block cut one byte too early or too late is noticed.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<unsigned char>(i * 7);
  const Bytes data = unshiftedTIFFData(file);
  // 40,000 - 16,384 = 23,616. Bytes 0 to 16,383 stay in place, and from there on byte i comes from
  // i + 16,383: 16,384 from 32,767, and the last one, 23,615, from 39,998. The file's final byte
  // is dropped.
  ASSERT_EQ(data.size(), 23616u);
  EXPECT_EQ(data[16383], file[16383]);
  EXPECT_EQ(data[16384], file[32767]);
  EXPECT_EQ(data.back(), file[file.size() - 2]);
  // With 32,767 bytes the last offset is 32,766, so nothing stands behind the removed block and
  // the result has to be empty.
  EXPECT_TRUE(unshiftedTIFFData(Bytes(32767)).empty());
}

class FileRepairRuns : public test::BatchTest {};

TEST_F(FileRepairRuns, TheOffsetIsChangedAfterABackupIsKept) {
  // The lengths 12 and 8 are passed explicitly because the text holds zero bytes, at which a plain
  // C string would end.
  const std::string tif = makeFile("scan.tif", std::string("II*\0\x10\0\0\0rest", 12));
  const std::string plain = makeFile("scan", std::string("MM\0*\0\0\0\x10", 8));
  // The handler takes no offset argument; the new value 8 reaches it through the context's
  // parameter record.
  setParamConvertAndModifyChangeTIFFOffset(context->paramPtr(), 8);
  for (const std::string& path : {tif, plain}) {
    const FSRef ref = refOf(path);
    EXPECT_TRUE(changeTIFFFirstIFDOffset(context.get(), &ref)) << path;
  }
  EXPECT_EQ(readBytes(tif), (Bytes{'I', 'I', '*', 0, 8, 0, 0, 0, 'r', 'e', 's', 't'}));
  // The backup must hold the old offset 0x10, which proves that it was taken before the header was
  // rewritten. A name without extension gets ".~" instead of a bare "~", as the last check shows.
  EXPECT_EQ(readBytes(scratch.file("scan.tif~")), (Bytes{'I', 'I', '*', 0, 0x10, 0, 0, 0, 'r', 'e', 's', 't'}));
  EXPECT_EQ(readBytes(plain), (Bytes{'M', 'M', 0, '*', 0, 0, 0, 8}));
  EXPECT_TRUE(std::filesystem::exists(scratch.file("scan.~")));
}

TEST_F(FileRepairRuns, DataThatReadsAsNoTIFFWritesNothing) {
  // A header whose directory lies past the end of the data.
  std::string bytes(40000, '\0');
  // The offset reads as 0x7FFFFFF0, far beyond the 40,000 bytes. The name and the length are those
  // of a repairable file, so it is the unreadable directory that must stop the output.
  bytes.replace(0, 8, std::string("II*\0\xF0\xFF\xFF\x7F", 8));
  const std::string path = makeFile("broken.TIF", bytes);
  const std::string out = makeFolder("out");
  const FSRef file = refOf(path), destination = refOf(out);
  repairShiftedTIFF(context.get(), nullptr, &file, &destination);
  EXPECT_TRUE(std::filesystem::is_empty(out));
}

// Opening the pictures needs the readers the core installs.
class FileRepairDriverRuns : public test::BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    startCore();
  }
  // Takes the paths through the same three steps as a real batch: build the list, process it, free
  // it. The list belongs to this function, and the record starts zeroed, with its file count
  // filled in by the list builder.
  void run(const std::vector<std::string>& paths, SInt16 kind, const std::string& in, const std::string& out) {
    T_BatchFileRecS* head = nullptr;
    T_MehrfachKonvertRecS record{};
    buildBatchFileList(context.get(), paths, &head, kind, &record.filesCount, nullptr, 0);
    const FSRef root = refOf(in), target = refOf(out);
    processBatchFileList(context.get(), &record, {}, &head, kind, &root, &target, nullptr, nullptr, nullptr, nullptr);
    freeBatchFileList(head);
  }
};

TEST_F(FileRepairDriverRuns, TheSuperpaletteHoldsTheColoursOfEveryFile) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  const std::string in = makeFolder("in"), out = makeFolder("out");
  ASSERT_TRUE(test::runCommand("convert -size 6x4 xc:'#FF0000' " + in + "/red.png"));
  ASSERT_TRUE(test::runCommand("convert -size 2x2 xc:'#0000FF' " + in + "/blue.png"));
  ASSERT_TRUE(test::runCommand("convert -size 3x3 xc:'#808080' -type Grayscale " + in + "/grey.png"));
  makeFile("in/notes.png", "no picture");
  // The first file clears what the histogram held; the next add to it.
  SuperpaletteHistogram histogram;
  // Starts with stale counts and pixels at 0. If the first file did not clear the cells, their sum
  // below would be far above 28.
  std::fill(histogram.cells.begin(), histogram.cells.end(), 7u);
  T_BatchFileRecS* head = nullptr;
  buildBatchFileList(context.get(), {in + "/red.png", in + "/blue.png", in + "/notes.png"}, &head, 39, nullptr,
                     nullptr, 0);
  for (T_BatchFileRecS* e = head; e; e = e->next)
    EXPECT_TRUE(addFileToSuperpaletteHistogram(context.get(), e, &histogram));
  freeBatchFileList(head);
  // 6 x 4 red pixels and 2 x 2 blue ones make 24 + 4 = 28; the file that is no picture adds none
  // and still returns true. With five bits a channel 255 becomes 31, red standing in bits 10 to 14
  // and blue in bits 0 to 4.
  EXPECT_EQ(histogram.pixels, 28u);
  EXPECT_EQ(histogram.cells[31u << 10], 24u);
  EXPECT_EQ(histogram.cells[31u], 4u);
  EXPECT_EQ(std::accumulate(histogram.cells.begin(), histogram.cells.end(), 0u), 28u);

  setParamConvertAndModifyCalculateSuperpaletteFile(context->paramPtr(), out + "/Color Table");
  run({in + "/red.png", in + "/blue.png", in + "/grey.png"}, kBatchKindSuperpalette, in, out);
  const Bytes table = readBytes(out + "/Color Table");
  // 256 colours of three bytes each, with no header around them.
  ASSERT_EQ(table.size(), 768u);
  std::set<std::vector<unsigned char>> colours;
  for (std::size_t i = 0; i + 2 < table.size(); i += 3) colours.insert({table[i], table[i + 1], table[i + 2]});
  for (const std::vector<unsigned char>& wanted : {std::vector<unsigned char>{255, 0, 0},
                                                   std::vector<unsigned char>{0, 0, 255}}) {
    bool near = false;
    // A histogram cell spans eight levels of a channel, so a colour may come back a few levels
    // off. Less than 9 on each channel accepts that and still tells red from blue.
    for (const auto& c : colours)
      near = near || (std::abs(c[0] - wanted[0]) < 9 && std::abs(c[1] - wanted[1]) < 9 && std::abs(c[2] - wanted[2]) < 9);
    EXPECT_TRUE(near) << int(wanted[0]) << "," << int(wanted[2]);
  }

  // Nothing counted: no table, and the run says so.
  setParamConvertAndModifyCalculateSuperpaletteFile(context->paramPtr(), out + "/Empty Table");
  run({in + "/notes.png"}, kBatchKindSuperpalette, in, out);
  EXPECT_FALSE(std::filesystem::exists(out + "/Empty Table"));
}

TEST_F(FileRepairDriverRuns, RawFilesAreDevelopedIntoSixteenBitTIFFs) {
  OD_REQUIRE_INSTALLED(test::haveRawTools() && test::haveTool("tiffinfo"), "python3-tifffile, libraw-bin, dcraw, "
                                                                         "python3-pil and libtiff-tools");
  const std::string in = makeFolder("in"), out = makeFolder("out");
  ASSERT_TRUE(test::makeDNG(scratch, "in/cam.dng", 64, 48));
  makeFile("in/notes.txt", "no raw file");
  const std::string temporary = makeTemporaryFolderPath();
  // Counts the names holding "cam" in the temporary folder. The count is compared with the one
  // taken before the run, so files lying there already do not disturb the check.
  const auto leftovers = [&] {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(temporary)) n += e.path().filename().string().find("cam") != std::string::npos;
    return n;
  };
  const std::size_t before = leftovers();
  run({in + "/cam.dng", in + "/notes.txt"}, 27, in, out);
  const std::string info = test::captureCommand("tiffinfo '" + out + "/cam.tiff' 2>&1");
  EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  EXPECT_NE(info.find("Image Width: "), std::string::npos) << info;
  EXPECT_FALSE(std::filesystem::exists(out + "/notes.tiff"));
  EXPECT_EQ(leftovers(), before);

  // With white correction the TIFF is named "TIF"; the linear one of before stays.
  setParamConvertAndModifyRAWWithWhiteCorrection(context->paramPtr(), 1);
  run({in + "/cam.dng"}, 27, in, out);
  EXPECT_NE(test::captureCommand("tiffinfo '" + out + "/cam.TIF' 2>&1").find("Bits/Sample: 16"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(out + "/cam.tiff"));
}

// 16-bit samples of a picture as ImageMagick reads them (RGB, little-endian), its values
// as they stand: no transfer curve is applied to the OpenEXR file's linear values.
std::vector<std::uint16_t> samplesByImageMagick(const std::string& path, const std::string& folder) {
  const std::string raw = folder + "/samples.rgb";
  // A failed conversion gives an empty vector, which the caller's check for samples turns into a
  // test failure.
  if (!test::runCommand("convert " + test::shellQuoted(path) + " -set colorspace sRGB -depth 16 -endian LSB rgb:" +
                        test::shellQuoted(raw)))
    return {};
  const Bytes bytes = readBytes(raw);
  std::vector<std::uint16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return samples;
}

TEST_F(FileRepairDriverRuns, RawFilesAreDevelopedIntoOpenEXRFilesOfTheLinearTIFFsValues) {
  OD_REQUIRE_INSTALLED(test::haveRawTools() && test::haveTool("convert"),
                       "python3-tifffile, libraw-bin, dcraw, python3-pil and imagemagick");
  const std::string in = makeFolder("in"), out = makeFolder("out");
  ASSERT_TRUE(test::makeDNG(scratch, "in/cam.dng", 64, 48));
  makeFile("in/notes.txt", "no raw file");
  // The linear TIFF of this first run is the reference against which the OpenEXR values are
  // measured.
  run({in + "/cam.dng"}, 27, in, out);
  run({in + "/cam.dng", in + "/notes.txt"}, kBatchKindDevelopRawToEXR, in, out);
  const Bytes exr = readBytes(out + "/cam.EXR");
  ASSERT_GT(exr.size(), 4u);
  // The four bytes with which OpenEXR files begin.
  EXPECT_EQ(Bytes(exr.begin(), exr.begin() + 4), (Bytes{0x76, 0x2f, 0x31, 0x01}));
  EXPECT_FALSE(std::filesystem::exists(out + "/notes.EXR"));
  EXPECT_FALSE(std::filesystem::exists(out + "/cam.tif") || std::filesystem::exists(out + "/cam.TIF"));
  // Half floats of the linear TIFF's values: within 1/2048 of each and a rounding.
  const std::vector<std::uint16_t> tiff = samplesByImageMagick(out + "/cam.tiff", in);
  const std::vector<std::uint16_t> half = samplesByImageMagick(out + "/cam.EXR", in);
  ASSERT_FALSE(tiff.empty());
  ASSERT_EQ(half.size(), tiff.size());
  std::size_t lit = 0;
  for (std::size_t i = 0; i < tiff.size(); ++i) {
    // A half float keeps 11 significant bits, so rounding moves a value by at most 1/2048 of
    // itself. A sample of 40,960 may thus differ by 20 + 2 = 22.
    ASSERT_LE(std::abs(int(half[i]) - int(tiff[i])), int(tiff[i]) / 2048 + 2) << "sample " << i;
    // Two black pictures would agree perfectly, so more than a quarter of the samples must be
    // clearly above zero.
    lit += tiff[i] > 1000;
  }
  EXPECT_GT(lit, tiff.size() / 4);
}

}  // namespace
}  // namespace od
