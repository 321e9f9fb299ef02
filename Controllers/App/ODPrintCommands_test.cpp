// The print commands as a user reaches them: the image window's File menu, the print
// panel answered as the user would ("Print to File" or a printer), and the PDF read back
// by poppler's tools. CUPS is the one outside service: a recording stand-in takes its jobs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "Backend/Utils/HostServices.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Platform/AppKit/Printing/NSPrintOperation.h"
#include "PrintSupport/Dialogs/ODPrintAccessoryViewController.h"
#include "PrintSupport/Dialogs/ODPrintCommands.h"
#include "PrintSupport/Dialogs/ODPrintPanel.h"
#include "PrintSupport/Dialogs/ODPrintPreviewDialog.h"
#include "tests/ToolSupport.h"
#include "PrintSupport/PrintTestSupport.h"

namespace od {
namespace {

class PrintCommandsTest : public apptest::ScriptedImageWindowFixture {
 protected:
  void SetUp() override {
    ScriptedImageWindowFixture::SetUp();
    printtest::forgetPrintSettings();
    prefs.setBool(false, "ODPrintImageUseSmartPrintOrientation");
    setPrintPanelRunner([this](const ODPrintPanelRequest& request) -> std::optional<ODPrintPanelAnswer> {
      ++panels;
      EXPECT_NE(request.accessory, nullptr);
      if (request.accessory && accessoryScript) accessoryScript(*request.accessory);
      return panelAnswer;
    });
  }
  void TearDown() override {
    setPrintPanelRunner(nullptr);
    setPrintFolderPanel(nullptr);
    setPageSetupRunner(nullptr);
    setCupsSubmitter(nullptr);
    printtest::forgetPrintSettings();
    ScriptedImageWindowFixture::TearDown();
  }
  /// The program's alerts are answered by the user's part, which records them.
  void recordAlerts() {
    HostServices host = hostServices();
    host.alert = [this](const HostAlert& a) {
      alerts.push_back(a);
      return 0;
    };
    installHostServices(host);
  }
  std::vector<HostAlert> alerts;
  void answerPrintToFile(const std::string& name) {
    panelAnswer = ODPrintPanelAnswer{};
    panelAnswer->outputFile = folder.file(name);
  }
  std::optional<ODPrintPanelAnswer> panelAnswer;
  std::function<void(ODPrintAccessoryViewController&)> accessoryScript;
  int panels = 0;
  UserDefaults& prefs = UserDefaults::standardUserDefaults();
};

// File > Print Folder… with the panel answered "Print to File": a three-page TIFF and a
// JPEG give four pages, the last with its number and the JPEG's name.
TEST_F(PrintCommandsTest, PrintFolderWritesEveryPageToThePdf) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdfinfo"), "Debian's poppler-utils");
  ODImageDocumentWindowController* window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(test::runPython(folder.path(), R"(
import sys
from PIL import Image
d = sys.argv[1]
pages = [Image.new('RGB', (300, 200), c) for c in ('red', 'green', 'blue')]
pages[0].save(d + '/three.tiff', save_all=True, append_images=pages[1:])
Image.new('RGB', (320, 240), 'orange').save(d + '/harbour.jpg')
)", test::shellQuoted(folder.path())));
  setPrintFolderPanel([this](QWidget*) {
    return std::optional<std::vector<std::string>>({folder.file("three.tiff"), folder.file("harbour.jpg")});
  });
  recordAlerts();
  answerPrintToFile("folder.pdf");
  trigger(window, "printFolder:");
  EXPECT_EQ(panels, 1);
  EXPECT_EQ(printtest::pdfPages(folder.file("folder.pdf")), 4);
  const std::string last = printtest::pdfPageText(folder.file("folder.pdf"), 4);
  EXPECT_NE(last.find("Page 4"), std::string::npos) << last;
  EXPECT_NE(last.find("harbour.jpg"), std::string::npos) << last;
  EXPECT_TRUE(alerts.empty());
}

// A queue with damaged files between two sound pictures (a PNG of a header only, a JPEG
// cut to 30 %, a PNG cut to 55 %, a text named .jpg) prints the two sound ones numbered 1
// and 2, as many pages as pdftoppm renders, and names each damaged one in one note at
// the end.
TEST_F(PrintCommandsTest, PrintFolderNotesTheFilesLeftOut) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdftoppm"), "Debian's poppler-utils");
  ODImageDocumentWindowController* window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  apptest::makePicture(folder.file("a.png"), 50, 40);
  apptest::makePicture(folder.file("c.png"), 50, 40);
  test::writeFileBytes(folder.file("b.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0});
  for (const auto& [name, part] : {std::pair{"cut.jpg", 0.30}, std::pair{"cut.png", 0.55}}) {
    apptest::makePicture(folder.file(name), 320, 240);
    std::filesystem::resize_file(folder.file(name),
                                 std::uintmax_t(double(std::filesystem::file_size(folder.file(name))) * part));
  }
  std::ofstream(folder.file("letter.jpg")) << std::string(2000, 'x');
  const std::vector<std::string> queue = {folder.file("a.png"),   folder.file("b.png"),   folder.file("cut.jpg"),
                                          folder.file("cut.png"), folder.file("letter.jpg"), folder.file("c.png")};
  recordAlerts();
  setPrintFolderPanel([&queue](QWidget*) { return std::optional<std::vector<std::string>>(queue); });
  answerPrintToFile("queue.pdf");
  trigger(window, "printFolder:");
  EXPECT_EQ(printtest::pdfPages(folder.file("queue.pdf")), 2);
  bool rendered = false;
  EXPECT_EQ(test::captureCommand("pdftoppm -r 10 -png " + test::shellQuoted(folder.file("queue.pdf")) + " " +
                                     test::shellQuoted(folder.file("page")) + " && ls " +
                                     test::shellQuoted(folder.path()) + " | grep -c '^page-.*png$'",
                                 &rendered),
            "2\n");
  EXPECT_TRUE(rendered);
  EXPECT_NE(printtest::pdfPageText(folder.file("queue.pdf"), 2).find("Page 2"), std::string::npos);
  ASSERT_EQ(alerts.size(), 1u);
  for (const char* name : {"b.png", "cut.jpg", "cut.png", "letter.jpg"})
    EXPECT_NE(alerts[0].informative.find(name), std::string::npos) << name << ": " << alerts[0].informative;
  for (const char* name : {"a.png", "c.png"})
    EXPECT_EQ(alerts[0].informative.find(name), std::string::npos) << name << ": " << alerts[0].informative;
}

// File > Print… with the caption switched on in the panel's options tab prints the
// caption; the tab's choices reach the user defaults.
TEST_F(PrintCommandsTest, PrintWithTheCaptionSwitchPrintsTheCaption) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdftotext"), "Debian's poppler-utils");
  ODImageDocumentWindowController* window = launchWithPicture(300, 200);
  ASSERT_NE(window, nullptr);
  document->documentData()->setIPTCPtrCaptionUTF8("Lighthouse in the fog");
  answerPrintToFile("image.pdf");
  accessoryScript = [](ODPrintAccessoryViewController& tab) {
    EXPECT_TRUE(tab.printAreaHidden());
    tab.setIptcCaption(true);
  };
  trigger(window, "printDocument:");
  EXPECT_EQ(panels, 1);
  EXPECT_TRUE(prefs.boolForKey("ODPrintIPTCCaption"));
  const std::string text = printtest::pdfPageText(folder.file("image.pdf"), 1);
  EXPECT_NE(text.find("Lighthouse in the fog"), std::string::npos) << text;
  EXPECT_NE(text.find("picture"), std::string::npos) << text;
}

// A cancelled panel prints nothing and reports nothing.
TEST_F(PrintCommandsTest, CancelledPanelPrintsNothing) {
  ODImageDocumentWindowController* window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  recordAlerts();
  panelAnswer.reset();
  trigger(window, "printDocument:");
  EXPECT_EQ(panels, 1);
  EXPECT_TRUE(alerts.empty());
  EXPECT_FALSE(std::filesystem::exists(folder.file("image.pdf")));
}

// Print to a named printer: CUPS gets one PDF with the copies and the page range; a
// refused job shows the CUPS error text.
TEST_F(PrintCommandsTest, PrinterJobsGoToCupsAndRefusalsAreShown) {
  ODImageDocumentWindowController* window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  recordAlerts();
  std::vector<ODCupsOptions> jobs;
  std::string refusal;
  setCupsSubmitter([&](const std::string& dest, const std::string& pdf, const std::string&, const ODCupsOptions& options,
                       std::string* error) {
    EXPECT_EQ(dest, "Studio_Inkjet");
    EXPECT_EQ(printtest::pdfPages(pdf), 1);
    jobs.push_back(options);
    if (!refusal.empty()) *error = refusal;
    return refusal.empty() ? 5 : 0;
  });
  panelAnswer = ODPrintPanelAnswer{};
  panelAnswer->printer = "Studio_Inkjet";
  panelAnswer->copies = 2;
  panelAnswer->firstPage = 1;
  panelAnswer->lastPage = 1;
  trigger(window, "printDocument:");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].at("copies"), "2");
  EXPECT_EQ(jobs[0].at("page-ranges"), "1-1");
  EXPECT_TRUE(alerts.empty());

  refusal = "client-error-not-possible";
  const ODPrintJobReport report = ODPrintImageDocument(document->documentData(), document->displayName(), true);
  EXPECT_TRUE(report.ran);
  EXPECT_FALSE(report.succeeded);
  EXPECT_EQ(report.error, refusal);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].informative, refusal);
}

// File > Print Preview…: the values chosen stay in the preferences file after Cancel,
// and nothing is printed; split pages become shrinking when the preview opens.
TEST_F(PrintCommandsTest, PreviewValuesPersistAfterCancel) {
  OD_REQUIRE_INSTALLED(test::haveTool("plistutil"), "Debian's libplist-utils");
  ODImageDocumentWindowController* window = launchWithPicture(80, 80);
  ASSERT_NE(window, nullptr);
  prefs.setInteger(2, "ODPrintImageFitToPageMode");
  runner->cancels = true;
  bool sawSquareOnPortrait = false;
  runner->controllerScript = [&](ODWindowController& controller, QDialog&) {
    auto* preview = dynamic_cast<ODPrintPreviewDialog*>(&controller);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->printImageFitToPageMode(), 1);
    preview->setLeftMarginsInUnit(1.25);
    preview->setPrintImagePosition(6);
    preview->setUsePrintPageNumber(false);
    preview->setUseSmartPrintOrientation(true);
    preview->previewView()->resize(300, 300);
    const auto layout = preview->previewView()->currentLayout();
    ASSERT_TRUE(layout);
    sawSquareOnPortrait = layout->paper.width < layout->paper.height;
    EXPECT_DOUBLE_EQ(layout->footerBand.size.height, 0);
    EXPECT_GT(layout->headerBand.size.height, 0);
  };
  trigger(window, "printPreview:");
  EXPECT_EQ(runner->runs, 1);
  EXPECT_EQ(panels, 0);
  EXPECT_TRUE(sawSquareOnPortrait);
  ASSERT_TRUE(prefs.synchronize());
  const std::string xml = test::captureCommand("plistutil -f xml -i " + test::shellQuoted(prefs.persistentDomainPath()) + " -o -");
  EXPECT_NE(xml.find("<key>ODPrintLeftMarginInInch</key>\n\t<real>1.25</real>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<key>ODPrintImagePosition</key>\n\t<integer>6</integer>"), std::string::npos);
  EXPECT_NE(xml.find("<key>ODPrintImageFitToPageMode</key>\n\t<integer>1</integer>"), std::string::npos);
}

// OK in the preview goes on to the print panel.
TEST_F(PrintCommandsTest, PreviewOkRunsPrint) {
  ODImageDocumentWindowController* window = launchWithPicture(80, 60);
  ASSERT_NE(window, nullptr);
  answerPrintToFile("after-preview.pdf");
  trigger(window, "printPreview:");
  EXPECT_EQ(panels, 1);
  EXPECT_TRUE(std::filesystem::exists(folder.file("after-preview.pdf")));
}

// File > Page Setup… keeps the page format the panel chose, when the user keeps it, and
// the next job prints on that paper.
TEST_F(PrintCommandsTest, PageSetupIsKeptForTheNextJob) {
  ODImageDocumentWindowController* window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  prefs.setBool(true, "ODPrintStorePrefs");
  setPageSetupRunner([](NSPrintInfo& info) {
    info.setPaperName("A4");
    info.setPaperSize(CGSize{595, 842});
    info.setOrientation(NSPaperOrientationPortrait);
    return true;
  });
  trigger(window, "runPageLayout:");
  const PropertyValue kept = prefs.objectForKey("ODPrintInfo");
  ASSERT_TRUE(kept.asDictionary());
  EXPECT_EQ(*kept.asDictionary()->objectForKey("ODPrintPaperName")->asString(), "A4");
  EXPECT_EQ(*kept.asDictionary()->objectForKey("ODPrintPaperSize")->asString(), "{595, 842}");
  answerPrintToFile("a4.pdf");
  trigger(window, "printDocument:");
  const std::string info = test::captureCommand("pdfinfo " + test::shellQuoted(folder.file("a4.pdf")));
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
}

// With automatic orientation on, Page Setup shows the orientation the open picture's
// print takes; kept, the page comes out so; the other one chosen there is the one printed.
TEST_F(PrintCommandsTest, PageSetupShowsTheOrientationThePrintUses) {
  struct Case {
    std::optional<NSPaperOrientation> chosen;  // none: the shown one is kept
    const char* pdf;
    bool landscape, automaticAfter;
  };
  const Case cases[] = {{std::nullopt, "kept.pdf", true, true}, {NSPaperOrientationPortrait, "portrait.pdf", false, false}};
  ODImageDocumentWindowController* window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  for (const Case& c : cases) {
    prefs.setBool(true, "ODPrintImageUseSmartPrintOrientation");
    std::optional<NSPaperOrientation> shown;
    setPageSetupRunner([&](NSPrintInfo& info) {
      shown = info.orientation();
      if (c.chosen) info.setOrientation(*c.chosen);
      return true;
    });
    trigger(window, "runPageLayout:");
    EXPECT_EQ(shown, NSPaperOrientationLandscape) << c.pdf;
    EXPECT_EQ(prefs.boolForKey("ODPrintImageUseSmartPrintOrientation"), c.automaticAfter) << c.pdf;
    answerPrintToFile(c.pdf);
    trigger(window, "printDocument:");
    const std::string info = test::captureCommand("pdfinfo " + test::shellQuoted(folder.file(c.pdf)));
    const std::size_t at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    double w = 0, h = 0;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h), 2) << info;
    EXPECT_EQ(w > h, c.landscape) << c.pdf << ": " << info;
  }
}

// The options tab: metric margins, hidden fields by size mode, the smallest margins.
TEST_F(PrintCommandsTest, OptionsTabShowsTheUsersUnits) {
  prefs.setBool(true, "ODUseMetricUnits");
  ODPrintAccessoryViewController tab;
  EXPECT_DOUBLE_EQ(tab.inchMulti(), 2.54);
  EXPECT_EQ(tab.unit(), "cm");
  EXPECT_NEAR(tab.leftMargin(), 1.27, 1e-12);
  tab.setLeftMargin(2.54);
  EXPECT_DOUBLE_EQ(prefs.doubleForKey("ODPrintLeftMarginInInch"), 1.0);
  auto info = std::make_shared<NSPrintInfo>();
  // Before the tab takes the print info over, its placement reads as 0.
  tab.setPrintInfo(info);
  EXPECT_EQ(tab.printImagePosition(), 0);
  tab.setRepresentedObject(info);
  EXPECT_EQ(tab.printImagePosition(), 4);
  EXPECT_EQ(info->settingInteger("ODPrintImageSize"), 1);
  struct Case {
    std::int64_t size;
    bool scaleHidden, widthHeightHidden;
  } cases[] = {{0, true, true}, {1, true, true}, {2, false, true}, {3, true, false}, {4, true, false}};
  for (const Case& c : cases) {
    tab.setPrintImageSize(c.size);
    EXPECT_EQ(tab.isCustomScaleHidden(), c.scaleHidden) << c.size;
    EXPECT_EQ(tab.isCustomWidthHeightHidden(), c.widthHeightHidden) << c.size;
  }
  info->setHardwareMargins(18, 36, 9, 72);
  tab.useMinimumMargins();
  EXPECT_DOUBLE_EQ(prefs.doubleForKey("ODPrintLeftMarginInInch"), 0.25);
  EXPECT_DOUBLE_EQ(prefs.doubleForKey("ODPrintBottomMarginInInch"), 0.5);
  EXPECT_DOUBLE_EQ(prefs.doubleForKey("ODPrintRightMarginInInch"), 0.125);
  EXPECT_DOUBLE_EQ(prefs.doubleForKey("ODPrintTopMarginInInch"), 1.0);
  EXPECT_TRUE(tab.localizedSummaryItems().empty());
  EXPECT_TRUE(tab.printAreaHidden());
}

}  // namespace
}  // namespace od
