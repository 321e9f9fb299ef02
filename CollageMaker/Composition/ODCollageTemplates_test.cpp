/*
 * Exercises the template lists, the decoding of layout collections and the mask folder scan
 * against real files in temporary folders. Records built by a small helper feed the filter tests,
 * while damaged bytes, pipes and oversized files feed the loading tests. The asynchronous loaders
 * are tested by draining the main queue by hand on the test's own thread, so their callbacks run
 * only inside those drains. The mask test needs Python with Pillow to make its pictures.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "Backend/Utils/Files/TestFolder.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "CollageMaker/Composition/ODCollageTemplates.h"
#include "CollageMaker/Model/ODCollageLayoutFreestyle.h"
#include "CollageMaker/Model/ODCollageLayoutMosaic.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

class CollageTemplates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::startCoreAsInstalled(); }
};

const std::string kSource = OD_SOURCE_DIR;

// Chooses the class of the data from the type, so the two agree; the test of damaged collections
// builds its mismatched record by hand.
std::shared_ptr<ODCollageLayoutPersistentData> record(std::int64_t type, double ratio, std::size_t count) {
  ODCollageLayoutDataPtr data =
      type == kODCollageLayoutMosaic
          ? ODCollageLayoutDataPtr(ODCollageLayoutMosaicData::randomLayoutDataForPageAspectRatio(ratio, count))
          : ODCollageLayoutDataPtr(ODCollageLayoutFreestyleData::randomLayoutDataForPageAspectRatio(ratio, count));
  return ODCollageLayoutPersistentData::persistentDataFromData(data, type, ratio);
}

TEST_F(CollageTemplates, ShippedCollectionIsTheGeneratorsAndHoldsBothKindsAndOrientations) {
  const std::string shipped = kSource + "/Resources/Collage/od_collage_presets.dat";
  const ODCollagePredefinedLayouts list = loadCollagePredefinedLayouts(shipped);
  ASSERT_EQ(list.size(), 24u);
  // Pairs of kind and landscape flag: two kinds times two orientations make at most four, so a
  // size of 4 shows that no combination is absent.
  std::set<std::pair<std::int64_t, bool>> kinds;
  for (const auto& entry : list) {
    kinds.insert({entry->type(), entry->pageAspectRatio() >= 1});
    EXPECT_GE(entry->count(), 2u);
    EXPECT_LE(entry->count(), 12u);
  }
  EXPECT_EQ(kinds.size(), 4u);
  // canonical resolves links on both sides, so a resources folder reached through a link still
  // compares equal. It throws for a path that does not exist, which fails the test too.
  EXPECT_EQ(std::filesystem::canonical(collagePredefinedLayoutsPath()), std::filesystem::canonical(shipped));

  // The checked-in file is what the script writes from its fixed seed.
  test::TestFolder folder;
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 " + kSource + "/scripts/make_collage_presets.py " +
                               folder.at("again.dat")));
  // Byte equality ties the two together: changing the script's output or the checked-in file alone
  // fails here.
  EXPECT_EQ(test::readFileBytes(folder.at("again.dat")), test::readFileBytes(shipped));
}

TEST_F(CollageTemplates, PredefinedEntriesOfTheOrientationAndCountComeFirst) {
  // Entries 1 to 4 each change one property of entry 0 (a ratio just below 1, a ratio of exactly
  // 1, the kind, the count), so a filter that ignored one of them would let a wrong index through.
  const ODCollagePredefinedLayouts predefined{
      record(0, 1.5, 4), record(0, 0.999, 4), record(0, 1.0, 4), record(1, 1.5, 4), record(0, 1.5, 3),
  };
  // The last case matches no entry, which makes all six of its places random.
  struct Case {
    std::int64_t type;
    CGSize page;
    std::size_t count;
    std::vector<std::size_t> expected;  // indexes into predefined, in order
  } cases[] = {
      {0, {1200, 800}, 4, {0, 2}},  // landscape: ratio 1.0 counts as landscape
      {0, {800, 800}, 4, {0, 2}},   // a square page too
      {0, {800, 1000}, 4, {1}},     // 0.999 is portrait
      {1, {1200, 800}, 4, {3}},
      {0, {1200, 800}, 3, {4}},
      {1, {800, 1000}, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " page " << c.page.width << " x " << c.page.height);
    std::vector<ODCollageLayoutDataPtr> list = prepareCollageTemplateList(c.type, c.page, c.count);
    ASSERT_EQ(list.size(), 6u);
    // Records the indexes reported by the callback, to show that each place is announced once and
    // in order, whether it was filled by a match or at random.
    std::vector<std::size_t> replaced;
    refreshCollageTemplateList(list, c.type, predefined, c.page, c.count,
                               [&](std::size_t i, const ODCollageLayoutDataPtr&) { replaced.push_back(i); });
    EXPECT_EQ(replaced, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(list.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
      if (i < c.expected.size()) {
        // Compares pointers: the place has to hold the record's own data object, not an equal
        // copy.
        EXPECT_EQ(list[i], predefined[c.expected[i]]->data()) << i;
      } else {
        // An assertion rather than an expectation, because the next lines dereference the pointer.
        ASSERT_TRUE(list[i]);
        EXPECT_EQ(list[i]->cellCount(), c.count) << i;
        const bool mosaic = bool(std::dynamic_pointer_cast<ODCollageLayoutMosaicData>(list[i]));
        EXPECT_EQ(mosaic, c.type == 1) << i;
      }
    }
  }
  // More than six matches: the first six in the collection's order.
  ODCollagePredefinedLayouts many;
  for (int i = 0; i < 8; ++i) many.push_back(record(1, 1.25, 5));
  // Starts empty and passes no callback, which covers both the growing to six places and the path
  // without a listener.
  std::vector<ODCollageLayoutDataPtr> list;
  refreshCollageTemplateList(list, 1, many, {1000, 800}, 5);
  ASSERT_EQ(list.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(list[i], many[i]->data());
}

TEST_F(CollageTemplates, DamagedCollectionsCountAsMissing) {
  test::TestFolder folder;
  const std::vector<std::uint8_t> shipped = test::readFileBytes(kSource + "/Resources/Collage/od_collage_presets.dat");
  ASSERT_FALSE(shipped.empty());
  std::vector<std::uint8_t> random(4096);
  std::uint32_t x = 2463534242u;
  // A xorshift sequence from a fixed start gives the same 4096 bytes in each run, so a failure can
  // be repeated.
  for (auto& b : random) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = std::uint8_t(x);
  }
  const std::vector<std::uint8_t> truncated(shipped.begin(), shipped.begin() + std::ptrdiff_t(shipped.size() / 2));
  // A single record as root: not an array.
  const std::vector<std::uint8_t> notArray = KeyedArchiver::archivedDataWithRootObject(*record(0, 1.5, 4));
  for (const std::vector<std::uint8_t>* bytes : std::vector<const std::vector<std::uint8_t>*>{&random, &truncated, &notArray})
    EXPECT_TRUE(decodeCollagePredefinedLayouts(*bytes).empty());

  // A record whose data is of the other kind is never offered.
  ArchivedArray mixed;
  // Mosaic data filed under type 0, which is freestyle: decoding has to drop it and still keep the
  // good record behind it, hence a size of 1.
  mixed.objects.push_back(ODCollageLayoutPersistentData::persistentDataFromData(
      ODCollageLayoutMosaicData::randomLayoutDataForPageAspectRatio(1.5, 4), 0, 1.5));
  mixed.objects.push_back(record(1, 1.5, 4));
  EXPECT_EQ(decodeCollagePredefinedLayouts(KeyedArchiver::archivedDataWithRootObject(mixed)).size(), 1u);

  // Files that are missing, a FIFO, or far too large give nothing and never block.
  ASSERT_EQ(mkfifo(folder.at("fifo.dat").c_str(), 0600), 0);
  // 5 << 20 is 5,242,880 bytes, above the loader's limit of 4 << 20, or 4,194,304.
  test::writeFileBytes(folder.at("big.dat"), std::vector<std::uint8_t>(5 << 20, 'x'));
  test::writeFileBytes(folder.at("random.dat"), random);
  for (const char* name : {"missing.dat", "fifo.dat", "big.dat", "random.dat"})
    EXPECT_TRUE(loadCollagePredefinedLayouts(folder.at(name)).empty()) << name;
  // Then the six templates are random ones.
  std::vector<ODCollageLayoutDataPtr> list;
  refreshCollageTemplateList(list, 0, loadCollagePredefinedLayouts(folder.at("random.dat")), {60000, 60000}, 4);
  ASSERT_EQ(list.size(), 6u);
  for (const auto& data : list) EXPECT_EQ(data->cellCount(), 4u);
}

TEST_F(CollageTemplates, MaskFoldersOfferPicturesOnlyAndSurviveHostileFiles) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::TestFolder folder;
  const std::string edges = folder.at("Edges"), frames = folder.at("Edges and Frames"), outside = folder.at("outside");
  // The tree mixes pictures to be offered with things to be left out: a hidden folder, an empty
  // file with a picture's extension and a text file. Mixed.Png is a good picture that must stay
  // out as well, because the extension counts as written: ".png" and ".PNG" pass, ".Png" does not.
  ASSERT_TRUE(test::runPython(folder.path, R"(
import os, sys, struct, zlib
from PIL import Image
root = sys.argv[1]
for d in ('Edges/sub', 'Edges and Frames', 'outside', 'Edges/.hidden'):
    os.makedirs(os.path.join(root, d), exist_ok=True)
Image.new('L', (2000, 1000), 255).save(root + '/Edges/Wide.png')
Image.new('L', (40, 40), 128).save(root + '/Edges/sub/Star.PNG')
Image.new('L', (40, 40), 128).save(root + '/Edges/Mixed.Png')
Image.new('L', (40, 40), 128).save(root + '/Edges/.hidden/Secret.png')
Image.new('L', (40, 40), 128).save(root + '/Edges and Frames/Torn.jpg')
Image.new('L', (40, 40), 128).save(root + '/outside/Away.png')
open(root + '/Edges and Frames/Empty.png', 'wb').close()
open(root + '/Edges and Frames/notes.txt', 'w').write('not a mask')
# A 20000 x 20000 picture of a few hundred kilobytes: its rows are all zero.
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
z = zlib.compressobj(9)
row = bytes(20001)
body = b''.join(z.compress(row) for _ in range(20000)) + z.flush()
with open(root + '/Edges and Frames/Bomb.png', 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 20000, 20000, 8, 0, 0, 0, 0))
            + chunk(b'IDAT', body) + chunk(b'IEND', b''))
)", folder.path)) << test::readFileBytes(folder.at("python.log")).size();
  // A pipe named like a picture: opening it for reading would wait for a writer, so the walk has
  // to leave it out by its file type.
  ASSERT_EQ(mkfifo((frames + "/Pipe.png").c_str(), 0600), 0);
  // One link to a file inside the folder and one to a file outside; only the first is among the
  // expected names.
  std::filesystem::create_symlink(edges + "/sub/Star.PNG", edges + "/Linked.png");
  std::filesystem::create_symlink(outside + "/Away.png", edges + "/Escape.png");

  std::vector<ODImageFileWithPreview> masks;
  // The missing folder stands in the middle to show that the scan goes on to the folder after it.
  scanCollageFrameMasks({edges, folder.at("missing"), frames}, [&](ODImageFileWithPreview mask) {
    masks.push_back(std::move(mask));
    return true;
  });
  std::vector<std::string> names, urls;
  for (const auto& m : masks) {
    names.push_back(m.fileName);
    urls.push_back(m.url);
    ASSERT_TRUE(m.preview);
    EXPECT_LE(CGImageGetWidth(m.preview.get()), 500u) << m.fileName;
    EXPECT_LE(CGImageGetHeight(m.preview.get()), 500u) << m.fileName;
  }
  // Walk order: each folder by name, a subfolder where it stands. The bomb either loads
  // as a small preview or is skipped; nothing else that is not a picture file appears.
  std::vector<std::string> expected{"Linked", "Wide", "Star", "Torn"};
  // "Bomb" sorts before "Torn" within the second folder, so it belongs at index 3, right after
  // "Star".
  if (std::find(names.begin(), names.end(), "Bomb") != names.end()) expected.insert(expected.begin() + 3, "Bomb");
  EXPECT_EQ(names, expected);
  EXPECT_EQ(urls.at(0), edges + "/Linked.png");  // the link, not its target
  // Index 1 is Wide.png, 2000 x 1000, scaled by 0.25.
  EXPECT_EQ(CGImageGetWidth(masks.at(1).preview.get()), 500u);
  EXPECT_EQ(CGImageGetHeight(masks.at(1).preview.get()), 250u);

  // Off the main thread, one mask at a time through the main queue; a dropped load hands
  // over nothing more.
  std::vector<std::string> arrived;
  // arrived needs no lock, as the callback runs on this thread, inside drainMainQueue.
  ODCollageBackgroundLoadPtr load = loadFrameMaskImagesAsync({edges, frames}, [&](ODImageFileWithPreview mask) {
    EXPECT_TRUE(isMainThread());
    arrived.push_back(mask.fileName);
  });
  // One deadline for both waiting loops, so a load that never delivers ends in a failed comparison
  // instead of a hang.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (arrived.size() < names.size() && std::chrono::steady_clock::now() < until) {
    drainMainQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(arrived, names);
  ODCollagePredefinedLayouts shipped;
  bool loaded = false;
  ODCollageBackgroundLoadPtr presets =
      loadCollagePredefinedLayoutsAsync(kSource + "/Resources/Collage/od_collage_presets.dat",
                                        [&](ODCollagePredefinedLayouts list) {
                                          shipped = std::move(list);
                                          loaded = true;
                                        });
  ODCollageBackgroundLoadPtr dropped = loadFrameMaskImagesAsync({edges}, [&](ODImageFileWithPreview) {
    ADD_FAILURE() << "a dropped load handed over a mask";
  });
  // No mask can have arrived yet, since the main queue is not drained between the start of this
  // load and here. A step posted earlier then finds its weak reference expired.
  dropped.reset();
  while (!loaded && std::chrono::steady_clock::now() < until) {
    drainMainQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(shipped.size(), 24u);

  // Stopping early hands over no more.
  std::size_t seen = 0;
  // ++seen < 2 holds for the first mask and fails for the second, so the count has to stay at 2
  // although more masks follow.
  scanCollageFrameMasks({edges, frames}, [&](ODImageFileWithPreview) { return ++seen < 2; });
  EXPECT_EQ(seen, 2u);
}

}  // namespace
}  // namespace od
