// Batches built by the function controllers, run by the engine through the bridge over
// Pillow-made pictures; ImageMagick tells what ran.
#include <gtest/gtest.h>

#include "Batch/BatchFunctionTestSupport.h"
#include "Batch/ODConditionBatchControllers.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Batch/ODScaleBatchControllers.h"
#include "tests/BatchConversionTestSupport.h"

namespace od {
namespace {

// Runs whole function lists over real picture files and judges them by what lands in the
// destination folder. A test makes its sources, builds stored dictionaries with made, passes them
// to run, then reads the sizes or names of the outputs.
class BatchFunctionRuns : public test::BatchConversionTest {
 protected:
  // The base set-up has to come first, since the last step writes to the inherited defaults. With
  // the extension setting on, a source such as "Holiday IMG.tif" is expected back as "Holiday
  // IMG.jpg".
  void SetUp() override {
    BatchConversionTest::SetUp();
    registerScaleBatchFunctions();
    registerConditionBatchFunctions();
    defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  }
  /// A function's stored dictionary from its controller, with settings.
  static ODOrderedDictionary made(const char* className, const test::Keys& keys = {}) {
    return test::functionMadeBy(className, keys);
  }
  bool run(const std::vector<ODOrderedDictionary>& functions) {
    ODOrderedDictionary parameters;
    parameters.setObject(PropertyValue(11), "ODConvertAndModifyDestinationFormat");  // JPEG
    // Named locals, because the bridge takes the addresses of both paths and they must live until
    // the call returns.
    const std::string from = sourceFolder(), to = destinationFolder();
    return ODConvertAndModifyBridge::convertAndModifyImagesAtPaths({sourceFolder()}, &from, &to, &functions, false, 1,
                                                                   &parameters, nullptr, nullptr, context);
  }
  // Gives "width height resolution" as one string, so a single comparison covers all three. Adding
  // 0.5 before the cut to a whole number rounds the resolution: 299.999 reads as 300.
  static std::string sizeAndResolution(const std::string& path) {
    return test::captureCommand("identify -units PixelsPerInch -format '%w %h %[fx:int(resolution.x+0.5)]' '" + path +
                                "'");
  }
  // Successive runs write the same file names, so a picture left from the run before could pass
  // for a new one.
  void clearOutputs() {
    for (const auto& e : std::filesystem::directory_iterator(destinationFolder())) std::filesystem::remove_all(e);
  }
};

TEST_F(BatchFunctionRuns, IfAndElseChooseTheFunctionsEachPictureRuns) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "Debian's imagemagick");
  makeSources(R"(
Image.new('RGB', (400, 300), (200, 30, 30)).save(d + '/wide.jpg', dpi=(72, 72))
Image.new('RGB', (200, 100), (30, 200, 30)).save(d + '/narrow.jpg', dpi=(72, 72))
)");
  const auto If = made("ODIfBatchController", {{"widthActive", 1}, {"widthMin", 300}, {"widthMax", 32000}});
  const auto A = made("ODScaleBatchController", {{"width", 50.0}});
  const auto B = made("ODScaleLongBatchController", {{"longEdge", 300}});
  const auto C = made("ODResolutionBatchController", {{"horizontalResolution", 300.0}, {"verticalResolution", 300.0}});
  const auto Else = made("ODElseIfBatchController");
  const auto EndIf = made("ODEndIfBatchController");
  // Takes its dictionary by value: the switched-off copy leaves Else itself active for the other
  // cases.
  auto off = [](ODOrderedDictionary d) {
    d.setObject(PropertyValue(false), "active");
    return d;
  };
  struct Case {
    const char* what;
    std::vector<ODOrderedDictionary> functions;
    const char* wide;    // 400 x 300: the If passes
    const char* narrow;  // 200 x 100: the If fails
  };
  // The expected sizes show which functions ran. In the first row the wide picture is halved by A
  // to 200 x 150, while the narrow one gets B's long edge of 300 and so 300 x 150; C then gives
  // both 300 ppi. The second row expects B's long edge for both pictures, and 72 ppi because C is
  // absent. In the third the narrow picture keeps its size but still gets C, which stands after
  // the EndIf.
  const Case cases[] = {
      {"If A Else B EndIf C", {If, A, Else, B, EndIf, C}, "200 150 300", "300 150 300"},
      {"If A Else-off B EndIf", {If, A, off(Else), B, EndIf}, "300 225 72", "300 150 72"},
      {"If A EndIf C", {If, A, EndIf, C}, "200 150 300", "200 100 300"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ODConvertAndModifyBridge::isValidSyntaxOfBatches(c.functions)) << c.what;
    clearOutputs();
    EXPECT_TRUE(run(c.functions)) << c.what;
    EXPECT_EQ(sizeAndResolution(output("wide.jpg")), c.wide) << c.what;
    EXPECT_EQ(sizeAndResolution(output("narrow.jpg")), c.narrow) << c.what;
  }
}

TEST_F(BatchFunctionRuns, NameTestsChooseThePicturesWritten) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources(R"(
for name in ('img_0001.jpg', 'Holiday IMG.tif', 'DSC_1.jpg'):
    Image.new('RGB', (40, 30), (90, 90, 200)).save(d + '/' + name)
)");
  // "IMG" has to match without regard to case and anywhere in the name: both "img_0001" and
  // "Holiday IMG" pass.
  run({made("ODDoExportIfNameBatchController", {{"text", "IMG"}})});
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"Holiday IMG.jpg", "img_0001.jpg"}));
  clearOutputs();
  run({made("ODDoNotExportIfNameBatchController", {{"text", "IMG"}})});
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"DSC_1.jpg"}));
  // An empty text never matches: nothing is exported, or everything.
  clearOutputs();
  run({made("ODDoExportIfNameBatchController")});
  EXPECT_TRUE(outputNames().empty());
}

}  // namespace
}  // namespace od
