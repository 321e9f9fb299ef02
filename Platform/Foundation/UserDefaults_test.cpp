/*
 * Exercises the preferences store from outside, through real files in a throwaway folder that the
 * fixture puts in XDG_CONFIG_HOME. Most tests follow one path: change a store, let it write
 * through synchronize or its destructor, then open a second store of the same domain to see what a
 * new process would read. Other tests cover the change sink, key observers, concurrent use and the
 * functions that find stores by domain name. The last test stands outside the fixture, because it
 * needs a child process whose exit does the writing.
 */
#include "Platform/Foundation/UserDefaults.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/Preferences.h"
#include "Platform/Foundation/UserDefaultsObservation.h"
#include "Platform/Foundation/PropertyList.h"

namespace od {
namespace {

// Each test gets its own preferences folder through XDG_CONFIG_HOME.
class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/od-defaults-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv below, which may invalidate the pointer getenv returned.
    if (old) saved_ = old;
    hadSaved_ = old != nullptr;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    // A variable that was unset is unset again, not left empty; hadSaved_ tells the two apart,
    // since saved_ is empty in both cases.
    if (hadSaved_) setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    // Stores local to a test body are already destroyed here, so the writes of their destructors
    // land before the folder goes.
    std::filesystem::remove_all(root_);
  }
  void writeFile(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(root_ + "/Ordalith");
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a test opens a store on it. Binary mode keeps them exact.
    std::ofstream(root_ + "/Ordalith/" + name, std::ios::binary) << bytes;
  }
  std::string root_, saved_;
  bool hadSaved_ = false;
};

TEST_F(UserDefaultsTest, FileLivesInTheConfigFolder) {
  UserDefaults defaults(UserDefaults::kApplicationDomain);
  EXPECT_EQ(defaults.persistentDomainPath(), root_ + "/Ordalith/com.quenbright.ordalith9.plist");
  setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
  EXPECT_EQ(UserDefaults::preferencesFolder().substr(0, 1), "/");
  EXPECT_NE(UserDefaults::preferencesFolder(), "relative/path/Ordalith");
}

TEST_F(UserDefaultsTest, DomainsAreSearchedArgumentsThenPersistentThenRegistered) {
  auto registered = ODOrderedDictionary::dictionary();
  registered->setObject(PropertyValue(10), "undo");
  registered->setObject(PropertyValue(1), "stored");
  registered->setObject(PropertyValue(true), "flag");
  {
    // "ordalith" is the program and is skipped. "-undo 3", "-list (a, b)" and "-text" with "two
    // words" become pairs: the list parses as a property-list array, while "two words" does not
    // parse and stays a plain string. "lone" follows no key.
    UserDefaults defaults("test.domain", {"ordalith", "-undo", "3", "--batch", "file.jpg", "-list", "(a, b)",
                                          "-text", "two words", "lone"});
    defaults.registerDefaults(*registered);
    defaults.setInteger(2, "stored");
    // The 7 is stored although the argument 3 hides it; the reopened store below, which has no
    // arguments, shows it.
    defaults.setInteger(7, "undo");  // the argument still wins for this run
    EXPECT_EQ(defaults.integerForKey("undo"), 3);
    EXPECT_EQ(defaults.integerForKey("stored"), 2);
    EXPECT_TRUE(defaults.boolForKey("flag"));
    EXPECT_EQ(defaults.arrayForKey("list"), (PropertyValue::Array{PropertyValue("a"), PropertyValue("b")}));
    EXPECT_EQ(defaults.stringForKey("text"), "two words");
    EXPECT_TRUE(defaults.objectForKey("-batch").isNull());  // "--" options are no keys
    EXPECT_TRUE(defaults.objectForKey("lone").isNull());
    EXPECT_TRUE(defaults.objectForKey("missing").isNull());
  }
  // Neither arguments nor registered values reach the file.
  UserDefaults again("test.domain");
  const auto stored = again.persistentDomain();
  // Just "stored" (2) and "undo" (7) were set. The first store wrote them when its scope ended,
  // without a call to synchronize.
  EXPECT_EQ(stored->count(), 2u);
  EXPECT_EQ(*stored->objectForKey("undo"), PropertyValue(7));
  EXPECT_EQ(stored->objectForKey("flag"), nullptr);
}

TEST_F(UserDefaultsTest, TypedGettersConvertAsTheSystemDoes) {
  struct Case {
    PropertyValue value;
    bool asBool;
    std::int64_t asInteger;
    double asDouble;
    std::optional<std::string> asString;
  };
  // Each row gives the value, then the expected bool, integer, double and string. "YES" is true
  // yet 0 as a number, since it has no leading digits; " 42abc" skips the space and stops at the
  // letter; 2.75 and "3.7" lose their fraction as integers.
  const std::vector<Case> cases = {
      {PropertyValue(true), true, 1, 1.0, "1"},
      {PropertyValue(0), false, 0, 0.0, "0"},
      {PropertyValue(2.75), true, 2, 2.75, "2.75"},
      {PropertyValue("YES"), true, 0, 0.0, "YES"},
      {PropertyValue("true"), true, 0, 0.0, "true"},
      {PropertyValue("no"), false, 0, 0.0, "no"},
      {PropertyValue("1"), true, 1, 1.0, "1"},
      {PropertyValue(" 42abc"), true, 42, 42.0, " 42abc"},
      {PropertyValue("3.7"), true, 3, 3.7, "3.7"},
      {PropertyValue("0"), false, 0, 0.0, "0"},
      {PropertyValue("hello"), false, 0, 0.0, "hello"},
      {PropertyValue(PropertyValue::Data{1}), false, 0, 0.0, std::nullopt},
      {PropertyValue(PropertyValue::Array{PropertyValue(1)}), false, 0, 0.0, std::nullopt},
  };
  UserDefaults defaults("test.domain");
  for (const auto& c : cases) {
    // Every case overwrites the same key, so each pass also replaces a value of another kind or
    // content.
    defaults.setObject(c.value, "k");
    EXPECT_EQ(defaults.boolForKey("k"), c.asBool) << c.value.description();
    EXPECT_EQ(defaults.integerForKey("k"), c.asInteger) << c.value.description();
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("k"), c.asDouble) << c.value.description();
    EXPECT_EQ(defaults.stringForKey("k"), c.asString) << c.value.description();
  }
  // "k" still holds the last case, an array, so only arrayForKey may answer.
  EXPECT_FALSE(defaults.dataForKey("k"));
  EXPECT_TRUE(defaults.arrayForKey("k"));
  EXPECT_FALSE(defaults.dictionaryForKey("k"));
}

TEST_F(UserDefaultsTest, EveryKindSurvivesTheFile) {
  auto dict = ODOrderedDictionary::dictionary();
  dict->setObject(PropertyValue("v"), "k");
  // 0.25 has an exact binary form, so its decimal text can give back the same double; the data
  // holds a zero byte and a 255 to cover both ends of the range.
  const std::vector<std::pair<std::string, PropertyValue>> values = {
      {"flag", PropertyValue(false)},
      {"integer", PropertyValue(-12)},
      {"real", PropertyValue(0.25)},
      {"text", PropertyValue("Ünïcode")},
      {"data", PropertyValue(PropertyValue::Data{0, 255})},
      {"date", PropertyValue(PropertyDate{123456})},
      {"array", PropertyValue(PropertyValue::Array{PropertyValue(1), PropertyValue(dict)})},
      {"dictionary", PropertyValue(dict)},
  };
  {
    UserDefaults defaults("test.domain");
    for (const auto& [k, v] : values) defaults.setObject(v, k);
    ASSERT_TRUE(defaults.synchronize());
  }
  UserDefaults again("test.domain");
  for (const auto& [k, v] : values) {
    const PropertyValue got = again.objectForKey(k);
    EXPECT_EQ(got, v) << k;
    // Checked apart from equality, so that a value coming back as another kind is caught even if
    // the two compare equal.
    EXPECT_EQ(got.kind(), v.kind()) << k;
  }
  again.removeObjectForKey("flag");
  ASSERT_TRUE(again.synchronize());
  // The temporary store reads the file while the other is still open, so it proves that the
  // removal was written and not merely made in memory.
  EXPECT_TRUE(UserDefaults("test.domain").objectForKey("flag").isNull());
  // Only the file itself is left: the temporary files were renamed.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(root_ + "/Ordalith")) ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(UserDefaultsTest, DamagedOrForeignFilesStartEmpty) {
  // A valid property list whose root is an array: it parses, but gives no dictionary and so counts
  // as foreign.
  const std::string arrayRoot = [] {
    auto bytes = dataFromPropertyList(PropertyValue(PropertyValue::Array{PropertyValue(1)}), PropertyListFormat::xml);
    return std::string(bytes.begin(), bytes.end());
  }();
  // Plain text, XML cut off in the middle, a binary header followed by invalid bytes (8 + 3 = 11),
  // and the array root.
  const std::vector<std::string> cases = {
      "not a property list at all",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><integer>1",
      std::string("bplist00\xff\xff\xff", 11),
      arrayRoot,
  };
  // The file is moved aside whole before anything is written over its name, and the
  // store names it once.
  for (const auto& bytes : cases) {
    // Clears the file written by the previous pass and the one it set aside.
    std::filesystem::remove_all(root_ + "/Ordalith");
    writeFile("test.domain.plist", bytes);
    // Capture has to start before the constructor, which reads the file and reports the damage.
    testing::internal::CaptureStderr();
    UserDefaults defaults("test.domain");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(defaults.persistentDomain()->count(), 0u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(log.rfind("[OD] ", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    const std::optional<std::string> kept = defaults.takeSetAsideFile();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->rfind(root_ + "/Ordalith/test.domain.plist.damaged-", 0), 0u) << *kept;
    EXPECT_FALSE(defaults.takeSetAsideFile());
    defaults.setInteger(1, "written");
    ASSERT_TRUE(defaults.synchronize());
    // Read after synchronize has written a new file under the old name, so equal bytes show that
    // the write left the kept copy alone.
    std::ifstream in(*kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    EXPECT_EQ(UserDefaults("test.domain").integerForKey("written"), 1);
  }
  // A file that reads well is not moved.
  UserDefaults fine("test.domain");
  // The last pass left a good file holding "written", which is what this store opens.
  EXPECT_FALSE(fine.takeSetAsideFile());
}

// The sink hears of each change of the file's domain (the program writes soon after);
// setting a value the domain already holds is no change.
TEST_F(UserDefaultsTest, TheSinkHearsOfEachChangeUntilWritten) {
  UserDefaults d("told");
  int told = 0;
  d.setChangeSink([&] {
    ++told;
    // Asking the store from inside the sink would hang if the sink ran with the non-recursive
    // mutex held. The change must also be marked pending by the time the sink runs.
    EXPECT_TRUE(d.hasPendingChanges());  // called outside the store's lock
  });
  d.setInteger(3, "a");
  d.setInteger(3, "a");
  d.setObject(PropertyValue(), "missing");
  d.setObject(PropertyValue(), "a");
  // Of the four calls, the first stores 3 and the last removes it; the repeated 3 and the removal
  // of an absent key change nothing.
  EXPECT_EQ(told, 2);
  ASSERT_TRUE(d.synchronize());
  EXPECT_FALSE(d.hasPendingChanges());
  d.setChangeSink(nullptr);
  d.setInteger(4, "a");
  EXPECT_EQ(told, 2);
}

TEST_F(UserDefaultsTest, TransientKeysNeverReachTheFile) {
  {
    UserDefaults d("secrets");
    // Written before the key is transient, so the file really holds a value that setTransientKeys
    // must drop.
    d.setObject(PropertyValue("old secret"), "password");
    d.setObject(PropertyValue("kept"), "name");
    ASSERT_TRUE(d.synchronize());
  }
  UserDefaults d("secrets");
  d.setTransientKeys({"password"});
  EXPECT_TRUE(d.objectForKey("password").isNull());  // dropped from the file's domain
  d.setObject(PropertyValue("new secret"), "password");
  EXPECT_EQ(d.objectForKey("password"), PropertyValue("new secret"));
  // Rewrites the file without the old value; the new one stays in memory, as the reread store
  // shows.
  ASSERT_TRUE(d.synchronize());
  UserDefaults reread("secrets");
  EXPECT_TRUE(reread.objectForKey("password").isNull());
  EXPECT_EQ(reread.objectForKey("name"), PropertyValue("kept"));
}

TEST_F(UserDefaultsTest, ObserversOfAKeyHearEveryChangeUntilRemoved) {
  std::vector<std::int64_t> seen;
  {
    UserDefaults d("observed");
    UserDefaults other("other");
    const auto token = addUserDefaultsObserver(d, "levels", [&](const std::string& key) {
      // After a removal the key has no value, so this reads 0.
      seen.push_back(d.integerForKey(key));  // the store may be read from the observer
    });
    // The token is dropped on purpose: only the end of the store can remove this observer, and a
    // -1 in the result would show that it survived.
    addUserDefaultsObserver(d, "kept", [&](const std::string&) { seen.push_back(-1); });
    d.setInteger(5, "levels");
    d.setInteger(7, "other");
    other.setInteger(8, "levels");
    d.removeObjectForKey("levels");
    removeUserDefaultsObserver(token);
    d.setInteger(9, "levels");
  }
  // A store that went takes its observers with it: a new one at the same place has none.
  UserDefaults again("observed");
  again.setInteger(1, "kept");
  // 5 comes from the first set and 0 from the removal. The set of another key, the same key on the
  // other store, and the 9 set after the token was removed add nothing.
  EXPECT_EQ(seen, (std::vector<std::int64_t>{5, 0}));
}

TEST_F(UserDefaultsTest, ReadersAndWritersOnSeveralThreads) {
  UserDefaults defaults("test.domain");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&defaults, t] {
      for (int i = 0; i < 500; ++i) {
        // Each thread writes its own key and reads its neighbour's, so the final values do not
        // depend on scheduling although reads, writes and synchronize overlap.
        defaults.setInteger(i, "key" + std::to_string(t));
        (void)defaults.integerForKey("key" + std::to_string((t + 1) % 4));
        if (i % 100 == 0) defaults.synchronize();
      }
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(defaults.synchronize());
  UserDefaults again("test.domain");
  // The last pass of each loop stores 499.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(again.integerForKey("key" + std::to_string(t)), 499);
}

TEST_F(UserDefaultsTest, ReloadSeesOnlyWhatReachedTheFile) {
  UserDefaults defaults("test.reload");
  defaults.setInteger(1, "written");
  ASSERT_TRUE(defaults.synchronize());
  defaults.setInteger(2, "pending");
  defaults.reloadPersistentDomain();
  // persistentObjectForKey looks at the persistent domain alone, so no other domain can supply the
  // answer.
  EXPECT_EQ(defaults.persistentObjectForKey("written"), PropertyValue(1));
  EXPECT_TRUE(defaults.persistentObjectForKey("pending").isNull());
}

TEST_F(UserDefaultsTest, PreferenceDomainsAndSuites) {
  // A domain name becomes a file name in the preferences folder, so empty names, dot names and
  // names with a slash get no store.
  for (const char* bad : {"", ".", "..", "../escape", "a/b"}) EXPECT_EQ(preferencesForDomain(bad), nullptr) << bad;
  // Pointers are compared: both routes must reach one object, as two stores over one file would
  // each hold their own copy of the domain.
  EXPECT_EQ(preferencesForDomain(UserDefaults::kApplicationDomain), &UserDefaults::standardUserDefaults());
  EXPECT_EQ(preferencesForDomain("test.app"), preferencesForDomain("test.app"));

  setAppPreferenceValue("shared", PropertyValue("suite"), "test.suite");
  setAppPreferenceValue("own", PropertyValue("suite"), "test.suite");
  setAppPreferenceValue("own", PropertyValue("app"), "test.app");
  EXPECT_TRUE(copyAppPreferenceValue("shared", "test.app").isNull());
  addSuitePreferencesToApp("test.app", "test.suite");
  EXPECT_EQ(copyAppPreferenceValue("shared", "test.app"), PropertyValue("suite"));
  // A suite fills in only keys the application lacks: "shared" comes from the suite, while "own"
  // keeps the application's value.
  EXPECT_EQ(copyAppPreferenceValue("own", "test.app"), PropertyValue("app"));
  ASSERT_TRUE(synchronizeAppPreferences("test.app"));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/Ordalith/test.app.plist"));
  EXPECT_FALSE(synchronizeAppPreferences("../escape"));
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// The preferences are written at exit, after other writers have used the file
// replacement's shared state: that state must still be there then.
TEST(UserDefaultsAtExit, WritesAfterOtherFilesWereReplaced) {
  // The child runs this test again from the start: it finds the folder in the environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The parent makes the folder and exports its name; the child, running this body anew, takes
  // that name instead of making a second folder that nobody would remove.
  std::string folder;
  if (const char* given = std::getenv("OD_EXIT_WRITE_FOLDER")) {
    folder = given;
  } else {
    folder = (std::filesystem::temp_directory_path() / "od-exit-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(folder.data()));
    setenv("OD_EXIT_WRITE_FOLDER", folder.c_str(), 1);
  }
  // The store is made before the replacement is opened, and exit tears statics down in reverse
  // order, so state created later could be gone when the preferences are written. std::exit does
  // not destroy locals, which leaves the replacement open. A crash during exit fails the code 0
  // check, and 4 marks a replacement that could not be opened.
  EXPECT_EXIT(
      {
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        UserDefaults::standardUserDefaults().setBool(true, "ODExitWriteTest");
        // A replacement still open when the program ends.
        ReplacementFile file;
        if (openReplacement(folder + "/other.txt", &file) != 0) std::_Exit(4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Unset so that a repeated run in this process makes a fresh folder instead of taking the
  // deleted one.
  unsetenv("OD_EXIT_WRITE_FOLDER");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace od
