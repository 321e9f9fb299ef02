/*
 * Drives the document model against real core data and compares what it announces, what its record
 * holds and what its pixels are with the expected result. The fixture builds small filled images,
 * and a recorder turns the will/did notices of chosen keys into strings, so that order and number
 * of notices can be checked at once. Deferred work is run by hand with drainMainQueue, which lets
 * a test decide when a late notice arrives. Preferences, the parameter record, the notification
 * centre and the pattern list are shared between models, so a change to them can reach past the
 * model under test. Tests that prepare a model create their recorder after the preparation, so
 * that its notices do not count.
 */
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

#include <gtest/gtest.h>

#include "tests/UserFoldersSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <functional>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Shared/Document/LayerList.h"
#include "Backend/Shared/EditingOperations/ODBCustomResourcesManager.h"
#include "Backend/Shared/EditingOperations/SelectionOperations.h"
#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/SizedBlock.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/PropertyList.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using testsupport::filledContext;

// Records every notice of the keys it watches as "will key" / "did key".
struct Recorder {
  // Kept in order of arrival. A test may also push marks of its own here, to see where a step
  // falls between the notices.
  std::vector<std::string> events;
  // One token for each watched key, handed back to the model in the destructor.
  std::vector<ODImageDocumentDataBridge::Token> tokens;
  // Not owned: the model has to outlive the recorder, so a test declares the model first.
  ODImageDocumentDataBridge* bridge = nullptr;
  // The callbacks capture this, so a recorder must stay where it was made. A copy would leave the
  // callbacks writing into the first object, and both destructors would remove the same tokens.
  Recorder(ODImageDocumentDataBridge& b, std::initializer_list<const char*> keys) : bridge(&b) {
    for (const char* key : keys)
      tokens.push_back(b.addObserver(key, [this](const std::string& k, KeyValueChange c) {
        // A change that is not willChange is written as "did", so one complete change gives two
        // strings that differ in the first word.
        events.push_back((c == KeyValueChange::willChange ? "will " : "did ") + k);
      }));
  }
  // Without this the model would go on calling callbacks that point into a destroyed recorder.
  ~Recorder() {
    for (auto t : tokens) bridge->removeObserver(t);
  }
  // Matches the whole string, so "did imageContext" counts finished changes, while events.size()
  // counts both halves of a pair.
  int count(const std::string& event) const { return int(std::count(events.begin(), events.end(), event)); }
};

// Each model gets its document, pixels and resolution from imageModel, so the tests can rely on
// known numbers such as 8 x 6 at 72 dpi.
class DataBridgeTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    // Runs whatever is still queued before the test starts. Otherwise a leftover item would add
    // notices to a recorder, or raise the number of items that drainMainQueue returns.
    drainMainQueue();
  }
  /// A model of a width x height RGB image (8 x 6 unless told) at the resolution.
  std::shared_ptr<ODImageDocumentDataBridge> imageModel(std::size_t width = 8, std::size_t height = 6,
                                                        double dpi = 72) {
    // A new model already has a document with one layer, but that layer has no image yet. The rest
    // of this method supplies the image and makes the record agree with it.
    auto bridge = ODImageDocumentDataBridge::create();
    ODDocumentData* d = bridge->docData().get();
    auto image = filledContext(width, height, 32, false, 3);
    // The document's size is stored apart from the layer's pixels and has to be set to match. The
    // stamp source test uses this split and changes the size alone.
    setImageDimensions(d, SInt64(width), SInt64(height));
    d->bildPtr()->BitsProPixel = 32;
    d->bildPtr()->Xdpi = d->bildPtr()->Ydpi = dpi;
    // The layer gets the bare reference, and the local handle ends with this method. The tests
    // read these pixels later, so they rely on the layer keeping the image alive by itself.
    getLayerList(d)->front()->setImageContext(image.get());
    drainMainQueue();  // the layer's new image is announced later; not part of a test
    return bridge;
  }
};

// imageContext is watched although it is not expected: comparing the complete list proves that
// this call leaves it silent. The four other keys each give a closed pair before the next one
// starts.
TEST_F(DataBridgeTest, ChangeNotificationsComeInTheirOrder) {
  auto bridge = ODImageDocumentDataBridge::create();
  Recorder r(*bridge, {"imageGWorld", "selectionShape", "currentFilmFrame", "changeCount", "imageContext"});
  bridge->sendChangeNotifications();
  EXPECT_EQ(r.events, (std::vector<std::string>{"will imageGWorld", "did imageGWorld", "will selectionShape",
                                                "did selectionShape", "will currentFilmFrame", "did currentFilmFrame",
                                                "will changeCount", "did changeCount"}));
}

// The size and the tool colours are read again whenever the image context is signalled,
// also when they did not change.
TEST_F(DataBridgeTest, SizeAndToolColourObserversHearTheImageContext) {
  // The four keys depend on imageContext: their observers get a pair under their own key name when
  // the context is signalled.
  auto bridge = imageModel();
  Recorder r(*bridge, {"imageWidth", "imageHeight", "toolForeColor", "toolBackColor"});
  // An unrelated key comes first, to show that the four observers are not woken by just any
  // change.
  bridge->sendChangePair("changeCount");
  EXPECT_TRUE(r.events.empty());
  bridge->updateImageContextInternal();
  for (const char* key : {"imageWidth", "imageHeight", "toolForeColor", "toolBackColor"}) {
    // Exactly one, not at least one: an observer told twice for one refresh would fail here.
    EXPECT_EQ(r.count(std::string("will ") + key), 1) << key;
    EXPECT_EQ(r.count(std::string("did ") + key), 1) << key;
  }
}

TEST_F(DataBridgeTest, DeferredRefreshArrivesInALaterPassOnly) {
  auto bridge = imageModel();
  Recorder r(*bridge, {"imageContext"});
  // This form of the refresh posts its work to the main queue, while updateImageContextInternal
  // signals before it returns. The empty list on the next line tells the two apart.
  bridge->updateImageContext();
  EXPECT_TRUE(r.events.empty());
  drainMainQueue();
  EXPECT_EQ(r.events, (std::vector<std::string>{"will imageContext", "did imageContext"}));
  // A model that goes before the pass is not touched by it.
  auto gone = imageModel();
  // The refresh is posted while the model exists, and the model is destroyed before the queue
  // runs.
  gone->updateImageContext();
  gone.reset();
  // imageModel has emptied the queue, so the one item that runs here is the refresh posted above.
  // It still runs after its model is gone and has to cope with that.
  EXPECT_EQ(drainMainQueue(), 1);
}

TEST_F(DataBridgeTest, MaskPairSignalsOncePerSide) {
  auto master = imageModel();
  auto mask = imageModel();
  auto lone = imageModel();
  // The two are linked in both directions, so a refresh passed on to the partner could come
  // straight back. One notice on each side shows that it stops there.
  master->setChildMaskDocumentData(mask);
  mask->setMasterDocumentData(master);
  Recorder onMaster(*master, {"imageContext"}), onMask(*mask, {"imageContext"}), onLone(*lone, {"imageContext"});
  master->updateImageContextInternal();
  lone->updateImageContextInternal();
  EXPECT_EQ(onMaster.count("did imageContext"), 1);
  EXPECT_EQ(onMask.count("did imageContext"), 1);
  // Two events are one will/did pair: a model without a partner signals itself once.
  EXPECT_EQ(onLone.events.size(), 2u);
}

// The recorder takes the notices, the core step's mark and the notification's mark into the same
// list, which makes their order relative to each other visible.
TEST_F(DataBridgeTest, ForwardingRunsItsStepsInOrderAndGuardedSettersSkipEqualValues) {
  auto bridge = imageModel();
  Recorder r(*bridge, {"imageSetting", "imageContext"});
  int notified = 0;
  auto token = ODNotificationCenter::defaultCenter().addObserver(
      "ODTestForwardedNotification", [&](const std::string&, ODNotificationCenter::Sender s) {
        // Adds one when the sender is this model, so the total checks the sender as well as the
        // number of notifications.
        notified += s == bridge.get();
        r.events.push_back("notification");
      });
  int setting = 0;
  // Makes a core step that stores the given value. The value is captured by copy because the
  // returned function runs after this call has ended; setting and r are locals of the test and may
  // be held by reference.
  auto core = [&](int value) {
    return [&setting, &r, value](ODBContextManager* context, ODDocumentData* document) {
      EXPECT_EQ(context, ODBContextManager::sharedInstance());
      EXPECT_NE(document, nullptr);
      r.events.push_back("core");
      setting = value;
    };
  };
  // Names the key to signal, the kind of refresh and the notification to post.
  const ODForwarding steps{"imageSetting", ODForwarding::Refresh::synchronous, "ODTestForwardedNotification"};
  // The getter still answers 0, which differs from 5, so all the steps run.
  bridge->forwardGuarded(5, [&] { return setting; }, steps, core(5));
  // The refresh lies inside the pair of the key: "did imageSetting" comes after the whole
  // imageContext pair, and the notification comes when both are closed.
  EXPECT_EQ(r.events, (std::vector<std::string>{"will imageSetting", "core", "will imageContext", "did imageContext",
                                                "did imageSetting", "notification"}));
  r.events.clear();
  // The getter now answers 5, equal to the new value. The core step, the pairs and the
  // notification are all skipped, which is why notified stays at 1 below.
  bridge->forwardGuarded(5, [&] { return setting; }, steps, core(5));
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(notified, 1);
  // With an empty description only the core step is left, and its result is passed back to the
  // caller.
  EXPECT_EQ(bridge->forward({}, [](ODBContextManager*, ODDocumentData*) { return 42; }), 42);
  // The callback refers to locals of this test, so it has to go before they do.
  ODNotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(DataBridgeTest, IdentityAndLinks) {
  auto a = ODImageDocumentDataBridge::create();
  auto b = ODImageDocumentDataBridge::create();
  EXPECT_NE(a->uniqueDataID(), b->uniqueDataID());
  EXPECT_EQ(a->uniqueDataID(), a->uniqueDataID());
  // Images opened after others were closed never take a closed image's identity (a
  // new document data often lands where a closed one was).
  std::set<std::string> seen{a->uniqueDataID(), b->uniqueDataID()};
  // insert reports false for an identity already in the set. The temporary model is destroyed at
  // the end of each round, so the next one may well get the same memory and must still bring a new
  // identity.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(seen.insert(ODImageDocumentDataBridge::create()->uniqueDataID()).second) << i;
  EXPECT_EQ(a->docData()->imageDataBackRef().get(), a.get());  // how the core reaches the model
  EXPECT_FALSE(getDocLayers(a->docData().get())->empty());
  EXPECT_FALSE(a->canSaveToFile());
  // No document, no model: a null document gives a null result instead of an empty model.
  EXPECT_EQ(ODImageDocumentDataBridge::createWithDocumentData(nullptr), nullptr);
  auto manager = std::make_shared<ODUndoManager>();
  a->setUndoManager(manager);
  EXPECT_EQ(a->undoManagerRef(), manager);
  EXPECT_NE(a->undoManager(), nullptr);
  manager.reset();  // the document let it go
  // The test held the last reference, so the null here proves that the model does not keep its
  // undo manager alive.
  EXPECT_EQ(a->undoManager(), nullptr);
}

// The core records its steps on the model's undo manager; with undo off it keeps none
// and tells the model's observers that the document changed.
TEST_F(DataBridgeTest, CoreUndoStepsReachTheModelsManager) {
  auto bridge = imageModel();
  auto manager = std::make_shared<ODUndoManager>();
  bridge->setUndoManager(manager);
  // Listens across both steps that follow, the recorded one and the one made with undo off.
  Recorder r(*bridge, {"changeCount"});
  registerUndoStep(context, bridge->docData().get(), 20, kUndoPixels, false);
  EXPECT_TRUE(manager->canUndo());
  // An ASSERT, since the checks after it would mean nothing if the preference had not been
  // changed.
  ASSERT_TRUE(ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(false), "allowsUndo"));
  registerUndoStep(context, bridge->docData().get(), 20, kUndoPixels, false);
  // Still the one step from before; the second call added none.
  EXPECT_EQ(manager->undoCount(), 1u);
  // One notice for the two calls together: the step that was recorded does not add a changeCount
  // notice of its own.
  EXPECT_EQ(r.count("did changeCount"), 1);
  // The preferences are a shared object, so undo is switched on again for whatever runs next.
  ASSERT_TRUE(ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(true), "allowsUndo"));
}

// A copy holds its own pixels and layers, lives beside the source's file under the
// given name and has no file to be saved back to.
TEST_F(DataBridgeTest, CopyIsAnIndependentImageBesideTheSource) {
  auto source = imageModel();
  ODDocumentData* d = source->docData().get();
  // The copies are expected in this folder, with the last part of the path replaced by their own
  // name.
  d->setFileURL("/pictures/holiday/beach.png");
  d->bildPtr()->SpecGueltig = 1;
  // Differs from the 72 dpi of a new test image, so finding 300 in a copy shows that the
  // resolution was really carried over.
  d->bildPtr()->Xdpi = d->bildPtr()->Ydpi = 300;
  auto second = std::make_shared<ODBitmapLayer>();
  // Filled with another value than the first layer, so copied layers that were swapped or doubled
  // would show in the pixel comparison.
  auto secondImage = filledContext(8, 6, 32, false, 9);
  second->setImageContext(secondImage.get());
  second->setName("top");
  second->setOpacity(0.5);
  getLayerList(d)->push_back(second);
  // The index of the new top layer. The copy has to keep it along with the layers themselves.
  d->bildPtr()->currentLayer = 1;

  // Metadata of each kind, copied with the image.
  const std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
  // A handle carries its own length and the packet is stored without an end mark. That is why the
  // copy is read back with GetHandleSize further down.
  d->bildPtr()->XMPHdl = NewHandle(Size(packet.size()));
  std::memcpy(*d->bildPtr()->XMPHdl, packet.data(), packet.size());
  createIPTCRecordIfNeeded(&d->bildPtr()->IPTCPtr);
  setIPTCValueFromString(&d->bildPtr()->IPTCPtr->caption, "Beach");
  createEXIFStructIfNeeded(&d->bildPtr()->EXIFDataPtr);
  // A marker that can be recognised in the copied record.
  d->bildPtr()->EXIFDataPtr->isIntel = 1;

  // 40 characters in 40 bytes. The accented name below also takes 40 bytes but has 20 characters,
  // and it counts as short, so the limit goes by characters and not by bytes.
  const std::string longName(40, 'n');
  std::string accented;  // 20 characters of 2 bytes each: a short name
  for (int i = 0; i < 20; ++i) accented += "\xC3\xA9";
  // The url is the full path expected for the copy. It stays empty for the long name, whose file
  // name is checked by its form. An empty name becomes "Untitled".
  struct Case {
    std::string name;
    std::string url;
    bool unicodeName;
  } cases[] = {{"copy.png", "/pictures/holiday/copy.png", false},
               {"", "/pictures/holiday/Untitled", false},
               {accented, "/pictures/holiday/" + accented, false},
               {longName, "", true}};
  for (const Case& c : cases) {
    auto copy = ODImageDocumentDataBridge::createCopyFrom(d, c.name);
    ASSERT_TRUE(copy) << c.name;
    ODDocumentData* cd = copy->docData().get();
    EXPECT_FALSE(copy->canSaveToFile());
    // The back reference must lead to the copy's own model; one carried over from the source would
    // lead the core to the wrong model.
    EXPECT_EQ(cd->imageDataBackRef().get(), copy.get());
    EXPECT_EQ(cd->bildPtr()->UniValid, c.unicodeName ? 1 : 0);
    if (c.unicodeName) {
      // The long name is kept whole as the record's Unicode name; the file name is digits.
      EXPECT_EQ(cd->fileURL().rfind("/pictures/holiday/", 0), 0u);
      const std::string leaf = cd->fileURL().substr(std::string("/pictures/holiday/").size());
      // An empty name would pass the digits check on the next lines, so it is ruled out first.
      EXPECT_FALSE(leaf.empty());
      EXPECT_EQ(leaf.find_first_not_of("0123456789"), std::string::npos) << leaf;
      // Stops before the loop if the lengths differ, since the loop takes its range from the
      // expected name. The name is plain ASCII, so one byte corresponds to one unit of the Unicode
      // name.
      ASSERT_EQ(cd->bildPtr()->UniStr.length, c.name.size());
      for (std::size_t i = 0; i < c.name.size(); ++i) EXPECT_EQ(cd->bildPtr()->UniStr.unicode[i], UInt16(c.name[i]));
    } else {
      EXPECT_EQ(cd->fileURL(), c.url);
    }
    EXPECT_EQ(cd->bildPtr()->Xdpi, 300);
    EXPECT_EQ(cd->bildPtr()->currentLayer, 1u);
    // The metadata are copies of their own.
    ASSERT_TRUE(cd->bildPtr()->XMPHdl);
    // Another handle with the same content: the two checks together tell a real copy from a shared
    // one. The IPTC and EXIF records below are tested in the same way.
    EXPECT_NE(cd->bildPtr()->XMPHdl, d->bildPtr()->XMPHdl);
    EXPECT_EQ(std::string(*cd->bildPtr()->XMPHdl, GetHandleSize(cd->bildPtr()->XMPHdl)), packet);
    ASSERT_TRUE(cd->bildPtr()->IPTCPtr);
    EXPECT_NE(cd->bildPtr()->IPTCPtr, d->bildPtr()->IPTCPtr);
    EXPECT_EQ(stringFromIPTCValue(cd->bildPtr()->IPTCPtr->caption), "Beach");
    ASSERT_TRUE(cd->bildPtr()->EXIFDataPtr);
    EXPECT_NE(cd->bildPtr()->EXIFDataPtr, d->bildPtr()->EXIFDataPtr);
    EXPECT_EQ(cd->bildPtr()->EXIFDataPtr->isIntel, 1);
    const ODLayerList& layers = *getDocLayers(cd);
    // The layers are read by index from here on, so a wrong number has to end the test.
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[1]->name(), "top");
    EXPECT_EQ(layers[1]->opacity(), 0.5);
    for (std::size_t i = 0; i < 2; ++i) {
      CGContextRef ours = layers[i]->imageContext(), theirs = (*getDocLayers(d))[i]->imageContext();
      ASSERT_NE(ours, theirs);
      // The length comes from the copy and is used for both buffers, so rows of equal length are
      // assumed. Any padding at the end of a row is compared too.
      const std::size_t bytes = CGBitmapContextGetBytesPerRow(ours) * CGBitmapContextGetHeight(ours);
      EXPECT_EQ(std::memcmp(CGBitmapContextGetData(ours), CGBitmapContextGetData(theirs), bytes), 0);
    }
  }
  // Painting on the copy leaves the source as it was.
  auto copy = source->copy();
  ASSERT_TRUE(copy);
  CGContextRef copied = getDocLayers(copy->docData().get())->front()->imageContext();
  // Byte 0 of a pixel is the unused component, so byte 1 is the first that belongs to the picture.
  // Flipping all its bits gives a different value whatever was there before.
  static_cast<std::uint8_t*>(CGBitmapContextGetData(copied))[1] ^= 0xFF;
  CGContextRef original = getDocLayers(d)->front()->imageContext();
  // The two bytes were equal after copying, so they can differ now only if the copy has memory of
  // its own.
  EXPECT_NE(static_cast<std::uint8_t*>(CGBitmapContextGetData(copied))[1],
            static_cast<std::uint8_t*>(CGBitmapContextGetData(original))[1]);
  // An empty image cannot be copied.
  auto empty = ODImageDocumentDataBridge::create();
  // The model comes from create and not from imageModel, so its layer has no image.
  EXPECT_EQ(empty->copy(), nullptr);
}

// Property round trips through the model, each with the pair of its key (or none).
TEST_F(DataBridgeTest, PropertiesRoundTripWithTheirSignals) {
  auto bridge = imageModel();
  ODImageDocumentDataBridge& b = *bridge;
  // The rows share one model, and some read back another value than they set. A display factor of
  // 0 or 0.0005 becomes 1. The swap colour index keeps 16 bits with a sign: 0x12345 comes back as
  // 0x2345, while -3 stays -3.
  struct Case {
    const char* key;  // the pair expected, null for none
    std::function<void()> set;
    std::function<bool()> check;
  } cases[] = {
      {"imageXDpi", [&] { b.setImageXDpi(144); }, [&] { return b.imageXDpi() == 144; }},
      {"imageYDpi", [&] { b.setImageYDpi(96.5); }, [&] { return b.imageYDpi() == 96.5; }},
      {"displayXFactor", [&] { b.setDisplayXFactor(0); }, [&] { return b.displayXFactor() == 1.0; }},
      {"displayYFactor", [&] { b.setDisplayYFactor(2.5); }, [&] { return b.displayYFactor() == 2.5; }},
      {nullptr, [&] { b.silentSetDisplayXFactor(0.0005); }, [&] { return b.displayXFactor() == 1.0; }},
      {nullptr, [&] { b.setSwapColor1Index(0x12345); }, [&] { return b.swapColor1Index() == 0x2345; }},
      {nullptr, [&] { b.setSwapColor2Index(-3); }, [&] { return b.swapColor2Index() == -3; }},
      {nullptr, [&] { b.setSwapColor1(RGBColor{1, 2, 3}); }, [&] { return b.swapColor1().green == 2; }},
      {nullptr, [&] { b.setNetworkIDMNCDoc(410); }, [&] { return b.networkIDMNCDoc() == 410; }},
      {nullptr, [&] { b.setCountryIDMCCDoc(262); }, [&] { return b.countryIDMCCDoc() == 262; }},
      {nullptr, [&] { b.setJPEG2000QualityDoc(55); }, [&] { return b.jpeg2000QualityDoc() == 55; }},
      {nullptr, [&] { b.setJPEG2000SourceSizeDoc(-7); }, [&] { return b.jpeg2000SourceSizeDoc() == -7; }},
      {nullptr, [&] { b.setLossLessSaveOption(true); }, [&] { return b.lossLessSaveOption(); }},
      {nullptr, [&] { b.setPictureType(FOUR_CHAR_CODE("GIFf")); },
       [&] { return b.pictureType() == FOUR_CHAR_CODE("GIFf"); }},
      {"eraseBackground", [&] { b.setEraseBackground(true); }, [&] { return b.isEraseBackground(); }},
      {"whitePointKind", [&] { b.setWhitePointKind(3); }, [&] { return b.whitePointKind() == 3; }},
  };
  for (const Case& c : cases) {
    // A new recorder for each row keeps the notices of earlier rows out. imageContext is watched
    // as well, to show that none of these setters refreshes the picture at once.
    Recorder r(b, {"imageXDpi", "imageYDpi", "displayXFactor", "displayYFactor", "eraseBackground", "whitePointKind",
                   "imageContext"});
    c.set();
    EXPECT_TRUE(c.check()) << (c.key ? c.key : "silent");
    // A silent setter expects an empty list, so a notice under any watched key makes its row fail.
    const std::vector<std::string> expected =
        c.key ? std::vector<std::string>{std::string("will ") + c.key, std::string("did ") + c.key}
              : std::vector<std::string>{};
    EXPECT_EQ(r.events, expected) << (c.key ? c.key : "silent");
  }
  // Changing resolution and display factors above has left the pixel size alone.
  EXPECT_EQ(b.imageWidth(), 8);
  EXPECT_EQ(b.imageHeight(), 6);
  EXPECT_EQ(b.bitsPerPixel(), 32);
  EXPECT_EQ(b.bitsPerComponent(), 8);
  // The core asks the same size through the document's back reference (a layer's thumbnail).
  const auto back = b.docData()->imageDataBackRef();
  ASSERT_NE(back, nullptr);
  // The size comes as a floating-point number on this path.
  EXPECT_EQ(back->imageWidth(), 8.0);
  EXPECT_EQ(back->imageHeight(), 6.0);
}

// An image takes the document's profile only when the document has a valid one, the
// image is in colour and matching is on; grey images and other cases come back as they are.
TEST_F(DataBridgeTest, ImageInTheDocumentsProfile) {
  // The three conditions are switched one at a time, and the order counts: the last checks run
  // with a profile that cannot be read still in place.
  auto bridge = imageModel();
  ODImageDocumentDataBridge& b = *bridge;
  T_BildRecS* r = b.docData()->bildPtr();
  // The caller owns this reference and releases it at the end of the test.
  CGImageRef image = b.copyCGImage();
  ASSERT_TRUE(image);
  T_ParameterRec* p = ODImageDocumentDataBridge::sharedContext()->paramPtr();
  // The parameter record is shared, so the switch is remembered here and put back after the last
  // check.
  const auto saved = p->useColorSyncMatching;
  p->useColorSyncMatching = 1;
  r->ProfileValid = 0;
  // Even when the image comes back as it is, the result carries a reference of its own. Releasing
  // it leaves the image valid for the checks that follow.
  CGImageRef same = b.copyImageApplyColorProfile(image);
  EXPECT_EQ(same, image);
  CGImageRelease(same);
  r->ProfileValid = 1;
  // The path is put together from the source folder at build time, so this test needs the profile
  // to be there when it runs.
  b.docData()->setProfileURL(OD_SOURCE_DIR "/Resources/Profiles/sRGB.icc");
  CGImageRef tagged = b.copyImageApplyColorProfile(image);
  ASSERT_TRUE(tagged);
  EXPECT_NE(tagged, image);
  EXPECT_EQ(CGColorSpaceGetModel(CGImageGetColorSpace(tagged)), kCGColorSpaceModelRGB);
  CGImageRelease(tagged);
  // A grey image keeps its own space.
  auto greyContext = filledContext(4, 4, 8, true, 7);
  CGImageRef grey = CGBitmapContextCreateImage(greyContext.get());
  // The profile is valid and matching is on at this point, so the grey colour space alone is the
  // reason for getting the same image back.
  CGImageRef again = b.copyImageApplyColorProfile(grey);
  EXPECT_EQ(again, grey);
  CGImageRelease(again);
  CGImageRelease(grey);
  b.docData()->setProfileURL("no such profile.icc");
  // The record still calls its profile valid, but no file answers to that name. This gives null
  // and not the unchanged image, so a caller has to expect both.
  EXPECT_EQ(b.copyImageApplyColorProfile(image), nullptr);
  // Matching goes off while the unreadable profile is still set. Getting the image back shows that
  // the switch is looked at before the profile can make the call fail.
  p->useColorSyncMatching = 0;
  same = b.copyImageApplyColorProfile(image);
  EXPECT_EQ(same, image);
  CGImageRelease(same);
  p->useColorSyncMatching = saved;
  CGImageRelease(image);
}

// The turned outline is a new region; the selection stays. The selected pixels come as
// an image of the selection's size.
TEST_F(DataBridgeTest, SelectionTurnedAndCopiedAsAnImage) {
  auto bridge = imageModel(8, 6);
  ODImageDocumentDataBridge& b = *bridge;
  // Without a selection both calls answer null, so this comes before one is made.
  EXPECT_EQ(b.selectedRegionRotatedByAngle(90), nullptr);
  EXPECT_EQ(b.copySelectionAsImage(), nullptr);
  // Covers x from 2 to 6 and y from 2 to 4, which puts its centre at (4, 3).
  makeRectSelection(ODImageDocumentDataBridge::sharedContext(), b.docData().get(), false, false,
                    CGRectMake(2, 2, 4, 2));
  const CGRect before = b.selectedBounds();
  const auto turned = b.selectedRegionRotatedByAngle(90);
  ASSERT_NE(turned, nullptr);
  // A quarter turn swaps the sides, 4 x 2 becoming 2 x 4. The tolerance allows for rounding in the
  // turned outline.
  EXPECT_NEAR(turned->bounds().size.width, 2, 0.01);
  EXPECT_NEAR(turned->bounds().size.height, 4, 0.01);
  const CGRect after = b.selectedBounds();
  EXPECT_EQ(after.origin.x, before.origin.x);
  EXPECT_EQ(after.size.width, before.size.width);
  // Half a turn about (4, 3) takes the corner (2, 2) to (8 - 2, 6 - 2) = (6, 4). The centre of
  // this 8 x 6 picture is the same point.
  const CGAffineTransform t = b.selectionAffineTransformRotatedBy(180);
  const CGPoint corner = CGPointApplyAffineTransform(CGPointMake(2, 2), t);
  EXPECT_NEAR(corner.x, 6, 1e-9);
  EXPECT_NEAR(corner.y, 4, 1e-9);
  CGImageRef image = b.copySelectionAsImage();
  ASSERT_NE(image, nullptr);
  // The size of the selection, not the 8 x 6 of the picture.
  EXPECT_EQ(CGImageGetWidth(image), 4u);
  EXPECT_EQ(CGImageGetHeight(image), 2u);
  CGImageRelease(image);
}

TEST_F(DataBridgeTest, TransparencyPaletteAndAttachedData) {
  auto bridge = imageModel();
  ODImageDocumentDataBridge& b = *bridge;
  T_BildRecS* r = b.docData()->bildPtr();
  // An 8-bit grey image answers the grey of its clamped index.
  r->BitsProPixel = 8;
  {
    Recorder rec(b, {"imageContext"});
    // The index 300 is clamped to 255, and the grey follows from it as 255 * 256 = 65280. The
    // colour passed along, 9, 9, 9, has no influence at this depth.
    b.setTransparentColor(RGBColor{9, 9, 9}, 300, true, false, false);
    EXPECT_EQ(rec.count("did imageContext"), 1);
  }
  // The three results start with values other than those expected, so a call that left them alone
  // would be noticed.
  RGBColor colour{};
  std::int64_t index = 0;
  bool active = false;
  b.getTransparentColor(&colour, &index, &active);
  EXPECT_TRUE(active);
  EXPECT_EQ(index, 255);
  EXPECT_EQ(colour.red, 255 * 256);
  ASSERT_TRUE(b.transparentColor());
  b.setTransparentColor(RGBColor{9, 9, 9}, 3, false, false, false);
  // Switched off, the model has no transparent colour at all, although an index was passed.
  EXPECT_FALSE(b.transparentColor());

  // A palette of one colour is no palette; fewer colours than entries set those given.
  std::fill(std::begin(r->Palette), std::end(r->Palette), RGBColor{0, 0, 0});
  // All the entries were just set to the same black, which counts as one colour.
  EXPECT_FALSE(b.isColorPaletteValid());
  b.setColorPalette({RGBColor{0, 0, 0}, RGBColor{100, 200, 300}});
  EXPECT_TRUE(b.isColorPaletteValid());
  EXPECT_EQ(b.colorPalette()[1].blue, 300);
  // Two colours were given, so entries 0 and 1 are set and the rest stay black.
  EXPECT_EQ(b.colorPalette()[255].blue, 0);

  // Thermal data only at its exact length; no world file gives 0, 0.
  std::vector<std::uint8_t> block(8);
  // Borrowed: the memory belongs to the vector. It holds 8 bytes while the length claims over
  // 42000, so the question has to be answered from the length without reading the data.
  r->flirDataPtr = block.data();
  for (SInt32 length : {42269, 42270, 42271}) {
    r->flirDataLen = length;
    EXPECT_EQ(b.canShowFLIRData(), length == 42270) << length;
  }
  // The pointer is taken out again before the vector ends, so the record never holds memory that
  // is gone.
  r->flirDataPtr = nullptr;
  r->flirDataLen = 0;
  // Starts at 5 so that the two zeros are seen to be written and not just left over.
  double wx = 5, wy = 5;
  b.calculateWorldMapPosition(10, 20, &wx, &wy);
  EXPECT_EQ(wx, 0);
  EXPECT_EQ(wy, 0);
  r->worldMapValid = 1;
  // x is A * 10 + B * 20 + C = 20 + 0 + 100 = 120, and y is D * 10 + E * 20 + F = 0 - 20 + 50 =
  // 30. The negative E makes y fall as the row number grows.
  r->worldMapA = 2, r->worldMapB = 0, r->worldMapC = 100, r->worldMapD = 0, r->worldMapE = -1, r->worldMapF = 50;
  b.calculateWorldMapPosition(10, 20, &wx, &wy);
  EXPECT_EQ(wx, 120);
  EXPECT_EQ(wy, 30);
  std::int64_t size = 9;
  EXPECT_EQ(b.MP3DataPtr(&size), nullptr);
  // Without data the size is set to 0 as well, so a caller does not go on with the 9 from before.
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(b.canSaveGIFData());
  r->gifDataPtr = newSizedBlock(12);  // the record owns it from here
  EXPECT_TRUE(b.canSaveGIFData());
  EXPECT_EQ(b.GIFDataPtr(&size), r->gifDataPtr);
  // Nothing but the pointer was stored in the record, so the length of 12 comes from the block
  // itself.
  EXPECT_EQ(size, 12);
  EXPECT_FALSE(b.canShowEXIFThumbnail());

  // Paths: an index the record does not hold is unnamed, never read.
  EXPECT_EQ(b.embeddedPathCount(), 0u);
  // The record holds no path, so index 0 is unnamed too and serves as the answer to compare with.
  EXPECT_EQ(b.embeddedPathName(150), b.embeddedPathName(0));
  EXPECT_EQ(b.embeddedPathName(std::int64_t(1) << 32), b.embeddedPathName(0));
  // Selection geometry without a selection.
  EXPECT_EQ(b.selectedBounds().size.width, 0);
  EXPECT_EQ(b.selectedBounds().origin.x, 0);
  EXPECT_FALSE(b.selectedRegion());
  // Without a desktop service to take it, the model does not claim a desktop picture.
  {
    // A named object, so that it lasts until the closing brace and covers the call.
    const test::OwnUserFolders folders;
    EXPECT_FALSE(b.pictureToDesktopImage("Picture"));
  }
}

// The picture becomes a custom fill pattern: a new entry of the shared pattern list
// whose file, in the support folder, holds the picture.
TEST_F(DataBridgeTest, UseAsCustomPatternAddsThePictureAsAPattern) {
  test::ScratchFolder home;
  // setenv may overwrite or move the text behind this pointer, so the next line takes a copy
  // before the variable is changed.
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  // Has to come before the pattern is made, because the pattern's file is written below this
  // folder.
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  // A reference to the shared list, so the new entry is seen here without asking again.
  auto& patterns = ODBCustomResourcesManager::sharedInstance().customPatterns();
  const std::size_t before = patterns.size();
  auto model = imageModel();
  EXPECT_TRUE(model->useAsCustomPattern());
  ASSERT_EQ(patterns.size(), before + 1);
  const std::string file = patterns.back()->fileURL();
  // True when the file's path starts with the scratch folder, which shows that nothing was written
  // to the user's real one.
  EXPECT_EQ(file.rfind(home.path(), 0), 0u) << file;
  EXPECT_GT(std::filesystem::file_size(file), 0u);
  // The list outlives this test and the new entry points to a file in the scratch folder, so it is
  // taken out again.
  patterns.pop_back();
  // A variable that was not set before is removed, which is not the same as setting it to an empty
  // text.
  if (saved) setenv("XDG_DATA_HOME", saved->c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

// One open document at a time holds the stamp source, kept as fractions of the size.
TEST_F(DataBridgeTest, StampSourceFollowsTheImageAndIsUnique) {
  auto first = imageModel();
  auto second = imageModel();
  // Both documents have to be on the list of open ones: giving the source to one takes it from the
  // others there.
  addOpenDocument(first->docData());
  addOpenDocument(second->docData());
  // Larger than the 8 x 6 pixels, which are not needed here; the stamp source is reckoned from the
  // document's size.
  setImageDimensions(first->docData().get(), 200, 100);
  int notified = 0;
  auto token = ODNotificationCenter::defaultCenter().addObserver(
      "ODStampSourcePointDidChangeNotification",
      [&](const std::string&, ODNotificationCenter::Sender s) { notified += s == first.get(); });
  Recorder r(*first, {"stampSourcePoint"});
  // The second image gets a source first, so that there is one to lose when the first image takes
  // over.
  second->setStampSourcePoint(CGPoint{1, 1});
  // Kept as 50 / 200 = 0.25 and 25 / 100 = 0.25 of the size. At 400 x 200 the same fractions give
  // (100, 50), as checked below.
  first->setStampSourcePoint(CGPoint{50, 25});
  EXPECT_EQ(r.events, (std::vector<std::string>{"will stampSourcePoint", "did stampSourcePoint"}));
  // Notices with another sender are not counted, so this is the one sent when the first model's
  // own source was set.
  EXPECT_EQ(notified, 1);
  CGPoint p = first->stampSourcePoint();
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 25);
  setImageDimensions(first->docData().get(), 400, 200);
  p = first->stampSourcePoint();
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 50);
  p = second->stampSourcePoint();
  // -1, -1 is the answer of an image that does not hold the source.
  EXPECT_EQ(p.x, -1);
  EXPECT_EQ(p.y, -1);
  // The second image can still be stamped on, since the source may lie in another open document.
  EXPECT_TRUE(second->canStamp());
  // The callback refers to notified and first, which end with this test.
  ODNotificationCenter::defaultCenter().removeObserver(token);
}

/// The current image's size, depth and rows, as one string.
std::string pictureOf(ODImageDocumentDataBridge& b) {
  CGContextRef c = getCurrentImageContext(b.docData().get());
  // No current image gives an empty text, which differs from every real picture because those
  // start with their size.
  if (!c) return {};
  const std::size_t h = CGBitmapContextGetHeight(c), rowBytes = CGBitmapContextGetBytesPerRow(c);
  // The bytes of a row that carry pixels, rounded up: 8 pixels of 32 bits give 32, and 3 pixels of
  // 1 bit give 1.
  const std::size_t used = (CGBitmapContextGetWidth(c) * CGBitmapContextGetBitsPerPixel(c) + 7) / 8;
  // Size and depth go first, so that pictures with equal bytes but another shape do not compare as
  // equal, such as 8 x 6 and 6 x 8.
  std::string out = std::to_string(CGBitmapContextGetWidth(c)) + "x" + std::to_string(h) + "@" +
                    std::to_string(CGBitmapContextGetBitsPerPixel(c)) + ":";
  const char* data = static_cast<const char*>(CGBitmapContextGetData(c));
  // The masking below counts from here, after the heading. "8x6@32:" alone is 7 characters long
  // and would shift the pixel positions.
  const std::size_t start = out.size();
  // Row by row, so that the padding at the end of a row, which may hold anything, stays out of the
  // comparison.
  for (std::size_t y = 0; y < h; ++y) out.append(data + y * rowBytes, used);
  // The unused component of xRGB (first) and RGBx 16 (last) is no part of the picture.
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c);
  if (bpp == 32)
    for (std::size_t i = start; i < out.size(); i += 4) out[i] = 0;
  if (bpp == 64)
    for (std::size_t i = start + 6; i + 1 < out.size(); i += 8) out[i] = out[i + 1] = 0;
  return out;
}

/// Squeezes the picture's levels into 96 ... 159, red kept lower than the rest, so that
/// the automatic corrections find something to correct.
void lowContrast(ODImageDocumentDataBridge& b) {
  CGContextRef c = getCurrentImageContext(b.docData().get());
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  // Byte 1 of each pixel is red. A red of 255 becomes 96 + 31 = 127, another component of 255
  // becomes 96 + 63 = 159, and 0 becomes 96 in both. Counting straight through the buffer relies
  // on rows whose length is a multiple of 4.
  for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(c); ++i)
    p[i] = std::uint8_t(i % 4 == 1 ? 96 + p[i] / 8 : 96 + p[i] / 4);
}

// Every operation can be undone and redone: undo gives the picture before, redo the
// picture after, and each restore refreshes the observers.
TEST_F(DataBridgeTest, OperationsUndoAndRedo) {
  T_ParameterRec* params = ODImageDocumentDataBridge::sharedContext()->paramPtr();
  struct Case {
    const char* name;
    std::function<void(ODImageDocumentDataBridge&)> run;
    std::function<void(ODImageDocumentDataBridge&)> prepare = nullptr;  // before the picture is taken
    // The adaptive equalisation asks for 8 rows; the other cases use the 6 of the usual test
    // image.
    std::size_t height = 6;
  } cases[] = {
      {"rotate clockwise", [](auto& b) { b.rotateClockwise(); }},
      {"rotate counterclockwise", [](auto& b) { b.rotateCounterclockwise(); }},
      {"half turn", [](auto& b) { b.rotate180Degrees(); }},
      {"mirror horizontal", [](auto& b) { b.mirrorHorizontal(); }},
      {"mirror vertical", [](auto& b) { b.mirrorVertical(); }},
      {"shift left", [](auto& b) { b.pictureShift(1); }},
      {"scale to size", [](auto& b) { b.scaleWithWidth(4, 9); }},
      {"scale by factors", [](auto& b) { b.scaleWithXFactor(2, 0.5); }},
      {"deeper colour", [](auto& b) { EXPECT_TRUE(b.changeColorWithBitDepth(64, false)); }},
      {"resample", [](auto& b) { b.changeResolutionForXDpi(144, 144, true); }},
      {"canvas", [](auto& b) { b.changeCanvasSizeForWidth(12, 10, 4, RGBColor{65535, 0, 0}, false); }},
      {"margins", [](auto& b) { b.changeMarginsForTop(1, 2, 3, -1); }},
      {"print size",
       [](auto& b) {
         // Stored in the shared parameter record, where scaleImageForWidth finds it, so it has to
         // be set before that call.
         setParamScalePicture(ODImageDocumentDataBridge::sharedContext()->paramPtr(), 1);
         b.scaleImageForWidth(16, 12, 8, 6, 300, 300);
         EXPECT_EQ(b.docData()->bildPtr()->Xdpi, 300);
       }},
      {"replace colours", [](auto& b) { b.doReplaceColors(RGBColor{0, 0, 0}, -1, RGBColor{65535, 0, 0}, 0, 255, 0); }},
      {"convert to a profile",
       [](auto& b) { b.changeColorProfile(OD_SOURCE_DIR "/Resources/Profiles/adobeRGB.icc"); },
       [](auto& b) {
         // Gives the document a valid starting profile, so that there is a colour space to convert
         // from.
         b.docData()->bildPtr()->FarbModus = 4;
         b.docData()->bildPtr()->ProfileValid = 1;
         b.docData()->setProfileURL(OD_SOURCE_DIR "/Resources/Profiles/sRGB.icc");
       }},
      {"sepia", [](auto& b) { b.doSepia(); }},
      {"invert", [](auto& b) { b.invertImage(); }},
      {"auto colour", [](auto& b) { EXPECT_TRUE(b.performAutoColor()); }, lowContrast},
      {"auto levels",
       [](auto& b) {
         // The tolerance is a shared preference and not an argument, so it is set right before the
         // correction that uses it.
         ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(std::int64_t(2)), "levelTolerance");
         EXPECT_TRUE(b.performAutoLevel());
       },
       lowContrast},
      {"white balance", [](auto& b) { EXPECT_TRUE(b.performAutoWhiteBalance(2)); }, lowContrast},
      {"adaptive equalisation", [](auto& b) { EXPECT_TRUE(b.performAdaptiveHistogramEquilization()); }, lowContrast,
       8},
      {"burn in the zoom", [](auto& b) { b.burnIn(true); },
       [](auto& b) {
         // Set silently, without a notice. The factor of 2 is what burning in then applies to the
         // pixels.
         b.silentSetDisplayXFactor(2);
         b.silentSetDisplayYFactor(2);
       }},
      {"scale to a pixel count",
       [params](auto& b) {
         // 192 is four times the 48 pixels of an 8 x 6 image, so each side doubles to 16 x 12.
         setParamScalePixelCount(params, 192);
         b.scalePixelCount();
         EXPECT_EQ(b.imageWidth(), 16);
       }},
      {"1080p", [](auto& b) { b.scale1080p(1); }},
      {"trim to the selection", [](auto& b) { EXPECT_TRUE(b.trimSelectionResultingRect(nullptr)); },
       [](auto& b) {
         // Trimming needs a selection, and this one is smaller than the picture, so that something
         // is cut off.
         makeRectSelection(ODImageDocumentDataBridge::sharedContext(), b.docData().get(), false, false,
                           CGRectMake(1, 1, 4, 3));
       }},
      {"border", [](auto& b) { EXPECT_TRUE(b.addBorder()); }},
  };
  for (const Case& c : cases) {
    auto bridge = imageModel(8, c.height);
    auto manager = std::make_shared<ODUndoManager>();
    bridge->setUndoManager(manager);
    // Runs before the picture is taken and may itself record a step, as the selection for the trim
    // does. One undo below must therefore take back the operation and leave the preparation in
    // place.
    if (c.prepare) c.prepare(*bridge);
    const std::string before = pictureOf(*bridge);
    c.run(*bridge);
    const std::string after = pictureOf(*bridge);
    // Without a visible change, the undo and redo checks would pass for an operation that did
    // nothing.
    EXPECT_NE(after, before) << c.name;
    // Made after the operation, so the notices counted below come from the restores alone.
    Recorder r(*bridge, {"imageContext"});
    ASSERT_TRUE(manager->undo()) << c.name;
    EXPECT_EQ(pictureOf(*bridge), before) << c.name;
    ASSERT_TRUE(manager->redo()) << c.name;
    EXPECT_EQ(pictureOf(*bridge), after) << c.name;
    // The second undo proves that redo has put a usable undo step back.
    ASSERT_TRUE(manager->undo()) << c.name;
    EXPECT_EQ(pictureOf(*bridge), before) << c.name;
    EXPECT_GE(r.count("did imageContext"), 1) << c.name;
  }
  // Cutting to a ratio cuts the canvas; the layer keeps its pixels.
  auto bridge = imageModel();
  auto manager = std::make_shared<ODUndoManager>();
  bridge->setUndoManager(manager);
  // A ratio of 1 to 1 cuts 8 x 6 down to 6 x 6. The document's width is compared here, since
  // pictureOf reads the layer, which stays as it is.
  bridge->cropImageToSize(1, 1);
  EXPECT_EQ(getImageWidth(bridge->docData().get()), 6);
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(getImageWidth(bridge->docData().get()), 8);
  ASSERT_TRUE(manager->redo());
  EXPECT_EQ(getImageWidth(bridge->docData().get()), 6);
}

TEST_F(DataBridgeTest, ModeResolutionAndPresetRules) {
  auto bridge = imageModel();
  auto manager = std::make_shared<ODUndoManager>();
  bridge->setUndoManager(manager);
  Recorder r(*bridge, {"imageColorSpace", "imageContext", "imageXDpi", "imageYDpi", "displayXFactor"});
  // The current mode, and the modes the core cannot convert to, change and record nothing.
  bridge->docData()->bildPtr()->FarbModus = 4;
  // Each of these modes is refused with false, and the checks after the loop show that neither a
  // notice, an undo step nor the changed mark was left behind.
  for (std::int32_t mode : {4, 1, 2}) {
    EXPECT_FALSE(bridge->changeColorspaceMode(mode)) << mode;
    EXPECT_EQ(bridge->colorspaceMode(), 4);
  }
  EXPECT_TRUE(r.events.empty());
  EXPECT_FALSE(manager->canUndo());
  EXPECT_EQ(bridge->docData()->bildPtr()->Geaendert, 0);
  EXPECT_TRUE(bridge->changeColorspaceMode(3));
  EXPECT_EQ(bridge->colorspaceMode(), 3);
  EXPECT_EQ(r.count("did imageColorSpace"), 1);
  EXPECT_TRUE(manager->canUndo());

  // 72 to 144 dpi: the pixels double with resampling, only the numbers change without.
  auto scaled = imageModel(100, 50);
  Recorder rs(*scaled, {"imageXDpi", "imageYDpi", "imageContext"});
  // Without resampling the two resolution pairs are the entire list; the picture itself is not
  // signalled.
  scaled->changeResolutionForXDpi(144, 144, false);
  EXPECT_EQ(scaled->imageWidth(), 100);
  EXPECT_EQ(scaled->imageXDpi(), 144);
  EXPECT_EQ(rs.events, (std::vector<std::string>{"will imageXDpi", "did imageXDpi", "will imageYDpi", "did imageYDpi"}));
  // Back to 72 first, so that the next call has a factor of 144 / 72 = 2 and 100 x 50 becomes 200
  // x 100.
  scaled->changeResolutionForXDpi(72, 72, false);
  scaled->changeResolutionForXDpi(144, 144, true);
  EXPECT_EQ(scaled->imageWidth(), 200);
  EXPECT_EQ(scaled->imageHeight(), 100);

  // A preset that finds the size right still records the resolution step.
  auto preset = imageModel(640, 480, 300);
  auto presetManager = std::make_shared<ODUndoManager>();
  preset->setUndoManager(presetManager);
  preset->scale640x480(1);
  EXPECT_EQ(preset->imageWidth(), 640);
  EXPECT_EQ(preset->imageXDpi(), 72);
  EXPECT_EQ(presetManager->undoActionName(), "Resolution");

  // A turn without a selection says nothing of the zoom.
  r.events.clear();
  bridge->rotateClockwise();
  EXPECT_EQ(r.count("did displayXFactor"), 0);
  EXPECT_EQ(r.count("did imageContext"), 1);
}

TEST_F(DataBridgeTest, ToolStateAndGuardedSetters) {
  auto bridge = imageModel();
  Recorder r(*bridge, {"currentTool", "toolSize", "toolForeColor"});
  // Makes 9 the current tool, so that the second call with 9 below is a repeat.
  bridge->setCurrentTool(9);
  ODUserDefaultsBridge* preferences = ODUserDefaultsBridge::sharedUserDefaults();
  // A marker: had the repeated call stored the tool again, 9 would be found here and not 4.
  preferences->setValueForKey(PropertyValue(std::int64_t(4)), "lastTool");
  r.events.clear();
  bridge->setCurrentTool(9);  // the current tool: nothing at all
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(preferences->integerForKey("lastTool"), 4);
  // 70000 - 65536 = 4464 is what is left in 16 bits. The value is stored and signalled in spite of
  // the overflow.
  bridge->setToolSize(70000);  // the record keeps 16 bits
  EXPECT_EQ(bridge->toolSize(), 4464);
  EXPECT_EQ(r.events, (std::vector<std::string>{"will toolSize", "did toolSize"}));
  // The back colour is the image's background colour: one field.
  bridge->setToolBackColor(RGBColor{1000, 2000, 3000});
  EXPECT_EQ(bridge->imageBackgroundColor().green, 2000);

  // Kept colours reach every open document; only the model asked says so.
  auto other = imageModel();
  // The colour is passed on through the list of open documents, so both have to be on it.
  addOpenDocument(bridge->docData());
  addOpenDocument(other->docData());
  defaults->setBool(true, "ODWindowKeepColors");
  // Watches the model that was not asked. Its colour does change, as the check on blue shows, but
  // an observer there hears nothing of it.
  Recorder heard(*other, {"toolForeColor"});
  r.events.clear();
  bridge->setToolForeColor(RGBColor{4000, 5000, 6000});
  EXPECT_EQ(other->toolForeColor().blue, 6000);
  EXPECT_EQ(r.events, (std::vector<std::string>{"will toolForeColor", "did toolForeColor"}));
  EXPECT_TRUE(heard.events.empty());
}

// The gathered keys by tool, and a dictionary that went through a property-list file
// restores the tool and its state.
TEST_F(DataBridgeTest, ToolSettingsByToolAndRoundTrip) {
  // The application's registered defaults.
  const auto registered = ODUserDefaults::defaultsToRegister();
  // Keys and values are matched by index. The numbers of keys expected below are counted with
  // these defaults in place.
  for (std::size_t i = 0; i < registered->count(); ++i)
    defaults->setObject(registered->allValues()[i], registered->allKeys()[i]);
  auto bridge = imageModel();
  struct Case {
    std::int32_t tool;
    // The exact number, so a key too many fails as well; the lists that follow name only those
    // worth checking one by one. Tools 28 and 29 differ in this way: 29 has brushExposure and
    // lacks brushAlpha.
    std::size_t keys;
    std::vector<std::string> present, absent;
  } cases[] = {
      {27, 8, {"whitePointKind"}, {}},
      {127, 8, {"whitePointKind"}, {}},
      {25, 7, {"tool", "forecolor", "backcolor", "toolsize", "paintmode", "antialias", "canDrawInOpacifier"}, {}},
      {28, 12, {"brushDiameter", "brushHardness", "brushSpacing", "brushAlpha", "brushFlow"}, {}},
      {29, 13, {"brushRange", "brushExposure"}, {"brushAlpha"}},
  };
  for (const Case& c : cases) {
    bridge->setCurrentTool(c.tool);
    auto settings = bridge->getToolSettings();
    EXPECT_EQ(settings->count(), c.keys) << c.tool;
    for (const auto& key : c.present) EXPECT_TRUE(settings->objectForKey(key)) << c.tool << " " << key;
    for (const auto& key : c.absent) EXPECT_FALSE(settings->objectForKey(key)) << c.tool << " " << key;
  }

  bridge->setCurrentTool(22);
  bridge->setToolPaintMode(3);
  bridge->setToolSize(12);
  bridge->setToolForeColor(RGBColor{65535, 0, 4096});
  // This setting lives in the shared preferences and not in the model, yet it travels with the
  // tool's dictionary.
  ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(std::int64_t(33)), "stampRadius");
  test::ScratchFolder folder;
  const std::string preset = folder.file("stamp.toolsettings");
  ASSERT_TRUE(test::writeFileBytes(
      preset, dataFromPropertyList(PropertyValue(bridge->getToolSettings()), PropertyListFormat::xml)));
  // Reading the file back shows that the value types survive the XML form, not just the dictionary
  // in memory.
  auto read = propertyListFromData(test::readFileBytes(preset));
  // Checked before the dictionary is taken out, since reading can give nothing or a value of
  // another type.
  ASSERT_TRUE(read && read->asDictionary());

  auto other = imageModel();
  // Overwritten with 5, so the 33 found at the end can only come from the file.
  ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(std::int64_t(5)), "stampRadius");
  other->setToolSettings(*read->asDictionary());
  EXPECT_EQ(other->currentTool(), 22);
  EXPECT_EQ(other->toolPaintMode(), 3);
  EXPECT_EQ(other->toolSize(), 12);
  EXPECT_EQ(other->toolForeColor().blue, 4096);
  EXPECT_EQ(ODUserDefaultsBridge::sharedUserDefaults()->integerForKey("stampRadius"), 33);

  // A preset file's colour that is missing, or an archive of something else, keeps the
  // colour the tool has.
  const RGBColor kept = other->toolForeColor();
  // A reference into the value read above, so the changes below alter that dictionary itself.
  ODOrderedDictionary& settings = *read->asDictionary();
  ArchivedURL location;
  location.path = "/somewhere";
  // A well-formed archive that holds a location and no colour: unpacking works, but the type is
  // wrong.
  settings.setObject(PropertyValue(KeyedArchiver::archivedDataWithRootObject(location)), "forecolor");
  settings.removeObjectForKey("backcolor");
  const RGBColor keptBack = other->toolBackColor();
  other->setToolSettings(settings);
  EXPECT_EQ(other->toolForeColor().red, kept.red);
  EXPECT_EQ(other->toolForeColor().blue, kept.blue);
  EXPECT_EQ(other->toolBackColor().green, keptBack.green);
  // Three bytes that are no archive at all, so here it is the unpacking that fails. The colour is
  // kept all the same.
  settings.setObject(PropertyValue(PropertyValue::Data{1, 2, 3}), "forecolor");
  other->setToolSettings(settings);
  EXPECT_EQ(other->toolForeColor().blue, kept.blue);

  // A damaged preset: each value of the wrong type or range keeps its setting, keys of
  // another tool are not applied, and an unknown tool applies nothing at all.
  ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults();
  // Known values to compare with, chosen unlike those in the damaged dictionary.
  prefs->setValueForKey(PropertyValue(std::int64_t(33)), "stampRadius");
  prefs->setValueForKey(PropertyValue(std::int64_t(7)), "smudgeRadius");
  ODOrderedDictionary damaged;
  // The tool itself is a known one, so the setter goes on and judges the other keys one at a time.
  damaged.setObject(PropertyValue(std::int64_t(22)), "tool");
  damaged.setObject(PropertyValue(std::int64_t(9999)), "stampRadius");
  damaged.setObject(PropertyValue(std::string("lots")), "stampSmoothness");
  damaged.setObject(PropertyValue(std::int64_t(-3)), "paintmode");
  // Belongs to another tool and is passed over for that reason, leaving the 7 from above.
  damaged.setObject(PropertyValue(std::int64_t(90)), "smudgeRadius");
  damaged.setObject(PropertyValue(PropertyValue::Array{}), "dontMoveStampSource");
  std::vector<std::string> skipped;
  // The result is true although five keys were skipped; the optional list is how a caller learns
  // which ones.
  EXPECT_TRUE(other->setToolSettings(damaged, &skipped));
  EXPECT_EQ(prefs->integerForKey("stampRadius"), 33);
  EXPECT_EQ(prefs->integerForKey("smudgeRadius"), 7);
  EXPECT_EQ(other->toolPaintMode(), 3);
  // The order is that of the setter's own work and not that in which the keys were put into the
  // dictionary.
  EXPECT_EQ(skipped, (std::vector<std::string>{"smudgeRadius", "paintmode", "stampRadius", "stampSmoothness",
                                                "dontMoveStampSource"}));
  for (const std::int64_t tool : {std::int64_t(9999), std::int64_t(-1)}) {
    damaged.setObject(PropertyValue(tool), "tool");
    // Were any key applied before the tool is judged, the radius would no longer be 33.
    damaged.setObject(PropertyValue(std::int64_t(50)), "stampRadius");
    EXPECT_FALSE(other->setToolSettings(damaged));
    EXPECT_EQ(other->currentTool(), 22);
    EXPECT_EQ(prefs->integerForKey("stampRadius"), 33);
  }
}

// Each member's will/did pairs, in the order it sends them. The zoom is read again after a
// turn only when there is a selection whose outline turned with the picture.
TEST_F(DataBridgeTest, MembersSendTheirPairsInOrder) {
  using Events = std::vector<std::string>;
  const Events refresh{"will imageContext", "did imageContext"};
  const auto pairOf = [](const std::string& key) { return Events{"will " + key, "did " + key}; };
  // Appends the parts in the order given, so an expected list reads like the sequence of signals.
  const auto join = [](std::initializer_list<Events> parts) {
    Events all;
    for (const Events& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // Used to prepare the rows that need a selection. It covers part of the picture, so trimming has
  // something to cut.
  const auto select = [](ODImageDocumentDataBridge& b) {
    makeRectSelection(ODImageDocumentDataBridge::sharedContext(), b.docData().get(), false, false,
                      CGRectMake(1, 1, 4, 3));
  };
  struct Case {
    const char* name;
    std::function<void(ODImageDocumentDataBridge&)> run;
    // The complete list, in order. A result of false does not mean silence: the refused depth and
    // the unknown white balance still send their refresh. The border sends the selection and zoom
    // pairs without a selection, while the half turn leaves them out even with one.
    Events expected;
    std::function<void(ODImageDocumentDataBridge&)> prepare = nullptr;
  } cases[] = {
      {"turn", [](auto& b) { b.rotateClockwise(); }, refresh},
      {"turn with a selection", [](auto& b) { b.rotateCounterclockwise(); },
       join({refresh, pairOf("selectionShape"), pairOf("displayXFactor")}), select},
      {"half turn with a selection", [](auto& b) { b.rotate180Degrees(); }, refresh, select},
      {"trim", [](auto& b) { b.trimSelectionResultingRect(nullptr); },
       join({refresh, pairOf("selectionShape"), pairOf("displayXFactor")}), select},
      {"border", [](auto& b) { b.addBorder(); }, join({refresh, pairOf("selectionShape"), pairOf("displayXFactor")})},
      {"depth", [](auto& b) { b.changeColorWithBitDepth(64, false); }, join({refresh, pairOf("imageColorSpace")})},
      {"refused depth", [](auto& b) { EXPECT_FALSE(b.pictureColorDepthChange(24, false, true, true, 0)); },
       join({refresh, pairOf("imageColorSpace")})},
      {"mode", [](auto& b) { b.changeColorspaceMode(3); }, join({refresh, pairOf("imageColorSpace")})},
      {"resolution", [](auto& b) { b.changeResolutionForXDpi(96, 96, false); },
       join({pairOf("imageXDpi"), pairOf("imageYDpi")})},
      {"resampling", [](auto& b) { b.changeResolutionForXDpi(144, 144, true); }, refresh},
      {"auto levels", [](auto& b) { b.performAutoLevel(); }, refresh},
      {"unknown white balance", [](auto& b) { EXPECT_FALSE(b.performAutoWhiteBalance(5)); }, refresh},
      {"preset", [](auto& b) { b.scale640x480(0); }, refresh},
      {"stamp", [](auto& b) { b.setStampSourcePoint(CGPoint{2, 2}); }, pairOf("stampSourcePoint")},
      {"tool size", [](auto& b) { b.setToolSize(9); }, pairOf("toolSize")},
      {"paint mode", [](auto& b) { b.setToolPaintMode(7); }, pairOf("toolPaintMode")},
  };
  for (const Case& c : cases) {
    auto bridge = imageModel();
    // Starting from mode 4, the change to mode 3 is a real one; a change to the current mode would
    // send nothing.
    bridge->docData()->bildPtr()->FarbModus = 4;
    // Before the recorder is made, so that the notices of selecting do not appear in the list.
    if (c.prepare) c.prepare(*bridge);
    Recorder r(*bridge, {"imageContext", "selectionShape", "displayXFactor", "imageColorSpace", "imageXDpi",
                         "imageYDpi", "stampSourcePoint", "toolSize", "toolPaintMode"});
    c.run(*bridge);
    EXPECT_EQ(r.events, c.expected) << c.name;
    // Runs what the member has posted for later, after the comparison, so that it does not reach
    // into the next row.
    drainMainQueue();
  }
}

// An undo that gives back only the selection says so, and says nothing of the image.
TEST_F(DataBridgeTest, SelectionOnlyRestoreLeavesTheImageUnsaid) {
  auto bridge = imageModel();
  auto manager = std::make_shared<ODUndoManager>();
  bridge->setUndoManager(manager);
  // Making the selection records an undo step of its own, and that is the step undone and redone
  // below.
  makeRectSelection(ODImageDocumentDataBridge::sharedContext(), bridge->docData().get(), false, false,
                    CGRectMake(1, 1, 4, 3));
  ASSERT_TRUE(bridge->selectedRegion());
  // Made after the selection, so the first pair it hears belongs to the undo.
  Recorder r(*bridge, {"imageContext", "selectionShape"});
  ASSERT_TRUE(manager->undo());
  EXPECT_FALSE(bridge->selectedRegion());
  EXPECT_EQ(r.events, (std::vector<std::string>{"will selectionShape", "did selectionShape"}));
  r.events.clear();
  ASSERT_TRUE(manager->redo());
  EXPECT_TRUE(bridge->selectedRegion());
  // Redo sends the same single pair as undo. imageContext is watched too and stays out of both
  // lists.
  EXPECT_EQ(r.events, (std::vector<std::string>{"will selectionShape", "did selectionShape"}));
}

// The steps the corrections record, by name; an unknown variant, or a picture without red
// eyes, records none.
TEST_F(DataBridgeTest, CorrectionsAndShiftsRecordTheirOwnStep) {
  struct Case {
    const char* name;
    std::function<bool(ODImageDocumentDataBridge&)> run;
    // Also the expected result of run: a name stands for true, null for false.
    const char* step;  // null: nothing recorded and NO
    // One row alone sets this to 1; the others use the usual 8.
    std::size_t width = 8;
  } cases[] = {
      {"auto colour", [](auto& b) { return b.performAutoColor(); }, "Auto Color"},
      {"auto levels", [](auto& b) { return b.performAutoLevel(); }, "Levels"},
      {"white balance 0", [](auto& b) { return b.performAutoWhiteBalance(0); }, "Grayworld Assumption"},
      {"white balance 2", [](auto& b) { return b.performAutoWhiteBalance(2); }, "Normalize"},
      {"white balance 4", [](auto& b) { return b.performAutoWhiteBalance(4); }, "Weighted Grayworld"},
      {"white balance 5", [](auto& b) { return b.performAutoWhiteBalance(5); }, nullptr},
      {"white balance -1", [](auto& b) { return b.performAutoWhiteBalance(-1); }, nullptr},
      {"enhancement", [](auto& b) { return b.performAutoEnhancement(); }, "Auto Enhancement"},
      {"red eye", [](auto& b) { return b.performAutoRedEye(); }, nullptr},
      {"sepia", [](auto& b) { return b.doSepia(), true; }, "Sepia"},
      {"invert", [](auto& b) { return b.invertImage(), true; }, "Invert"},
      // One pixel wide: nothing rolls, but the step is there, and it is the only one.
      {"shift on width 1",
       [](auto& b) {
         // Compares the picture inside the case, because the loop below looks only at the recorded
         // step.
         const std::string before = pictureOf(b);
         b.pictureShift(1);
         EXPECT_EQ(pictureOf(b), before);
         return true;
       },
       "Shift", 1},
  };
  for (const Case& c : cases) {
    auto bridge = imageModel(c.width, 6);
    auto manager = std::make_shared<ODUndoManager>();
    bridge->setUndoManager(manager);
    EXPECT_EQ(c.run(*bridge), c.step != nullptr) << c.name;
    if (!c.step) {
      EXPECT_FALSE(manager->canUndo()) << c.name;
      // With nothing recorded there is nothing to undo, so the remaining checks do not apply.
      continue;
    }
    EXPECT_EQ(manager->undoActionName(), c.step) << c.name;
    ASSERT_TRUE(manager->undo()) << c.name;
    // One undo empties the manager, so exactly one step was recorded.
    EXPECT_FALSE(manager->canUndo()) << c.name;
  }
}

// Every IPTC field reaches its own place in the record: a value set through one field
// is read back there and by no other. Reading never makes the record.
TEST_F(DataBridgeTest, IPTCFieldsEachHoldTheirOwnValue) {
  using B = ODImageDocumentDataBridge;
  // Getter and setter are held as pointers to members, so one loop can run through all the fields.
  // Calling them needs model.get(), since a shared pointer has no ->* operator.
  struct Field {
    std::optional<std::string> (B::*get)();
    void (B::*set)(const std::string&);
    // Different for each field, so a value that ended up in another field's place is recognised.
    const char* value;
  };
  const Field fields[] = {
      {&B::getIPTCPtrCaptionUTF8, &B::setIPTCPtrCaptionUTF8, "CaptionUTF8"},
      {&B::getIPTCPtrCaptionWriterUTF8, &B::setIPTCPtrCaptionWriterUTF8, "CaptionWriterUTF8"},
      {&B::getIPTCPtrHeadlineUTF8, &B::setIPTCPtrHeadlineUTF8, "HeadlineUTF8"},
      {&B::getIPTCPtrObjectNameUTF8, &B::setIPTCPtrObjectNameUTF8, "ObjectNameUTF8"},
      {&B::getIPTCPtrEventUTF8, &B::setIPTCPtrEventUTF8, "EventUTF8"},
      {&B::getIPTCPtrCategory, &B::setIPTCPtrCategory, "Category"},
      {&B::getIPTCPtrByLine, &B::setIPTCPtrByLine, "ByLine"},
      {&B::getIPTCPtrByLineTitle, &B::setIPTCPtrByLineTitle, "ByLineTitle"},
      {&B::getIPTCPtrCredit, &B::setIPTCPtrCredit, "Credit"},
      {&B::getIPTCPtrSource, &B::setIPTCPtrSource, "Source"},
      {&B::getIPTCPtrStatus, &B::setIPTCPtrStatus, "Status"},
      {&B::getIPTCPtrSpecialInstructions, &B::setIPTCPtrSpecialInstructions, "SpecialInstructions"},
      {&B::getIPTCPtrCity, &B::setIPTCPtrCity, "City"},
      {&B::getIPTCPtrState, &B::setIPTCPtrState, "State"},
      {&B::getIPTCPtrCountry, &B::setIPTCPtrCountry, "Country"},
      {&B::getIPTCPtrReference, &B::setIPTCPtrReference, "Reference"},
      {&B::getIPTCPtrLocation, &B::setIPTCPtrLocation, "Location"},
      {&B::getIPTCPtrCopyright, &B::setIPTCPtrCopyright, "Copyright"},
      {&B::getIPTCPtrURL, &B::setIPTCPtrURL, "URL"},
      {&B::getIPTCPtrRightsUsageTerms, &B::setIPTCPtrRightsUsageTerms, "RightsUsageTerms"},
      {&B::getIPTCPtrContactCity, &B::setIPTCPtrContactCity, "ContactCity"},
      {&B::getIPTCPtrContactCountry, &B::setIPTCPtrContactCountry, "ContactCountry"},
      {&B::getIPTCPtrContactExtendedAddress, &B::setIPTCPtrContactExtendedAddress, "ContactExtendedAddress"},
      {&B::getIPTCPtrContactPostalCode, &B::setIPTCPtrContactPostalCode, "ContactPostalCode"},
      {&B::getIPTCPtrContactRegion, &B::setIPTCPtrContactRegion, "ContactRegion"},
      {&B::getIPTCPtrContactEMail, &B::setIPTCPtrContactEMail, "ContactEMail"},
      {&B::getIPTCPtrContactPhone, &B::setIPTCPtrContactPhone, "ContactPhone"},
      {&B::getIPTCPtrContactURL, &B::setIPTCPtrContactURL, "ContactURL"},
      {&B::getIPTCPtrKeywords, &B::setIPTCPtrKeywords, "sun; sea"},
      {&B::getIPTCPtrPeople, &B::setIPTCPtrPeople, "Ann; Bo"},
      {&B::getIPTCPtrSubCategory, &B::setIPTCPtrSubCategory, "travel"},
  };
  auto model = imageModel();
  // Every getter is called while there is no record yet. The null pointer on the next line shows
  // that none of them made one.
  for (const Field& f : fields) EXPECT_FALSE((model.get()->*f.get)()) << f.value;
  EXPECT_EQ(model->iptcPtr(), nullptr);
  // All fields are set before any is read. Reading back right after each set would miss a later
  // field overwriting an earlier one.
  for (const Field& f : fields) (model.get()->*f.set)(f.value);
  ASSERT_NE(model->iptcPtr(), nullptr);
  // The record exists by now but no urgency was set, and -1 stands for that.
  EXPECT_EQ(model->getIPTCPtrUrgency(), -1);
  // The placeholder makes a field without a value fail with readable text.
  for (const Field& f : fields) EXPECT_EQ((model.get()->*f.get)().value_or("<none>"), f.value);
  model->setIPTCPtrCopyrightStatus(7);
  // 7 is not accepted as a status and reads back as 0, while the 2 set next is kept.
  EXPECT_EQ(model->getIPTCPtrCopyrightStatus(), 0);
  model->setIPTCPtrCopyrightStatus(2);
  EXPECT_EQ(model->getIPTCPtrCopyrightStatus(), 2);
  EXPECT_TRUE(model->setRating(3));
  EXPECT_EQ(model->rating(), 3);

  // A copy of the record pasted into another image gives the same fields.
  auto other = imageModel();
  // Should there be no data, an empty block is pasted, and the comparisons that follow would then
  // fail.
  other->pasteIPTCData(model->dataFromIPTCData().value_or(std::vector<std::uint8_t>{}));
  EXPECT_EQ(other->getIPTCPtrHeadlineUTF8(), model->getIPTCPtrHeadlineUTF8());
  EXPECT_EQ(other->getIPTCPtrKeywords(), model->getIPTCPtrKeywords());
  model->disposeBildIPTCPtr();
  // Disposing also clears the record's pointer, so later reads see that there is no IPTC record.
  EXPECT_EQ(model->iptcPtr(), nullptr);
  EXPECT_EQ(model->textDataFromFilePathMac(0), "invalid path");
  // Width, height and bits per pixel of the usual test image; passing false leaves the file name
  // out.
  EXPECT_EQ(model->fileInfoForComparePicturesAddFilename(false), "(8x6, 32)");
}

}  // namespace
}  // namespace od
