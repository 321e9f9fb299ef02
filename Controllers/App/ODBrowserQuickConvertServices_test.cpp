// The program's answers to the browser's quick conversion: batch files as the batches
// folder keeps them, and a conversion through the real engine.
#include "Controllers/App/ODBrowserQuickConvertServices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Batch/ODBatchController.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"
#include "tests/NoticeSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class QuickConvertServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    registerScaleBatchFunctions();
    installBrowserQuickConvertServices();
  }
  void TearDown() override {
    installQuickConvertServices({});
    // The installed defaults startCoreAsInstalled gave the core go with the suite.
    ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
  }
  /// A batch that scales to 800 pixels wide, proportionally.
  static std::vector<ODOrderedDictionary> scaleTo800() {
    auto scale = ODBatchController::batchControllerNamed("ODScaleBatchController");
    EXPECT_TRUE(scale);
    scale->setValueForKeyPath(PropertyValue(std::int64_t(1)), "properties.units");  // pixels
    scale->setValueForKeyPath(PropertyValue(std::int64_t(1)), "properties.scaleProportional");
    scale->setValueForKeyPath(PropertyValue(800.0), "properties.width");
    return {*scale->batchProperties()};
  }
  test::OwnUserFolders users;
};

// A batch saved into the batches folder reads back as the same functions; a file that is
// no batch file (text, NUL bytes, nothing) reads as none, so quick convert falls back to
// the plain conversion.
TEST_F(QuickConvertServices, BatchFilesReadBackOrNotAtAll) {
  const ODQuickConvertServices& s = quickConvertServices();
  const fs::path folder = ODBrowserQuickConvert::batchesFolderPath();
  const std::string stored = (folder / "scale.odaction").string();
  ASSERT_TRUE(s.saveBatch(scaleTo800(), stored));
  const auto loaded = s.loadBatch(stored);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 1u);
  EXPECT_EQ(*loaded->front().objectForKey("width"), PropertyValue(800.0));
  for (const std::string& bytes : {std::string("not a list"), std::string("\0\0\0bplist", 9), std::string()}) {
    const std::string path = (folder / "broken.odaction").string();
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_FALSE(s.loadBatch(path)) << bytes.size();
  }
}

// The conversion through the engine: PNG copies at the source's size without a batch,
// 800 wide with the scaling batch.
TEST_F(QuickConvertServices, ConvertsWithAndWithoutTheBatch) {
  const fs::path shown = fs::path(users.home()) / "photos";
  fs::create_directories(shown / "plain");
  fs::create_directories(shown / "scaled");
  QImage picture(1600, 1200, QImage::Format_RGB32);
  picture.fill(qRgb(200, 80, 30));
  ASSERT_TRUE(picture.save(QString::fromStdString((shown / "IMG_0001.jpg").string()), "JPEG"));
  ODQuickConvertJob job;
  job.paths = {(shown / "IMG_0001.jpg").string()};
  job.sourceFolder = shown.string();
  job.parameters.setObject(PropertyValue(26), "ODConvertAndModifyDestinationFormat");  // PNG
  job.parameters.setObject(PropertyValue(false), "ODConvertAndModifyReadyForWeb");
  const ODQuickConvertServices& s = quickConvertServices();
  for (const bool scaled : {false, true}) {
    job.destinationFolder = (shown / (scaled ? "scaled" : "plain")).string();
    job.batches = scaled ? std::optional(scaleTo800()) : std::nullopt;
    EXPECT_TRUE(s.convert(job, nullptr, nullptr).converted);
    std::vector<fs::path> outputs;
    for (const auto& entry : fs::directory_iterator(job.destinationFolder)) outputs.push_back(entry.path());
    ASSERT_EQ(outputs.size(), 1u) << job.destinationFolder;
    const QImage copy(QString::fromStdString(outputs.front().string()));
    EXPECT_EQ(copy.width(), scaled ? 800 : 1600) << outputs.front();
    EXPECT_EQ(copy.height(), scaled ? 600 : 1200) << outputs.front();
  }
}

// A selection with damaged files: the two whole photos are converted, the cut JPEG, the
// cut PNG, a text named .jpg, a link that leads nowhere and a pipe are skipped, each
// counted once and each named in the run's one account.
TEST_F(QuickConvertServices, SkipsAndNamesEachDamagedFileOnce) {
  const fs::path shown = fs::path(users.home()) / "photos";
  fs::create_directories(shown / "out");
  QImage picture(320, 240, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
  const auto make = [&](const char* name, const char* format, double part) {
    const std::string path = (shown / name).string();
    EXPECT_TRUE(picture.save(QString::fromStdString(path), format));
    if (part < 1) fs::resize_file(path, std::uintmax_t(double(fs::file_size(path)) * part));
    return path;
  };
  ODQuickConvertJob job;
  job.paths = {make("sound_a.jpg", "JPEG", 1), make("cut.jpg", "JPEG", 0.3), make("sound_b.png", "PNG", 1),
               make("cut.png", "PNG", 0.55)};
  std::ofstream((shown / "letter.jpg").string()) << std::string(2000, 'x');
  job.paths.push_back((shown / "letter.jpg").string());
  // Entries that are no file of data: a link that leads nowhere and a pipe.
  fs::create_symlink(shown / "gone.jpg", shown / "dangling.jpg");
  ASSERT_EQ(::mkfifo((shown / "pipe.jpg").c_str(), 0600), 0);
  job.paths.push_back((shown / "dangling.jpg").string());
  job.paths.push_back((shown / "pipe.jpg").string());
  job.sourceFolder = shown.string();
  job.destinationFolder = (shown / "out").string();
  job.parameters.setObject(PropertyValue(26), "ODConvertAndModifyDestinationFormat");  // PNG
  job.parameters.setObject(PropertyValue(false), "ODConvertAndModifyReadyForWeb");
  const ODQuickConvertOutcome outcome = quickConvertServices().convert(job, nullptr, nullptr);
  EXPECT_TRUE(outcome.converted);
  std::vector<std::string> outputs;
  for (const auto& entry : fs::directory_iterator(job.destinationFolder)) {
    outputs.push_back(entry.path().filename().string());
    EXPECT_FALSE(QImage(QString::fromStdString(entry.path().string())).isNull()) << entry.path();
  }
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(outputs, (std::vector<std::string>{"sound_a.png", "sound_b.png"}));
  EXPECT_EQ(outcome.failures, 5u);
  std::string account = outcome.problemSummary;
  for (const std::string& problem : outcome.problems) account += "\n" + problem;
  EXPECT_EQ(test::namingProblems(account,
                                 {"cut.jpg", "cut.png", "letter.jpg", "dangling.jpg is a link whose target is missing",
                                  "pipe.jpg"},
                                 {"sound_a", "sound_b"}),
            "");
}

}  // namespace
}  // namespace od
