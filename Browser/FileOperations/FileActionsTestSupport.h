// Shared by the tests of the browser's undoable file actions: a controller of the test's
// own over the test's own user folders (the Trash and the version store inside them),
// pumping the main queue until the actions are idle.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od::test {

struct FileActionsFixture : ::testing::Test {
  OwnUserFolders folders;
  ScratchFolder dir;
  ScriptedHost host;
  ODBrowserActionsController::Ptr controller = ODBrowserActionsController::initPrivate();

  ODBrowserUndoManager& undoManager() { return controller->undoManager(); }
  /// Pumps until nothing runs or waits in the controller and no operation counts.
  bool idle() {
    return pumpUntil([&] {
      return !controller->actionInProgress() && controller->queuedActions() == 0 &&
             !undoManager().actionInProgress();
    });
  }
  std::string file(const std::string& name) const { return dir.file(name); }
  std::vector<std::string> makeFiles(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      paths.push_back(dir.file(folder + "/" + name));
      writeText(paths.back(), "contents of " + name + std::string(std::size_t(4000 + 100 * paths.size()), 'x'));
    }
    return paths;
  }
};

}  // namespace od::test
