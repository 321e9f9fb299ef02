// The commands that name their outputs themselves (a KML or a sidecar beside each picture,
// the EXIF export's text, an icon file beside its folder, the album's texts, a raw file's
// preview) against what may already hold such a name: a user's own file, a link to a
// photo, a file with another hard link, and the output of another picture of the same
// stem in the same run. Whatever was there is left byte for
// byte (a link stays a link and its photo unchanged), and the output goes beside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "Backend/BrowserCommands/DeviceExports.h"
#include "Backend/BrowserCommands/IconSets.h"
#include "Backend/Formats/Further/CameraRawTestSupport.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Browser/FileCommands/ODFileOperationHelper.h"
#include "Browser/FileOperations/FileActionsTestSupport.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::string>;
using H = ODFileOperationHelper;

struct MadeOutputNamesTest : testsupport::CoreFixture {
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  test::ScriptedHost host;

  /// A small JPEG with a GPS position, an IPTC caption and an EXIF make.
  std::string picture(const std::string& name, const std::string& caption) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(test::runCommand("convert -size 24x16 xc:teal 'jpeg:" + path + "'")) << name;
    EXPECT_TRUE(test::runCommand("exiftool -q -overwrite_original -Make=Maker -IPTC:Caption-Abstract=" + caption +
                                 " -GPSLatitude=12.5 -GPSLatitudeRef=N -GPSLongitude=3.25 -GPSLongitudeRef=E '" +
                                 path + "'"))
        << name;
    return path;
  }
  void runWorker(const Files& files, ODFileCommandWorker worker, ODCommandContext::Ptr context) {
    installFileOperationKinds();
    auto operation = ODInvocationFileOperation::operationInvocationFiles(
        files, std::make_shared<const ODWorkerInvocation>(H::sharedInstance().invocationForWorker(worker, context)),
        nullptr, "test");
    operation->start();
    ASSERT_TRUE(test::pumpUntil([&] { return operation->finished(); }));
  }
  static std::string text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
};

/// A command that names its output: run over the pictures, it writes folder/name (plus
/// "base_2.ext" and so on when that is taken).
struct NamingCommand {
  const char* what;
  std::string name;  // the output's own name, in the folder `folder` of the fixture
  std::function<void(MadeOutputNamesTest&, const Files&)> run;
  std::function<std::string(MadeOutputNamesTest&)> folder;
  bool oneOutputPerPicture = false;  // two pictures of one stem give two outputs
  bool replacesItsOwnName = false;   // the Part has it replace a regular file of the name
  bool namesFileBeside = false;      // its notice, an alert, names the output written beside and why
};

std::vector<NamingCommand> namingCommands() {
  const auto inDir = [](MadeOutputNamesTest& t) { return t.dir.path(); };
  return {
      {"KML beside each picture", "a.kml",
       [](MadeOutputNamesTest& t, const Files& files) {
         t.runWorker(files, H::sharedInstance().createKMLAction(), H::withLeftOutNotice(nullptr));
       },
       inDir, true, false},
      {"XMP sidecar", "a.xmp",
       [](MadeOutputNamesTest& t, const Files& files) {
         t.runWorker(files, H::sharedInstance().createXMPSidecarFileAction(), H::withLeftOutNotice(nullptr));
       },
       inDir, true, false},
      {"EXIF export", "exif export.txt",
       [](MadeOutputNamesTest& t, const Files& files) {
         auto context = H::exportEXIFContext(t.dir.file("exif export.txt"));
         ASSERT_TRUE(context);
         t.runWorker(files, H::sharedInstance().exportEXIFAction(), context);
         H::sharedInstance().exportEXIFActionFinalize()(*context);  // closes and writes the export, as the run's end does
       },
       inDir, false, false},
      {"icon family of an .iconset folder", "Icons.icns",
       [](MadeOutputNamesTest& t, const Files&) {
         const std::string set = t.dir.file("Icons.iconset");
         fs::create_directories(set);
         ASSERT_TRUE(test::runCommand("convert -size 16x16 xc:red 'png32:" + set + "/icon_16x16.png'"));
         ASSERT_TRUE(test::runCommand("convert -size 32x32 xc:red 'png32:" + set + "/icon_32x32.png'"));
         ASSERT_TRUE(createIconSetFromFolder(ODBContextManager::sharedInstance(), set, 2));
       },
       inDir, false, false, true},
      {"Windows icon of a folder", "Icons.ico",
       [](MadeOutputNamesTest& t, const Files&) {
         const std::string parts = t.dir.file("Icons");
         fs::create_directories(parts);
         ASSERT_TRUE(test::runCommand("convert -size 16x16 xc:red 'png32:" + parts + "/icon_16x16.png'"));
         ASSERT_TRUE(test::runCommand("convert -size 32x32 xc:red 'png32:" + parts + "/icon_32x32.png'"));
         ASSERT_TRUE(createIconSetFromFolder(ODBContextManager::sharedInstance(), parts, 1));
       },
       inDir, false, false, true},
      {"album texts", "albumfiles.txt",
       [](MadeOutputNamesTest& t, const Files& files) {
         std::vector<AlbumSelectionItem> items;
         for (const std::string& f : files) items.push_back({f, false, true});
         const AlbumExportResult result =
             exportSelectionAsAlbum(ODBContextManager::sharedInstance(), items, t.dir.file("album"));
         EXPECT_EQ(result.message, "");
       },
       [](MadeOutputNamesTest& t) {
         fs::create_directories(t.dir.file("album"));
         return t.dir.file("album");
       },
       false, false},
      {"preview of a camera raw file", "a.thumb.jpg",
       [](MadeOutputNamesTest& t, const Files& files) {
         // A raw file in place of each picture (a.jpg gives a.dng), each preview its own size.
         Files raws;
         int side = 40;
         for (const std::string& f : files) {
           const std::string name = fs::path(f).stem().string() + (fs::path(f).extension() == ".JPG" ? ".DNG" : ".dng");
           ASSERT_TRUE(test::makeDNG(t.dir, name, 64, 48) &&
                       test::runPython(t.dir.path(), test::kDNGPreviewScript,
                                       t.dir.file(name) + " " + std::to_string(side) + " 30 jpeg"));
           raws.push_back(t.dir.file(name));
           side += 8;
         }
         t.runWorker(raws, &H::setExtractJPGFromRawForNewFile, H::withLeftOutNotice(nullptr));
       },
       inDir, true, false},
  };
}

std::string nameBeside(const std::string& name, int n) {
  const std::size_t dot = name.rfind('.');
  return name.substr(0, dot) + "_" + std::to_string(n) + name.substr(dot);
}

TEST_F(MadeOutputNamesTest, WhatHoldsTheNameStaysAndTheOutputGoesBeside) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::haveRawTools(),
                       std::string("ExifTool, ImageMagick, ") + test::kRawToolsNote);
  for (const NamingCommand& c : namingCommands()) {
    for (const char* column :
         {"a user's file", "a link to a photo", "a file with another hard link", "two pictures of one stem"}) {
      const std::string kind = column;
      if (kind == "a user's file" && c.replacesItsOwnName) continue;
      if (kind == "two pictures of one stem" && !c.oneOutputPerPicture) continue;
      SCOPED_TRACE(std::string(c.what) + " over " + kind);
      test::ScratchFolder scratch;
      fs::remove_all(dir.path());
      fs::create_directories(dir.path());
      Files files{picture("a.jpg", "first")};
      const std::string folder = c.folder(*this), at = folder + "/" + c.name;
      const std::string photo = scratch.file("photo.jpg");
      ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:navy 'jpeg:" + photo + "'"));
      const std::string photoBefore = test::sha256Of(photo);
      if (kind == "a user's file") {
        std::ofstream(at) << "the user's own words\n";
      } else if (kind == "a link to a photo") {
        ASSERT_EQ(::symlink(photo.c_str(), at.c_str()), 0);
      } else if (kind == "a file with another hard link") {
        // Empty, as a command's own earlier output may be: still another file's too.
        std::ofstream{scratch.file("other.txt")};
        ASSERT_EQ(::link(scratch.file("other.txt").c_str(), at.c_str()), 0);
      } else {
        files.push_back(picture("a.JPG", "second"));
      }
      const std::string before = kind == "a user's file" ? test::sha256Of(at) : std::string();

      host.alerts.clear();
      c.run(*this, files);
      std::string said;
      for (const HostAlert& alert : host.alerts) said += alert.message + "\n";

      EXPECT_EQ(test::sha256Of(photo), photoBefore) << "the link's photo was written";
      if (kind == "a user's file") {
        EXPECT_EQ(test::sha256Of(at), before) << "the user's file was written over";
      }
      if (kind == "a link to a photo") {
        EXPECT_TRUE(fs::is_symlink(at)) << "the link was replaced";
      }
      if (kind == "a file with another hard link") {
        std::error_code ec;
        EXPECT_EQ(fs::file_size(scratch.file("other.txt"), ec), 0u) << "written through the hard link";
        EXPECT_EQ(fs::hard_link_count(at, ec), 2u) << "the hard link was split";
      }
      const std::string placed = folder + "/" + nameBeside(c.name, 2);
      std::error_code ec;
      EXPECT_TRUE(fs::is_regular_file(placed, ec) && fs::file_size(placed, ec) > 0) << "no output beside it";
      if (c.namesFileBeside && kind != "two pictures of one stem") {
        EXPECT_NE(said.find(nameBeside(c.name, 2) + ": an item named " + c.name + " is there already"),
                  std::string::npos)
            << "the notice does not name the file written: " << said;
      }
      if (kind == "two pictures of one stem" && c.name == "a.thumb.jpg") {
        EXPECT_NE(test::sha256Of(at), test::sha256Of(placed)) << "one preview written over the other";
      } else if (kind == "two pictures of one stem") {
        // Each picture's output is its own: the first one's under the name, the second's beside it.
        EXPECT_NE(text(at).find(c.name == "a.kml" ? "a.jpg" : "first"), std::string::npos) << text(at);
        EXPECT_NE(text(placed).find(c.name == "a.kml" ? "a.JPG" : "second"), std::string::npos) << text(placed);
      }
    }
  }
}

// An export with nothing to give for a picture (no position, no IPTC, no EXIF) says so in
// the run's one notice, with the picture's name and its reason.
TEST_F(MadeOutputNamesTest, APictureWithNothingToExportIsNamed) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  const std::string bare = dir.file("bare.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 24x16 xc:teal 'jpeg:" + bare + "'"));
  struct Row {
    const char* what;
    std::function<ODCommandContext::Ptr()> context;
    ODFileCommandWorker worker;
    const char* reason;
  };
  const std::vector<Row> rows = {
      {"KML", [] { return H::withLeftOutNotice(nullptr); }, H::sharedInstance().createKMLAction(),
       "has no GPS position"},
      {"sidecar", [] { return H::withLeftOutNotice(nullptr); }, H::sharedInstance().createXMPSidecarFileAction(),
       "has no IPTC data"},
      {"EXIF export", [this] { return H::exportEXIFContext(dir.file("exif export.txt")); },
       H::sharedInstance().exportEXIFAction(), "has no EXIF data"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ODCommandContext::Ptr context = row.context();
    ASSERT_TRUE(context);
    runWorker({bare}, row.worker, context);
    const auto notice = context->get<std::shared_ptr<ODLeftOutNotice>>("leftOut");
    ASSERT_TRUE(notice);
    const std::string said = notice->take();
    EXPECT_NE(said.find("bare.jpg " + std::string(row.reason)), std::string::npos) << said;
    context->owned.reset();
  }
  EXPECT_FALSE(fs::exists(dir.file("bare.kml")));
  EXPECT_FALSE(fs::exists(dir.file("bare.xmp")));
}

}  // namespace
}  // namespace od
