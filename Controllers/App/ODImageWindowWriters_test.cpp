// The image window's items that write a file the user names, each given a destination
// that is no file to write into: the destination stays what it was and the user is told.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Controllers/App/ImageWindowTestSupport.h"

namespace od {
namespace {

/// Every item of the menu and its submenus, each menu told it is about to show.
void collectItems(QMenu* menu, std::vector<QAction*>* items) {
  emit menu->aboutToShow();
  for (QAction* item : menu->actions()) {
    if (item->menu()) collectItems(item->menu(), items);
    else if (!item->isSeparator()) items->push_back(item);
  }
}

/// A destination of one kind in the folder: a named pipe (its reading end held open, so
/// that a writer opening it does not wait, and what it wrote shows), a socket, a device
/// node (the null device's numbers), a folder and a link to nothing.
struct Destination {
  std::string path;
  mode_t kind = 0;
  int pipeEnd = -1;
  int socketFd = -1;
  ~Destination() {
    if (pipeEnd >= 0) close(pipeEnd);
    if (socketFd >= 0) close(socketFd);
  }
  /// What the path is now, and the bytes a pipe took; empty when it is as it was.
  std::string change() const {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return "it is gone";
    if ((st.st_mode & S_IFMT) != kind) return "it is no longer of its kind";
    char byte = 0;
    if (pipeEnd >= 0 && read(pipeEnd, &byte, 1) > 0) return "bytes were written into the pipe";
    return {};
  }
};

std::unique_ptr<Destination> makeDestination(const std::string& kind, const std::string& path) {
  auto d = std::make_unique<Destination>();
  d->path = path;
  if (kind == "pipe") {
    if (mkfifo(path.c_str(), 0644) != 0) return nullptr;
    d->pipeEnd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    d->kind = S_IFIFO;
  } else if (kind == "socket") {
    d->socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return nullptr;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (bind(d->socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return nullptr;
    d->kind = S_IFSOCK;
  } else if (kind == "device") {
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return nullptr;
    d->kind = S_IFCHR;
  } else if (kind == "folder") {
    if (mkdir(path.c_str(), 0755) != 0) return nullptr;
    d->kind = S_IFDIR;
  } else if (kind == "dangling link") {
    if (symlink((path + ".missing").c_str(), path.c_str()) != 0) return nullptr;
    d->kind = S_IFLNK;
  }
  return d;
}

class ImageWindowWriters : public apptest::ScriptedImageWindowFixture {};

// Every item of the window's menus that saves, exports or writes has a row: the items
// that write where a save panel says, each given every kind of destination that is no
// file; the others say why they take no destination from the user. An item without a
// row fails, so a writer added to the menus is tried too.
TEST_F(ImageWindowWriters, ADestinationThatIsNoFileIsLeftAsItWasAndTheUserIsTold) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  const std::set<std::string> panelled = {"saveDocumentAs:", "saveMP3DataToFile:", "saveGIFDataToFile:"};
  const std::map<std::string, std::string> others = {
      {"saveDocument:", "writes the document's own file"},
      {"saveAndNextImage:", "writes the document's own file"},
      {"saveAllDocuments:", "writes each document's own file"},
      {"forseSaveAllDocuments:", "writes each document's own file"},
      {"revertDocumentToSaved:", "reads the document's own file"},
      {"forceSaveAllDocumentsTo:", "writes into a folder chosen in a panel"},
      {"exportAllLayersAsPNGs:", "writes into a folder chosen in a panel"},
      {"", "Export Slide Show to Movie: writes into a folder chosen in a panel"},
      {"exportPageRangeAsPDF:", "writes a PDF's pages, chosen in its own dialog"},
      {"saveForWeb:", "writes a file chosen in its own dialog"},
      // Not yet through the program's save panel: the toolkit's own file dialog waits
      // for a click that no script gives.
      {"saveSlicesAs:", "writes files chosen in the toolkit's own file dialog"},
      {"performPluginExport:", "an export module writes what it writes"},
      {"createKMLFile:", "writes a file beside the picture"},
      {"createGPXFile:", "writes a file beside the picture"},
  };
  std::vector<QAction*> items;
  for (QAction* top : window->window()->menuBar()->actions())
    if (QMenu* menu = top->menu()) collectItems(menu, &items);
  for (QAction* item : items) {
    const QString text = item->text() + QStringLiteral(" ") + item->data().toString();
    if (!text.contains(QStringLiteral("save"), Qt::CaseInsensitive) &&
        !text.contains(QStringLiteral("export"), Qt::CaseInsensitive) &&
        !text.contains(QStringLiteral("write"), Qt::CaseInsensitive))
      continue;
    const std::string action = item->data().toString().toStdString();
    EXPECT_TRUE(panelled.count(action) || others.count(action))
        << item->text().toStdString() << " (" << action << ") writes a file and has no row";
  }

  // What the user was told: errors, questions and notices, and the program's own alerts.
  std::string said;
  runner->controllerScript = [&said](ODWindowController&, QDialog& w) {
    for (QLabel* l : w.findChildren<QLabel*>()) said += l->text().toStdString() + "\n";
  };
  const auto told = [&] {
    std::string all = said;
    for (const ODError& e : user.presentedErrors) all += e.localizedDescription + "\n";
    for (const ODAlertRequest& q : user.questions) all += q.message + " " + q.informative + "\n";
    for (const auto& [title, message] : user.notices) all += title + " " + message + "\n";
    return all;
  };
  int tried = 0, failing = 0;
  for (const std::string& action : panelled) {
    for (const char* kind : {"pipe", "socket", "device", "folder", "dangling link"}) {
      SCOPED_TRACE(action + " into a " + kind);
      const std::string path = folder.file(std::string("d") + std::to_string(tried) + ".png");
      const std::unique_ptr<Destination> destination = makeDestination(kind, path);
      ASSERT_NE(destination, nullptr) << path;
      const std::string before = told();
      const std::size_t panels = user.savePanels.size();
      user.saveAnswers.push_back(ODSavePanelAnswer{path});
      QAction* item = apptest::menuItem(window->window()->menuBar(), action.c_str());
      ASSERT_NE(item, nullptr);
      const bool enabled = item->isEnabled();
      if (enabled) {
        item->trigger();
        drainMainQueue();
        QApplication::processEvents();
      }
      user.saveAnswers.clear();
      ++tried;
      const std::string change = destination->change();
      const std::string now = told().substr(before.size());
      // Asked for a destination and given this one, the item names what it is ("it is a
      // named pipe", "it is a folder", "it is a symbolic link to ...").
      const bool asked = user.savePanels.size() > panels;
      const bool sound = change.empty() && (!enabled || !now.empty()) && (!asked || now.find("it is a") != std::string::npos);
      EXPECT_EQ(change, "");
      EXPECT_TRUE(sound) << (asked ? "given the destination, it said: " : "it said: ") << now;
      if (!sound) ++failing;
    }
  }
  std::printf("image window writers x destination kinds: %d tried, %d failing\n", tried, failing);
}

/// The width and height a PNG's header gives, or (0, 0) for no PNG.
std::pair<int, int> pngSize(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  unsigned char header[24] = {};
  const bool read = f && std::fread(header, 1, sizeof header, f) == sizeof header;
  if (f) std::fclose(f);
  if (!read || header[1] != 'P' || header[2] != 'N' || header[3] != 'G') return {0, 0};
  const auto u32 = [&](int at) { return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]; };
  return {u32(16), u32(20)};
}

// Save As onto names that are files: a link to another picture is written through (the
// link stays, the picture it leads to is replaced); the open picture under another name
// (a hard link, a "./" spelling) stays one file under all its names and holds the saved
// picture whole; a name chosen twice holds the last save. Each save answers success.
TEST_F(ImageWindowWriters, SaveAsOntoANameThatIsAFileKeepsWhatItIs) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  const std::string own = folder.file("picture.png"), other = folder.file("other.png");
  apptest::makePicture(other, 12, 8);
  ASSERT_EQ(symlink(other.c_str(), folder.file("to-other.png").c_str()), 0);
  ASSERT_EQ(link(own.c_str(), folder.file("same.png").c_str()), 0);
  struct Row {
    const char* kind;
    std::string path;
    mode_t staysA;
    std::string holdsThePicture;  // the file that holds the saved picture afterwards
  };
  const Row rows[] = {
      {"link to another picture", folder.file("to-other.png"), S_IFLNK, other},
      {"the open picture under another name (hard link)", folder.file("same.png"), S_IFREG, own},
      {"the open picture spelt with ./", folder.path() + "/./picture.png", S_IFREG, own},
      {"a name made twice (first)", folder.file("twice.png"), S_IFREG, folder.file("twice.png")},
      {"a name made twice (second)", folder.file("twice.png"), S_IFREG, folder.file("twice.png")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    user.presentedErrors.clear();
    user.saveAnswers.push_back(ODSavePanelAnswer{row.path, 26, 0});
    bool saved = false;
    window->document()->runModalSavePanelForSaveOperation(kODSaveAsOperation,
                                                          [&saved](ODDocument*, bool ok) { saved = ok; });
    drainMainQueue();
    QApplication::processEvents();
    user.saveAnswers.clear();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(user.presentedErrors.empty()) << user.presentedErrors.front().localizedDescription;
    struct stat st {};
    ASSERT_EQ(lstat(row.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, row.staysA);
    EXPECT_EQ(pngSize(row.holdsThePicture), std::make_pair(20, 10));
    // The open picture's two names are still one file.
    struct stat a {}, b {};
    ASSERT_EQ(stat(own.c_str(), &a), 0);
    ASSERT_EQ(stat(folder.file("same.png").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
  }
  // Nothing else was made or left behind.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"other.png", "picture.png", "same.png", "to-other.png", "twice.png"}));
}

}  // namespace
}  // namespace od
