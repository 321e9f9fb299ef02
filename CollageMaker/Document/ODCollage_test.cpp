/*
 * Takes collage documents through creation, editing, undo, saving, reading and closing, with real
 * files in test folders. Most tests build a collage with makeCollage or collageShowing, act on it,
 * and compare the result through its properties, the files on disk or its encoded archive. The
 * random generator, the launch arguments and the interface services are shared by the whole
 * process, so the fixture reseeds the first before each of its tests, and the test that changes
 * the other two sets them again before it ends. The save panel cases at the end work on path
 * strings alone and need no fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "CollageMaker/Document/ODCollage.h"
#include "CollageMaker/Model/ODCollageRandom.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// The core is started once, before the first test of the suite. The seed is set before each test,
// so that what draws from the shared generator gets the same sequence whether a test runs alone or
// after others.
class CollageDocument : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::startCoreAsInstalled(); }
  void SetUp() override { ODCollageRandom::shared().seed(20270101); }
};

// An index past the end throws, and an element that is not a slide gives a null pointer, so this
// is meant for stacks known to hold slides.
ODCollageSlidePtr slideAt(const ODCollage& collage, std::size_t i) {
  return std::dynamic_pointer_cast<ODCollageSlide>(collage.elementStack().at(i));
}

// A collage whose first slides show the files, in order.
std::shared_ptr<ODCollage> collageShowing(const std::vector<std::string>& files) {
  // A new collage has six slides, so the stack has to follow the new count before the loop indexes
  // it: with seven files, the last index would otherwise throw. None of these steps may register
  // an undo, because the undo test counts exactly one step after its own edit.
  auto collage = ODCollage::makeCollage();
  collage->layoutFreestyle()->setCount(files.size());
  collage->syncElementStackWithLayoutSlideCount();
  collage->syncElementStackWithLayout();
  for (std::size_t i = 0; i < files.size(); ++i) slideAt(*collage, i)->setImageRL(ODCollageResourceLocation::locationWithURL(files[i]));
  return collage;
}

TEST_F(CollageDocument, NewCollageIsA4PortraitWithSixEmptyFreestyleSlides) {
  auto collage = ODCollage::makeCollage();
  // A4 at 300 ppi is about 2480.3 by 3507.9 pixels; the fractions are dropped, not rounded, which
  // is why the height is 3507.
  EXPECT_EQ(collage->pageSize().width, 2480);
  EXPECT_EQ(collage->pageSize().height, 3507);
  EXPECT_EQ(collage->resolution(), 300);
  EXPECT_EQ(collage->activeLayoutType(), kODCollageLayoutFreestyle);
  ASSERT_EQ(collage->elementStack().size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(slideAt(*collage, i)->imageRL(), nullptr);
  auto background = std::dynamic_pointer_cast<ODCollageCanvasBackgroundColor>(collage->activeCanvasBackground());
  ASSERT_TRUE(background);
  // Accepts white in either form, as long as the components not in use are 0: red, green and blue
  // of 1 give 1 + 1 + 1 + 0, and a grey level of 1 gives 0 + 0 + 0 + 3.
  EXPECT_EQ(background->color()->red + background->color()->green + background->color()->blue +
                background->color()->white * 3, 3);
  EXPECT_FALSE(collage->useShadow());
  EXPECT_FALSE(collage->shadow());
  EXPECT_EQ(collage->activeBorder(), collage->borderEmpty());
  // Nothing of the new content is an edit.
  EXPECT_FALSE(collage->isDocumentEdited());
  EXPECT_FALSE(collage->undoManager()->canUndo());
}

TEST_F(CollageDocument, DerivedValues) {
  auto collage = ODCollage::makeCollage();
  // The width tells truncation from rounding: 1000.7 must show as 1000, where rounding would give
  // 1001.
  collage->setPageSize({1000.7, 800.2});
  collage->setResolution(300);
  EXPECT_EQ(collage->pageSizeString(), "1000 x 800 pixels, 300 ppi");
  // Borders: off gives the empty border whatever is selected; an unknown type none.
  collage->setUseBorder(false);
  // Type 2 is chosen while borders are off and must be remembered: once they are switched on, the
  // frame border appears without being selected again.
  collage->setSelectedBorderType(2);
  EXPECT_EQ(collage->activeBorder(), collage->borderEmpty());
  collage->setUseBorder(true);
  EXPECT_EQ(collage->activeBorder(), collage->borderFrame());
  collage->setSelectedBorderType(7);
  EXPECT_EQ(collage->activeBorder(), nullptr);
  // The setter takes these numbers without complaint, so callers of activeCanvasBackground must
  // expect null.
  for (std::int64_t type : {0, 6, -1}) {
    collage->setActiveCanvasBackgroundType(type);
    EXPECT_EQ(collage->activeCanvasBackground(), nullptr) << type;
  }
}

TEST_F(CollageDocument, ArchiveWithoutTypesSelectsFreestyleAndNoBackground) {
  // The archive holds two keys and nothing else, so each other property has to get by without a
  // stored value.
  const std::vector<std::uint8_t> bytes = KeyedArchiver::archivedDataWithTopLevelKeys([](KeyedArchiver& coder) {
    coder.encodeObject(ArchivedGeometryValue::sizeValue(640, 480), "pageSize");
    coder.encodeInteger(72, "resolution");
  });
  auto collage = ODCollage::makeCollage();
  // Starts from the grid, so that finding freestyle afterwards proves the read selected it. A new
  // collage is freestyle already and would hide a read that left the type alone.
  collage->setSelectedLayoutType(kODCollageLayoutGrid);
  ASSERT_TRUE(collage->readFromEncodedCollageData(bytes));
  EXPECT_EQ(collage->activeLayoutType(), kODCollageLayoutFreestyle);
  EXPECT_EQ(collage->activeCanvasBackgroundType(), 0);
  EXPECT_EQ(collage->activeCanvasBackground(), nullptr);
  EXPECT_EQ(collage->pageSize().width, 640);
  EXPECT_EQ(collage->resolution(), 72);
  // Elements absent: the stack stays as it was.
  EXPECT_EQ(collage->elementStack().size(), 6u);
}

// Follows four slides through both file kinds. The package copies the pictures and the archive
// refers to them by id; reading the package turns the ids into paths inside it, while reading the
// single file leaves the ids with no path.
TEST_F(CollageDocument, PackageRoundTripCopiesEachFileOnceUnderUniqueIds) {
  test::TestFolder folder;
  std::vector<std::string> sources;
  for (const char* place : {"a", "b", "c"}) {
    const std::string rel = std::string(place) + "/photo.jpg";
    // Different bytes in each file, so that a mix-up shows.
    folder.write(rel, std::string("JPEG bytes of ") + place + std::string(1000, *place));
    sources.push_back(folder.at(rel));
  }
  // Three slides on three photo.jpg files and a fourth repeating the first.
  auto collage = collageShowing({sources[0], sources[1], sources[2], sources[0]});
  const std::string package = folder.at("trip.odcollagepkg");
  ODError error;
  ASSERT_TRUE(collage->writeToURL(package, kODCollagePackageDocumentType, kODSaveAsOperation, {}, &error))
      << error.localizedDescription;

  std::vector<std::string> members;
  for (const auto& entry : fs::directory_iterator(package + "/resources")) members.push_back(entry.path().filename());
  // Directory iteration has no set order, hence the sort. The space sorts before the full stop,
  // which puts "photo 1.jpg" ahead of "photo.jpg".
  std::sort(members.begin(), members.end());
  // Four slides give three members, because the fourth shares the first one's source. Names are
  // handed out in slide order: the first keeps photo.jpg, and the next two get a number before the
  // extension.
  EXPECT_EQ(members, (std::vector<std::string>{"photo 1.jpg", "photo 2.jpg", "photo.jpg"}));
  EXPECT_EQ(folder.read("trip.odcollagepkg/resources/photo.jpg"), folder.read("a/photo.jpg"));
  EXPECT_EQ(folder.read("trip.odcollagepkg/resources/photo 1.jpg"), folder.read("b/photo.jpg"));
  EXPECT_EQ(folder.read("trip.odcollagepkg/resources/photo 2.jpg"), folder.read("c/photo.jpg"));
  // The locations keep their ids; a single-file archive written now stores them alone.
  EXPECT_EQ(slideAt(*collage, 3)->imageRL()->persistentResourceID(), "photo.jpg");
  const std::string single = folder.at("trip.odcollage");
  ASSERT_TRUE(collage->writeToURL(single, kODCollageDocumentType, kODSaveAsOperation, {}, &error));
  const std::string archiveText = folder.read("trip.odcollage");
  // No path of this machine may end up in the archive. The search for "photo 2.jpg" that follows
  // shows that names can be found as plain text in this format, without which the absence here
  // would prove little.
  EXPECT_EQ(archiveText.find(folder.path), std::string::npos);
  EXPECT_NE(archiveText.find("photo 2.jpg"), std::string::npos);

  // Read back, the single file's locations name their members by id, with no file.
  auto fromSingle = ODCollage::makeEmptyCollage();
  ASSERT_TRUE(fromSingle->readFromURL(single, kODCollageDocumentType, &error));
  EXPECT_EQ(slideAt(*fromSingle, 1)->imageRL()->persistentResourceID(), "photo 1.jpg");
  EXPECT_TRUE(slideAt(*fromSingle, 1)->imageRL()->url().empty());

  EXPECT_TRUE(ODCollage::isCollagePackageDocumentAtURL(package));
  auto read = ODCollage::makeEmptyCollage();
  ASSERT_TRUE(read->readFromURL(package, kODCollagePackageDocumentType, &error)) << error.localizedDescription;
  ASSERT_EQ(read->elementStack().size(), 4u);
  // In slide order, not sorted: the last slide points at the same member as the first.
  const std::vector<std::string> expected = {"photo.jpg", "photo 1.jpg", "photo 2.jpg", "photo.jpg"};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& location = slideAt(*read, i)->imageRL();
    ASSERT_TRUE(location);
    EXPECT_EQ(location->url(), package + "/resources/" + expected[i]);
    // Once the location has a path inside the package, its id is cleared, the reverse of the
    // single-file read above.
    EXPECT_TRUE(location->persistentResourceID().empty());
  }

  // Another program reads the archive as a property list with the document's keys.
  if (!test::runningUnderCI() && !fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no Python";
  // The script exits with 0 only if each listed key is present and the resolution is 300, the
  // value of a new collage. Where Python is absent the test has already been skipped, except under
  // CI, where it carries on to this call. Checks added after this point would not run on a machine
  // that skips.
  ASSERT_TRUE(test::runPython(folder.path, R"(
import plistlib, sys
top = plistlib.load(open(sys.argv[1], 'rb'))['$top']
keys = ['pageSize', 'resolution', 'canvasBackgroundGradient', 'canvasBackgroundColor', 'canvasBackgroundPattern',
        'canvasBackgroundImage', 'activeCanvasBackgroundType', 'layoutFreestyle', 'layoutMosaic', 'layoutGrid',
        'activeLayoutType', 'elements', 'useShadow', 'shadowColor', 'shadowBlurRadius', 'shadowDistance',
        'shadowAngle', 'borderColor', 'borderFrame', 'useBorder', 'selectedBorderType']
missing = [k for k in keys if k not in top]
sys.exit(1 if missing or top['resolution'] != 300 else 0)
)",
                              test::shellQuoted(package + "/collage.data")))
      << folder.read("python.log");
}

TEST_F(CollageDocument, SavingAPackageOverAnOldOneReplacesItWholeOrNotAtAll) {
  test::TestFolder folder;
  folder.write("one.jpg", "first picture");
  folder.write("two.jpg", "second picture");
  const std::string package = folder.at("album.odcollagepkg");
  ODError error;
  auto collage = collageShowing({folder.at("one.jpg")});
  ASSERT_TRUE(collage->writeToURL(package, kODCollagePackageDocumentType, kODSaveOperation, {}, &error));
  // Kept to compare byte for byte after the failed save.
  const std::string before = folder.read("album.odcollagepkg/collage.data");

  // A picture that cannot be read fails the save, naming it; the old package stays.
  auto broken = collageShowing({folder.at("two.jpg"), folder.at("gone.jpg")});
  EXPECT_FALSE(broken->writeToURL(package, kODCollagePackageDocumentType, kODSaveOperation, {}, &error));
  EXPECT_NE(error.localizedDescription.find("gone.jpg"), std::string::npos) << error.localizedDescription;
  EXPECT_EQ(folder.read("album.odcollagepkg/collage.data"), before);
  EXPECT_EQ(folder.read("album.odcollagepkg/resources/one.jpg"), "first picture");

  // A good save replaces it; nothing is left beside it.
  auto good = collageShowing({folder.at("two.jpg")});
  ASSERT_TRUE(good->writeToURL(package, kODCollagePackageDocumentType, kODSaveOperation, {}, &error));
  // The old member must be gone: the new package takes the place of the old one and is not merged
  // into it.
  EXPECT_FALSE(folder.exists("album.odcollagepkg/resources/one.jpg"));
  EXPECT_EQ(folder.read("album.odcollagepkg/resources/two.jpg"), "second picture");
  std::size_t entries = 0;
  // Counts folders only, so the two source pictures do not matter. The package itself makes 1; a
  // working folder left next to it would make 2.
  for (const auto& entry : fs::directory_iterator(folder.path)) entries += entry.is_directory() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
}

TEST_F(CollageDocument, HostilePackagesFailOrLeaveTheSlideWithoutAnImage) {
  test::TestFolder folder;
  folder.write("outside/secret.jpg", "not to be read");
  folder.write("inside.jpg", "a picture");
  // A package to doctor: its archive names the ids the cases set.
  auto archiveWithIds = [&](const std::vector<std::string>& ids) {
    // Every slide shows the same real picture, and only the id differs. Since the archive stores
    // ids and not paths, these are what the reader has to resolve.
    auto collage = collageShowing(std::vector<std::string>(ids.size(), folder.at("inside.jpg")));
    for (std::size_t i = 0; i < ids.size(); ++i) slideAt(*collage, i)->imageRL()->setPersistentResourceID(ids[i]);
    return collage->encodedCollageData();
  };
  const std::string package = folder.at("bad.odcollagepkg");
  // The package is put together by hand, because writeToURL picks the member names itself and
  // would not produce these ids.
  fs::create_directories(package + "/resources");
  test::writeFileBytes(package + "/resources/inside.jpg", test::readFileBytes(folder.at("inside.jpg")));
  // The link has a harmless name inside resources but leads out of the package, so checking the
  // name alone would not catch it.
  fs::create_symlink(folder.at("outside/secret.jpg"), package + "/resources/link.jpg");
  test::writeFileBytes(package + "/collage.data",
                       archiveWithIds({"../../outside/secret.jpg", "/etc/passwd", "link.jpg", "inside.jpg", "absent.jpg"}));
  auto collage = ODCollage::makeEmptyCollage();
  ODError error;
  // The read as a whole succeeds. Each id that climbs out, is absolute, goes through the link or
  // names no file costs its own slide the image, and the slide stays in the stack.
  ASSERT_TRUE(collage->readFromURL(package, kODCollagePackageDocumentType, &error));
  ASSERT_EQ(collage->elementStack().size(), 5u);
  for (std::size_t i : {0, 1, 2, 4}) EXPECT_TRUE(slideAt(*collage, i)->imageRL()->url().empty()) << i;
  // The one proper member still resolves, which shows that the ids are judged one by one.
  EXPECT_EQ(slideAt(*collage, 3)->imageRL()->url(), package + "/resources/inside.jpg");

  // Damaged: no archive, random bytes, a file where the package should be.
  struct Case {
    // The name also becomes the path inside the test folder; make receives the full path and puts
    // the damaged item there.
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const std::vector<Case> cases = {
      {"empty.odcollagepkg", [](const std::string& p) { fs::create_directories(p + "/resources"); }},
      {"noise.odcollagepkg",
       [](const std::string& p) {
         fs::create_directories(p);
         test::writeFileBytes(p + "/collage.data", {0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 1, 2, 3, 0xff});
       }},
      {"file.odcollagepkg", [](const std::string& p) { test::writeFileBytes(p, {1, 2, 3}); }},
  };
  for (const Case& c : cases) {
    const std::string path = folder.at(c.name);
    c.make(path);
    // A collage with its six slides, not an empty one, so that the count below shows a failed read
    // leaving the existing content alone.
    auto target = ODCollage::makeCollage();
    ODError failure;
    EXPECT_FALSE(target->readFromURL(path, kODCollagePackageDocumentType, &failure)) << c.name;
    EXPECT_EQ(failure.localizedDescription, kODCollageDamagedMessage) << c.name;
    EXPECT_EQ(target->elementStack().size(), 6u) << c.name;
  }
  ODError failure;
  // The file holds plain text, so reading it as a single-file collage must fail with the same
  // message as a damaged package.
  EXPECT_FALSE(ODCollage::makeEmptyCollage()->readFromURL(folder.at("inside.jpg"), kODCollageDocumentType, &failure));
  EXPECT_EQ(failure.localizedDescription, kODCollageDamagedMessage);
}

// The document controller opens a package folder into a collage only while the collage
// maker is on; an edited collage asks before it closes.
TEST_F(CollageDocument, OpeningFollowsTheSwitchAndAnEditedCollageAsksBeforeClosing) {
  // makeDocument returns null, so a collage that opens can only come from the kind registered
  // below, not from the controller's default.
  struct Controller : ODBaseDocumentController {
    ODDocumentPtr makeDocument() override { return nullptr; }
  } controller;
  registerCollageDocumentKind();
  test::TestFolder folder;
  folder.write("a.jpg", "a picture");
  const std::string package = folder.at("album.odcollagepkg");
  ODError error;
  ASSERT_TRUE(collageShowing({folder.at("a.jpg")})->writeToURL(package, kODCollagePackageDocumentType,
                                                                kODSaveOperation, {}, &error));
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // Replaces the launch arguments of the whole process. Without the option the maker is off, and
  // the open must fail although the kind is registered and the package is sound.
  defaults.setLaunchArguments({"ordalith"});
  EXPECT_FALSE(controller.openDocumentWithContentsOfURL(package, false, &error)) << "the maker is off";
  // Off, the package is a folder like any other; on, the browser shows it as one item.
  EXPECT_FALSE(isFilePackageAtPath(package));
  defaults.setLaunchArguments({"ordalith", "-ODEnableCollageMaker", "YES"});
  EXPECT_TRUE(isFilePackageAtPath(package));
  // With the maker on, an ordinary folder must still be treated as a folder, even one that
  // contains a package.
  EXPECT_FALSE(isFilePackageAtPath(folder.path));
  ODDocumentPtr opened = controller.openDocumentWithContentsOfURL(package, false, &error);
  // Switched off again before the next ASSERT, which would leave the function at once if it
  // failed.
  defaults.setLaunchArguments({"ordalith"});
  auto collage = std::dynamic_pointer_cast<ODCollage>(opened);
  ASSERT_TRUE(collage) << error.localizedDescription;
  EXPECT_EQ(collage->fileType(), kODCollagePackageDocumentType);
  EXPECT_FALSE(collage->isDocumentEdited());

  std::vector<std::string> asked;
  ODInterfaceServices services;
  // The replacement alert records the question and answers at once, so no window is needed.
  services.alert = [&](const ODAlertRequest& request) {
    asked.push_back(request.message);
    return kODAlertOtherReturn;  // Cancel
  };
  installInterfaceServices(services);
  bool mayClose = false;
  // The answer arrives through the callback, which must run before the call returns. Here and in
  // the second call mayClose starts out with the opposite of the expected answer, so a callback
  // that never ran would fail the check.
  collage->canCloseDocumentWithDelegate([&](ODDocument*, bool answer) { mayClose = answer; });
  EXPECT_TRUE(mayClose) << "an unchanged collage closes without a question";
  EXPECT_TRUE(asked.empty());
  collage->setUseShadow(true);
  collage->canCloseDocumentWithDelegate([&](ODDocument*, bool answer) { mayClose = answer; });
  EXPECT_FALSE(mayClose);
  ASSERT_EQ(asked.size(), 1u);
  // rfind with position 0 looks at the start of the text only, so this is a test for a prefix.
  EXPECT_EQ(asked[0].rfind("Do you want to save", 0), 0u) << asked[0];
  // Undoing the edit leaves nothing to save.
  ASSERT_TRUE(collage->undoManager()->undo());
  EXPECT_FALSE(collage->isDocumentEdited());
  // The installed alert refers to the local list of questions and must not outlive this function.
  installInterfaceServices({});
  collage->close();
}

// Every undoable edit, done, undone and redone: the archive before the edit comes back
// on undo and the one after it on redo, and each step marks the document changed.
TEST_F(CollageDocument, EveryEditUndoesAndRedoesExactly) {
  test::TestFolder folder;
  folder.write("p.jpg", "picture");
  folder.write("q.jpg", "another picture");
  // One row per edit: run performs it on a fresh collage, and actionName is the undo name expected
  // afterwards, empty for edits that set none.
  struct Edit {
    const char* name;
    std::function<void(ODCollage&)> run;
    const char* actionName;
  };
  // Each row must really change the archive and leave exactly one undo step, so a new row needs a
  // value different from the one the prepared collage already has. Rows do not affect each other,
  // and their order is free.
  const std::vector<Edit> edits = {
      {"move", [](ODCollage& c) {
         auto e = c.elementStack()[0];
         // A location is bounds plus an angle: origin 10, 20, size 300 by 200, turned by 15. The
         // old location is passed along with the new one, and the last argument decides the action
         // name.
         c.moveElement(e, e->location(), {{{10, 20}, {300, 200}}, 15}, kODCollageMove);
       }, "Move"},
      {"resize", [](ODCollage& c) {
         auto e = c.elementStack()[1];
         c.moveElement(e, e->location(), {{{1, 2}, {30, 20}}, 0}, kODCollageResize);
       }, "Resize"},
      {"rotate", [](ODCollage& c) {
         auto e = c.elementStack()[1];
         // Keeps the bounds and changes the angle alone.
         c.moveElement(e, e->location(), {e->bounds(), 33}, kODCollageRotate);
       }, "Rotate"},
      {"crop move", [](ODCollage& c) {
         auto s = std::dynamic_pointer_cast<ODCollageSlide>(c.elementStack()[0]);
         c.moveCropOfSlide(s, s->cropLocation(), {{{0.1, 0.2}, {0.5, 0.5}}, 0}, kODCollageMove, false);
       }, "Crop Move"},
      {"crop resize", [](ODCollage& c) {
         auto s = std::dynamic_pointer_cast<ODCollageSlide>(c.elementStack()[0]);
         c.moveCropOfSlide(s, s->cropLocation(), {{{0, 0}, {0.5, 0.25}}, 0}, kODCollageResize, false);
       }, "Crop Resize"},
      {"slide image", [&](ODCollage& c) {
         auto s = std::dynamic_pointer_cast<ODCollageSlide>(c.elementStack()[2]);
         // The third slide shows p.jpg, so putting q.jpg there is a real change.
         c.replaceImageRL(s->imageRL(), ODCollageResourceLocation::locationWithURL(folder.at("q.jpg")), s);
       }, "Slide Image"},
      {"shuffle images", [](ODCollage& c) { c.shuffleImages(); }, ""},
      {"layout grid", [](ODCollage& c) { c.setSelectedLayoutType(kODCollageLayoutGrid); }, ""},
      {"layout mosaic", [](ODCollage& c) { c.setSelectedLayoutType(kODCollageLayoutMosaic); }, ""},
      {"freestyle count", [](ODCollage& c) { c.setLayoutFreestyleCount(9); }, ""},
      {"mosaic count", [](ODCollage& c) { c.setLayoutMosaicCount(3); }, ""},
      {"grid rows", [](ODCollage& c) { c.setLayoutGridRows(3); }, ""},
      {"grid columns", [](ODCollage& c) { c.setLayoutGridColumns(4); }, ""},
      {"shuffle layout", [](ODCollage& c) { c.shuffleLayout(); }, ""},
      {"background colour", [](ODCollage& c) {
         // The change is made on the background object, not through a setter of the collage, and
         // must still reach the collage's undo manager. The gradient, border and layout rows that
         // call their objects directly check the same.
         c.canvasBackgroundColor()->setColor(ArchivedColor::colorWithCalibratedRed(0.2, 0.4, 0.6, 1));
       }, "Canvas Background Color"},
      {"gradient angle", [](ODCollage& c) { c.canvasBackgroundGradient()->setAngle(45); }, "Canvas Background Gradient"},
      {"background image", [&](ODCollage& c) {
         c.canvasBackgroundImage()->setImageRL(ODCollageResourceLocation::locationWithURL(folder.at("q.jpg")));
       }, "Canvas Background Image"},
      {"background type", [](ODCollage& c) { c.setActiveCanvasBackgroundType(kODCollageBackgroundGradient); }, ""},
      {"shadow", [](ODCollage& c) { c.setUseShadow(true); }, ""},
      {"shadow angle", [](ODCollage& c) { c.setShadowAngle(135); }, ""},
      {"border", [](ODCollage& c) { c.setUseBorder(true); }, ""},
      {"border type", [](ODCollage& c) { c.setSelectedBorderType(kODCollageBorderSolidColor); }, ""},
      {"border width", [](ODCollage& c) { c.borderColor()->setWidth(12); }, ""},
      {"grid space", [](ODCollage& c) { c.layoutGrid()->setSpace(7); }, ""},
      {"freestyle margin", [](ODCollage& c) { c.layoutFreestyle()->setMargin(40); }, ""},
  };
  for (const Edit& edit : edits) {
    auto collage = collageShowing({folder.at("p.jpg"), folder.at("q.jpg"), folder.at("p.jpg")});
    // A crop to undo across a layout switch.
    slideAt(*collage, 1)->setCropLocation({{{0.25, 0.25}, {0.5, 0.5}}, 0});
    // The encoded archive stands for the whole state, so one comparison covers all that is saved.
    // This relies on equal states encoding to equal bytes.
    const std::vector<std::uint8_t> before = collage->encodedCollageData();
    edit.run(*collage);
    const std::vector<std::uint8_t> after = collage->encodedCollageData();
    // Without this check, a row that did nothing would pass the undo and redo comparisons below.
    EXPECT_NE(before, after) << edit.name;
    ODUndoManager* undo = collage->undoManager();
    // A layout switch or a new count may touch many slides, but the user must get back with a
    // single undo.
    ASSERT_EQ(undo->undoCount(), 1u) << edit.name;
    EXPECT_EQ(undo->undoActionName(), edit.actionName) << edit.name;
    EXPECT_TRUE(collage->isDocumentEdited()) << edit.name;
    ASSERT_TRUE(undo->undo()) << edit.name;
    EXPECT_EQ(collage->encodedCollageData(), before) << edit.name;
    // Being back at the starting state has to clear the edited mark as well, not only restore the
    // content.
    EXPECT_FALSE(collage->isDocumentEdited()) << edit.name;
    ASSERT_TRUE(undo->redo()) << edit.name;
    EXPECT_EQ(collage->encodedCollageData(), after) << edit.name;
  }
}

TEST_F(CollageDocument, EditsThatChangeNothingRegisterNothing) {
  auto collage = ODCollage::makeCollage();
  // Selecting the type that is already active must not leave an empty step on the undo stack.
  collage->setSelectedLayoutType(collage->activeLayoutType());
  EXPECT_EQ(collage->undoManager()->undoCount(), 0u);
  // One element: no shuffle.
  collage->setLayoutFreestyleCount(1);
  // Going from six slides to one was an edit of its own; clearing it makes the zero below speak
  // for the shuffle alone.
  collage->undoManager()->removeAllActions();
  collage->shuffleImages();
  EXPECT_EQ(collage->undoManager()->undoCount(), 0u);

  // The margin of an inactive layout is an undo step but re-lays nothing.
  auto grid = ODCollage::makeCollage();
  // Takes copies of the locations before the edit. The collage is named grid but its active layout
  // is still freestyle, which makes the grid layout the inactive one.
  const std::vector<ODElementLocation> places = [&] {
    std::vector<ODElementLocation> list;
    for (const auto& e : grid->elementStack()) list.push_back(e->location());
    return list;
  }();
  grid->layoutGrid()->setMargin(80);
  EXPECT_EQ(grid->undoManager()->undoCount(), 1u);
  for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(grid->elementStack()[i]->location(), places[i]);
}

// The save panel's name: a typed collage extension chooses the kind, whatever filter the
// panel shows; a bare name takes the filter's.
TEST(CollageSavePanel, ATypedExtensionChoosesTheKind) {
  // A typed path and the panel's filter go in; the final path and document type are expected back.
  struct Case {
    const char* typed;
    bool packageChosen;
    const char* path;
    const char* type;
  };
  // The rows cover the three outcomes. A collage extension wins over the filter and keeps the case
  // it was typed in, as with .ODCOLLAGE. A bare /d/c1 gets the filter's extension. A foreign
  // extension counts as part of the name, so /d/c1.png becomes /d/c1.png.odcollage.
  const Case cases[] = {
      {"/d/c1.odcollage", true, "/d/c1.odcollage", kODCollageDocumentType},
      {"/d/c1.odcollagepkg", false, "/d/c1.odcollagepkg", kODCollagePackageDocumentType},
      {"/d/c1.ODCOLLAGE", true, "/d/c1.ODCOLLAGE", kODCollageDocumentType},
      {"/d/c1", true, "/d/c1.odcollagepkg", kODCollagePackageDocumentType},
      {"/d/c1", false, "/d/c1.odcollage", kODCollageDocumentType},
      {"/d/c1.png", false, "/d/c1.png.odcollage", kODCollageDocumentType},
  };
  for (const Case& c : cases) {
    const auto answer = ODCollage::savePanelAnswerForTypedPath(c.typed, c.packageChosen);
    EXPECT_EQ(answer.path, c.path) << c.typed;
    EXPECT_EQ(answer.type, c.type) << c.typed;
  }
}

}  // namespace
}  // namespace od
