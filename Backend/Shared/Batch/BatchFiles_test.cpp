#include "Backend/Shared/Batch/BatchFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "tests/BatchExecutorTestSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::BatchExecutorTest;

ODOrderedDictionary filesDictionary(const test::Keys& keys) {
  ODOrderedDictionary d;
  for (const auto& [key, value] : keys) d.setObject(value, key);
  return d;
}

const std::vector<ODOrderedDictionary> kTwoFunctions = {
    filesDictionary({{"action", 20}, {"active", 1}, {"width", 640}, {"height", 480}, {"name", "Crop"}}),
    filesDictionary({{"action", 17}, {"active", 0}, {"text", "made on holiday"}}),
};

TEST_F(BatchExecutorTest, BatchFileRoundTrip) {
  const std::string path = scratch.file("two.batch");
  ASSERT_TRUE(saveBatchFile(kTwoFunctions, path));

  // As stored: the saved dictionaries and the records.
  const std::optional<BatchList> stored = loadBatchActions(context, path);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(*(*stored)[i]->properties(), kTwoFunctions[i]) << i;
  EXPECT_EQ((*stored)[0]->action(), 20);
  EXPECT_TRUE((*stored)[0]->active());
  EXPECT_FALSE((*stored)[1]->active());

  // Loaded for the editor: every saved key kept, the record's other keys added.
  const std::optional<BatchList> loaded = loadBatchFile(context, path);
  ASSERT_TRUE(loaded && loaded->size() == 2);
  const std::shared_ptr<ODOrderedDictionary> first = (*loaded)[0]->properties();
  for (const std::string& key : kTwoFunctions[0].allKeys())
    EXPECT_EQ(*first->objectForKey(key), *kTwoFunctions[0].objectForKey(key)) << key;

  FSRef file{};
  ASSERT_EQ(FSRefFromPOSIXPath(path, &file), noErr);
  FileInfo info{};
  if (getFSRefFinderInfo(&file, &info) == noErr && info.fileType != 0) {
    EXPECT_EQ(info.fileType, kBatchFileType);
    EXPECT_EQ(info.fileCreator, FOUR_CHAR_CODE("ODLT"));
  }

  // An independent reader sees the archive: the class, both keys, the 2,312-byte records.
  OD_REQUIRE_INSTALLED(test::haveTool("plistutil"), "plistutil");
  const std::string xml = scratch.file("two.xml");
  ASSERT_TRUE(test::runCommand("plistutil -i '" + path + "' -o '" + xml + "' -f xml"));
  const std::vector<std::uint8_t> text = test::readFileBytes(xml);
  const std::string s(text.begin(), text.end());
  for (const char* part : {"NSKeyedArchiver", "ODOldFashionedBatch", "<key>properties</key>",
                           "<key>actionData</key>", "made on holiday"})
    EXPECT_NE(s.find(part), std::string::npos) << part;
}

// A batch file that can't be read says why, as a batch file: cut short (an archive
// whose end is missing) or damaged, never as a picture too large or an error number.
TEST_F(BatchExecutorTest, AnUnreadableBatchFileSaysWhy) {
  const std::string whole = scratch.file("whole.batch");
  ASSERT_TRUE(saveBatchFile(kTwoFunctions, whole));
  const std::vector<std::uint8_t> bytes = test::readFileBytes(whole);
  std::vector<std::uint8_t> damaged = bytes;
  for (std::size_t i = 8; i < damaged.size() - 40; ++i) damaged[i] = 0xEE;
  const std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict>";
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* said;
  } cases[] = {
      {"half a binary archive", {bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)}, "it is cut short"},
      {"a binary archive without its last byte", {bytes.begin(), bytes.end() - 1}, "it is cut short"},
      {"an XML archive without its end", {xml.begin(), xml.end()}, "it is cut short"},
      {"a binary archive overwritten inside", damaged, "it is damaged"},
  };
  for (const auto& c : cases) {
    const std::string path = scratch.file("cut.batch");
    test::writeFileBytes(path, c.bytes);
    context->messageStr.clear();
    logLines.clear();
    EXPECT_FALSE(loadBatchActions(context, path)) << c.what;
    EXPECT_TRUE(reported(std::string("The batch file \"cut.batch\" can't be read: ") + c.said)) << c.what;
    EXPECT_FALSE(reported("memory")) << c.what;
  }
}

TEST_F(BatchExecutorTest, NothingIsWrittenOrReadWithoutFunctions) {
  const std::string path = scratch.file("empty.batch");
  EXPECT_FALSE(saveBatchFile({}, path));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(loadBatchFile(context, ""));
  EXPECT_FALSE(loadBatchActions(context, path));
}

/// A batch object as another program could archive it: its properties an object of
/// another class instead of a property list.
class ForeignBatch : public ArchivableObject {
 public:
  std::vector<std::string> archiveClassNames() const override {
    return {"ODOldFashionedBatch", "ODBatch", "ODBatchComponent", "NSObject"};
  }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeBytes(std::vector<std::uint8_t>(kActionRecordSize, 0), "actionData");
    coder.encodeObject(ArchivedColor::blackColor(), "properties");
  }
};

/// An object of a class this process decodes, counting the decodes.
int probeDecodes = 0;
class ProbeObject : public ArchivableObject {
 public:
  std::vector<std::string> archiveClassNames() const override { return {"ODBatchFileProbe", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver&) const override {}
};

// Batch files come from elsewhere: an archive naming any class besides the batch
// objects, plain property values and the parts of an attributed description is refused
// whole, before any decoder runs; a batch object's properties are never taken as an
// object of another class (that entry is skipped).
TEST_F(BatchExecutorTest, BatchObjectsTakeOnlyPropertyListProperties) {
  KeyedUnarchiver::registerClass("ODBatchFileProbe", [](KeyedUnarchiver&) -> std::shared_ptr<ArchivableObject> {
    ++probeDecodes;
    return std::make_shared<ProbeObject>();
  });
  const BatchList plain = makeBatchObjectsFromDictionaries(kTwoFunctions);
  struct Case {
    const char* name;
    std::shared_ptr<const ArchivableObject> extra;  // beside the plain function
  };
  const Case cases[] = {{"plain", nullptr},
                        {"foreign properties", std::make_shared<ForeignBatch>()},
                        {"another class", std::make_shared<ProbeObject>()}};
  for (const Case& c : cases) {
    ArchivedArray array;
    if (c.extra) array.objects.push_back(c.extra);
    array.objects.push_back(plain[0]);
    const std::vector<std::uint8_t> bytes = KeyedArchiver::archivedDataWithRootObject(array);
    probeDecodes = 0;
    const std::optional<BatchList> loaded = loadBatchActionsFromBytes(context, bytes.data(), bytes.size(), c.name);
    EXPECT_EQ(probeDecodes, 0) << c.name;
    if (c.extra && std::string(c.name) == "another class") {
      EXPECT_FALSE(loaded) << c.name;
    } else {
      // A function whose properties are an object (a colour here) yields nothing and
      // is skipped; the others load.
      ASSERT_TRUE(loaded && loaded->size() == 1u);
      EXPECT_EQ((*loaded)[0]->action(), 20);
    }
  }
}

TEST_F(BatchExecutorTest, CurrentBatchList) {
  setCurrentBatchList(kTwoFunctions);
  const BatchList current = currentBatchList();
  ASSERT_EQ(current.size(), 2u);
  // Completed from the record: action 17's text was given, action 20's keys were too.
  EXPECT_NE(current[1]->properties()->objectForKey("text"), nullptr);
  EXPECT_EQ(*current[0]->properties()->objectForKey("width"), PropertyValue(640));
  setCurrentBatchList({});
  EXPECT_TRUE(currentBatchList().empty());
}

}  // namespace
}  // namespace od
