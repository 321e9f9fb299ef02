/*
 * Runs the drag, drop and clipboard code through a real view over a folder of files, sending Qt
 * events to its viewport or calling its commands directly. Each test writes its files, shows the
 * folder, selects items by name and then checks both the Qt side, such as mime data and drag
 * objects, and the files on disk. Work started by a drop or a paste has to be waited for with
 * browserWorkIsDone before the files are looked at.
 */
#include "Browser/Views/ODBrowserViewDragDrop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QTest>

#include <filesystem>

#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODBrowserDragDropTestSupport.h"
#include "Browser/Views/ODBrowserView.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Holds one view at a time over the base fixture's folder; the helpers that find or select items
// need show() to have been called.
class BrowserViewDragDrop : public test::BrowserFolderFixture {
 protected:
  void TearDown() override {
    // The view is destroyed before the base class tears down the folder it shows.
    view.reset();
    BrowserFolderFixture::TearDown();
  }
  ODBrowserView& show() {
    view = std::make_unique<ODBrowserView>("ODIconView", &ODBrowserDisplayModeProvider::fileBrowserColor);
    view->setDataSource(showFolder());
    // A fixed size makes viewport points predictable, which the empty point near the lower right
    // corner in the drop test relies on.
    view->resize(700, 400);
    view->reloadData();
    return *view;
  }
  // Compares whole paths. An unknown name fails the test but does not stop it, and the not-found
  // index is returned.
  std::int64_t indexOf(const std::string& name) {
    for (std::int64_t i = 0; i < view->numberOfItems(); ++i)
      if (view->itemAtIndex(i)->url() == dir + "/" + name) return i;
    ADD_FAILURE() << name << " is not shown";
    return kODBrowserNotFound;
  }
  // Sets the selection on the items themselves, without the mouse, after clearing whatever was
  // selected.
  void select(std::initializer_list<const char*> names) {
    for (const auto& item : view->allItems()) item->setSelected(false);
    for (const char* name : names) view->itemAtIndex(indexOf(name))->setSelected(true);
  }
  QPoint centreOf(std::int64_t index) { return view->rectForItemWithIndex(index).center().toPoint(); }
  /// Drags the files from another program over the point and drops them with the keys.
  bool dropFromOutside(const std::vector<std::string>& paths, QPoint at, Qt::KeyboardModifiers keys) {
    // The events only point to the mime data, so it stays on the stack until all three have been
    // sent.
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    mime.setUrls(urls);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // Enter and move have to come before the drop, because the rules learn the place from them.
    QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, keys);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, offered, &mime, Qt::LeftButton, keys);
    QApplication::sendEvent(view->viewport(), &move);
    QDropEvent drop(at, offered, &mime, Qt::LeftButton, keys);
    QApplication::sendEvent(view->viewport(), &drop);
    // The file work is waited for only after an accepted drop; a refused one answers false at
    // once.
    return drop.isAccepted() && test::browserWorkIsDone();
  }
  std::unique_ptr<ODBrowserView> view;
};

// A press on a selected item waits: released where it was, it is a click that selects
// that item alone; moved past the drag distance, it drags the selection's file names
// under the item's picture, offering what the selection allows.
TEST_F(BrowserViewDragDrop, APressOnTheSelectionClicksOrDrags) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::writeText(dir + "/" + name, name);
  show();
  QWidget* port = view->viewport();
  select({"a.jpg", "b.jpg"});
  QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, centreOf(indexOf("b.jpg")));
  // The press alone must keep both items selected, or a drag of several files could not begin.
  EXPECT_EQ(view->selectedItems().size(), 2u);
  // One pixel on each axis is a distance of 2, below Qt's usual start distance of 10, so this
  // release is a click.
  QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, centreOf(indexOf("b.jpg")) + QPoint(1, 1));
  // The verbose form counts from 1: if b.jpg is at index 1, "2" is expected, and nothing else may
  // be selected.
  EXPECT_EQ(view->selectedItemsVerbose(), std::to_string(indexOf("b.jpg") + 1));
  EXPECT_EQ(port->findChild<QDrag*>(), nullptr);

  select({"a.jpg", "b.jpg"});
  const QPoint from = centreOf(indexOf("b.jpg"));
  QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
  // Built by hand so that the left button is among the buttons held; without it mouseMove would
  // drop the press. Two pixels past the start distance are enough to begin the drag.
  QMouseEvent moved(QEvent::MouseMove, from + QPoint(QApplication::startDragDistance() + 2, 0),
                    port->mapToGlobal(from), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(port, &moved);
  // The offscreen platform ends the drag at once; the drag object waits for deletion.
  QDrag* drag = port->findChild<QDrag*>();
  ASSERT_NE(drag, nullptr);
  QStringList dragged;
  for (const QUrl& url : drag->mimeData()->urls()) dragged << url.toLocalFile();
  EXPECT_EQ(dragged, (QStringList{QString::fromStdString(dir + "/a.jpg"), QString::fromStdString(dir + "/b.jpg")}));
  // All three actions are expected, as this view sets no limit of its own and plain files allow
  // each of them.
  EXPECT_EQ(drag->supportedActions(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
  EXPECT_EQ(drag->pixmap().size(), QSize(128, 128));
  EXPECT_EQ(view->selectedItems().size(), 2u);
}

// Files from another volume are copied into the shown folder; Ctrl moves them and
// Ctrl+Alt makes aliases of them.
TEST_F(BrowserViewDragDrop, DropsFromAnotherVolumeCopyMoveOrLinkByTheKeys) {
  std::string shm = "/dev/shm/od-drop-XXXXXX";
  if (!fs::is_directory("/dev/shm") || !mkdtemp(shm.data())) GTEST_SKIP() << "needs a writable /dev/shm";
  // Removes the folder from a destructor, so that it also goes when an ASSERT leaves the test
  // early.
  struct Remove {
    std::string path;
    ~Remove() { fs::remove_all(path); }
  } removeShm{shm};
  for (const char* name : {"copied.jpg", "moved.jpg", "linked.jpg"}) test::writeText(shm + "/" + name, name);
  test::writeText(dir + "/here.jpg", "x");
  show();
  const QPoint empty(690, 390);
  // The drops must land on no item, so that the shown folder is their target.
  ASSERT_EQ(view->indexAtViewportPoint(empty), kODBrowserNotFound);

  ASSERT_TRUE(dropFromOutside({shm + "/copied.jpg"}, empty, Qt::NoModifier));
  EXPECT_TRUE(fs::exists(shm + "/copied.jpg"));
  // symlink_status does not follow links, so a link made in place of a copy would fail here.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/copied.jpg")));

  ASSERT_TRUE(dropFromOutside({shm + "/moved.jpg"}, empty, Qt::ControlModifier));
  EXPECT_FALSE(fs::exists(shm + "/moved.jpg"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/moved.jpg")));

  ASSERT_TRUE(dropFromOutside({shm + "/linked.jpg"}, empty, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_TRUE(fs::exists(shm + "/linked.jpg"));
  // Asserted and not merely expected, since read_symlink throws on anything but a link.
  ASSERT_TRUE(fs::is_symlink(dir + "/linked.jpg"));
  EXPECT_EQ(fs::read_symlink(dir + "/linked.jpg"), shm + "/linked.jpg");
}

// A position copied from one image is its two doubles, little-endian, and its text;
// that text alone on the clipboard pastes the position onto another image.
TEST_F(BrowserViewDragDrop, GPSCopiesAsBytesAndTextAndPastesFromText) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "Debian's libimage-exiftool-perl");
  const std::string placed = dir + "/placed.jpg", other = dir + "/other.jpg";
  ASSERT_TRUE(test::makeJPEGs(scratch.path(), {placed, other}));
  // The tags are written before the view is shown, and in place, so exiftool leaves no backup file
  // in the folder. West longitude has to come out as a negative number: 11.25 W is -11.25.
  ASSERT_TRUE(test::runCommand("exiftool -overwrite_original -GPSLatitude=48.5 -GPSLatitudeRef=N "
                               "-GPSLongitude=11.25 -GPSLongitudeRef=W '" +
                               placed + "'"));
  show();
  select({"placed.jpg"});
  ASSERT_TRUE(view->dragDrop().copyGPS());
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  // The expected bytes are packed from the values read back from the file, not from the numbers
  // written. "<dd" is two little-endian doubles, 16 bytes or 32 hex digits; print adds the newline
  // that the comparison below appends.
  const std::string lat = test::exifTag(placed, "GPSLatitude", true), lon = test::exifTag(placed, "GPSLongitude", true);
  const std::string packed = test::captureCommand("/usr/bin/python3 -c \"import struct; print(struct.pack('<dd', " +
                                                  lat + ", " + lon + ").hex())\"");
  EXPECT_EQ(mime->data("com.quenbright.itemgps").toHex().toStdString() + "\n", packed);
  EXPECT_EQ(mime->text().toStdString(), "48.50000000,-11.25000000");

  // setText replaces the whole clipboard, so the copied bytes are gone and the paste has only the
  // text to go by.
  QApplication::clipboard()->setText(QStringLiteral("35.68950000,139.69170000"));
  select({"other.jpg"});
  EXPECT_TRUE(ODBrowserViewDragDrop::clipboardState().hasGPS);
  ASSERT_TRUE(view->dragDrop().pasteGPS());
  ASSERT_TRUE(test::browserWorkIsDone());
  // A small tolerance is allowed because EXIF stores degrees as fractions, which need not give
  // back the exact decimal.
  EXPECT_NEAR(std::stod(test::exifTag(other, "GPSLatitude", true)), 35.6895, 1e-6);
  EXPECT_NEAR(std::stod(test::exifTag(other, "GPSLongitude", true)), 139.6917, 1e-6);
}

// Copy puts the selected files on the clipboard as a URI list; one file's IPTC record
// and EXIF block copy only when it is selected alone, and paste onto the selected files.
TEST_F(BrowserViewDragDrop, FilesAndOneFilesMetadataCopyAndPaste) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "Debian's libimage-exiftool-perl");
  const std::string from = dir + "/from.jpg", to1 = dir + "/to1.jpg", to2 = dir + "/to2.jpg";
  ASSERT_TRUE(test::makeJPEGs(scratch.path(), {from, to1, to2}));
  ASSERT_TRUE(test::runCommand("exiftool -overwrite_original -IPTC:Keywords=alpha -EXIF:Artist=Ann '" + from + "'"));
  show();

  select({"from.jpg", "to1.jpg"});
  ASSERT_TRUE(view->dragDrop().copy());
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(mime && mime->hasFormat("text/uri-list"));
  EXPECT_EQ(mime->urls(), (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(from)),
                                       QUrl::fromLocalFile(QString::fromStdString(to1))}));
  EXPECT_TRUE(ODBrowserViewDragDrop::clipboardState().hasFileNames);

  // Both kinds of metadata take the same steps, so a row holds the two commands, the clipboard
  // type expected after the copy and the tag that must arrive.
  struct Case {
    bool (ODBrowserViewDragDrop::*copy)();
    bool (ODBrowserViewDragDrop::*paste)();
    const char *type, *tag, *value;
  } cases[] = {
      {&ODBrowserViewDragDrop::copyIPTC, &ODBrowserViewDragDrop::pasteIPTC, "com.quenbright.itemanpa", "IPTC:Keywords",
       "alpha"},
      {&ODBrowserViewDragDrop::copyEXIF, &ODBrowserViewDragDrop::pasteEXIF, "com.quenbright.itemexif", "EXIF:Artist",
       "Ann"},
  };
  ODBrowserViewDragDrop& drops = view->dragDrop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // Emptied for each row, so that a type left by the row before cannot satisfy the check.
    QApplication::clipboard()->clear();
    select({"from.jpg", "to1.jpg"});
    // With two files selected it is not clear whose metadata is meant, and the copy must refuse.
    EXPECT_FALSE((drops.*c.copy)());
    select({"from.jpg"});
    ASSERT_TRUE((drops.*c.copy)());
    EXPECT_TRUE(ODBrowserViewDragDrop::clipboardState().types.count(c.type));
    // The source is left out of the selection, so the value can reach these two files only by way
    // of the clipboard.
    select({"to1.jpg", "to2.jpg"});
    ASSERT_TRUE((drops.*c.paste)());
    ASSERT_TRUE(test::browserWorkIsDone());
    EXPECT_EQ(test::exifTag(to1, c.tag), c.value);
    EXPECT_EQ(test::exifTag(to2, c.tag), c.value);
  }
}

}  // namespace
}  // namespace od
