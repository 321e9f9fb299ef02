// Shared by the drag-and-drop tests of the browser views: a folder of real files shown
// through a data source, JPEG files made by Pillow, tags read back by ExifTool, and
// pumping until the browser's actions and the default operation queue are idle.
#pragma once

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Browser/FileSystemModel/ODFileOperationQueue.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od::test {

/// Sets or clears the immutable attribute; false where the file system or the user's
/// rights do not allow it.
inline bool setImmutable(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

/// Small grey JPEG files made by Pillow, one per path.
inline bool makeJPEGs(const std::string& scratch, const std::vector<std::string>& paths) {
  std::string args;
  for (const std::string& p : paths) args += " '" + p + "'";
  return runPython(scratch,
                   "import sys\nfrom PIL import Image\n"
                   "for p in sys.argv[1:]: Image.new('RGB', (32, 24), (120, 130, 140)).save(p, 'JPEG')\n",
                   args);
}

/// One tag as ExifTool prints it (-s3), without the line end; -n when numeric.
inline std::string exifTag(const std::string& path, const std::string& tag, bool numeric = false) {
  std::string out = captureCommand("exiftool -s3 " + std::string(numeric ? "-n " : "") + "-" + tag + " '" + path + "'");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

/// Pumps until the shared actions controller and the default operation queue are idle.
inline bool browserWorkIsDone() {
  const auto controller = ODBrowserActionsController::sharedController();
  return pumpUntil([&] {
    return !controller->actionInProgress() && controller->queuedActions() == 0 &&
           !controller->undoManager().actionInProgress() && ODFileOperationQueue::defaultQueue().operationsCount() == 0;
  });
}

/// A folder under the test's own home, shown by a data source.
struct BrowserFolderFixture : ::testing::Test {
  void SetUp() override {
    ensureTestApplication();
    startCoreAsInstalled();
    drainMainQueue();
    UserDefaults::standardUserDefaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
    dir = users.home() + "/Shown";
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    browserWorkIsDone();
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserAutomaticVolumesDiscovery");
    drainMainQueue();
  }
  ODItemDataSource::Ptr showFolder() {
    source = ODItemDataSource::make();
    source->setCurrentPath(dir);
    return source;
  }
  OwnUserFolders users;
  ScratchFolder scratch;
  std::string dir;
  ODItemDataSource::Ptr source;
};

}  // namespace od::test
