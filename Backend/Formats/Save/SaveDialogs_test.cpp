#include "Backend/Formats/Save/SaveDialogs.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Further/FurtherReaderHooks.h"
#include "Backend/Formats/Save/ExternalDialogTestSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/TestFolder.h"

namespace od {
namespace {

// Differs from the defaults 0 and 2 and from the 5 that answering implementers write, so an output
// still holding it was not written to.
constexpr SInt64 kUntouched = -77;

// Every request once, with outputs preset to kUntouched; answers the request's result.
struct RequestCall {
  const char* name;
  // Also picks the group key under which the loop registers its implementer; a wrong value here
  // would register it where the manager does not look.
  ODBExternalDialogRequest request;
  SInt64 unanswered;  // the default
  // Results are widened to SInt64 so that int and bool requests fit one signature. A request that
  // reports through something other than SInt64 outputs signals success by setting outputs[0] to 5
  // itself.
  std::function<SInt64(const ODBExternalDialogManager&, SInt64* outputs)> call;
  // Fills in a single callback and leaves the rest of the implementer empty. The expectations
  // inside that callback check the arguments as they arrive.
  std::function<void(ODBExternalDialogImplementer&, SInt64 answer)> answer;  // writes 5 into each output
};

std::vector<RequestCall> requestCalls() {
  using R = ODBExternalDialogRequest;
  using M = const ODBExternalDialogManager&;
  using I = ODBExternalDialogImplementer&;
  return {
      {"PDF", R::PDFImport, 2, [](M m, SInt64*) { return m.showPDFImportDialog(); },
       [](I i, SInt64 a) { i.showPDFImportDialog = [a] { return a; }; }},
      {"ECW", R::ECWImport, 0,
       [](M m, SInt64* o) { return m.showECWImportDialog(nullptr, 7, 640, 480, true, &o[0], &o[1], &o[2], &o[3], &o[4]); },
       [](I i, SInt64 a) {
         i.showECWImportDialog = [a](const FSRef*, SInt64 type, SInt64 w, SInt64 h, bool grey, SInt64* d, SInt64* l,
                                     SInt64* r, SInt64* t, SInt64* b) {
           EXPECT_EQ(type, 7);
           EXPECT_EQ(w, 640);
           EXPECT_EQ(h, 480);
           EXPECT_TRUE(grey);
           // Finding the preset value here shows that the pointer leads to the caller's own
           // variable and that nothing was written on the way.
           EXPECT_EQ(*d, kUntouched);
           *d = *l = *r = *t = *b = 5;
           return a;
         };
       }},
      {"plug-in", R::PluginRequiredImport, 2, [](M m, SInt64*) { return m.showPluginRequiredImportDialog("a.sid"); },
       [](I i, SInt64 a) {
         i.showPluginRequiredImportDialog = [a](const std::string& name) {
           EXPECT_EQ(name, "a.sid");
           return a;
         };
       }},
      {"DICOM", R::DICOMImport, 2,
       [](M m, SInt64* o) {
         // The two flags are folded into outputs[0], so the loop can treat this request like the
         // others. Without an answer both stay false and outputs[0] keeps its preset value.
         bool useDefault = false, useEntered = false;
         const int a = m.showDICOMImportDialog(1, 40, 400, 40.5, 400.5, nullptr, nullptr, &useDefault, &useEntered);
         if (useDefault && useEntered) o[0] = 5;
         return SInt64(a);
       },
       [](I i, SInt64 a) {
         i.showDICOMImportDialog = [a](int mode, SInt32 c, SInt32 w, double co, double wo, DICOMPreviewRecord*,
                                       ODDocumentData*, bool* useDefault, bool* useEntered) {
           EXPECT_EQ(mode, 1);
           // The sums are 40 + 400 = 440 and 40.5 + 400.5 = 441. Halves are exact in binary
           // floating point, so comparing for equality is fine.
           EXPECT_EQ(c + w, 440);
           EXPECT_EQ(co + wo, 441);
           *useDefault = *useEntered = true;
           return int(a);
         };
       }},
      {"unknown format", R::UnknownFileFormat, 2,
       [](M m, SInt64*) {
         static const UInt8 bytes[] = {1, 2, 3};
         return m.showUnknownFileFormatDialog("x.bin", bytes, 3);
       },
       [](I i, SInt64 a) {
         i.showUnknownFileFormatDialog = [a](const std::string& name, const UInt8* data, SInt64 length) {
           EXPECT_EQ(name, "x.bin");
           EXPECT_EQ(length, 3);
           // Reads the last of the three bytes, so both the pointer and the length have to be
           // right.
           EXPECT_EQ(data[2], 3);
           return a;
         };
       }},
      {"unknown raw", R::UnknownRAWImport, 2, [](M m, SInt64*) { return m.showUnknownRAWImportDialog(nullptr); },
       [](I i, SInt64 a) { i.showUnknownRAWImportDialog = [a](RawImportRecord*) { return a; }; }},
      {"YUV", R::YUVImport, 2, [](M m, SInt64* o) { return m.showYUVImportDialog(176, 2, 38016, &o[0], &o[1]); },
       [](I i, SInt64 a) {
         i.showYUVImportDialog = [a](SInt64 w, SInt64 kind, SInt64 length, SInt64* ow, SInt64* oh) {
           EXPECT_EQ(w + kind + length, 176 + 2 + 38016);
           *ow = *oh = 5;
           return a;
         };
       }},
      {"clipboard", R::ClipboardImport, 2, [](M m, SInt64*) { return m.showClipboardImportDialog({nullptr, nullptr}); },
       [](I i, SInt64 a) {
         i.showClipboardImportDialog = [a](const std::vector<CGImageRef>& images) {
           // The call passes two null images; the count must survive even though the entries are
           // null.
           EXPECT_EQ(images.size(), 2u);
           return a;
         };
       }},
      {"file exists", R::FileExists, 0,
       [](M m, SInt64* o) {
         // The name goes in as a.jpg and comes back as b.jpg. It is created anew on each call, so
         // the implementer finds a.jpg however often the request was made before.
         std::string name = "a.jpg";
         const SInt64 a = m.showFileExistsDialog("file:///x/a.jpg", &name);
         if (name == "b.jpg") o[0] = 5;
         return a;
       },
       [](I i, SInt64 a) {
         i.showFileExistsDialog = [a](const std::string& url, std::string* name) {
           EXPECT_EQ(url, "file:///x/a.jpg");
           EXPECT_EQ(*name, "a.jpg");
           *name = "b.jpg";
           return a;
         };
       }},
      {"movie export", R::MovieExport, 0, [](M m, SInt64*) { return SInt64(m.showMovieExportDialog(12, true)); },
       [](I i, SInt64 a) {
         i.showMovieExportDialog = [a](SInt32 frames, bool still) {
           EXPECT_EQ(frames, 12);
           EXPECT_TRUE(still);
           return SInt32(a);
         };
       }},
      {"format options", R::FormatOption, 0,
       [](M m, SInt64*) { return SInt64(m.showFormatOptionDialog(nullptr, 26, true, false)); },
       [](I i, SInt64 a) {
         i.showFormatOptionDialog = [a](const std::shared_ptr<ODImageDocumentData>&, SInt32 type, bool global,
                                        bool selection) {
           EXPECT_EQ(type, 26);
           EXPECT_TRUE(global);
           EXPECT_FALSE(selection);
           // The answer shrinks to a bool here, so any nonzero number would come back as 1. That
           // is why the loop expects 1 and not 3 for this request.
           return a != 0;
         };
       }},
      {"rotation", R::PrepareJPEGRotation, 2, [](M m, SInt64*) { return SInt64(m.showPrepareJPEGRotationDialog()); },
       [](I i, SInt64 a) { i.showPrepareJPEGRotationDialog = [a] { return int(a); }; }},
      {"movie to movie", R::MovieToMovieSettings, 0,
       [](M m, SInt64*) { return SInt64(m.showMovieToMovieSettingsDialog()); },
       [](I i, SInt64 a) { i.showMovieToMovieSettingsDialog = [a] { return int(a); }; }},
      {"save for web", R::SaveForWebOpen, 0,
       [](M m, SInt64* o) {
         // The dictionary starts out empty, so finding the key after the call means the
         // implementer was handed this very object and not a copy.
         auto result = ODOrderedDictionary::dictionary();
         const SInt64 a = m.showSaveForWebOpenDialog("photo.jpg", *result);
         if (result->objectForKey("SaveForWebFileName")) o[0] = 5;
         return a;
       },
       [](I i, SInt64 a) {
         i.showSaveForWebOpenDialog = [a](const std::string& name, ODOrderedDictionary& result) {
           EXPECT_EQ(name, "photo.jpg");
           result.setObject(PropertyValue(std::string("photo.jpg")), "SaveForWebFileName");
           return SInt32(a);
         };
       }},
  };
}

// Each request: its default with nobody registered and with an implementer of its group
// that lacks the request (outputs untouched either way), and an implementer's answer with
// every argument and output passed through.
TEST(ExternalDialogManager, RequestsFallBackToTheirDefaultsAndPassThrough) {
  for (const RequestCall& c : requestCalls()) {
    // Adds the entry's name to failure messages; otherwise a failure in the loop would not tell
    // which request it belongs to.
    SCOPED_TRACE(c.name);
    const char* key = groupKeyForRequest(c.request);
    auto& manager = ODBExternalDialogManager::sharedInstance();
    // Precondition for the default check below: an implementer left under this key by an earlier
    // entry or test would answer instead. The assertion ends the whole test in that case.
    ASSERT_EQ(manager.implementerForKey(key), nullptr);
    SInt64 outputs[5] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
    EXPECT_EQ(c.call(manager, outputs), c.unanswered);
    {
      // The inner block ends this registration before the answering implementer takes the same
      // key.
      test::ScopedDialogImplementer lacking(key);
      EXPECT_EQ(c.call(manager, outputs), c.unanswered);
    }
    for (SInt64 o : outputs) EXPECT_EQ(o, kUntouched);
    test::ScopedDialogImplementer answering(key);
    // 3 differs from both defaults, 0 and 2, so a fallback cannot pass for an answer.
    const SInt64 answer = c.request == ODBExternalDialogRequest::FormatOption ? 1 : 3;
    // The callback is set after registration, so the manager has to see the implementer's present
    // state and not one noted when it was registered.
    c.answer(*answering, answer);
    EXPECT_TRUE(answering->respondsToRequest(c.request));
    EXPECT_EQ(c.call(manager, outputs), answer);
    using R = ODBExternalDialogRequest;
    // These are the entries whose call can put 5 into outputs[0]. For the others the preset value
    // must survive even an answered request.
    const bool writesOutputs = c.request == R::ECWImport || c.request == R::DICOMImport || c.request == R::YUVImport ||
                               c.request == R::FileExists || c.request == R::SaveForWebOpen;
    EXPECT_EQ(outputs[0], writesOutputs ? 5 : kUntouched);
  }
}

// These two stay out of the table because one takes its record by reference and the other returns
// nothing.
TEST(ExternalDialogManager, RecordAndEffectRequests) {
  auto& manager = ODBExternalDialogManager::sharedInstance();
  RawImportDialogRecord record{};
  EXPECT_EQ(manager.showRAWImportDialog(record, 4, 3), 0);
  manager.showAssignColorProfileDialog(nullptr);  // nothing happens
  test::ScopedDialogImplementer import(kODBExternalDialogImportId);
  import->showRAWImportDialog = [&record](const RawImportDialogRecord& given, SInt64 w, SInt64 h) {
    // Compares addresses, so the record must arrive as the same object.
    EXPECT_EQ(&given, &record);
    return int(w * 10 + h);
  };
  // 4 * 10 + 3 = 43; swapped width and height would give 34.
  EXPECT_EQ(manager.showRAWImportDialog(record, 4, 3), 43);
  test::ScopedDialogImplementer other(kODBExternalDialogOtherId);
  // With no return value to look at, the count of calls is the only evidence that the request
  // arrived.
  int assigned = 0;
  other->showAssignColorProfileDialog = [&assigned](ODDocumentData*) { ++assigned; };
  manager.showAssignColorProfileDialog(nullptr);
  EXPECT_EQ(assigned, 1);
}

// Registers by hand because replacement and removal are the subject here. The two removals near
// the end also keep these implementers from answering in later tests.
TEST(ExternalDialogManager, GroupsReplacementAndRemoval) {
  auto& manager = ODBExternalDialogManager::sharedInstance();
  // An export implementer without the movie request: that one falls back, the others reach it.
  auto exporter = std::make_shared<ODBExternalDialogImplementer>();
  exporter->showFormatOptionDialog = [](const std::shared_ptr<ODImageDocumentData>&, SInt32, bool, bool) { return true; };
  manager.setImplementer(exporter, kODBExternalDialogExportId);
  EXPECT_EQ(manager.implementerForKey(kODBExternalDialogExportId), exporter);
  // A registered implementer is not enough: without the callback for this request the default 0
  // comes back.
  EXPECT_EQ(manager.showMovieExportDialog(3, false), 0);
  EXPECT_TRUE(manager.showFormatOptionDialog(nullptr, 26, false, false));
  // A request is looked up only in its own group.
  auto importer = std::make_shared<ODBExternalDialogImplementer>();
  importer->showMovieExportDialog = [](SInt32, bool) { return 1; };
  manager.setImplementer(importer, kODBExternalDialogImportId);
  // The importer does have the movie callback, but it sits under the import key, while this
  // request is looked up under the export key.
  EXPECT_EQ(manager.showMovieExportDialog(3, false), 0);
  // Asked with the import key, the same request does find it, so the result above comes from the
  // group and not from the callback.
  EXPECT_EQ(manager.findImplementerForSelector(ODBExternalDialogRequest::MovieExport, kODBExternalDialogImportId),
            importer);
  // Replacing the implementer under a key, then removing it.
  manager.setImplementer(importer, kODBExternalDialogExportId);
  // The importer now sits under both keys and the first exporter is displaced. Movie export
  // therefore answers 1, while format options fall back to false.
  EXPECT_EQ(manager.showMovieExportDialog(3, false), 1);
  EXPECT_FALSE(manager.showFormatOptionDialog(nullptr, 26, false, false));
  manager.removeImplementerForKey(kODBExternalDialogExportId);
  manager.removeImplementerForKey(kODBExternalDialogImportId);
  EXPECT_EQ(manager.implementerForKey(kODBExternalDialogExportId), nullptr);
  EXPECT_EQ(manager.showMovieExportDialog(3, false), 0);
  EXPECT_FALSE(canShowFormatOptionsDialog());
}

TEST(SaveDialogs, AnswersAreNormalisedForTheCore) {
  auto doc = ODDocumentData::create(nullptr);
  // With nobody registered the yes-or-no questions come out as false and the rotation question as
  // 2.
  EXPECT_FALSE(showFormatOptionsDialog(doc.get(), 26, false, false));
  EXPECT_FALSE(showMovieExportDialog(12, false));
  EXPECT_EQ(askJPEGRotationPreparation(), 2);
  EXPECT_FALSE(askMovieToMovieSettings());
  test::ScopedDialogImplementer exporter(kODBExternalDialogExportId);
  // Only 1 counts as consent among the answers tried: 2 is nonzero and still comes out as false.
  exporter->showMovieExportDialog = [](SInt32, bool) { return 2; };
  EXPECT_FALSE(showMovieExportDialog(12, false));
  exporter->showMovieExportDialog = [](SInt32, bool) { return 1; };
  EXPECT_TRUE(showMovieExportDialog(12, false));
  // The rotation question: an unknown answer leaves the file unrotated.
  test::ScopedDialogImplementer prepare(kODBExternalDialogPrepareActionId);
  for (const auto& [given, answer] : {std::pair{1, 1}, std::pair{3, 3}, std::pair{2, 2}, std::pair{0, 2}}) {
    // The init-capture makes a plain copy, since C++17 does not let a lambda capture a structured
    // binding directly.
    prepare->showPrepareJPEGRotationDialog = [given = given] { return given; };
    EXPECT_EQ(askJPEGRotationPreparation(), answer) << given;
  }
  test::ScopedDialogImplementer movies(kODBExternalDialogMovieToMovieSettingsId);
  movies->showMovieToMovieSettingsDialog = [] { return 1; };
  EXPECT_TRUE(askMovieToMovieSettings());
}

TEST(SaveDialogs, SaveForWebNameComesFromThePanel) {
  test::TestFolder dir;
  dir.write("web/page.html", "");
  const FSRef chosen = dir.ref("web/page.html");
  test::ScopedDialogImplementer other(kODBExternalDialogOtherId);
  std::string offered;
  other->showSaveForWebOpenDialog = [&](const std::string& name, ODOrderedDictionary& result) {
    offered = name;
    result.setObject(PropertyValue(std::string("page.html")), "SaveForWebFileName");
    const auto* bytes = reinterpret_cast<const UInt8*>(&chosen);
    // The file reference travels through the dictionary as the raw bytes of the FSRef structure.
    result.setObject(PropertyValue(PropertyValue::Data(bytes, bytes + sizeof chosen)), "SaveForWebDialogFileFSRef");
    return 1;
  };
  FSRef folder{};
  // Passed in as the suggestion and overwritten with the panel's choice, hence the separate
  // variable that records what was offered.
  std::string name = "photo.jpg";
  HFSUniStr255 uni{};
  SInt64 valid = 0;
  ASSERT_TRUE(chooseSaveForWebFileName(&folder, &name, &uni, &valid));
  EXPECT_EQ(offered, "photo.jpg");
  EXPECT_EQ(name, "page.html");
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(createCFStringFromHFSUniStr(&uni), "page.html");
  // The returned folder is the parent of the chosen file: web/page.html gives web.
  EXPECT_EQ(POSIXPathOfFSRef(&folder), dir.at("web"));

  // The usual case: the panel names a file that does not exist yet.
  FSRef fresh{};
  // The unchecked variant is needed because no file stands at this path yet.
  ASSERT_EQ(FSRefFromPOSIXPathUnchecked(dir.at("web") + "/new.jpg", &fresh), noErr);
  // Replaces the callback on the implementer that is still registered, so the second round needs
  // no new registration.
  other->showSaveForWebOpenDialog = [&](const std::string&, ODOrderedDictionary& result) {
    result.setObject(PropertyValue(std::string("new.jpg")), "SaveForWebFileName");
    const auto* bytes = reinterpret_cast<const UInt8*>(&fresh);
    result.setObject(PropertyValue(PropertyValue::Data(bytes, bytes + sizeof fresh)), "SaveForWebDialogFileFSRef");
    return 1;
  };
  // Cleared so that the folder from the first round, which is the same one, cannot satisfy the
  // check below.
  folder = FSRef{};
  ASSERT_TRUE(chooseSaveForWebFileName(&folder, &name, &uni, &valid));
  EXPECT_EQ(name, "new.jpg");
  EXPECT_EQ(POSIXPathOfFSRef(&folder), dir.at("web"));
}

}  // namespace
}  // namespace od
