// The cameras are libgphoto2's own "Directory Browse" driver over scratch folders (the
// OD_GPHOTO_PORTS start-up variable names them), holding JPEGs whose exposure exiftool
// set: the listener, the items and the operations run over the real library.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "Acquisition/Cameras/ODCaptureDeviceListener.h"
#include "Acquisition/Cameras/ODICADeviceController.h"
#include "Acquisition/Cameras/ODICAFileOperation.h"
#include "Backend/Utils/LeakCheckerSuppressions.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// ---- The metadata texts -------------------------------------------------------------------

TEST(CameraMetadataTexts, SummaryResolutionAndDimensions) {
  // A missing summary is nullopt, not an empty string; the last row, with no metadata at all,
  // expects that.
  struct Case {
    ODCameraMetadata metadata;
    std::optional<std::string> summary;
  };
  // An exposure below one second is shown as its reciprocal: 0.125 gives 1 / 0.125 = 8, so "1/8s".
  // From one second up, as with 2.0, it stays a decimal number of seconds. Where both tags are
  // present ExposureTime wins: 0.004 gives "1/250s" although the APEX value beside it would give
  // 1/128.
  const Case cases[] = {
      {{{"{Exif}.ExposureTime", 0.125}}, "1/8s"},
      {{{"{Exif}.ExposureTime", 2.0}}, "2.0s"},
      {{{"{Exif}.ExposureTime", 1.0 / 3.0}}, "1/3s"},
      // The APEX value of 1/128 s is 7: it is no time of its own.
      {{{"{Exif}.ShutterSpeedValue", 7.0}}, "1/128s"},
      {{{"{Exif}.ExposureTime", 0.004}, {"{Exif}.ShutterSpeedValue", 7.0}}, "1/250s"},
      {{{"{Exif}.FNumber", 2.8}, {"{Exif}.ExposureTime", 0.125}, {"{Exif}.FocalLength", 50}, {"{Exif}.ISOSpeedRatings", 200}},
       "f2.8 1/8s 50.0mm ISO200"},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cameraShortSummary(c.metadata), c.summary);

  // The metadata is optional here because "not delivered" and "delivered but empty" are two
  // inputs, and both must give the default text.
  struct Resolution {
    std::optional<ODCameraMetadata> metadata;
    std::string text;
  };
  // A zero on one axis takes the other axis's value, so 300 and 0 give "300.0x300.0"; only when
  // both are zero or missing does the text fall back to 72. Two different non-zero values are kept
  // as they are.
  const Resolution resolutions[] = {
      {std::nullopt, "72.0x72.0 ppi"},
      {ODCameraMetadata{}, "72.0x72.0 ppi"},
      {ODCameraMetadata{{"{TIFF}.XResolution", 300}, {"{TIFF}.YResolution", 0}}, "300.0x300.0 ppi"},
      {ODCameraMetadata{{"{TIFF}.XResolution", 0}, {"{TIFF}.YResolution", 0}}, "72.0x72.0 ppi"},
      {ODCameraMetadata{{"{TIFF}.XResolution", 240}, {"{TIFF}.YResolution", 180}}, "240.0x180.0 ppi"},
  };
  for (const Resolution& r : resolutions) EXPECT_EQ(cameraResolutionText(r.metadata), r.text);

  EXPECT_EQ(cameraDimensionsText(ODCameraMetadata{{"PixelWidth", 4000}, {"PixelHeight", 3000}}), "4000x3000");
  // One zero side makes the whole text absent, rather than "4000x0".
  EXPECT_EQ(cameraDimensionsText(ODCameraMetadata{{"PixelWidth", 4000}, {"PixelHeight", 0}}), std::nullopt);

  // In EXIF the lowest bit of Flash says that the flash fired, and 25 has it set; orientation 6
  // stands for a quarter turn. Both therefore come out as true flags.
  const ODPreviewInformation info =
      cameraExifInformation(ODCameraMetadata{{"{Exif}.Flash", 25}, {"Orientation", 6}, {"{Exif}.ExposureTime", 2}});
  EXPECT_EQ(info.at(kODPreviewImagePropertyExifFlashKey), PropertyValue(true));
  EXPECT_EQ(info.at(kODPreviewImagePropertyExifRotationKey), PropertyValue(true));
  EXPECT_TRUE(cameraExifInformation(std::nullopt).empty());
}

TEST(CameraMetadataTexts, GarbageEXIFGivesNothing) {
  std::vector<std::uint8_t> garbage(65536);
  // A fixed seed makes the noise the same on every run, so a failure can be repeated. The loop
  // takes the top byte of the state because the low bits of such a generator repeat after short
  // periods.
  std::uint32_t state = 12345;
  for (auto& byte : garbage) byte = std::uint8_t((state = state * 1103515245u + 12345u) >> 24);
  EXPECT_TRUE(cameraMetadataFromEXIF(garbage.data(), garbage.size()).empty());
  // The length is given as 10 because the text holds zero bytes: six for the "Exif" marker with
  // its two zeros, four for the little-endian TIFF header. What follows them stays noise.
  std::memcpy(garbage.data(), "Exif\0\0II*\0", 10);
  cameraMetadataFromEXIF(garbage.data(), garbage.size());  // must not crash
}

// ---- Real cameras ---------------------------------------------------------------------------

struct CameraFolders {
  // The first two folders each back one camera; the third is the data home that the fixture gives
  // every test.
  test::ScratchFolder first, second, trash;
  // Set only when all pictures were written, so a failed attempt leaves it false and SetUp stops
  // the test.
  bool made = false;
};

// One set of folders serves the whole process, made at the first call and removed at exit. Tests
// share it, so a test that changes a camera's folder has to put it back as it was.
CameraFolders& cameraFolders() {
  static CameraFolders folders;
  return folders;
}

// Writes a JPEG of noise, 48 pixels high, then lets exiftool add the tags; false if either step
// fails. The zero YResolution is deliberate: the item's resolution text must then take 300 for
// both axes. The exposure goes to the shell unquoted, so it has to be a plain word such as "1/3".
bool makePicture(const std::string& path, int width, const char* exposure) {
  return test::runCommand("/usr/bin/python3 -c \"from PIL import Image; import sys; "
                          "Image.effect_noise((" + std::to_string(width) + ", 48), 80).convert('RGB').save(sys.argv[1], quality=90)\" " +
                          test::shellQuoted(path)) &&
         test::runCommand("exiftool -q -overwrite_original -ExposureTime=" + std::string(exposure) +
                          " -XResolution=300 -YResolution=0 " + test::shellQuoted(path));
}

// Each test gets a fresh controller, target folder and scripted host, while the two cameras'
// folders carry over from test to test. SetUp expects exactly three pictures on the first camera,
// so tests that add or delete files work on the second.
class Cameras : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CameraFolders& f = cameraFolders();
    if (!f.made) {
      // The nested folders must exist before the pictures are written into them. They also make
      // the listing walk below the root to find b.jpg and c.jpg.
      fs::create_directories(f.first.file("DCIM/100TEST"));
      f.made = makePicture(f.first.file("a.jpg"), 64, "0.125") &&
               makePicture(f.first.file("DCIM/100TEST/b.jpg"), 80, "2") &&
               makePicture(f.first.file("DCIM/100TEST/c.jpg"), 96, "1/3") &&
               makePicture(f.second.file("keep.jpg"), 40, "0.5");
      // Set before any test makes its controller, since the ports are read from here. The order
      // matters: SetUp takes index 0 for the first folder and index 1 for the second.
      setenv("OD_GPHOTO_PORTS", ("disk:" + f.first.path() + ";disk:" + f.second.path()).c_str(), 1);
    }
  }

  void SetUp() override {
    OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("exiftool"), "python3-pil and exiftool");
    ASSERT_TRUE(cameraFolders().made);
    installCameraFileOperations();
    devices = ODICADeviceController::make(nullptr);
    ASSERT_EQ(devices->numberOfFoldersOnlyVisible(true), 2);
    // The cast gives null if the entry is no device item, which the assertion two lines on
    // catches.
    camera = std::dynamic_pointer_cast<ODICADeviceItem>(devices->folderAtIndex(0, true));
    other = std::dynamic_pointer_cast<ODICADeviceItem>(devices->folderAtIndex(1, true));
    ASSERT_TRUE(camera && other);
    // The listing is made on the device's worker and announced on the main thread, so the count
    // only rises while the main queue is pumped. Tests can rely on the first camera being fully
    // listed after this.
    ASSERT_TRUE(test::pumpUntil([&] { return camera->numberOfFilesOnlyVisible(true) == 3; }));
  }

  // Searches hidden files too and returns null when no name matches, so callers check the result
  // before using it.
  std::shared_ptr<ODICAFileItem> file(const std::string& name) const {
    for (const auto& child : camera->filesOnlyVisible(false))
      if (child->displayName() == name) return std::dynamic_pointer_cast<ODICAFileItem>(child);
    return nullptr;
  }
  std::vector<ODItem::Ptr> files() const { return camera->filesOnlyVisible(true); }

  // Answers are queued here before an operation runs; the questions and alerts it raised are read
  // back afterwards.
  test::ScriptedHost host;
  test::ScratchFolder target;
  test::DataHome dataHome{cameraFolders().trash.path()};
  // Declared before the two items, so on destruction the fixture lets go of the items first and of
  // their controller last.
  ODICADeviceController::Ptr devices;
  std::shared_ptr<ODICADeviceItem> camera, other;
};

TEST_F(Cameras, FolderFieldsAndSizeFollowTheCamera) {
  EXPECT_EQ(devices->displayName(), "Devices");
  EXPECT_TRUE(devices->isVisible());
  EXPECT_EQ(fs::path(devices->iconPath()).filename(), "camera.icns");
  EXPECT_TRUE(camera->isLocked() && camera->canBeRead() && !camera->canBeWritten() && camera->isICA());
  EXPECT_EQ(camera->displayName(), "Directory Browse");
  // rfind with position 0 is a prefix test: the camera's address must lie below the controller's.
  EXPECT_EQ(camera->url().rfind(devices->url() + "/", 0), 0u);
  // The expected sizes are read from disk, because the encoded size of the pictures is not fixed
  // by the test.
  std::uint64_t sum = 0;
  for (const char* name : {"a.jpg", "DCIM/100TEST/b.jpg", "DCIM/100TEST/c.jpg"}) sum += fs::file_size(cameraFolders().first.file(name));
  EXPECT_EQ(camera->cameraFileSize(), sum);
  ASSERT_TRUE(file("b.jpg"));
  EXPECT_EQ(file("b.jpg")->fileSize(), fs::file_size(cameraFolders().first.file("DCIM/100TEST/b.jpg")));
}

TEST_F(Cameras, SummariesAndThumbnailsAreAskedOnce) {
  struct Case {
    const char* name;
    const char* summary;
  };
  for (const Case& c : {Case{"a.jpg", "1/8s"}, Case{"b.jpg", "2.0s"}, Case{"c.jpg", "1/3s"}}) {
    const auto item = file(c.name);
    ASSERT_TRUE(item) << c.name;
    // The first question finds nothing and sends a request to the worker; the answer is stored
    // later and the flags below turn true.
    EXPECT_FALSE(item->itemMetadata());
    EXPECT_FALSE(item->itemThumbnail());
    EXPECT_FALSE(item->itemMetadata());  // still waiting: no second request
    ASSERT_TRUE(test::pumpUntil([&] { return item->metadataFetchedFlag() && item->thumbnailFetchedFlag(); }));
    EXPECT_EQ(item->exifInformation()[kODPreviewImagePropertyExifShortKey], PropertyValue(std::string(c.summary)));
    // The file says 300 by 0, and the zero axis takes the other's value.
    EXPECT_EQ(item->resolution(), "300.0x300.0 ppi");
    ASSERT_TRUE(item->itemThumbnail());
    // The device falls back to the picture itself when the driver has no preview, so a readable
    // photo yields bytes either way.
    EXPECT_FALSE(item->itemThumbnail()->empty());
    const auto preview = item->previewImageAtPath(item->url(), c.name, CGSize{64, 64}, 0);
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->image()) << c.name;
  }
}

// The file-exists question describes a camera file by its item URL: its size and date,
// and once the camera delivered them its thumbnail and pixel size; it is told when they
// arrive.
TEST_F(Cameras, TheFileExistsQuestionSeesTheCameraFile) {
  installCameraFileItemInformation();
  const auto item = file("b.jpg");
  ASSERT_TRUE(item);
  EXPECT_FALSE(providedFileItemInformation(target.file("b.jpg")));  // a file on disk is not the camera's
  const auto info = std::dynamic_pointer_cast<ODICAFileItemInfo>(providedFileItemInformation(item->url()));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->fileSize(), item->fileSize());
  EXPECT_TRUE(info->fileModificationDate());
  int reloads = 0;
  // Observing with this info object as the sender keeps reload notifications of other objects out
  // of the count.
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      "ODReplaceItemDidReloadNotification", [&](const std::string&, ODNotificationCenter::Sender) { ++reloads; },
      info.get());
  ODPreviewInformation first;
  EXPECT_FALSE(info->copyPreviewImageForSize(CGSize{128, 128}, false, &first));  // asked for, not yet there
  ASSERT_TRUE(test::pumpUntil([&] { return reloads > 0; }));
  ODPreviewInformation facts;
  const CGPtr<CGImage> preview = info->copyPreviewImageForSize(CGSize{128, 128}, false, &facts);
  // The handler writes to the local counter by reference, so it must be gone before this test
  // returns.
  ODNotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_TRUE(preview);
}

TEST_F(Cameras, ImportAllGivesTheSameBytesAndOverwriteForAllCanBeUndone) {
  auto operation = operationTransferICAItems(files(), target.path());
  ASSERT_TRUE(test::runToEnd(operation));
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
    EXPECT_TRUE(test::runCommand("cmp " + test::shellQuoted(target.file(name)) + " " +
                                 test::shellQuoted(cameraFolders().first.file(name[0] == 'a' ? name : std::string("DCIM/100TEST/") + name))))
        << name;
  // Progress has to end exactly at the announced total, or the operation would finish with a bar
  // that is short or overfull.
  EXPECT_EQ(operation->proceedBytes(), operation->totalBytes());

  // Older files of the same names, replaced through "replace all": each goes to the
  // Trash and comes back with the undo.
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::writeText(target.file(name), std::string("old ") + name);
  // A single answer for three clashes: it has to hold for all of them, which the count of one
  // question below confirms.
  host.existsAnswers.push_back({4, {}});
  auto replace = operationTransferICAItems(files(), target.path());
  ASSERT_TRUE(test::runToEnd(replace));
  EXPECT_EQ(host.existsQuestions.size(), 1u);
  EXPECT_TRUE(test::runCommand("cmp " + test::shellQuoted(target.file("a.jpg")) + " " +
                               test::shellQuoted(cameraFolders().first.file("a.jpg"))));
  // Per file: the new one to the Trash, then the old one back to its place.
  const auto reverts = replace->revertItems();
  // Three files with two steps each make six. Even positions hold type 1 and odd ones type 2,
  // because a name must be free before the old file can return to it.
  ASSERT_EQ(reverts.size(), 6u);
  for (std::size_t i = 0; i < reverts.size(); ++i) EXPECT_EQ(reverts[i].type, i % 2 == 0 ? 1 : 2);
  installFileOperationKinds();
  auto undo = ODFileOperation::fileOperationWithParameters(*replace->revertOperationParameters());
  ASSERT_TRUE(undo);
  ASSERT_TRUE(test::runToEnd(undo));
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    std::ifstream in(target.file(name));
    // The contents are compared, not just the names: the imported pictures had the same names, so
    // existence alone would prove nothing.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("old ") + name);
  }
}

TEST_F(Cameras, WholeCameraCountsItsBytesOnceAndAKeptFolderSkipsIt) {
  auto operation = operationTransferICAItems({camera}, target.path());
  ASSERT_TRUE(test::runToEnd(operation));
  // The camera's folders are flattened: b.jpg and c.jpg come from DCIM/100TEST but land beside
  // a.jpg, in one folder named after the camera.
  EXPECT_EQ(test::namesIn(target.file("Directory Browse")), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(operation->proceedBytes(), camera->cameraFileSize());
  EXPECT_EQ(operation->totalBytes(), camera->cameraFileSize());

  // The folder exists now: "Cancel" keeps it and the camera still counts its whole size.
  host.alertAnswers.push_back(0);
  auto again = operationTransferICAItems({camera}, target.path());
  ASSERT_TRUE(test::runToEnd(again));
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0].message, "Folder with same name already exists");
  // Skipped bytes count as done, so a batch holding a skipped camera still reaches its total.
  EXPECT_EQ(again->proceedBytes(), camera->cameraFileSize());
}

TEST_F(Cameras, HostileNamesAndVanishedFilesLeaveNothingBehind) {
  // A name that climbs out of the folder is refused, and the operation goes on.
  auto climbing = ODICAFileItem::itemWithItem(
      std::make_shared<ODCameraFile>("/", "../../x.jpg", 10, 0, "image/jpeg"), camera);
  // Two levels deep on purpose: from deep/er the name "../../x.jpg" leads to x.jpg directly in the
  // scratch folder, where the check below would find it.
  fs::create_directories(target.file("deep/er"));
  // The refused item comes first, so the arrival of a.jpg proves that the operation went on after
  // it.
  auto operation = operationTransferICAItems({climbing, file("a.jpg")}, target.file("deep/er"));
  ASSERT_TRUE(test::runToEnd(operation));
  EXPECT_FALSE(fs::exists(target.file("x.jpg")));
  EXPECT_EQ(test::namesIn(target.file("deep/er")), std::vector<std::string>{"a.jpg"});

  // A file gone from the camera before it is fetched: no file, no temporary, and the
  // operation ends.
  const std::string copy = cameraFolders().second.file("gone.jpg");
  fs::copy_file(cameraFolders().second.file("keep.jpg"), copy);
  // Asks the device to compare its folder with the list it holds; the new file appears once the
  // result reaches the main thread.
  other->device()->requestEventCheck();
  ASSERT_TRUE(test::pumpUntil([&] { return other->numberOfFilesOnlyVisible(true) == 2; }));
  ODItem::Ptr gone;
  for (const auto& child : other->filesOnlyVisible(true))
    if (child->displayName() == "gone.jpg") gone = child;
  ASSERT_TRUE(gone);
  // Removed after the item was picked up and with no new event check, so the device's list still
  // names a file that is gone.
  fs::remove(copy);
  auto fetch = operationTransferICAItems({gone}, target.path());
  ASSERT_TRUE(test::runToEnd(fetch));
  // The one entry allowed is the "deep" folder made above.
  EXPECT_TRUE(test::namesIn(target.path()).size() == 1u) << test::namesIn(target.path()).size();
  // Brings the second camera's list back to keep.jpg alone.
  other->device()->requestEventCheck();
  ASSERT_TRUE(test::pumpUntil([&] { return other->numberOfFilesOnlyVisible(true) == 1; }));
}

TEST_F(Cameras, DeleteRemovesTheFileAndAnAddedFileAppears) {
  const std::string added = cameraFolders().second.file("new.jpg");
  fs::copy_file(cameraFolders().second.file("keep.jpg"), added);
  other->device()->requestEventCheck();
  ASSERT_TRUE(test::pumpUntil([&] { return other->numberOfFilesOnlyVisible(true) == 2; }));
  ODItem::Ptr fresh;
  for (const auto& child : other->filesOnlyVisible(true))
    if (child->displayName() == "new.jpg") fresh = child;
  ASSERT_TRUE(fresh);
  auto operation = operationDeleteICAItems({fresh});
  ASSERT_TRUE(test::runToEnd(operation));
  // Both conditions are awaited because they come true at different times: the worker deletes the
  // file first, and the item goes only when the removal is announced on the main thread.
  ASSERT_TRUE(test::pumpUntil([&] { return !fs::exists(added) && other->numberOfFilesOnlyVisible(true) == 1; }));
  EXPECT_TRUE(fs::exists(cameraFolders().second.file("keep.jpg")));
}

// The threads of this process waiting in the open of a named pipe for a writer.
int threadsWaitingForAPipe() {
  int waiting = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "wchan");
    std::string wchan;
    std::getline(in, wchan);
    waiting += wchan == "wait_for_partner";
  }
  return waiting;
}

// A card or folder reached as a camera may hold entries that are no files: a named pipe
// (a download in progress), a device node, a socket, a dangling link. Their thumbnails
// and metadata come at once (empty) and the photos' arrive, no thread is left in an
// open, and Import All brings the photos and names each entry it passed over.
TEST_F(Cameras, AFolderCamerasOddEntriesAreNeverOpened) {
  // A folder of its own, so that the odd entries never show up on the two shared cameras.
  test::ScratchFolder odd;
  ASSERT_TRUE(makePicture(odd.file("photo1.jpg"), 64, "0.5") && makePicture(odd.file("photo2.jpg"), 72, "0.25"));
  ASSERT_EQ(::mkfifo(odd.file("fifo.jpg").c_str(), 0644), 0);
  // A device node where the test may make one (/dev/zero's numbers: it would read for ever).
  const bool device = ::mknod(odd.file("zero.jpg").c_str(), S_IFCHR | 0644, ::makedev(1, 5)) == 0;
  fs::create_symlink(odd.file("gone.jpg"), odd.file("dangling.jpg"));
  // Binding a Unix socket to a path creates the socket's entry in the folder.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = odd.file("socket.jpg");
  // Strictly less, because the copy below takes one byte more than the size, for the closing zero.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  const ODCameraDevice::Ptr oddDevice = ODCameraDevice::make("Directory Browse", "disk:" + odd.path());
  const auto oddCamera = ODICADeviceItem::deviceWithDevice(oddDevice, std::static_pointer_cast<ODItem>(devices));
  oddDevice->requestOpenSession();
  // A reader left waiting in the pipe's open is let go at the end, so that the camera's
  // worker can end.
  struct LetGo {
    std::string pipe;
    // Also runs when an assertion leaves the test early. As a later local it is destroyed before
    // the device, whose destructor waits for the worker's queue and would hang behind a stuck
    // open. The loop gives up after 40 rounds of 50 ms, about two seconds.
    ~LetGo() {
      for (int i = 0; i < 40 && threadsWaitingForAPipe() > 0; ++i) {
        // Without a reader a non-blocking open for writing fails at once instead of waiting. With
        // one it succeeds and releases the reader, which then meets the end of the file when this
        // end closes.
        if (const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0) ::close(writer);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  } letGo{odd.file("fifo.jpg")};
  // Three are certain to be wanted: two photos and the pipe. Which other entries are listed
  // depends on the driver, so later checks ask the set of listed names first.
  ASSERT_TRUE(test::pumpUntil([&] { return oddCamera->numberOfFilesOnlyVisible(false) >= 3; }));
  std::vector<std::shared_ptr<ODICAFileItem>> items;
  for (const auto& child : oddCamera->filesOnlyVisible(false))
    if (auto item = std::dynamic_pointer_cast<ODICAFileItem>(child)) items.push_back(item);
  std::set<std::string> listed;
  for (const auto& item : items) {
    listed.insert(item->cameraFileName());
    // Called only to send the requests; the empty first answers are ignored.
    item->itemMetadata();
    item->itemThumbnail();
  }
  ASSERT_TRUE(listed.count("fifo.jpg")) << "the driver lists the pipe";
  EXPECT_TRUE(test::pumpUntil(
      [&] {
        // An entry that cannot be read still gets a value, an empty one, so "no answer yet" and
        // "nothing to show" stay apart and this wait can end for the pipe too.
        for (const auto& item : items)
          if (!item->itemThumbnail() || !item->itemMetadata()) return false;
        return true;
      },
      std::chrono::milliseconds(10000)));
  for (const auto& item : items) {
    SCOPED_TRACE(item->cameraFileName());
    const bool photo = item->cameraFileName().rfind("photo", 0) == 0;
    // The reason is recorded when the folder is listed and again before each read; it stays empty
    // exactly for the photos.
    EXPECT_EQ(item->cameraFileProblem().empty(), photo);
    if (photo) {
      ASSERT_TRUE(item->itemThumbnail());
      EXPECT_FALSE(item->itemThumbnail()->empty());
    }
  }
  EXPECT_EQ(threadsWaitingForAPipe(), 0);

  std::vector<ODItem::Ptr> all(items.begin(), items.end());
  auto operation = operationTransferICAItems(all, target.path());
  EXPECT_TRUE(test::runToEnd(operation));
  EXPECT_EQ(test::namesIn(target.path()), (std::vector<std::string>{"photo1.jpg", "photo2.jpg"}));
  std::string notice;
  // All messages are joined, so the checks do not depend on how the notices are spread over
  // alerts.
  for (const HostAlert& alert : host.alerts) notice += alert.message + "\n";
  EXPECT_NE(notice.find("\u201Cfifo.jpg\u201D was not imported: it is a named pipe (FIFO)."), std::string::npos)
      << notice;
  if (device && listed.count("zero.jpg")) {
    EXPECT_NE(notice.find("\u201Czero.jpg\u201D was not imported: it is a device."), std::string::npos) << notice;
  }
  // Only the start of the sentence is compared for these two; the wording of the reason is left
  // open.
  for (const char* name : {"dangling.jpg", "socket.jpg"})
    if (listed.count(name)) {
      EXPECT_NE(notice.find(std::string("\u201C") + name + "\u201D was not imported"), std::string::npos) << notice;
    }
  // Counted again because the import reads files too, after the thumbnails and metadata did.
  EXPECT_EQ(threadsWaitingForAPipe(), 0);
  ::close(sock);
}

TEST_F(Cameras, ConnectedCameraQuestionAndItsSuppression) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  ODCaptureDeviceListener& listener = ODCaptureDeviceListener::sharedListener();
  ODCameraDevice::Ptr browsed;
  // Records the device instead of opening a browser.
  ODCaptureDeviceListener::setBrowseDeviceHandler([&](const ODCameraDevice::Ptr& device) { browsed = device; });

  d.setBool(true, "ODCheckForConnectedCameraDuringStartup");
  host.checkboxAnswers.push_back(true);
  host.alertAnswers.push_back(1);  // "Cancel" with the box ticked
  EXPECT_FALSE(listener.checkForConnectedCameraIfNeeded());
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0].message, "The device \"Directory Browse\" is connected. Do you want to browse images?");
  EXPECT_EQ(host.alerts[0].buttons, (std::vector<std::string>{"Browse", "Cancel"}));
  // The ticked box turned the setting off, which is why the next call asks nothing.
  EXPECT_FALSE(d.boolForKey("ODCheckForConnectedCameraDuringStartup"));
  EXPECT_FALSE(listener.checkForConnectedCameraIfNeeded());  // not asked again
  EXPECT_EQ(host.alerts.size(), 1u);
  EXPECT_FALSE(browsed);

  d.setBool(true, "ODCheckForConnectedCamera");
  host.alertAnswers.push_back(0);  // "Browse"
  // A newly connected camera has a setting of its own, so the suppression above does not silence
  // this question.
  listener.checkForNewConnectedCameraIfNeeded(listener.devices().back());
  EXPECT_EQ(browsed, listener.devices().back());
  // No box was ticked this time, so the setting stays on.
  EXPECT_TRUE(d.boolForKey("ODCheckForConnectedCamera"));

  // Cleared so that the next check cannot pass on the device left from the last one.
  browsed.reset();
  EXPECT_TRUE(listener.checkForConnectedCameraWithErrorDisplay());
  EXPECT_EQ(browsed, listener.devices().front());
  // The handler refers to a local of this test and outlives it in the listener unless it is taken
  // out here.
  ODCaptureDeviceListener::setBrowseDeviceHandler(nullptr);
}

}  // namespace
}  // namespace od
