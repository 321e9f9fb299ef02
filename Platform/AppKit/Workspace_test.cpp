#include "Platform/AppKit/Workspace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

// The file managers find a thumbnail by the MD5 of the URI GIO gives the file, so a name
// with spaces, brackets and accents must be escaped exactly as GIO escapes it.
TEST(Workspace, ThumbnailNamesFollowGIOsURIs) {
  OD_REQUIRE_INSTALLED(test::haveTool("gio") && test::haveTool("md5sum"), "gio (libglib2.0-bin) and coreutils");
  test::OwnUserFolders folders;
  test::ScratchFolder folder;
  const std::string path = folder.file("a b (1) \xC3\xA9.png");
  std::ofstream(path) << "x";
  const std::string info = test::captureCommand("gio info -a standard::name '" + path + "'");
  const std::size_t at = info.find("uri: ");
  ASSERT_NE(at, std::string::npos) << info;
  const std::string uri = info.substr(at + 5, info.find('\n', at) - at - 5);
  EXPECT_EQ(workspaceURIOfPath(path), uri);
  const std::string digest = test::captureCommand("printf '%s' '" + uri + "' | md5sum").substr(0, 32);
  EXPECT_EQ(freedesktopThumbnailPath(path, "large"), folders.cache() + "/thumbnails/large/" + digest + ".png");
  EXPECT_EQ(workspaceIconPNGPath(path), folders.data() + "/Ordalith/Icons/" + digest + ".png");
  EXPECT_EQ(workspaceURIOfPath("relative/name"), "");
}

}  // namespace
}  // namespace od
