// Every consumer of a browser selection over the same selection: two sound photos, a JPEG
// cut to 30 %, a WebP, PNG and TIFF cut to 55 %, a progressive JPEG and an LZW TIFF cut
// short, a PNG with flipped bytes, a photo nobody may read, a text file and an empty file
// named .jpg, a dangling link and a pipe. Each hands on exactly the two photos (their
// outputs checked by djpeg or by the list the consumer writes), names every other entry
// in its one notice and raises no alert; each command that writes a picture back leaves
// the damaged files byte for byte as they were.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Backend/BrowserCommands/DeviceExports.h"
#include "Backend/BrowserCommands/EmailPreparation.h"
#include "Backend/BrowserCommands/FileRotation.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Shared/Batch/PhotoUpload.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Bridge/BrowserBridge/BrowserBridgeTestSupport.h"
#include "Bridge/BrowserBridge/BrowserSelectionRoadsTestSupport.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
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
                             "open(os.path.join(folder, 'letter.jpg'), 'w').write('Dear reader,\\n' * 200)\n"
                             // A progressive JPEG and an LZW TIFF cut short, a PNG of full
                             // length with bytes of its data flipped, and a sound photo
                             // nobody may read.
                             "for name, options, part in (('cut_prog.jpg', {'progressive': True}, 0.40),\n"
                             "                            ('cut_lzw.tif', {'compression': 'tiff_lzw'}, 0.55)):\n"
                             "    path = os.path.join(folder, name)\n"
                             "    noise(320, 480, 4).save(path, **options)\n"
                             "    data = open(path, 'rb').read()\n"
                             "    open(path, 'wb').write(data[:int(len(data) * part)])\n"
                             "path = os.path.join(folder, 'flipped.png')\n"
                             "noise(320, 480, 5).save(path)\n"
                             "data = bytearray(open(path, 'rb').read())\n"
                             "for i in range(len(data) // 2, len(data) // 2 + 64): data[i] ^= 0xFF\n"
                             "open(path, 'wb').write(bytes(data))\n"
                             "noise(320, 480, 6).save(os.path.join(folder, 'unread.jpg'), quality=90)\n"
                             "os.chmod(os.path.join(folder, 'unread.jpg'), 0)\n";
    fs::create_directories(dir.file("in"));
    ASSERT_TRUE(runCommand("/usr/bin/python3 " + test::shellQuoted(script) + " " + test::shellQuoted(dir.file("in"))));
    // An empty file, a link whose target is gone and a pipe are no pictures either.
    std::ofstream(dir.file("in/empty.jpg"));
    fs::create_symlink(dir.file("in/gone.jpg"), dir.file("in/dangling.jpg"));
    ASSERT_TRUE(runCommand("mkfifo " + test::shellQuoted(dir.file("in/pipe.jpg"))));
    for (const char* name : {"sound_a.jpg", "cut.jpg", "cut.webp", "sound_b.jpg", "cut.png", "cut.tif", "letter.jpg",
                             "empty.jpg", "dangling.jpg", "pipe.jpg", "cut_prog.jpg", "cut_lzw.tif", "flipped.png",
                             "unread.jpg"})
      selection.push_back(dir.file(std::string("in/") + name));
  }
  /// The file's md5; what is no regular file (the pipe, the dangling link) by its kind, unread.
  std::string md5(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return fs::is_symlink(fs::symlink_status(path, ec)) ? "link" : "other";
    return captureCommand("md5sum < " + test::shellQuoted(path));
  }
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
                                                                   "letter.jpg", "empty.jpg", "dangling.jpg",
                                                                   "pipe.jpg", "cut_prog.jpg", "cut_lzw.tif",
                                                                   "flipped.png", "unread.jpg"}) {
    for (const std::string& name : named)
      EXPECT_NE(notice.find(name), std::string::npos) << name << " missing from: " << notice;
    for (const char* name : {"sound_a.jpg", "sound_b.jpg"})
      EXPECT_EQ(notice.find(name), std::string::npos) << name << " in: " << notice;
  }
  std::vector<std::string> selection;
  /// The unreadable photo is unreadable to this thread even when run as root.
  test::WithoutPermissionOverride asUser;
};

// A consumer runs over the selection into its own folder and answers its one notice.
struct Consumer {
  const char* name;
  std::function<std::string(const std::vector<std::string>&, const std::string& folder)> run;
  /// What the output folder holds: the two photos' outputs, each a whole JPEG.
  std::size_t outputs = 2;
};

/// Every consumer of the selection that writes files of its own; the interface's ones
/// (prints, movies, slide shows) read through ODLoaderBridge::selectionPreviewDataForURL,
/// swept in the last row.
std::vector<Consumer> consumers() {
  ODBContextManager* context = ODBContextManager::sharedInstance();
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
  // The KML and GPX exports write one file of places: the sound photos are given a
  // position, and a copy of the photo stands for each place the export wrote (a file
  // taken twice gives two), the export's own file then removed.
  const auto places = [](const char* extension, const char* place, bool stemOnly) {
    return [=](const std::vector<std::string>& files, const std::string& folder) {
      for (const std::string& f : files) {
        if (fs::path(f).filename().string().rfind("sound_", 0) == 0 && !fs::is_symlink(f)) {
          EXPECT_TRUE(runCommand("exiftool -q -overwrite_original_in_place -GPSLatitude=12.5 -GPSLatitudeRef=N "
                                 "-GPSLongitude=3.25 -GPSLongitudeRef=E " + test::shellQuoted(f)));
        }
      }
      const std::string out = folder + "/places." + extension;
      LeftOutFiles notice;
      const OSErr written = std::string(extension) == "kml" ? ODGPSBridge::createSingleKMLForPaths(files, out, &notice)
                                                            : ODGPSBridge::createGPXFileForPaths(files, out, &notice);
      EXPECT_EQ(written, noErr);
      std::ifstream in(out);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      fs::remove(out);
      int n = 0;
      for (std::size_t at = text.find(place); at != std::string::npos; at = text.find(place, at + 1)) {
        const std::size_t name = text.find("<name>", at) + 6;
        const std::string named = text.substr(name, text.find("</name>", name) - name);
        for (const std::string& f : files)
          if ((stemOnly ? fs::path(f).stem().string() : fs::path(f).filename().string()) == named) {
            fs::copy_file(f, folder + "/" + std::to_string(++n) + ".jpg");
            break;
          }
      }
      return notice.notice();
    };
  };
  return {
      {"EXIF > Export KML File", places("kml", "<Placemark>", true)},
      {"EXIF > Export GPX File", places("gpx", "<trkpt ", false)},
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
      {"Export > IPTC Texts",
       [](const std::vector<std::string>& files, const std::string& folder) {
         // The report goes into a folder of its own, beside an earlier one that it keeps
         // and names its own; a copy of each file it has a row for stands for the row
         // (what cannot be copied, an empty file).
         const std::string into = folder + " report";
         fs::create_directories(into);
         std::ofstream(into + "/metadata.txt") << "an earlier report\n";
         std::string notice;
         ODConvertAndModifyBridge::exportIPTCOfImagesAtPaths(files, nullptr, &into, &notice);
         EXPECT_EQ(notice.rfind("The IPTC texts were written to metadata_2.txt.", 0), 0u) << notice;
         const std::vector<std::uint8_t> earlier = test::readFileBytes(into + "/metadata.txt");
         EXPECT_EQ(std::string(earlier.begin(), earlier.end()), "an earlier report\n");
         std::ifstream report(into + "/metadata_2.txt");
         std::string line;
         std::getline(report, line);  // the header
         for (int n = 1; std::getline(report, line); ++n) {
           std::stringstream fields(line);
           std::string name, path;
           std::getline(fields, name, '\t');
           std::getline(fields, path, '\t');
           path = path.size() >= 2 ? path.substr(1, path.size() - 2) : path;
           std::error_code ec;
           const std::string copy = folder + "/" + std::to_string(n) + ".jpg";
           if (!fs::copy_file(path, copy, ec)) std::ofstream{copy};
         }
         fs::remove_all(into);
         return notice;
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
}

TEST_F(SelectionConsumers, EachHandsOnOnlyTheWholePicturesAndNamesTheRestOnce) {
  for (const Consumer& consumer : consumers()) {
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

// Entries that reach one file (a link to a photo, a hard link of the other) are taken
// once by every export, and the notice says which entries were the same file.
// The crop's "copy files that cannot be opened" copies only regular files it can read,
// byte for byte; what is no such file (the pipe, the dangling link, the empty file, the
// unreadable photo when it cannot be read) gets no file in the folder, and its reason is
// the one its kind gives, for the run's one notice.
TEST_F(SelectionConsumers, CropCopiesUncroppedOnlyRegularFilesItCanRead) {
  T_ParameterRec* settings = ODBContextManager::sharedInstance()->paramPtr();
  ASSERT_TRUE(settings);
  const auto copyUnknown = settings->cropCopyUnknown;
  settings->cropCopyUnknown = 1;
  const std::string out = dir.file("copied");
  fs::create_directories(out);
  OutputNames names;
  for (const std::string& source : selection) {
    const std::string name = fs::path(source).filename().string();
    const bool refused = !entryKindReason(source).empty();
    EXPECT_EQ(ODBrowserBridge::browserCropApplyForDocumetData(nullptr, CGRect{}, CGRect{}, source, out + "/" + name,
                                                              true, &names),
              !refused)
        << name;
    const fs::file_status written = fs::symlink_status(out + "/" + name);
    if (refused)
      EXPECT_FALSE(fs::exists(written)) << name;
    else
      EXPECT_TRUE(fs::is_regular_file(written) && md5(out + "/" + name) == md5(source)) << name;
  }
  settings->cropCopyUnknown = copyUnknown;
  for (const char* odd : {"pipe.jpg", "dangling.jpg", "empty.jpg"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(out + "/" + odd))) << odd;
}

// Each odd entry is named for what it is: a loop of links is no missing target, and a
// pipe reached by two entries is not said to be taken (it never is).
TEST(SelectionEntries, OddEntriesAreNamedForWhatTheyAre) {
  test::ScratchFolder folder;
  fs::create_symlink(folder.file("loop2.jpg"), folder.file("loop1.jpg"));
  fs::create_symlink(folder.file("loop1.jpg"), folder.file("loop2.jpg"));
  fs::create_symlink(folder.file("gone.jpg"), folder.file("dangling.jpg"));
  ASSERT_EQ(::mkfifo(folder.file("fifo.jpg").c_str(), 0644), 0);
  const std::pair<const char*, const char*> reasons[] = {
      {"loop1.jpg", "is a loop of links"},
      {"dangling.jpg", "is a link whose target is missing"},
      {"fifo.jpg", "(a pipe)"},
  };
  for (const auto& [name, reason] : reasons)
    EXPECT_NE(entryKindReason(folder.file(name)).find(reason), std::string::npos) << name;

  SelectionFiles files;
  LeftOutFiles leftOut;
  EXPECT_TRUE(files.takeOnce(folder.file("fifo.jpg"), &leftOut));
  EXPECT_FALSE(files.takeOnce(folder.file("fifo.jpg"), &leftOut));
  ASSERT_EQ(leftOut.files().size(), 1u);
  EXPECT_EQ(leftOut.files()[0].sentence.find("taken once"), std::string::npos) << leftOut.files()[0].sentence;
  EXPECT_NE(leftOut.files()[0].sentence.find("was not taken"), std::string::npos) << leftOut.files()[0].sentence;
}

TEST_F(SelectionConsumers, EntriesThatReachOneFileAreTakenOnce) {
  fs::create_symlink(selection[0], dir.file("in/link.jpg"));
  fs::create_hard_link(selection[3], dir.file("in/hard.jpg"));
  const std::vector<std::string> files = {selection[0], dir.file("in/link.jpg"), selection[3], dir.file("in/hard.jpg")};
  for (const Consumer& consumer : consumers()) {
    const std::string name = consumer.name;
    if (name != "Export > DCF Folder" && name != "Export > Picture Frame" && name != "Export > Apple TV" &&
        name != "Export > jAlbum" && name != "EXIF > Export KML File" && name != "EXIF > Export GPX File" &&
        name != "Export > IPTC Texts")
      continue;
    SCOPED_TRACE(name);
    const std::string folder = dir.file("twice " + name);
    fs::create_directories(folder);
    const std::string notice = consumer.run(files, folder);
    EXPECT_EQ(wholeJPEGs(folder).size(), 2u);
    EXPECT_NE(notice.find("link.jpg is the same file as sound_a.jpg"), std::string::npos) << notice;
    EXPECT_NE(notice.find("hard.jpg is the same file as sound_b.jpg"), std::string::npos) << notice;
  }
}

// An export writes over no file the user did not name: a numbered export goes on past
// the names already there, and a name that is taken is asked about (the answer here is
// Skip, then Rename for every later clash).
TEST_F(SelectionConsumers, ExportsWriteOverNoFileTheUserDidNotName) {
  int answer = 1;
  std::vector<std::string> asked;
  HostServices services = hostServices();
  services.fileExistsDialog = [&](const std::string& path, std::string*) {
    asked.push_back(fs::path(path).filename().string());
    return answer;
  };
  installHostServices(services);
  const std::vector<std::string> sound = {selection[0], selection[3]};
  const auto other = [this](const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "not the export's";
    return md5(path);
  };

  // A second picture-frame run after the first's files, which stay as they were.
  const std::string frame = dir.file("frame");
  fs::create_directories(frame);
  EXPECT_EQ(ODBrowserBridge::browserPreparePictureFrameDeviceWithFile(sound, frame, {}), "");
  const std::string first = md5(frame + "/PICS0001.JPG");
  EXPECT_EQ(ODBrowserBridge::browserPreparePictureFrameDeviceWithFile(sound, frame, {}), "");
  EXPECT_EQ(md5(frame + "/PICS0001.JPG"), first);
  EXPECT_EQ(wholeJPEGs(frame), (std::vector<std::string>{"PICS0001.JPG", "PICS0002.JPG", "PICS0003.JPG", "PICS0004.JPG"}));

  // Apple TV into a folder that already holds the first number.
  const std::string tv = dir.file("tv");
  const std::string held = other(tv + "/A000000.jpg");
  EXPECT_EQ(ODBrowserBridge::browserAppleTVWithItems(sound, tv, {}), "");
  EXPECT_EQ(md5(tv + "/A000000.jpg"), held);
  EXPECT_EQ(wholeJPEGs(tv), (std::vector<std::string>{"A000001.jpg", "A000002.jpg"}));

  // An album folder holding an unrelated file of a selected photo's name: skipped when
  // the answer is Skip, and the notice says so.
  const std::string album = dir.file("album");
  const std::string unrelated = other(album + "/sound_b.jpg");
  std::vector<AlbumSelectionItem> items;
  for (const std::string& f : sound) items.push_back({f, false, true});
  AlbumExportResult result = exportSelectionAsAlbum(ODBContextManager::sharedInstance(), items, album);
  EXPECT_EQ(md5(album + "/sound_b.jpg"), unrelated);
  EXPECT_NE(result.skipped.find("sound_b.jpg already exists"), std::string::npos) << result.skipped;
  EXPECT_EQ(asked, std::vector<std::string>{"sound_b.jpg"});
  // Rename for all: the copy goes beside it, listed under its own name.
  answer = 11;
  asked.clear();
  fs::remove(album + "/sound_a.jpg");
  result = exportSelectionAsAlbum(ODBContextManager::sharedInstance(), items, album);
  EXPECT_EQ(md5(album + "/sound_b.jpg"), unrelated);
  EXPECT_EQ(md5(album + "/sound_b_2.jpg"), md5(selection[3]));
  std::ifstream list(album + "/albumfiles.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(list), {}), "sound_a.jpg\r\nsound_b_2.jpg\r\n");

  // A crop into the shown folder, and a PNG's JPEG crop over a JPEG of its name: asked,
  // and skipped, each original as it was.
  answer = 1;
  asked.clear();
  ODBContextManager::sharedInstance()->paramPtr()->cropJPEGLossless = 0;
  const std::string png = dir.file("in/flat.png");
  ASSERT_TRUE(runCommand("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (200, 100), (9, 99, 199)).save('" +
                         png + "')\""));
  const std::string beside = other(dir.file("in/flat.jpg"));
  for (const std::string& source : {selection[0], png}) {
    const std::string before = md5(source);
    CGRect crop{};
    CGContextRef image = nullptr;
    const auto data = ODBrowserBridge::documentDataForBrowserCropWithFile(source, CGRectMake(0, 0, 320, 320), &crop, &image);
    ASSERT_TRUE(data) << source;
    CGContextRelease(image);
    EXPECT_FALSE(ODBrowserBridge::browserCropApplyForDocumetData(data, CGRectMake(0, 0, 100, 100),
                                                                 CGRectMake(0, 0, 50, 50), source, source, false));
    EXPECT_EQ(md5(source), before) << source;
  }
  EXPECT_EQ(md5(dir.file("in/flat.jpg")), beside);
  EXPECT_EQ(asked, (std::vector<std::string>{"sound_a.jpg", "flat.jpg"}));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

struct Command {
  const char* name;
  std::function<void(const std::string&, LeftOutFiles*)> run;
  /// The files the command would write: the EXIF turn writes only a .jpg whose
  /// orientation asks for a turn (the cut JPEG), and leaves the others unread.
  std::vector<std::string> named = {"cut.jpg",      "cut.webp",    "cut.png",     "cut.tif",   "letter.jpg",
                                    "cut_prog.jpg", "cut_lzw.tif", "flipped.png", "unread.jpg"};
};

/// Every browser command that writes a picture of the file: back into it (the turns) or
/// beside it (its icon and preview).
std::vector<Command> rewritingCommands() {
  const auto turn = [](int kind) {
    return [kind](const std::string& path, LeftOutFiles* leftOut) {
      long note = 0;
      ODBrowserBridge::browserRotateImage(path, kind, &note, leftOut);
    };
  };
  return {
      {"Rotate Counterclockwise", turn(kRotateCounterclockwise)},
      {"Rotate 180", turn(kRotateHalfTurn)},
      {"Rotate Clockwise", turn(kRotateClockwise)},
      {"Flip Horizontal", turn(kFlipHorizontal)},
      {"Flip Vertical", turn(kFlipVertical)},
      {"Rotate JPEG by EXIF Orientation",
       [](const std::string& path, LeftOutFiles* leftOut) { ODBrowserBridge::browserRotateJPEG(path, leftOut); },
       {"cut.jpg"}},
      // The file's own icon and preview, and its folder's icon, are pictures made of it.
      {"Create Preview",
       [](const std::string& path, LeftOutFiles* leftOut) {
         ODBrowserBridge::browserBildIconCreate(path, false, 4, true, 0, leftOut);
       }},
      {"Add Image as Folder Icon",
       [](const std::string& path, LeftOutFiles* leftOut) { ODBrowserBridge::browserSetFolderIcon(path, leftOut); }},
  };
}

TEST_F(SelectionConsumers, CommandsThatWriteAPictureBackLeaveTheDamagedFilesAsTheyWere) {
  std::vector<std::string> before;
  for (const std::string& f : selection) before.push_back(md5(f));
  const auto isSound = [](std::size_t i) { return i == 0 || i == 3; };
  for (const Command& command : rewritingCommands()) {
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
    // Each file is told once what happened to it, not that it was skipped and then left.
    EXPECT_EQ(leftOut.notice().find("skipped. It was left"), std::string::npos) << leftOut.notice();
    EXPECT_TRUE(alerts.empty()) << alerts.front();
  }
  // A sound photo still turns, with nothing to tell.
  LeftOutFiles none;
  ODBrowserBridge::browserRotateImage(selection[0], kRotateClockwise, nullptr, &none);
  EXPECT_TRUE(none.empty()) << none.notice();
  EXPECT_NE(md5(selection[0]), before[0]);
}

// The verdict names what happened to the file: a PNG of full length whose image data does
// not inflate is damaged, one cut short is incomplete, a text named .jpg is no JPEG.
TEST_F(SelectionConsumers, TheVerdictTellsADamagedFileFromACutOne) {
  const struct {
    const char* name;
    const char* said;
  } cases[] = {{"flipped.png", "is damaged"}, {"cut.png", "is incomplete"}, {"cut_prog.jpg", "is incomplete"},
               {"letter.jpg", "is not a JPEG picture"}};
  for (const auto& c : cases) {
    LeftOutFiles verdict;
    EXPECT_FALSE(selectionPictureIsWhole(ODBContextManager::sharedInstance(), dir.file(std::string("in/") + c.name),
                                         &verdict));
    EXPECT_NE(verdict.notice().find(std::string(c.name) + " " + c.said), std::string::npos) << verdict.notice();
  }
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// Each row of the browser's selection-roads table (which the browser's menus as built are
// walked against) names a consumer or a command of this file's tables, or a test the
// sources hold, so that an item reads the selection by a road that is proved.
TEST(SelectionRoads, EachRowNamesAProvedRoad) {
  using test::MenuRoad;
  using test::Road;
  const std::string source = fs::absolute(OD_SOURCE_DIR).lexically_normal().string();
  std::vector<std::string> consumerNames, commandNames;
  for (const Consumer& c : consumers()) consumerNames.push_back(c.name);
  for (const Command& c : rewritingCommands()) commandNames.push_back(c.name);
  const auto holds = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  for (const MenuRoad& row : test::kMenuRoads) {
    if (row.road == Road::consumer) {
      EXPECT_TRUE(holds(consumerNames, row.by)) << row.item << ": " << row.by;
    }
    if (row.road == Road::command) {
      EXPECT_TRUE(holds(commandNames, row.by)) << row.item << ": " << row.by;
    }
    // A test another file holds is found in the sources.
    if (row.road == Road::elsewhere) {
      EXPECT_TRUE(runCommand("grep -rqF --include=*_test.cpp -- " + test::shellQuoted(row.by) + " " +
                             test::shellQuoted(source)))
          << row.item << ": " << row.by;
    }
  }
}

}  // namespace
}  // namespace od
