// Every consumer of a browser selection over the same selection: two sound photos, a JPEG
// cut to 30 %, a WebP, PNG and TIFF cut to 55 % and a text file named .jpg. Each hands on
// exactly the two photos (their outputs checked by djpeg or by the list the consumer
// writes), names the five others in its one notice and raises no alert; each command that
// writes a picture back leaves the five byte for byte as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Backend/BrowserCommands/DeviceExports.h"
#include "Backend/BrowserCommands/EmailPreparation.h"
#include "Backend/BrowserCommands/FileRotation.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Batch/PhotoUpload.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Bridge/BrowserBridge/BrowserBridgeTestSupport.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using test::captureCommand;
using test::runCommand;


class SelectionConsumers : public test::BrowserBridgeFixture {
 protected:
  void SetUp() override {
    BrowserBridgeFixture::SetUp();
    if (!test::haveTool("djpeg") || !test::haveTool("md5sum")) GTEST_SKIP() << "libjpeg-turbo-progs and coreutils";
    // Noise, so that every file, cut or not, is larger than the turns' smallest file.
    const std::string script = dir.file("make.py");
    std::ofstream(script) << "import os, sys\nfrom PIL import Image\nfolder = sys.argv[1]\n"
                             "def noise(w, h, seed):\n"
                             "    return Image.frombytes('RGB', (w, h), bytes((i * 7919 + seed) % 251 for i in range(w * h * 3)))\n"
                             "noise(320, 480, 1).save(os.path.join(folder, 'sound_a.jpg'), quality=90)\n"
                             "noise(480, 320, 2).save(os.path.join(folder, 'sound_b.jpg'), quality=90)\n"
                             "for name, fmt, part in (('cut.jpg', 'JPEG', 0.30), ('cut.webp', 'WEBP', 0.55),\n"
                             "                        ('cut.png', 'PNG', 0.55), ('cut.tif', 'TIFF', 0.55)):\n"
                             "    path = os.path.join(folder, name)\n"
                             "    exif = Image.Exif()\n"
                             "    exif[274] = 6  # the cut JPEG asks to be turned upright\n"
                             "    noise(320, 480, 3).save(path, fmt, **({'exif': exif} if fmt == 'JPEG' else {}))\n"
                             "    data = open(path, 'rb').read()\n"
                             "    open(path, 'wb').write(data[:int(len(data) * part)])\n"
                             "open(os.path.join(folder, 'letter.jpg'), 'w').write('Dear reader,\\n' * 200)\n";
    fs::create_directories(dir.file("in"));
    ASSERT_TRUE(runCommand("/usr/bin/python3 " + test::shellQuoted(script) + " " + test::shellQuoted(dir.file("in"))));
    for (const char* name : {"sound_a.jpg", "cut.jpg", "cut.webp", "sound_b.jpg", "cut.png", "cut.tif", "letter.jpg"})
      selection.push_back(dir.file(std::string("in/") + name));
  }
  std::string md5(const std::string& path) { return captureCommand("md5sum < " + test::shellQuoted(path)); }
  /// The files of the folder that djpeg decodes without a warning, sorted.
  std::vector<std::string> wholeJPEGs(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (captureCommand("djpeg -outfile /dev/null " + test::shellQuoted(entry.path().string()) + " 2>&1; echo $?") == "0\n")
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  size_t countFiles(const std::string& folder) {
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  /// The names in the notice (by default the five), and neither sound photo.
  void expectNamesTheFive(const std::string& notice,
                          const std::vector<std::string>& named = {"cut.jpg", "cut.webp", "cut.png", "cut.tif",
                                                                   "letter.jpg"}) {
    for (const std::string& name : named)
      EXPECT_NE(notice.find(name), std::string::npos) << name << " missing from: " << notice;
    for (const char* name : {"sound_a.jpg", "sound_b.jpg"})
      EXPECT_EQ(notice.find(name), std::string::npos) << name << " in: " << notice;
  }
  std::vector<std::string> selection;
};

// A consumer runs over the selection into its own folder and answers its one notice.
struct Consumer {
  const char* name;
  std::function<std::string(const std::vector<std::string>&, const std::string& folder)> run;
  /// What the output folder holds: the two photos' outputs, each a whole JPEG.
  std::size_t outputs = 2;
};

TEST_F(SelectionConsumers, EachHandsOnOnlyTheWholePicturesAndNamesTheRestOnce) {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  // Every consumer of the selection that writes files of its own; the interface's ones
  // (prints, movies, slide shows) read through ODLoaderBridge::selectionPreviewDataForURL,
  // swept in the last row.
  // Mail sends a file as it is (size 5) or made smaller (2, a new JPEG).
  const auto mail = [context](std::int64_t size) {
    return [context, size](const std::vector<std::string>& files, const std::string& folder) {
      context->stdUserDefaults()->setInteger(size, "browser email size");
      LeftOutFiles notice;
      for (const std::string& f : files) {
        std::string skipped;
        if (!prepareImageForEMail(context, folder, "", f, &skipped)) notice.add(f, skipped);
      }
      return notice.notice();
    };
  };
  const Consumer consumers[] = {
      {"Export > DCF Folder",
       [](const std::vector<std::string>& files, const std::string& folder) {
         return ODBrowserBridge::browserDCFWithItems(files, folder, {});
       }},
      {"Export > Picture Frame",
       [](const std::vector<std::string>& files, const std::string& folder) {
         return ODBrowserBridge::browserPreparePictureFrameDeviceWithFile(files, folder, {});
       }},
      {"Export > Apple TV",
       [](const std::vector<std::string>& files, const std::string& folder) {
         return ODBrowserBridge::browserAppleTVWithItems(files, folder, {});
       }},
      {"Export > jAlbum",
       [context](const std::vector<std::string>& files, const std::string& folder) {
         std::vector<AlbumSelectionItem> items;
         for (const std::string& f : files) items.push_back({f, false, true});
         const AlbumExportResult result = exportSelectionAsAlbum(context, items, folder);
         EXPECT_EQ(result.message, "");
         // The album's own list names exactly the two photos.
         std::ifstream in(folder + "/albumfiles.txt");
         const std::string list((std::istreambuf_iterator<char>(in)), {});
         EXPECT_EQ(list, "sound_a.jpg\r\nsound_b.jpg\r\n");
         fs::remove(folder + "/albumfiles.txt");
         fs::remove(folder + "/comments.properties");
         fs::remove(folder + "/meta.properties");
         return result.skipped;
       }},
      {"Attach to E-Mail (sent as it is)", mail(5)},
      {"Attach to E-Mail (made smaller)", mail(2)},
      {"Share > upload",
       [context](const std::vector<std::string>& files, const std::string& folder) {
         LeftOutFiles notice;
         for (std::size_t i = 0; i < files.size(); ++i)
           if (!preparePhotoForUpload(context, folder + "/up" + std::to_string(i) + ".jpg", files[i], 200,
                                      FOUR_CHAR_CODE("JPEG")))
             notice.addWithReason(files[i], "was not uploaded.");
         return notice.notice();
       }},
      {"Export > Crop for Photo Service",
       [](const std::vector<std::string>& files, const std::string& folder) {
         LeftOutFiles notice;
         for (const std::string& f : files) {
           CGRect crop{};
           CGContextRef image = nullptr;
           ODBrowserBridge::documentDataForBrowserCropWithFile(f, CGRectMake(0, 0, 320, 320), &crop, &image);
           if (!image) {
             notice.addWithReason(f, "was not offered for cropping.");
             continue;
           }
           CGContextRelease(image);
           // What is offered is whole: its copy stands for the crop's output.
           fs::copy_file(f, folder + "/" + fs::path(f).filename().string());
         }
         return notice.notice();
       }},
      {"Print, movie and slide-show reads",
       [](const std::vector<std::string>& files, const std::string& folder) {
         LeftOutFiles notice;
         for (const std::string& f : files)
           if (ODLoaderBridge::selectionPreviewDataForURL(f, &notice, nullptr, CGSizeMake(320, 240)))
             fs::copy_file(f, folder + "/" + fs::path(f).filename().string());
         return notice.notice();
       }},
  };
  for (const Consumer& consumer : consumers) {
    SCOPED_TRACE(consumer.name);
    const std::string folder = dir.file(std::string("out ") + consumer.name);
    fs::create_directories(folder);
    alerts.clear();
    const std::string notice = consumer.run(selection, folder);
    EXPECT_EQ(wholeJPEGs(folder).size(), consumer.outputs);
    EXPECT_EQ(countFiles(folder), consumer.outputs);
    expectNamesTheFive(notice);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
  }
}

TEST_F(SelectionConsumers, CommandsThatWriteAPictureBackLeaveTheDamagedFilesAsTheyWere) {
  std::vector<std::string> before;
  for (const std::string& f : selection) before.push_back(md5(f));
  struct Command {
    const char* name;
    std::function<void(const std::string&, LeftOutFiles*)> run;
    /// The files the command would write: the EXIF turn writes only a .jpg whose
    /// orientation asks for a turn (the cut JPEG), and leaves the others unread.
    std::vector<std::string> named = {"cut.jpg", "cut.webp", "cut.png", "cut.tif", "letter.jpg"};
  };
  const auto turn = [](int kind) {
    return [kind](const std::string& path, LeftOutFiles* leftOut) {
      long note = 0;
      ODBrowserBridge::browserRotateImage(path, kind, &note, leftOut);
    };
  };
  const Command commands[] = {
      {"Rotate Counterclockwise", turn(kRotateCounterclockwise)},
      {"Rotate 180", turn(kRotateHalfTurn)},
      {"Rotate Clockwise", turn(kRotateClockwise)},
      {"Flip Horizontal", turn(kFlipHorizontal)},
      {"Flip Vertical", turn(kFlipVertical)},
      {"Rotate JPEG by EXIF Orientation",
       [](const std::string& path, LeftOutFiles* leftOut) { ODBrowserBridge::browserRotateJPEG(path, leftOut); },
       {"cut.jpg"}},
  };
  const auto isSound = [](std::size_t i) { return i == 0 || i == 3; };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    alerts.clear();
    LeftOutFiles leftOut;
    for (std::size_t i = 0; i < selection.size(); ++i)
      if (!isSound(i)) command.run(selection[i], &leftOut);
    for (std::size_t i = 0; i < selection.size(); ++i) {
      if (!isSound(i)) {
        EXPECT_EQ(md5(selection[i]), before[i]) << selection[i];
      }
    }
    expectNamesTheFive(leftOut.notice(), command.named);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
  }
  // A sound photo still turns, with nothing to tell.
  LeftOutFiles none;
  ODBrowserBridge::browserRotateImage(selection[0], kRotateClockwise, nullptr, &none);
  EXPECT_TRUE(none.empty()) << none.notice();
  EXPECT_NE(md5(selection[0]), before[0]);
}

}  // namespace
}  // namespace od
