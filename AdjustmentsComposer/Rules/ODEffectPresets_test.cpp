// The composer's effect presets: named sets and their copies, the shipped list, the
// store's files and failed saves, the presets menu and the manager's naming and moves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AdjustmentsComposer/Effects/ODImageEffectTypes.h"
#include "AdjustmentsComposer/Rules/ODEffectPresets.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using Presets = std::vector<ODImageEffectsNamed::Ptr>;

// Builds a preset whose set holds a single brightness and contrast effect. The default contrast of
// 150 is the value the copy tests look for in the untouched original.
ODImageEffectsNamed::Ptr named(const std::string& name, std::int64_t contrast = 150) {
  auto p = std::make_shared<ODImageEffectsNamed>(name);
  auto set = std::make_shared<ODImageEffects>();
  auto color = std::make_shared<ODImageEffectBrightnessContrast>();
  color->contrastAll = contrast;
  set->addEffect(color);
  p->setEffects(set);
  return p;
}

// Shows a preset without a name as "-". The entries themselves must not be null.
std::vector<std::string> names(const Presets& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p->name().value_or("-"));
  return out;
}

// The preset must have an effect set, since it is dereferenced unchecked. The pointer is borrowed
// from that set and is good only while the set keeps the effect.
ODImageEffectBrightnessContrast* colorOf(const ODImageEffectsNamed& p) {
  return static_cast<ODImageEffectBrightnessContrast*>(p.effects()->fetchEffectOfType(kEffectBrightnessContrast));
}

// The store outlives each test, so the fixture redirects the data folder to a temporary one and
// reloads on both sides of a test.
struct StoreFixture : ::testing::Test {
  test::TestFolder home;
  std::string saved;
  void SetUp() override {
    if (const char* old = std::getenv("XDG_DATA_HOME")) saved = old;
    // Has to come before the reload, which would otherwise read the presets of whoever runs the
    // tests.
    setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    ODEffectPresetsManager::sharedManager().reload();
  }
  void TearDown() override {
    // An empty string stands for a variable that was not set, so it is removed rather than set to
    // nothing.
    if (saved.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", saved.c_str(), 1);
    // Reloads once the environment is restored, so that later tests do not see this test's list.
    ODEffectPresetsManager::sharedManager().reload();
  }
  std::string userFile() const { return home.at("Ordalith/EffectPresets/CustomPresets.EffectPresetList"); }
};

TEST(ImageEffectsNamed, CopiesShareNoEffectsAndArchivesRoundTrip) {
  auto source = named("Mine");
  auto copy = source->copy();
  // Changes both an effect value and the name of the copy, as a copy sharing its effect set would
  // still pass a check of the name alone.
  colorOf(*copy)->contrastAll = 40;
  copy->setName("Other");
  EXPECT_EQ(colorOf(*source)->contrastAll, 150);
  EXPECT_EQ(source->name(), "Mine");

  // Covers a complete preset, one with neither name nor effects, and one with a name only. A
  // missing name has to come back missing, not as an empty string.
  Presets list = {source, std::make_shared<ODImageEffectsNamed>(), std::make_shared<ODImageEffectsNamed>("Empty")};
  const auto back = ODImageEffectsNamed::presetListWithData(ODImageEffectsNamed::archivedListData(list));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 3u);
  EXPECT_EQ((*back)[0]->name(), "Mine");
  EXPECT_EQ(colorOf(*(*back)[0])->contrastAll, 150);
  EXPECT_FALSE((*back)[1]->name());
  EXPECT_FALSE((*back)[1]->effects());
  EXPECT_EQ((*back)[2]->name(), "Empty");
  EXPECT_FALSE((*back)[2]->effects());
  // Cut archives and other programs' classes are no list.
  const auto bytes = ODImageEffectsNamed::archivedListData(list);
  EXPECT_FALSE(ODImageEffectsNamed::presetListWithData({bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)}));
  // This archive is well formed but has another class at its root, so the type of the root has to
  // be checked as well as the format.
  EXPECT_FALSE(ODImageEffectsNamed::presetListWithData(KeyedArchiver::archivedDataWithRootObject(ArchivedIndexSet())));
}

TEST_F(StoreFixture, ShippedPresetsWhenTheUserHasNoneAndFailedSavesNameTheFile) {
  // No user file: the shipped list.
  EXPECT_EQ(names(ODEffectPresetsManager::sharedManager().userEffectsList()),
            (std::vector<std::string>{"Warm", "Cool", "High Contrast B&W"}));
  const auto factory = ODEffectPresetsManager::unarchivePredefinedPresets();
  ASSERT_TRUE(factory);
  // Index 2 is "High Contrast B&W", whose saturation of 0 shows that effect values were read and
  // not just names.
  const ODImageEffectBrightnessContrast* bw = colorOf(*(*factory)[2]);
  ASSERT_TRUE(bw);
  EXPECT_EQ(bw->saturation, 0);
  EXPECT_TRUE((*factory)[0]->effects()->hasUnappliedEffects());

  // OK saves; the file then wins over the shipped list, also when it is cut short.
  ODEffectPresetsEditing editing;
  editing.presetList() = {named("A")};
  ASSERT_TRUE(editing.performOk());
  // Drops the list in memory, so the name checked next must come from the file.
  ODEffectPresetsManager::sharedManager().reload();
  EXPECT_EQ(names(ODEffectPresetsManager::sharedManager().userEffectsList()), std::vector<std::string>{"A"});
  const auto before = test::readFileBytes(userFile());
  // Root may write to a folder whatever its mode, so the failing save cannot be provoked when the
  // tests run as root.
  if (geteuid() != 0) {
    // Mode 0555 takes away write permission on the folder, which blocks both creating a file
    // beside the old one and renaming over it.
    chmod(fs::path(userFile()).parent_path().c_str(), 0555);
    ODEffectPresetsEditing again;
    again.presetList().push_back(named("B"));
    std::string error;
    EXPECT_FALSE(again.performOk(&error));
    EXPECT_NE(error.find(userFile()), std::string::npos) << error;
    // The list in memory is kept, the old file untouched.
    EXPECT_EQ(names(ODEffectPresetsManager::sharedManager().userEffectsList()), (std::vector<std::string>{"A", "B"}));
    // Makes the folder writable again, so that files in it can be created and removed.
    chmod(fs::path(userFile()).parent_path().c_str(), 0755);
    EXPECT_EQ(test::readFileBytes(userFile()), before);
  }
  // Opening the stream truncates the file, which leaves the first 20 bytes of a valid archive. The
  // temporary stream closes at the end of this statement, so the bytes are on file before the
  // reload.
  std::ofstream(userFile(), std::ios::binary).write(reinterpret_cast<const char*>(before.data()), 20);
  ODEffectPresetsManager::sharedManager().reload();
  EXPECT_EQ(ODEffectPresetsManager::sharedManager().userEffectsList().size(), 3u) << "a cut user file gives the shipped list";
}

TEST_F(StoreFixture, ResetThenCancelKeepsTheStoredList) {
  // Sets the list in memory only; no file is written.
  ODEffectPresetsManager::sharedManager().setUserEffectsList({named("Mine")});
  {
    // The editing object leaves its scope without performOk, which is what Cancel amounts to.
    ODEffectPresetsEditing editing;
    editing.resetToFactoryDefaults();
    EXPECT_EQ(editing.presetList().size(), 3u);
  }
  EXPECT_EQ(names(ODEffectPresetsManager::sharedManager().userEffectsList()), std::vector<std::string>{"Mine"});
  // The dialog works on copies: a changed effect there leaves the store's.
  ODEffectPresetsEditing editing;
  colorOf(*editing.presetList()[0])->contrastAll = 10;
  EXPECT_EQ(colorOf(*ODEffectPresetsManager::sharedManager().userEffectsList()[0])->contrastAll, 150);
}

TEST(EffectPresetsEditing, NamesNewPresetsAndTheMenu) {
  // Starts from an explicit empty list, so the names do not depend on what the store holds.
  ODEffectPresetsEditing editing(Presets{});
  EXPECT_EQ(editing.nextPresetName(), "Custom Preset");
  editing.presetList() = {named("Custom Preset"), named("Custom Preset 1")};
  EXPECT_EQ(editing.nextPresetName(), "Custom Preset 2");
  // "P" and "P 1" to "P 999" make 1000 presets, so each candidate is taken and the last one tried
  // comes back although it is in use.
  Presets full = {named("P")};
  for (int i = 1; i <= 999; ++i) full.push_back(named("P " + std::to_string(i)));
  EXPECT_EQ(ODEffectPresetsEditing(full).uniquePresetNameForName("P"), "P 999");

  // A new preset from effects at their defaults holds none; used ones are kept.
  ODImageEffects defaults = ODImageEffects::defaultEffectSet();
  EXPECT_TRUE(editing.addNewPresetWithEffects(defaults)->effects()->effects().empty());
  // Alters the set the previous preset was made from; that preset has its own copy.
  static_cast<ODImageEffectBrightnessContrast*>(defaults.fetchEffectOfType(kEffectBrightnessContrast))->saturation = 0;
  const auto used = editing.addNewPresetWithEffects(defaults);
  // The preset added above without any effects took "Custom Preset 2", so 3 is the next free
  // number.
  EXPECT_EQ(used->name(), "Custom Preset 3");
  EXPECT_EQ(used->effects()->effects().size(), 1u);
  const auto dup = editing.duplicatePreset(0);
  ASSERT_TRUE(dup);
  // The duplicate is named like a new preset, not after its source: 1 to 3 are in use by now.
  EXPECT_EQ(dup->name(), "Custom Preset 4");
  EXPECT_FALSE(editing.duplicatePreset(99));

  using K = ODEffectPresetsManager::MenuEntry::Kind;
  ODEffectPresetsManager& manager = ODEffectPresetsManager::sharedManager();
  // A copy of the list, not a reference, because the setter below replaces what a reference would
  // show. It is put back at the end, as the store is shared with the other tests.
  const Presets saved = manager.userEffectsList();
  manager.setUserEffectsList({});
  auto menu = manager.buildPresetsMenu();
  ASSERT_EQ(menu.size(), 2u);
  // The expected titles equal the keys given to getLocalizedString, so the test relies on their
  // coming back unchanged.
  EXPECT_EQ(menu[0].title, "Save as Preset...");
  EXPECT_EQ(menu[1].title, "Edit Presets...");
  manager.setUserEffectsList({named("One"), named("Two")});
  menu = manager.buildPresetsMenu();
  std::vector<K> kinds;
  for (const auto& e : menu) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::preset, K::preset, K::separator, K::saveAsPreset, K::editPresets}));
  EXPECT_EQ(menu[1].title, "Two");
  EXPECT_EQ(menu[1].action, "applyEffectsPreset:");
  manager.setUserEffectsList(saved);
}

TEST(EffectPresetsEditing, MovingRows) {
  // Each case starts from A B C D. Moving {0, 2} to row 4 leaves B D, lowers the target to 2 and
  // gives B D A C. Index 2 dropped at row 2 or 3 stays where it is, -5 counts as row 0, and 40
  // ends behind the last row.
  struct Case {
    std::vector<std::size_t> rows;
    std::int64_t to;
    bool moves;
    std::vector<std::string> after;
  } cases[] = {
      {{0, 1}, 3, true, {"C", "A", "B", "D"}},
      {{2}, 2, false, {"A", "B", "C", "D"}},
      {{2}, 3, false, {"A", "B", "C", "D"}},
      {{3}, 0, true, {"D", "A", "B", "C"}},
      {{0, 2}, 4, true, {"B", "D", "A", "C"}},
      {{1}, -5, true, {"B", "A", "C", "D"}},
      {{1}, 40, true, {"A", "C", "D", "B"}},
      {{9}, 0, false, {"A", "B", "C", "D"}},
  };
  for (const Case& c : cases) {
    // A new list for each case keeps one move from affecting the next.
    ODEffectPresetsEditing editing(Presets{named("A"), named("B"), named("C"), named("D")});
    EXPECT_EQ(editing.movePresetsAtIndexes(c.rows, c.to), c.moves) << c.to;
    EXPECT_EQ(names(editing.presetList()), c.after) << c.to;
  }
  // Both rows lie above row 3, so the target is 3 - 2 = 1.
  EXPECT_EQ(ODEffectPresetsEditing::destinationIndexes({0, 1}, 3), (std::vector<std::size_t>{1, 2}));
  EXPECT_TRUE(ODEffectPresetsEditing::validateDrop(true, true));
  EXPECT_FALSE(ODEffectPresetsEditing::validateDrop(true, false));
  EXPECT_FALSE(ODEffectPresetsEditing::validateDrop(false, true));
}

}  // namespace
}  // namespace od
