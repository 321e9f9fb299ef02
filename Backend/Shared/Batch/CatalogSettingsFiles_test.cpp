/*
 * Exercises saving, loading, colour separation and creator-code reading against real files in a
 * scratch folder. Settings live in two places, the context's parameter record and its standard
 * user defaults, so the round trip sets values in both, saves, overwrites them and loads the file
 * back. Failed loads are judged by the collected alerts as well as by the settings, which must
 * keep their earlier values. Each test sets the values it depends on before calling the code under
 * test.
 */
#include "Backend/Shared/Batch/CatalogSettingsFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Platform/Foundation/PropertyList.h"

namespace od {
namespace {

class CatalogSettingsFileTest : public test::BatchTest {
 protected:
  T_ParameterRec* p() { return context->paramPtr(); }
  // The file need not exist yet: save targets and deliberately missing files get their reference
  // here too. EXPECT is used because ASSERT cannot return from a function with a result.
  FSRef fileRef(const std::string& relative) {
    FSRef ref{};
    EXPECT_EQ(FSRefFromPOSIXPathUnchecked(scratch.file(relative), &ref), noErr);
    return ref;
  }
  // A file that cannot be opened gives an empty string, so a failed save shows up as a missing
  // search text.
  std::string contents(const std::string& relative) {
    std::ifstream in(scratch.file(relative), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(CatalogSettingsFileTest, SavedSettingsLoadBackAndKeepTheirOrder) {
  setParamKatalogWidth(p(), 800);
  setParamKatalogXAnz(p(), 7);
  setParamKatalogDisplayIPTCCaption(p(), 1);
  setParamNavigationKind(p(), 3);
  // The angle brackets are markup in XML, so the title survives only if saving escapes them and
  // loading restores them.
  context->stdUserDefaults()->setObject(PropertyValue(std::string("Holiday <2026>")), "ODCatalogTitle");
  context->stdUserDefaults()->setInteger(1, "ODHTMLKatalogBackgroundImage");
  const FSRef file = fileRef("settings.kat");
  saveCatalogSettingsFile(context.get(), &file);
  const std::string xml = contents("settings.kat");
  ASSERT_NE(xml.find("<plist version=\"1.0\">"), std::string::npos);
  // The keys stand in the file's fixed order, with its own spelling.
  const std::size_t background = xml.find("<key>backgroundImage</key>"), width = xml.find("<key>width</key>"),
                    iptc = xml.find("<key>displyIPTCCatption</key>"), last = xml.find("<key>helpTagImage2</key>");
  // Checked before the order, since npos is the largest size_t and would compare as a position
  // behind every real one.
  ASSERT_NE(iptc, std::string::npos);
  EXPECT_LT(background, width);
  EXPECT_LT(width, iptc);
  EXPECT_LT(iptc, last);

  // Every value is changed after the save; otherwise a load that did nothing would pass.
  setParamKatalogWidth(p(), 100);
  setParamKatalogXAnz(p(), 2);
  setParamKatalogDisplayIPTCCaption(p(), 0);
  setParamNavigationKind(p(), 0);
  context->stdUserDefaults()->setObject(PropertyValue(std::string("other")), "ODCatalogTitle");
  context->stdUserDefaults()->setInteger(0, "ODHTMLKatalogBackgroundImage");
  ASSERT_TRUE(loadCatalogSettingsFile(context.get(), &file));
  EXPECT_EQ(getParamKatalogWidth(p()), 800);
  EXPECT_EQ(getParamKatalogXAnz(p()), 7);
  EXPECT_EQ(getParamKatalogDisplayIPTCCaption(p()), 1);
  EXPECT_EQ(getParamNavigationKind(p()), 3);
  EXPECT_EQ(context->stdUserDefaults()->integerForKey("ODHTMLKatalogBackgroundImage"), 1);
  const PropertyValue title = context->stdUserDefaults()->objectForKey("ODCatalogTitle");
  // Stops here if the value came back as something other than a string, before the pointer is
  // dereferenced.
  ASSERT_TRUE(title.asString());
  EXPECT_EQ(*title.asString(), "Holiday <2026>");
  EXPECT_TRUE(alerts.empty());
}

// A binary list holding only "width" (a real, as some writers give numbers) changes
// the width alone; a value of another kind under a number's key counts as absent.
TEST_F(CatalogSettingsFileTest, OnlyTheKeysAFileHoldsChange) {
  setParamKatalogWidth(p(), 640);
  setParamKatalogHeight(p(), 480);
  setParamKatalogXAnz(p(), 3);
  auto d = ODOrderedDictionary::dictionary();
  d->setObject(PropertyValue(1024.0), "width");
  // Text where a number belongs: the 3 set above has to survive.
  d->setObject(PropertyValue(std::string("many")), "horizontal");
  const std::vector<std::uint8_t> bytes = dataFromPropertyList(PropertyValue(d), PropertyListFormat::binary);
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // it is loaded.
  std::ofstream(scratch.file("binary.kat"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const FSRef file = fileRef("binary.kat");
  ASSERT_TRUE(loadCatalogSettingsFile(context.get(), &file));
  EXPECT_EQ(getParamKatalogWidth(p()), 1024);
  EXPECT_EQ(getParamKatalogHeight(p()), 480);
  EXPECT_EQ(getParamKatalogXAnz(p()), 3);
}

// A file that is no settings file, or is gone, changes nothing and says so with its name.
TEST_F(CatalogSettingsFileTest, RefusedFilesAreReportedAndChangeNothing) {
  setParamKatalogWidth(p(), 640);
  std::ofstream(scratch.file("notes.txt")) << "not a list";
  std::ofstream(scratch.file("array.plist")) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>";
  // Three refusals: text that is no property list, a valid list whose root is an array, and a file
  // that does not exist.
  for (const char* name : {"notes.txt", "array.plist", "missing.kat"}) {
    // Cleared for each name, so the count of one below belongs to this file alone.
    alerts.clear();
    const FSRef file = fileRef(name);
    EXPECT_FALSE(loadCatalogSettingsFile(context.get(), &file)) << name;
    ASSERT_EQ(alerts.size(), 1u) << name;
    EXPECT_NE(alerts[0].find(name), std::string::npos) << alerts[0];
  }
  EXPECT_EQ(getParamKatalogWidth(p()), 640);

  // A save into a folder that is not there is reported too.
  alerts.clear();
  const FSRef nowhere = fileRef("no/such/folder/settings.kat");
  saveCatalogSettingsFile(context.get(), &nowhere);
  EXPECT_FALSE(alerts.empty());
}

TEST_F(CatalogSettingsFileTest, ColoursAreKeptApart) {
  const RGBColor black{0, 0, 0}, white{65535, 65535, 65535}, green{0, 65535, 0}, blue{0, 0, 65535};
  const auto same = [](RGBColor a, RGBColor b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; };
  // Black page and black text: the text stays black, the page turns white, and a white
  // active link then becomes green.
  setParamKatalogColorPicture(p(), black);
  setParamKatalogThumbColor(p(), black);
  setParamHtmlALink(p(), white);
  // Starts equal to both the old page colour and the text, and has to end up blue.
  setParamHtmlVLink(p(), black);
  EXPECT_EQ(separateCatalogColors(context.get()), 1);
  EXPECT_TRUE(same(getParamKatalogThumbColor(p()), black));
  EXPECT_TRUE(same(getParamKatalogColorPicture(p()), white));
  EXPECT_TRUE(same(getParamHtmlALink(p()), green));
  EXPECT_TRUE(same(getParamHtmlVLink(p()), blue));
}

TEST_F(CatalogSettingsFileTest, CreatorCodeFromAnApplicationBundle) {
  // Eight characters: the type APPL, then the creator VIEW, which is the half expected back.
  makeFile("Viewer.app/Contents/PkgInfo", "APPLVIEW");
  makeFile("plain.txt", "text");
  OSType code = 0;
  const FSRef bundle = refOf(scratch.file("Viewer.app"));
  ASSERT_TRUE(readApplicationCreatorCode(&code, &bundle));
  EXPECT_EQ(code, FOUR_CHAR_CODE("VIEW"));
  // A marker value, to show that a refused file leaves the caller's code untouched.
  code = 7;
  const FSRef plain = refOf(scratch.file("plain.txt"));
  EXPECT_FALSE(readApplicationCreatorCode(&code, &plain));
  EXPECT_EQ(code, 7u);
}

}  // namespace
}  // namespace od
