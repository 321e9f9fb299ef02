#include "Backend/Shared/Batch/FileRepairKinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRec.h"

namespace od {
namespace {

using Bytes = std::vector<unsigned char>;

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
  for (const auto& c : cases) {
    Bytes header = c.in;
    EXPECT_EQ(setTIFFHeaderFirstIFDOffset(header.data(), 8), c.changed);
    EXPECT_EQ(header, c.out);
  }
}

TEST(FileRepairKinds, ShiftedDataLosesTheInsertedBlock) {
  Bytes file(40000);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<unsigned char>(i * 7);
  const Bytes data = unshiftedTIFFData(file);
  ASSERT_EQ(data.size(), 23616u);
  EXPECT_EQ(data[16383], file[16383]);
  EXPECT_EQ(data[16384], file[32767]);
  EXPECT_EQ(data.back(), file[file.size() - 2]);
  EXPECT_TRUE(unshiftedTIFFData(Bytes(32767)).empty());
}

class FileRepairRuns : public test::BatchTest {};

TEST_F(FileRepairRuns, TheOffsetIsChangedAfterABackupIsKept) {
  const std::string tif = makeFile("scan.tif", std::string("II*\0\x10\0\0\0rest", 12));
  const std::string plain = makeFile("scan", std::string("MM\0*\0\0\0\x10", 8));
  setParamConvertAndModifyChangeTIFFOffset(context->paramPtr(), 8);
  for (const std::string& path : {tif, plain}) {
    const FSRef ref = refOf(path);
    EXPECT_TRUE(changeTIFFFirstIFDOffset(context.get(), &ref)) << path;
  }
  EXPECT_EQ(readBytes(tif), (Bytes{'I', 'I', '*', 0, 8, 0, 0, 0, 'r', 'e', 's', 't'}));
  EXPECT_EQ(readBytes(scratch.file("scan.tif~")), (Bytes{'I', 'I', '*', 0, 0x10, 0, 0, 0, 'r', 'e', 's', 't'}));
  EXPECT_EQ(readBytes(plain), (Bytes{'M', 'M', 0, '*', 0, 0, 0, 8}));
  EXPECT_TRUE(std::filesystem::exists(scratch.file("scan.~")));
}

TEST_F(FileRepairRuns, DataThatReadsAsNoTIFFWritesNothing) {
  // A header whose directory lies past the end of the data.
  std::string bytes(40000, '\0');
  bytes.replace(0, 8, std::string("II*\0\xF0\xFF\xFF\x7F", 8));
  const std::string path = makeFile("broken.TIF", bytes);
  const std::string out = makeFolder("out");
  const FSRef file = refOf(path), destination = refOf(out);
  repairShiftedTIFF(context.get(), nullptr, &file, &destination);
  EXPECT_TRUE(std::filesystem::is_empty(out));
}

}  // namespace
}  // namespace od
