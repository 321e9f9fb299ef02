// A file whose keyword list is longer than the record holds: every road that writes
// the record back refuses, naming the file and the reason, and leaves the file's bytes
// as they were; a file within the limit still takes the same writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/BrowserCommands/FileMetadataEdit.h"
#include "Backend/BrowserCommands/IPTCKeywordChanges.h"
#include "Backend/Shared/Scripting/ScriptOperations.h"
#include "Backend/Utils/Files/FileServices.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

class ListCapacityWrites : public test::BrowserCommandsTest {
 protected:
  /// A JPEG whose IPTC keywords and XMP dc:subject both hold the count of keywords
  /// (ExifTool needs -m to write more than the IIM's usual number).
  std::string keywordedJPEG(const std::string& name, int count) {
    const std::string path = pillowPicture(name, 32, 24, "quality=90");
    const std::string args = path + ".args";
    {
      std::ofstream f(args);
      std::string list;
      for (int i = 0; i < count; ++i) list += (i ? "\x1f" : "") + std::string("kw") + std::to_string(i);
      f << "-m\n-q\n-overwrite_original\n-sep\n\x1f\n-IPTC:CodedCharacterSet=UTF8\n-IPTC:Keywords=" << list
        << "\n-XMP-dc:Subject=" << list << "\n";
    }
    EXPECT_TRUE(test::runCommand("exiftool -@ '" + args + "' '" + path + "'"));
    std::remove(args.c_str());
    return path;
  }
  int keywordCount(const std::string& path, const char* tag) {
    const std::string out = exiftool(std::string("-m -s3 -sep '|' ") + tag, path);
    return out.empty() ? 0 : int(std::count(out.begin(), out.end(), '|')) + 1;
  }
  std::string md5(const std::string& path) { return tool("md5sum < '" + path + "'"); }
};

TEST_F(ListCapacityWrites, AListLongerThanTheRecordHoldsIsNeverWrittenBackCut) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("exiftool"), "python3-pil and exiftool");
  std::vector<std::string> reports;
  FileServices services;
  services.reportMessage = [&](ODBContextManager*, const std::string& message, int) { reports.push_back(message); };
  installFileServices(services);

  struct Road {
    const char* name;
    std::function<OSErr(const std::string& path)> write;
  };
  const Road roads[] = {
      {"browser keyword change",
       [&](const std::string& path) { return changeIPTCKeywordsOfFile(context, path, {}, {"added"}); }},
      {"browser keyword add",
       [&](const std::string& path) {
         FSRef file = ref(path);
         return addOrRemoveIPTCKeyword(context, "added", 1, &file);
       }},
      {"metadata edit",
       [&](const std::string& path) {
         MetadataEdit edit(context, ref(path));
         setIPTCValueFromString(&edit.record()->city, "Lyon");
         return edit.storeAndWrite(0);
       }},
      {"script SetFileIptc",
       [&](const std::string& path) {
         // Only the caption (entry 0) is given; every other field is kept.
         std::vector<std::string> list(kScriptIPTCListCount);
         list[0] = "A caption";
         list.push_back(kScriptIPTCKeepEntry);
         for (int i = 1; i < kScriptIPTCListCount; ++i) list.push_back(std::to_string(i));
         context->setScriptResultStr("");
         SInt16 error = 0;
         scriptSetFileIPTCList(context, path, list, &error);
         return OSErr(error);
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const std::string over = keywordedJPEG("over.jpg", 5000);
    ASSERT_EQ(keywordCount(over, "-IPTC:Keywords"), 5000);
    const std::string before = md5(over);
    reports.clear();
    EXPECT_EQ(road.write(over), kListOverCapacityErr);
    EXPECT_EQ(md5(over), before);
    const std::string told = fileErrorMessage(kListOverCapacityErr, "over.jpg");
    EXPECT_NE(told.find("over.jpg"), std::string::npos);
    EXPECT_NE(told.find("nothing was written"), std::string::npos);
    if (std::string(road.name) == "script SetFileIptc") {
      EXPECT_NE(context->scriptResultStr.find(kListOverCapacityReason), std::string::npos) << context->scriptResultStr;
    }
    if (std::string(road.name) == "metadata edit") {
      // Told once, naming the file and the reason (the other roads leave the telling
      // to their callers, which have the error and fileErrorMessage).
      const std::string all = reports.empty() ? std::string() : reports[0];
      EXPECT_EQ(reports.size(), 1u);
      EXPECT_NE(all.find("over.jpg"), std::string::npos) << all;
      EXPECT_NE(all.find(kListOverCapacityReason), std::string::npos) << all;
    }

    // 1,200 keywords are within the limit: the same write goes through and keeps them.
    const std::string within = keywordedJPEG("within.jpg", 1200);
    EXPECT_EQ(road.write(within), noErr);
    const int added = std::string(road.name).find("keyword") != std::string::npos ? 1 : 0;
    EXPECT_EQ(keywordCount(within, "-IPTC:Keywords"), 1200 + added);
    EXPECT_EQ(keywordCount(within, "-XMP-dc:Subject"), 1200 + added);
  }
  resetFileServices();
}

// The read a script copies a list with: the first 4,096 keywords come with a failure
// naming the file and the cut, so that the cut list is not written on as the whole.
TEST_F(ListCapacityWrites, AListCutOnReadingIsSaidToBeCut) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("exiftool"), "python3-pil and exiftool");
  for (int count : {5000, 1200}) {
    SCOPED_TRACE(count);
    const std::string path = keywordedJPEG("read.jpg", count);
    context->setScriptResultStr("");
    SInt16 error = 1;
    const std::vector<std::string> list = scriptGetFileIPTCList(context, path, &error);
    ASSERT_EQ(list.size(), std::size_t(kScriptIPTCListCount));
    const std::vector<std::string> keywords = scriptIPTCListEntries(list[17]);
    if (count > kIPTCListCapacity) {
      EXPECT_EQ(error, kListOverCapacityErr);
      EXPECT_EQ(keywords.size(), std::size_t(kIPTCListCapacity));
      EXPECT_NE(context->scriptResultStr.find(path), std::string::npos) << context->scriptResultStr;
      EXPECT_NE(context->scriptResultStr.find(kListCutOnReadReason), std::string::npos) << context->scriptResultStr;
    } else {
      EXPECT_EQ(error, 0);
      EXPECT_EQ(keywords.size(), std::size_t(count));
    }
  }
}

}  // namespace
}  // namespace od
