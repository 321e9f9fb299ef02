// File > Print Catalog… as a user reaches it: the folder panel and the print panel
// answered as the user would, the catalogue's two option tabs changed, the PDF read back
// by poppler's tools and Pillow; the header-and-footer dialog scripted.
#include <gtest/gtest.h>

#include <QListWidget>

#include "Backend/Utils/HostServices.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "PrintSupport/Dialogs/ODPrintCatalogAccessories.h"
#include "PrintSupport/Dialogs/ODPrintCommands.h"
#include "PrintSupport/Dialogs/ODPrintHeaderAndFooterDialog.h"
#include "PrintSupport/Dialogs/ODPrintPanel.h"
#include "PrintSupport/PrintTestSupport.h"

namespace od {
namespace {

// Drives the catalogue command with both panels replaced. The runner installed in SetUp counts
// each print panel, notes its tab titles, lets the test's script change the tabs and answers with
// a PDF in the test folder; the tests then read the fields it filled.
class PrintCatalogTest : public apptest::ScriptedImageWindowFixture {
 protected:
  // The base fixture goes first. The stored values are cleared before the two switches are set,
  // because forget() removes ODPrintCatalogUseMetaData and would undo the second one.
  void SetUp() override {
    ScriptedImageWindowFixture::SetUp();
    printtest::forgetPrintSettings();
    forget();
    prefs.setBool(false, "ODPrintImageUseSmartPrintOrientation");
    prefs.setBool(false, "ODPrintCatalogUseMetaData");
    setPrintPanelRunner([this](const ODPrintPanelRequest& request) -> std::optional<ODPrintPanelAnswer> {
      ++panels;
      for (QWidget* tab : request.extraTabs) titles.push_back(tab->windowTitle().toStdString());
      // Only a panel with exactly two extra tabs is taken for the catalogue's. The static casts
      // below are unchecked, so the general tab has to come first and the layout tab second.
      if (request.extraTabs.size() == 2) {
        // Kept before the script runs, since the script reads the job's settings through it. The
        // pointer also lets a test read the margins once the command has returned.
        info = request.printInfo;
        if (script)
          script(*static_cast<ODPrintCatalogGeneralAccessoryViewController*>(request.extraTabs[0]),
                 *static_cast<ODPrintCatalogLayoutAccessoryViewController*>(request.extraTabs[1]));
      }
      ODPrintPanelAnswer answer;
      // Every panel is answered with this one file and never cancelled, so the file's absence
      // afterwards means that no job wrote it.
      answer.outputFile = folder.file("catalogue.pdf");
      return answer;
    });
  }
  // The installed runner holds a pointer to this fixture, so it is taken out before the fixture
  // goes. The user defaults are shared by the process, and clearing them again keeps this test's
  // choices from the next one.
  void TearDown() override {
    setPrintPanelRunner(nullptr);
    setPrintCatalogFolderPanel(nullptr);
    forget();
    printtest::forgetPrintSettings();
    ScriptedImageWindowFixture::TearDown();
  }
  // Removes the keys rather than writing values, so that a test starts from the defaults and can
  // tell a key never stored from one that was. A test that sets another catalogue key has to
  // remove it itself.
  void forget() {
    for (const char* key : {"ODPrintCatalogArrangeImagesByHorizontal", "ODPrintCatalogUseMetaData", "ODPrintCatalogFooterLeft",
                            "ODPrintCatalogHeaderLeft", "ODPrintCatalogThumbnailFontSize", "ODPrintCatalogBackgroundColor"})
      prefs.removeObjectForKey(key);
  }
  /// The program's alerts are answered by the user's part, which records them.
  void recordAlerts() {
    // Starts from a copy of the installed services, so that only the alert is replaced and the
    // others go on working.
    HostServices host = hostServices();
    host.alert = [this](const HostAlert& a) {
      alerts.push_back(a);
      return 0;
    };
    installHostServices(host);
  }
  // The list is captured by value because the panel function runs later, when this call's argument
  // is gone.
  void chooseFolders(std::vector<std::string> folders) {
    setPrintCatalogFolderPanel([folders](QWidget*) { return std::optional<std::vector<std::string>>(folders); });
  }
  std::vector<HostAlert> alerts;
  std::vector<std::string> titles;
  // Left empty, the tabs stay as the command set them up and the panel is simply answered.
  std::function<void(ODPrintCatalogGeneralAccessoryViewController&, ODPrintCatalogLayoutAccessoryViewController&)> script;
  // Null until a panel with two extra tabs has run, so a test may use it only after that.
  NSPrintInfoPtr info;
  int panels = 0;
  UserDefaults& prefs = UserDefaults::standardUserDefaults();
};

// Seven pictures in the default 2 x 3 grid make two pages; the tabs come in their order
// with the defaults copied into the job; 4 columns reach both stores and refused values
// store nothing; the pictures sit at the computed cells.
TEST_F(PrintCatalogTest, PrintCatalogOfAFolderToPdf) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdfinfo"), "Debian's poppler-utils");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ODImageDocumentWindowController* window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  recordAlerts();
  ASSERT_TRUE(test::runPython(folder.path(), R"(
import sys, os
from PIL import Image
d = sys.argv[1] + '/Seven'
os.mkdir(d)
for i in range(7): Image.new('RGB', (300, 200), (255, 0, 0)).save(d + '/p%d.png' % i)
)", test::shellQuoted(folder.path())));
  chooseFolders({folder.file("Seven")});
  // Runs inside the trigger call below, while the command waits for its panel answer; what it
  // leaves in the tabs is what gets printed.
  script = [this](ODPrintCatalogGeneralAccessoryViewController& general, ODPrintCatalogLayoutAccessoryViewController& layout) {
    EXPECT_EQ(info->settingInteger("ODPrintCatalogArrangeType"), 1);
    EXPECT_EQ(info->settingInteger("ODPrintCatalogArrangeResolution"), 300);
    EXPECT_EQ(info->settingInteger("ODPrintCatalogArrangeImagesByVertical"), 3);
    EXPECT_DOUBLE_EQ(info->settingDouble("ODPrintCatalogArrangeImageFixedWidth"), 180);
    EXPECT_DOUBLE_EQ(info->settingDouble("ODPrintCatalogArrangeImageFixedHeight"), 144);
    EXPECT_TRUE(info->settingInteger("ODCatalogPrintHeaderAndFooter"));
    EXPECT_TRUE(general.fontColor());
    EXPECT_TRUE(layout.setPrintCatalogArrangeImagesByHorizontal(4));
    EXPECT_EQ(prefs.integerForKey("ODPrintCatalogArrangeImagesByHorizontal"), 4);
    EXPECT_EQ(info->settingInteger("ODPrintCatalogArrangeImagesByHorizontal"), 4);
    // Both ends are tried: 0 and 31 are refused, while 4 above and 2 below are taken. The stored 4
    // is checked again after all the refusals.
    for (std::int64_t refused : {0, 31}) EXPECT_FALSE(layout.setPrintCatalogArrangeImagesByHorizontal(refused));
    EXPECT_FALSE(layout.setPrintCatalogArrangeResolution(50));
    EXPECT_FALSE(layout.setPrintCatalogArrangeImagesFixedWidth(0.5));
    EXPECT_FALSE(general.setFontSize(PropertyValue(std::int64_t(40))));
    EXPECT_EQ(prefs.integerForKey("ODPrintCatalogArrangeImagesByHorizontal"), 4);
    // Back to two columns, which the rest of the test relies on: 4 x 3 would hold all seven
    // pictures on one page, and the cell width computed below is for two.
    EXPECT_TRUE(layout.setPrintCatalogArrangeImagesByHorizontal(2));
    general.setBackgroundColor(ODRGBAColor{1, 0, 0, 1});
    EXPECT_EQ(general.backgroundColor(), (ODRGBAColor{1, 0, 0, 1}));
    EXPECT_TRUE(prefs.dataForKey("ODPrintCatalogBackgroundColor"));
  };
  trigger(window, "printForCatalog:");
  EXPECT_EQ(panels, 1);
  EXPECT_EQ(titles, (std::vector<std::string>{"Catalog General", "Catalog Layout"}));
  EXPECT_TRUE(alerts.empty());
  const std::string pdf = folder.file("catalogue.pdf");
  ASSERT_EQ(printtest::pdfPages(pdf), 2);
  // The page at 72 dpi: letter paper, margins of half an inch raised for the label
  // lines; the first picture fills its cell's width at the cell's top.
  const double L = info->leftMargin(), T = info->topMargin();
  // At 72 dpi one pixel is one point, so the box compares directly with the layout's numbers. The
  // scan keeps to the upper left quarter of the page, takes the right edge from the topmost red
  // row, and walks down five pixels inside the left edge to find the bottom. Right and bottom are
  // exclusive, so differences give sizes.
  ASSERT_TRUE(test::runPython(folder.path(), R"(
import sys, subprocess
from PIL import Image
pdf, out = sys.argv[1], sys.argv[2]
subprocess.run(['pdftoppm', '-r', '72', '-f', '1', '-l', '1', '-png', pdf, out + '/page'], check=True)
im = Image.open(out + '/page-1.png').convert('RGB')
w, h = im.size
red = [(x, y) for y in range(h // 2) for x in range(w // 2) if im.getpixel((x, y))[0] > 200 and im.getpixel((x, y))[1] < 60]
x0 = min(p[0] for p in red); y0 = min(p[1] for p in red)
first = [p for p in red if p[1] == y0]
x1 = max(p[0] for p in first) + 1
y1 = y0
while im.getpixel((x0 + 5, y1))[0] > 200 and im.getpixel((x0 + 5, y1))[1] < 60: y1 += 1
open(out + '/box.txt', 'w').write('%d %d %d %d' % (x0, y0, x1, y1))
)", test::shellQuoted(pdf) + " " + test::shellQuoted(folder.path())));
  const auto bytes = test::readFileBytes(folder.file("box.txt"));
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // All four numbers have to be read, or the zeros set above would be compared as if measured.
  ASSERT_EQ(std::sscanf(std::string(bytes.begin(), bytes.end()).c_str(), "%d %d %d %d", &x0, &y0, &x1, &y1), 4);
  // Cell (12, top - 10 - ch) of width (W - 4) / 2 - 20 from the page rectangle's top left.
  const double W = 612 - 2 * 36;
  // W is 540, so cw is (540 - 4) / 2 - 20 = 248. With a left margin of 36 the picture would run
  // from x = 48 to 296.
  const double cw = (W - 4) / 2 - 20;
  EXPECT_NEAR(x0, L + 12, 1.5);
  EXPECT_NEAR(x1, L + 12 + cw, 1.5);
  EXPECT_NEAR(y0, T + 12, 1.5);
  // The pictures are 300 x 200, so a width of 248 gives a height of about 165.3; a stretched
  // picture would fail here.
  EXPECT_NEAR(y1 - y0, cw * 2 / 3, 1.5);
}

// Captions with two chosen items print the values ExifTool reads from the files.
TEST_F(PrintCatalogTest, CaptionsShowTheChosenItems) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdftotext"), "Debian's poppler-utils");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "Debian's libimage-exiftool-perl");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ODImageDocumentWindowController* window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  recordAlerts();
  ASSERT_TRUE(test::runPython(folder.path(), R"(
import sys, os, subprocess
from PIL import Image
d = sys.argv[1] + '/Captions'
os.mkdir(d)
for n, text in (('harbour', 'Boats at dusk'), ('market', 'Fish stalls')):
    Image.new('RGB', (300, 200), 'grey').save(d + '/' + n + '.jpg')
    subprocess.run(['exiftool', '-q', '-overwrite_original', '-IPTC:Caption-Abstract=' + text, d + '/' + n + '.jpg'], check=True)
)", test::shellQuoted(folder.path())));
  // Overrides the false that SetUp stored.
  prefs.setBool(true, "ODPrintCatalogUseMetaData");
  prefs.setObject(PropertyValue(PropertyValue::Array{PropertyValue(std::int64_t(0)), PropertyValue(std::int64_t(103))}),
                  "ODPrintCatalogMetadataTags");
  // Called directly, without the menu or the folder panel. The print panel is still answered by
  // the runner, which is why the result is again catalogue.pdf.
  const ODPrintJobReport report = ODPrintCatalog({folder.file("Captions")}, {}, folder.file("Captions"), true);
  // forget() does not cover this key. It is removed before the assertion, which could otherwise
  // leave the test with the key still set.
  prefs.removeObjectForKey("ODPrintCatalogMetadataTags");
  ASSERT_TRUE(report.succeeded) << report.error;
  const std::string text = printtest::pdfPageText(folder.file("catalogue.pdf"), 1);
  for (const char* name : {"harbour.jpg", "market.jpg"}) {
    const std::string read = test::captureCommand("exiftool -s3 -IPTC:Caption-Abstract " +
                                                  test::shellQuoted(folder.file(std::string("Captions/") + name)));
    // Cuts the line end: "Boats at dusk" and its newline keep 13 characters. With no output the
    // search gives npos, which plus 1 wraps to 0 and leaves an empty value; the next line stops
    // there, since an empty string is found in any text.
    const std::string value = read.substr(0, read.find_last_not_of("\r\n") + 1);
    ASSERT_FALSE(value.empty());
    EXPECT_NE(text.find(value), std::string::npos) << value << "\n" << text;
    EXPECT_NE(text.find(name), std::string::npos) << text;
  }
}

// A folder with nothing printable: the user is told, and no panel and no job follow.
TEST_F(PrintCatalogTest, NoPrintableImagesIsSaid) {
  ODImageDocumentWindowController* window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  recordAlerts();
  std::filesystem::create_directories(folder.file("Empty"));
  test::writeFileBytes(folder.file("Empty/notes.txt"), {'x'});
  // Has the name and the first bytes of a JPEG but no picture data, so neither the extension nor
  // the signature is enough to count as printable.
  test::writeFileBytes(folder.file("Empty/broken.jpg"), {0xFF, 0xD8, 0xFF});
  chooseFolders({folder.file("Empty")});
  trigger(window, "printForCatalog:");
  // The runner was never called, so the alert comes before the print panel and not after it.
  EXPECT_EQ(panels, 0);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "No printable images were found.");
  EXPECT_FALSE(std::filesystem::exists(folder.file("catalogue.pdf")));
}

// The header-and-footer dialog: placeholders added in the table's order, foreign text
// kept, OK stores the six lists, Cancel keeps them.
TEST_F(PrintCatalogTest, HeaderAndFooterDialog) {
  using D = ODPrintHeaderAndFooterDialog;
  // The result follows the table and not the argument, so path comes before date. Each known name
  // gains its "&", and the unknown one is dropped.
  EXPECT_EQ(D::shouldAddObjects({"date", "path", "nonsense"}), (std::vector<std::string>{"&path", "&date"}));
  EXPECT_EQ(D::displayStringForRepresentedObject("&pathTwoLevels"), "path (2 levels)");
  EXPECT_EQ(D::displayStringForRepresentedObject("Trip"), "Trip");
  EXPECT_EQ(D::styleForRepresentedObject("&page"), 0);
  EXPECT_EQ(D::styleForRepresentedObject("Trip"), 1);
  // One free text and one placeholder, stored before the dialog opens, to see both come back
  // through it.
  prefs.setObject(PropertyValue(PropertyValue::Array{PropertyValue("Trip"), PropertyValue("&page")}), "ODPrintCatalogHeaderLeft");
  ODPrintCatalogGeneralAccessoryViewController general;
  runner->cancels = true;
  // Stays installed for both runs below, so the label is added once before Cancel and once before
  // OK.
  runner->controllerScript = [](ODWindowController& c, QDialog&) {
    static_cast<D&>(c).footerLeftField()->addLabels({"folder"});
  };
  general.defineHeaderAndFooter();
  // SetUp removed this key, so its absence shows that the cancelled run stored nothing.
  EXPECT_FALSE(prefs.arrayForKey("ODPrintCatalogFooterLeft"));
  runner->cancels = false;
  general.defineHeaderAndFooter();
  const auto footer = prefs.arrayForKey("ODPrintCatalogFooterLeft");
  ASSERT_TRUE(footer);
  // One entry and not two: the label added in the cancelled run did not carry over into the
  // second.
  ASSERT_EQ(footer->size(), 1u);
  EXPECT_EQ(*(*footer)[0].asString(), "&folder");
  const auto header = prefs.arrayForKey("ODPrintCatalogHeaderLeft");
  ASSERT_TRUE(header);
  // The script touched only the footer, yet the header still holds both its entries after OK.
  ASSERT_EQ(header->size(), 2u);
  EXPECT_EQ(*(*header)[0].asString(), "Trip");
}

}  // namespace
}  // namespace od
