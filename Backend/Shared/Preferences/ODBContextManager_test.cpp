/*
 * Exercises the preferences bridge, both kinds of context, the save settings and the name
 * orderings against one current record and an in-memory store. The bridge and the shared context
 * live for the whole process, so SetUp resets what they work on before each test. Tests that
 * register observers remove them again, because the callbacks refer to local variables. Many
 * checks compare a changed value with the default the reset put there, such as 128 for
 * lastThreshold.
 */
#include "Backend/Shared/Preferences/ODBContextManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Shared/Preferences/NameComparisons.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"

namespace od {
namespace {

// Every test starts from a current record holding the defaults, with the shared
// bridge over it.
class Preferences : public ::testing::Test {
 protected:
  void SetUp() override {
    T_ParameterRec* p = test::resetCurrentParameterRecord();
    // A fatal failure in SetUp keeps the test body from running without a record.
    ASSERT_TRUE(p);
    shared = ODBContextManager::sharedInstance();
    shared->setStandardUserDefaults(std::make_shared<ODDictionaryUserDefaults>());  // fresh, in memory
  }
  // Runs once after the last test of the suite; between tests the record is only reset.
  static void TearDownTestSuite() { test::releaseCurrentParameterRecord(); }
  ODUserDefaultsBridge* bridge() { return ODUserDefaultsBridge::sharedUserDefaults(); }
  ODBSharedContextManager* shared = nullptr;
};

// Changes every property and compares the set of keys that reported a change with the set the
// bridge declares. A setter that notifies without being declared fails the test just as a silent
// one does.
TEST_F(Preferences, ExactlyTheHandNotifyingSettersNotify) {
  std::vector<std::string> keys = ODUserDefaultsBridge::propertyKeys();
  std::set<std::string> notified;
  std::vector<ODKeyValueObservable::Token> tokens;
  auto observe = [&](const std::string& key) {
    // The callback holds references to locals of this test, which is why the tokens are kept and
    // every observer is removed below.
    tokens.push_back(bridge()->addObserver(key, [&](const std::string& k, KeyValueChange c) {
      if (c == KeyValueChange::didChange)
        notified.insert(k);
    }));
  };
  for (const std::string& key : keys)
    observe(key);
  // These two names are observed separately: the setter behind "isFullScreenPreview" reports as
  // "fullScreenPreview", and the aspect ratio has a setter of its own, called after the loop.
  observe("fullScreenPreview");
  observe("userDefinedAspectRation");
  // Every property is set to a value other than its own, then back, so that the two
  // setters that notify only on change notify too.
  for (const std::string& key : keys) {
    // Picks a value of the same type that differs from the current one: a real grows by 1, a bool
    // flips, an integer 0 becomes 1 and any other integer becomes 0.
    PropertyValue old = bridge()->valueForKey(key);
    PropertyValue other = old.asReal()     ? PropertyValue(*old.asReal() + 1)
                          : old.asString() ? PropertyValue(std::string("ABCD"))
                          : old.asArray()  ? PropertyValue(PropertyValue::Array{1, 2, 3})
                          : old.asBool()   ? PropertyValue(!*old.asBool())
                                           : PropertyValue(old.asInteger() && *old.asInteger() == 0 ? 1 : 0);
    bridge()->setValueForKey(other, key);
  }
  // The fractions are there on purpose: 16.9 and 9.2 are read back at the end as 16 and 9.
  bridge()->setUserDefinedAspectRation(16.9, 9.2, 3);
  for (auto t : tokens)
    bridge()->removeObserver(t);

  std::set<std::string> expected;
  for (const std::string& key : keys)
    if (ODUserDefaultsBridge::notifiesObserversForKey(key))
      expected.insert(key == "isFullScreenPreview" ? "fullScreenPreview" : key);
  expected.insert("userDefinedAspectRation");
  // The expected set comes from the bridge's own declaration, so the fixed number catches a key
  // that vanishes from the declaration and from the notices together. It has to be adjusted when a
  // notifying property is added.
  EXPECT_EQ(expected.size(), 67u);
  EXPECT_EQ(notified, expected);
  double w = 0, h = 0;
  bridge()->userDefinedAspectRationForIndex(3, &w, &h);
  EXPECT_EQ(w, 16.0);
  EXPECT_EQ(h, 9.0);
}

// Writes each property's own value back to it, so a setter that compares first stays silent and
// the others still send their pair of notices.
TEST_F(Preferences, UnchangedValuesNotifyExceptForTheTwoThatCompare) {
  struct Case {
    const char* key;
    int notices;  // will + did when set to its own value
  };
  const Case cases[] = {{"showRulers", 2}, {"useNumberSorting", 2}, {"openBrowserUponLaunch", 0},
                        {"browserCalculatesFocusLengthTo35mm", 0}, {"lineEndingCap", 2}};
  for (const Case& c : cases) {
    int heard = 0;
    // Counts both kinds of change, unlike the test above, which collects only didChange.
    auto t = bridge()->addObserver(c.key, [&](const std::string&, KeyValueChange) { ++heard; });
    bridge()->setValueForKey(bridge()->valueForKey(c.key), c.key);
    bridge()->removeObserver(t);
    EXPECT_EQ(heard, c.notices) << c.key;
  }
}

TEST_F(Preferences, BridgeConversions) {
  T_ParameterRec* p = currentParameterRecord();
  // A 64-bit field through an integer property keeps the low 32 bits.
  bridge()->setValueForKey(PropertyValue((std::int64_t(1) << 32) + 5), "lastThreshold");
  // The value written was 4294967301, that is 2^32 + 5, and only the 5 is left.
  EXPECT_EQ(*bridge()->valueForKey("lastThreshold").asInteger(), 5);
  bridge()->setValueForKey(PropertyValue(-1), "lastThreshold");
  // Narrowing keeps the sign, so -1 arrives in the wider field as -1 and not as 4294967295.
  EXPECT_EQ(p->lastThreshold, -1);
  // Flags that read YES only for a stored 1.
  p->useNumberSorting = 2;
  EXPECT_EQ(bridge()->valueForKey("useNumberSorting"), PropertyValue(false));
  p->useNumberSorting = 1;
  EXPECT_TRUE(bridge()->useNumberSorting());
  // The line caps share one field.
  p->lineType = 0;
  bridge()->setValueForKey(PropertyValue(3), "lineBeginningCap");
  bridge()->setValueForKey(PropertyValue(0x1FF), "lineEndingCap");
  // The ending cap keeps the low byte of 0x1FF, which is 0xFF, and the beginning cap sits one byte
  // higher as 0x300; together they make 0x3FF. The 1 cut from 0x1FF does not spill into the
  // beginning cap, which still reads 3.
  EXPECT_EQ(p->lineType, 0x3FF);
  EXPECT_EQ(*bridge()->valueForKey("lineBeginningCap").asInteger(), 3);
  // The clamping getter writes a stored 2 back as 1.
  p->openBrowserUponLaunch = 7;
  EXPECT_EQ(bridge()->valueForKey("openBrowserUponLaunch"), PropertyValue(true));
  // The read above changed the record: the 7 became 1. This check therefore has to follow it.
  EXPECT_EQ(p->openBrowserUponLaunch, 1);
  // An unknown key gives null on reading and false on writing, and neither is a failure.
  EXPECT_TRUE(bridge()->valueForKey("no such key").isNull());
  EXPECT_FALSE(bridge()->setValueForKey(PropertyValue(1), "no such key"));
  EXPECT_FALSE(ODUserDefaultsBridge::automaticallyNotifiesObserversForKey("showRulers"));
}

// Follows edits through makeCopyUserDefaults, which keeps the old values aside while the record is
// changed in place. restoreUserDefault brings the old values back and applyUserDefault keeps the
// new ones; the record's address stays the same throughout, so pointers handed out earlier remain
// usable.
TEST_F(Preferences, WorkingCopyIsAppliedOrDropped) {
  T_ParameterRec* before = currentParameterRecord();
  bridge()->applyUserDefault();  // nothing to apply
  bridge()->restoreUserDefault();
  EXPECT_EQ(currentParameterRecord(), before);
  EXPECT_EQ(bridge()->paramPtr(), before);

  bridge()->makeCopyUserDefaults();
  EXPECT_EQ(currentParameterRecord(), before);  // edited in place
  EXPECT_EQ(bridge()->paramPtr(), before);
  // Taken in the middle of the edit to show that a pointer held by others sees the restored values
  // afterwards.
  T_ParameterRec* jobsView = ODBContextManager::sharedInstance()->paramPtr();
  bridge()->setValueForKey(PropertyValue(42), "lastThreshold");
  EXPECT_EQ(before->lastThreshold, 42);
  bridge()->restoreUserDefault();
  EXPECT_EQ(currentParameterRecord(), before);
  // The 42 is undone to the default 128 inside the same record.
  EXPECT_EQ(before->lastThreshold, 128);
  EXPECT_EQ(jobsView->lastThreshold, 128);  // the shared context's pointer still reads the record

  // The copy is made through a temporary bridge without storage and applied through the shared
  // one, so the working copy is not tied to the bridge that started it.
  ODUserDefaultsBridge::privateUserDefaultsWithStorage(nullptr)->makeCopyUserDefaults();  // any bridge
  bridge()->setValueForKey(PropertyValue(42), "lastThreshold");
  bridge()->applyUserDefault();
  EXPECT_EQ(currentParameterRecord(), before);
  EXPECT_EQ(bridge()->paramPtr(), before);
  EXPECT_EQ(before->lastThreshold, 42);
}

TEST_F(Preferences, SharedContextIsOneObject) {
  std::vector<std::thread> threads;
  // Sized in advance, so each thread writes only its own element and no lock is needed.
  std::vector<ODBContextManager*> seen(4);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&seen, i] { seen[i] = ODBContextManager::sharedInstance(); });
  // The results may be read only after every thread has been joined.
  for (auto& t : threads)
    t.join();
  for (ODBContextManager* c : seen)
    EXPECT_EQ(c, shared);
  EXPECT_EQ(ODBSharedContextManager::sharedInstance(), shared);
  // The static function and the shared context's member of the same name must give the same queue.
  EXPECT_EQ(&ODBContextManager::syncQueue(), &shared->syncQueue());
  EXPECT_EQ(shared->syncQueue().label(), "com.quenbright.ordalith9.backend.syncQueue");
  EXPECT_TRUE(shared->messageNormal && shared->showNotifications);
  EXPECT_EQ(shared->userDefaults(), bridge());
  EXPECT_EQ(shared->paramPtr(), currentParameterRecord());
}

TEST_F(Preferences, PrivateContextKeepsItsOwnCopy) {
  T_ParameterRec* current = currentParameterRecord();
  // Set before the jobs are made, because a private context copies the record only in its
  // constructor.
  current->convertAndModifyPhotoshopLayersSeparately = 1;
  shared->setSplit(1);
  EXPECT_EQ(current->split, 1) << "on the shared context split is the preference";
  shared->stdUserDefaults()->setInteger(80, "ODSaveOptionJPEGQuality");

  auto job = ODBContextManager::privateInstance();
  auto other = ODBContextManager::privateInstance();
  ASSERT_NE(job->paramPtr(), nullptr);
  EXPECT_NE(job->paramPtr(), current);
  EXPECT_NE(job->paramPtr(), other->paramPtr());
  EXPECT_EQ(job->userDefaults()->paramPtr(), job->paramPtr());
  // The shared split is 1 at this point, yet the job starts at 0; the layer flag checked next is
  // carried over.
  EXPECT_EQ(job->split(), 0);
  EXPECT_TRUE(job->convertAndModifyPhotoshopLayersSeparately());
  EXPECT_TRUE(job->messageNormal && job->showNotifications);
  EXPECT_EQ(job->savePrefsPtr()->JPEGQualitaet, 80);

  // Later changes of the shared side do not reach the job, nor the job's the shared.
  bridge()->setValueForKey(PropertyValue(200), "lastThreshold");
  shared->stdUserDefaults()->setInteger(60, "ODSaveOptionJPEGQuality");
  EXPECT_EQ(*job->userDefaults()->valueForKey("lastThreshold").asInteger(), 128);
  // The job still has the 80 from its creation, while the shared context, which refills on each
  // call, gives 60 below.
  EXPECT_EQ(job->savePrefsPtr()->JPEGQualitaet, 80);
  EXPECT_EQ(job->stdUserDefaults()->integerForKey("ODSaveOptionJPEGQuality"), 80);
  EXPECT_EQ(shared->savePrefsPtr()->JPEGQualitaet, 60);
  // Now the other direction: the job's changes must leave the shared record at 200 and the shared
  // store at 60.
  job->userDefaults()->setValueForKey(PropertyValue(9), "lastThreshold");
  job->stdUserDefaults()->setInteger(10, "ODSaveOptionJPEGQuality");
  job->setSplit(1);
  EXPECT_EQ(current->lastThreshold, 200);
  EXPECT_EQ(shared->stdUserDefaults()->integerForKey("ODSaveOptionJPEGQuality"), 60);
  shared->setSplit(0);
  EXPECT_EQ(job->split(), 1);
}

// Checks the initial settings, the filling from options, the renaming defaults and the refill
// before a copy, in that order, since the later steps build on the record left by the earlier
// ones.
TEST_F(Preferences, SaveSettings) {
  T_SavePrefsRecS rec;
  // A non-zero pattern shows up in any field that initSavePrefsRecord fails to set.
  std::memset(&rec, 0x55, sizeof rec);
  initSavePrefsRecord(&rec);
  // Reads the record as 18 SInt64 values in declaration order, so index 1 is JPEGQualitaet and 16
  // is PreviewWithIcon. Adding or moving a field means changing the indices below.
  const SInt64* f = &rec.JPEGCodec;
  for (int i = 0; i < 18; ++i) {
    // The maker note and the user comment (fields 11 and 12) are kept unless unticked.
    SInt64 expected = (i >= 2 && i <= 8) || i == 10 || i == 11 || i == 16 ? 1 : i == 1 ? 90 : 0;
    EXPECT_EQ(f[i], expected) << "field " << i + 1;
  }

  ODDictionaryUserDefaults options;
  options.setInteger(75, "ODSaveOptionJPEGQuality");
  ODBContextManager::syncSavePrefs(&rec, &options);
  // All other fields are expected to be 0, because keys missing from the options overwrite the
  // initial 1s.
  T_SavePrefsRecS expected{};
  expected.JPEGQualitaet = 75;
  EXPECT_EQ(rec, expected);

  options.setObject(PropertyValue("YES"), "ODSaveOptionAddResourceFork");
  options.setObject(PropertyValue(7), "ODSaveOptionPreviewWithIcon");
  ODBContextManager::syncSavePrefs(&rec, &options);
  // Both flags go through boolForKey, so the text "YES" and the number 7 are each stored as 1.
  EXPECT_EQ(rec.ResourceAnfuegen, 1);
  EXPECT_EQ(rec.PreviewWithIcon, 1);
  ODBContextManager::syncSavePrefs(&rec, nullptr);
  // Null options change nothing, so the 75 from the earlier call is still there.
  EXPECT_EQ(rec.JPEGQualitaet, 75);

  shared->stdUserDefaults()->setObject(PropertyValue("jpg"), "ODRenameExtension1");
  shared->stdUserDefaults()->setObject(PropertyValue("tif"), "ODRenameExtension6");
  EXPECT_EQ(copyRenameExtensionDefault(shared, 0), PropertyValue("jpg"));
  EXPECT_EQ(copyRenameExtensionDefault(shared, 5), PropertyValue("tif"));
  EXPECT_TRUE(copyRenameExtensionDefault(shared, 6).isNull());
  EXPECT_TRUE(copyRenameExtensionDefault(shared, -1).isNull());

  shared->stdUserDefaults()->setInteger(33, "ODSaveOptionJPEGQuality");
  T_SavePrefsRecS copy{};
  shared->copySavePrefsTo(&copy);
  EXPECT_EQ(copy.JPEGQualitaet, 33) << "the shared context refills before it copies";
}

TEST_F(Preferences, NamesOrderByTheNumberSortingPreference) {
  struct Case {
    const char* a;
    const char* b;
    int off;  // with the preference off
    int on;   // with it on
  };
  // With the preference off, "img10" sorts before "img9" because '1' is below '9'; with it on, two
  // digits beat one. In "x2y10" against "x2y2" the first runs tie and the walk goes on to the
  // second ones.
  const Case cases[] = {
      {"img10", "img9", -1, 1},
      {"IMG9", "img9", 0, 0},
      {"img09", "img9", -1, 0},
      {"b", "A", 1, 1},
      {"x2y10", "x2y2", -1, 1},
  };
  for (int on = 0; on < 2; ++on) {
    bridge()->setUseNumberSorting(on);
    for (const Case& c : cases) {
      std::string a = c.a, b = c.b;
      EXPECT_EQ(compareStringsWithSortingPreference(shared, a, b), on ? c.on : c.off) << c.a << " " << c.b;
      EXPECT_EQ(compareNamesNaturally(shared, &a, &b), on ? c.on : c.off) << c.a << " " << c.b;
      // Equal kinds leave the decision to the names, so the result matches the plain comparison.
      EXPECT_EQ(compareByKindThenName(shared, 2, 2, a, b), on ? c.on : c.off);
    }
  }
  // The kinds decide alone, 1 - 4 = -3, although the names by themselves would give 1.
  EXPECT_EQ(compareByKindThenName(shared, 1, 4, "zzz", "aaa"), -3);
  // A private context reads its own copy of the preference.
  bridge()->setUseNumberSorting(false);
  auto job = ODBContextManager::privateInstance();
  // Switches the preference on in the job's record only; the shared one stays off, so the same two
  // names order differently below.
  job->userDefaults()->setUseNumberSorting(true);
  EXPECT_EQ(compareStringsWithSortingPreference(job.get(), "a10", "a9"), 1);
  EXPECT_EQ(compareStringsWithSortingPreference(shared, "a10", "a9"), -1);
  // With a text missing, the Pascal bytes in natural order.
  Str255 p10, p9;
  getStr255("a 10", p10);
  getStr255("a 9", p9);
  std::string t = "a 10";
  // One missing text is enough to switch to the Pascal bytes. The shared preference is off here,
  // and 10 still sorts after 9, so this path does not depend on it.
  EXPECT_EQ(comparePascalNamesNaturally(shared, p10, p9, &t, nullptr), 1);
  EXPECT_EQ(comparePascalNamesNaturally(shared, p10, p9, nullptr, nullptr), 1);
}

}  // namespace
}  // namespace od
