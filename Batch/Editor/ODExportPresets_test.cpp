// The adjustments export's presets: their keyed archive (checked with plistutil as an
// independent reader), hostile archives, the files in the user's folder with their
// failed writes, the summary text and the export dialog's index scheme.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Backend/Utils/Files/TestFolder.h"
#include "Batch/Editor/ODExportPresets.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// A data home of its own, with the option hooks a fixture format table answers.
struct PresetsFixture : ::testing::Test {
  // Root of this test's data home. Archives written through the preset class land below it, which
  // is why presetsFolder() builds its path from here.
  test::TestFolder home;
  // Stays empty when XDG_DATA_HOME was unset, and TearDown then unsets the variable again instead
  // of setting it to empty text.
  std::string savedHome;
  void SetUp() override {
    if (const char* old = std::getenv("XDG_DATA_HOME")) savedHome = old;
    setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    ODAdjustmentsExportPreset::FormatOptionHooks hooks;
    // The values are markers the tests look for: 80 under "ODJPEGQuality" shows that the initial
    // defaults ran for format 11. Formats other than 11 and 26 get nothing.
    hooks.setInitialDefaults = [](ODOrderedDictionary& o, int format) {
      if (format == 11) o.setObject(PropertyValue(std::int64_t(80)), "ODJPEGQuality");
      if (format == 26) o.setObject(PropertyValue(true), "ODPNGInterlaced");
    };
    hooks.addDefaults = [](ODOrderedDictionary& o, int format) {
      // Adds false where setInitialDefaults gives true, so the stored value tells which hook
      // supplied it. The presence check keeps an option that is already set.
      if (format == 26 && !o.objectForKey("ODPNGInterlaced")) o.setObject(PropertyValue(false), "ODPNGInterlaced");
    };
    hooks.formatName = [](int format) { return format == 11 ? std::string("JPEG") : std::string("PNG"); };
    // A batch without a whole-number width reads as "Width 0", so the pointer from objectForKey is
    // tested before it is used.
    hooks.batchDescription = [](const ODOrderedDictionary& b) {
      const PropertyValue* w = b.objectForKey("width");
      return "Width " + std::to_string(w && w->asInteger() ? *w->asInteger() : 0);
    };
    // The hooks are static and outlive the fixture, so they must be in place before the first
    // preset is constructed, and TearDown replaces them with empty ones.
    ODAdjustmentsExportPreset::setFormatOptionHooks(hooks);
  }
  void TearDown() override {
    ODAdjustmentsExportPreset::setFormatOptionHooks({});
    if (savedHome.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
  }
  std::string presetsFolder() const { return home.at("Ordalith/ExportPresets"); }
};

TEST_F(PresetsFixture, DefaultsRoundTripAndTheArchiveKeys) {
  OD_REQUIRE_INSTALLED(test::haveTool("plistutil"), "libplist-utils' plistutil");
  // Type 2 is neither the source folder (0) nor a fixed one (1), so a fresh preset asks for its
  // folder at export time.
  const ODAdjustmentsExportPreset fresh;
  EXPECT_EQ(fresh.dstFolderType, 2u);
  EXPECT_EQ(fresh.dstFormatType, 11);
  ASSERT_EQ(fresh.batches.size(), 1u);
  EXPECT_EQ(*fresh.batches[0].objectForKey("active"), PropertyValue(true));
  EXPECT_EQ(*fresh.dstFormatOptions.objectForKey("ODJPEGQuality"), PropertyValue(std::int64_t(80)));

  ODAdjustmentsExportPreset p;
  // The accented letters check that text outside ASCII survives the archive.
  p.name = "Web \u00e9t\u00e9";
  p.dstFolderType = 1;
  // The folder has to exist before the preset is stored, because its path is archived as a
  // bookmark and must lead back to a real folder on loading.
  fs::create_directories(home.at("out"));
  p.dstFolderUrl = home.at("out");
  // Goes through the setter, not the field, so that addDefaults runs: "ODPNGInterlaced" joins as
  // false while the quality of 80 from the constructor stays.
  p.setDstFormatType(26);
  p.wwwReady = true;
  p.batches[0].setObject(PropertyValue(std::int64_t(1600)), "width");
  ASSERT_TRUE(p.storeWithName("One.ExportPreset"));
  const auto back = ODAdjustmentsExportPreset::loadPresetNamed("One.ExportPreset");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, p.name);
  EXPECT_EQ(back->dstFolderType, 1u);
  EXPECT_EQ(back->dstFolderUrl, p.dstFolderUrl);
  EXPECT_EQ(back->dstFormatType, 26);
  EXPECT_EQ(back->dstFormatOptions, p.dstFormatOptions);
  EXPECT_TRUE(back->wwwReady);
  EXPECT_EQ(back->batches, p.batches);
  // The old format's options stay and the new one's defaults joined.
  EXPECT_TRUE(back->dstFormatOptions.objectForKey("ODJPEGQuality"));
  // Tests the pointer, so it proves that the key is present; its value here is false.
  EXPECT_TRUE(back->dstFormatOptions.objectForKey("ODPNGInterlaced"));

  // An independent reader sees the preset's keys in the archive.
  {
    // plistutil converts the binary archive to XML, so key names are checked without the project's
    // own unarchiver. Renaming a key in both encoder and decoder would pass the round trip above
    // but fail here.
    const std::string xml = test::captureCommand("plistutil -i '" + presetsFolder() + "/One.ExportPreset' -f xml");
    for (const char* key : {"name", "dstFolderType", "dstFolderUrl", "dstFormatType", "dstFormatOptions", "wwwReady",
                            "batches"})
      EXPECT_NE(xml.find(std::string("<key>") + key + "</key>"), std::string::npos) << key;
    EXPECT_NE(xml.find("<string>ODAdjustmentsExportPreset</string>"), std::string::npos);
  }

  // The list keeps its order, and a copy shares nothing with its source.
  auto second = p.copy();
  second->name = "Second";
  // Changing the copy's width to 800 must leave 1600 in p; a shared dictionary would show 800 in
  // both.
  second->batches[0].setObject(PropertyValue(std::int64_t(800)), "width");
  EXPECT_EQ(*p.batches[0].objectForKey("width"), PropertyValue(std::int64_t(1600)));
  ASSERT_TRUE(ODAdjustmentsExportPreset::storeCustomPresets({p.copy(), second}));
  const auto list = ODAdjustmentsExportPreset::loadCustomPresets();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->name, p.name);
  EXPECT_EQ(list[1]->name, "Second");
}

TEST_F(PresetsFixture, HostileArchivesGiveDefaultsOrDropThePreset) {
  ODAdjustmentsExportPreset good;
  good.name = "Good";
  const std::vector<std::uint8_t> bytes = ODAdjustmentsExportPreset::archivedData(good);
  // Cut archives and another program's classes are no preset.
  for (std::size_t cut : {std::size_t(0), std::size_t(8), bytes.size() / 2, bytes.size() - 1})
    EXPECT_FALSE(ODAdjustmentsExportPreset::presetWithData({bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)})) << cut;
  // A complete, well-formed archive whose root is a colour, so the refusal has to come from the
  // class and not from damaged bytes.
  EXPECT_FALSE(ODAdjustmentsExportPreset::presetWithData(
      KeyedArchiver::archivedDataWithRootObject(*ArchivedColor::blackColor())));

  // Fields of the wrong kinds, a folder that is gone, a format out of range.
  struct Forged : ArchivableObject {
    // Claims the preset's class names, so the unarchiver hands these fields to the preset's own
    // decoder. "wwwReady" is left out altogether.
    std::vector<std::string> archiveClassNames() const override { return {"ODAdjustmentsExportPreset", "NSObject"}; }
    void encodeWithCoder(KeyedArchiver& c) const override {
      c.encodeValueObject(PropertyValue(std::int64_t(5)), "name");
      c.encodeValueObject(PropertyValue(std::string("x")), "dstFolderType");
      c.encodeValueObject(PropertyValue(PropertyValue::Data{'f', 'i', 'l', 'e', ':', '/', '/', '/', 'n', 'o'}),
                          "dstFolderUrl");
      // 2^40 does not fit the 32-bit field. Plain truncation would give 0, while the test expects
      // the fallback to 11.
      c.encodeInteger(std::int64_t(1) << 40, "dstFormatType");
      auto options = std::make_shared<ODOrderedDictionary>();
      options->setObject(PropertyValue(std::string("high")), "ODJPEGQuality");
      c.encodeValueObject(PropertyValue(options), "dstFormatOptions");
      // The list itself is an array, but its one element is text. That element is expected to
      // vanish, leaving an empty batch list and not a default scale function.
      c.encodeValueObject(PropertyValue(PropertyValue::Array{PropertyValue(std::string("no dictionary"))}), "batches");
    }
  };
  const auto forged = ODAdjustmentsExportPreset::presetWithData(KeyedArchiver::archivedDataWithRootObject(Forged{}));
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->name, "");
  EXPECT_EQ(forged->dstFolderType, 0u);
  EXPECT_EQ(forged->dstFolderUrl, "");
  EXPECT_EQ(forged->dstFormatType, 11);
  // The forged "high" must not come through; 80 is the number the fixture's initial defaults
  // supply for format 11.
  EXPECT_EQ(*forged->dstFormatOptions.objectForKey("ODJPEGQuality"), PropertyValue(std::int64_t(80)));
  EXPECT_TRUE(forged->batches.empty());

  // A list entry that is no preset is dropped; the others stay.
  ArchivedArray mixed;
  mixed.objects = {std::make_shared<ODAdjustmentsExportPreset>(good), std::make_shared<ArchivedIndexSet>()};
  auto withOther = ODAdjustmentsExportPreset::presetListWithData(KeyedArchiver::archivedDataWithRootObject(mixed));
  EXPECT_FALSE(withOther) << "an archive naming other classes is refused whole";
  fs::create_directories(presetsFolder());
  // Puts a readable list in place first; the truncated bytes written below then overwrite it.
  ASSERT_TRUE(ODAdjustmentsExportPreset::storeCustomPresets({std::make_shared<ODAdjustmentsExportPreset>(good)}));
  std::vector<std::uint8_t> listBytes = ODAdjustmentsExportPreset::archivedListData(
      {std::make_shared<ODAdjustmentsExportPreset>(good), std::make_shared<ODAdjustmentsExportPreset>()});
  const auto two = ODAdjustmentsExportPreset::presetListWithData(listBytes);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2u);
  // A truncated list file reads as no list, and the None preset file as no preset.
  std::ofstream(presetsFolder() + "/CustomPresets.ExportPresetList", std::ios::binary)
      .write(reinterpret_cast<const char*>(listBytes.data()), std::streamsize(listBytes.size() / 2));
  EXPECT_TRUE(ODAdjustmentsExportPreset::loadCustomPresets().empty());
  // Starts with the binary property list signature, so a check of the first bytes alone would
  // accept it and the parser has to reject the rest.
  std::ofstream(presetsFolder() + "/Default.ExportPreset") << "bplist00 garbage";
  EXPECT_FALSE(ODAdjustmentsExportPreset::loadPresetNamed("Default.ExportPreset"));
}

TEST_F(PresetsFixture, FailedWritesNameTheFileAndKeepTheOldOne) {
  ODAdjustmentsExportPreset p;
  p.name = "Kept";
  ASSERT_TRUE(p.storeWithName("Default.ExportPreset"));
  const std::string file = presetsFolder() + "/Default.ExportPreset";
  const auto before = test::readFileBytes(file);
  // Root may write into a folder whatever its mode, so the refusal could not be provoked and this
  // part is skipped.
  if (geteuid() != 0) {
    // Without write permission on the folder no file can be created or renamed in it, though the
    // existing preset stays readable for the comparison.
    chmod(presetsFolder().c_str(), 0555);
    p.name = "Changed";
    std::string error;
    EXPECT_FALSE(p.storeWithName("Default.ExportPreset", &error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
    // Restored before anything else, since remove_all below needs write permission to empty the
    // folder.
    chmod(presetsFolder().c_str(), 0755);
    EXPECT_EQ(test::readFileBytes(file), before);
  }
  // The presets folder cannot be made where a file stands.
  fs::remove_all(presetsFolder());
  // The temporary stream closes at the end of the statement, leaving a plain file at the path
  // where the store wants its folder.
  std::ofstream(presetsFolder()) << "a file";
  std::string error;
  EXPECT_FALSE(ODAdjustmentsExportPreset::storeCustomPresets({}, &error));
  EXPECT_NE(error.find(presetsFolder()), std::string::npos) << error;
  // No temporary is left behind by a successful write.
  fs::remove(presetsFolder());
  // The folder is gone at this point, so the store has to create it, and an empty list still
  // produces a file.
  ASSERT_TRUE(ODAdjustmentsExportPreset::storeCustomPresets({}));
  // Exactly one entry, the list file itself; a leftover temporary would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(presetsFolder()), fs::directory_iterator()), 1);
}

TEST_F(PresetsFixture, DescriptionLines) {
  ODAdjustmentsExportPreset p;
  p.batches[0].setObject(PropertyValue(std::int64_t(1600)), "width");
  struct Case {
    // Type 7 stands for an unknown value: it gives no destination line at all, unlike type 2 with
    // "select later".
    std::uint64_t type;
    bool web;
    bool batches;
    const char* text;
  } cases[] = {
      {0, false, true, "Destination Folder: same as source\nFormat: JPEG\nScale: Width 1600"},
      {1, true, true, "Destination Folder: /Volumes/Photos/Out\nFormat: JPEG\nWWW Ready\nScale: Width 1600"},
      {2, false, false, "Destination Folder: select later\nFormat: JPEG"},
      {7, false, false, "Format: JPEG"},
  };
  for (const Case& c : cases) {
    // A deep copy per case, so clearing the batches in one case does not reach the next.
    ODAdjustmentsExportPreset q = *p.copy();
    q.dstFolderType = c.type;
    // Set for every type, which shows that the path is printed for type 1 alone.
    q.dstFolderUrl = "/Volumes/Photos/Out";
    q.wwwReady = c.web;
    if (!c.batches) q.batches.clear();
    EXPECT_EQ(q.description(), c.text);
  }
}

// With three custom presets the valid indexes run from 1 to 4: 4 is kept, while 5, 0 and -3 fall
// back to 1.
TEST(ExportPresetIndex, StoredIndexesAndTheManagerSelection) {
  struct Case {
    std::int64_t stored;
    std::int64_t index;
  } cases[] = {{4, 4}, {5, 1}, {0, 1}, {-3, 1}, {1, 1}, {2, 2}};
  for (const Case& c : cases) EXPECT_EQ(ODExportPresetIndex::validStoredIndex(c.stored, 3), c.index) << c.stored;
  // Index 4 is the third custom preset, position 4 - 2 = 2. Index 1 is None and 5 lies past the
  // end, so neither has a position.
  EXPECT_EQ(ODExportPresetIndex::customPosition(4, 3), std::optional<std::size_t>(2));
  EXPECT_EQ(ODExportPresetIndex::customPosition(1, 3), std::nullopt);
  EXPECT_EQ(ODExportPresetIndex::customPosition(5, 3), std::nullopt);
  EXPECT_EQ(ODExportPresetIndex::indexAfterManaging(std::nullopt, 3), 1);
  EXPECT_EQ(ODExportPresetIndex::indexAfterManaging(0, 0), 1) << "deleting every preset selects None";
  EXPECT_EQ(ODExportPresetIndex::indexAfterManaging(1, 3), 3);
  // Selection 7 is brought back to the last position, 2, and becomes index 2 + 2 = 4.
  EXPECT_EQ(ODExportPresetIndex::indexAfterManaging(7, 3), 4);
}

}  // namespace
}  // namespace od
