#include "Effects/PluginHost/PluginHost.h"
#include "Effects/FilterMatrices.h"
#include "Effects/PluginHost/ODFiltersBridge.h"
#include "Effects/PluginHost/PluginSuites.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <atomic>
#include <thread>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Backend/Formats/Creation/DocumentCreation.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/ContextPixels.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/AVFoundation/MovieAccess.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

/// The run's mark goes beside a plug-ins folder of the test's own, not the user's, which
/// other runs of the machine share: XDG_DATA_HOME names the folder while this lives.
class DataHome {
 public:
  explicit DataHome(const std::string& folder) {
    const char* was = std::getenv("XDG_DATA_HOME");
    had_ = was != nullptr;
    if (was) value_ = was;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~DataHome() { had_ ? ::setenv("XDG_DATA_HOME", value_.c_str(), 1) : ::unsetenv("XDG_DATA_HOME"); }
  DataHome(const DataHome&) = delete;
  DataHome& operator=(const DataHome&) = delete;

 private:
  std::string value_;
  bool had_ = false;
};

/// The fixture bundles copied into a plug-ins folder of the test's own, private to the
/// user as the host asks, and listed.
struct RunFixture : ::testing::Test {
  test::TestFolder folder;
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::vector<std::string> log;

  void SetUp() override {
    ::chmod(folder.path.c_str(), 0700);
    fs::copy(OD_PLUGIN_FIXTURES, folder.path, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(folder.path))
      ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    releasePhotoshopPluginList();
    setPluginHostLogSink([this](const std::string& line) { log.push_back(line); });
    loadPhotoshopPluginsFromFolder(folder.path);
  }
  void TearDown() override {
    releasePhotoshopPluginList();
    setPluginHostLogSink(nullptr);
    setAcquiredDocumentHook(nullptr);
  }
  ODPhotoShopPluginPtr named(const std::string& name) {
    ODPhotoShopPluginPtr found;
    for (const auto& p : *photoshopPluginList())
      if (p->name() == name) found = p;
    return found;
  }
  /// A variable of the loaded fixture module.
  template <typename T>
  T* variable(const std::string& bundle, const char* name) {
    void* module = dlopen(fs::canonical(folder.at(bundle + ".plugin/Contents/Linux/" + bundle + ".so")).c_str(),
                          RTLD_NOW | RTLD_LOCAL);
    return module ? static_cast<T*>(dlsym(module, name)) : nullptr;
  }
  /// The test scanner's switches: hang makes it work on at the start without calling
  /// back until release is set; working is set meanwhile. Hang goes off at the end.
  struct ScannerSwitches {
    volatile std::int32_t* hang;
    volatile std::int32_t* release;
    volatile std::int32_t* working;
    ~ScannerSwitches() {
      if (hang) *hang = 0;
    }
    bool found() const { return hang && release && working; }
  };
  std::unique_ptr<ScannerSwitches> scannerSwitches() {
    return std::unique_ptr<ScannerSwitches>(new ScannerSwitches{variable<std::int32_t>("Gradients", "acquireHang"),
                                                                variable<std::int32_t>("Gradients", "acquireRelease"),
                                                                variable<std::int32_t>("Gradients", "acquireWorking")});
  }
  bool logged(const std::string& part) const {
    for (const std::string& line : log)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

/// A document of the depth holding the pattern (and an alpha ramp when asked for).
std::shared_ptr<ODDocumentData> pictureOf(ODBContextManager* context, int bits, std::size_t width, std::size_t height,
                                          bool withAlpha) {
  CGContextRef bitmap = bits == 32   ? ODQCreateXRGBBitmapContext(width, height)
                        : bits == 64 ? ODQCreateRGB16BitmapContext(width, height, false)
                                     : ODQCreateGrayBitmapContext(width, height, std::size_t(bits));
  const ContextPixels px(bitmap);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* p = px.row(y) + x * px.pixelBytes();
      for (std::size_t k = 0; k < px.pixelBytes(); ++k) p[k] = std::uint8_t(x * 7 + y * 13 + k * 29);
      if (bits >= 16) {
        // 16-bit values the interface's range can carry: v = fromPlugin16(n).
        for (std::size_t k = 0; bits != 32 && k < px.pixelBytes() / 2; ++k)
          storeSample16(p + 2 * k, fromPlugin16(std::uint32_t(x * 331 + y * 977 + k * 5003) % 32769));
      }
    }
  auto document = ODDocumentData::create(context);
  EXPECT_TRUE(createDocumentFromContextWithPalette(context, bitmap, 72, 72, nullptr, document.get()));
  CGContextRelease(bitmap);
  document->setFileURL("/pictures/Beach.png");
  if (withAlpha) {
    CGContextRef alpha = ODQCreateGrayBitmapContext(width, height, bits == 64 ? 16 : 8);
    const ContextPixels ax(alpha);
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < width; ++x) {
        if (bits == 64) storeSample16(ax.row(y) + 2 * x, fromPlugin16(std::uint32_t(x * 1000 + y) % 32769));
        else ax.row(y)[x] = std::uint8_t(x + 3 * y);
      }
    setCurrentAlphaContext(document.get(), alpha);
    CGContextRelease(alpha);
  }
  return document;
}

std::vector<std::uint8_t> bytesOf(CGContextRef c) {
  const ContextPixels px(c);
  std::vector<std::uint8_t> out;
  for (std::size_t y = 0; px.valid() && y < px.height; ++y)
    out.insert(out.end(), px.row(y), px.row(y) + px.width * px.pixelBytes());
  return out;
}

TEST(PluginValues, SixteenBitValuesGoBothWaysWithRounding) {
  EXPECT_EQ(toPlugin16(65535), 32768);
  EXPECT_EQ(fromPlugin16(32768), 65535);
  EXPECT_EQ(toPlugin16(0), 0);
  EXPECT_EQ(fromPlugin16(0), 0);
  EXPECT_EQ(toPlugin16(1), 1);
  EXPECT_EQ(fromPlugin16(40000), 65535);  // a module's value past the range is the brightest
  // Every value the interface can carry comes back as it went, and an inversion there is
  // an exact inversion of the picture's values (but for the middle, which has no mirror).
  for (std::uint32_t p = 0; p <= 32768; ++p) {
    ASSERT_EQ(toPlugin16(fromPlugin16(p)), p);
    if (p != 16384) {
      ASSERT_EQ(fromPlugin16(32768 - p), 65535 - fromPlugin16(p)) << p;
    }
  }
  std::int16_t h = 0, w = 0;
  struct Tile {
    std::int64_t planes, width, height;
    int depth;
    std::int16_t h, w;
  };
  for (const Tile& t : {Tile{3, 1000, 1000, 8, 333, 333}, Tile{3, 500, 500, 8, 500, 500},
                        Tile{4, 6000, 4000, 16, 21, 32}, Tile{3, 1, 1000000, 8, 32767, 1}})
  {
    pluginTileSize(t.planes, t.width, t.height, t.depth, &h, &w);
    EXPECT_EQ(h, t.h) << t.width;
    EXPECT_EQ(w, t.w) << t.width;
  }
}

// The inverter through the whole host on documents of every kind it takes.
TEST_F(RunFixture, TheInverterInvertsEveryKindOfDocumentExactly) {
  const ODPhotoShopPluginPtr inverter = named("Invert Colours");
  ASSERT_NE(inverter, nullptr);
  EXPECT_EQ(inverter->category(), "Ordalith Tests");
  struct Case {
    int bits;
    bool alpha;
    int planes, mode, overhang, passes = 1;
  };
  // With an overhang the module asks for (and writes) tiles reaching past the image. With
  // two passes it reads each tile's input again after writing its output: the input must
  // still be the picture as it was, which a buffer shared by both would not be.
  for (const Case c : {Case{32, false, 3, 3, 0}, Case{32, true, 4, 3, 0}, Case{64, false, 3, 11, 0},
                       Case{64, true, 4, 11, 0}, Case{16, false, 1, 10, 0}, Case{8, false, 1, 1, 0},
                       Case{32, false, 3, 3, 9}, Case{64, false, 3, 11, 9}, Case{32, true, 4, 3, 0, 2},
                       Case{64, false, 3, 11, 0, 2}, Case{8, false, 1, 1, 0, 2}}) {
    SCOPED_TRACE(c.bits * 1000 + c.alpha * 100 + c.overhang * 10 + c.passes);
    *variable<int32_t>("Inverter", "inverterOverhang") = c.overhang;
    *variable<int32_t>("Inverter", "inverterPasses") = c.passes;
    auto document = pictureOf(context.get(), c.bits, 37, 23, c.alpha);
    const std::vector<std::uint8_t> before = bytesOf(getCurrentImageContext(document.get()));
    const std::vector<std::uint8_t> alphaBefore = bytesOf(getCurrentAlphaContext(document.get()));
    runPluginFilterCommand(context.get(), document.get(), inverter->menuCommandID(), false);
    EXPECT_EQ(context->messageStr, "");
    EXPECT_EQ(*variable<int32_t>("Inverter", "inverterPlanes"), c.planes);
    EXPECT_EQ(*variable<int32_t>("Inverter", "inverterMode"), c.mode);
    // Inside the image the input rows are as long as the picture's rows in the module's
    // layout, whichever buffer holds them (the colour planes only where there is alpha).
    if (c.overhang == 0) {
      const int colourPlanes = c.planes == 4 ? 3 : c.planes, valueBytes = c.bits == 16 || c.bits == 64 ? 2 : 1;
      EXPECT_EQ(*variable<int32_t>("Inverter", "inverterInRowBytes"), 37 * colourPlanes * valueBytes);
    }
    const std::vector<std::uint8_t> after = bytesOf(getCurrentImageContext(document.get()));
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (c.bits == 32) {
        ASSERT_EQ(after[i], i % 4 == 0 ? before[i] : 255 - before[i]) << i;
      } else if (c.bits == 8) {
        ASSERT_EQ(after[i], 255 - before[i]) << i;
      } else if (i % 2 == 0 && (c.bits == 16 || i % 8 < 6)) {
        ASSERT_EQ(loadSample16(&after[i]), 65535 - loadSample16(&before[i])) << i;
      }
    }
    EXPECT_EQ(bytesOf(getCurrentAlphaContext(document.get())), alphaBefore);
  }
  *variable<int32_t>("Inverter", "inverterOverhang") = 0;
  *variable<int32_t>("Inverter", "inverterPasses") = 1;
  // A picture of 1,000 × 1,000 is handed over in tiles of 333 × 333.
  auto large = pictureOf(context.get(), 32, 1000, 1000, false);
  runPluginFilterCommand(context.get(), large.get(), inverter->menuCommandID(), false);
  EXPECT_EQ(*variable<int32_t>("Inverter", "inverterTileHeight"), 333);
  EXPECT_EQ(*variable<int32_t>("Inverter", "inverterTileWidth"), 333);
  EXPECT_EQ(*variable<int32_t>("Inverter", "inverterAdvances"), 16);
  EXPECT_TRUE(logged("Loading plug-in module \"" + fs::canonical(folder.path).string()));
}

TEST_F(RunFixture, WithASelectionOnlyItsPixelsChange) {
  const ODPhotoShopPluginPtr inverter = named("Invert Colours");
  ASSERT_NE(inverter, nullptr);
  auto document = pictureOf(context.get(), 32, 40, 30, false);
  auto region = ODSelectionRegion::initEmptyWithSize(CGSize{40, 30});
  region->addRect(CGRectMake(5, 7, 12, 9));
  document->setSelectionRegion(region);
  const ContextPixels px(getCurrentImageContext(document.get()));
  const std::vector<std::uint8_t> before = bytesOf(getCurrentImageContext(document.get()));
  runPluginFilterCommand(context.get(), document.get(), inverter->menuCommandID(), false);
  EXPECT_EQ(context->messageStr, "");
  const std::vector<std::uint8_t> after = bytesOf(getCurrentImageContext(document.get()));
  ASSERT_EQ(after.size(), before.size());
  // The module sees only the selection's bounds.
  EXPECT_EQ(*variable<int32_t>("Inverter", "inverterTileWidth"), 12);
  EXPECT_EQ(*variable<int32_t>("Inverter", "inverterTileHeight"), 9);
  for (std::size_t y = 0; y < 30; ++y)
    for (std::size_t x = 0; x < 40; ++x)
      for (std::size_t k = 1; k < 4; ++k) {
        const std::size_t i = (y * 40 + x) * 4 + k;
        // The region's rectangle counts from the bottom row up: rows 14 to 22 from the top.
        const bool inside = x >= 5 && x < 17 && y >= 14 && y < 23;
        ASSERT_EQ(after[i], inside ? 255 - before[i] : before[i]) << x << "," << y;
      }
}

TEST_F(RunFixture, AnInputRateSamplesTheInput) {
  const ODPhotoShopPluginPtr inverter = named("Invert Colours");
  ASSERT_NE(inverter, nullptr);
  auto document = pictureOf(context.get(), 8, 16, 12, false);
  const std::vector<std::uint8_t> before = bytesOf(getCurrentImageContext(document.get()));
  // Every second pixel of every second row: the tile's input is the picture at half size,
  // 0 where the sampled place lies outside it.
  *variable<int32_t>("Inverter", "inverterInputRate") = 2 << 16;
  runPluginFilterCommand(context.get(), document.get(), inverter->menuCommandID(), false);
  *variable<int32_t>("Inverter", "inverterInputRate") = 0;
  const std::vector<std::uint8_t> after = bytesOf(getCurrentImageContext(document.get()));
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t y = 0; y < 12; ++y)
    for (std::size_t x = 0; x < 16; ++x) {
      const int sampled = 2 * x < 16 && 2 * y < 12 ? before[2 * y * 16 + 2 * x] : 0;
      ASSERT_EQ(after[y * 16 + x], 255 - sampled) << x << "," << y;
    }
}

// The module works on a thread of its own while the interface waits with its progress
// sheet; the user's Cancel (or Escape) answers the module's abort test: the module that
// asks stops at once, the picture as it was, neither changed nor marked.
TEST_F(RunFixture, TheUsersStopAnswersTheAbortTestAndLeavesThePicture) {
  const ODPhotoShopPluginPtr waiter = named("Wait for Stop");
  ASSERT_NE(waiter, nullptr);
  auto document = pictureOf(context.get(), 32, 20, 10, false);
  const std::vector<std::uint8_t> before = bytesOf(getCurrentImageContext(document.get()));
  std::vector<std::string> sheets;
  const std::thread::id mainThread = std::this_thread::get_id();
  bool waitedHere = true;
  HostServices services;
  services.waitForRun = [&](const std::string& title, const std::function<int()>&, const std::function<bool()>& done,
                            const std::function<void()>& stop) {
    sheets.push_back(title);
    waitedHere = waitedHere && std::this_thread::get_id() == mainThread;
    // The user presses Cancel once the module is at work.
    volatile int32_t* tests = variable<int32_t>("Waiter", "waiterTests");
    while (*tests < 3 && !done()) std::this_thread::yield();
    stop();
    while (!done()) std::this_thread::yield();
  };
  installHostServices(std::move(services));
  runPluginFilterCommand(context.get(), document.get(), waiter->menuCommandID(), false);
  resetHostServices();
  EXPECT_EQ(sheets, std::vector<std::string>{"Wait for Stop"});
  EXPECT_TRUE(waitedHere);
  EXPECT_LT(*variable<int32_t>("Waiter", "waiterTests"), 10000) << "the module ran to its own end";
  EXPECT_EQ(bytesOf(getCurrentImageContext(document.get())), before);
  EXPECT_EQ(document->bildPtr()->Geaendert, 0);
  EXPECT_TRUE(context->messageStr.empty()) << "a stop is no failure: " << context->messageStr;
}

// A module that never calls back holds no window: the wait ends a moment after the
// user's Cancel, the picture as it was and the user told; the module is left to end
// alone, its later calls refused (it can reach neither the picture nor the run), and no
// other run starts until it has ended. Then plug-ins run again.
TEST_F(RunFixture, AModuleThatNeverAnswersIsLeftAfterTheStop) {
  const ODPhotoShopPluginPtr hanger = named("Never Answer"), inverter = named("Invert Colours");
  ASSERT_NE(hanger, nullptr);
  ASSERT_NE(inverter, nullptr);
  volatile std::int32_t* release = variable<std::int32_t>("Hanger", "hangerRelease");
  volatile std::int32_t* working = variable<std::int32_t>("Hanger", "hangerWorking");
  ASSERT_TRUE(release && working);
  *release = 0;
  const DataHome privateData(folder.at("data"));
  auto document = pictureOf(context.get(), 32, 20, 10, false);
  const std::vector<std::uint8_t> before = bytesOf(getCurrentImageContext(document.get()));
  std::chrono::steady_clock::duration afterStop{};
  HostServices services;
  services.waitForRun = [&](const std::string&, const std::function<int()>&, const std::function<bool()>& done,
                            const std::function<void()>& stop) {
    while (!*working && !done()) std::this_thread::yield();
    if (done()) return;  // a quick module's run
    const auto stopped = std::chrono::steady_clock::now();
    stop();
    while (!done()) std::this_thread::yield();
    afterStop = std::chrono::steady_clock::now() - stopped;
  };
  installHostServices(std::move(services));
  runPluginFilterCommand(context.get(), document.get(), hanger->menuCommandID(), false);
  EXPECT_TRUE(*working) << "the module was waited for to its end";
  EXPECT_LT(afterStop, std::chrono::seconds(3));
  EXPECT_NE(context->messageStr.find("\u201CNever Answer\u201D did not stop when asked"), std::string::npos)
      << context->messageStr;
  EXPECT_EQ(bytesOf(getCurrentImageContext(document.get())), before);
  EXPECT_EQ(document->bildPtr()->Geaendert, 0);
  EXPECT_TRUE(abandonedPluginRunIsWorking());
  // The run's mark stays while the module works: were it to bring the program down, the
  // next start would set it aside.
  EXPECT_TRUE(fs::exists(pluginRunMarkPath()));

  // Meanwhile no other run starts: it would share the run's state with the module.
  context->messageStr.clear();
  runPluginFilterCommand(context.get(), document.get(), inverter->menuCommandID(), false);
  EXPECT_NE(context->messageStr.find("\u201CInvert Colours\u201D cannot run now"), std::string::npos)
      << context->messageStr;
  EXPECT_EQ(bytesOf(getCurrentImageContext(document.get())), before);

  // Let go, the module asks for the picture's tiles and the abort test: both refused.
  *release = 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((*working || abandonedPluginRunIsWorking()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_FALSE(abandonedPluginRunIsWorking()) << "the module's end was not seen";
  EXPECT_FALSE(fs::exists(pluginRunMarkPath()));
  EXPECT_EQ(*variable<std::int32_t>("Hanger", "hangerAdvance"), piUserCanceled);
  EXPECT_EQ(*variable<std::int32_t>("Hanger", "hangerAbort"), 1);
  EXPECT_EQ(bytesOf(getCurrentImageContext(document.get())), before);
  EXPECT_EQ(document->bildPtr()->Geaendert, 0);

  // Plug-ins run again.
  context->messageStr.clear();
  runPluginFilterCommand(context.get(), document.get(), inverter->menuCommandID(), false);
  resetHostServices();
  EXPECT_TRUE(context->messageStr.empty()) << context->messageStr;
  EXPECT_NE(bytesOf(getCurrentImageContext(document.get())), before);
}

TEST_F(RunFixture, FailuresAreReportedWithTheFileNameAndLeaveThePicture) {
  const ODPhotoShopPluginPtr inverter = named("Invert Colours");
  ASSERT_NE(inverter, nullptr);
  auto document = pictureOf(context.get(), 32, 20, 10, false);
  const std::vector<std::uint8_t> before = bytesOf(getCurrentImageContext(document.get()));
  // The message names the plug-in, the picture and what the module's code means.
  struct Case {
    std::int16_t result;
    const char* meaning;
  };
  for (const Case& c : {Case{7, "an error of its own"}, Case{-108, "not enough memory"},
                        Case{-30101, "does not work on pictures of this colour mode"}}) {
    context->messageStr.clear();
    *variable<int16_t>("Inverter", "inverterPrepareResult") = c.result;
    runPluginFilterCommand(context.get(), document.get(), inverter->menuCommandID(), false);
    const std::string& m = context->messageStr;
    for (const std::string& part : {std::string("Invert Colours"), std::string("Beach.png"), std::string(c.meaning),
                                   "(result code " + std::to_string(c.result) + ")"})
      EXPECT_NE(m.find(part), std::string::npos) << part << " in: " << m;
    // The module stopped before its first tile: the picture was not changed, nor marked.
    EXPECT_EQ(document->bildPtr()->Geaendert, 0) << c.result;
  }
  *variable<int16_t>("Inverter", "inverterPrepareResult") = 0;
  EXPECT_EQ(bytesOf(getCurrentImageContext(document.get())), before);

  // A description naming a function the module lacks: the plug-in cannot be used, and
  // the message says which entry is missing.
  context->messageStr.clear();
  std::vector<UInt8> pipl = {0, 0, 0, 0, 0, 0, 0, 2};
  for (const char* k : {"8BIMkind", "8BIMmi64"}) pipl.insert(pipl.end(), k, k + 8);
  pipl = {0, 0, 0, 0, 0, 0, 0, 2, '8', 'B', 'I', 'M', 'k', 'i', 'n', 'd', 0, 0, 0, 0, 0, 0, 0, 4, '8', 'B', 'F', 'M',
          '8', 'B', 'I', 'M', 'm', 'i', '6', '4', 0, 0, 0, 0, 0, 0, 0, 5, 4, 'N', 'o', 'p', 'e', 0, 0, 0};
  auto missing = ODPhotoShopPlugin::initWithBundleURL(inverter->bundleUrl(), pipl.data(), pipl.size());
  missing->setCodePath(inverter->codePath());
  missing->setModi(14);
  runPhotoshopFilterPlugin(context.get(), document.get(), *missing, false, nullptr, nullptr);
  EXPECT_NE(context->messageStr.find("cannot be used: its module has no entry \u201CNope\u201D"), std::string::npos)
      << context->messageStr;
  EXPECT_EQ(bytesOf(getCurrentImageContext(document.get())), before);

  // Alt: the about box alone, on an empty 72 dpi picture; nothing changes.
  runPluginFilterCommand(context.get(), document.get(), inverter->menuCommandID(), true);
  EXPECT_EQ(*variable<int32_t>("Inverter", "inverterAboutCalls"), 1);
  EXPECT_EQ(*variable<int32_t>("Inverter", "inverterAboutWidth"), 0);
  EXPECT_EQ(*variable<int32_t>("Inverter", "inverterAboutRes"), 72 << 16);
  EXPECT_EQ(bytesOf(getCurrentImageContext(document.get())), before);

  // A filter that does not take grey pictures says so.
  inverter->setModi(8);
  auto grey = pictureOf(context.get(), 8, 8, 8, false);
  runPluginFilterCommand(context.get(), grey.get(), inverter->menuCommandID(), false);
  EXPECT_NE(context->messageStr.find("does not support grayscale"), std::string::npos) << context->messageStr;
  inverter->setModi(14);

  // A film is refused with its message before the module is called.
  context->messageStr.clear();
  document->setMovie(std::make_shared<QTMovie>(nullptr));
  *variable<int32_t>("Inverter", "inverterAdvances") = -5;
  runPluginFilterCommand(context.get(), document.get(), inverter->menuCommandID(), false);
  EXPECT_FALSE(context->messageStr.empty());
  EXPECT_EQ(*variable<int32_t>("Inverter", "inverterAdvances"), -5);
  EXPECT_EQ(bytesOf(getCurrentImageContext(document.get())), before);
}

// The matrix filters the core loaded, by index until there is none.
TEST_F(RunFixture, MatrixFilterNamesByIndex) {
  disposeFilterMatrixList();
  std::string name = "kept";
  EXPECT_FALSE(ODFiltersBridge::getMatrixPluginFilterName(&name, 0));
  EXPECT_EQ(name, "kept");
  test::TestFolder matrices;
  for (const char* title : {"Alpha", "Beta", "Gamma"})
    matrices.write(std::string(title) + ".txt", "1 1 1\n1 1 1\n1 1 1\n");
  scanMatrixFolder(matrices.path);
  std::vector<std::string> names;
  for (std::int64_t i = 0; ODFiltersBridge::getMatrixPluginFilterName(&name, i); ++i) names.push_back(name);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha.txt", "Beta.txt", "Gamma.txt"}));
  name = "kept";
  EXPECT_FALSE(ODFiltersBridge::getMatrixPluginFilterName(&name, 3));
  EXPECT_FALSE(ODFiltersBridge::getMatrixPluginFilterName(&name, -1));
  EXPECT_EQ(name, "kept");
  disposeFilterMatrixList();
}

TEST_F(RunFixture, TheExportModuleWritesTheDocumentsPixels) {
  const ODPhotoShopPluginPtr dump = named("Pixel Dump");
  ASSERT_NE(dump, nullptr);
  const std::string out = folder.at("dump.bin");
  setenv("OD_PIXEL_DUMP", out.c_str(), 1);
  auto document = pictureOf(context.get(), 32, 19, 7, true);
  const std::vector<std::uint8_t> before = bytesOf(getCurrentImageContext(document.get()));
  const std::vector<std::uint8_t> alpha = bytesOf(getCurrentAlphaContext(document.get()));
  runPluginExportCommand(context.get(), document.get(), dump->menuCommandID(), false);
  unsetenv("OD_PIXEL_DUMP");
  EXPECT_EQ(context->messageStr, "");
  std::ifstream in(out, std::ios::binary);
  int width = 0, height = 0, planes = 0, depth = 0;
  in >> width >> height >> planes >> depth;
  in.get();
  EXPECT_EQ(std::vector<int>({width, height, planes, depth}), std::vector<int>({19, 7, 4, 8}));
  std::vector<std::uint8_t> dumped(std::size_t(19 * 7 * 4));
  ASSERT_TRUE(in.read(reinterpret_cast<char*>(dumped.data()), std::streamsize(dumped.size())));
  for (std::size_t i = 0; i < 19 * 7; ++i) {
    for (int p = 0; p < 3; ++p) ASSERT_EQ(dumped[4 * i + p], before[4 * i + 1 + p]) << i;
    ASSERT_EQ(dumped[4 * i + 3], 255 - alpha[i]) << i;
  }
  EXPECT_EQ(bytesOf(getCurrentImageContext(document.get())), before);
}

TEST_F(RunFixture, AcquiredImagesBecomeDocumentsEqualToWhatWasSent) {
  const ODPhotoShopPluginPtr scanner = named("Gradient Scanner");
  ASSERT_NE(scanner, nullptr);
  std::vector<std::pair<std::shared_ptr<ODDocumentData>, std::string>> made;
  setAcquiredDocumentHook([&](std::shared_ptr<ODDocumentData> d, const std::string& name) { made.emplace_back(d, name); });
  using Gradient = uint32_t (*)(int, int, int, int, int);
  // Each mode: the picture's bits per pixel, and where plane p of a pixel lands (-1: not
  // copied) as a byte offset, or a 16-bit sample's offset for the 16-bit kinds.
  struct Case {
    int mode, bits;
    bool wide;
    int offsets[4];
  };
  const Case cases[] = {
      {plugInModeRGBColor, 32, false, {1, 2, 3, -1}}, {plugInModeRGB48, 64, true, {0, 2, 4, -1}},
      {plugInModeGrayScale, 8, false, {0, -1, -1, -1}}, {plugInModeIndexedColor, 8, false, {0, -1, -1, -1}},
      {plugInModeCMYKColor, 32, false, {0, 1, 2, 3}},  {plugInModeGray16, 16, true, {0, -1, -1, -1}},
      {plugInModeBitmap, 8, false, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    made.clear();
    if (auto* mode = variable<int16_t>("Gradients", "acquireMode")) *mode = std::int16_t(c.mode);
    runPluginAcquireCommand(context.get(), scanner->menuCommandID(), false);
    const auto value = reinterpret_cast<Gradient>(variable<void>("Gradients", "gradientValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(context->messageStr, "");
    EXPECT_EQ(*variable<int32_t>("Gradients", "acquireFinalized"), 1);
    ASSERT_EQ(made.size(), 2u);
    for (int n = 0; n < 2; ++n) {
      EXPECT_EQ(made[std::size_t(n)].second, "Scanned Image  0000");
      ODDocumentData* document = made[std::size_t(n)].first.get();
      const ContextPixels px(getCurrentImageContext(document));
      ASSERT_EQ(px.width, 64u);
      ASSERT_EQ(px.height, 48u);
      ASSERT_EQ(int(px.bitsPerPixel), c.bits);
      const T_BildRecS* record = document->bildPtr();
      EXPECT_EQ(record->QuellDatenSindCMYK != 0, c.mode == plugInModeCMYKColor);
      if (c.mode == plugInModeIndexedColor) {
        for (int i : {0, 1, 128, 255})
          EXPECT_TRUE(record->Palette[i].red == i * 257 && record->Palette[i].green == (255 - i) * 257 &&
                      record->Palette[i].blue == (i / 2) * 257)
              << i;
      }
      if (c.mode == plugInModeBitmap) {
        EXPECT_EQ(record->Palette[0].red, 0);
        EXPECT_EQ(record->Palette[1].red, 65535);
      }
      for (std::size_t y = 0; y < px.height; ++y)
        for (std::size_t x = 0; x < px.width; ++x) {
          const std::uint8_t* pixel = px.row(y) + x * px.pixelBytes();
          if (c.mode == plugInModeBitmap) {
            ASSERT_EQ(pixel[0], 0) << x << "," << y;  // 1-bit data is not copied
          }
          for (int p = 0; p < 4; ++p) {
            if (c.offsets[p] < 0) continue;
            const std::uint32_t sent = value(n, int(x), int(y), p, c.wide ? 1 : 0);
            if (c.wide) ASSERT_EQ(loadSample16(pixel + c.offsets[p]), fromPlugin16(sent)) << x << "," << y << "," << p;
            else ASSERT_EQ(pixel[c.offsets[p]], sent) << x << "," << y << "," << p;
          }
        }
    }
  }
  // An announced image beyond the memory budget makes no document: -41.
  *variable<int32_t>("Gradients", "acquireWidth") = 30000;
  *variable<int32_t>("Gradients", "acquireHeight") = 30000;
  const SInt64 ceiling = readerMemoryCeiling();
  setReaderMemoryCeiling(SInt64(64) << 20);
  made.clear();
  runPluginAcquireCommand(context.get(), scanner->menuCommandID(), false);
  setReaderMemoryCeiling(ceiling);
  *variable<int32_t>("Gradients", "acquireWidth") = 64;
  *variable<int32_t>("Gradients", "acquireHeight") = 48;
  *variable<int16_t>("Gradients", "acquireMode") = plugInModeRGBColor;
  EXPECT_TRUE(made.empty());
  EXPECT_NE(context->messageStr.find("-41"), std::string::npos) << context->messageStr;
}

// A Quit while an import runs is held and stops the run as its Cancel does: the Quit
// goes on once the run is over, the pictures it brought open by then (so the Quit asks
// for them); a module that works on without calling back is given up on within a
// second, nothing imported. Without a run the Quit is not held.
TEST_F(RunFixture, AQuitDuringAnImportStopsItAndWaitsForItsPictures) {
  const ODPhotoShopPluginPtr scanner = named("Gradient Scanner");
  ASSERT_NE(scanner, nullptr);
  const auto switches = scannerSwitches();
  ASSERT_TRUE(switches->found());
  volatile std::int32_t *hang = switches->hang, *release = switches->release, *working = switches->working;
  const DataHome privateData(folder.at("data"));
  std::size_t made = 0;
  setAcquiredDocumentHook([&](std::shared_ptr<ODDocumentData>, const std::string&) { ++made; });
  EXPECT_TRUE(holdQuitForPluginRun([] { ADD_FAILURE() << "resumed without a run"; }));
  struct Case {
    bool hangs;
    std::size_t pictures;
  };
  for (const Case& c : {Case{false, 2}, Case{true, 0}}) {
    SCOPED_TRACE(c.hangs ? "a module that works on" : "a module that returns");
    made = 0;
    *hang = c.hangs;
    *release = 0;
    int held = 0, resumed = 0;
    std::size_t openWhenResumed = 0;
    std::chrono::steady_clock::duration afterQuit{};
    HostServices services;
    int sheetsShown = 0;
    services.waitForRun = [&](const std::string&, const std::function<int()>&, const std::function<bool()>& done,
                              const std::function<void()>&) {
      while (c.hangs && !*working && !done()) std::this_thread::yield();
      // The Quit comes while the first picture is started (the sheet after Prepare's).
      if (++sheetsShown == 2 && held == 0) {
        const auto quit = std::chrono::steady_clock::now();
        held = holdQuitForPluginRun([&] {
          ++resumed;
          openWhenResumed = made;
        }) ? -1 : 1;
        EXPECT_EQ(resumed, 0) << "resumed while the module works";
        while (!done()) std::this_thread::yield();
        afterQuit = std::chrono::steady_clock::now() - quit;
      }
      while (!done()) std::this_thread::yield();
    };
    installHostServices(std::move(services));
    runPluginAcquireCommand(context.get(), scanner->menuCommandID(), false);
    resetHostServices();
    EXPECT_EQ(held, 1) << "the Quit was not held by the running import";
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(openWhenResumed, c.pictures);
    EXPECT_LT(afterQuit, std::chrono::seconds(1));
    EXPECT_TRUE(holdQuitForPluginRun([] { ADD_FAILURE() << "resumed without a run"; }));
    // The module given up on is let go and seen to end before the next run.
    *release = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((*working || abandonedPluginRunIsWorking()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_FALSE(abandonedPluginRunIsWorking()) << "the module's end was not seen";
  }
}

// An import works as a filter does: its module on a thread of its own while the windows
// wait with its progress sheet (on this thread, named after the plug-in), from its Prepare
// call on. One that works on without calling back (in Prepare or in Start) is given up on
// a moment after the user's Cancel: nothing is imported, the user is told, its later
// calls are refused; once it has ended, imports run again and bring their pictures.
TEST_F(RunFixture, AnImportThatWorksOnIsLeftAfterTheStop) {
  const ODPhotoShopPluginPtr scanner = named("Gradient Scanner");
  ASSERT_NE(scanner, nullptr);
  const auto switches = scannerSwitches();
  ASSERT_TRUE(switches->found());
  volatile std::int32_t *hang = switches->hang, *release = switches->release, *working = switches->working;
  volatile std::int32_t* prepareHang = variable<std::int32_t>("Gradients", "acquirePrepareHang");
  ASSERT_NE(prepareHang, nullptr);
  const DataHome privateData(folder.at("data"));
  std::vector<std::shared_ptr<ODDocumentData>> made;
  setAcquiredDocumentHook([&](std::shared_ptr<ODDocumentData> d, const std::string&) { made.push_back(d); });
  for (const bool inPrepare : {false, true}) {
    SCOPED_TRACE(inPrepare ? "working on in Prepare" : "working on in Start");
    made.clear();
    context->messageStr.clear();
    *hang = !inPrepare;
    *prepareHang = inPrepare;
    *release = 0;
    std::vector<std::string> sheets;
    std::atomic<bool> sheetShown{false};
    const std::thread::id mainThread = std::this_thread::get_id();
    bool waitedHere = true;
    std::chrono::steady_clock::duration afterStop{};
    HostServices services;
    services.waitForRun = [&](const std::string& title, const std::function<int()>&, const std::function<bool()>& done,
                              const std::function<void()>& stop) {
      sheets.push_back(title);
      sheetShown = true;
      waitedHere = waitedHere && std::this_thread::get_id() == mainThread;
      while (!*working && !done()) std::this_thread::yield();
      if (done()) return;  // a quick selector
      const auto stopped = std::chrono::steady_clock::now();
      stop();
      while (!done()) std::this_thread::yield();
      afterStop = std::chrono::steady_clock::now() - stopped;
    };
    installHostServices(std::move(services));
    // The module works on with no sheet to cancel it should its call run here: it is
    // released after a while so that the run ends, and the missing sheet is the failure.
    std::atomic<bool> ran{false};
    std::thread releaser([&] {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!ran && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!ran && !sheetShown) *release = 1;
    });
    runPluginAcquireCommand(context.get(), scanner->menuCommandID(), false);
    ran = true;
    releaser.join();
    EXPECT_TRUE(*working) << "the module was waited for to its end";
    ASSERT_FALSE(sheets.empty());
    EXPECT_EQ(sheets.front(), "Gradient Scanner");
    EXPECT_TRUE(waitedHere);
    EXPECT_LT(afterStop, std::chrono::seconds(1)) << "the Cancel was not prompt";
    EXPECT_NE(context->messageStr.find("\u201CGradient Scanner\u201D did not stop when asked; nothing more was imported"),
              std::string::npos)
        << context->messageStr;
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(abandonedPluginRunIsWorking());

    *release = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((*working || abandonedPluginRunIsWorking()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_FALSE(abandonedPluginRunIsWorking()) << "the module's end was not seen";
    EXPECT_TRUE(made.empty()) << "the module's late images are refused";

    *hang = 0;
    *prepareHang = 0;
    context->messageStr.clear();
    runPluginAcquireCommand(context.get(), scanner->menuCommandID(), false);
    resetHostServices();
    EXPECT_TRUE(context->messageStr.empty()) << context->messageStr;
    EXPECT_EQ(made.size(), 2u);
  }
}

}  // namespace
}  // namespace od
