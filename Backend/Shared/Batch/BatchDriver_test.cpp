/*
 * Runs the batch driver on real files in scratch folders and judges it by what it leaves behind. A
 * test fills the source folder, has list() turn relative names into a batch list and has run()
 * hand that list to processBatchFileList. It then checks the destination folder, the shared
 * record, the log lines or the alerts. The batch kind goes to both helpers: the list builder uses
 * it for filtering and order, the driver for choosing the work. The list hangs on the fixture's
 * head, so a second list() in one test adds to it unless the list is freed first.
 */
#include "Backend/Shared/Batch/BatchDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Backend/Formats/Document/DocumentTestSupport.h"
#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// What the interface's progress callback sees, with a cancel answer from a given report on.
struct Progress {
  std::vector<SInt16> values;
  std::vector<std::string> texts;
  // Zero-based number of the first numeric report answered with a cancel; -1 never cancels. With
  // 0, the first report makes the size 1, and 1 > 0 sets the cancel answer.
  int cancelFromReport = -1;
  // Static, so that it fits a plain function pointer; the Progress object comes back through the
  // context. A call with text is only recorded and leaves the cancel answer untouched.
  static void callback(SInt16 code, void* context, const std::string* text, UInt8* cancel) {
    auto* p = static_cast<Progress*>(context);
    if (text) {
      p->texts.push_back(*text);
      return;
    }
    // Stored before the comparison below, which therefore counts the current report too.
    p->values.push_back(code);
    *cancel = p->cancelFromReport >= 0 && int(p->values.size()) > p->cancelFromReport ? 1 : 0;
  }
};

class BatchDriver : public test::BatchTest {
 protected:
  // The base set-up runs first because the context and the folder helper used here come from it.
  void SetUp() override {
    BatchTest::SetUp();
    source = makeFolder("source");
    destination = makeFolder("destination");
    // A marker value: the tests read it back after a run to see that the preference survived.
    setParamLastOpenFileTypeIndex(context->paramPtr(), 7);
    record.QuelleFormatIndex = 1;
  }
  // Frees the list here rather than in the tests, since a failed ASSERT leaves a test early.
  void TearDown() override {
    freeBatchFileListAndClear(&head);
    BatchTest::TearDown();
  }
  void list(const Names& relative, int kind) {
    std::vector<std::string> paths;
    for (const std::string& r : relative) paths.push_back(source + "/" + r);
    buildBatchFileList(context.get(), paths, &head, kind, nullptr, nullptr, 0);
  }
  // Without a Progress no reporter is passed at all, because the callback would dereference a null
  // context. The reporter and both folder references live on this stack frame and last only for
  // the call.
  void run(SInt16 kind, Progress* progress = nullptr) {
    ProgressReporter reporter{&Progress::callback, progress};
    const FSRef root = refOf(source), target = refOf(destination);
    processBatchFileList(context.get(), &record, {}, &head, kind, &root, &target, progress ? &reporter : nullptr,
                         nullptr, nullptr, nullptr);
  }
  // Paths are relative to the destination and sorted, as directory iteration has no fixed order.
  // Folders are left out, so an empty mirrored folder does not show up in a comparison.
  Names destinationFiles() const {
    Names out;
    for (const auto& e : fs::recursive_directory_iterator(destination))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), destination).string());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string source, destination;
  T_MehrfachKonvertRecS record{};
  T_BatchFileRecS* head = nullptr;
};

TEST_F(BatchDriver, ReportsProgressPerFileAndRestoresThePreferences) {
  for (const char* n : {"a", "b", "c", "d"}) makeFile(std::string("source/") + n);
  list({"a", "b", "c", "d"}, kBatchKindNothing);
  Progress progress;
  run(kBatchKindNothing, &progress);
  // Each value is the share finished before that file starts: with four files, 0/4, 1/4, 2/4 and
  // 3/4 give 0, 25, 50 and 75. No report of 100 is expected.
  EXPECT_EQ(progress.values, (std::vector<SInt16>{0, 25, 50, 75}));
  ASSERT_EQ(progress.texts.size(), 4u);
  EXPECT_EQ(progress.texts[2], "Processing file: c");
  EXPECT_EQ(record.filesCount, 4);
  EXPECT_EQ(record.UseForAllRec.MehrfachAktiv, 1);
  EXPECT_EQ(getParamLastOpenFileTypeIndex(context->paramPtr()), 7) << "restored when the run ends";
  EXPECT_EQ(context->fileInProgress, source + "/d");
}

TEST_F(BatchDriver, CopyMirrorsTheSourceFoldersBelowTheDestination) {
  makeFile("source/top.txt", "top");
  makeFile("source/one/two/deep.txt", "deep");
  makeFolder("destination/one");  // reused, not made again
  list({"top.txt", "one/two/deep.txt"}, kBatchKindCopy);
  run(kBatchKindCopy);
  // Comparing the whole listing also proves that nothing else was written, such as a flattened
  // deep.txt at the top.
  EXPECT_EQ(destinationFiles(), (Names{"one/two/deep.txt", "top.txt"}));
  EXPECT_EQ(test::readFileBytes(destination + "/one/two/deep.txt"), (std::vector<std::uint8_t>{'d', 'e', 'e', 'p'}));
}

TEST_F(BatchDriver, CancelAtTheFirstReportProcessesNothingButFinishes) {
  makeFile("source/a");
  makeFile("source/b");
  list({"a", "b"}, kBatchKindCopy);
  Progress progress;
  progress.cancelFromReport = 0;
  run(kBatchKindCopy, &progress);
  // A single value shows that the second file was never reached after the cancel answer.
  EXPECT_EQ(progress.values, (std::vector<SInt16>{0}));
  EXPECT_EQ(progress.texts.size(), 1u) << "the text is reported also after a cancel answer";
  EXPECT_TRUE(destinationFiles().empty());
  EXPECT_EQ(getParamLastOpenFileTypeIndex(context->paramPtr()), 7);
}

// The multi-output kinds run their routine per file: the custom icon of a file with one.
TEST_F(BatchDriver, CustomIconKindWritesTheIconOfEachFileThatHasOne) {
  makeFile("source/plain.txt");
  const std::string withIcon = makeFile("source/folder.txt");
  FSRef file = refOf(withIcon);
  ResourceMapFile* fork = nullptr;
  ASSERT_EQ(openResourceMapFile(&file, 3, &fork), noErr);
  const std::vector<UInt8> icns = {'i', 'c', 'n', 's', 0, 0, 0, 8}, filler(4096, 0);
  ASSERT_EQ(addResourceToMapFile(fork, FOUR_CHAR_CODE("icns"), -16455, "", icns.data(), icns.size()), noErr);
  ASSERT_EQ(addResourceToMapFile(fork, FOUR_CHAR_CODE("TEXT"), 128, "", filler.data(), filler.size()), noErr);
  // The fork is closed before list(), because the list builder reads the resource fork's size
  // while listing.
  ASSERT_EQ(closeResourceMapFile(&fork), noErr);
  list({"plain.txt", "folder.txt"}, kBatchKindCustomIcons);
  run(kBatchKindCustomIcons);
  // The output takes the source's base name with a new extension, and plain.txt, which has no
  // icon, leaves nothing behind.
  EXPECT_EQ(destinationFiles(), Names{"folder.icns"});
}

TEST_F(BatchDriver, StopKindAndAbortValueProcessNoFile) {
  makeFile("source/a");
  list({"a"}, kBatchKindStop);
  run(kBatchKindStop);
  EXPECT_TRUE(destinationFiles().empty());
  EXPECT_EQ(getParamLastOpenFileTypeIndex(context->paramPtr()), 7);

  // The list from above is used again with a kind that would normally copy the file, so only the
  // abort value can explain the empty destination.
  context->abortValue = true;
  run(kBatchKindCopy);
  EXPECT_TRUE(destinationFiles().empty());
}

TEST_F(BatchDriver, RefusesWhatItCannotRunBeforeTouchingAnything) {
  // No destination: back at once.
  const FSRef root = refOf(source);
  makeFile("source/a");
  list({"a"}, kBatchKindCopy);
  processBatchFileList(context.get(), &record, {}, &head, kBatchKindCopy, &root, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
  // The count is still zero, so the call returned before it counted the list.
  EXPECT_EQ(record.filesCount, 0);

  // A kind no handler of this build runs.
  constexpr SInt16 kKindWithoutHandler = 99;
  // The list still holds one file here, so the refusal comes from the kind and not from an empty
  // list.
  run(kKindWithoutHandler);
  EXPECT_EQ(record.UseForAllRec.MehrfachAktiv, 0);
  EXPECT_TRUE(logged("not available"));
  EXPECT_TRUE(destinationFiles().empty());

  // An empty list.
  freeBatchFileListAndClear(&head);
  run(kBatchKindCopy);
  // Exactly one alert for the whole test, so the two refusals above raised none. The ASSERT also
  // guards the index on the next line.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Sorry, there are no source files for the batch conversion.");
  EXPECT_EQ(record.UseForAllRec.MehrfachAktiv, 0);
}

// The JPEG kinds: 12 writes each JPEG without the metadata the preferences name (other
// files are left alone), 17 writes each JPEG's EXIF thumbnail, 24 crops each JPEG
// without recompression. ImageMagick makes the files and reads the results; ExifTool
// adds the thumbnail.
TEST_F(BatchDriver, JPEGKindsStripExtractAndCrop) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "libimage-exiftool-perl");
  const std::string jpeg = source + "/a.jpg";
  ASSERT_TRUE(test::runCommand("convert -size 64x48 xc:red -set comment secret -quality 90 " + jpeg));
  ASSERT_TRUE(test::runCommand("convert -size 16x12 xc:blue " + source + "/thumb.jpeg"));
  // ExifTool reads the tag's value from the named file with "<=". The single quotes keep the shell
  // from taking "<" as a redirection.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-ThumbnailImage<=" + source + "/thumb.jpeg' " + jpeg));
  fs::remove(source + "/thumb.jpeg");
  makeFile("source/notes.txt", "text");
  T_ParameterRec* p = context->paramPtr();
  setParamConvertAndModifyRemoveComment(p, 1);
  setParamConvertAndModifyRemoveEXIF(p, 1);
  // Lossless cropping works on whole JPEG blocks. Offsets and sizes that are multiples of 16 fall
  // on block edges for both 8 and 16 pixel units, and 16 + 32 and 16 + 16 stay within 64x48, so
  // the result is exactly 32x16.
  setParamConvertAndModifyLosslessJPEGCroppingLeft(p, 16);
  setParamConvertAndModifyLosslessJPEGCroppingTop(p, 16);
  setParamConvertAndModifyLosslessJPEGCroppingWidth(p, 32);
  setParamConvertAndModifyLosslessJPEGCroppingHeight(p, 16);
  const auto identify = [&](const std::string& format) {
    return test::captureCommand("identify -format '" + format + "' " + destination + "/a.jpg");
  };
  struct Case {
    SInt16 kind;
    Names written;
    std::string size;
  };
  for (const Case& c : {Case{kBatchKindStripJPEGMetadata, {"a.jpg"}, "64x48"},
                        Case{kBatchKindEXIFThumbnail, {"a.jpg"}, "16x12"},
                        Case{kBatchKindCropJPEGLossless, {"a.jpg"}, "32x16"}}) {
    SCOPED_TRACE(c.kind);
    // All three kinds write a.jpg, so a leftover from the previous kind could pass for the new
    // result or clash with it.
    fs::remove_all(destination);
    fs::create_directories(destination);
    // list() appends, so without this the earlier entries would be processed again.
    freeBatchFileListAndClear(&head);
    list({"a.jpg", "notes.txt"}, c.kind);
    run(c.kind);
    EXPECT_FALSE(logged("not available"));
    ASSERT_EQ(destinationFiles(), c.written);
    EXPECT_EQ(identify("%wx%h"), c.size);
    if (c.kind == kBatchKindStripJPEGMetadata) {
      EXPECT_EQ(identify("%c"), "");
      // With -s3 ExifTool prints bare values, so a missing thumbnail gives empty output.
      EXPECT_EQ(test::captureCommand("exiftool -s3 -ThumbnailLength " + destination + "/a.jpg"), "");
    }
  }
}

// Kind 32 writes each plot as a PDF of its pages; other files are passed over.
TEST_F(BatchDriver, HPGLKindWritesAPDFOfEachPlot) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdfinfo"), "poppler-utils");
  // Two PG instructions, each after a pen-down stroke, end two pages; the check below expects that
  // count.
  makeFile("source/a.plt", "IN;SP1;PU0,0;PD1016,508;PG;PD0,1016;PG;");
  makeFile("source/notes.txt", "text");
  list({"a.plt", "notes.txt"}, kBatchKindHPGLToPDF);
  run(kBatchKindHPGLToPDF);
  EXPECT_FALSE(logged("not available"));
  ASSERT_EQ(destinationFiles(), (Names{"a.pdf"}));
  // The blanks must match pdfinfo's column layout, since this output is not squeezed with tr as in
  // the tests below.
  EXPECT_NE(test::captureCommand("pdfinfo " + destination + "/a.pdf").find("Pages:           2"), std::string::npos);
}

// Kind 56 writes each PostScript file as a PDF through the interpreter; other files are
// passed over, a file the interpreter refuses is named in the batch's log.
TEST_F(BatchDriver, PostScriptKindWritesAPDFOfEachFile) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs") && test::haveTool("pdfinfo"), "ghostscript and poppler-utils");
  // The rectangle fills only the left 72x72 of a 144x72 box, so the page size checked below must
  // come from the bounding box and not from the painted area.
  makeFile("source/a.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 144 72\n0 0 72 72 rectfill showpage\n");
  // An undefined operator makes the interpreter fail on this file. It sits between two others in
  // the list, so the run also has to carry on after it.
  makeFile("source/bad.ps", "%!PS-Adobe-3.0\nnosuchoperator\n");
  makeFile("source/notes.txt", "text");
  list({"a.eps", "bad.ps", "notes.txt"}, kBatchKindPostScriptToPDF);
  run(kBatchKindPostScriptToPDF);
  EXPECT_FALSE(logged("not available"));
  ASSERT_EQ(destinationFiles(), (Names{"a.pdf"}));
  EXPECT_TRUE(logged("bad.ps"));
  const std::string info = test::captureCommand("pdfinfo " + destination + "/a.pdf | tr -s ' '");
  EXPECT_NE(info.find("Page size: 144 x 72 pts"), std::string::npos) << info;
}

// Kind 31 writes each metafile as a one-page PDF of its drawing's size; other files are
// passed over.
TEST_F(BatchDriver, MetafileKindWritesAPDFOfEachMetafile) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdfinfo") && test::haveTool("qpdf"), "poppler-utils and qpdf");
  test::WMFBuilder w;
  w.brush(0, 0, 0, 200).select(0).polygon({{0, 0}, {300, 0}, {300, 200}, {0, 200}});
  const test::MetafileBytes file = w.file(false);
  // Built from iterators because a metafile holds zero bytes, at which a C string would end.
  makeFile("source/a.wmf", std::string(file.begin(), file.end()));
  makeFile("source/notes.txt", "text");
  list({"a.wmf", "notes.txt"}, kBatchKindMetafileToPDF);
  run(kBatchKindMetafileToPDF);
  EXPECT_FALSE(logged("not available"));
  ASSERT_EQ(destinationFiles(), (Names{"a.pdf"}));
  const std::string info = test::captureCommand("pdfinfo " + destination + "/a.pdf | tr -s ' '");
  // The polygon spans 300 by 200 units, so one drawing unit becomes one point here.
  EXPECT_NE(info.find("Page size: 300 x 200 pts"), std::string::npos) << info;
  EXPECT_TRUE(test::runCommand("qpdf --check " + destination + "/a.pdf"));
}

TEST_F(BatchDriver, FileDeeperThanTheWalkTableIsSkippedWithALogLine) {
  std::string deep;
  // Builds exactly as many levels as the constant allows for, and that depth is already refused:
  // were it 3, "d/d/d/far.txt" would be skipped.
  for (int i = 0; i < kBatchMaxFolderLevels; ++i) deep += "d/";
  makeFile("source/" + deep + "far.txt");
  makeFile("source/near.txt");
  // The deep file comes first, so near.txt arrives only if the run goes on after the skip.
  list({deep + "far.txt", "near.txt"}, kBatchKindCopy);
  run(kBatchKindCopy);
  EXPECT_EQ(destinationFiles(), (Names{"near.txt"}));
  EXPECT_TRUE(logged("folders below the source - skipped"));
}

TEST_F(BatchDriver, MirroredFolderNameTakenByAFileSkipsThatFile) {
  makeFile("source/sub/a.txt");
  makeFile("source/b.txt");
  makeFile("destination/sub", "a file, not a folder");
  list({"sub/a.txt", "b.txt"}, kBatchKindCopy);
  run(kBatchKindCopy);
  // "sub" appears as the regular file made above: it was neither replaced by a folder nor removed.
  EXPECT_EQ(destinationFiles(), (Names{"b.txt", "sub"}));
  EXPECT_TRUE(logged("cannot be made"));
}

TEST_F(BatchDriver, ConversionWhoseFilesShareATargetLocatesEachFileOnce) {
  // a.txt and a.dat would both be written as a.<format>: the run falls back to one file
  // at a time, with the files and folders it found while looking at them.
  makeFile("source/a.txt");
  makeFile("source/a.dat");
  makeFile("source/sub/c.txt");
  makeFile("destination/sub", "a file, not a folder");
  for (const char* name : {"a.txt", "a.dat", "sub/c.txt"})  // long written: no wait for them to settle
    fs::last_write_time(source + "/" + name, fs::file_time_type::clock::now() - std::chrono::hours(1));
  list({"a.txt", "a.dat", "sub/c.txt"}, kBatchKindConvert);
  record.ZielFormatIndex = 11;
  run(kBatchKindConvert);
  // The blocked folder below sub/c.txt logs a line whenever it is located. One line means the
  // fallback used the earlier result, while a second lookup would give two.
  EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                          [](const std::string& line) { return line.find("cannot be made") != std::string::npos; }),
            1);
}

}  // namespace
}  // namespace od
