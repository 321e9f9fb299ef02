/*
 * Tests the browser's metadata views and dialogs from the file on disk to the text on screen:
 * pictures are written into a scratch folder, tagged with ExifTool where a test needs it, loaded,
 * and read back from widgets, callbacks or the file itself. Results of a load arrive through the
 * main queue, so a test starts the load, pumps that queue with waitFor and then looks. User
 * defaults, the parameter record, the IPTC palette and the preview cache are shared by the whole
 * process, so what one test leaves in them is seen by the next, and tests clear the keys they set.
 */
#include "Browser/Metadata/ODBrowserPreviewController.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextBrowser>
#include <QTextTable>
#include <QTest>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>

#include <zlib.h>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Backend/Utils/ODQContexts.h"
#include "Browser/Caches/ODImageDataLoader.h"
#include "Browser/Caches/ODSharedCache.h"
#include "Browser/Metadata/ODBrowserFileInfoDialog.h"
#include "Browser/Metadata/ODBrowserFilesInfoDialog.h"
#include "Browser/Metadata/ODBrowserIPTCPalette.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Views/Kit/ODImagePreviewView.h"
#include "Browser/Metadata/ODMetadataDialog.h"
#include "Browser/Metadata/ODBrowserPreviewRules.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Metadata/Utilities/ODExifHelper.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"
#include "tests/MenuReasonsSupport.h"

namespace od {
namespace {

using Controller = ODBrowserMetadataPreviewController;

// Shared ground for the tests: a scratch folder for pictures, and a host service that records
// addresses instead of opening them.
class BrowserMetadata : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ensureTestApplication();
    startCore();
  }
  void SetUp() override {
    // Only openURL is filled in. The lambda holds this, so the services must be reset in TearDown
    // before the fixture goes away.
    HostServices s;
    s.openURL = [this](const std::string& url) { urls.push_back(url); };
    installHostServices(s);
  }
  void TearDown() override {
    resetHostServices();
    // A test may have installed a modal runner that drives one dialog type; left in place, it
    // would answer the next test's modal dialogs too.
    ODWindowController::setModalRunner(nullptr);
  }

  // A JPEG of the size, tagged with exiftool's arguments when given.
  std::string photo(const std::string& name, const std::vector<std::string>& tags = {}, int w = 64, int h = 48) {
    // The picture is one flat colour, so tests can rely on its size and tags but not on its
    // content. The same name gives the same path within a test, and a second call overwrites the
    // first file.
    const std::string path = work.file(name);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    EXPECT_TRUE(image.save(QString::fromStdString(path), "JPEG"));
    if (!tags.empty()) {
      // -overwrite_original keeps ExifTool from leaving a backup copy beside the picture. Each tag
      // is quoted by itself because values such as "Harbour at dawn" hold spaces.
      std::string command = "exiftool -q -overwrite_original";
      for (const std::string& t : tags) command += " " + test::shellQuoted(t);
      EXPECT_TRUE(test::runCommand(command + " " + test::shellQuoted(path)));
    }
    return path;
  }

  // Polls done() on the calling thread, draining the main queue and then giving Qt's events up to
  // 20 ms per turn, for at most 60 seconds. A timeout is not reported, so the caller has to check
  // the condition again afterwards or test something that depends on it.
  static void waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until) {
      // Both kinds of work are needed: loads hand their results over through the main queue, while
      // animations, timers and posted layout events run in Qt's loop.
      drainMainQueue();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }

  // Turns the asynchronous loader into a plain call for one file. The callback writes into this
  // frame's locals, which is why the function waits before returning; the pointer is null if
  // nothing arrived in time.
  static ODWrapperPtr wrapperOf(const std::string& path) {
    ODWrapperPtr made;
    bool arrived = false;
    makeImageExtendedWrappers({path}, [&](std::vector<ODWrapperPtr> w) {
      // One path was asked for, so the first wrapper is the one wanted. A file that cannot be read
      // still gives a wrapper, with loadFailed set.
      made = w.front();
      arrived = true;
    });
    waitFor([&] { return arrived; });
    return made;
  }

  test::ScratchFolder work;
  std::vector<std::string> urls;
};

// The rows of a rendered table: each table's name and value cell, in order.
std::vector<std::pair<std::string, std::string>> rowsOf(const QTextDocument& d) {
  std::vector<std::pair<std::string, std::string>> rows;
  // Section names are ordinary text blocks and not frames, so they drop out here and tables of
  // different sections end up in one flat list.
  for (QTextFrame* frame : d.rootFrame()->childFrames())
    if (auto* t = qobject_cast<QTextTable*>(frame)) {
      // Reads row 0 only, since a table holds a single row. Selecting from the cell's first to its
      // last cursor position takes its whole text, and an empty cell gives an empty string.
      const auto cellText = [t](int column) {
        QTextCursor c = t->cellAt(0, column).firstCursorPosition();
        c.setPosition(t->cellAt(0, column).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return c.selectedText().toStdString();
      };
      rows.emplace_back(cellText(0), cellText(1));
    }
  return rows;
}

// Builds one filled and one empty section and checks the rendered document first as text, then as
// formatting.
TEST_F(BrowserMetadata, TableRenderingHasOneTwoCellTablePerRow) {
  auto section = ODOrderedDictionary::dictionary();
  section->setObject(PropertyValue(std::string("Acme")), "Make");
  section->setObject(PropertyValue(std::string("")), "Model");
  // An integer value gives no row: "Ignored" is missing from the expected list below, while the
  // empty string of "Model" keeps its row with an empty value cell.
  section->setObject(PropertyValue(std::int64_t(3)), "Ignored");
  auto d = ODOrderedDictionary::dictionary();
  d->setObject(PropertyValue(section), "-- IFD0 --");
  d->setObject(PropertyValue(ODOrderedDictionary::dictionary()), "-- Empty --");
  // Three distinct colours, so that the check on the name cell can tell which of them was used:
  // names come out in the second one, green.
  const ODMetadataTextColors colors{QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)};
  const auto doc = metadataTableDocument(d.get(), &colors, 13);
  EXPECT_EQ(rowsOf(*doc), (std::vector<std::pair<std::string, std::string>>{{"Make:", "Acme"}, {"Model:", ""}}));
  // The section names are centred bold lines; an empty section keeps its line.
  const QString text = doc->toPlainText();
  EXPECT_TRUE(text.startsWith("-- IFD0 --"));
  EXPECT_TRUE(text.contains("-- Empty --"));
  const QTextBlock header = doc->begin();
  EXPECT_EQ(header.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  // Bold may be set on the block's character format or on its first piece of text. Both look the
  // same on screen, so either is accepted.
  EXPECT_TRUE(header.charFormat().font().bold() || header.begin().fragment().charFormat().font().bold());
  auto* table = qobject_cast<QTextTable*>(doc->rootFrame()->childFrames().front());
  ASSERT_TRUE(table);
  const QTextBlock name = table->cellAt(0, 0).firstCursorPosition().block();
  EXPECT_EQ(name.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(name.begin().fragment().charFormat().foreground().color(), QColor(Qt::green));
  EXPECT_EQ(table->cellAt(0, 1).format().toTableCellFormat().leftPadding(), 4);
  EXPECT_EQ(table->cellAt(0, 0).format().toTableCellFormat().rightPadding(), 4);
  // No dictionary and no wrappers both give an empty document rather than a null pointer, so
  // callers can show the result without a check.
  EXPECT_TRUE(metadataTableDocument(nullptr, nullptr, 11)->isEmpty());
  EXPECT_TRUE(metadataAttributedStringFromWrappers({}, ODWrapperSection::exif, nullptr, 11)->isEmpty());
}

// Observes every item and wrapper key and compares the notices with the key lists themselves,
// which makes the order of those lists part of the contract.
TEST_F(BrowserMetadata, ControllerSendsItsNoticesInOrderAndOnlyOnChange) {
  Controller c;
  EXPECT_FALSE(c.hasWrapper());
  EXPECT_EQ(c.EXIF(), nullptr);
  EXPECT_FALSE(c.GPSPreviewView()->hasGPSCoordinate());
  std::vector<std::string> notices;
  std::vector<std::string> keys = Controller::itemDataKeys();
  // Both calls must yield iterators into the same container, so wrapperDataKeys() has to go on
  // returning a reference and not a fresh copy.
  keys.insert(keys.end(), Controller::wrapperDataKeys().begin(), Controller::wrapperDataKeys().end());
  for (const std::string& key : keys)
    c.addObserver(key, [&](const std::string& k, KeyValueChange change) {
      // Counts completed changes alone; a notice for another stage of the same change would
      // otherwise put its key into the list twice.
      if (change == KeyValueChange::didChange) notices.push_back(k);
    });
  auto w = std::make_shared<ODImageExtendedWrapper>();
  // The position is stored without signs, with a direction beside each number. Direction 2 turns
  // the latitude into -48.1371 and direction 1 leaves the longitude at 11.5754, which is how they
  // appear in the address expected below.
  w->gps = ODImageExtendedWrapper::GPS{48.1371, 11.5754, 2, 1};
  c.setImageWrapper(w);
  EXPECT_EQ(notices, Controller::wrapperDataKeys());
  notices.clear();
  // The same wrapper object again counts as no change, so observers hear nothing.
  c.setImageWrapper(w);
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(c.GPSPreviewView()->hasGPSCoordinate());
  c.showGPSPositionForView(c.GPSPreviewView());
  EXPECT_EQ(urls, std::vector<std::string>{"https://maps.google.com/?q=-48.137100,11.575400+(Image)"});
  // Without a position nothing opens.
  c.setImageWrapper(std::make_shared<ODImageExtendedWrapper>());
  EXPECT_FALSE(c.GPSPreviewView()->hasGPSCoordinate());
  c.showGPSPositionForView(c.GPSPreviewView());
  // Still the one address from before: a wrapper without a position must not open a map at 0, 0.
  EXPECT_EQ(urls.size(), 1u);
  notices.clear();
  c.refresh();
  // refresh() announces every key although nothing changed, the item's keys first and then the
  // wrapper's.
  EXPECT_EQ(notices, keys);
}

// Collects the text for several format numbers and compares them with each other, not with fixed
// strings, so the test does not depend on the wording of a locale.
TEST_F(BrowserMetadata, DateAndTimeFollowsTheBrowsersDateFormat) {
  const std::string path = photo("dated.jpg");
  Controller c;
  c.setItem(ODItem::itemWithPath(path, nullptr));
  // A locale whose short and medium styles differ (the C locale's do not).
  const QLocale before;
  // The default locale belongs to the whole process; the old one is put back at the end. The
  // checks in between do not return early, so that line is reached.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  std::map<std::int64_t, std::string> texts;
  // 7 and -1 stand for numbers outside the known styles. They must agree with each other and
  // differ from style 1, which is also what a missing preference gives.
  for (const std::int64_t f : {0, 1, 2, 3, 7, -1}) {
    defaults.setInteger(f, "ODBrowserDateFormat");
    texts[f] = c.dateAndTime();
    EXPECT_FALSE(texts[f].empty()) << f;
  }
  // With the key gone the text must equal style 1, so an unset preference is not read as 0, whose
  // text differs.
  defaults.removeObjectForKey("ODBrowserDateFormat");
  EXPECT_EQ(c.dateAndTime(), texts[1]);
  EXPECT_EQ(texts[7], texts[-1]);
  EXPECT_NE(texts[7], texts[1]);
  EXPECT_NE(texts[0], texts[1]);
  EXPECT_NE(texts[3], texts[1]);
  QLocale::setDefault(before);
}

// The pane's date is the file's modification date: a metadata write makes the file anew,
// so its birth time would read as the time of the last rating.
TEST_F(BrowserMetadata, DateAndTimeIsTheModificationDate) {
  const std::string path = photo("kept.jpg");
  // The first entry is the access time and the second the modification time. The birth time stays
  // at the moment the picture was made, which is what lets the test tell the two dates apart.
  const struct timespec old[2] = {{1614834367, 0}, {1614834367, 0}};  // 4 March 2021
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  Controller c;
  c.setItem(ODItem::itemWithPath(path, nullptr));
  UserDefaults::standardUserDefaults().setInteger(1, "ODBrowserDateFormat");
  const std::string shown = c.dateAndTime();
  UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserDateFormat");
  // Looks for the year alone: a day in March is far from New Year, so no time zone can move it
  // into another year, and the order of day and month does not matter.
  EXPECT_NE(shown.find("2021"), std::string::npos) << shown;
}

TEST_F(BrowserMetadata, WrapperOfATaggedPhotoAgreesWithExifTool) {
  // ExifTool both writes the tags and serves as the second opinion below, so nothing here can be
  // checked without it.
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  const std::string path =
      photo("tagged.jpg", {"-IPTC:Caption-Abstract=Harbour at dawn", "-IPTC:Keywords=a", "-IPTC:Keywords=b",
                           "-IPTC:City=Genoa", "-IPTC:CopyrightNotice=(c) A. Person", "-EXIF:Make=Acme",
                           "-EXIF:Model=TestCam", "-GPSLatitude=48.1371", "-GPSLatitudeRef=S", "-GPSLongitude=11.5754",
                           "-GPSLongitudeRef=E"});
  const ODWrapperPtr w = wrapperOf(path);
  ASSERT_TRUE(w);
  ASSERT_FALSE(w->loadFailed);
  // ExifTool's -j prints an array with one object per file. One file is asked for, so its tags are
  // in element 0.
  const auto json = [&](const std::string& args) {
    const QJsonDocument d = QJsonDocument::fromJson(
        QByteArray::fromStdString(test::captureCommand("exiftool -j " + args + " " + test::shellQuoted(path))));
    return d.array().at(0).toObject();
  };
  const QJsonObject iptc = json("-IPTC:All");
  // Looks a row up by its label and takes it as a string without checks; a label that is missing
  // from the IPTC section would end the test in a null pointer.
  const auto row = [&](const char* label) { return *w->iptcInfo->objectForKey(label)->asString(); };
  EXPECT_EQ(row("Caption"), iptc["Caption-Abstract"].toString().toStdString());
  EXPECT_EQ(row("City"), iptc["City"].toString().toStdString());
  EXPECT_EQ(row("Copyright Notice"), iptc["CopyrightNotice"].toString().toStdString());
  // The two keywords are separate entries in the file and are joined by "; " into one row.
  EXPECT_EQ(row("Keywords"), "a; b");
  ASSERT_TRUE(w->gps);
  const QJsonObject gps = json("-n -GPSLatitude -GPSLongitude");
  // The wrapper keeps the latitude unsigned with direction1 beside it, while ExifTool's -n gives a
  // signed number. The file was tagged with 48.1371 and S, so both sides should come to about
  // -48.1371.
  const double lat = w->gps->direction1 == 1 ? w->gps->latitude : -w->gps->latitude;
  EXPECT_NEAR(lat, gps["GPSLatitude"].toDouble(), 1e-4);
  EXPECT_NEAR(w->gps->longitude, gps["GPSLongitude"].toDouble(), 1e-4);
  // Every EXIF tag ExifTool lists is a row of the EXIF sections.
  std::size_t rows = 0;
  bool model = false;
  // Counts rows over all sections at once, because the wrapper groups the tags and ExifTool's list
  // is flat. Values in the dictionary that are not sections are passed over.
  for (const PropertyValue& v : w->exifInfo->allValues())
    if (const ODOrderedDictionary* section = v.asDictionary()) {
      rows += section->count();
      for (const PropertyValue& value : section->allValues()) model = model || *value.asString() == "TestCam";
    }
  EXPECT_TRUE(model);
  // At least as many, not equally many: the wrapper may show rows beyond those ExifTool lists.
  EXPECT_GE(rows, std::size_t(json("-EXIF:All -n").size() - 1));  // less its SourceFile
}

TEST_F(BrowserMetadata, HostileFilesGiveRowsOrNothing) {
  // An EXIF block that claims 65,535 entries in one kilobyte, ahead of a real picture.
  const std::string path = photo("claims.jpg");
  std::vector<std::uint8_t> bytes = test::readFileBytes(path);
  // A JPEG APP1 segment: its length 0x0402 is 1026, counting the two length bytes and 1024 of
  // payload. After "Exif" comes a little-endian TIFF header whose first directory, at offset 8,
  // announces 0xFFFF entries. At 12 bytes each they would need 786,420 bytes, far beyond the
  // segment.
  std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0x04, 0x02, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                    0xFF, 0xFF};
  // Four bytes of marker and length plus the 1024 of payload make the segment end exactly where
  // its length says, so the picture data behind it is still found.
  app1.resize(4 + 1024, 0x41);
  // Offset 2 is just behind the JPEG's start marker, ahead of the segments the picture already
  // has.
  bytes.insert(bytes.begin() + 2, app1.begin(), app1.end());
  ASSERT_TRUE(test::writeFileBytes(path, bytes));
  const ODWrapperPtr w = wrapperOf(path);
  ASSERT_TRUE(w);
  // Refusing the file and reading it are both acceptable. If it is read, the IPTC section still
  // has its fixed 36 rows, although this picture was given no IPTC data.
  if (!w->loadFailed) {
    EXPECT_EQ(w->iptcInfo->count(), 36u);
  }
  // Bytes that are no picture: the load error view stands in, and swallows keys.
  const std::string junk = work.file("junk.jpg");
  ASSERT_TRUE(test::writeFileBytes(junk, std::vector<std::uint8_t>(300, 0x5A)));
  const ODWrapperPtr failed = wrapperOf(junk);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->loadFailed);
  Controller c;
  c.setImageWrapper(failed);
  ODImageLoadErrorView* error = c.loadErrorView();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  // sendEvent delivers the key at once, so the accepted flag can be read on the next line. An
  // accepted key does not travel on to the parent widgets.
  QCoreApplication::sendEvent(error, &key);
  EXPECT_TRUE(key.isAccepted());
  EXPECT_EQ(error->keysSwallowed(), 1);
  const ODLoadErrorLayout l = error->layoutInBounds(400, 300);
  // In bounds 400 wide the box is centred at 200, and the picture and the message share their left
  // edge.
  EXPECT_DOUBLE_EQ(l.box.x + l.box.width / 2, 200);
  EXPECT_DOUBLE_EQ(l.image.x, l.message.x);
}

// A narrow column of the pane (two files side by side) shows each value whole: names
// stand above their values instead of leaving the values a letter a line, a long file
// name breaks inside itself rather than running out of the column, and the load-error
// message wraps inside its view.
TEST_F(BrowserMetadata, ImageDataAndLoadErrorStayWholeInNarrowColumns) {
  // The label is used without a window; only the HTML it makes for a width matters here.
  ODImageDataLabel label;
  label.setRows({{"Name", "20240131_235959_trip_001.jpg"},
                 {"Date", "31 Dec 2026 03:45:19"},
                 {"Colors", "True Color (RGB, 24 Bit, 8 Bit Padding, 16.7 Million Colors)"},
                 {"Compression", "1:216"}});
  // The layout changes somewhere between 180 and 600 points: the narrow widths must give stacked
  // names and values, the wide one a table.
  const struct {
    int width;
    bool table;
  } cases[] = {{70, false}, {101, false}, {180, false}, {600, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const QString html = label.htmlForWidth(c.width);
    EXPECT_EQ(html.contains("<table"), c.table);
    QTextDocument d;
    d.setDefaultFont(label.font());
    // A document has a margin of its own by default, which would be added to the ideal width and
    // make a fitting text look too wide.
    d.setDocumentMargin(0);
    d.setHtml(html);
    // Lines are counted below, and they exist once the layout has run; asking for the size right
    // after the width makes it run.
    d.setTextWidth(c.width);
    (void)d.size();
    // An ideal width above the text width would mean a word that could not be broken and sticks
    // out of the column.
    EXPECT_LE(d.idealWidth(), c.width);
    int lines = 0;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) lines += b.layout()->lineCount();
    // The 20-letter date takes at most two lines, not twenty.
    EXPECT_LE(lines, 20);
    EXPECT_EQ(label.heightForWidth(c.width) > 0, true);
  }
  ODImageLoadErrorView error;
  // The same height with shrinking widths: at 70 points the message has to wrap into more lines,
  // and the box must still fit into 300.
  for (const double width : {400.0, 110.0, 70.0}) {
    const ODLoadErrorLayout l = error.layoutInBounds(width, 300);
    EXPECT_GE(l.box.x, 0) << width;
    EXPECT_LE(l.box.x + l.box.width, width) << width;
    EXPECT_LE(l.box.height, 300) << width;
  }
}

TEST_F(BrowserMetadata, PaneShowsEachSelectedFileInAColumn) {
  const std::string a = photo("a.jpg"), b = photo("b.jpg"), c = photo("c.jpg");
  ODBrowserPreviewController pane(nullptr);
  // Room for two columns of 150 with a gap of 4, plus 40 for what surrounds them.
  pane.resize(304 + 40, 400);
  int arrivals = 0;
  // Counts complete sets of wrappers and not single files, so one call of setItems adds one.
  pane.wrappersDidArrive = [&] { ++arrivals; };
  // Three selected, as many shown as the preferences allow (two by default).
  pane.setItems({ODItem::itemWithPath(a, nullptr), ODItem::itemWithPath(b, nullptr), ODItem::itemWithPath(c, nullptr)});
  waitFor([&] { return arrivals == 1; });
  ASSERT_EQ(pane.controllers().size(), 2u);
  for (const auto& controller : pane.controllers()) EXPECT_TRUE(controller->hasWrapper());
  ODMultiMetadataView* iptc = pane.section(6);
  // The pane is not shown here, so the section is given its size and laid out by hand before its
  // columns are measured.
  iptc->resize(304, 200);
  iptc->updateSubviewsLayout();
  ASSERT_EQ(iptc->columns().size(), 2u);
  // 304 less the gap of 4 leaves 150 for each column, so the second starts at 150 + 4 = 154 and
  // ends at 304.
  const int xs[] = {0, 154};
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(iptc->columns()[k]->x(), xs[k]);
    EXPECT_EQ(iptc->columns()[k]->width(), 150);
  }
  // Fewer files: the surplus controllers go and the kept ones show the new files.
  pane.setItems({ODItem::itemWithPath(c, nullptr)});
  // The count goes on from the first selection; waiting for 2 makes sure the wrappers of the new
  // file are in.
  waitFor([&] { return arrivals == 2; });
  ASSERT_EQ(pane.controllers().size(), 1u);
  EXPECT_EQ(pane.controllers()[0]->name(), "c.jpg");
  EXPECT_EQ(iptc->columns().size(), 1u);
}

// A picture smaller than the 100 % strip: the strip shows all of it at its size, centred,
// the "1x" label at its left edge, and the rectangle covers the whole fitted picture.
TEST_F(BrowserMetadata, FullSizeStripShowsASmallPictureWholeAndCentred) {
  // 64 by 48 is smaller than both the picture view and the strip, so nothing has to be scaled down
  // or cut.
  const std::string a = photo("small.jpg", {}, 64, 48);
  ODBrowserPreviewController pane(nullptr);
  pane.resize(400, 800);
  pane.show();
  pane.setShowFullSizePreview(true);
  EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("ODBrowserPreviewShow100%Preview"));
  pane.setItems({ODItem::itemWithPath(a, nullptr)});
  ODBrowserPreviewView* view = pane.previewViewAtIndex(0);
  ASSERT_NE(view, nullptr);
  // The strip has no picture until the load is handed over. The pointer is checked again below
  // because the wait also ends on a timeout.
  waitFor([&] { return view->fullSizeView()->image() != nullptr; });
  // Gives posted layout events a turn before positions are read.
  QCoreApplication::processEvents();
  CGImageRef shown = view->fullSizeView()->image();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(CGImageGetWidth(shown), 64u);
  EXPECT_EQ(CGImageGetHeight(shown), 48u);
  const QWidget* strip = view->fullSizeView();
  // A quarter of the picture and the strip with its gap.
  EXPECT_EQ(strip->height(), (view->pictureView()->height() + strip->height() + 2) / 4);
  const QLabel* label = strip->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "1x");
  // The picture is 64 wide and centred, so its left edge, where the label stands, is half of 64
  // left of the strip's middle.
  EXPECT_EQ(label->x(), strip->width() / 2 - 32);
  const QRect selection = view->selectionView()->geometry();
  // The picture is not enlarged to fill its view, so the rectangle that covers it measures 64 by
  // 48 as well.
  EXPECT_EQ(selection.size(), QSize(64, 48));
  const CGRect area = view->pictureView()->imageRect();
  EXPECT_EQ(selection.x(), int(area.origin.x));
  const CGRect pixels = view->selectedImageRect();
  // Offsets of zero show that the strip starts at the picture's first pixel and skips nothing.
  EXPECT_EQ(pixels.origin.x, 0);
  EXPECT_EQ(pixels.origin.y, 0);
  EXPECT_TRUE(view->noPreviewLabel()->isHidden());

  // A PNG whose header claims 65,000 x 65,000 pixels: "No Preview…", and no strip.
  const std::string huge = work.file("huge.png");
  {
    // The chunk's type and its 13 bytes of data. Width and height are big-endian, 0xFDE8 being
    // 65,000, followed by 8 bits per channel and colour type 2, which is RGB.
    unsigned char ihdr[17] = {'I', 'H', 'D', 'R', 0, 0, 0xFD, 0xE8, 0, 0, 0xFD, 0xE8, 8, 2, 0, 0, 0};
    // PNG takes the checksum over type and data but not over the length. It has to be right here,
    // or the file could be refused for its checksum instead of for its size.
    const uLong crc = crc32(0, ihdr, sizeof ihdr);
    // The eight bytes of the PNG signature, then the chunk's length, 13.
    const unsigned char head[12] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    const unsigned char check[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                    static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    // The inner block closes the stream, so all 33 bytes are on disk before the pane opens the
    // file. No pixel data follows: the header alone must lead to the refusal.
    std::ofstream out(huge, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head), 12);
    out.write(reinterpret_cast<const char*>(ihdr), 17);
    out.write(reinterpret_cast<const char*>(check), 4);
  }
  pane.setItems({ODItem::itemWithPath(huge, nullptr)});
  // A preview view goes with its item, so the pointer taken for the first picture is not used for
  // this one.
  view = pane.previewViewAtIndex(0);
  ASSERT_NE(view, nullptr);
  waitFor([&] { return !view->noPreviewLabel()->isHidden(); });
  EXPECT_FALSE(view->noPreviewLabel()->isHidden());
  EXPECT_EQ(view->noPreviewLabel()->text(), QString::fromUtf8("No Preview\u2026"));
  EXPECT_EQ(view->fullSizeView()->image(), nullptr);
  EXPECT_TRUE(view->selectionView()->isHidden());

  // With the strip off, its picture and the rectangle stay away, also for a file that never had a
  // picture.
  pane.setShowFullSizePreview(false);
  EXPECT_TRUE(view->selectionView()->isHidden());
  EXPECT_EQ(view->fullSizeView()->image(), nullptr);
}

TEST_F(BrowserMetadata, PreviewsFollowTheSelectionKeepingTheOnesShownBefore) {
  // Two previews at most (the preferences' default).
  const ODItem::Ptr a = ODItem::itemWithPath(photo("a.jpg"), nullptr), b = ODItem::itemWithPath(photo("b.jpg"), nullptr),
                    c = ODItem::itemWithPath(photo("c.jpg", {}, 48, 64), nullptr);
  ODBrowserPreviewController pane(nullptr);
  pane.resize(600, 800);
  pane.show();
  // Lets the pane take its final size first, since the cells are worked out from it.
  QCoreApplication::processEvents();
  // Three selected, two shown: the rest of the selection still counts for the map.
  pane.setItems({a, b, c});
  ASSERT_EQ(pane.previewCount(), 2u);
  // selectedItems() keeps the whole selection, while previews and controllers stop at two.
  EXPECT_EQ(pane.selectedItems().size(), 3u);
  EXPECT_EQ(pane.controllers().size(), 2u);
  ODBrowserPreviewView* viewOfB = pane.previewViewAtIndex(1);
  ASSERT_NE(viewOfB, nullptr);
  EXPECT_EQ(viewOfB->item(), b);
  // Both first loads are waited for, so that the pictures are in before the selection changes.
  waitFor([&] { return pane.previewViewAtIndex(0)->finished() && viewOfB->finished(); });
  EXPECT_NE(pane.previewViewAtIndex(0)->pictureView()->image(), nullptr);

  // B, C: B's preview moves to the first cell, animated; C's is new and grows from the
  // middle of its cell.
  pane.setItems({b, c});
  ASSERT_EQ(pane.previewCount(), 2u);
  // The same view object is kept and moved, so B's loaded picture need not be fetched again.
  EXPECT_EQ(pane.previewViewAtIndex(0), viewOfB);
  ODBrowserPreviewView* viewOfC = pane.previewViewAtIndex(1);
  EXPECT_EQ(viewOfC->item(), c);
  // The running animation is a child object of the view and is found by its name.
  EXPECT_NE(viewOfB->findChild<QPropertyAnimation*>(QStringLiteral("ODPreviewMove")), nullptr);
  // Read before events run again, so the new view still has its starting size of hardly more than
  // a point.
  EXPECT_LE(viewOfC->width(), 2);
  const QSize area = pane.previewArea()->size();
  // The end frame comes from the same rule the pane lays out with: two cells, index 1, in the
  // area's present size.
  const CGRect second = previewViewFrameAtIndex(CGSize{double(area.width()), double(area.height())}, 2, 1);
  // The width reaches its end value only when the growing is done. Fractions are cut off by int on
  // both sides of the comparison.
  waitFor([&] { return viewOfC->geometry().width() == int(second.size.width); });
  EXPECT_EQ(viewOfC->geometry(), QRect(int(second.origin.x), int(second.origin.y), int(second.size.width),
                                       int(second.size.height)));
  EXPECT_EQ(viewOfB->x(), 4);

  // The same selection again rebuilds nothing; a wholly new one moves without animation.
  pane.setItems({b, c});
  EXPECT_EQ(pane.previewViewAtIndex(0), viewOfB);
  pane.setItems({a});
  ASSERT_EQ(pane.previewCount(), 1u);
  // A was not among B and C, so no preview is carried over and there is nothing to animate from.
  EXPECT_EQ(pane.previewViewAtIndex(0)->findChild<QPropertyAnimation*>(QStringLiteral("ODPreviewMove")), nullptr);
  // A single cell fills the area but for a margin of 4 on each side, hence width and height less
  // 8.
  EXPECT_EQ(pane.previewViewAtIndex(0)->geometry(), QRect(4, 4, area.width() - 8, area.height() - 8));
  pane.setItems({});
  // An empty selection leaves no previews at all, not a blank one.
  EXPECT_EQ(pane.previewCount(), 0u);
}

// Closes the information area with its button, changes the stored fraction while it is closed, and
// opens it again.
TEST_F(BrowserMetadata, TheInformationAreaClosesAndOpensAtItsFraction) {
  ODBrowserPreviewController pane(nullptr);
  pane.resize(400, 800);
  pane.show();
  QCoreApplication::processEvents();
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  EXPECT_TRUE(pane.showInfo());
  EXPECT_TRUE(pane.infoButton()->isChecked());
  pane.infoButton()->click();
  EXPECT_FALSE(pane.showInfo());
  EXPECT_TRUE(pane.tabs()->isHidden());
  EXPECT_FALSE(defaults.boolForKey("ODBrowserPreviewShowInfo"));
  // Set while the area is closed, so the following click has to read the stored value and cannot
  // fall back on sizes it remembered.
  defaults.setDouble(0.25, "ODPreviewDividerPosition");
  pane.infoButton()->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(defaults.boolForKey("ODBrowserPreviewShowInfo"));
  const QList<int> sizes = pane.splitView()->sizes();
  ASSERT_EQ(sizes.size(), 2);
  // The fraction is compared over the sum of both parts, which leaves out the splitter's handle.
  // The tolerance takes up rounding to whole points.
  EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), 0.25, 0.02);
  defaults.removeObjectForKey("ODBrowserPreviewShowInfo");
  defaults.removeObjectForKey("ODPreviewDividerPosition");
}

TEST_F(BrowserMetadata, TheTabsFollowTheStoredListAndOpenOnTheFirstTab) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const auto titles = [](const ODBrowserPreviewController& pane) {
    QStringList out;
    for (int i = 0; i < pane.tabs()->count(); ++i) out << pane.tabs()->tabText(i);
    return out.join(QLatin1Char(' '));
  };
  ODBrowserPreviewController pane(nullptr);
  // A second pane that is never touched directly: it shows that a stored change reaches panes
  // other than the one in use.
  ODBrowserPreviewController other(nullptr);
  EXPECT_EQ(titles(pane), QStringLiteral("Image EXIF EXIFTool Map"));
  EXPECT_EQ(pane.selectedTab(), 0);
  // The map moved up, the IPTC shown and opened on: every pane follows at once.
  defaults.setInteger(6, "ODBrowserPreviewDefaultTabId");
  // Moves the tab with id 5, the map, one place forward, ahead of EXIFTool. The function returns a
  // new list; nothing is stored until storeTabList.
  std::vector<ODPreviewTabEntry> list = stepPreviewTab(ODBrowserPreviewController::tabList(), 5, -1);
  for (ODPreviewTabEntry& e : list)
    if (e.id == 6) e.use = true;
  ODBrowserPreviewController::storeTabList(list);
  for (const ODBrowserPreviewController* p : {&pane, &other}) {
    EXPECT_EQ(titles(*p), QStringLiteral("Image EXIF Map EXIFTool IPTC"));
    // selectedTab() gives a tab's id and not its place: the IPTC tab has id 6 but stands at index
    // 4.
    EXPECT_EQ(p->selectedTab(), 6);
    // The section sits inside a page widget, so it is looked for among the page's children. It is
    // the pane's own section 6, not another one made for the new tab order.
    EXPECT_EQ(p->tabs()->currentWidget()->findChild<ODMultiMetadataView*>(), p->section(6));
  }
  // The user's own choice of tab holds until the tabs are rebuilt.
  pane.tabs()->setCurrentIndex(1);
  // Index 1 is the EXIF tab, whose id is 1 too.
  EXPECT_EQ(pane.selectedTab(), 1);
  // Hiding the first tab makes the image the first again.
  for (ODPreviewTabEntry& e : list)
    if (e.id == 6) e.use = false;
  ODBrowserPreviewController::storeTabList(list);
  // The default pointed at tab 6, which the stored list now hides. Storing the list puts the
  // default back to 0, so no pane opens on a tab that is not there.
  EXPECT_EQ(defaults.integerForKey("ODBrowserPreviewDefaultTabId"), 0);
  EXPECT_EQ(titles(pane), QStringLiteral("Image EXIF Map EXIFTool"));
  EXPECT_EQ(pane.selectedTab(), 0);
  // The caption strips name the columns' files.
  const ODItem::Ptr a = ODItem::itemWithPath(photo("caption a.jpg"), nullptr),
                    b = ODItem::itemWithPath(photo("caption b.jpg"), nullptr);
  pane.setItems({a, b});
  // Seven strips although four tabs are visible: the sections of hidden tabs have theirs as well,
  // and those follow the selection too.
  ASSERT_EQ(pane.captionStrips().size(), 7u);
  for (const ODMetadataCaptionStrip* strip : pane.captionStrips())
    EXPECT_EQ(strip->names(), (std::vector<QString>{QStringLiteral("caption a.jpg"), QStringLiteral("caption b.jpg")}));
  defaults.removeObjectForKey("ODBrowserPreviewTabOrder");
  defaults.removeObjectForKey("ODBrowserPreviewDefaultTabId");
  // Removing the keys, without a call of storeTabList, is enough to bring the other pane back to
  // the standard tabs.
  EXPECT_EQ(titles(other), QStringLiteral("Image EXIF EXIFTool Map"));
}

TEST_F(BrowserMetadata, TheSharedMapShowsOnePinPerPlaceOfTheSelectedItems) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  UserDefaults::standardUserDefaults().setBool(true, "ODMapKitEnabled");
  // Makes a picture with a position north and east, so the coordinates read back with the signs
  // they are given here.
  const auto placed = [&](const std::string& name, const std::string& lat, const std::string& lon) {
    return ODItem::itemWithPath(
        photo(name, {"-GPSLatitude=" + lat, "-GPSLatitudeRef=N", "-GPSLongitude=" + lon, "-GPSLongitudeRef=E"}), nullptr);
  };
  const ODItem::Ptr a = placed("a.jpg", "48.1", "11.5"), b = placed("b.jpg", "48.1", "11.5"),
                    c = placed("c.jpg", "52.5", "13.4");
  ODBrowserPreviewController pane(nullptr);
  pane.resize(400, 800);
  ASSERT_NE(pane.mapViewController(), nullptr);
  // The items with a position are handed over separately from the selection. Pins are made for
  // those that are in both.
  pane.setGPSItems({a, b, c});
  pane.setItems({a, b, c});
  // a and b share a place: two pins for three items.
  const std::vector<ODMKAnnotationRef> pins = pane.mapViewController()->annotations();
  ASSERT_EQ(pins.size(), 2u);
  // The pins are held as general annotations; the cast reaches the type that knows its items.
  const auto* first = dynamic_cast<const ODMapViewAnnotation*>(pins[0].get());
  ASSERT_NE(first, nullptr);
  // The shared pin carries both a and b, so no file is lost when two fall on one place.
  EXPECT_EQ(first->items().size(), 2u);
  EXPECT_NEAR(first->coordinate().latitude, 48.1, 1e-6);
  // Only the selected ones among the found.
  pane.setItems({c});
  ASSERT_EQ(pane.mapViewController()->annotations().size(), 1u);
  EXPECT_NEAR(pane.mapViewController()->annotations()[0]->coordinate().latitude, 52.5, 1e-6);
  // Without the shared map the items' own previews come back.
  UserDefaults::standardUserDefaults().setBool(false, "ODMapKitEnabled");
  // Switching the preference off takes the map controller away at once, and a pointer to it must
  // not be kept across such a change.
  EXPECT_EQ(pane.mapViewController(), nullptr);
  EXPECT_EQ(pane.section(5)->columns().size(), 1u);
  UserDefaults::standardUserDefaults().removeObjectForKey("ODMapKitEnabled");
}

// A new preview shows the browser's cached thumbnail of its file at once, before its
// own picture has loaded (here it never does: the file gives none).
TEST_F(BrowserMetadata, ANewPreviewShowsTheCachedThumbnailFirst) {
  // Owns a picture and hands it out through the cache's interface, in place of a thumbnail the
  // browser would have made.
  struct CachedPicture : ODCachedPreview {
    CGPtr<CGImage> picture;
    CGImageRef previewPicture() const override { return picture.get(); }
  };
  const std::string path = work.file("damaged.jpg");
  // The stream is a temporary and closes at the end of this statement, so the text is on disk
  // before the item is made.
  std::ofstream(path, std::ios::binary) << "not a picture";
  auto cached = std::make_shared<CachedPicture>();
  CGPtr<CGContext> context(ODQCreateARGBBitmapContext(32, 24));
  // The image is a snapshot of the context and has its own lifetime; the cache entry keeps it
  // alive after the context is gone.
  cached->picture = CGPtr<CGImage>(CGBitmapContextCreateImage(context.get()));
  const ODItem::Ptr item = ODItem::itemWithPath(path, nullptr);
  // The cache finds entries by the item's address, the same key that is used to remove this one at
  // the end.
  ODPreviewCache::addCachedImage(cached, item->url());
  ODBrowserPreviewController pane(nullptr);
  pane.resize(400, 800);
  pane.setItems({item});
  ODBrowserPreviewView* view = pane.previewViewAtIndex(0);
  ASSERT_NE(view, nullptr);
  // No events have run since setItems, so the picture can only have come from the cache. Comparing
  // the pointers shows it is that very image.
  EXPECT_EQ(view->pictureView()->image(), cached->picture.get());
  waitFor([&] { return view->finished(); });
  // When the load has ended without a picture, the notice appears even though a thumbnail was
  // shown before.
  EXPECT_FALSE(view->noPreviewLabel()->isHidden());
  ODPreviewCache::uncacheForKey(item->url());
}

// A pin asked for on the map goes to the selected files: the map waits for the write,
// then follows again; with nothing writable selected no pin is set.
TEST_F(BrowserMetadata, APinAskedForOnTheMapWritesItsPlaceIntoTheSelectedFiles) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  UserDefaults::standardUserDefaults().setBool(true, "ODMapKitEnabled");
  const std::string path = photo("placed.jpg");
  const ODItem::Ptr item = ODItem::itemWithPath(path, nullptr);
  // A pin is refused unless a selected file can be written, so this has to hold for the rest to
  // mean anything.
  ASSERT_TRUE(item->canBeWritten());
  ODBrowserPreviewController pane(nullptr);
  pane.resize(400, 800);
  ASSERT_NE(pane.mapViewController(), nullptr);
  pane.setItems({item});
  ASSERT_TRUE(pane.mapViewAskToSetPinAtCoordinate(CLLocationCoordinate2D{47.5, -8.25}));
  // Updating stops while the file is written; otherwise the map would read the old position and
  // take the new pin away.
  EXPECT_FALSE(pane.enableMapUpdating());
  ASSERT_EQ(pane.mapViewController()->annotations().size(), 1u);
  EXPECT_TRUE(pane.mapViewController()->pinsDraggable());
  waitFor([&] { return pane.enableMapUpdating(); });
  EXPECT_TRUE(pane.enableMapUpdating());
  bool ok = false;
  // -n gives signed decimal numbers and -s3 the bare values, one per line in the order asked for,
  // so the output can be compared as a whole.
  const std::string read = test::captureCommand("exiftool -n -s3 -GPSLatitude -GPSLongitude " + test::shellQuoted(path), &ok);
  EXPECT_TRUE(ok);
  // West is stored as a reference beside an unsigned number; reading -8.25 back shows that both
  // were written.
  EXPECT_EQ(read, "47.5\n-8.25\n");
  pane.setItems({});
  EXPECT_FALSE(pane.mapViewAskToSetPinAtCoordinate(CLLocationCoordinate2D{10, 10}));
  UserDefaults::standardUserDefaults().removeObjectForKey("ODMapKitEnabled");
}

// The tab menu, made on the right-click, on the picture's tab, a middle tab, the last tab
// and beside the tabs: each item it disables says why.
TEST_F(BrowserMetadata, TheTabMenuSaysWhyItsItemsWait) {
  ODBrowserPreviewController pane(nullptr);
  pane.resize(400, 800);
  const int tabs = int(pane.tabTags().size());
  // With more than two tabs, 0, 1 and the last are three different places; with two, the middle
  // case would be the last one again.
  ASSERT_GT(tabs, 2);
  for (const int index : {0, 1, tabs - 1, -1}) {
    const std::string state = "the tab menu on tab " + std::to_string(index);
    bool walked = false;
    // showTabMenu does not return until the menu is closed, so the walk is queued beforehand and
    // runs inside the menu's own event loop.
    QTimer::singleShot(0, &pane, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr) << state;
      test::MenuWalk walk;
      test::walkMenu(menu, QStringLiteral("tab menu"), walk);
      test::expectEveryReason(state, walk);
      walked = true;
      // Ends the menu's loop and lets showTabMenu return; without it the test would hang here.
      menu->close();
    });
    pane.showTabMenu(index, QPoint(10, 10));
    // Without this flag the test would pass if the timer never ran, as its checks sit inside the
    // lambda. A failed assertion in there leaves it false as well.
    EXPECT_TRUE(walked) << state;
  }
}

// Works on the shared palette, first with real loads and then by handing it results directly,
// which fixes the order in which they arrive.
TEST_F(BrowserMetadata, IPTCPaletteShowsOnlyTheLastItemThePointerReached) {
  const std::string a = photo("a.jpg", {"-IPTC:Caption-Abstract=First caption"});
  const std::string b = photo("b.jpg", {"-IPTC:Caption-Abstract=Second caption"});
  const std::string c = photo("c.jpg", {"-IPTC:Caption-Abstract=Third caption"});
  auto* palette = ODPalette::sharedInstance<ODBrowserIPTCPalette>();
  ASSERT_NE(palette, nullptr);
  // The pointer passes over a and b on its way to c: only c's data is shown.
  for (const std::string& path : {a, b, c}) palette->setCurrentItem(ODItem::itemWithPath(path, nullptr));
  // No events ran between the three items, so all three may be under way at once; the caption of c
  // must win whichever finishes first.
  waitFor([&] { return palette->iptcText().contains("Third caption"); });
  EXPECT_TRUE(palette->iptcText().contains("Third caption")) << palette->iptcText().toStdString();
  // A late result for an item the pointer left is dropped.
  ODImageDataResult late;
  late.request = std::make_shared<ODImageDataLoadRequest>(a, CGSize{512, 512}, nullptr);
  // wrapperOf gives a pointer to const, while the result's field takes a changeable one.
  late.wrapper = std::const_pointer_cast<ODImageExtendedWrapper>(wrapperOf(a));
  // The request names a's path while c is current, and that is how the palette can tell that the
  // result is out of date.
  palette->imageDataDidLoad(late);
  EXPECT_FALSE(palette->iptcText().contains("First caption"));
  // A load within 2 seconds never showed the busy indicator.
  EXPECT_FALSE(palette->isIndicatorShown());
  // A load without image data shows nothing; no item shows nothing.
  ODImageDataResult empty;
  // This request is for the current item but carries no wrapper, so it is accepted and clears the
  // text.
  empty.request = std::make_shared<ODImageDataLoadRequest>(c, CGSize{512, 512}, nullptr);
  palette->imageDataDidLoad(empty);
  EXPECT_TRUE(palette->iptcText().isEmpty());
  palette->setCurrentItem(nullptr);
  EXPECT_TRUE(palette->iptcText().isEmpty());

  // The display mode recolours the background at once.
  auto* view = palette->findChild<QTextBrowser*>("ODIPTCView");
  ASSERT_NE(view, nullptr);
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // Mode 1 comes first so that the second pass has to change the background back.
  for (int mode : {1, 0}) {
    defaults.setInteger(mode, "ODBrowserDisplayMode");
    // The expected colour is asked for anew on each turn, so it follows the mode just stored.
    waitFor([&] { return view->palette().color(QPalette::Base) == toQColor(*ODBrowserDisplayModeProvider::metadataBackgroundColor()); });
    EXPECT_EQ(view->palette().color(QPalette::Base), toQColor(*ODBrowserDisplayModeProvider::metadataBackgroundColor()))
        << "mode " << mode;
  }
  defaults.removeObjectForKey("ODBrowserDisplayMode");
}

// Takes the place of the modal loop: the user function works the dialog's buttons, and the run
// ends when it returns.
struct ChooserRunner : ODModalRunner {
  std::function<void(ODMetadataDialog&)> user;
  long code = 0;
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    // The cast is unchecked, so this runner may only be installed while a metadata chooser is what
    // opens.
    user(static_cast<ODMetadataDialog&>(controller));
    return code;
  }
  // Called by the dialog when it is confirmed or cancelled, from within user; the code kept here
  // is what runModalForWindow returns afterwards.
  void stopModalWithCode(long c) override { code = c; }
};

TEST_F(BrowserMetadata, ChooserStoresTheConfirmedListWhereItCameFrom) {
  ODUserDefaultsStore* defaults = ODBContextManager::sharedInstance()->stdUserDefaults();
  // 999 is kept in the list to the end, so the chooser must carry stored numbers through as they
  // are.
  defaults->setObject(PropertyValue(PropertyValue::Array{PropertyValue(0), PropertyValue(999)}), "ODSlideShowMetadataTags");
  auto runner = std::make_shared<ChooserRunner>();
  runner->user = [](ODMetadataDialog& d) {
    EXPECT_EQ(d.choosenTags(), (std::vector<long>{0, 999}));
    // Nothing is selected in the table of available items yet, so there is nothing to add.
    EXPECT_FALSE(d.addButton()->isEnabled());
    const auto& available = d.state().availableItemsFiltered();
    // A row's number is its place in the filtered list. If 272 were missing, the row would be one
    // past the end, nothing would be selected, and the next check would fail.
    d.avaliableTableView()->selectRow(int(std::find(available.begin(), available.end(), 272) - available.begin()));
    EXPECT_TRUE(d.isItemsSelectedInAvaliableTable());
    EXPECT_TRUE(d.addButton()->isEnabled());
    d.addText();
    d.okClick();
  };
  ODWindowController::setModalRunner(runner);
  ASSERT_TRUE(chooseMetadataItemsForKey("ODSlideShowMetadataTags", nullptr));
  // The added item goes to the end, and the order of the stored ones is kept.
  EXPECT_EQ(ODExifHelper::tagListForKey("ODSlideShowMetadataTags"), (std::vector<long>{0, 999, 272}));
  // Cancel stores nothing.
  runner->user = [](ODMetadataDialog& d) {
    d.setChoosenTags(std::nullopt);
    d.cancelClick();
  };
  EXPECT_FALSE(chooseMetadataItemsForKey("ODSlideShowMetadataTags", nullptr));
  // The list had been emptied in the dialog before cancelling, and the store still holds its three
  // entries.
  EXPECT_EQ(ODExifHelper::tagListForKey("ODSlideShowMetadataTags").size(), 3u);
  defaults->removeObjectForKey("ODSlideShowMetadataTags");
}

// Writes each call down with its path or caption, so that the order of calls can be compared in
// one go.
struct RecordingDelegate : ODBrowserFileInfoDialogDelegate {
  std::vector<std::string> events;
  std::shared_ptr<ODImageDocumentDataBridge> browserFileInfoDialogImageDataForPath(ODBrowserFileInfoDialog*,
                                                                                  const std::string& path) override {
    events.push_back("asked " + path);
    return ODLoaderBridge::documentDataForURL(path, 1, nullptr, true);
  }
  void browserFileInfoDialogDidChangeFileInfoForImageData(
      ODBrowserFileInfoDialog*, const std::shared_ptr<ODImageDocumentDataBridge>& data) override {
    // Reads the caption at the moment of the call, which shows whether the field's text was
    // already in the data when it was handed over.
    events.push_back("handed " + data->getIPTCPtrCaptionUTF8().value_or(""));
  }
  void browserFileInfoDialogDidChangeCurrentFile(ODBrowserFileInfoDialog*, const std::string& path) override {
    events.push_back("shows " + path);
  }
};

TEST_F(BrowserMetadata, FileInfoDialogHandsEachFileOverBeforeTheNextIsAskedFor) {
  const std::string a = photo("a.jpg"), b = photo("b.jpg");
  auto data = ODLoaderBridge::documentDataForURL(a, 1, nullptr, true);
  ASSERT_TRUE(data);
  RecordingDelegate delegate;
  // The file shown first and the list to step through are given apart; the neighbours follow from
  // a's place in the list.
  auto dialog = ODBrowserFileInfoDialog::browserFileInfoDialogWithImageData(data, a, {a, b});
  dialog->setDelegate(&delegate);
  ASSERT_TRUE(dialog->window());
  dialog->prepareToShow();
  EXPECT_TRUE(dialog->optionsView()->isHidden());
  EXPECT_EQ(dialog->previousFile(), std::nullopt);
  EXPECT_EQ(dialog->nextFile(), b);
  EXPECT_FALSE(dialog->previousButton()->isEnabled());
  dialog->field(ODFileInfoState::caption)->setText("first");
  dialog->nextButton()->click();
  // The edited file goes out first, with its new caption, and then the next one is shown and asked
  // for. Nothing was asked for a, whose data came with the dialog.
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"handed first", "shows " + b, "asked " + b}));
  EXPECT_EQ(dialog->openFileURL(), b);
  EXPECT_EQ(dialog->nextFile(), std::nullopt);
  // The field is filled from b's data, so what was typed for a does not spill into the next file.
  EXPECT_EQ(dialog->field(ODFileInfoState::caption)->text(), "");
  dialog->field(ODFileInfoState::caption)->setText("second");
  delegate.events.clear();
  dialog->performOk();
  // OK hands over the file on show and does not move on: no "shows" and no "asked".
  EXPECT_EQ(delegate.events, std::vector<std::string>{"handed second"});
  dialog->optionsDisclosure()->setChecked(true);
  EXPECT_FALSE(dialog->optionsView()->isHidden());
}

// The flags as the parameter record holds them: the slots that are set.
std::vector<int> storedFlags() {
  std::vector<int> set;
  const T_ParameterRec* p = ODBContextManager::sharedInstance()->paramPtr();
  for (int slot = 0; slot < ODFilesInfoApplyFlags::kCount; ++slot)
    if (getParamIptcArr(p, slot) != 0) set.push_back(slot);
  return set;
}

// Clears every slot before setting the given ones, so the record ends up with exactly this set and
// an empty list clears it.
void setStoredFlags(const std::vector<int>& set) {
  T_ParameterRec* p = ODBContextManager::sharedInstance()->paramPtr();
  for (int slot = 0; slot < ODFilesInfoApplyFlags::kCount; ++slot) setParamIptcArr(p, slot, 0);
  for (int slot : set) setParamIptcArr(p, slot, 1);
}

// Goes through the slots in ascending order, so expected lists must be sorted the same way. A slot
// without a box is reported as a failure and the walk goes on.
std::vector<int> checkedBoxes(const ODBrowserFilesInfoDialog& dialog) {
  std::vector<int> checked;
  for (int slot = 0; slot < ODFilesInfoApplyFlags::kCount; ++slot) {
    EXPECT_NE(dialog.applyBox(slot), nullptr) << slot;
    if (dialog.applyBox(slot) && dialog.applyBox(slot)->isChecked()) checked.push_back(slot);
  }
  return checked;
}

TEST_F(BrowserMetadata, FilesInfoDialogFlagsFollowTheUsersEditsAndAreStoredOnOK) {
  using F = ODFilesInfoApplyFlags;
  const std::string a = photo("a.jpg", {"-IPTC:Caption-Abstract=First", "-IPTC:Headline=Pier"});
  auto data = ODLoaderBridge::documentDataForURL(a, 1, nullptr, true);
  ASSERT_TRUE(data);
  // The flags live in the current parameter record, which outlasts the test; it is reset here and
  // again at the end.
  ASSERT_TRUE(test::resetCurrentParameterRecord());
  // After the several-files question every flag is clear; one slot stored by hand
  // earlier shows as stored.
  setStoredFlags({F::category});
  auto dialog = ODBrowserFilesInfoDialog::browserFilesInfoDialogWithData(data, a);
  ASSERT_TRUE(dialog->window());
  dialog->prepareToShow();
  EXPECT_TRUE(dialog->optionsView()->isHidden());
  EXPECT_EQ(dialog->field(ODFileInfoState::caption)->text(), "First");
  // Filling the fields from the file marks nothing: the caption has text, but its box is clear.
  EXPECT_EQ(checkedBoxes(*dialog), std::vector<int>{F::category});
  // Each box goes by its flag's name.
  for (const auto& [name, slot] : {std::pair{"captionCheck", F::caption}, std::pair{"modify", F::modify},
                                   std::pair{"referenceCheck", F::reference}, std::pair{"contactURLCheck", F::contactURL},
                                   std::pair{"rightsUsageTermsCheck", F::rightsUsageTerms}})
    EXPECT_EQ(dialog->window()->findChild<QCheckBox*>(QString::fromLatin1(name)), dialog->applyBox(slot)) << name;

  // Typing marks its field only; an urgency chosen marks nothing, a copyright status
  // its flag; a field typed into and cleared again stays marked.
  QTest::keyClicks(dialog->field(ODFileInfoState::caption), " light");
  QTest::keyClicks(dialog->field(ODFileInfoState::city), "x");
  // The city is empty again, yet its box stays on. That is how a user can ask for a field to be
  // emptied in all the files.
  QTest::keyClick(dialog->field(ODFileInfoState::city), Qt::Key_Backspace);
  dialog->priorityMenu()->setCurrentIndex(0);
  dialog->copyrightStatusMenu()->setCurrentIndex(2);
  dialog->applyBox(F::keywords)->click();
  // This box was on from the stored flags, so the click turns it off, while the click on keywords
  // turns that one on.
  dialog->applyBox(F::category)->click();
  EXPECT_EQ(checkedBoxes(*dialog), (std::vector<int>{F::caption, F::keywords, F::city, F::copyrightStatus}));

  dialog->performOk();
  EXPECT_EQ(storedFlags(), (std::vector<int>{F::caption, F::keywords, F::city, F::copyrightStatus}));
  // The typed text has reached the data object the dialog was given, not just the field.
  EXPECT_EQ(data->getIPTCPtrCaptionUTF8().value_or(""), "First light");
  setStoredFlags({});
  auto again = ODBrowserFilesInfoDialog::browserFilesInfoDialogWithData(data, a);
  // Opens the options before the dialog is shown, so that the check below has something to hide.
  again->optionsToggle(true);
  again->prepareToShow();
  EXPECT_TRUE(again->optionsView()->isHidden());  // hidden on every opening
  // The boxes come from the record, which was cleared: the marks of the first dialog do not live
  // on in the second.
  EXPECT_EQ(checkedBoxes(*again), std::vector<int>{});
  test::resetCurrentParameterRecord();
}

TEST_F(BrowserMetadata, FilesInfoTemplateMarksWhatItChangesAndASaveFailureNamesThePath) {
  using F = ODFilesInfoApplyFlags;
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  // Holds for the rest of the test, so templates do not touch the user's own folders.
  test::OwnUserFolders folders;
  ASSERT_TRUE(test::resetCurrentParameterRecord());
  // The template holds a caption and keywords only.
  const std::string source = photo("t.jpg", {"-IPTC:Caption-Abstract=From template", "-IPTC:Keywords=k1"});
  auto templateData = ODLoaderBridge::documentDataForURL(source, 1, nullptr, true);
  ASSERT_TRUE(templateData);
  const std::string templ = work.file("only-two");
  // A setting shared by all save dialogs, so it is put back to 0 at the end. With 1, the template
  // gets the ".iptc" ending that is added to its path below.
  ODSaveIPTCAccessoryController::setIptcFormat(1);
  ODFileInfoState templateState(templateData, source);
  // Has to come before saving, as it moves the values read from the picture into the form that is
  // saved. A result of 0 means the file was written.
  templateState.iptcPtrToData();
  ASSERT_EQ(templateState.saveToChosenPath(templ), 0);

  const std::string a = photo("shown.jpg", {"-IPTC:Headline=Pier", "-IPTC:City=Bergen"});
  auto data = ODLoaderBridge::documentDataForURL(a, 1, nullptr, true);
  ASSERT_TRUE(data);
  // With every flag clear, a box that is on afterwards was turned on by the template.
  setStoredFlags({});
  auto dialog = ODBrowserFilesInfoDialog::browserFilesInfoDialogWithData(data, a);
  std::vector<std::string> told;
  dialog->tell = [&](const std::string& m) { told.push_back(m); };
  // Takes the place of the file chooser. The name carries the ending although the template was
  // saved without one.
  dialog->chooseOpenPath = [&](const std::string&) { return std::optional<std::string>(templ + ".iptc"); };
  dialog->prepareToShow();
  dialog->open();
  EXPECT_EQ(told, std::vector<std::string>{});
  EXPECT_EQ(dialog->field(ODFileInfoState::caption)->text(), "From template");
  // The picture had the headline "Pier" and the template has none, so loading it empties the
  // field. That is a change, and the headline is marked as well.
  EXPECT_EQ(dialog->field(ODFileInfoState::headline)->text(), "");
  // Caption and the three lists, and the fields that showed text before; the fields
  // absent before and after stay clear, and so does the urgency's "modify".
  EXPECT_EQ(checkedBoxes(*dialog), (std::vector<int>{F::caption, F::headline, F::keywords, F::supplementalCategories,
                                                     F::city, F::people}));

  // A template that cannot be made is told with its path.
  const std::string blocked = work.file("no-folder/name");
  dialog->chooseSavePath = [&](const std::string&) { return std::optional<std::string>(blocked); };
  dialog->save();
  // One message and no more; the template that opened before said nothing.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(blocked + ".iptc"), std::string::npos) << told[0];
  ODSaveIPTCAccessoryController::setIptcFormat(0);
  test::resetCurrentParameterRecord();
}

TEST_F(BrowserMetadata, FilesInfoTemplatesThatAreHostileLoadBoundedOrNotAtAll) {
  test::OwnUserFolders folders;
  ASSERT_TRUE(test::resetCurrentParameterRecord());
  const std::string a = photo("hostile.jpg", {});
  auto data = ODLoaderBridge::documentDataForURL(a, 1, nullptr, true);
  ASSERT_TRUE(data);
  std::string big(10 << 20, '\x1c');  // 10 MB of dataset markers without lengths to match
  // Record 2, dataset 120 is the caption, and the length 0x7FFF is 32,767, but five letters
  // follow. The s behind \xff ends the escape, as it is no hex digit.
  std::string truncated = "\x1c\x02\x78\x7f\xffshort";  // a caption claiming 32767 bytes
  std::string keywords = "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                         "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:subject><rdf:Bag>";
  // 5000 different keywords, so none of them can be dropped as a repeat.
  for (int i = 0; i < 5000; ++i) keywords += "<rdf:li>k" + std::to_string(i) + "</rdf:li>";
  keywords += "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"big.iptc", big}, {"cut.iptc", truncated},
                                   {"many.xmp", keywords}}) {
    const std::string path = work.file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    // A fresh dialog for each file, so fields filled by one template cannot be taken for the
    // result of the next.
    auto dialog = ODBrowserFilesInfoDialog::browserFilesInfoDialogWithData(data, a);
    // Messages are let through unread: refusing such a file and loading part of it are both
    // allowed.
    dialog->tell = [](const std::string&) {};
    dialog->chooseOpenPath = [&](const std::string&) { return std::optional<std::string>(path); };
    dialog->prepareToShow();
    dialog->open();
    // A list keeps at most its capacity of entries (the field shows what its text's
    // buffer holds, well past a thousand); nothing read runs past the file.
    const std::int64_t count =
        ODFileInfoState::countKeywords(dialog->field(ODFileInfoState::keywords)->text().toStdString(), false);
    if (name == "many.xmp") {
      // The lower bound shows that the list was really read, the upper one that it was cut at its
      // capacity.
      EXPECT_GE(count, 1200);
      EXPECT_LE(count, kIPTCListCapacity);
    } else {
      // The other two files hold no keywords, so anything here would have been made up from their
      // bytes.
      EXPECT_EQ(count, 0) << name;
    }
    // At most the five letters of "short", which the cut-off caption really has; more would mean
    // reading past the end.
    EXPECT_LE(dialog->field(ODFileInfoState::caption)->text().size(), 5) << name;
  }
}

}  // namespace
}  // namespace od
