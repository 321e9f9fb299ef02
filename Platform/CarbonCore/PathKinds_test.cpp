#include "Platform/CarbonCore/PathKinds.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "Platform/CarbonCore/UserFileInput.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// The one open of a user's file: every kind of entry a folder may hold answers at once,
// a regular file is opened, the rest refused with their kind named.
TEST(PathKinds, TheOneOpenRefusesEveryKindButARegularFileAtOnce) {
  test::ScratchFolder folder;
  const std::string file = folder.file("photo.jpg");
  std::ofstream(file) << "photo";
  const std::string fifo = folder.file("pipe.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socketPath = folder.file("s.jpg");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(s);
  const std::string dangling = folder.file("dangling.jpg");
  ASSERT_EQ(::symlink(folder.file("gone.jpg").c_str(), dangling.c_str()), 0);
  const std::string device = folder.file("zero.jpg");
  ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);

  struct Case {
    std::string path;
    std::string problem;  // empty: opened
  };
  const Case cases[] = {
      {file, ""},
      {fifo, "it is a named pipe (FIFO)"},
      {socketPath, "it is a socket"},
      {device, "it is a device"},
      {dangling, "it does not exist"},
      {folder.path(), "it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto opened = std::async(std::launch::async, [&] {
      std::string problem;
      const int fd = openUserFile(c.path, O_RDONLY, &problem);
      const bool blocking = fd >= 0 && (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
      if (fd >= 0) ::close(fd);
      return std::make_pair(fd >= 0 && blocking, problem);
    });
    if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      const int writer = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);  // lets a waiting open return
      opened.wait();
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << "the open waited";
      continue;
    }
    const auto [ok, problem] = opened.get();
    EXPECT_EQ(ok, c.problem.empty());
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(bool(UserFileInput(c.path)), c.problem.empty());
    EXPECT_EQ(bool(UserFileName(c.path)), c.problem.empty());
  }
}

// A name that turns from a regular file into a named pipe with no writer between the
// look at its kind and the open (a folder may change under the program) holds none of
// the calls that open a user's file: the open itself does not wait. Each call is
// watched; one that takes more than a second is named, and a writer lets it return.
TEST(PathKinds, TheOneOpenDoesNotWaitOnAPipeSwappedInAfterTheLook) {
  test::ScratchFolder folder;
  const std::string name = folder.file("swapped.jpg");
  const std::string regular = folder.file("regular.jpg");
  const std::string pipe = folder.file("pipe.jpg");
  std::ofstream(regular) << "photo";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::link(regular.c_str(), name.c_str()), 0);

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string next = folder.file("next.jpg");
    for (bool toPipe = true; !stop; toPipe = !toPipe) {
      ::unlink(next.c_str());
      if (::link((toPipe ? pipe : regular).c_str(), next.c_str()) == 0) ::rename(next.c_str(), name.c_str());
    }
  });

  struct Call {
    const char* what;
    void (*run)(const std::string&);
  };
  static const Call calls[] = {
      {"openUserFile", [](const std::string& path) {
         const int fd = openUserFile(path, O_RDONLY);
         if (fd >= 0) ::close(fd);
       }},
      {"readUserFileHead", [](const std::string& path) { (void)readUserFileHead(path, 16); }},
  };
  constexpr int kRounds = 1000;
  constexpr auto kLongest = std::chrono::seconds(1);
  using Clock = std::chrono::steady_clock;
  std::atomic<const char*> current{nullptr};
  std::atomic<Clock::rep> startedAt{0};  // 0: no call under way
  std::atomic<int> round{0};
  auto running = std::async(std::launch::async, [&] {
    for (int i = 0; i < kRounds && !stop; ++i) {
      round = i;
      for (const Call& c : calls) {
        current = c.what;
        startedAt = Clock::now().time_since_epoch().count();
        c.run(name);
        startedAt = 0;
      }
    }
  });
  while (running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    const Clock::rep started = startedAt;
    if (started == 0 || Clock::now() - Clock::time_point(Clock::duration(started)) <= kLongest) continue;
    ADD_FAILURE() << current.load() << " waited more than a second on a name swapped for a pipe (round " << round
                  << " of " << kRounds << ")";
    stop = true;
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);  // lets a waiting open return
    running.wait();
    if (writer >= 0) ::close(writer);
    break;
  }
  stop = true;
  swapper.join();
}

// No reader of a user's file opens it any other way: a plain open, stdio or stream open
// in the sources is one of the helper's own, or has its line here saying why it is not
// a user's file (or cannot wait).
TEST(PathKinds, NoSourceOpensAFileOutsideTheOneOpen) {
  const std::map<std::string, std::string> allowed = {
      {"Platform/CarbonCore/PathKinds.cpp", "the one open itself"},
      {"Platform/CarbonCore/UserFileInput.cpp", "built over the one open"},
      {"Backend/Formats/Further/MrSIDDecodeLayer.cpp", "GDAL is given the name of the descriptor the one open holds"},
      {"Backend/Formats/Minor/Containers/EmbeddedContainers.cpp", "writes the program's own new temporary file"},
      {"Backend/Shared/Batch/FileRepairKinds.cpp", "reached only after copy_file, which copies a regular file alone"},
      {"Backend/Shared/Batch/ListedFileConversion.cpp", "a member named open, no file"},
      {"Backend/Utils/Files/SaveFiles.cpp", "the lock file of the program's own temporary"},
      {"Backend/Utils/Files/TestFolder.h", "a test folder's own files"},
      {"Backend/Utils/StringComparisons.cpp", "a collator's open, no file"},
      {"Browser/Caches/ODDatabaseManager.cpp", "the program's own cache database"},
      {"Browser/Caches/ODSearchIndex.cpp", "the program's own search index"},
      {"Browser/Caches/SQLiteApi.h", "the loaded library's own entry, no file"},
      {"Browser/FileOperations/ODTemporaryFileVersion.cpp", "the lock file of the program's own version store"},
      {"Browser/FileSystemModel/BaseModel/ODShotwellLibrary.cpp", "SQLite is given the name of the descriptor the one open holds"},
      {"Browser/ImageVerifier/ODImageVerifierDBManager.cpp", "the program's own verifier database"},
      {"Browser/Metadata/ODBrowserFilesInfoDialog.cpp", "a dialog's open, no file"},
      {"Browser/Metadata/ODBrowserMetadataPreviewController.cpp", "a URL handed to the desktop, no file"},
      {"CollageMaker/Document/ODCollage.cpp", "flushes the files and folders the collage's save just wrote"},
      {"Controllers/App/ODAboutBox.cpp", "the program's own credits file"},
      {"Controllers/App/ODFileIcons.cpp", "the icon theme's own picture files"},
      {"Controllers/DocumentModel/ODHandedOverFiles.cpp", "the system's own list of what other programs were started with (/proc), no file of the user's"},
      {"Controllers/ImageWindow/ODToolSettingsPresets.cpp", "the program's own presets file"},
      {"Effects/Dialogs/Widgets/ODLevelsView.cpp", "the program's own pictures"},
      {"Metadata/Dialogs/ODEditFileInfoDialog.cpp", "a dialog's open, no file"},
      {"Platform/AVFoundation/FFmpegApi.cpp", "reads a movie through the one open's descriptor; the path names only its format"},
      {"Platform/AppKit/Printing/NSPrintOperation.cpp", "flushes the program's own PDF, a regular file looked at first"},
      {"Platform/ImageIO/LibRawApi.h", "the loaded library's own entry, no file"},
      {"Platform/ImageIO/RawImageReading.cpp", "LibRaw is given the name of the descriptor the one open holds"},
      {"Platform/PdfEngine/Module/PdfRendering.cpp", "the PDF module (no core below it) reads what the reader checked"},
      {"Platform/PdfEngine/PdfTestFixtures.h", "test fixtures"},
      {"Shared/PhotoServices/Flickr/ODFlickrManager.cpp", "a URL handed to the desktop, no file"},
      {"Shared/PhotoServices/Flickr/ODFlickrService.cpp", "a URL handed to the desktop, no file"},
      {"Shared/PhotoServices/URLQuery.cpp", "writes the program's own answer file"},
      {"Tools/PhotoCD/PCDToolkit.cpp", "a converter tool of its own process, given its input by the program"},
      {"Tools/wavedump/WavedumpMain.cpp", "a helper of its own: a regular file alone, told without waiting, goes to GDAL by name"},
      {"Tools/Wavedump/WavedumpRules.cpp", "a reader's open, no file"},
  };
  const std::filesystem::path root(OD_SOURCE_DIR);
  const std::set<std::string> skipped = {"build", "tests", "fuzz", "bench", ".git", "testdata", "scripts", "docs", "cmake"};
  // A picture reader given a path opens it itself, as a stream does.
  const std::regex opening(
      R"((?:^|[^A-Za-z0-9_.>:])(?:::)?(?:open|fopen|freopen|open64|openat)\(|std::ifstream|std::fstream\b)"
      R"(|QImageReader(?:\s+\w+)?\((?!&|\)))");
  // So do the libraries that take a path (libtiff, FFmpeg, LibRaw, GDAL, SQLite), and
  // Qt's pictures, icons and files made or loaded from a name: each such line is found,
  // whatever flags or members it names.
  const std::regex libraryOpening(
      R"(\b(?:TIFFOpen|TIFFOpenExt|TIFFOpenW|avformat_open_input|libraw_open_file|GDALOpen|GDALOpenEx|GDALOpenShared)\()"
      R"(|\bsqlite3_open(?:_v2)?\()"
      R"(|\b(?:QImage|QPixmap|QIcon|QMovie|QFile|QBitmap)(?:\s+\w+)?\s*[({]\s*)"
      R"((?:QString|QStringLiteral|QLatin1String|QFile::decodeName|QUrl|u?"|[\w.>-]*(?:[Pp]ath|[Ff]ile|[Nn]ame)\w*\s*[,)}]))"
      R"(|(?:\.|->|::)load\(\s*(?:QString|QStringLiteral|QLatin1String|QFile::decodeName|u?"|[\w.>-]*(?:[Pp]ath|[Ff]ile|[Nn]ame)\w*\s*[,)]))");
  // Not a user's file, or an open that cannot wait: made files, folders, the system's own.
  const std::regex harmless(R"(O_CREAT|O_DIRECTORY|O_NONBLOCK|O_PATH|"/proc|"/usr/share|"/dev/|std::ofstream|"w|"a)");
  const std::regex declaration(R"((bool|void|int|auto|Ptr|std::unique_ptr<\w+>|std::shared_ptr<\w+>)\s+[\w:]*open\()");
  const std::regex member(R"(\w::open\(|\.open\(|->open\(|Open\()");
  const std::regex plain(R"((?:^|[^\w])::open\()");
  std::set<std::string> found;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    const std::string relative = std::filesystem::relative(it->path(), root).generic_string();
    if (it->is_directory()) {
      if (it.depth() == 0 && skipped.count(it->path().filename().string())) it.disable_recursion_pending();
      continue;
    }
    const std::string name = it->path().filename().string();
    if (!(name.ends_with(".cpp") || name.ends_with(".h")) || name.ends_with("_test.cpp") ||
        name.find("TestSupport") != std::string::npos)
      continue;
    std::ifstream in(it->path());
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line.compare(start, 2, "//") == 0 || line[start] == '*') continue;
      const std::string code = line.substr(start, line.find("//", start) - start);
      if (!std::regex_search(code, libraryOpening)) {
        if (!std::regex_search(code, opening) || std::regex_search(code, harmless) || std::regex_search(code, declaration))
          continue;
        if (std::regex_search(code, member) && !std::regex_search(code, plain)) continue;
      }
      found.insert(relative);
      if (!allowed.count(relative)) ADD_FAILURE() << relative << ": " << code << " (use openUserFile or UserFileInput)";
    }
  }
  for (const auto& entry : allowed)
    EXPECT_TRUE(found.count(entry.first) || entry.first.ends_with("PathKinds.cpp") || entry.first.ends_with("UserFileInput.cpp"))
        << entry.first << " no longer opens a file: its line goes";
}

}  // namespace
}  // namespace od
