#include "Browser/Duplicates/ODFileComparator.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <set>
#include <sstream>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Browser/Duplicates/ODFindDuplicateResults.h"
#include "Browser/Duplicates/ODFindDuplicateSettings.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using PathGroups = std::set<std::set<std::string>>;

/// Records what a run told its delegate.
struct Recorder : ODFileComparatorDelegate {
  std::vector<std::int64_t> steps;
  std::int64_t lastCount[3] = {0, 0, 0};
  int images = 0, finishes = 0, callsAfterFinish = 0;
  bool canceled = false;
  ODFileComparator* comparator = nullptr;
  void note() { callsAfterFinish += finishes; }
  void fileComparatorDidChangeCurrentStep(ODFileComparator&, std::int64_t step) override {
    note();
    steps.push_back(step);
  }
  void fileComparatorDidChangeCurrentFilesCount(ODFileComparator&, std::int64_t count) override {
    note();
    if (!steps.empty() && steps.back() >= 0 && steps.back() < 3) lastCount[steps.back()] = count;
  }
  void fileComparatorDidChangeCurrentImage(ODFileComparator&, CGImageRef image) override {
    note();
    images += image != nullptr;
  }
  void fileComparatorDidChangeCurrentData(ODFileComparator&, const std::optional<std::vector<std::uint8_t>>&) override {
    note();
  }
  void fileComparatorDidFinish(ODFileComparator&, bool wasCanceled) override {
    ++finishes;
    canceled = wasCanceled;
  }
};

class FileComparator : public ::testing::Test {
 protected:
  void SetUp() override { test::startCoreAsInstalled(); }
  std::string put(const std::string& relative, const std::string& bytes) {
    const fs::path path = fs::path(root.path()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  /// Runs a search to its end, the delegate's calls delivered.
  std::vector<ODFileGroup> run(std::int32_t type, double tolerance = 0, Recorder* recorder = nullptr) {
    const ODFileComparator::Ptr comparator = ODFileComparator::initAtRootPath(root.path());
    comparator->setCompareType(type);
    comparator->setTolerance(tolerance);
    auto delegate = std::make_shared<Recorder>();
    comparator->setDelegate(delegate);
    comparator->start();
    comparator->waitUntilFinished();
    while (delegate->finishes == 0) drainMainQueue();
    drainMainQueue();
    if (recorder) *recorder = *delegate;
    return comparator->groups();
  }
  static PathGroups asPaths(const std::vector<ODFileGroup>& groups) {
    PathGroups sets;
    for (const ODFileGroup& g : groups) {
      std::set<std::string> paths;
      for (const auto& f : g) paths.insert(f->path());
      sets.insert(paths);
    }
    return sets;
  }
  test::ScratchFolder root;
};

// The exact search against fdupes over a tree of 300 files: copies in subfolders, hard
// links, equal sizes with other bytes, empty files, hidden files and folders, a link and
// a FIFO. fdupes -A leaves hidden entries out and -H counts hard links, as the listing does.
TEST_F(FileComparator, ExactGroupsEqualThoseOfFdupes) {
  OD_REQUIRE_INSTALLED(test::haveTool("fdupes"), "Debian's fdupes");
  std::size_t made = 0;
  for (int i = 0; i < 240; ++i, ++made) {
    // Sizes repeat every 40 files, so most same-size files differ in their bytes.
    std::string bytes(1000 + (i % 40) * 37, char('a' + i % 26));
    bytes[std::size_t(i) % bytes.size()] = char(i);
    put("d" + std::to_string(i % 7) + "/s" + std::to_string(i % 3) + "/IMG_" + std::to_string(i) + ".jpg", bytes);
  }
  for (int i = 0; i < 30; ++i, ++made) {
    const std::string source = root.file("d" + std::to_string(i % 7) + "/s" + std::to_string(i % 3) + "/IMG_" +
                                         std::to_string(i) + ".jpg");
    fs::create_directories(root.file("copies/" + std::to_string(i % 4)));
    fs::copy_file(source, root.file("copies/" + std::to_string(i % 4) + "/c" + std::to_string(i) + ".png"));
  }
  for (int i = 30; i < 40; ++i, ++made)
    fs::create_hard_link(root.file("d" + std::to_string(i % 7) + "/s" + std::to_string(i % 3) + "/IMG_" +
                                   std::to_string(i) + ".jpg"),
                         root.file("hard" + std::to_string(i) + ".tif"));
  for (int i = 0; i < 6; ++i, ++made) put("empty/e" + std::to_string(i) + ".gif", "");
  for (int i = 0; i < 10; ++i, ++made) put((i % 2 ? ".hidden/h" : ".h") + std::to_string(i) + ".jpg", "hidden copy");
  put("visible.jpg", "hidden copy");
  fs::create_symlink(root.file("visible.jpg"), root.file("link.jpg"));
  fs::create_directory_symlink(root.path(), root.file("loop"));
  ASSERT_EQ(::mkfifo(root.file("pipe.jpg").c_str(), 0600), 0);
  ASSERT_GE(made + 4, 300u);

  bool ok = false;
  const std::string out = test::captureCommand("fdupes -q -r -A -H " + test::shellQuoted(root.path()), &ok);
  ASSERT_TRUE(ok);
  PathGroups expected;
  std::set<std::string> current;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      if (!current.empty()) expected.insert(current);
      current.clear();
    } else {
      current.insert(line);
    }
  }
  if (!current.empty()) expected.insert(current);
  ASSERT_GE(expected.size(), 30u);

  Recorder recorder;
  const std::vector<ODFileGroup> groups = run(0, 0, &recorder);
  EXPECT_EQ(asPaths(groups), expected);
  // Steps in order, once each; step 0 counts every listed file, step 2 every file equal
  // to an earlier one.
  EXPECT_EQ(recorder.steps, (std::vector<std::int64_t>{0, 1, 2}));
  std::size_t duplicates = 0, listed = 0;
  for (const ODFileGroup& g : groups) duplicates += g.size() - 1;
  for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !entry.is_symlink() && name[0] != '.' &&
        entry.path().string().find("/.hidden/") == std::string::npos)
      ++listed;
  }
  EXPECT_EQ(recorder.lastCount[0], std::int64_t(listed));
  EXPECT_EQ(recorder.lastCount[2], std::int64_t(duplicates));
  EXPECT_EQ(recorder.finishes, 1);
  EXPECT_EQ(recorder.callsAfterFinish, 0);
  EXPECT_FALSE(recorder.canceled);
}

// Small folders find nothing; a file whose size no other shares is never compared, and a
// file that vanished or turned into something else compares equal to nothing.
TEST_F(FileComparator, NothingToGroupAndUnreadableFiles) {
  EXPECT_TRUE(run(0).empty());
  put("one.jpg", "abc");
  EXPECT_TRUE(run(0).empty());
  const std::string a = put("a.jpg", "same"), b = put("b.jpg", "same");
  put("c.jpg", "diff");
  const std::vector<ODFileGroup> groups = run(0);
  EXPECT_EQ(asPaths(groups), (PathGroups{{a, b}}));
  EXPECT_TRUE(filesHaveEqualContents(a, b));
  EXPECT_FALSE(filesHaveEqualContents(a, root.file("gone.jpg")));
  ASSERT_EQ(::mkfifo(root.file("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(filesHaveEqualContents(root.file("fifo"), root.file("fifo")));
  // Another compare type lists the folder and finds nothing.
  EXPECT_TRUE(run(7).empty());
}

// The distance and the chain grouping of the similar search over fixed compare buffers:
// a file joins the first group with any member within the tolerance, so the result
// follows the listing's order.
TEST_F(FileComparator, SimilarGroupingFollowsTheListingOrder) {
  const auto file = [](const std::string& name, std::vector<std::uint8_t> data) {
    auto w = std::make_shared<ODFileCompareWrapper>(name, 0, std::nullopt, std::nullopt);
    w->setCompareData(std::move(data));
    return w;
  };
  // Distances: A-B 5, B-C 5, A-C 10 (4 bytes, sums 2 and 4).
  const auto A = file("A", {10, 10, 10, 10}), B = file("B", {11, 11, 10, 10}), C = file("C", {12, 12, 10, 10});
  EXPECT_EQ(compareDataDistance(*A->compareData(), *B->compareData()), 5.0);
  EXPECT_FALSE(compareDataDistance({}, {1, 2}).has_value());
  const auto names = [](const std::vector<ODFileGroup>& groups) {
    std::vector<std::vector<std::string>> out;
    for (const ODFileGroup& g : groups) {
      out.emplace_back();
      for (const auto& f : g) out.back().push_back(f->path());
    }
    return out;
  };
  using Names = std::vector<std::vector<std::string>>;
  struct Case {
    std::vector<ODFileCompareWrapper::Ptr> order;
    double tolerance;
    Names expected;
  } cases[] = {
      {{A, B, C}, 5, {{"A", "B", "C"}}},
      {{A, C, B}, 5, {{"A", "B"}}},
      {{C, A, B}, 5, {{"C", "B"}}},
      {{A, B, C}, 4.99, {}},                // just outside
      {{A, C}, 10, {{"A", "C"}}},           // exactly the tolerance
      {{A, file("A2", {10, 10, 10, 10, 99})}, 0, {{"A", "A2"}}},  // over the shorter length
      {{file("E", {}), file("F", {})}, 100, {}},                  // empty data: never similar
  };
  for (const Case& c : cases) EXPECT_EQ(names(ODFileComparator::similarGroups(c.order, c.tolerance)), c.expected);
}

// The similar search at the shipped tolerance over a table of near copies and distinct
// pictures: five photos (small real ones of the test data) each with a copy of a quarter
// of its area, one saved at quality 60 and one 4 % brighter, and a made-up scene with a
// half-size, a quality 40 and a slightly brighter copy, among six other real photos (dark
// sky, a flat colour, grey textures) and ten other made-up scenes. Every family is found,
// in the fingerprint form and in the larger one, and nothing else pairs. The distances
// printed are the table of the measure's margins.
TEST_F(FileComparator, SimilarPhotosGroupAtTheShippedTolerance) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const std::string photos = fs::absolute(std::string(OD_SOURCE_DIR) + "/testdata/photos").string();
  ASSERT_TRUE(test::runPython(root.path(), R"(
import sys, random, glob, os
from PIL import Image, ImageDraw, ImageFilter, ImageEnhance
photos, folder = sys.argv[1], sys.argv[2]
for path in sorted(glob.glob(photos + "/*.jpg")):
    name = os.path.splitext(os.path.basename(path))[0]
    im = Image.open(path).convert("RGB")
    im.save(f"{folder}/{name}.jpg", quality=92)
    if name in ("astronaut", "chelsea", "coffee", "hopper", "rocket"):
        im.resize((im.width // 2, im.height // 2), Image.LANCZOS).save(f"{folder}/{name}~quarter.jpg", quality=92)
        im.save(f"{folder}/{name}~q60.jpg", quality=60)
        ImageEnhance.Brightness(im).enhance(1.04).save(f"{folder}/{name}~bright.jpg", quality=92)
def scene(seed, w, h):
    rnd = random.Random(seed)
    im = Image.new("RGB", (w, h), (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
    d = ImageDraw.Draw(im)
    for _ in range(40):
        x, y = rnd.randrange(w), rnd.randrange(h)
        d.ellipse((x, y, x + rnd.randrange(w // 20, w // 4), y + rnd.randrange(w // 20, w // 4)),
                  fill=(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
    # Soft edges and a gradient, as in a photograph, not flat poster colours.
    return Image.blend(im.filter(ImageFilter.GaussianBlur(w / 130)),
                       Image.linear_gradient("L").resize((w, h)).convert("RGB"), 0.3)
photo = scene(1, 800, 600)
photo.save(folder + "/scene~photo.jpg", quality=92)
photo.resize((400, 300), Image.LANCZOS).save(folder + "/scene~half.jpg", quality=92)
photo.save(folder + "/scene~q40.jpg", quality=40)
photo.point(lambda v: min(255, v + 2)).save(folder + "/scene~bright.jpg", quality=92)
for seed in range(2, 12):
    scene(seed, 256, 192).save(f"{folder}/other{seed:02d}.jpg", quality=90)
)", test::shellQuoted(photos) + " " + test::shellQuoted(root.path())));
  fs::remove(root.file("script.py"));
  fs::remove(root.file("python.log"));
  // The families by the name before the "~"; a picture without one stands alone.
  const auto familyOf = [](const std::string& path) {
    const std::string stem = fs::path(path).stem().string();
    return stem.substr(0, stem.find('~'));
  };
  PathGroups families;
  std::map<std::string, std::set<std::string>> byName;
  std::size_t pictures = 0;
  for (const auto& entry : fs::directory_iterator(root.path())) {
    byName[familyOf(entry.path().string())].insert(entry.path().string());
    ++pictures;
  }
  for (const auto& [name, members] : byName)
    if (members.size() > 1) families.insert(members);
  ASSERT_EQ(families.size(), 6u);
  ASSERT_EQ(pictures, 6u * 4 + 6 + 10);
  auto shipped = std::make_unique<T_ParameterRec>();
  assignParameterRecordDefaultValues(shipped.get());
  for (const long moreMemory : {0L, 1L}) {
    ODFindDuplicateSettings settings;
    settings.findKind = 1;
    settings.duplicateTolerance = double(shipped->duplicateTolerance);
    settings.duplicateUseMoreMemory = moreMemory;
    settings.store();
    const double tolerance = similarSearchTolerance(settings);
    const ODFileComparator::Ptr comparator = ODFileComparator::initAtRootPath(root.path());
    comparator->setCompareType(1);
    comparator->setTolerance(tolerance);
    auto recorder = std::make_shared<Recorder>();
    comparator->setDelegate(recorder);
    comparator->start();
    comparator->waitUntilFinished();
    while (recorder->finishes == 0) drainMainQueue();
    EXPECT_EQ(asPaths(comparator->groups()), families) << "more memory " << moreMemory;
    EXPECT_EQ(recorder->lastCount[1], std::int64_t(pictures));  // every picture gave compare data
    EXPECT_EQ(recorder->images, int(pictures));
    // The margins: the farthest copy from its photo and the nearest pair of distinct
    // pictures, against the tolerance.
    const std::vector<ODFileCompareWrapper::Ptr> files = comparator->files();
    ASSERT_EQ(files.size(), pictures);
    double farthestCopy = 0, nearestOther = 1e9;
    std::string copyName, otherNames;
    for (std::size_t i = 0; i < files.size(); ++i)
      for (std::size_t j = i + 1; j < files.size(); ++j) {
        const double d = *compareDataDistance(*files[i]->compareData(), *files[j]->compareData());
        const std::string a = fs::path(files[i]->path()).stem(), b = fs::path(files[j]->path()).stem();
        if (familyOf(a) == familyOf(b) && d > farthestCopy) farthestCopy = d, copyName = a + " " + b;
        if (familyOf(a) != familyOf(b) && d < nearestOther) nearestOther = d, otherNames = a + " " + b;
      }
    std::printf("more memory %ld: tolerance %g, farthest copy %.1f (%s), nearest distinct pair %.1f (%s)\n",
                moreMemory, tolerance, farthestCopy, copyName.c_str(), nearestOther, otherNames.c_str());
  }
  ODFindDuplicateSettings{}.store();
}

// A folder with a link to itself, a deep chain of folders and a FIFO: listed within
// bounds, nothing read that is not a regular file.
TEST_F(FileComparator, HostileFolderIsWalkedWithinBounds) {
  fs::create_directory_symlink(root.path(), root.file("self"));
  std::string deep = root.path();
  for (int i = 0; i < 300; ++i) deep += "/d";
  fs::create_directories(deep);
  std::ofstream(deep + "/bottom.jpg") << "x";
  put("a.jpg", "x");
  ASSERT_EQ(::mkfifo(root.file("p1.jpg").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(root.file("p2.jpg").c_str(), 0600), 0);
  Recorder recorder;
  EXPECT_TRUE(run(0, 0, &recorder).empty());  // the bottom file lies below the depth bound
  EXPECT_EQ(recorder.lastCount[0], 1);
}

}  // namespace
}  // namespace od
