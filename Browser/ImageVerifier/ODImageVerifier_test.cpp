#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <any>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/ImageVerifier/ODDamageVerdicts.h"
#include "Browser/ImageVerifier/ODImageVerifierDBManager.h"
#include "Browser/ImageVerifier/ODLocationsMonitor.h"
#include "Browser/ImageVerifier/ODURLExtensions.h"
#include "Browser/ImageVerifier/ODVerifierFolders.h"
#include "Browser/ImageVerifier/ODVerifyController.h"
#include "Platform/Foundation/URLBookmarks.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/ReaderFileSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

void writeFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

/// A 2 x 2 grey picture the loader reads.
std::string pictureBytes() { return std::string("P5\n2 2\n255\n") + std::string("\x10\x20\x30\x40", 4); }

std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char b[3];
  for (std::uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    out += b;
  }
  return out;
}

std::string shellOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  return out;
}

/// The posts of "ODVerifyItemUpdated" while it lives: (path, statusChanged or -1).
struct Posts {
  std::vector<std::pair<std::string, int>> seen;
  ODNotificationCenter::Token token;
  Posts() {
    token = ODNotificationCenter::defaultCenter().addObserver(
        kODVerifyItemUpdatedNotification, [this](const ODNotificationCenter::Notification& n) {
          int changed = -1;
          if (auto it = n.userInfo.find(kODVerifyStatusChangedKey); it != n.userInfo.end())
            changed = std::any_cast<bool>(it->second) ? 1 : 0;
          seen.emplace_back(std::any_cast<std::string>(n.userInfo.at(kODVerifyPathKey)), changed);
        });
  }
  ~Posts() { ODNotificationCenter::defaultCenter().removeObserver(token); }
};

struct VerifierTest : ::testing::Test {
  test::TestFolder folder;
  std::string root;
  std::unique_ptr<ODImageVerifierDBManager> store;
  double clock = 1.0e9;
  static void SetUpTestSuite() { startCore(); }
  void SetUp() override {
    root = (fs::path(folder.path) / "root").string();
    fs::create_directories(root);
    store = ODImageVerifierDBManager::openAt(folder.at("iv.storedata"));
    ASSERT_NE(store, nullptr);
    store->setClockForTesting([this] { return clock; });
    store->setMainQueuePosterForTesting([](std::function<void()> work) { work(); });
    UserDefaults::standardUserDefaults().setInteger(0, "ODBrowserVerifyCheckDeltaKind");
  }
  void TearDown() override { UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserVerifyCheckDeltaKind"); }
  /// The folder's listing as the monitor hands it over.
  std::vector<ODItemDescription> listing(const std::string& dir) {
    std::vector<ODItemDescription> items;
    for (const auto& e : fs::directory_iterator(dir)) items.push_back({e.path().string(), fs::canonical(e.path()).string()});
    return items;
  }
  ODVerifyController checker(std::function<ODFormatCheckResult(const std::string&)> loader = nullptr) {
    return ODVerifyController(store.get(), std::move(loader));
  }
};

TEST_F(VerifierTest, StoreRefreshesFoldersAndCountsTheirRecords) {
  EXPECT_TRUE(store->fetchItemToVerifyWithMask(kODVerifyFetchMask).empty());
  EXPECT_EQ(store->fetchFolderStats(root).totals, ODVerifyCounts{});
  EXPECT_FALSE(store->checksumStatusOfItemAtPath(root + "/none.pgm").has_value());

  writeFile(root + "/a.pgm", pictureBytes());
  writeFile(root + "/b.pgm", pictureBytes());
  writeFile(root + "/.hidden.pgm", pictureBytes());
  fs::create_directories(root + "/sub/deeper");
  writeFile(root + "/sub/c.pgm", pictureBytes());
  writeFile(root + "/sub/deeper/d.pgm", pictureBytes());
  ODChangeRecord first;
  store->refreshFolder(root, listing(root), &first);
  store->refreshFolder(root + "/sub", listing(root + "/sub"), &first);
  store->refreshFolder(root + "/sub/deeper", listing(root + "/sub/deeper"), &first);
  EXPECT_EQ(first.added.size(), 7u);
  EXPECT_EQ(store->fileItemCount(), 7);
  EXPECT_EQ(store->checksumStatusOfItemAtPath(root + "/a.pgm"), 0);
  EXPECT_TRUE(store->isCachedItemAtPath(root + "/sub"));
  EXPECT_TRUE(store->isCachedFolderAtResolvedPath(root + "/sub"));

  // Hidden files count only while hidden files are shown.
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(false, "ODBrowserShowHiddenFilesAndFolders");
  ODFolderStats stats = store->fetchFolderStats(root);
  EXPECT_EQ(stats.totals.inProgress, 4);
  EXPECT_EQ(stats.folderInfo.inProgress, 2);
  defaults.setBool(true, "ODBrowserShowHiddenFilesAndFolders");
  EXPECT_EQ(store->fetchFolderStats(root).totals.inProgress, 5);
  defaults.removeObjectForKey("ODBrowserShowHiddenFilesAndFolders");

  // Unchanged, replaced (a new file under the name), touched (a new time), renamed, gone.
  Posts posts;
  fs::remove(root + "/b.pgm");
  writeFile(root + "/b.pgm", pictureBytes());
  struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/.hidden.pgm").c_str(), times, 0), 0);
  fs::rename(root + "/a.pgm", root + "/e.pgm");
  fs::remove_all(root + "/sub");
  ODChangeRecord second;
  store->refreshFolder(root, listing(root), &second);
  std::vector<std::string> added, removed, changed;
  for (const auto& d : second.added) added.push_back(fs::path(d.path).filename());
  for (const auto& d : second.removed) removed.push_back(fs::path(d.path).filename());
  for (const auto& c : second.changed) changed.push_back(fs::path(c.newItem.path).filename());
  std::sort(changed.begin(), changed.end());
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(added, std::vector<std::string>{"e.pgm"});
  EXPECT_EQ(removed, (std::vector<std::string>{"a.pgm", "sub"}));
  EXPECT_EQ(changed, (std::vector<std::string>{".hidden.pgm", "b.pgm"}));
  // The folder took its subtree along; each deleted file record was told (folders not).
  EXPECT_EQ(store->fileItemCount(), 3);
  EXPECT_EQ(posts.seen.size(), 5u);
}

TEST_F(VerifierTest, NextItemOrderAndTheStrictRecheckInterval) {
  writeFile(root + "/old.pgm", pictureBytes());
  store->refreshFolder(root, listing(root), nullptr);
  clock += 10;
  writeFile(root + "/new.pgm", pictureBytes());
  store->refreshFolder(root, listing(root), nullptr);
  // Never checked: the newest first.
  std::vector<ODFileItemInfo> next = store->fetchItemToVerifyWithMask(kODVerifyFetchMask);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].name, "new.pgm");
  EXPECT_EQ(next[0].mask, kODVerifyFetchMask);
  EXPECT_FALSE(next[0].addedDate.has_value());  // not in the mask

  // Both checked, one at t and one at t + 100: after a day the older check comes first,
  // and a record exactly a day old is not due yet.
  ODFileItemInfo done;
  done.lastCheckType = 1;
  done.checkedDate = clock;
  store->updateFileItems(next, done, kODVerifyWriteMask);
  next = store->fetchItemToVerifyWithMask(kODVerifyFetchMask);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].name, "old.pgm");
  done.checkedDate = clock + 100;
  store->updateFileItems(next, done, kODVerifyWriteMask);
  EXPECT_TRUE(store->fetchItemToVerifyWithMask(kODVerifyFetchMask).empty());
  clock += 86400;
  EXPECT_TRUE(store->fetchItemToVerifyWithMask(kODVerifyFetchMask).empty());
  clock += 0.001;
  next = store->fetchItemToVerifyWithMask(kODVerifyFetchMask);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].name, "new.pgm");
  clock += 100;
  next = store->fetchItemToVerifyWithMask(kODVerifyFetchMask);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].name, "new.pgm");  // the older check of the two due
}

TEST_F(VerifierTest, ChecksAgainstSha1sumAndFindsDamage) {
  // The digest against sha1sum, empty and several chunks long included: one chunk
  // exactly, one byte past it, and three chunks and a bit, each chunk's bytes unlike the
  // others' (chunks hashed out of order or twice give another digest).
  const auto varied = [](std::size_t size) {
    std::string bytes(size, '\0');
    std::minstd_rand random(7);
    for (char& b : bytes) b = char(random() >> 7);
    return bytes;
  };
  const std::size_t chunk = std::size_t(4) << 20;
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"empty", ""},
           {"small.txt", "text"},
           {"one-chunk.bin", varied(chunk)},
           {"past-a-chunk.bin", varied(chunk + 1)},
           {"big.bin", varied(3 * chunk + 17)}}) {
    writeFile(folder.at(name), bytes);
    const auto digest = sha1OfFile(folder.at(name));
    ASSERT_TRUE(digest.has_value()) << name;
    EXPECT_EQ(hex(*digest), shellOutput("sha1sum '" + folder.at(name) + "'").substr(0, 40)) << name;
  }
  EXPECT_FALSE(sha1OfFile(folder.at("missing")).has_value());

  writeFile(root + "/photo.pgm", pictureBytes());
  writeFile(root + "/notes.txt", "not a picture");
  writeFile(root + "/gone.pgm", pictureBytes());
  store->refreshFolder(root, listing(root), nullptr);
  fs::remove(root + "/gone.pgm");
  ODVerifyController check = checker();
  check.setMainQueuePosterForTesting([](std::function<void()> work) { work(); });
  Posts posts;
  int steps = 0;
  while (check.checkNextItem()) ++steps;
  EXPECT_EQ(steps, 3);
  std::optional<std::int64_t> format, checksum;
  ASSERT_TRUE(store->fetchItemAtPath(root + "/photo.pgm", &format, &checksum));
  EXPECT_EQ(format, 2);
  ASSERT_TRUE(store->fetchItemAtPath(root + "/notes.txt", &format, &checksum));
  EXPECT_EQ(format, 3);
  ASSERT_TRUE(store->fetchItemAtPath(fs::weakly_canonical(root + "/gone.pgm").string(), &format, &checksum));
  EXPECT_EQ(format, 1);
  EXPECT_EQ(posts.seen.size(), 3u);
  for (const auto& [path, changed] : posts.seen) EXPECT_EQ(changed, 1) << path;
  EXPECT_EQ(store->fetchFolderStats(root).totals.warning, 2);

  // A day later: one byte changed with the file's time put back is found damaged.
  clock += 86401;
  {
    struct stat before;
    ASSERT_EQ(::stat((root + "/photo.pgm").c_str(), &before), 0);
    std::fstream f(root + "/photo.pgm", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(-1, std::ios::end);
    f.put('\x7f');
    f.close();
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/photo.pgm").c_str(), times, 0), 0);
  }
  posts.seen.clear();
  while (check.checkNextItem()) {
  }
  EXPECT_EQ(store->checksumStatusOfItemAtPath(root + "/photo.pgm"), 3);
  EXPECT_EQ(store->checksumStatusOfItemAtPath(root + "/notes.txt"), 2);
  const ODFolderStats stats = store->fetchFolderStats(root);
  EXPECT_EQ(stats.totals.corrupted, 1);
  EXPECT_EQ(stats.totals.checked, 3);
  EXPECT_EQ(posts.seen.size(), 3u);

  // A third check is told only where a status changed: the photo, whole again.
  clock += 86401;
  writeFile(root + "/photo.pgm", pictureBytes());
  posts.seen.clear();
  while (check.checkNextItem()) {
  }
  EXPECT_EQ(store->checksumStatusOfItemAtPath(root + "/photo.pgm"), 2);
  ASSERT_EQ(posts.seen.size(), 1u);
  EXPECT_EQ(posts.seen[0], (std::pair<std::string, int>{root + "/photo.pgm", 1}));
}

// Pictures whole, cut at a tenth, half and nine tenths, with a byte flipped in the middle
// of the image data, and without their end (JPEG's EOI, PNG's IEND, a TIFF's last 100
// bytes): a JPEG, a PNG, and TIFF files of raw strips (the directory first), deflated
// strips (the directory last) and LZW tiles.
// The fixtures' start: the folder to write into and a picture of w x h varied pixels, saved
// into bytes by saved().
const std::string kPictureScript = R"PY(
import io, os, struct, subprocess, sys
from PIL import Image
out = sys.argv[1]
im = Image.new("RGB", (w, h))
im.putdata([((x * 7 + y) & 255, (y * 5) & 255, (x ^ y) & 255) for y in range(h) for x in range(w)])
def saved(fmt, **kw):
    b = io.BytesIO(); im.save(b, fmt, **kw); return b.getvalue()
)PY";

const std::string kDamageFixtures = "w, h = 320, 240" + kPictureScript + R"PY(
bases = {"jpg": saved("JPEG", quality=90), "png": saved("PNG"),
         "raw.tif": saved("TIFF"), "zip.tif": saved("TIFF", compression="tiff_deflate")}
strips, tiles = os.path.join(out, "strips.tif"), os.path.join(out, "tiles.tif")
open(strips, "wb").write(bases["raw.tif"])
subprocess.run(["tiffcp", "-t", "-w", "64", "-l", "64", "-c", "lzw", strips, tiles], check=True)
bases["tiled.tif"] = open(tiles, "rb").read()
os.remove(strips); os.remove(tiles)
def data_span(name, d):
    if name == "jpg":
        i = d.find(b"\xff\xda"); s = i + 2 + struct.unpack(">H", d[i + 2:i + 4])[0]; return s, len(d) - 2
    if name == "png":
        i = d.find(b"IDAT"); n = struct.unpack(">I", d[i - 4:i])[0]; return i + 4, i + 4 + n
    tags = Image.open(io.BytesIO(d)).tag_v2
    offsets, counts = (tags[324], tags[325]) if 324 in tags else (tags[273], tags[279])
    return offsets[0], offsets[0] + counts[0]
for name, d in bases.items():
    start, end = data_span(name, d)
    flip = start + (end - start) // 2
    cases = {"whole": d, "flipped": d[:flip] + bytes([d[flip] ^ 0x5A]) + d[flip + 1:],
             "noend": d[:-2] if name == "jpg" else d[:-12] if name == "png" else d[:-100]}
    for p in (10, 50, 90): cases["cut%d" % p] = d[:len(d) * p // 100]
    stem, ext = name.split(".")[0], name.split(".")[-1]
    for case, v in cases.items(): open(os.path.join(out, "%s-%s.%s" % (stem, case, ext)), "wb").write(v)
# PNGs whose data are sound but whose chunk check is wrong: a letter of a tEXt chunk
# flipped (its CRC no longer matches), and the IDAT chunk's CRC itself flipped.
from PIL import PngImagePlugin
text = PngImagePlugin.PngInfo(); text.add_text("Comment", "a sound picture")
d = saved("PNG", pnginfo=text)
t = d.find(b"tEXt") + 4
open(os.path.join(out, "png-textcrc.png"), "wb").write(d[:t] + bytes([d[t] ^ 0x20]) + d[t + 1:])
d = bases["png"]; i = d.find(b"IDAT"); crc = i + 4 + struct.unpack(">I", d[i - 4:i])[0]
open(os.path.join(out, "png-idatcrc.png"), "wb").write(d[:crc] + bytes([d[crc] ^ 0xFF]) + d[crc + 1:])
)PY";

TEST_F(VerifierTest, TheFormatCheckFindsWhatTheFormatsOwnToolsFind) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("djpeg"), "djpeg (libjpeg-turbo-progs)");
  OD_REQUIRE_INSTALLED(test::haveTool("pngcheck"), "pngcheck");
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo") && test::haveTool("tiffcp"), "tiffinfo (libtiff-tools)");
  ASSERT_TRUE(test::runPython(folder.path, kDamageFixtures, test::shellQuoted(root)))
      << test::captureCommand("cat " + test::shellQuoted(folder.path + "/python.log"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 32u);
  store->refreshFolder(root, listing(root), nullptr);
  ODVerifyController check = checker();
  check.setMainQueuePosterForTesting([](std::function<void()> work) { work(); });
  while (check.checkNextItem()) {
  }
  int damagedCount = 0;
  for (const std::string& name : names) {
    const std::string path = root + "/" + name, quoted = test::shellQuoted(path);
    // The judge: djpeg ends with 2 on a warning, 1 on an error; pngcheck and tiffinfo -D
    // (which reads every strip and tile) end other than 0 on damage.
    const std::string ext = fs::path(name).extension();
    const std::string judge = ext == ".jpg" ? "djpeg " + quoted + " >/dev/null 2>&1"
                              : ext == ".png" ? "pngcheck -q " + quoted + " >/dev/null 2>&1"
                                              : "tiffinfo -D " + quoted + " >/dev/null 2>&1";
    const bool damaged = std::system(judge.c_str()) != 0;
    damagedCount += damaged;
    std::optional<std::int64_t> format, checksum;
    ASSERT_TRUE(store->fetchItemAtPath(path, &format, &checksum)) << name;
    EXPECT_EQ(format, damaged ? kODVerifyStatusDamaged : 2) << name;
    EXPECT_EQ(ODImageVerifierDBManager::corruptedItemStatus(format, checksum), damaged) << name;
    EXPECT_EQ(store->damageOfItemAtPath(path).empty(), !damaged) << name << ": " << store->damageOfItemAtPath(path);
  }
  // Every cut and missing end, every wrong chunk check, and every flipped byte but the raw
  // strip's, which no tool can tell.
  EXPECT_EQ(damagedCount, 26);
  EXPECT_EQ(store->fetchFolderStats(root).totals.corrupted, 26);
  EXPECT_EQ(store->damageOfItemAtPath(root + "/jpg-cut50.jpg"), "Premature end of JPEG file");
  // A wrong chunk check is found by the verifier's own decode, which names the chunk.
  EXPECT_EQ(store->damageOfItemAtPath(root + "/png-textcrc.png"), "tEXt: CRC error");
  EXPECT_EQ(store->damageOfItemAtPath(root + "/png-idatcrc.png"), "IDAT: CRC error");

  // A sound file cut with its time put back is another file: the folder's next listing
  // replaces its record and the next step finds it damaged.
  const std::string whole = root + "/jpg-whole.jpg";
  struct stat before;
  ASSERT_EQ(::stat(whole.c_str(), &before), 0);
  ASSERT_EQ(::truncate(whole.c_str(), before.st_size / 2), 0);
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, whole.c_str(), times, 0), 0);
  ODChangeRecord changes;
  store->refreshFolder(root, listing(root), &changes);
  ASSERT_EQ(changes.changed.size(), 1u);
  EXPECT_TRUE(check.checkNextItem());
  EXPECT_EQ(store->formatStatusOfItemAtPath(whole), kODVerifyStatusDamaged);
  // A damaged picture stays corrupted through its later checksum checks, which match.
  clock += 86401;
  while (check.checkNextItem()) {
  }
  EXPECT_EQ(store->checksumStatusOfItemAtPath(whole), 2);
  EXPECT_TRUE(ODImageVerifierDBManager::corruptedItemStatus(store->formatStatusOfItemAtPath(whole),
                                                            store->checksumStatusOfItemAtPath(whole)));
}

TEST_F(VerifierTest, RootLocationsKeepTheirOrderAndMissingOnesHaveNoBookmark) {
  fs::create_directories(root + "/b");
  store->saveImageVerifierFolders({root + "/b", folder.at("gone"), root});
  store->drain();
  std::vector<std::string> paths;
  for (const auto& bookmark : store->imageVerifierFolderBookmarks())
    paths.push_back(pathByResolvingBookmarkData(bookmark).value_or("?"));
  EXPECT_EQ(paths, (std::vector<std::string>{root + "/b", root}));
  store->saveImageVerifierFolders({root});
  store->drain();
  EXPECT_EQ(store->imageVerifierFolderBookmarks().size(), 1u);
}

TEST_F(VerifierTest, ADamagedStoreIsSetAsideAndANewOneMade) {
  store.reset();
  const std::string path = folder.at("iv.storedata");
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
  writeFile(path, std::string(4096, '\x5a'));
  auto fresh = ODImageVerifierDBManager::openAt(path);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->fileItemCount(), 0);
  ASSERT_TRUE(fs::exists(path + ".damaged"));
  EXPECT_EQ(fs::file_size(path + ".damaged"), 4096u);
}

TEST_F(VerifierTest, MonitorScansLinksWithoutLoopsAndFollowsChanges) {
  // root/a/b/c with a link to root, a two-link cycle and a link to a folder elsewhere.
  fs::create_directories(root + "/a/b/c");
  writeFile(root + "/a/b/c/deep.pgm", pictureBytes());
  fs::create_directory_symlink(root, root + "/a/b/up");
  fs::create_directories(folder.at("x"));
  fs::create_directories(folder.at("y"));
  fs::create_directory_symlink(folder.at("y"), folder.at("x/toY"));
  fs::create_directory_symlink(folder.at("x"), folder.at("y/toX"));
  fs::create_directory_symlink(folder.at("x"), root + "/elsewhere");
  writeFile(folder.at("x/outside.pgm"), pictureBytes());
  ODLocationsMonitor monitor(store.get());
  monitor.addRootLocation(root);
  monitor.drain();
  // The root, a, b, c, deep.pgm, elsewhere, outside.pgm, toY and toX once: the cycle ends.
  EXPECT_EQ(store->fileItemCount(), 9);
  EXPECT_EQ(store->fileItemCount(),
            std::stoll(shellOutput("sqlite3 '" + store->storePath() + "' 'select count(*) from file_item'")));
  EXPECT_TRUE(store->isCachedItemAtPath(root + "/elsewhere/outside.pgm"));
  // x is reached twice, the second time through the cycle, where it is listed, not scanned.
  EXPECT_EQ(store->cachedFoldersForResolvedPath(fs::canonical(folder.at("x")).string()),
            (std::vector<std::string>{root + "/elsewhere", root + "/elsewhere/toY/toX"}));
  EXPECT_TRUE(monitor.isWatchingLocation(root + "/a"));
  EXPECT_TRUE(monitor.isWatchingLocation(folder.at("x")));

  // A file copied into the tree is found by the inotify stream and listed.
  writeFile(root + "/a/b/new.pgm", pictureBytes());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!store->isCachedItemAtPath(root + "/a/b/new.pgm") && std::chrono::steady_clock::now() < deadline) {
    drainMainQueue();
    monitor.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(store->isCachedItemAtPath(root + "/a/b/new.pgm"));

  // A nested root location keeps its records when the outer one goes.
  monitor.addRootLocation(root + "/a/b");
  monitor.removeRootLocation(root);
  monitor.drain();
  EXPECT_FALSE(store->isCachedItemAtPath(root));
  EXPECT_FALSE(store->isCachedItemAtPath(root + "/elsewhere/outside.pgm"));
  EXPECT_TRUE(store->isCachedItemAtPath(root + "/a/b/c/deep.pgm"));
  EXPECT_EQ(monitor.locations(), std::vector<std::string>{root + "/a/b"});
  EXPECT_FALSE(monitor.isWatchingLocation(folder.at("x")));
  monitor.finishProcessing();
  EXPECT_TRUE(monitor.watchLocations().empty());
}

TEST_F(VerifierTest, AFirstScanStoresEveryEntryAndBuildsItsIndexesAtTheEnd) {
  // More entries than one batch of listings, so that batches go to the store while the
  // next is listed.
  for (int d = 0; d < 3; ++d)
    for (int i = 0; i < 3000; ++i) writeFile(root + "/d" + std::to_string(d) + "/f" + std::to_string(i) + ".pgm", "");
  const auto sql = [&](const std::string& query) {
    return shellOutput("sqlite3 '" + folder.at("iv.storedata") + "' '" + query + "'");
  };
  const std::string indexes = "file_item_checked\nfile_item_folder\nfile_item_resolved\nfile_item_unchecked\n";
  const std::string indexQuery = "select name from sqlite_master where type = \"index\" order by name";
  {
    ODLocationsMonitor monitor(store.get());
    monitor.addRootLocation(root);
    monitor.drain();
    EXPECT_EQ(store->fileItemCount(), std::stoll(shellOutput("find '" + root + "' | wc -l")));
    EXPECT_EQ(sql(indexQuery), indexes);
    // Listed again, nothing changed.
    ODChangeRecord again;
    store->refreshFolder(root + "/d1", listing(root + "/d1"), &again);
    EXPECT_TRUE(again.added.empty() && again.changed.empty() && again.removed.empty());
    monitor.finishProcessing();
  }
  const std::int64_t count = store->fileItemCount();
  store.reset();

  // A store left without its path indexes (a first scan that never ended), or one of the
  // first version with its own next-item indexes and no damage text, is opened with its
  // records, the indexes of now and the column.
  sql("drop index file_item_folder; drop index file_item_resolved; drop index file_item_unchecked;"
      " drop index file_item_checked; create index file_item_new on file_item(isFolder, lastCheckType, addedDate);"
      " alter table file_item drop column damage; pragma user_version = 1");
  store = ODImageVerifierDBManager::openAt(folder.at("iv.storedata"));
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(fs::exists(folder.at("iv.storedata.damaged")));
  EXPECT_EQ(store->fileItemCount(), count);
  EXPECT_EQ(sql(indexQuery), indexes);
  EXPECT_EQ(sql("pragma user_version"), "3\n");
  EXPECT_EQ(sql("select count(damage) from file_item"), "0\n");
  EXPECT_TRUE(store->isCachedItemAtPath(root + "/d2/f2999.pgm"));
}

// A process killed in the middle of a first scan leaves a store that opens with its path
// indexes, holding each folder's listing whole or not at all; the scan made again on the
// next start completes it.
TEST_F(VerifierTest, AFirstScanKilledHalfWayLeavesAStoreTheNextScanCompletes) {
  const int folders = 40, files = 500;
  for (int d = 0; d < folders; ++d)
    for (int i = 0; i < files; ++i) writeFile(root + "/d" + std::to_string(d) + "/f" + std::to_string(i) + ".pgm", "");
  store.reset();
  const std::string path = folder.at("iv.storedata");
  // The child is a fork of this process: it writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        auto child = ODImageVerifierDBManager::openAt(path);
        if (!child) std::_Exit(1);
        child->setMainQueuePosterForTesting([](std::function<void()>) {});
        ODLocationsMonitor monitor(child.get());
        monitor.addRootLocation(root);
        // Killed once some batches are in (or, on a fast machine, after the end).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (child->fileItemCount() < 3 * files && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  store = ODImageVerifierDBManager::openAt(path);
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(fs::exists(path + ".damaged"));
  const auto sql = [&](const std::string& query) { return shellOutput("sqlite3 '" + path + "' '" + query + "'"); };
  EXPECT_EQ(sql("pragma integrity_check"), "ok\n");
  EXPECT_EQ(sql("select count(*) from sqlite_master where name in (\"file_item_folder\", \"file_item_resolved\")"), "2\n");
  std::istringstream counts(sql("select count(*) from file_item where folderPath like \"%/d%\" group by folderPath"));
  for (std::string count; std::getline(counts, count);) EXPECT_EQ(count, std::to_string(files));
  EXPECT_GE(store->fileItemCount(), 3 * files);

  ODLocationsMonitor monitor(store.get());
  monitor.addRootLocation(root);
  monitor.drain();
  EXPECT_EQ(store->fileItemCount(), std::stoll(shellOutput("find '" + root + "' | wc -l")));
  monitor.finishProcessing();
}

/// Runs the main queue until the condition holds or 20 s have passed.
bool pumpUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition() && std::chrono::steady_clock::now() < deadline) {
    drainMainQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

TEST_F(VerifierTest, FolderTreeListsFoldersFollowsChecksAndTellsOfAGoneRoot) {
  store->setMainQueuePosterForTesting(nullptr);
  fs::create_directories(root + "/b/inner");
  fs::create_directories(root + "/A10");
  fs::create_directories(root + "/A9");
  fs::create_directories(root + "/.hidden");
  fs::create_directories(root + "/Tool.app");
  fs::create_directories(folder.at("elsewhere"));
  fs::create_directory_symlink(folder.at("elsewhere"), root + "/link");
  fs::create_directory_symlink(root, root + "/b/up");
  writeFile(root + "/b/inner/photo.pgm", pictureBytes());
  writeFile(root + "/file.txt", "x");
  ODFileSystemListener listener(0.1);
  listener.start();
  auto tree = ODVerifierRootFolder::make(store.get(), &listener);
  EXPECT_EQ(tree->insertItemsByPath({root, root + "/file.txt"}, 0), 1u);
  ASSERT_TRUE(tree->folders().has_value());
  const auto top = tree->folderAtIndex(0, true);
  ASSERT_NE(top, nullptr);
  std::vector<std::string> names;
  for (const auto& child : *top->folders()) names.push_back(child->fileName());
  // Numbers by their value; the package is no folder of the tree; the hidden one is there,
  // left out of the visible ones.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "A9", "A10", "b", "link"}));
  EXPECT_EQ(top->numberOfFoldersOnlyVisible(false), 5u);
  EXPECT_EQ(top->numberOfFoldersOnlyVisible(true), 4u);
  EXPECT_EQ(top->folderAtIndex(4, true), nullptr);
  // The link to an ancestor gives no child.
  const auto b = top->folderAtIndex(2, true);
  ASSERT_EQ(b->fileName(), "b");
  b->reloadContentsIfNeeded();
  ASSERT_EQ(b->folders()->size(), 1u);
  EXPECT_EQ(b->folders()->front()->fileName(), "inner");
  EXPECT_EQ(b->folders()->front()->navigationPath(), root + "/b/inner");
  // A new folder is listed after the listener tells of it.
  fs::create_directories(root + "/new");
  EXPECT_TRUE(pumpUntil([&] { return top->numberOfFoldersOnlyVisible(true) == 5; }));

  // A check below a loaded node renews its statistics and its ancestors'.
  ODLocationsMonitor monitor(store.get());
  monitor.addRootLocation(root);
  monitor.drain();
  ODVerifyController check = checker();
  while (check.checkNextItem()) {
  }
  EXPECT_TRUE(pumpUntil([&] {
    const auto& stats = b->statInfo();
    const auto& topStats = top->statInfo();
    return stats && stats->totals.checked == 1 && topStats && topStats->totals.checked == 2;
  }));

  // The top folder deleted: the root tells, and keeps its list as it is.
  std::vector<ODFileSystemFolder*> gone;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      kODFSRootFolderChangedNotification, [&](const ODNotificationCenter::Notification& n) {
        gone = std::any_cast<std::vector<ODFileSystemFolder*>>(n.userInfo.at(kODFSRootFolderRemovedItemsKey));
      });
  monitor.finishProcessing();
  fs::remove_all(root);
  EXPECT_TRUE(pumpUntil([&] { return !gone.empty(); }));
  ODNotificationCenter::defaultCenter().removeObserver(token);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0], top.get());
  EXPECT_EQ(tree->folders()->size(), 1u);
  EXPECT_TRUE(tree->removeItems({top}));
  EXPECT_TRUE(tree->presenterList().empty());
  listener.stop();
}

TEST(URLExtensions, FoldersNamesAndLinks) {
  test::TestFolder folder;
  writeFile(folder.at("f/file.txt"), "x");
  writeFile(folder.at("f/.dot"), "x");
  EXPECT_EQ(directoryURL(folder.at("f/file.txt")), folder.at("f"));
  EXPECT_EQ(directoryURL(folder.at("f")), folder.at("f"));
  EXPECT_EQ(directoryURL(folder.at("f/missing")), folder.at("f"));
  EXPECT_EQ(directoryURL(folder.at("nope/missing")), std::nullopt);
  EXPECT_EQ(URLByChangingFileName(folder.at("f/file.txt"), "other.png"), folder.at("f/other.png"));
  EXPECT_EQ(URLByChangingFileName("file://" + folder.at("f/file.txt"), ""), folder.at("f"));
  EXPECT_EQ(URLByChangingFileName("https://example.org/a", "b"), std::nullopt);
  EXPECT_EQ(fileName(folder.at("f/file.txt")), "file.txt");
  EXPECT_EQ(fileName(folder.at("f")), "");
  bool visible = true, isFolder = true;
  getIsFileVisible(folder.at("f/.dot"), &visible, &isFolder);
  EXPECT_FALSE(visible);
  EXPECT_FALSE(isFolder);
  getIsFileVisible(folder.at("f"), &visible, &isFolder);
  EXPECT_TRUE(visible && isFolder);
  EXPECT_TRUE(isEquivalent("HTTP://Example.org/a?q=1", "http://example.org/a?q=1"));
  EXPECT_FALSE(isEquivalent("http://example.org/a", "http://example.org/A"));
  EXPECT_FALSE(isEquivalent("http://example.org:80/a", "http://example.org/a"));
  EXPECT_EQ(labelColor(folder.at("f/file.txt")), std::nullopt);
  // Links: followed to their end; a cycle answers the path itself.
  fs::create_symlink(folder.at("f/file.txt"), folder.at("one"));
  fs::create_symlink(folder.at("one"), folder.at("two"));
  EXPECT_EQ(fileURLByResolvingPath(folder.at("two")), fs::canonical(folder.at("f/file.txt")).string());
  fs::create_symlink(folder.at("loopB"), folder.at("loopA"));
  fs::create_symlink(folder.at("loopA"), folder.at("loopB"));
  EXPECT_EQ(fileURLByResolvingPath(folder.at("loopA")), folder.at("loopA"));
}

TEST(FilePresenter, TellsItsDelegateOfMovesAndDeletion) {
  test::TestFolder folder;
  writeFile(folder.at("item.txt"), "x");
  struct Delegate : ODFilePresenterDelegate {
    std::vector<std::string> events;
    void presentedItemAccommodateDeletion(ODFilePresenter&, const std::function<void(const std::string*)>& done) override {
      events.push_back("deleted");
      done(nullptr);
    }
    void presentedItemDidMoveToURL(ODFilePresenter&, const std::string& url) override { events.push_back(url); }
  };
  auto delegate = std::make_shared<Delegate>();
  auto presenter = ODFilePresenter::make(folder.at("item.txt"), delegate);
  ODNotificationCenter::Notification change;
  presenter->folderDidChange(change);  // still there: nothing
  fs::rename(folder.at("item.txt"), folder.at("renamed.txt"));
  presenter->folderDidChange(change);
  fs::remove(folder.at("renamed.txt"));
  presenter->folderDidChange(change);
  EXPECT_EQ(delegate->events, (std::vector<std::string>{folder.at("renamed.txt"), "deleted"}));
  EXPECT_EQ(presenter->presentedItemURL(), folder.at("item.txt"));
  // Without a delegate a deletion is answered at once.
  auto alone = ODFilePresenter::make(folder.at("x"), std::weak_ptr<ODFilePresenterDelegate>());
  bool answered = false;
  alone->accommodatePresentedItemDeletion([&](const std::string* error) { answered = error == nullptr; });
  EXPECT_TRUE(answered);
}

TEST(VerifierPacing, DelaysFollowTheLoadFactor) {
  EXPECT_EQ(verifierDelayAfterStep(false, 5'000'000'000, 0.5, 1), 60.0);
  EXPECT_DOUBLE_EQ(verifierDelayAfterStep(true, 4'000'000'000, 0.5, 1), 4.0);
  EXPECT_DOUBLE_EQ(verifierDelayAfterStep(true, 4'000'000'000, 0.8, 0), 1.0);
  EXPECT_DOUBLE_EQ(verifierDelayAfterStep(true, 100'000'000, 0.5, 1), 1.0);
}

// A sound picture of each format whose coded data carry a check a decoder fails on (lossless
// WebP, OpenEXR's zip, JPEG, PNG, deflated TIFF), cut at half, and with a byte of its coded
// data flipped; a file of no picture format.
const std::string kReaderFixtures = "w, h = 160, 120" + kPictureScript + R"PY(
bases = {"webp": saved("WEBP", lossless=True), "jpg": saved("JPEG", quality=90), "png": saved("PNG"),
         "tif": saved("TIFF", compression="tiff_deflate")}
src = os.path.join(out, "source.png"); open(src, "wb").write(bases["png"])
made = os.path.join(out, "source.exr")
subprocess.run(["convert", src, "-compress", "zip", made], check=True)
bases["exr"] = open(made, "rb").read()
os.remove(made)
os.remove(src)
for name, d in bases.items():
    at = len(d) * 3 // 5
    open(os.path.join(out, "cut." + name), "wb").write(d[:len(d) // 2])
    open(os.path.join(out, "flipped." + name), "wb").write(d[:at] + bytes([d[at] ^ 0x5A]) + d[at + 1:])
    open(os.path.join(out, "whole." + name), "wb").write(d)
open(os.path.join(out, "notapicture.jpg"), "wb").write(b"Dear reader,\n" * 40)
)PY";

// Readers whose cut file the verifier rightly does not call damaged, and why; each is
// checked to hold still (its cut file is judged otherwise), so that a mended reader leaves
// the list.
const std::map<std::string, std::string> kCutNotDamaged = {
    {"readNeoChromeImage", "a NeoChrome screen is known by its 32,128 bytes alone: a cut one is of no format"},
    {"readDegasImage", "an uncompressed Degas screen is known by its 32,034 bytes alone: a cut one is of no format"},
    {"readHTCSplash",
     "an HTC splash screen is known by the signature after its 768,000 bytes of pixels: a cut one has none and is of no "
     "format"},
};

/// Counts every call into the host's alerts while it lives.
struct AlertCount {
  std::atomic<int> calls{0};
  std::vector<std::string> messages;
  std::mutex lock;
  const HostServices kept = hostServices();
  AlertCount() {
    HostServices s = kept;
    auto note = [this](const std::string& message) {
      ++calls;
      std::lock_guard guard(lock);
      messages.push_back(message);
    };
    s.alert = [note](const HostAlert& a) { return note(a.message), 1; };
    s.noteAlert = [note](const std::string& m) { return note(m), true; };
    s.alertWithCheckbox = [note](const HostAlert& a, const std::string&, bool*, int) { return note(a.message), 1; };
    installHostServices(std::move(s));
  }
  ~AlertCount() { installHostServices(kept); }
};

TEST_F(VerifierTest, EveryReadersDamageIsAVerdictOfTheSilentLoadNeverAnAlert) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::readerfiles::haveTheWriters(), test::readerfiles::kWriterPackages);
  const std::string tools = folder.at("tools");
  fs::create_directories(tools);
  ASSERT_TRUE(test::readerfiles::writeToolFiles(tools, folder.at("make.log")))
      << test::captureCommand("cat " + test::shellQuoted(folder.at("make.log")));
  ASSERT_TRUE(test::runPython(folder.path, kReaderFixtures, test::shellQuoted(root)))
      << test::captureCommand("cat " + test::shellQuoted(folder.path + "/python.log"));
  // SVG and Photo CD files are read by the converters beside the program.
  const fs::path programs = fs::path(test::ordalithProgram()).parent_path();
  const auto keptPath = [](const char* path) { return std::string(path ? path : ""); };
  const std::string keptDrawings = keptPath(getVectorprintToolPath()), keptDiscs = keptPath(getDiscrasterToolPath());
  setVectorprintToolPath((programs / "vectorprint").c_str());
  setDiscrasterToolPath((programs / "discraster").c_str());
  // The batch's error alert ("Continue / Abort") is the one a silent load fell into.
  UserDefaults::standardUserDefaults().setBool(true, "ODConvertAndModifyShowErrorMessage");
  AlertCount alerts;
  const auto& rows = test::readerfiles::readerRows();
  // The table's rows are the registry's readers: each reads its files whole as sound and
  // cut at half as damaged, with a reason.
  for (const std::string& reader : test::readerfiles::registryReaders()) {
    const auto row = rows.find(reader);
    if (row == rows.end()) {
      ADD_FAILURE() << reader << " has no row";
      continue;
    }
    const auto excused = kCutNotDamaged.find(reader);
    for (const std::string& file : row->second.files) {
      const std::string path = tools + "/" + file;
      const ODFormatCheckResult whole = formatCheckOfFile(path);
      EXPECT_EQ(whole.status, 2) << reader << " " << file << ": " << whole.damage;
      const std::vector<std::uint8_t> bytes = test::readFileBytes(path);
      const std::string cutPath = tools + "/cut-" + file;
      ASSERT_TRUE(test::writeFileBytes(cutPath, {bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)}));
      const ODFormatCheckResult cut = formatCheckOfFile(cutPath);
      if (excused != kCutNotDamaged.end()) {
        EXPECT_NE(cut.status, kODVerifyStatusDamaged) << reader << " " << file << " is damaged now: its excuse is stale";
      } else {
        EXPECT_EQ(cut.status, kODVerifyStatusDamaged) << reader << " cut " << file << ": " << cut.status;
        EXPECT_FALSE(cut.damage.empty()) << reader << " cut " << file;
      }
    }
  }
  // Ghostscript's EPS cut where its program breaks off (its prolog, mid-picture) as well
  // as where its data end early.
  {
    const std::vector<std::uint8_t> eps = test::readFileBytes(tools + "/a.eps");
    for (const int percent : {10, 30, 90}) {
      const std::string cutPath = tools + "/cut" + std::to_string(percent) + ".eps";
      ASSERT_TRUE(test::writeFileBytes(cutPath, {eps.begin(), eps.begin() + std::ptrdiff_t(eps.size() * percent / 100)}));
      const ODFormatCheckResult cut = formatCheckOfFile(cutPath);
      EXPECT_EQ(cut.status, kODVerifyStatusDamaged) << "a.eps cut at " << percent << " %";
      EXPECT_FALSE(cut.damage.empty()) << "a.eps cut at " << percent << " %";
    }
  }
  for (const auto& [reader, why] : kCutNotDamaged) {
    const auto row = rows.find(reader);
    EXPECT_TRUE(row != rows.end() && !row->second.files.empty()) << reader << " has no file its excuse could be of";
  }
  // A flipped byte of coded data that carry a check is damage too.
  for (const char* extension : {"webp", "exr", "jpg", "png", "tif"}) {
    EXPECT_EQ(formatCheckOfFile(root + "/whole." + extension).status, 2) << extension;
    for (const char* kind : {"cut", "flipped"}) {
      const std::string name = std::string(kind) + "." + extension;
      const ODFormatCheckResult damaged = formatCheckOfFile(root + "/" + name);
      EXPECT_EQ(damaged.status, kODVerifyStatusDamaged) << name;
      EXPECT_FALSE(damaged.damage.empty()) << name;
    }
  }
  // A file of no format the program reads is one it cannot judge: unreadable.
  EXPECT_EQ(formatCheckOfFile(root + "/notapicture.jpg").status, 3);
  EXPECT_EQ(alerts.calls.load(), 0) << (alerts.messages.empty() ? "" : alerts.messages.front());
  UserDefaults::standardUserDefaults().removeObjectForKey("ODConvertAndModifyShowErrorMessage");
  setVectorprintToolPath(keptDrawings.c_str());
  setDiscrasterToolPath(keptDiscs.c_str());
}

TEST_F(VerifierTest, TheFilterJudgesAFileChangedSinceItsStoredVerdictAgain) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  ASSERT_TRUE(test::runPython(folder.path, kReaderFixtures, test::shellQuoted(root)));
  const std::string photo = root + "/whole.jpg";
  store->refreshFolder(root, listing(root), nullptr);
  ODVerifyController check = checker();
  check.setMainQueuePosterForTesting([](std::function<void()> work) { work(); });
  while (check.checkNextItem()) {
  }
  ASSERT_EQ(store->formatStatusOfItemAtPath(photo), 2);
  int checks = 0;
  ODDamageVerdicts verdicts(store.get(), [&checks](const std::string& path) {
    ++checks;
    return formatCheckOfFile(path);
  });
  verdicts.setMainQueuePosterForTesting([](std::function<void()> work) { work(); });
  const auto judged = [&](const std::string& path) {
    verdicts.verdictOf(path);
    verdicts.drain();
    return verdicts.verdictOf(path);
  };
  // Unchanged since its check: the store's verdict, no check of its own.
  EXPECT_EQ(judged(photo), ODDamageVerdicts::kSound);
  EXPECT_EQ(judged(root + "/cut.jpg"), ODDamageVerdicts::kDamaged);
  EXPECT_EQ(checks, 0);
  // Cut to 40 % since (the verifier off: the store keeps the old size and time).
  struct stat st;
  ASSERT_EQ(::stat(photo.c_str(), &st), 0);
  ASSERT_EQ(::truncate(photo.c_str(), st.st_size * 2 / 5), 0);
  EXPECT_EQ(judged(photo), ODDamageVerdicts::kDamaged);
  EXPECT_EQ(checks, 1);
  EXPECT_FALSE(verdicts.reasonOf(photo).empty());
  EXPECT_EQ(store->formatStatusOfItemAtPath(photo), 2);
}

}  // namespace
}  // namespace od
