#include "Effects/PluginHost/PluginSuites.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstring>
#include <vector>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ContextPixels.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

struct SuiteFixture : ::testing::Test {
  SPBasicSuite* basic = newPluginBasicSuite();
  void TearDown() override {
    freePluginBasicSuite(basic);
    resetPluginRunState(nullptr, nullptr, nullptr);
  }
};

TEST_F(SuiteFixture, TablesCarryTheirVersionsCountsAndProcedures) {
  struct Row {
    int version, count, wantVersion, wantCount;
  };
  const Row rows[] = {{pluginBufferProcs()->bufferProcsVersion, pluginBufferProcs()->numBufferProcs, 2, 8},
                      {pluginResourceProcs()->resourceProcsVersion, pluginResourceProcs()->numResourceProcs, 3, 4},
                      {pluginHandleProcs()->handleProcsVersion, pluginHandleProcs()->numHandleProcs, 1, 8},
                      {pluginPropertyProcs()->propertyProcsVersion, pluginPropertyProcs()->numPropertyProcs, 1, 2},
                      {pluginImageServicesProcs()->imageServicesProcsVersion,
                       pluginImageServicesProcs()->numImageServicesProcs, 1, 6}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.version, r.wantVersion);
    EXPECT_EQ(r.count, r.wantCount);
  }
  BufferProcs* b = pluginBufferProcs();
  PIBuffer buffer = nullptr;
  ASSERT_EQ(b->allocateProc(4096, &buffer), 0);
  const auto* bytes = static_cast<const unsigned char*>(b->lockProc(buffer, 0));
  EXPECT_EQ(bytes, buffer);
  EXPECT_EQ(std::count(bytes, bytes + 4096, 0), 4096);
  b->freeProc(buffer);
  EXPECT_EQ(b->allocateProc(-5, &buffer), -1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(b->spaceProc(), 2147483647);
  EXPECT_EQ(b->spaceProc64(), 9223372036854775807LL);
  EXPECT_EQ(pluginAcquireSpace(), 2048000);

  // The current resource file: added copies, counted, got and deleted by index.
  ResourceProcs* r = pluginResourceProcs();
  const PIType type = 0x74657374;  // 'test'
  Handle mine = NewHandle(3);
  std::memcpy(*mine, "abc", 3);
  EXPECT_EQ(r->addProc(type, mine), 0);
  EXPECT_EQ(r->addProc(type, mine), 0);
  DisposeHandle(mine);
  EXPECT_EQ(r->countProc(type), 2);
  PIHandle got = r->getProc(type, 2);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::memcmp(*got, "abc", 3), 0);
  EXPECT_EQ(r->getProc(type, 3), nullptr);
  r->deleteProc(type, 1);
  r->deleteProc(type, 1);
  r->deleteProc(type, 1);
  EXPECT_EQ(r->countProc(type), 0);

  HandleProcs* h = pluginHandleProcs();
  PIHandle handle = h->newProc(10);
  EXPECT_EQ(h->getSizeProc(handle), 10);
  EXPECT_EQ(h->setSizeProc(handle, 20), 0);
  EXPECT_EQ(h->getSizeProc(handle), 20);
  EXPECT_EQ(h->lockProc(handle, 0), *handle);
  h->unlockProc(handle);
  h->disposeProc(handle);
  h->disposeRegularHandleProc(nullptr);
}

TEST_F(SuiteFixture, SuitesAreAcquiredByNameAndVersion) {
  struct Case {
    const char* name;
    int version;
    int result;
  };
  const Case cases[] = {{kPIUIHooksSuite, 4, -50},    {kPIUIHooksSuite, 2, 0},    {kPIUIHooksSuite, 3, 0},
                        {kPIColorSpaceSuite, 2, -50}, {kPIColorSpaceSuite, 1, 0}, {kPIColorSpaceSuite, 0, -50},
                        {kPIPropertySuite, 1, 0},     {kPIPropertySuite, 2, -50}, {"Photoshop Other Suite", 1, -50}};
  for (const Case& c : cases) {
    const void* suite = reinterpret_cast<const void*>(1);
    EXPECT_EQ(basic->AcquireSuite(c.name, c.version, &suite), c.result) << c.name << " " << c.version;
    EXPECT_EQ(suite == nullptr, c.result != 0) << c.name << " " << c.version;
  }
  EXPECT_TRUE(basic->IsEqual("Suite", "Suite"));
  EXPECT_FALSE(basic->IsEqual("Suite", "Suitf"));
  EXPECT_EQ(basic->Undefined(), -50);
  void* block = nullptr;
  ASSERT_EQ(basic->AllocateBlock(16, &block), 0);
  ASSERT_EQ(basic->ReallocateBlock(block, 64, &block), 0);
  EXPECT_EQ(basic->FreeBlock(block), 0);

  const void* found = nullptr;
  ASSERT_EQ(basic->AcquireSuite(kPIColorSpaceSuite, 1, &found), 0);
  const auto* colours = static_cast<const PSColorSpaceSuite*>(found);
  uint8_t eight[2][4] = {{9, 100, 200, 50}, {1, 2, 3, 4}};
  EXPECT_EQ(colours->Convert8(kPSColorSpaceRGB, kPSColorSpaceGray, eight, 1), 0);
  EXPECT_EQ(std::vector<int>(eight[0], eight[0] + 4), (std::vector<int>{0, 0, 0, 153}));
  EXPECT_EQ(std::vector<int>(eight[1], eight[1] + 4), (std::vector<int>{1, 2, 3, 4}));  // beyond the count
  uint16_t sixteen[1][4] = {{1, 2, 3, 40000}};
  EXPECT_EQ(colours->Convert16(kPSColorSpaceGray, kPSColorSpaceRGB, sixteen, 1), 0);
  EXPECT_EQ(std::vector<int>(sixteen[0], sixteen[0] + 4), (std::vector<int>{0, 40000, 40000, 40000}));
  uint8_t unchanged[1][4] = {{9, 100, 200, 50}};
  EXPECT_EQ(colours->Convert8(kPSColorSpaceRGB, 2, unchanged, 1), 0x21494D50);
  EXPECT_EQ(colours->Convert8(kPSColorSpaceRGB, kPSColorSpaceGray, unchanged, 0), 0);
  EXPECT_EQ(std::vector<int>(unchanged[0], unchanged[0] + 4), (std::vector<int>{9, 100, 200, 50}));
  EXPECT_EQ(colours->Make(), 0x21494D50);

  ASSERT_EQ(basic->AcquireSuite(kPIUIHooksSuite, 3, &found), 0);
  const auto* hooks = static_cast<const PSUIHooksSuite*>(found);
  EXPECT_EQ(hooks->MainAppWindow(), 0);
  void* name = reinterpret_cast<void*>(1);
  EXPECT_EQ(hooks->GetPluginName(nullptr, &name), 0);
  EXPECT_EQ(name, nullptr);
}

std::vector<SInt16> gReported;
void recordProgress(SInt16 code, void*, const std::string*, UInt8* cancel) {
  gReported.push_back(code);
  *cancel = code == 50 ? 1 : 0;
}

TEST_F(SuiteFixture, ProgressReportsPercentagesAndCarriesTheCancel) {
  gReported.clear();
  int context = 0;
  resetPluginRunState(nullptr, recordProgress, &context);
  pluginProgress(3, 4);
  EXPECT_EQ(pluginTestAbort(), 0);
  pluginProgress(1, 2);
  EXPECT_EQ(pluginTestAbort(), 1);
  pluginProgress(5, 0);
  endPluginProgress();
  EXPECT_EQ(gReported, (std::vector<SInt16>{75, 50, 0, 255}));
  // Without a pair nothing is reported and the abort flag stays clear.
  resetPluginRunState(nullptr, nullptr, nullptr);
  pluginProgress(1, 2);
  EXPECT_EQ(pluginTestAbort(), 0);
}

TEST_F(SuiteFixture, PropertiesOfTheDocument) {
  auto document = ODDocumentData::create(nullptr);
  document->setFileURL("/pictures/Beach.jpg");
  resetPluginRunState(document.get(), nullptr, nullptr);
  pluginRunState().properties = true;
  intptr_t simple = 7;
  PIHandle title = nullptr;
  EXPECT_EQ(pluginGetProperty(0x3842494D, 0x7469746C, 0, &simple, &title), 0);
  EXPECT_EQ(simple, 0);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(std::string(*title, std::size_t(GetHandleSize(title))), "Beach.jpg");
  DisposeHandle(title);
  PIHandle exif = nullptr;
  EXPECT_EQ(pluginGetProperty(0x3842494D, 0x45584946, 0, &simple, &exif), -1);  // no EXIF record
  EXPECT_EQ(pluginGetProperty(0x3842494D, 0x6E616D65, 0, &simple, &exif), -1);
  // An about call answers no property.
  pluginRunState().properties = false;
  EXPECT_EQ(pluginGetProperty(0x3842494D, 0x7469746C, 0, &simple, &title), -1);
}

TEST_F(SuiteFixture, DisplayPixelsCopiesByTheMapsLayout) {
  PSPixelMap map{};
  map.bounds = {0, 0, 2, 3};
  PIRect all = {0, 0, 2, 3}, oneRow = {0, 0, 1, 3};
  CGContextRef made = nullptr;
  uint16_t wide[2][3][3];
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int p = 0; p < 3; ++p) wide[y][x][p] = uint16_t(1000 * (y + 1) + 100 * x + p);
  map.imageMode = plugInModeRGB48;
  map.baseAddr = wide;
  map.rowBytes = sizeof wide[0];
  map.colBytes = 6;
  map.planeBytes = 2;
  EXPECT_EQ(makeDisplayPixelsBitmap(&map, &oneRow, &made, nullptr), 0);
  EXPECT_EQ(made, nullptr);
  ASSERT_EQ(makeDisplayPixelsBitmap(&map, &all, &made, nullptr), 0);
  ASSERT_NE(made, nullptr);
  const ContextPixels px(made);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int p = 0; p < 3; ++p) EXPECT_EQ(loadSample16(px.row(std::size_t(y)) + 8 * x + 2 * p), wide[y][x][p]);
  CGContextRelease(made);
  // 8-bit RGB by its three layouts: planar, interleaved, and columns of 3 bytes whose planes
  // lie apart (then three planes one map width apart, blue first).
  uint8_t bytes[64];
  for (int i = 0; i < 64; ++i) bytes[i] = uint8_t(i * 3 + 1);
  map.imageMode = plugInModeRGBColor;
  map.baseAddr = bytes;
  map.rowBytes = 20;
  struct Layout {
    int colBytes, planeBytes;
    std::function<int(int x, int y, int p)> offset;
  };
  const Layout layouts[] = {
      {1, 6, [](int x, int y, int p) { return y * 20 + x + p * 6; }},
      {3, 1, [](int x, int y, int p) { return y * 20 + x * 3 + p; }},
      {4, 1, [](int x, int y, int p) { return y * 20 + x * 4 + p; }},
      {3, 2, [](int x, int y, int p) { return y * 20 + x + (2 - p) * 3; }},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.colBytes * 10 + l.planeBytes);
    map.colBytes = l.colBytes;
    map.planeBytes = l.planeBytes;
    ASSERT_EQ(makeDisplayPixelsBitmap(&map, &all, &made, nullptr), 0);
    const ContextPixels rgb(made);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int p = 0; p < 3; ++p) EXPECT_EQ(rgb.row(std::size_t(y))[4 * x + 1 + p], bytes[l.offset(x, y, p)]);
    CGContextRelease(made);
  }
  map.imageMode = plugInModeIndexedColor;
  EXPECT_EQ(makeDisplayPixelsBitmap(&map, &all, &made, nullptr), -1);
  EXPECT_EQ(pluginDisplayPixels(&map, &all, 0, 0, nullptr), -1);
}

}  // namespace
}  // namespace od
