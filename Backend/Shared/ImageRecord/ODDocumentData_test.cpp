/*
 * Runs documents through defaults, copying, detaching and disposal, and compares the record's
 * fields and release counts with fixed expectations. A document filled with heap blocks, handles
 * and contexts is copied, the copy detached and destroyed, and the source then read back, so a
 * pointer freed by the wrong owner shows up as a bad read or a wrong count. Preferences and
 * metadata releasers are state shared by the whole process: a test registers the values it depends
 * on, and the releasers are installed before metadata is attached and cleared afterwards. Several
 * results are only visible to a leak or memory checker.
 */
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// Reads a length-prefixed string: the first byte is the count and the text follows without a
// terminator, so the bytes 1, '-' give "-".
std::string pascal(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

/// The standard user defaults of this test program live in a folder of their own, so
/// that no preferences of the machine take part; each test registers the values it
/// needs (the registration domain is in memory only).
class PrivatePreferencesFolder : public ::testing::Environment {
 public:
  // Runs before the first test, so the variable is set before a test here asks for the defaults.
  // The process id in the name keeps test processes running side by side out of each other's
  // folder.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("od_record_prefs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

 private:
  std::filesystem::path folder_;
};
// The variable exists only so that its initialiser registers the environment before the tests
// start. GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const kPreferencesFolder = ::testing::AddGlobalTestEnvironment(new PrivatePreferencesFolder);

// Numbers and switches alike are stored as doubles, with 0 or 1 for a switch; initImageRecord
// reads them back through the integer, bool and double getters.
void registerValues(const std::map<std::string, double>& values) {
  ODOrderedDictionary d;
  for (const auto& [key, value] : values) d.setObject(PropertyValue(value), key);
  UserDefaults::standardUserDefaults().registerDefaults(d);
}

TEST(ImageRecord, NewRecordDefaults) {
  // The caliper mode, unit and factor are registered although the switch is 0. The expected 2, 1
  // and 1.0 below therefore show that initImageRecord ignored them, not that they were absent.
  registerValues({{"ODCaliperRulerUseAsDefault", 0},
                  {"ODSaveOptionNetworkIDMNC", 7},
                          {"ODSaveOptionCountryIDMCC", 262},
                          {"ODSaveOptionJPEG2000Quality", 85},
                          {"ODCaliperRulerMode", 5},
                          {"ODCaliperRulerUnit", 3},
                          {"ODCaliperRulerFactor", 2.5}});
  ODDocumentData doc(nullptr);
  const T_BildRecS& r = *doc.bildPtr();
  struct Case {
    const char* field;
    double actual;
    double expected;
  };
  // Brings fields of different types to one type so that they fit a single table. The expected
  // values are small whole numbers, which a double holds exactly, so comparing with EXPECT_EQ is
  // sound.
  const auto d = [](auto v) { return double(v); };
  const Case cases[] = {
      {"Xdpi", d(r.Xdpi), 72},
      {"Ydpi", d(r.Ydpi), 72},
      {"Orientierung", d((r.Orientierung)), 1},
      {"FilmLoop", d(r.FilmLoop), 0},
      {"FilmLoopAnz", d(r.FilmLoopAnz), 1},
      {"OrgIndex", d(r.OrgIndex), -1},
      {"StampX", d(r.StampX), -1},
      {"StampY", d(r.StampY), -1},
      {"FuellMuster", d(r.FuellMuster), 1},
      {"LetztesWerkzeug", d(r.LetztesWerkzeug), -1},
      {"MNC", d(r.MNC), 7},
      {"MCC", d(r.MCC), 262},
      {"JPEG2000Qualitaet", d(r.JPEG2000Qualitaet), 85},
      // The caliper defaults count only when "use as default" is on.
      {"MessenModus", d(r.MessenModus), 2},
      {"MessenFak", d(r.MessenFak), 1.0},
      {"MessenUnit", d(r.MessenUnit), 1},
      {"currentLayer", d((r.currentLayer)), 0},
      {"editedTextIndex", d((r.editedTextIndex)), 0},
      {"VFarbe.red", d(r.VFarbe.red), 0},
      {"HFarbe.blue", d(r.HFarbe.blue), 0},
      {"Geaendert", d(r.Geaendert), 0},
      {"GeoValid", d(r.GeoValid), 0},
      {"Goniometer[0] without preferences", d(r.Goniometer[0]), 0},
      {"FilmPtr", d((r.FilmPtr != nullptr)), 0},
      {"KommentarPtr", d((r.KommentarPtr != nullptr)), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.field;
  // The second entry is 0 where the others are 100. The comparison is on raw bytes, so this array
  // must keep the same element type as curVal.
  const SInt32 neutral[7] = {100, 0, 100, 100, 100, 100, 100};
  EXPECT_EQ(0, std::memcmp(r.curVal, neutral, sizeof neutral));
  EXPECT_EQ(r.Format, FOUR_CHAR_CODE("    "));
  EXPECT_EQ(r.FilmTyp, FOUR_CHAR_CODE("    "));
  EXPECT_EQ(r.Sender, FOUR_CHAR_CODE("    "));
  EXPECT_EQ(pascal(r.Verfahren), "-");
  EXPECT_EQ(doc.layers(), nullptr) << "the layer list is made on first use";
}

// Counterpart of the previous test: with the switch at 1, the same three values replace the
// built-in 2, 1 and 1.0.
TEST(ImageRecord, CaliperDefaultsWhenUsedAsDefault) {
  registerValues({{"ODCaliperRulerUseAsDefault", 1},
                          {"ODCaliperRulerMode", 5},
                          {"ODCaliperRulerUnit", 3},
                          {"ODCaliperRulerFactor", 2.5}});
  ODDocumentData doc(nullptr);
  EXPECT_EQ(doc.bildPtr()->MessenModus, 5);
  EXPECT_EQ(doc.bildPtr()->MessenUnit, 3);
  EXPECT_EQ(doc.bildPtr()->MessenFak, 2.5);
}

TEST(ImageRecord, ResetClearsAndRestoresDefaults) {
  ODDocumentData doc(nullptr);
  T_BildRecS* r = doc.bildPtr();
  // Breite gets no default in initImageRecord, so only the zeroing can bring it back to 0, while
  // Xdpi and FuellMuster return through their assignments. The record owns nothing at this point,
  // so zeroing it loses no memory.
  r->Breite = 640;
  r->Xdpi = 300;
  r->FuellMuster = 9;
  initImageRecord(nullptr, r, true);
  EXPECT_EQ(r->Breite, 0);
  EXPECT_EQ(r->Xdpi, 72);
  EXPECT_EQ(r->FuellMuster, 1);
  initImageRecord(nullptr, nullptr, true);  // nothing for no record
}

// ---- Working copies and disposal ------------------------------------------------------------

int gIPTCFreed = 0, gEXIFFreed = 0, gXMPFreed = 0;

// The record code only carries the metadata pointers and hands them to the releasers, so any heap
// object will do as long as the releaser casts back to this same type before deleting.
struct FakeMetadata {
  int dummy;
};

// A releaser gets the address of the record's field and must null it: freeMetadataRecords skips
// null pointers, so a second disposal then neither frees nor counts again.
void freeFakeIPTC(T_IPTCRecS** r) {
  delete reinterpret_cast<FakeMetadata*>(*r);
  *r = nullptr;
  ++gIPTCFreed;
}
void freeFakeEXIF(EXIFStructRec** r) {
  delete reinterpret_cast<FakeMetadata*>(*r);
  *r = nullptr;
  ++gEXIFFreed;
}
void releaseFakeXMP(void** r) {
  delete static_cast<FakeMetadata*>(*r);
  *r = nullptr;
  ++gXMPFreed;
}

// Copies the characters without the terminating zero, so the handle's size equals the text length:
// "data" gives 4 and "<x:xmpmeta/>" gives 12, the sizes checked after the copy is gone.
Handle handleOf(const char* text) {
  const Size n = Size(std::strlen(text));
  Handle h = NewHandle(n);
  std::memcpy(*h, text, std::size_t(n));
  return h;
}

// The caller owns the returned reference and has to release it; the tests do so by wrapping it in
// a CGPtr.
CGContextRef xrgb(std::size_t w = 4, std::size_t h = 3) { return ODQCreateXRGBBitmapContext(w, h); }
CGContextRef gray8(std::size_t w = 4, std::size_t h = 3) { return ODQCreateGrayBitmapContext(w, h, 8); }

/// A document holding one of every owned thing the record can hold.
std::shared_ptr<ODDocumentData> makeFullDocument() {
  // The metadata releasers must be installed before a document from here is destroyed, otherwise
  // its three FakeMetadata objects are never deleted.
  auto doc = ODDocumentData::create(nullptr);
  T_BildRecS* r = doc->bildPtr();
  r->Breite = 4;
  r->Hoehe = 3;
  r->BitsProPixel = 32;
  ODLayerList* layers = getLayerList(doc.get());
  for (int i = 0; i < 3; ++i) {
    // getLayerList has already made the first layer, so only rounds 1 and 2 append one, which
    // gives three in total.
    if (i > 0) layers->push_back(std::make_shared<ODBitmapLayer>());
    // These references end with the round, so the contexts live on only through the ones the layer
    // holds.
    CGPtr<CGContext> image(xrgb()), alpha(gray8());
    (*layers)[std::size_t(i)]->setImageContext(image.get());
    (*layers)[std::size_t(i)]->setImageAlphaContext(alpha.get());
  }
  // Makes the middle layer current, so that a copy taking its contexts from the first layer would
  // be noticed. Disposal clears the current layer's contexts itself; those of the other two go
  // when the layer list is destroyed.
  r->currentLayer = 1;
  CGPtr<CGContext> cmyk(ODQCreateCMYKBitmapContext(4, 3, 8, kCGImageAlphaNone)), sel(xrgb()), mask(gray8());
  setCMYKContext(doc.get(), cmyk.get());
  setSelectionContext(doc.get(), sel.get());
  setSelectionMaskContext(doc.get(), mask.get());
  r->KommentarPtr = allocateSizedBlock(16);
  std::strcpy(static_cast<char*>(r->KommentarPtr), "comment");
  // A non-blank type is needed for disposal to free the frame table, and the count of 2 tells it
  // how many frames hold a context and a palette to release.
  r->FilmTyp = FOUR_CHAR_CODE("GIFf");
  r->FilmBilderAnz = 2;
  r->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
  for (int i = 0; i < 2; ++i) {
    CGPtr<CGContext> frame(xrgb());
    setFilmFrameContext(doc.get(), i, frame.get());
    r->FilmPtr->BildArr[i].FramePalettePtr = static_cast<RGBColor*>(allocateSizedBlock(256 * sizeof(RGBColor)));
  }
  // Disposal frees handles only up to PathAnz and SliceAnz, so these counts have to match the
  // entries filled in below.
  r->PathAnz = 2;
  for (int i = 0; i < 2; ++i) {
    r->PathArr[i].NameHdl = handleOf("path");
    r->PathArr[i].DataHdl = handleOf("data");
  }
  r->SliceAnz = 1;
  r->SliceArr[0].URLStr = handleOf("url");
  r->SliceArr[0].NameStr = handleOf("name");
  r->XMPHdl = handleOf("<x:xmpmeta/>");
  r->EXIFTOOLPtr = allocateSizedBlock(8);
  r->orgEXIFPtr = allocateSizedBlock(8);
  r->flirDataPtr = allocateSizedBlock(8);
  r->mp3DataPtr = allocateSizedBlock(8);
  r->gifDataPtr = allocateSizedBlock(8);
  r->ProfilPtr = allocateSizedBlock(8);
  r->OrgProfilPtr = allocateSizedBlock(8);
  r->OrgDateiProfilPtr = allocateSizedBlock(8);
  r->IPTCPtr = reinterpret_cast<T_IPTCRecS*>(new FakeMetadata{1});
  r->EXIFDataPtr = reinterpret_cast<EXIFStructRec*>(new FakeMetadata{2});
  r->XMPClassPtr = new FakeMetadata{3};
  doc->setProfileURL("/profiles/rgb.icc");
  doc->setCmykProfileURL("/profiles/cmyk.icc");
  doc->setDisplayName("picture.png");
  return doc;
}

TEST(ImageRecord, CopyDetachReleaseLeavesSourceIntact) {
  setImageRecordMetadataReleasers({freeFakeIPTC, freeFakeEXIF, releaseFakeXMP});
  gIPTCFreed = gEXIFFreed = gXMPFreed = 0;
  auto source = makeFullDocument();
  T_BildRecS* s = source->bildPtr();
  // Borrowed pointers without a reference of their own; they stay valid only while the source
  // holds the contexts.
  CGContextRef sourceImage = getCurrentImageContext(source.get());
  CGContextRef sourceAlpha = getCurrentAlphaContext(source.get());
  {
    // The copy lives in an inner scope so that its destructor has run before the source is
    // examined.
    auto copy = ODDocumentData::create(nullptr);
    copyImageRecord(copy.get(), source.get());
    ASSERT_NE(copy->layers(), nullptr);
    EXPECT_EQ(copy->layers()->size(), 1u);
    // The byte copy brought over currentLayer 1, but the copy's new list has a single layer, so
    // the index must be back at 0.
    EXPECT_EQ(copy->bildPtr()->currentLayer, 0u);
    EXPECT_EQ(getCurrentImageContext(copy.get()), sourceImage);
    EXPECT_EQ(getCurrentAlphaContext(copy.get()), sourceAlpha);
    EXPECT_EQ(copy->bildPtr()->editedTextIndex, -1);
    EXPECT_EQ(copy->bildPtr()->ImageReadyToDraw, nullptr);
    EXPECT_EQ(copy->profileURL(), "/profiles/rgb.icc");
    EXPECT_EQ(copy->cmykProfileURL(), "/profiles/cmyk.icc");
    EXPECT_EQ(copy->displayName(), "picture.png");
    EXPECT_EQ(copy->bildPtr()->KommentarPtr, s->KommentarPtr) << "shared until detached";
    // Without this call the copy's destructor would free the comment, film table, handles and
    // metadata it shares, and the source would free them a second time.
    detachImageRecordCopy(copy.get());
    EXPECT_EQ(copy->bildPtr()->FilmPtr, nullptr);
    EXPECT_EQ(copy->bildPtr()->CMYKContext, nullptr);
    EXPECT_EQ(copy->bildPtr()->PathAnz, 0);
    EXPECT_EQ(copy->profileURL(), "");
  }
  EXPECT_EQ(gIPTCFreed + gEXIFFreed + gXMPFreed, 0) << "releasing the detached copy freed the source's metadata";
  // Everything the source holds is still its own and readable.
  EXPECT_STREQ(static_cast<const char*>(s->KommentarPtr), "comment");
  EXPECT_EQ(s->FilmBilderAnz, 2);
  // Reading sizes and contents touches the memory itself, which comparing pointers would not: the
  // copy's retains and releases must have balanced for these contexts to be alive.
  EXPECT_EQ(CGBitmapContextGetWidth(getFilmFrameContext(source.get(), 1)), 4u);
  EXPECT_EQ(GetHandleSize(s->PathArr[1].DataHdl), 4);
  EXPECT_EQ(GetHandleSize(s->SliceArr[0].NameStr), 4);
  EXPECT_EQ(GetHandleSize(s->XMPHdl), 12);
  EXPECT_EQ(getSizedBlockSize(s->EXIFTOOLPtr), 8u);
  EXPECT_EQ(CGBitmapContextGetWidth(s->CMYKContext), 4u);
  EXPECT_EQ(CGBitmapContextGetWidth(s->selectionMaskContext), 4u);
  EXPECT_EQ(CGBitmapContextGetWidth(sourceImage), 4u);
  EXPECT_EQ(CGBitmapContextGetWidth(sourceAlpha), 4u);
  source.reset();  // frees all of it; the leak checker sees what is left
  EXPECT_EQ(gIPTCFreed, 1);
  EXPECT_EQ(gEXIFFreed, 1);
  EXPECT_EQ(gXMPFreed, 1);
  // The releasers are process-wide; empty ones make freeMetadataRecords skip its calls in later
  // tests.
  setImageRecordMetadataReleasers({});
}

TEST(ImageRecord, DisposalKeepsToItsRules) {
  auto doc = ODDocumentData::create(nullptr);
  T_BildRecS* r = doc->bildPtr();
  // A table without a film type is not the record's to free.
  r->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
  T_FilmRecS* film = r->FilmPtr;
  disposeImageRecordContents(doc.get());
  EXPECT_EQ(r->FilmPtr, film);
  EXPECT_EQ(r->PathAnz, 0);
  // The document's destructor would pass over the table for the same reason, its type still being
  // blank, so the test frees it.
  freeSizedBlock(&r->FilmPtr);
}

TEST(ImageRecord, CountsFromOutsideAreClampedToCapacity) {
  auto doc = ODDocumentData::create(nullptr);
  T_BildRecS* r = doc->bildPtr();
  r->FilmTyp = FOUR_CHAR_CODE("FLIC");
  r->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
  r->FilmBilderAnz = 1'000'000;  // past the table
  CGPtr<CGContext> last(xrgb());
  // Only the last slot is filled, so a clamp that stopped one frame short would leak this context.
  // Disposal visits the whole table here, which works because the unused slots are null.
  setFilmFrameContext(doc.get(), kFilmFrameCapacity - 1, last.get());
  setFilmFrameContext(doc.get(), kFilmFrameCapacity, last.get());  // outside: ignored
  EXPECT_EQ(getFilmFrameContext(doc.get(), kFilmFrameCapacity), nullptr);
  EXPECT_EQ(getFilmFrameContext(doc.get(), -1), nullptr);
  // The path count is cut to at most kMaxPaths and the slice count of -3 is raised to 0. The
  // handles in the record are null, so walking the paths frees nothing.
  r->PathAnz = 5000;
  r->SliceAnz = -3;
  disposeImageRecordContents(doc.get());
  EXPECT_EQ(r->FilmPtr, nullptr);
  EXPECT_EQ(r->FilmBilderAnz, 0);
  EXPECT_EQ(r->FilmTyp, FOUR_CHAR_CODE("    "));
  EXPECT_EQ(r->PathAnz, 0);
}

// One object serves as both data bridge and undo manager, returning itself from undoManager.
// endUndoGrouping counts the call but leaves the level unchanged, so code looping until the level
// reached 0 would never finish.
class FakeUndo : public ODUndoManaging, public ODImageDocumentData {
 public:
  bool undoing = false;
  int level = 0;
  int ended = 0, removed = 0;
  bool isUndoing() const override { return undoing; }
  bool isRedoing() const override { return false; }
  int groupingLevel() const override { return level; }
  void endUndoGrouping() override { ++ended; }
  void removeAllActions() override { ++removed; }
  ODUndoManaging* undoManager() override { return this; }
};

TEST(ImageRecord, DiscardUndoHistory) {
  struct Case {
    bool undoing;
    int level;
    int ended;
    int removed;
  };
  // At level 0 there is no group to close, only actions to remove. At level 2 a single group end
  // is expected, not two. While undoing, nothing may be touched, even with a group open.
  const Case cases[] = {{false, 0, 0, 1}, {false, 2, 1, 1}, {true, 1, 0, 0}};
  for (const Case& c : cases) {
    auto doc = ODDocumentData::create(nullptr);
    auto bridge = std::make_shared<FakeUndo>();
    bridge->undoing = c.undoing;
    bridge->level = c.level;
    // The document keeps only a weak reference, so the local bridge has to outlive the call below;
    // otherwise nothing would be discarded.
    doc->setImageDataBackRef(bridge);
    discardUndoHistory(doc.get());
    EXPECT_EQ(bridge->ended, c.ended) << c.undoing << c.level;
    EXPECT_EQ(bridge->removed, c.removed) << c.undoing << c.level;
  }
  discardUndoHistory(ODDocumentData::create(nullptr).get());  // no bridge: nothing
}

TEST(ImageRecord, FileLocationAndSourceReference) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("od_record_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(dir);
  std::ofstream(dir / "real.png") << "x";
  fs::create_symlink(dir / "real.png", dir / "link.png");
  // The temporary folder may itself be reached through a link, so the expected path is resolved as
  // well.
  const std::string real = fs::canonical(dir / "real.png").string();
  struct Case {
    const char* name;
    int pages;
    std::string before;
    std::string after;
    std::string expectedOriginal;  // "" for unchanged (none)
  };
  // The second row returns before any path is resolved: 3 pages, PDF before and TIF after. The
  // last row has the same change of format but one page, so its reference follows the new file.
  // Its upper-case "PDF" makes no difference, since extensions are upper-cased before comparing.
  const Case cases[] = {
      {"link resolved", 1, "", (dir / "link.png").string(), real},
      {"PDF pages saved as TIFF keep the PDF", 3, "/a/doc.pdf", "/a/page.tif", ""},
      {"PDF pages saved as PDF", 3, "/a/doc.pdf", (dir / "out.pdf").string(),
       fs::weakly_canonical(dir / "out.pdf").string()},
      {"single page from a PDF", 1, "/a/doc.PDF", (dir / "link.png").string(), real},
  };
  for (const Case& c : cases) {
    auto doc = ODDocumentData::create(nullptr);
    doc->bildPtr()->Seiten = c.pages;
    // Sets the starting location directly, which leaves originalRef untouched. It is therefore
    // still zero in the row that expects an empty path.
    doc->setFileURL(c.before);
    setDocFileURL(doc.get(), c.after);
    EXPECT_EQ(doc->fileURL(), c.after) << c.name;
    EXPECT_EQ(POSIXPathOfFSRef(&doc->bildPtr()->originalRef), c.expectedOriginal) << c.name;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace od
