/*
 * Drives the save routine end to end in a temporary folder, with writers, a page reopener and an
 * alert hook that the tests supply themselves. A test builds a document, picks a format through
 * the shared params or the document's own format code, saves, and then checks the folder, the
 * recorded alerts and the document's record. The supplied writers receive a name to fill and
 * report the file they wrote, so a test can see what was asked of them and make them fail at a
 * chosen point. Registrations are global to the program, so the fixture undoes them after a test.
 */
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>

#include "Backend/Formats/Document/EditorNotifications.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/Save/ExternalDialogTestSupport.h"
#include "Backend/Formats/Save/SaveDialogs.h"
#include "Backend/Formats/Save/SaveTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveEntryPoints.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"
#include "Platform/AppKit/Workspace.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using testsupport::ContextPtr;

// Indexes into the table of save formats. They pick a row both when a writer is registered and
// when a save as reads its format from lastSaveFileTypeIndex.
constexpr SInt16 kTIFFIndex = 3, kBMPIndex = 9, kJPEGIndex = 11, kPNGIndex = 26, kASCIIIndex = 35, kWebPIndex = 85, kJPSIndex = 88;

// A file that can't be opened gives an empty string instead of an error, so a comparison with the
// expected bytes fails plainly when the file is missing.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// The pixels a test writer stores: width, height, then the image's rows.
std::string serialise(CGContextRef image, SInt64 width, SInt64 height) {
  // The size goes in front of the pixels so that images of different shape but equal bytes don't
  // compare equal: a 2 by 2 image starts with "2x2:".
  std::string out = std::to_string(width) + "x" + std::to_string(height) + ":";
  const auto* data = static_cast<const char*>(CGBitmapContextGetData(image));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
  // Bytes of a row that hold pixels. A row in memory may be longer than this, and its padding has
  // no defined content, so only this part is stored: 3 pixels of 32 bits give 12 bytes, 3 grey
  // pixels of 8 bits give 3.
  const std::size_t used = std::size_t(width) * CGBitmapContextGetBitsPerPixel(image) / 8;
  for (SInt64 y = 0; y < height; ++y) out.append(data + std::size_t(y) * rowBytes, used);
  return out;
}

// The shared ground of the save tests: a folder of its own for each test, an alert hook that
// records the message and answers from a field, and helpers that save, list the folder and look
// into resource forks. The recording vectors start empty in each test, because the test framework
// builds a new fixture object for each one; a test that loops over cases has to clear them itself.
class SaveRoutineTest : public testsupport::CoreFixture {
 protected:
  // The base fixture goes first, since the lines below already use its defaults. The ASSERT checks
  // leave this method at once when the folder can't be made, so nothing after them works on an
  // empty path.
  void SetUp() override {
    CoreFixture::SetUp();
    // mkdtemp overwrites the six X characters with the unique part, so the pattern has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/od_save_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folderPath = pattern;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(folderPath.c_str()), &folder, nullptr), noErr);
    defaults->setBool(true, "ODSaveShowNotes");
    // A known quality in the stored options. Tests that look at the JPEG quality store another
    // value over it, so 90 turning up there would show that their value was not read.
    defaults->setInteger(90, "ODSaveOptionJPEGQuality");
    HostServices host;
    // The hook stands in for the user. It keeps the message and returns the answer field at the
    // time of the question, so a test can change the reply between two saves. With BMP and JPEG
    // prompts, 0 goes on and 1 stops the save.
    host.alert = [this](const HostAlert& a) {
      alerts.push_back(a.message);
      return answer;
    };
    host.log = [](const std::string&) {};
    installHostServices(host);
  }
  void TearDown() override {
    // Observers and writers may hold references to locals of a test or to this fixture. They have
    // to go before those objects do, or a later test would call into dead memory.
    setPlacementObserver(nullptr);
    // Takes out the writers that tests put over these rows; the next line then registers the built
    // ones again, so the following test starts from the normal table.
    for (SInt16 i : {kTIFFIndex, kBMPIndex, kJPEGIndex, kPNGIndex, kASCIIIndex, kJPSIndex, SInt16(54), SInt16(83)}) registerSaveWriter(i, nullptr);
    registerBuiltSaveWriters();
    setPageReopener(nullptr);
    // Tests lock files and may leave them so when an assertion ends them early. Write permission
    // is given back to the folder and to what lies in it before the whole tree is removed.
    fs::permissions(folderPath, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& e : fs::directory_iterator(folderPath))
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(folderPath);
    CoreFixture::TearDown();
  }

  /// A writer that stores the pixels it gets, or fails after writing part of a file.
  void registerRecordingWriter(SInt16 index, bool fail = false) {
    // The writer lambda keeps a copy of the fail flag and a pointer to this fixture. It writes
    // under call.name, which during a save is the name of the temporary and not the name the user
    // chose.
    registerSaveWriter(index, [this, fail](const SaveWriterCall& call, FSRef* written) {
      const std::string path = folderPath + "/" + call.name;
      std::ofstream(path, std::ios::binary)
          << (fail ? std::string("partial") : serialise(call.image, call.width, call.height));
      // Recorded before the failure is returned, so writes counts failing calls as well. An empty
      // writes vector therefore proves that no recording writer was reached at all.
      writes.push_back({call.width, call.height});
      // The quality stands as the call delivered it, with -1 for a call that came without
      // preferences. Formats other than JPEG record an entry too, which keeps qualities in step
      // with writes.
      qualities.push_back(call.savePrefs ? call.savePrefs->JPEGQualitaet : -1);
      if (fail)
        return false;
      // A writer has to name the file it wrote as well as return true. The path is resolved here,
      // after the stream has been closed, so a file that couldn't be created turns into a failed
      // write.
      return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), written, nullptr) == noErr;
    });
  }

  // A save as of the whole document without a Unicode name, so the plain name is the final one.
  // The format index is not an argument of saveImageDocument: it travels through
  // params->lastSaveFileTypeIndex and must be set before the call.
  bool saveAs(testsupport::Doc& d, SInt16 index, const std::string& name, SInt32 reportMode = 0) {
    params->lastSaveFileTypeIndex = index;
    return saveImageDocument(context, d.get(), name, nullptr, nullptr, nullptr, folder, true, false, false, false,
                             reportMode, true, context->savePrefsPtr(), defaults.get());
  }

  // Sorted, because a directory is listed in no particular order and the tests compare against
  // fixed lists. Hidden entries are included, so a leftover temporary or a "._" companion makes
  // such a comparison fail.
  std::vector<std::string> folderNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folderPath)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  FSRef ref(const std::string& name) const {
    FSRef r{};
    FSRefFromPOSIXPathUnchecked(folderPath + "/" + name, &r);
    return r;
  }

  /// Adds resources to a file's resource fork (its "._" companion).
  void addResources(const std::string& name, const std::vector<ResourceToWrite>& resources) {
    // An ASSERT that fails in here ends this helper and not the test that called it. The test then
    // goes on with the resources missing, and its own checks fail after the first message.
    const FSRef file = ref(name);
    ResourceMapFile* fork = nullptr;
    ASSERT_EQ(openResourceMapFile(&file, fsRdWrPerm, &fork), noErr);
    for (const ResourceToWrite& r : resources)
      ASSERT_EQ(addResourceToMapFile(fork, r.type, r.id, r.name, r.data.data(), r.data.size()), noErr);
    ASSERT_EQ(closeResourceMapFile(&fork), noErr);
  }

  /// A resource's bytes as text; "-" when the file has no such resource.
  std::string resourceText(const std::string& name, OSType type, SInt16 id) {
    // A fork that can't be opened and a fork without the resource give the same "-". Tests rely on
    // that, since a file stripped of its resources may have no companion file left to open.
    const FSRef file = ref(name);
    test::ForkReader fork;
    if (fork.open(&file) != noErr) return "-";
    const ResourceToWrite* r = fork.find(type, id);
    return r ? std::string(r->data.begin(), r->data.end()) : "-";
  }

  /// True when no temporary of a save is left in the folder.
  bool noTemporariesLeft() const {
    // Two kinds of leftovers count: a name with ".tmp" anywhere in it and a name that begins with
    // ".odsave", the prefix of the file a save hands to its writer.
    for (const auto& n : folderNames())
      if (n.find(".tmp") != std::string::npos || n.rfind(".odsave", 0) == 0) return false;
    return true;
  }

  std::string folderPath;
  // The same folder as folderPath in the form the save routine takes; both have to point to one
  // place, because the writers build their paths from the string.
  FSRef folder{};
  std::vector<std::string> alerts;
  // The reply to the next question; a test that sets it keeps it for its later saves as well.
  int answer = 0;
  // Width and height of each call in the order the writers were called, which is also how the
  // order of tiles is checked.
  std::vector<std::pair<SInt64, SInt64>> writes;
  std::vector<SInt64> qualities;  // the JPEG quality each write was handed
};

// Checks the table beneath the save routine: what dispatch answers for rows without a writer,
// which indexes accept a new one, and which file type a row stands for. Index 40 refuses a writer
// while 83 accepts one, so a refusal depends on the row and not just on a writer being absent.
TEST_F(SaveRoutineTest, WriterTableDeclinesWhatIsNotBuiltAndRecordsWhatWasWritten) {
  // Indexes without a writer, and writers not part of this build, decline.
  for (SInt16 index : {SInt16(24), SInt16(40), SInt16(83), SInt16(90), SInt16(200)}) {
    SaveWriterCall call;
    call.saveIndex = index;
    FSRef written{};
    EXPECT_FALSE(dispatchSaveWriter(call, &written)) << index;
  }
  EXPECT_TRUE(hasSaveWriter(1) && hasSaveWriter(55) && hasSaveWriter(kPNGIndex));
  EXPECT_FALSE(registerSaveWriter(40, [](const SaveWriterCall&, FSRef*) { return true; }));
  EXPECT_TRUE(registerSaveWriter(83, [](const SaveWriterCall&, FSRef*) { return true; }));
  EXPECT_TRUE(hasSaveWriter(83));
  EXPECT_EQ(savedFileTypeOfIndex(78, 32), FOUR_CHAR_CODE("ICO "));
  EXPECT_EQ(savedFileTypeOfIndex(kPNGIndex, 32), FOUR_CHAR_CODE("PNGf"));
  ASSERT_NE(saveWriterRow(27), nullptr);
  EXPECT_STREQ(saveWriterRow(27)->formatText, "");
  EXPECT_EQ(saveWriterRow(44)->formatText, nullptr);
}

// Every format of the table that names a writer can be written: a format the menus and
// the workflow actions offer must never fail for want of its writer.
TEST_F(SaveRoutineTest, EveryRowThatNamesAWriterHasOne) {
  // Registers the built writers first, so the result doesn't depend on which tests ran before.
  registerBuiltSaveWriters();
  int rows = 0;
  // Walks past the end of the table on purpose: an index with no row gives null and is skipped, as
  // is a row that names no writer.
  for (int index = 0; index < 256; ++index) {
    const SaveWriterRow* row = saveWriterRow(SInt16(index));
    if (!row || !row->writer) continue;
    ++rows;
    EXPECT_TRUE(hasSaveWriter(SInt16(index))) << index << " " << (row->formatText ? row->formatText : "");
  }
  // Without a lower bound the loop would also pass if the table came back empty or its rows named
  // no writers.
  EXPECT_GT(rows, 80);
}

// Which questions a save asks, and what the answer does to the file. It runs in four steps: the
// JPEG options dialog, the quality that reaches the writer after it, grey images with alpha, and
// last the table of depth and alpha cases. The dialog is switched off before the last two, so the
// only questions left there are alerts.
TEST_F(SaveRoutineTest, PromptMatrix) {
  struct Case {
    bool wide;          // 16 bits per channel
    bool alpha;         // a transparent pixel in the alpha context
    SInt16 index;
    SInt32 reportMode;
    int answer;
    std::string prompt; // the start of the expected alert, empty for none
    bool saved;
    bool toldWhy = false;  // a failure the user is told about after the prompt
  };
  // Each row gives an image, a format, a report mode and an answer. Rows that differ in one value
  // belong together: BMP from 16 bits is saved on answer 0, not saved on answer 1, and saved
  // without a question in report mode 1. For the alpha question of JPEG, answers 0 and 2 both lead
  // to a written file.
  const Case cases[] = {
      {true, false, kPNGIndex, 0, 0, "", true},
      {true, false, kTIFFIndex, 0, 0, "", true},
      {true, false, kJPEGIndex, 0, 0, "", true},
      {true, false, kASCIIIndex, 0, 0, "", true},
      {true, false, kJPSIndex, 0, 0, "", true},
      // BMP asks before reducing the depth; a batch reduces without asking.
      {true, false, kBMPIndex, 0, 0, "The image uses 16 bits", true},
      {true, false, kBMPIndex, 0, 1, "The image uses 16 bits", false},
      {true, false, kBMPIndex, 1, 0, "", true},
      {false, true, kJPEGIndex, 0, 0, "The image contains an alpha channel. However, the selected file format does not "
                                "support an alpha channel.", true},
      {false, true, kJPEGIndex, 0, 1, "The image contains an alpha channel.", false},
      {false, true, kJPEGIndex, 0, 2, "The image contains an alpha channel.", true},
      {false, true, kJPEGIndex, 1, 0, "", true},
      {false, true, kPNGIndex, 0, 0, "", true},
      {false, true, kBMPIndex, 0, 0, "", true},
      {false, true, kWebPIndex, 0, 0, "", true},  // WebP keeps the alpha
      {false, true, kWebPIndex, 1, 0, "", true},
      {false, false, kJPEGIndex, 0, 0, "", true},  // a fully opaque alpha channel asks nothing
  };
  // The JPEG options are a question too when an interface can show them: declined, the
  // save stops. Without an interface the stored options apply and the save goes on.
  struct OptionsCase {
    // The four columns show that the save stops in one case alone: it should ask, a dialog is
    // there, and the dialog is declined. With ask set and no dialog the file is written all the
    // same.
    bool ask;
    bool dialog;
    bool confirmed;
    bool saved;
  } optionCases[] = {
      {false, false, false, true}, {true, true, false, false}, {true, true, true, true}, {true, false, false, true}};
  test::ScopedDialogImplementer dialogs(kODBExternalDialogExportId);
  for (const OptionsCase& c : optionCases) {
    registerRecordingWriter(kJPEGIndex);
    defaults->setBool(c.ask, "ODJPEGAskBeforeSavingStandard");
    // Cleared in each round, since a dialog left from the round before would turn the case without
    // one into a case with one.
    dialogs->showFormatOptionDialog = nullptr;
    if (c.dialog)
      dialogs->showFormatOptionDialog = [&c](const std::shared_ptr<ODImageDocumentData>&, SInt32, bool, bool) {
        return c.confirmed;
      };
    auto d = newDocument(testsupport::filledContext(2, 2, 32, false, 0));
    EXPECT_EQ(saveAs(d, kJPEGIndex, "options.jpg"), c.saved) << c.ask << c.dialog << c.confirmed;
  }
  // The save writes what the dialog stored on OK, not the options taken before it opened.
  defaults->setBool(true, "ODJPEGAskBeforeSavingStandard");
  // Stores 75 before the save, and the dialog changes it to 50 while the save is running. The
  // writer must be handed 50; 75 would mean that the options were read before the question was
  // answered.
  defaults->setInteger(75, "ODSaveOptionJPEGQuality");
  dialogs->showFormatOptionDialog = [this](const std::shared_ptr<ODImageDocumentData>&, SInt32, bool, bool) {
    defaults->setInteger(50, "ODSaveOptionJPEGQuality");
    return true;
  };
  {
    registerRecordingWriter(kJPEGIndex);
    // The option cases above have recorded qualities of their own, and the comparison below
    // expects exactly one entry.
    qualities.clear();
    auto d = newDocument(testsupport::filledContext(2, 2, 32, false, 0));
    EXPECT_TRUE(saveAs(d, kJPEGIndex, "chosen.jpg"));
    EXPECT_EQ(qualities, (std::vector<SInt64>{50}));
  }
  // The matrix below contains JPEG rows that expect no question, so both the dialog and the
  // preference that calls for it are taken back.
  dialogs->showFormatOptionDialog = nullptr;
  defaults->setBool(false, "ODJPEGAskBeforeSavingStandard");
  // A grey image with alpha: PNG and TIFF keep it, BMP asks to leave the alpha out.
  for (SInt16 index : {kPNGIndex, kTIFFIndex, kBMPIndex}) {
    registerRecordingWriter(index);
    alerts.clear();
    ContextPtr image(ODQCreateGrayBitmapContext(3, 2, 8));
    ContextPtr alpha(ODQCreateGrayBitmapContext(3, 2, 8));
    // One sample other than zero is enough to make the alpha channel count as used. The image has
    // a single grey channel, which is what sets this apart from the colour rows further down,
    // where BMP takes the alpha without a question.
    static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha.get()))[0] = 200;
    auto d = newDocument(image, alpha);
    EXPECT_TRUE(saveAs(d, index, "grey" + std::to_string(index)));
    // The default answer 0 lets the BMP save go on, so the file is written in all three formats
    // and only the number of alerts differs.
    EXPECT_EQ(alerts.size(), index == kBMPIndex ? 1u : 0u);
    if (!alerts.empty()) {
      EXPECT_NE(alerts[0].find("in grayscale mode"), std::string::npos);
    }
  }
  for (const Case& c : cases) {
    // Registered again in each round, because the steps before this left their own set of writers
    // in place. With recording writers in these rows, the result depends on the questions and not
    // on any real encoder.
    for (SInt16 i : {kTIFFIndex, kBMPIndex, kJPEGIndex, kPNGIndex, kASCIIIndex, kJPSIndex, kWebPIndex})
      registerRecordingWriter(i);
    alerts.clear();
    answer = c.answer;
    ContextPtr image(c.wide ? ODQCreateRGB16BitmapContext(3, 2, false) : ODQCreateXRGBBitmapContext(3, 2));
    // The alpha context follows the depth of the image, 16 bits with 16 and 8 with 8.
    ContextPtr alpha(ODQCreateGrayBitmapContext(3, 2, c.wide ? 16 : 8));
    // Zero stands for opaque here, so writing 255 into the first sample makes the first pixel
    // transparent, and writing 0 gives the case of an alpha channel that is present but asks
    // nothing.
    static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha.get()))[0] = c.alpha ? 255 : 0;
    auto d = newDocument(image, alpha);
    // The distance from the start of the array is the row number, so the third row writes
    // "m2.out". A name for each row keeps the check for the file's existence from finding the file
    // of another row.
    const std::string name = "m" + std::to_string(&c - cases) + ".out";
    EXPECT_EQ(saveAs(d, c.index, name, c.reportMode), c.saved) << name;
    if (c.prompt.empty()) {
      EXPECT_TRUE(alerts.empty()) << name;
    } else {
      ASSERT_EQ(alerts.size(), c.toldWhy ? 2u : 1u) << name;
      // A search backwards from position 0 can match only at the start, so this compares the
      // beginning of the alert and lets its remaining text vary.
      EXPECT_EQ(alerts[0].rfind(c.prompt, 0), 0u) << name << ": " << alerts[0];
    }
    EXPECT_EQ(fs::exists(folderPath + "/" + name), c.saved) << name;
    // A format that keeps alpha gets it: nothing is flattened first.
    if (c.index == kWebPIndex) {
      EXPECT_TRUE(getCurrentAlphaContext(d.get())) << name;
    }
    if (c.wide && c.index == kBMPIndex && c.saved) {  // reduced to 8 bits per channel first
      // The reduction shows in the document itself and not just in the file: after the save its
      // image context has 32 bits per pixel where it had 16 per channel.
      EXPECT_EQ(CGBitmapContextGetBitsPerPixel(getCurrentImageContext(d.get())), 32u) << name;
    }
  }
}

// A document of four pages is saved in a format that holds one. Report mode 0 gives a file for
// each page, report mode 1 a single file with the page on show. The fill bytes tell the pages
// apart: the reopener fills page k, counted from 0, with 0x10 + k, while the page in memory is
// filled with 0x77.
TEST_F(SaveRoutineTest, MultiPageDocumentExportsOneFilePerPageAndShowsItsPageAgain) {
  registerRecordingWriter(kBMPIndex);
  std::ofstream(folderPath + "/source.tif") << "pages";
  // Every page comes from the source, also after the first file written has become
  // the document's file (it holds one page: reading "page 3" of it gave page 1 again).
  std::vector<std::string> readFrom;
  setPageReopener([&](ODBContextManager* c, const FSRef& file, SInt32 page, SInt32) {
    // Notes the file each page was asked from, which is how the test sees that the document's file
    // reference did not move to an exported page during the run.
    readFrom.push_back(fs::path(POSIXPathOfFSRef(&file)).filename().string());
    auto doc = ODDocumentData::create(c);
    setDocFileURL(doc.get(), POSIXPathOfFSRef(&file));
    doc->bildPtr()->SpecGueltig = 1;
    ContextPtr img(ODQCreateXRGBBitmapContext(2, 2));
    std::memset(CGBitmapContextGetData(img.get()), 0x10 + page, ODQGetBitmapContextDataSize(img.get()));
    getLayerList(doc.get())->front()->setImageContext(img.get());
    setImageDimensions(doc.get(), 2, 2);
    doc->bildPtr()->BitsProPixel = 32;
    return doc;
  });
  for (SInt32 reportMode : {0, 1}) {
    readFrom.clear();
    for (const auto& n : folderNames())
      if (n != "source.tif") fs::remove(folderPath + "/" + n);
    ContextPtr image(ODQCreateXRGBBitmapContext(2, 2));
    std::memset(CGBitmapContextGetData(image.get()), 0x77, ODQGetBitmapContextDataSize(image.get()));
    auto d = newDocument(image);
    d.rec()->Seiten = 4;
    // Pages are counted from 0 in the record and from 1 in the file names, so the page on show
    // here ends up in "pic 00002.bmp".
    d.rec()->AktSeite = 1;
    d.rec()->Geaendert = 1;  // the shown page has unsaved edits
    setDocFileURL(d.get(), folderPath + "/source.tif");
    ASSERT_TRUE(saveAs(d, kBMPIndex, "pic.bmp", reportMode));
    if (reportMode == 1) {
      EXPECT_EQ(folderNames(), (std::vector<std::string>{"pic.bmp", "source.tif"}));
      continue;
    }
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"pic 00001.bmp", "pic 00002.bmp", "pic 00003.bmp",
                                                       "pic 00004.bmp", "source.tif"}));
    // Four files but three reads: the page on show is written from memory, since reading it again
    // would lose its unsaved edits.
    EXPECT_EQ(readFrom, std::vector<std::string>(3, "source.tif"));
    // Eight equal bytes are one row of the 2 by 2 image at 4 bytes a pixel. Finding 0x77 here
    // shows that the second file has the edited page, and not the 0x11 that the reopener would
    // have supplied.
    const std::string page2 = readFile(folderPath + "/pic 00002.bmp");
    EXPECT_NE(page2.find(std::string(8, '\x77')), std::string::npos);
    EXPECT_NE(readFile(folderPath + "/pic 00001.bmp").find(std::string(8, '\x10')), std::string::npos);
    EXPECT_NE(readFile(folderPath + "/pic 00004.bmp").find(std::string(8, '\x13')), std::string::npos);
    // The page shown before is shown again, with its edits, from the file that holds
    // the pages.
    EXPECT_EQ(fs::path(d.get()->fileURL()).filename(), "source.tif");
    EXPECT_EQ(d.rec()->AktSeite, 1);
    // Byte 1 and not byte 0, because the first byte of an xRGB pixel carries no colour.
    EXPECT_EQ(static_cast<std::uint8_t*>(CGBitmapContextGetData(getCurrentImageContext(d.get())))[1], 0x77);
  }
}

// A page the reader could only fill in part ends a run of one file a page: nothing of the
// run is left, and the page is named.
TEST_F(SaveRoutineTest, APageNotReadWholeEndsTheFilesOfAPageRun) {
  // The reopener still returns a whole document for the bad page and only reports the data as
  // incomplete. The run therefore has to take notice of the report; looking for a null result
  // would not end it.
  registerRecordingWriter(kBMPIndex);
  std::ofstream(folderPath + "/source.tif") << "pages";
  setPageReopener([&](ODBContextManager* c, const FSRef& file, SInt32 page, SInt32) {
    auto doc = ODDocumentData::create(c);
    setDocFileURL(doc.get(), POSIXPathOfFSRef(&file));
    doc->bildPtr()->SpecGueltig = 1;
    ContextPtr img(ODQCreateXRGBBitmapContext(2, 2));
    getLayerList(doc.get())->front()->setImageContext(img.get());
    setImageDimensions(doc.get(), 2, 2);
    doc->bildPtr()->BitsProPixel = 32;
    // Page 2 counted from 0, which the message to the user calls page 3.
    if (page == 2) reportIncompleteImageData("source.tif");
    return doc;
  });
  ContextPtr image(ODQCreateXRGBBitmapContext(2, 2));
  auto d = newDocument(image);
  d.rec()->Seiten = 4;
  d.rec()->AktSeite = 0;
  setDocFileURL(d.get(), folderPath + "/source.tif");
  alerts.clear();
  EXPECT_FALSE(saveAs(d, kBMPIndex, "pic.bmp", 0));
  EXPECT_EQ(folderNames(), std::vector<std::string>{"source.tif"});
  // Looks through all alerts, since the one that names the page need not be the first or the only
  // one.
  bool named = false;
  for (const std::string& a : alerts) named = named || a.find("page 3 of the file") != std::string::npos;
  EXPECT_TRUE(named) << (alerts.empty() ? std::string("no report") : alerts.front());
}

// Covers both ways to describe a tile grid: by tile size, through a real save, and by the number
// of tiles, through computeSaveTileGrid alone. Sizes round up, so the tiles in the last column and
// row are smaller when the image doesn't divide evenly.
TEST_F(SaveRoutineTest, SegmentsCutTheImageIntoTilesFromTheTopLeft) {
  registerRecordingWriter(kPNGIndex);
  // With tiles of 4 by 4, an image of 10 by 7 needs 3 across and 2 down. The last column is 10 - 8
  // = 2 wide and the last row 7 - 4 = 3 high.
  params->segmentsWidth = 4;
  params->segmentsHeight = 4;
  context->setSplit(1);
  ContextPtr image(ODQCreateXRGBBitmapContext(10, 7));
  auto d = newDocument(image);
  ASSERT_TRUE(saveAs(d, kPNGIndex, "t.png"));
  // The first number in a name is the column and the second the row. This list is sorted by name
  // and so runs down the columns.
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"t-01-01.png", "t-01-02.png", "t-02-01.png", "t-02-02.png",
                                                     "t-03-01.png", "t-03-02.png"}));
  // The order of the calls, which runs along a row before it goes down to the next: widths 4, 4, 2
  // at height 4, then the same widths at height 3.
  const std::vector<std::pair<SInt64, SInt64>> sizes{{4, 4}, {4, 4}, {2, 4}, {4, 3}, {4, 3}, {2, 3}};
  EXPECT_EQ(writes, sizes);
  // Ends segment mode, which lives in the shared context and would otherwise apply to any later
  // save through it.
  context->setSplit(0);

  struct Case {
    SInt64 width, height, byWidth, byHeight;
    SaveTileGrid expected;
  };
  params->segmentsWidthPresentation = 1;
  // A width of 10 in 3 tiles gives 4 each, rounded up, and a height of 7 in 2 gives 4. The second
  // case is higher than wide and swaps the two counts: 3 by 2 becomes 2 across and 3 down, so 7 /
  // 2 and 10 / 3 both round up to 4.
  const Case counted[] = {{10, 7, 3, 2, {4, 4, 3, 2}}, {7, 10, 3, 2, {4, 4, 2, 3}}, {9, 4, 3, 1, {3, 4, 3, 1}}};
  for (const Case& c : counted) {
    params->segmentsNumberByWidth = c.byWidth;
    params->segmentsNumberByHeight = c.byHeight;
    const SaveTileGrid g = computeSaveTileGrid(context, c.width, c.height);
    EXPECT_EQ(g.tileWidth, c.expected.tileWidth);
    EXPECT_EQ(g.tileHeight, c.expected.tileHeight);
    EXPECT_EQ(g.across, c.expected.across);
    EXPECT_EQ(g.down, c.expected.down);
  }
}

// Runs the same plain save with a writer that fails and one that works, and expects file, changed
// mark and observers to agree on the outcome. The two parts after the loop check that false also
// comes back for a row whose writer fails and for one that has no writer.
TEST_F(SaveRoutineTest, FailedSaveKeepsTheOldFileAndTheChangedMark) {
  const std::string target = folderPath + "/a.png";
  for (bool fail : {true, false}) {
    registerRecordingWriter(kPNGIndex, fail);
    std::ofstream(target, std::ios::binary) << "old";
    // A mode that a new file would not usually get. Finding it again after the successful save
    // shows that the replacing file took over the permissions of the old one.
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    ContextPtr image(ODQCreateXRGBBitmapContext(2, 2));
    auto d = newDocument(image);
    setDocFileURL(d.get(), target);
    d.rec()->SpecGueltig = 1;
    // A plain save has no index chosen by the user; the format code in the document's record leads
    // it to the PNG writer.
    d.rec()->Format = FOUR_CHAR_CODE("PNGf");
    d.rec()->Geaendert = 1;
    HFSUniStr255 uni{};
    HFSNameFromUTF8("a.png", &uni);
    // The image's observers hear of the new file length after a save that wrote.
    struct Watcher : ODImageDocumentData {
      // Collects the keys of the change messages, so that the test can count how often the file
      // length was announced: once after a write, not at all after a failure.
      std::vector<std::string> told;
      ODUndoManaging* undoManager() override { return nullptr; }
      void didChangeValueForKey(const std::string& key) override { told.push_back(key); }
    };
    const auto watcher = std::make_shared<Watcher>();
    d.get()->setImageDataBackRef(watcher);
    EXPECT_EQ(writeDocumentThroughBridge(context, d.get(), "a.png", false, false, false, folder, uni, false), !fail);
    EXPECT_EQ(std::count(watcher->told.begin(), watcher->told.end(), "fileLength"), fail ? 0 : 1);
    EXPECT_EQ(d.rec()->Geaendert, fail ? 1 : 0);
    // Compares two truths in one line: the old bytes are there exactly when the writer failed. The
    // failing writer leaves "partial" behind, which must not show up under this name.
    EXPECT_EQ(readFile(target) == "old", fail);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"a.png"});  // no temporary left behind
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  // The icon sets answer their real result, not a success by default.
  for (bool writerWorks : {false, true}) {
    // The writer refers to the loop variable, so the same row answers with failure first and
    // success after. The result of the save has to follow it both times.
    registerSaveWriter(83, [&](const SaveWriterCall& call, FSRef* written) {
      if (!writerWorks) return false;
      const std::string path = folderPath + "/" + call.name;
      std::ofstream(path) << "set";
      return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), written, nullptr) == noErr;
    });
    auto d = newDocument(testsupport::filledContext(2, 2, 32, false, 0));
    EXPECT_EQ(saveAs(d, 83, "icons"), writerWorks);
  }
  // Removed before the last part, so that the folder holds no icon file when the row without a
  // writer is tried.
  fs::remove(folderPath + "/icons");
  // A format without a writer (index 40) is no success either.
  params->lastSaveFileTypeIndex = 40;
  ContextPtr image(ODQCreateXRGBBitmapContext(2, 2));
  auto d = newDocument(image);
  d.rec()->Geaendert = 1;
  EXPECT_FALSE(writeDocumentThroughBridge(context, d.get(), "w.wand", true, false, false, folder, HFSUniStr255{},
                                          false));
  EXPECT_EQ(d.rec()->Geaendert, 1);
}

// The last argument of the call marks an autosave. It picks a format that keeps the depth of the
// image, PNG for 8 bits per channel and TIFF for 16, although JPEG is the format chosen last.
TEST_F(SaveRoutineTest, AutosaveUnderANewNameKeepsTheDepthAndRestoresTheChoices) {
  struct Case {
    bool wide;
    SInt16 expectedIndex;
  };
  for (const Case& c : {Case{false, kPNGIndex}, Case{true, kTIFFIndex}}) {
    std::vector<SInt16> used;
    for (SInt16 i : {kTIFFIndex, kPNGIndex})
      registerSaveWriter(i, [&used, this](const SaveWriterCall& call, FSRef* written) {
        // Records the index the call really carried. The check afterwards compares the whole list,
        // so a second write or a detour through another format would show as well.
        used.push_back(call.saveIndex);
        std::ofstream(folderPath + "/" + call.name) << "x";
        return FSPathMakeRef(reinterpret_cast<const UInt8*>((folderPath + "/" + call.name).c_str()), written,
                             nullptr) == noErr;
      });
    params->lastSaveFileTypeIndex = kJPEGIndex;
    defaults->setInteger(70, "ODSaveOptionJPEGQuality");
    ContextPtr image(c.wide ? ODQCreateRGB16BitmapContext(2, 2, false) : ODQCreateXRGBBitmapContext(2, 2));
    auto d = newDocument(image);
    HFSUniStr255 uni{};
    HFSNameFromUTF8("auto", &uni);
    EXPECT_TRUE(writeDocumentThroughBridge(context, d.get(), "auto", true, false, false, folder, uni, true));
    EXPECT_EQ(used, std::vector<SInt16>{c.expectedIndex});
    // The autosave works through the same shared settings as a save by the user, so both the
    // chosen format and the stored quality have to read as before once it is over.
    EXPECT_EQ(params->lastSaveFileTypeIndex, kJPEGIndex);
    EXPECT_EQ(defaults->integerForKey("ODSaveOptionJPEGQuality"), 70);
  }
}

// A file without write permission could still be replaced by a rename, because a rename asks for
// rights on the folder and not on the file. The save has to look at the mode of the target itself,
// and it does so in both report modes, for a plain save and for a save as.
TEST_F(SaveRoutineTest, LockedTargetIsNeverOverwritten) {
  registerRecordingWriter(kPNGIndex);
  const std::string target = folderPath + "/locked.png";
  for (SInt32 reportMode : {0, 1}) {
    std::ofstream(target, std::ios::binary) << "mine";
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    ContextPtr image(ODQCreateXRGBBitmapContext(2, 2));
    auto d = newDocument(image);
    d.rec()->Format = FOUR_CHAR_CODE("PNGf");
    EXPECT_FALSE(saveImageDocument(context, d.get(), "locked.png", nullptr, nullptr, nullptr, folder, false, false,
                                   false, false, reportMode, true, context->savePrefsPtr(), defaults.get()));
    EXPECT_EQ(readFile(target), "mine");
    // The refusal must also leave the mode alone: making the file writable first and failing later
    // would remove the user's lock.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
    // Save as onto the locked file is refused the same way.
    EXPECT_FALSE(saveAs(d, kPNGIndex, "locked.png", reportMode));
    EXPECT_EQ(readFile(target), "mine");
    // Unlocked again so that the next round can open the file and put "mine" into it.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
  }
}

// A document another program handed over for editing tells it of each save: kind 1 after
// a save, kind 2 with the new location after Save As; a copy, the selection alone, a
// failed save or a document without a sender tell nothing.
TEST_F(SaveRoutineTest, EditorNotificationsFollowTheSaves) {
  // One message as the sink received it. The fields are compared one by one below, so they hold
  // copies of the strings.
  struct Sent {
    SInt16 kind;
    OSType event;
    std::string file, newFile;
    OSType sender;
  };
  std::vector<Sent> sent;
  setEditorNotificationSink([&](SInt16 kind, OSType event, const std::string& file, const std::string& newFile,
                                OSType sender) {
    sent.push_back({kind, event, file, newFile, sender});
    return OSErr(0);
  });
  registerRecordingWriter(kPNGIndex);
  ContextPtr image(ODQCreateXRGBBitmapContext(2, 2));
  auto d = newDocument(image);
  d.rec()->Format = FOUR_CHAR_CODE("PNGf");
  std::ofstream(folderPath + "/edited.png", std::ios::binary) << "old";
  // The reference and the path name the same file. The messages below carry this location as the
  // old one, even when the document has been saved elsewhere.
  d.rec()->originalRef = ref("edited.png");
  d.get()->setFileURL(folderPath + "/edited.png");
  d.rec()->Sender = FOUR_CHAR_CODE("ED01");
  // The wrapper leaves the three flags open that decide whether a message is due. Report mode 1
  // keeps questions out of it, and the format index is set again before each call.
  const auto save = [&](const std::string& name, bool saveAs, bool onlySelection, bool saveCopy) {
    params->lastSaveFileTypeIndex = kPNGIndex;
    return saveImageDocument(context, d.get(), name, nullptr, nullptr, nullptr, folder, saveAs, false, onlySelection,
                             saveCopy, 1, true, context->savePrefsPtr(), defaults.get());
  };
  // The location travels as a file URL, so characters such as blanks are percent-encoded. The
  // expected value is built with the same function.
  const std::string uri = "file://" + percentEncode(folderPath + "/edited.png");
  ASSERT_TRUE(save("edited.png", false, false, false));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, 1);
  EXPECT_EQ(sent[0].event, FOUR_CHAR_CODE("FMod"));
  EXPECT_EQ(sent[0].file, uri);
  EXPECT_EQ(sent[0].newFile, "");
  EXPECT_EQ(sent[0].sender, FOUR_CHAR_CODE("ED01"));
  ASSERT_TRUE(save("copy.png", true, false, true));
  // Neither the copy nor the part of the image becomes the document's file, so the count stays at
  // one after two successful saves.
  ASSERT_TRUE(save("part.png", true, true, false));
  EXPECT_EQ(sent.size(), 1u);
  // This save does move the document: the message carries both the old location and the new one,
  // under kind 2.
  ASSERT_TRUE(save("moved.png", true, false, false));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].kind, 2);
  EXPECT_EQ(sent[1].file, uri);
  EXPECT_EQ(sent[1].newFile, "file://" + percentEncode(folderPath + "/moved.png"));
  // With a blank sender there is no program to tell, so a save that would otherwise send kind 1
  // leaves the count at two.
  d.rec()->Sender = kBlankFourCharCode;
  ASSERT_TRUE(save("moved.png", false, false, false));
  EXPECT_EQ(sent.size(), 2u);
  // The sink refers to the local vector and has to be removed before the test ends. The next line
  // then shows what a caller gets with no sink in place: an error code, where the sink above had
  // answered 0.
  setEditorNotificationSink(nullptr);
  EXPECT_EQ(sendEditorNotification(1, &d.rec()->originalRef, nullptr, FOUR_CHAR_CODE("ED01")), -1708);

  // A registered file gives its sender code to the next open alone.
  registerEditorFile(folderPath + "/./edited.png", FOUR_CHAR_CODE("ED02"));
  // Asking for another file must not use up the entry. The path was registered with a "/./" in it
  // and is found without, so paths are compared in a tidied form; taking the code removes it, and
  // the second request gets the blank one.
  EXPECT_EQ(takeEditorSenderForFile(folderPath + "/other.png"), kBlankFourCharCode);
  EXPECT_EQ(takeEditorSenderForFile(folderPath + "/edited.png"), FOUR_CHAR_CODE("ED02"));
  EXPECT_EQ(takeEditorSenderForFile(folderPath + "/edited.png"), kBlankFourCharCode);
}

/// The colour bytes (R, G, B of xRGB) of a context, row by row.
std::string colourBytes(CGContextRef c) {
  // Leaves out the first byte of each 4-byte pixel, whose content means nothing and may change on
  // the way through a file. Rows are reached by their full length in memory, so padding doesn't
  // enter the result either.
  std::string out;
  const auto* base = static_cast<const char*>(CGBitmapContextGetData(c));
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
    for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x)
      out.append(base + y * CGBitmapContextGetBytesPerRow(c) + x * 4 + 1, 3);
  return out;
}

// Uses the built PNG writer and the real reader, so the pixels make the whole way to the disk and
// back, twice: once as a save as of a new document, once as a plain save of the reopened one over
// its own file.
TEST_F(SaveRoutineTest, PNGSavedThenReopenedHasTheSamePixels) {
  ASSERT_TRUE(hasSaveWriter(kPNGIndex));
  const auto reopen = [&](const std::string& path) {
    const std::string bytes = readFile(path);
    auto doc = ODDocumentData::create(context);
    EXPECT_TRUE(readPNGImage(context, doc.get(), reinterpret_cast<const UInt8*>(bytes.data()), SInt32(bytes.size()),
                             "p.png", 1, nullptr, nullptr));
    return doc;
  };
  auto d = newDocument(testsupport::filledContext(5, 3, 32, false, 11));
  const std::string original = colourBytes(getCurrentImageContext(d.get()));
  ASSERT_TRUE(saveAs(d, kPNGIndex, "p.png"));
  // A save as stamps the document with the format it was written in, here both the type code and
  // the name of the method.
  EXPECT_EQ(d.rec()->Format, FOUR_CHAR_CODE("PNGf"));
  EXPECT_EQ(stringWithPascalString(d.rec()->Verfahren), "PNG");
  // The document keeps the size of the file it came from (none here), unless the user
  // turned "ODKeepOriginalFileSizeInformation" off: then it takes the written file's.
  EXPECT_EQ(d.rec()->Quelllaenge, 0);
  defaults->setBool(false, "ODKeepOriginalFileSizeInformation");
  ASSERT_TRUE(saveAs(d, kPNGIndex, "p.png"));
  EXPECT_EQ(d.rec()->Quelllaenge, SInt64(fs::file_size(folderPath + "/p.png")));
  auto first = reopen(folderPath + "/p.png");
  // An ASSERT, because the next line would read through this pointer.
  ASSERT_NE(getCurrentImageContext(first.get()), nullptr);
  EXPECT_EQ(colourBytes(getCurrentImageContext(first.get())), original);

  // The reopened document saved back over its own file, then read once more.
  setDocFileURL(first.get(), folderPath + "/p.png");
  // The reopened document was filled straight by the reader, so the test sets what ties it to its
  // file. The changed mark is set in order to see it cleared by the save.
  first->bildPtr()->SpecGueltig = 1;
  first->bildPtr()->Geaendert = 1;
  EXPECT_TRUE(saveImageDocument(context, first.get(), "p.png", nullptr, nullptr, nullptr, folder, false, false, false,
                                false, 0, true, context->savePrefsPtr(), defaults.get()));
  EXPECT_EQ(first->bildPtr()->Geaendert, 0);
  // Exactly one name: the save went over the old file and left neither a temporary nor a second
  // copy.
  EXPECT_EQ(folderNames(), std::vector<std::string>{"p.png"});
  auto second = reopen(folderPath + "/p.png");
  EXPECT_EQ(colourBytes(getCurrentImageContext(second.get())), original);
}

// Saving to index 27 writes the palette and no pixels. The image has just two colours, so the
// expected table can be told from its two ends.
TEST_F(SaveRoutineTest, AColourImageSavedAsColourTableGetsItsMedianCutPalette) {
  ASSERT_TRUE(hasSaveWriter(27));
  ContextPtr image(ODQCreateXRGBBitmapContext(2, 2));
  auto* px = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
  // Starts at byte 1 of each pixel to fill red, green and blue and leave the unused byte alone.
  // The first two pixels become white, the last two black.
  for (int i = 0; i < 4; ++i) std::memset(px + 4 * i + 1, i < 2 ? 0xFF : 0x00, 3);  // white and black
  auto d = newDocument(image);
  ASSERT_TRUE(saveAs(d, 27, "table.pal"));
  const std::string bytes = readFile(folderPath + "/table.pal");
  // 256 entries of 3 bytes each, written even though the image has only two colours.
  ASSERT_EQ(bytes.size(), 768u);
  // Brightest box first: white from the 5-bit histogram is 248; the two colours repeat
  // over the 256 boxes, black last.
  EXPECT_EQ(bytes.substr(0, 3), "\xF8\xF8\xF8");
  // Offset 765 is 255 times 3, the start of the last entry. In the first entry 255 has lost its
  // low three bits: 255 / 8 is 31, and 31 times 8 is 248, or 0xF8.
  EXPECT_EQ(bytes.substr(765), std::string(3, '\0'));
}

// A save as onto a name that holds no file of data (a named pipe, a socket, a device, a
// link that leads nowhere) is refused and leaves the entry as it was: its kind, its node
// and where it leads.
TEST_F(SaveRoutineTest, ASaveOntoWhatIsNoFileIsRefusedAndLeavesItAsItWas) {
  // The recording writer would happily produce a file, so a refusal can only come from the save's
  // look at the target. The entry is compared by kind and inode, before and after.
  registerRecordingWriter(kPNGIndex);
  struct Case {
    const char* what;
    // Creates the entry at the given path and answers whether it could, since not every kind can
    // be made by every user.
    std::function<bool(const std::string&)> make;
  };
  const Case cases[] = {
      {"named pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
      {"socket",
       [](const std::string& p) {
         // Binding the socket creates its entry in the folder, and that entry stays after the
         // descriptor is closed. The test needs just the entry, so nobody has to listen.
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
         const bool made = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         if (s >= 0) ::close(s);
         return made;
       }},
      {"device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},
      {"dangling link",
       [this](const std::string& p) { return ::symlink((folderPath + "/gone.png").c_str(), p.c_str()) == 0; }},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "kind" + std::to_string(serial++) + ".png", path = folderPath + "/" + name;
    // The case is passed over instead of failed: making a device node takes rights that an
    // ordinary user doesn't have.
    if (!c.make(path)) continue;  // a device node where this user may make none
    struct stat before {};
    // lstat looks at the link itself. With stat the dangling link would fail here, as it would be
    // followed to a file that doesn't exist.
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    auto d = newDocument(testsupport::filledContext(2, 2, 32, false, 0));
    for (SInt32 reportMode : {0, 1}) EXPECT_FALSE(saveAs(d, kPNGIndex, name, reportMode));
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    // The inode gives away a replacement that kept the kind, because an entry renamed into place
    // would bring its own number.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // A write that followed the link would have created the file it leads to.
    EXPECT_FALSE(fs::exists(folderPath + "/gone.png"));
    fs::remove(path);
  }
}

TEST_F(SaveRoutineTest, NamesThatLeaveTheTargetFolderAreRefused) {
  registerRecordingWriter(kPNGIndex);
  fs::create_directory(folderPath + "/sub");
  // A step up, a step down into a folder that exists, the parent folder itself and no name at all.
  // The sub folder is created beforehand so that the second name is refused for its form and not
  // for a missing folder.
  for (const std::string name : {"../escape.png", "sub/inner.png", "..", ""}) {
    auto d = newDocument(testsupport::filledContext(2, 2, 32, false, 0));
    EXPECT_FALSE(saveAs(d, kPNGIndex, name)) << name;
  }
  // The refusal comes before a writer is called, so there is no file outside the folder that would
  // have to be cleaned up.
  EXPECT_TRUE(writes.empty());
  EXPECT_TRUE(fs::is_empty(folderPath + "/sub"));
  EXPECT_FALSE(fs::exists(fs::path(folderPath).parent_path() / "escape.png"));
}

// Turning to another page reads it again from the file. During the read the icon preference has to
// be off, and afterwards it must be back at 1, also when the read fails; that is why the failing
// case runs too.
TEST_F(SaveRoutineTest, PageReloadKeepsTheIconChoiceAndAsksNothingOfAnUnchangedDocument) {
  std::ofstream(folderPath + "/book.tif") << "pages";
  for (bool reloadWorks : {false, true}) {
    params->bestByDefaultICO = 1;
    bool sawICOOff = false;
    setPageReopener([&](ODBContextManager* c, const FSRef&, SInt32, SInt32) -> std::shared_ptr<ODDocumentData> {
      // Looks at the preference from inside the read, the only moment at which the temporary value
      // can be seen.
      sawICOOff = params->bestByDefaultICO == 0;
      // Null means that the page couldn't be read, and selectDocPageSilently passes that on as
      // false.
      if (!reloadWorks) return nullptr;
      auto doc = ODDocumentData::create(c);
      ContextPtr img(ODQCreateXRGBBitmapContext(3, 1));
      getLayerList(doc.get())->front()->setImageContext(img.get());
      setImageDimensions(doc.get(), 3, 1);
      doc->bildPtr()->BitsProPixel = 32;
      doc->bildPtr()->Xdpi = 300;
      return doc;
    });
    auto d = newDocument(testsupport::filledContext(2, 2, 32, false, 0));
    setDocFileURL(d.get(), folderPath + "/book.tif");
    d.rec()->SpecGueltig = 1;
    d.rec()->Seiten = 3;
    EXPECT_EQ(selectDocPageSilently(context, d.get(), 2), reloadWorks);
    EXPECT_TRUE(sawICOOff);
    EXPECT_EQ(params->bestByDefaultICO, 1);
    EXPECT_TRUE(alerts.empty());
    // The document carries no changed mark, so turning the page neither asks about saving nor
    // writes anything.
    EXPECT_TRUE(writes.empty());
    if (reloadWorks) {
      // The page number, the size and the resolution all come from the document the reopener
      // returned: 3 pixels wide instead of 2, at 300.
      EXPECT_EQ(d.rec()->AktSeite, 2);
      EXPECT_EQ(getImageWidth(d.get()), 3);
      EXPECT_EQ(d.rec()->Xdpi, 300);
    }
  }
}

TEST_F(SaveRoutineTest, AReloadedPageCarriesTheLabelOfItsFile) {
  std::ofstream(folderPath + "/book.tif") << "pages";
  FSRef book = ref("book.tif");
  SInt64 label = 0;
  // Sets the label and reads it back, because not every file system can store it. If the value
  // doesn't return as 5, the test is skipped, since it could say nothing about the reload.
  if (setFinderLabel(5, &book) != noErr || getFinderLabelOfFile(&label, book) != noErr || label != 5)
    GTEST_SKIP() << "no Finder information on this file system";
  setPageReopener([&](ODBContextManager* c, const FSRef&, SInt32, SInt32) {
    auto doc = ODDocumentData::create(c);
    ContextPtr img(ODQCreateXRGBBitmapContext(3, 1));
    getLayerList(doc.get())->front()->setImageContext(img.get());
    setImageDimensions(doc.get(), 3, 1);
    doc->bildPtr()->BitsProPixel = 32;
    doc->bildPtr()->SpecGueltig = 1;
    setDocFileURL(doc.get(), folderPath + "/book.tif");
    return doc;
  });
  auto d = newDocument(testsupport::filledContext(2, 2, 32, false, 0));
  setDocFileURL(d.get(), folderPath + "/book.tif");
  d.rec()->SpecGueltig = 1;
  d.rec()->Seiten = 3;
  // A label that differs from the one on the file. Keeping 2 after the reload would mean that the
  // document's old value was taken over instead of the file's.
  d.rec()->fileLabel = 2;
  ASSERT_TRUE(selectDocPageSilently(context, d.get(), 1));
  EXPECT_EQ(d.rec()->fileLabel, 5);
}

// Two rows that both write PICT data but mark the document differently: index 1 as PICT, index 55
// with a type and method name of its own. The stamp has to come from the row and not from the kind
// of data written.
TEST_F(SaveRoutineTest, PICTRowsWriteAPICTAndStampTheirType) {
  struct Case {
    SInt16 index;
    OSType format;
    const char* method;
  };
  for (const Case& c : {Case{1, FOUR_CHAR_CODE("PICT"), "PICT"}, Case{55, FOUR_CHAR_CODE(".bMp"), "BUM"}}) {
    auto d = newDocument(testsupport::filledContext(3, 2, 32, false, 5));
    const std::string name = "p" + std::to_string(c.index) + ".pct";
    ASSERT_TRUE(saveAs(d, c.index, name)) << c.index;
    // A PICT file starts with a header of 512 bytes, so a file that is longer has picture data
    // behind it.
    EXPECT_GT(fs::file_size(folderPath + "/" + name), 512u);
    EXPECT_EQ(d.rec()->Format, c.format);
    EXPECT_EQ(stringWithPascalString(d.rec()->Verfahren), c.method);
  }
}

// Builds an unnamed resource from text. The type comes in as a reference to an array, so the
// literal keeps its length, 5 with the closing zero for "PICT", and doesn't shrink to a pointer
// before the macro sees it.
template <std::size_t N>
ResourceToWrite res(const char (&type)[N], SInt16 id, const std::string& text) {
  return {FOUR_CHAR_CODE(type), id, "", std::vector<UInt8>(text.begin(), text.end())};
}

// A writer fills a temporary beside the target and reports its errors with the name it
// was given: the user reads the name of their own file, never the temporary's, in a
// file error and in a message that carries the path.
TEST_F(SaveRoutineTest, WriterErrorsNameTheUsersFileNotTheTemporary) {
  // Kept outside the writer, so that the name it was given can be examined after the save has
  // returned.
  std::string given;
  registerSaveWriter(kPNGIndex, [&](const SaveWriterCall& call, FSRef*) {
    given = call.name;
    // The writer reports twice under the only name it knows, once as a bare file name and once
    // inside a full path. Both texts have to be put right on their way to the user.
    reportFileError(call.context, ioErr, call.name, call.reportMode);
    reportMessageByMode(*call.context, "Could not finish " + folderPath + "/" + call.name + ".", SInt16(call.reportMode));
    return false;
  });
  std::ofstream(folderPath + "/photo.png") << "old";
  // Runs the save as first and then a plain save of the document's own file, since the two reach
  // the writer with different settings.
  for (bool plainSave : {false, true}) {
    SCOPED_TRACE(plainSave ? "save" : "save as");
    alerts.clear();
    auto d = newDocument(testsupport::filledContext(3, 2, 32, false, 5));
    if (plainSave) {
      d.rec()->Format = FOUR_CHAR_CODE("PNGf");
      setDocFileURL(d.get(), folderPath + "/photo.png");
      EXPECT_FALSE(saveImageDocument(context, d.get(), "photo.png", nullptr, nullptr, nullptr, folder, false, false,
                                     false, false, 0, true, context->savePrefsPtr(), defaults.get()));
    } else {
      EXPECT_FALSE(saveAs(d, kPNGIndex, "photo.png"));
    }
    // The writer did get a temporary, a hidden one: the user's folder never shows it.
    ASSERT_EQ(given.rfind(".odsave", 0), 0u) << given;
    // Two alerts and no more: the save adds none of its own when the writer has already told the
    // user what went wrong.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "The file photo.png could not be read or written: the system reported an input/output error.");
    EXPECT_EQ(alerts[1], "Could not finish " + folderPath + "/photo.png.");
    EXPECT_EQ(readFile(folderPath + "/photo.png"), "old");
  }
}

// One table of ways in which a save can go wrong, with the same checks after each. In several of
// them the writer returns true although it did not leave a proper file under the name it was
// given, so the save has to examine the result before it replaces anything. The target has a mode
// and a companion with two resources, and bytes, mode and companion must all be the same
// afterwards.
TEST_F(SaveRoutineTest, FailingSavesLeaveTheOldFileItsModeAndItsCompanionAsTheyWere) {
  // The path a well-behaved writer has to fill. Cases that misbehave do so by leaving something
  // else there or by writing to another name.
  const auto fileAt = [this](const SaveWriterCall& call) { return folderPath + "/" + call.name; };
  // Answers the save with a file name of the case's choice, true when that name can be resolved.
  // It lets a writer claim a success that it did not earn.
  const auto answerWith = [this](FSRef* written, const std::string& name) {
    return FSPathMakeRef(reinterpret_cast<const UInt8*>((folderPath + "/" + name).c_str()), written, nullptr) ==
           noErr;
  };
  // The defaults describe the common case, a save as of an 8-bit image onto "a.png" with mode 0640
  // that ends in an alert. A row lists further values only where it departs from that.
  struct Case {
    const char* what;
    SInt16 index;
    SaveWriter writer;          // none: the index has no writer in this build
    const char* fileName = "a.png";
    const char* finalName = nullptr;  // the Unicode name, when one is given
    bool plainSave = false;     // a save of the document's own file "own.png" (else a save as)
    mode_t mode = 0640;
    bool wide = false;          // a 16-bit image
    bool tellsUser = true;      // an alert with the system's message
  };
  const Case cases[] = {
      {"says it wrote, wrote nothing", kPNGIndex,
       [&](const SaveWriterCall& call, FSRef* written) { return answerWith(written, call.name); }},
      {"wrote under another name", kPNGIndex,
       [&](const SaveWriterCall&, FSRef* written) {
         std::ofstream(folderPath + "/stray.png") << "pixels";
         return answerWith(written, "stray.png");
       }},
      {"left a link to another file", kPNGIndex,
       [&](const SaveWriterCall& call, FSRef* written) {
         std::ofstream(folderPath + "/stray.png") << "pixels";
         // The entry has to be cleared before a link can be made under the same name.
         fs::remove(fileAt(call));
         fs::create_symlink(folderPath + "/stray.png", fileAt(call));
         return answerWith(written, call.name);
       }},
      {"left a folder", kPNGIndex,
       [&](const SaveWriterCall& call, FSRef* written) {
         fs::remove(fileAt(call));
         fs::create_directory(fileAt(call));
         return answerWith(written, call.name);
       }},
      {"failed after a partial write", kPNGIndex,
       [&](const SaveWriterCall& call, FSRef*) {
         std::ofstream(fileAt(call)) << "partial";
         return false;  // the writer reports its own failure
       },
       "a.png", nullptr, false, 0640, false, false},
      {"no writer in this build", kBMPIndex, nullptr},
      {"locked", kPNGIndex,
       [&](const SaveWriterCall& call, FSRef* written) {
         std::ofstream(fileAt(call)) << "pixels";
         return answerWith(written, call.name);
       },
       "a.png", nullptr, false, 0440},
      {"locked under the final name", kPNGIndex,
       [&](const SaveWriterCall& call, FSRef* written) {
         // The plain name "x.png" is free, but the final name "a.png" belongs to a locked file.
         // The lock must be checked on the final name, as that is the one about to be replaced.
         std::ofstream(fileAt(call)) << "pixels";
         return answerWith(written, call.name);
       },
       "x.png", "a.png", false, 0440},
      {"final name of a plain save taken by another file", kPNGIndex,
       [&](const SaveWriterCall& call, FSRef* written) {
         // The document's own file is "own.png" and the final name belongs to a different file. A
         // plain save may replace its own file but not this one, and "own.png" has to stay as it
         // was too.
         std::ofstream(fileAt(call)) << "pixels";
         return answerWith(written, call.name);
       },
       "own.png", "a.png", true},
      {"adding to the file failed midway", 54,
       [&](const SaveWriterCall& call, FSRef*) {
         // This row adds to an existing file instead of writing a new one. The resource really is
         // added before the failure, so the companion can stay unchanged only if the addition went
         // to a copy.
         addResources(call.name, {res("PICT", 129, "second frame")});
         return false;
       },
       "a.png", nullptr, false, 0640, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier cases leave files such as "stray.png" behind, so each case starts from an empty
    // folder.
    for (const auto& n : folderNames()) fs::remove_all(folderPath + "/" + n);
    std::ofstream(folderPath + "/a.png", std::ios::binary) << "old bytes";
    addResources("a.png", {res("PICT", 128, "first frame"), res("ANPA", 10000, "caption")});
    ASSERT_EQ(chmod((folderPath + "/a.png").c_str(), c.mode), 0);
    // The companion is read as raw bytes and compared as a whole afterwards, which also catches a
    // change that leaves the two resources readable.
    const std::string companion = readFile(folderPath + "/._a.png");
    ASSERT_FALSE(companion.empty());
    // A null writer leaves the row empty, which makes the case of a format that can't be written.
    registerSaveWriter(c.index, c.writer);
    alerts.clear();
    auto d = newDocument(c.wide ? ContextPtr(ODQCreateRGB16BitmapContext(3, 2, false))
                                : testsupport::filledContext(3, 2, 32, false, 1));
    HFSUniStr255 uni{};
    // The Unicode name counts only while this is 1. With 0 the save goes by the plain name,
    // although a pointer to an empty name is passed as well.
    SInt64 uniValid = c.finalName ? 1 : 0;
    if (c.finalName) HFSNameFromUTF8(c.finalName, &uni);
    bool saved;
    if (c.plainSave) {
      std::ofstream(folderPath + "/own.png") << "mine";
      setDocFileURL(d.get(), folderPath + "/own.png");
      d.rec()->SpecGueltig = 1;
      d.rec()->Format = FOUR_CHAR_CODE("PNGf");
      saved = saveImageDocument(context, d.get(), c.fileName, nullptr, &uni, &uniValid, folder, false, false, false,
                                false, 0, true, context->savePrefsPtr(), defaults.get());
      EXPECT_EQ(readFile(folderPath + "/own.png"), "mine");
    } else {
      params->lastSaveFileTypeIndex = c.index;
      saved = saveImageDocument(context, d.get(), c.fileName, nullptr, &uni, &uniValid, folder, true, false, false,
                                false, 0, true, context->savePrefsPtr(), defaults.get());
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(folderPath + "/a.png"), "old bytes");
    // The mask covers the special bits as well as the nine for reading, writing and running, so a
    // bit added by the save would show.
    EXPECT_EQ(fs::status(folderPath + "/a.png").permissions() & fs::perms::mask, fs::perms(c.mode));
    EXPECT_EQ(readFile(folderPath + "/._a.png"), companion);
    EXPECT_FALSE(fs::exists(folderPath + "/x.png"));
    EXPECT_TRUE(noTemporariesLeft());
    if (c.tellsUser) {
      const std::string said = alerts.empty() ? "" : alerts.back();
      // The last alert must name the target and give one of these reasons. Several wordings are
      // allowed because the cases fail at different checks.
      EXPECT_TRUE(said.find("a.png") != std::string::npos && (said.find("could not be") != std::string::npos ||
                                                            said.find("is locked") != std::string::npos ||
                                                            said.find("is not replaced") != std::string::npos ||
                                                            said.find("has no writer for it") != std::string::npos ||
                                                            said.find("is not a regular file") != std::string::npos))
          << said;
    } else {
      EXPECT_TRUE(alerts.empty()) << alerts.front();
    }
    fs::permissions(folderPath + "/a.png", fs::perms::owner_write, fs::perm_options::add);
  }
}

// What becomes of the resources of a file that is replaced. The three resources stand for two
// groups: icon and caption belong to the old picture and go in both rounds, while "cust" is
// carried over when the request is set.
TEST_F(SaveRoutineTest, AReplacedFilesResourcesGoUnlessTheyAreToBeCarriedOver) {
  test::OwnUserFolders userFolders;
  registerRecordingWriter(kPNGIndex);
  defaults->setBool(true, "ODSaveOptionAddResourceFork");
  for (bool carry : {false, true}) {
    SCOPED_TRACE(carry);
    // The stream empties the data only; the resources live in the companion file, which the first
    // round has removed and the next line fills anew.
    std::ofstream(folderPath + "/a.png", std::ios::binary) << "old bytes";
    addResources("a.png", {res("icns", -16455, "old icon"), res("ANPA", 10000, "old caption"),
                           res("cust", 200, "kept by request")});
    params->useCopyOriginalResources = carry;
    auto d = newDocument(testsupport::filledContext(3, 2, 32, false, 1));
    ASSERT_TRUE(saveAs(d, kPNGIndex, "a.png"));
    EXPECT_NE(readFile(folderPath + "/a.png"), "old bytes");
    // The old icon and caption never pass to the new file; the rest only on request.
    // The new picture's own icon (previews with icons are on from the start) is the
    // desktop's thumbnails: a file left with no resources has no "._" companion.
    EXPECT_EQ(resourceText("a.png", FOUR_CHAR_CODE("icns"), -16455), "-");
    EXPECT_TRUE(hasCurrentFreedesktopThumbnails(folderPath + "/a.png"));
    EXPECT_EQ(resourceText("a.png", FOUR_CHAR_CODE("ANPA"), 10000), "-");
    EXPECT_EQ(resourceText("a.png", FOUR_CHAR_CODE("cust"), 200), carry ? "kept by request" : "-");
    // The companion exists exactly when something was carried, so no empty one is left beside the
    // new file.
    EXPECT_EQ(fs::exists(folderPath + "/._a.png"), carry);
    EXPECT_TRUE(noTemporariesLeft());
  }
  // With resources switched off nothing is carried, whatever the request.
  defaults->setBool(false, "ODSaveOptionAddResourceFork");
  std::ofstream(folderPath + "/a.png", std::ios::binary) << "old bytes";
  addResources("a.png", {res("cust", 200, "old")});
  auto d = newDocument(testsupport::filledContext(3, 2, 32, false, 1));
  ASSERT_TRUE(saveAs(d, kPNGIndex, "a.png"));
  EXPECT_FALSE(fs::exists(folderPath + "/._a.png"));
}

// The order protects the user's data: the contents have to be on the disk before the name points
// to them, and the folder is flushed last because it is the folder that records the rename.
TEST_F(SaveRoutineTest, TheWrittenFileIsFlushedOnceBeforeTheRenameAndItsFolderOnceAfter) {
  // A writer that writes into the save's temporary itself, and the real PNG writer,
  // which puts a temporary of its own over the save's: either way the disk sees one
  // flush of the file and one of the folder.
  for (const bool realWriter : {false, true}) {
    if (!realWriter) registerRecordingWriter(kPNGIndex);
    else registerBuiltSaveWriters();
    std::ofstream(folderPath + "/a.png") << "old";
    std::vector<std::string> steps;
    setPlacementObserver([&](PlacementStep step, const std::string& path) {
      // The folder has a random name, so it is written as "F" to allow a comparison with fixed
      // text.
      const std::string name = path == folderPath ? "F" : fs::path(path).filename().string();
      // The temporary's name varies as well, and is recognised by its prefix.
      const bool temporary = name.rfind(".odsave", 0) == 0;
      steps.push_back(std::string(step == PlacementStep::flushFile     ? "file "
                                  : step == PlacementStep::flushFolder ? "folder "
                                                                       : "rename ") +
                      (temporary ? "temporary" : name));
    });
    auto d = newDocument(testsupport::filledContext(3, 2, 32, false, 1));
    ASSERT_TRUE(saveAs(d, kPNGIndex, "a.png")) << realWriter;
    // The observer refers to the local list of steps, so it is taken out before that list goes
    // away.
    setPlacementObserver(nullptr);
    const std::vector<std::string> flushes = [&] {
      std::vector<std::string> f;
      for (const auto& s : steps)
        if (s.rfind("rename temporary", 0) != 0) f.push_back(s);
      return f;
    }();
    EXPECT_EQ(flushes, (std::vector<std::string>{"file temporary", "rename a.png", "folder F"})) << realWriter;
    EXPECT_NE(readFile(folderPath + "/a.png"), "old");
    EXPECT_TRUE(noTemporariesLeft());
  }
}

// Checks the lock at the steps the observer reports, and then that no descriptor is left open. The
// three writers matter because one that renames its own file over the temporary also replaces the
// file that was locked, so the lock has to be taken again on the new one.
TEST_F(SaveRoutineTest, TheTemporaryStaysLockedUntilItsRenameAndIsLetGoAfter) {
  // Another process's sweep of stale temporaries takes only unlocked ones: the save's
  // temporary is locked at every step until it is renamed, whether the writer fills it
  // in place or puts a file of its own over it, and a failed save lets go of it.
  const auto unlockedTemporaries = [this] {
    std::vector<std::string> unlocked;
    for (const auto& n : folderNames()) {
      if (n.rfind(".odsave", 0) != 0) continue;
      const int fd = ::open((folderPath + "/" + n).c_str(), O_RDONLY | O_CLOEXEC);
      // The lock belongs to the opened file and not to the process, so a second open in this same
      // process is refused just as another program would be. If the lock is granted here, nobody
      // was holding it.
      if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) unlocked.push_back(n);
      // Closing also gives up a lock that was just obtained, so the check itself doesn't get in
      // the way of the save.
      if (fd >= 0) ::close(fd);
    }
    return unlocked;
  };
  // Counts the open descriptors of this process. The descriptor used for the listing is included
  // both times and so doesn't disturb the comparison.
  const auto openDescriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
  const auto descriptors = openDescriptors();
  struct Case {
    const char* writer;
    bool saved;
  } cases[] = {{"in place", true}, {"own temporary", true}, {"failing", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    // The built PNG writer makes a file of its own and renames it over the save's temporary; the
    // recording writer fills the temporary in place.
    if (std::string(c.writer) == "own temporary") registerBuiltSaveWriters();
    else registerRecordingWriter(kPNGIndex, !c.saved);
    std::ofstream(folderPath + "/a.png") << "old";
    std::vector<std::string> unlocked;
    int renames = 0;
    setPlacementObserver([&](PlacementStep step, const std::string&) {
      // Counts the renames by adding the truth of the comparison, 1 or 0. A failing writer has to
      // end with no rename at all.
      renames += step == PlacementStep::rename;
      for (const std::string& n : unlockedTemporaries()) unlocked.push_back(n);
    });
    auto d = newDocument(testsupport::filledContext(3, 2, 32, false, 1));
    EXPECT_EQ(saveAs(d, kPNGIndex, "a.png"), c.saved);
    setPlacementObserver(nullptr);
    EXPECT_EQ(renames > 0, c.saved);
    EXPECT_TRUE(unlocked.empty()) << unlocked.front();
    EXPECT_EQ(readFile(folderPath + "/a.png") != "old", c.saved);
    EXPECT_TRUE(noTemporariesLeft());
  }
  // Compared after all three cases, so a lock left open by any of them shows, the failing one
  // included.
  EXPECT_EQ(openDescriptors(), descriptors) << "a temporary's lock outlived the save";
}

// A save given two names has to use the Unicode one for everything: the target, its check for an
// existing file and the document's new location.
TEST_F(SaveRoutineTest, TheFileIsWrittenUnderItsFinalNameAndNoOther) {
  registerRecordingWriter(kPNGIndex);
  // The plain name differs from the final one (a character the panel's name has and
  // the plain one replaces): an unrelated file under the plain name stays.
  std::ofstream(folderPath + "/a_b.png") << "unrelated";
  auto d = newDocument(testsupport::filledContext(3, 2, 32, false, 1));
  HFSUniStr255 uni{};
  HFSNameFromUTF8("a:b.png", &uni);
  SInt64 uniValid = 1;
  params->lastSaveFileTypeIndex = kPNGIndex;
  // The plain name "a_b.png" belongs to a file that is already there. Writing under it first and
  // renaming later would destroy that file even though the result looked right.
  ASSERT_TRUE(saveImageDocument(context, d.get(), "a_b.png", nullptr, &uni, &uniValid, folder, true, false, false,
                                false, 0, true, context->savePrefsPtr(), defaults.get()));
  EXPECT_EQ(readFile(folderPath + "/a_b.png"), "unrelated");
  EXPECT_EQ(readFile(folderPath + "/a:b.png"), serialise(getCurrentImageContext(d.get()), 3, 2));
  EXPECT_EQ(d.data->fileURL(), folderPath + "/a:b.png");
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"a:b.png", "a_b.png"}));
}

// For rows that add to a file, the temporary has to begin as a copy of the target with its
// resources. A writer that got an empty temporary would add its picture to nothing, and the rename
// would then lose what was there.
TEST_F(SaveRoutineTest, RowsThatAddToAFileWorkOnACopyOfIt) {
  // A picture added to the resource fork of the file saved over: the data and the
  // earlier resources stay.
  registerSaveWriter(54, [this](const SaveWriterCall& call, FSRef* written) {
    // Adds to the name in the call, so the change goes to the temporary and reaches "a.pict" with
    // the final rename.
    addResources(call.name, {res("PICT", 129, "second frame")});
    *written = ref(call.name);
    return true;
  });
  std::ofstream(folderPath + "/a.pict", std::ios::binary) << "old bytes";
  addResources("a.pict", {res("PICT", 128, "first frame")});
  auto d = newDocument(testsupport::filledContext(3, 2, 32, false, 1));
  ASSERT_TRUE(saveAs(d, 54, "a.pict"));
  EXPECT_EQ(readFile(folderPath + "/a.pict"), "old bytes");
  EXPECT_EQ(resourceText("a.pict", FOUR_CHAR_CODE("PICT"), 128), "first frame");
  EXPECT_EQ(resourceText("a.pict", FOUR_CHAR_CODE("PICT"), 129), "second frame");
  EXPECT_TRUE(noTemporariesLeft());

  // A PICS film saved over its file: the shown frame is replaced, the others stay.
  std::ofstream(folderPath + "/film.pics");
  addResources("film.pics", {res("PICT", 128, "frame 1"), res("PICT", 129, "frame 2"), res("PICT", 130, "frame 3")});
  auto film = newDocument(testsupport::filledContext(3, 2, 32, false, 9));
  setDocFileURL(film.get(), folderPath + "/film.pics");
  film.rec()->SpecGueltig = 1;
  film.rec()->Format = FOUR_CHAR_CODE("PICS");
  // The frame is counted from 0 and the resources from 128, so frame 1 is the resource 129. This
  // is the one that must change.
  film.rec()->FilmAktBild = 1;
  ASSERT_TRUE(saveImageDocument(context, film.get(), "film.pics", nullptr, nullptr, nullptr, folder, false, false,
                                false, false, 0, true, context->savePrefsPtr(), defaults.get()));
  EXPECT_EQ(resourceText("film.pics", FOUR_CHAR_CODE("PICT"), 128), "frame 1");
  EXPECT_NE(resourceText("film.pics", FOUR_CHAR_CODE("PICT"), 129), "frame 2");
  // Together with the line before, this says that the frame was replaced and not merely removed.
  EXPECT_NE(resourceText("film.pics", FOUR_CHAR_CODE("PICT"), 129), "-");
  EXPECT_EQ(resourceText("film.pics", FOUR_CHAR_CODE("PICT"), 130), "frame 3");
  EXPECT_EQ(stringWithPascalString(film.rec()->Verfahren), "PICS");
  EXPECT_TRUE(noTemporariesLeft());
}

// Writes with the built writers and checks the method name and location stamped on the document as
// well as the files themselves. The image is 16 by 16, a size that an icon file can hold.
TEST_F(SaveRoutineTest, MovieFilmAndIconFileRowsWriteTheirFiles) {
  struct Case {
    SInt16 index;
    const char* name;
    const char* method;
  };
  for (const Case& c : {Case{15, "m.mov", "QuickTime - MOV"}, Case{17, "f.pics", "PICS"},
                        Case{80, "i.icns", "Apple File Icon"}}) {
    SCOPED_TRACE(c.name);
    auto d = newDocument(testsupport::filledContext(16, 16, 32, false, 3));
    ASSERT_TRUE(saveAs(d, c.index, c.name));
    EXPECT_EQ(stringWithPascalString(d.rec()->Verfahren), c.method);
    EXPECT_EQ(d.data->fileURL(), folderPath + "/" + c.name);
  }
  EXPECT_EQ(readFile(folderPath + "/i.icns").substr(0, 4), "icns");
  EXPECT_GT(fs::file_size(folderPath + "/m.mov"), 0u);
  // The film keeps its frames as PICT resources, the first one under 128, so the proof lies in the
  // resource fork and not in the data of the file.
  EXPECT_NE(resourceText("f.pics", FOUR_CHAR_CODE("PICT"), 128), "-");
  EXPECT_TRUE(noTemporariesLeft());
}

// The pixels are wiped after the copy was taken, so the restore can succeed only if the copy has
// its own. It writes into the context the document already has, since the pointer fetched at the
// start still shows the result.
TEST_F(SaveRoutineTest, TheDocumentsImageIsCopiedAndRestored) {
  auto d = newDocument(testsupport::filledContext(5, 4, 32, false, 7));
  CGContextRef image = getCurrentImageContext(d.get());
  const std::string before = colourBytes(image);
  CGPtr<CGImage> copy(copyDocumentImage(d.get()));
  ASSERT_TRUE(copy);
  std::memset(CGBitmapContextGetData(image), 0, ODQGetBitmapContextDataSize(image));
  restoreDocumentImage(d.get(), copy.get());
  EXPECT_EQ(colourBytes(image), before);
  EXPECT_EQ(copyDocumentImage(nullptr), nullptr);  // no document, no image
}

TEST(SaveEntryPoints, WebReadyNames) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  // The second name shows three changes at once: the umlaut becomes two letters, the blank an
  // underscore and the capitals small. Signs such as "+", "!" and "?" stay, and an empty name
  // gives no result instead of an empty one.
  const Case cases[] = {{"", std::nullopt}, {"Über Bild.JPG", "ueber_bild.jpg"}, {"a+b!-c?.png", "a+b!-c?.png"}};
  for (const Case& c : cases) EXPECT_EQ(makeFileNameReadyForWeb(c.in), c.out) << c.in;
}

// A rectangular selection of a JPEG that can be cropped losslessly is cut from the file
// as jpegtran cuts it, not encoded again.
TEST_F(SaveRoutineTest, JPEGSelectionIsCroppedLosslessly) {
  OD_REQUIRE_INSTALLED(test::haveTool("jpegtran") && test::haveTool("djpeg") && test::haveTool("convert"),
                       "Debian's libjpeg-turbo-progs and imagemagick");
  const std::string source = folderPath + "/source.jpg";
  ASSERT_TRUE(test::runCommand("convert -size 96x64 plasma:fractal -seed 3 -quality 70 '" + source + "'"));
  // The image in memory has the size of the file but other pixels. If the save encoded the
  // document's image instead of cutting the file, the comparison at the end would fail.
  auto d = newDocument(testsupport::filledContext(96, 64, 32, false, 1));
  setDocFileURL(d.get(), source);
  d.rec()->LossLessSaveMoeglich = 1;
  // Left, top, right and bottom: 48 - 16 and 40 - 8 give the 32 by 32 at offset 16, 8 that
  // jpegtran is asked for below.
  selectLongRectangle(context, d.get(), LongRectangleS{16, 8, 48, 40}, false);
  params->lastSaveFileTypeIndex = kJPEGIndex;
  ASSERT_TRUE(saveImageDocument(context, d.get(), "crop.jpg", nullptr, nullptr, nullptr, folder, true, false, true,
                                true, 1, true, context->savePrefsPtr(), defaults.get()));
  const std::string expected = folderPath + "/expected.jpg";
  ASSERT_TRUE(test::runCommand("jpegtran -crop 32x32+16+8 -outfile '" + expected + "' '" + source + "'"));
  // Compares the decoded pixels and not the files, which may differ in headers and tables although
  // the picture is the same.
  const auto decoded = [](const std::string& path) { return test::captureCommand("djpeg -pnm '" + path + "'"); };
  EXPECT_EQ(decoded(folderPath + "/crop.jpg"), decoded(expected));
  // If djpeg failed on both files, two empty outputs would be equal, so the expected one must have
  // content.
  EXPECT_FALSE(decoded(expected).empty());
}

}  // namespace
}  // namespace od
