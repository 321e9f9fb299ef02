#include "Effects/PluginHost/PhotoshopPlugins.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Effects/PluginHost/ODFiltersBridge.h"

namespace od {
namespace {

namespace fs = std::filesystem;

void put32(std::vector<UInt8>& out, std::int64_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(UInt8(std::uint32_t(v) >> shift));
}
std::uint32_t fourCC(const char* t) { return std::uint32_t(UInt8(t[0])) << 24 | UInt8(t[1]) << 16 | UInt8(t[2]) << 8 | UInt8(t[3]); }

/// One property with its data as given and the length field stated (the data's size
/// unless told), padded to 4.
void property(std::vector<UInt8>& out, const char* key, std::vector<UInt8> data, std::int64_t length = -999) {
  put32(out, fourCC("8BIM"));
  put32(out, fourCC(key));
  put32(out, 0);
  put32(out, length == -999 ? std::int64_t(data.size()) : length);
  out.insert(out.end(), data.begin(), data.end());
  while (out.size() % 4) out.push_back(0);
}
std::vector<UInt8> text(const std::string& s) {
  std::vector<UInt8> d{UInt8(s.size())};
  d.insert(d.end(), s.begin(), s.end());
  return d;
}
std::vector<UInt8> code(const char* k) {
  std::vector<UInt8> d;
  put32(d, fourCC(k));
  return d;
}
std::vector<UInt8> pipl(std::int64_t version, std::int64_t count, const std::vector<UInt8>& properties) {
  std::vector<UInt8> d;
  put32(d, version);
  put32(d, count);
  d.insert(d.end(), properties.begin(), properties.end());
  return d;
}
std::vector<UInt8> describe(const char* kind, const std::string& name, const char* entry = "PluginMain") {
  std::vector<UInt8> p;
  int count = 0;
  if (kind) property(p, "kind", code(kind)), ++count;
  if (!name.empty()) property(p, "name", text(name)), ++count;
  if (entry) property(p, "mi64", text(entry)), ++count;
  return pipl(0, count, p);
}

/// A bundle folder with the PiPL resources in its resource map and an (empty) module.
void writeBundle(const std::string& bundle, const std::vector<std::vector<UInt8>>& pipls) {
  fs::create_directories(bundle + "/Contents/Resources");
  fs::create_directories(bundle + "/Contents/Linux");
  std::vector<ResourceToWrite> resources;
  for (std::size_t i = 0; i < pipls.size(); ++i) resources.push_back({fourCC("PiPL"), SInt16(16000 + i), "", pipls[i]});
  const std::vector<UInt8> fork = buildResourceFork(resources);
  std::ofstream(bundle + "/Contents/Resources/map.rsrc", std::ios::binary)
      .write(reinterpret_cast<const char*>(fork.data()), std::streamsize(fork.size()));
  std::ofstream(bundle + "/Contents/Linux/module.so");
}

struct ScanFixture : ::testing::Test {
  test::TestFolder folder;
  std::vector<std::string> log;
  void SetUp() override {
    releasePhotoshopPluginList();
    setPluginHostLogSink([this](const std::string& line) { log.push_back(line); });
    ::chmod(folder.path.c_str(), 0700);
  }
  void TearDown() override {
    releasePhotoshopPluginList();
    setPluginHostLogSink(nullptr);
  }
  bool logged(const std::string& part) const {
    for (const std::string& line : log)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

// The PiPL reader: each row a list of properties and what the record then holds.
TEST(PiPLReading, PropertiesAsTheListStatesThem) {
  struct Case {
    const char* what;
    std::vector<UInt8> data;
    std::string name;
    std::uint32_t kind;
    bool intel;
    std::optional<std::string> entry, category;
  };
  std::vector<UInt8> five;  // a length of 5 takes 8 bytes: the next property is still read
  property(five, "vend", {1, 2, 3, 4, 5});
  property(five, "name", text("After"));
  std::vector<UInt8> pastEnd;  // a length past the data is skipped and ends the list
  property(pastEnd, "kind", code("8BFM"));
  property(pastEnd, "name", text("Cut"), 4000);
  std::vector<UInt8> negative;  // a negative length counts as 0
  property(negative, "vend", {}, -12);
  property(negative, "mi64", text("Entry"));
  std::vector<UInt8> longText;  // a length byte larger than the property takes what is there
  property(longText, "name", {200, 'A', 'b'});
  std::vector<UInt8> zero;  // text ends at its first zero byte; bad UTF-8 gives none
  property(zero, "catg", {5, 'B', 'l', 0, 'x', 'y'});
  property(zero, "name", {2, 0xC3, 0x28});
  std::vector<UInt8> all;
  property(all, "kind", code("8BEM"));
  property(all, "catg", text("Blur"));
  property(all, "mi64", text("Main"));
  const Case cases[] = {
      {"no name", describe("8BFM", ""), "Blur.plugin", fourCC("8BFM"), true, "PluginMain", std::nullopt},
      {"length 5", pipl(0, 2, five), "After", 0, false, std::nullopt, std::nullopt},
      {"past the end", pipl(0, 2, pastEnd), "Blur.plugin", fourCC("8BFM"), false, std::nullopt, std::nullopt},
      {"negative length", pipl(0, 2, negative), "Blur.plugin", 0, true, "Entry", std::nullopt},
      {"long length byte", pipl(0, 1, longText), "Ab", 0, false, std::nullopt, std::nullopt},
      {"zero and bad text", pipl(0, 2, zero), "Blur.plugin", 0, false, std::nullopt, "Bl"},
      {"negative version", pipl(-1, 3, all), "Blur.plugin", 0, false, std::nullopt, std::nullopt},
      {"count 0", pipl(0, 0, all), "Blur.plugin", 0, false, std::nullopt, std::nullopt},
      {"count 1 of 3", pipl(0, 1, all), "Blur.plugin", fourCC("8BEM"), false, std::nullopt, std::nullopt},
      {"all", pipl(0, 3, all), "Blur.plugin", fourCC("8BEM"), true, "Main", "Blur"},
      {"header only", {0, 0, 0, 0}, "Blur.plugin", 0, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto plugin = ODPhotoShopPlugin::initWithBundleURL("/p/Blur.plugin", c.data.data(), c.data.size());
    ASSERT_NE(plugin, nullptr) << c.what;
    EXPECT_EQ(plugin->name(), c.name) << c.what;
    EXPECT_EQ(plugin->resourceType(), c.kind) << c.what;
    EXPECT_EQ(plugin->isIntel(), c.intel) << c.what;
    EXPECT_EQ(plugin->entryPointName(), c.entry) << c.what;
    EXPECT_EQ(plugin->category(), c.category) << c.what;
    EXPECT_EQ(plugin->bundleUrl(), "/p/Blur.plugin") << c.what;
  }
}

TEST_F(ScanFixture, BundlesAreListedByNameDescendingAndNumberedWithoutGaps) {
  // Nothing installed: no list, nothing found, nothing enumerated.
  loadPhotoshopPluginsFromFolder(folder.path);
  EXPECT_EQ(photoshopPluginList(), nullptr);
  EXPECT_EQ(findPhotoshopPluginByMenuCommand(11000), nullptr);
  int calls = 0;
  ODFiltersBridge::enumFiltersOfType(kPluginKindFilter, [&](const ODPhotoShopPlugin&, bool*) { ++calls; });
  EXPECT_EQ(calls, 0);

  writeBundle(folder.at("A.plugin"), {describe("8BFM", "Alpha")});
  writeBundle(folder.at("C.plugin"), {describe("8BFM", "Gamma")});
  writeBundle(folder.at("B.plugin"), {describe("8BFM", "Beta"), describe("8BEM", "Beta Export")});
  writeBundle(folder.at("D.plugin"), {describe("8BFM", "No Code", nullptr), describe("8BIF", "Format")});
  writeBundle(folder.at("E.plugin"), {describe(nullptr, "Kindless")});
  loadPhotoshopPluginsFromFolder(folder.path);
  ASSERT_NE(photoshopPluginList(), nullptr);
  std::vector<std::string> names;
  for (const auto& p : *photoshopPluginList()) {
    names.push_back(p->name() + "@" + std::to_string(p->menuCommandID()));
    EXPECT_EQ(p->modi(), 14);
  }
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "Gamma@11000");
  // One bundle's two records keep no order among themselves.
  EXPECT_TRUE((names[1] == "Beta@11001" && names[2] == "Beta Export@11002") ||
              (names[1] == "Beta Export@11001" && names[2] == "Beta@11002"));
  EXPECT_EQ(names[3], "Alpha@11003");
  EXPECT_EQ(findPhotoshopPluginByMenuCommand(10999), nullptr);
  EXPECT_EQ(findPhotoshopPluginByMenuCommand(11004), nullptr);
  EXPECT_EQ(findPhotoshopPluginByMenuCommand(11003)->name(), "Alpha");
  EXPECT_EQ(findPhotoshopPluginByMenuCommand(11003)->codePath(), folder.at("A.plugin/Contents/Linux/module.so"));
  EXPECT_TRUE(logged("Plug-in \"D.plugin\" does not support current architecture (Intel 64 bit)."));
  EXPECT_TRUE(logged("Plug-in \"D.plugin\" is not a filter plugin."));
  EXPECT_TRUE(logged("Plug-in \"E.plugin\" is not a filter plugin."));

  // The walk by kind, with its stop flag.
  std::vector<std::string> filters;
  ODFiltersBridge::enumFiltersOfType(kPluginKindFilter, [&](const ODPhotoShopPlugin& p, bool* stop) {
    filters.push_back(p.name());
    *stop = filters.size() == 2;
  });
  EXPECT_EQ(filters, (std::vector<std::string>{"Gamma", "Beta"}));
  calls = 0;
  enumeratePhotoshopPluginsOfType(kPluginKindAcquire, [&](const ODPhotoShopPlugin&, bool*) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST_F(ScanFixture, TenFoldersDeepAreSearchedElevenAreNot) {
  std::string ten = folder.path, eleven;
  for (int i = 1; i <= 11; ++i) {
    (i == 11 ? eleven : ten) = (i == 11 ? ten : ten) + "/level" + std::to_string(i);
    if (i == 10) writeBundle(ten + "/Ten.plugin", {describe("8BFM", "Ten")});
  }
  writeBundle(eleven + "/Eleven.plugin", {describe("8BFM", "Eleven")});
  loadPhotoshopPluginsFromFolder(folder.path);
  ASSERT_NE(photoshopPluginList(), nullptr);
  ASSERT_EQ(photoshopPluginList()->size(), 1u);
  EXPECT_EQ(photoshopPluginList()->front()->name(), "Ten");
}

// Modules are code: only the user's own files, in folders no one else may write, are
// taken; a damaged map yields nothing; a link out of the folder is not followed.
TEST_F(ScanFixture, UnsafeAndDamagedBundlesAreSkipped) {
  writeBundle(folder.at("Open/Shared.plugin"), {describe("8BFM", "Shared")});
  ::chmod(folder.at("Open").c_str(), 0777);
  writeBundle(folder.at("Truncated.plugin"), {describe("8BFM", "Truncated")});
  fs::resize_file(folder.at("Truncated.plugin/Contents/Resources/map.rsrc"), 300);
  test::TestFolder outside;
  writeBundle(outside.at("Elsewhere.plugin"), {describe("8BFM", "Elsewhere")});
  fs::create_directory_symlink(outside.at("Elsewhere.plugin"), folder.at("Link.plugin"));
  writeBundle(folder.at("Good.plugin"), {describe("8BFM", "Good")});
  loadPhotoshopPluginsFromFolder(folder.path);
  ASSERT_NE(photoshopPluginList(), nullptr);
  ASSERT_EQ(photoshopPluginList()->size(), 1u);
  EXPECT_EQ(photoshopPluginList()->front()->name(), "Good");
  EXPECT_TRUE(logged("may be written by others"));
  EXPECT_TRUE(logged("lies outside the plug-ins folder"));
  EXPECT_TRUE(logged("Truncated.plugin"));

  // A plug-ins folder others may write is not searched at all.
  releasePhotoshopPluginList();
  ::chmod(folder.path.c_str(), 0777);
  loadPhotoshopPluginsFromFolder(folder.path);
  EXPECT_EQ(photoshopPluginList(), nullptr);
  ::chmod(folder.path.c_str(), 0700);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// A run that never ended leaves its mark; the next start moves that bundle out of the
// plug-ins folder, under a free name, and removes the mark. A mark naming anything
// outside the folder moves nothing.
TEST_F(ScanFixture, AModuleThatNeverReturnedIsSetAsideAtTheNextStart) {
  test::TestFolder beside;
  const std::string mark = beside.at("Plug-in.running"), disabled = beside.at("Plug-ins (Disabled)");
  writeBundle(folder.at("Crash.plugin"), {describe("8BFM", "Crash")});
  writeBundle(disabled + "/Crash.plugin", {describe("8BFM", "Older")});
  loadPhotoshopPluginsFromFolder(folder.path);
  ASSERT_NE(photoshopPluginList(), nullptr);
  const ODPhotoShopPlugin& crash = *photoshopPluginList()->front();

  // A run that ended leaves nothing to set aside.
  ASSERT_TRUE(beginPluginRunMark(crash, mark));
  endPluginRunMark(mark);
  EXPECT_FALSE(fs::exists(mark));
  EXPECT_FALSE(setAsideCrashedPlugin(folder.path, mark, disabled));

  ASSERT_TRUE(beginPluginRunMark(crash, mark));  // and the process ends inside the module
  const auto aside = setAsideCrashedPlugin(folder.path, mark, disabled);
  ASSERT_TRUE(aside);
  EXPECT_EQ(aside->name, "Crash");
  EXPECT_EQ(aside->movedTo, disabled + "/Crash 2.plugin");
  EXPECT_TRUE(fs::is_directory(disabled + "/Crash 2.plugin/Contents"));
  EXPECT_FALSE(fs::exists(folder.at("Crash.plugin")));
  EXPECT_TRUE(fs::is_directory(disabled + "/Crash.plugin"));  // the older one stays
  EXPECT_FALSE(fs::exists(mark));
  EXPECT_FALSE(setAsideCrashedPlugin(folder.path, mark, disabled));

  // Marks naming a folder outside the plug-ins folder, or a path climbing out of it.
  test::TestFolder outside;
  writeBundle(outside.at("Elsewhere.plugin"), {describe("8BFM", "Elsewhere")});
  for (const std::string& named : {outside.at("Elsewhere.plugin"), folder.path + "/../" +
                                   fs::path(outside.path).filename().string() + "/Elsewhere.plugin"}) {
    std::ofstream(mark) << "1\n" << named << "\nElsewhere\n";
    const auto refused = setAsideCrashedPlugin(folder.path, mark, disabled);
    ASSERT_TRUE(refused) << named;
    EXPECT_EQ(refused->movedTo, "") << named;
    EXPECT_TRUE(fs::is_directory(outside.at("Elsewhere.plugin"))) << named;
    EXPECT_FALSE(fs::exists(mark)) << named;
  }
}

// A mark whose process still runs is a run under way, whichever of the program's
// executables it is (the test's own, or another one such as the command-line program):
// nothing is set aside. A mark whose process ended, or whose number now belongs to a
// process started at another time, names a module that never returned.
TEST_F(ScanFixture, AMarkOfALiveRunOfAnyOfTheProgramsIsNotSetAside) {
  test::TestFolder beside;
  const std::string mark = beside.at("Plug-in.running"), disabled = beside.at("Plug-ins (Disabled)");
  const auto spawn = [](bool otherExecutable) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (otherExecutable) ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
      ::pause();
      ::_exit(0);
    }
    // Once the other executable is in place (its start time stays the fork's).
    std::error_code error;
    for (int i = 0; otherExecutable && i < 500 &&
                    fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error).filename() != "sleep";
         ++i)
      ::usleep(10000);
    return child;
  };
  const auto stop = [](pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  };
  struct Case {
    const char* what;
    std::function<pid_t()> start;  // the process the mark names
    bool rightStartTime, ended, setAside;
  };
  const Case cases[] = {
      {"a live process of the same executable", [&] { return spawn(false); }, true, false, false},
      {"a live process of another of the executables", [&] { return spawn(true); }, true, false, false},
      {"a process that ended", [&] { const pid_t c = spawn(false); stop(c); return c; }, true, true, true},
      {"a number now held by a process started at another time", [&] { return spawn(false); }, false, false, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(disabled);
    writeBundle(folder.at("Crash.plugin"), {describe("8BFM", "Crash")});
    const pid_t pid = c.start();
    ASSERT_GT(pid, 0) << c.what;
    const std::string started = c.rightStartTime ? processStartTime(pid) : std::string("1");
    std::ofstream(mark) << pid << " " << (started.empty() ? "1" : started) << "\n" << folder.at("Crash.plugin") << "\nCrash\n";
    const auto aside = setAsideCrashedPlugin(folder.path, mark, disabled);
    EXPECT_EQ(bool(aside), c.setAside) << c.what;
    EXPECT_EQ(fs::is_directory(folder.at("Crash.plugin")), !c.setAside) << c.what;
    EXPECT_EQ(fs::exists(mark), !c.setAside) << c.what;
    if (!c.ended) stop(pid);
  }
}

// The scan reads a module's dynamic symbols without loading it: the fixture module's
// entry is found, a missing name is not, and cut or damaged headers give no answer.
TEST(ModuleEntries, TheDynamicSymbolTableIsReadWithEveryOffsetChecked) {
  const std::string module = std::string(OD_PLUGIN_FIXTURES) + "/Inverter.plugin/Contents/Linux/Inverter.so";
  std::ifstream in(module, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4096u);
  test::TestFolder scratch;
  const auto variant = [&](const char* name, auto change) {
    std::vector<char> b = bytes;
    change(b);
    const std::string path = scratch.at(name);
    std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));
    return path;
  };
  const auto put64 = [](std::vector<char>& b, std::size_t at, std::uint64_t v) { std::memcpy(b.data() + at, &v, 8); };
  struct Case {
    std::string what, path;
    std::vector<std::string> names;
    bool found;
  };
  const Case cases[] = {
      {"the entry", module, {"PluginMain"}, true},
      {"one of two names", module, {"main", "PluginMain"}, true},
      {"a variable is no entry", module, {"inverterPasses"}, false},
      {"a missing name", module, {"Nope"}, false},
      {"cut short", variant("cut.so", [](std::vector<char>& b) { b.resize(b.size() / 2); }), {"PluginMain"}, false},
      {"not ELF", variant("text.so", [](std::vector<char>& b) { b[0] = 'M'; }), {"PluginMain"}, false},
      {"section table past the end",
       variant("far.so", [&](std::vector<char>& b) { put64(b, 0x28, std::uint64_t(1) << 62); }), {"PluginMain"}, false},
      {"no file", scratch.at("none.so"), {"PluginMain"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(moduleExportsSymbol(c.path, c.names), c.found) << c.what;
}

}  // namespace
}  // namespace od
