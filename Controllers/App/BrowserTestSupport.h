// A browser window over a small folder of photos, for the tests that walk what the
// browser's menus, context menus and toolbar offer.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>

#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODBrowserMetadataMenus.h"

namespace od::apptest {

/// Installs the browser's metadata menus, fills photos with three small pictures and a
/// subfolder, and shows window on it; *view is its view once it lists all four items.
inline void showPhotosBrowser(const std::string& photos, ODBrowserWindow& window, ODBrowserView** view) {
  installBrowserMetadataMenus();
  std::filesystem::create_directories(photos + "/Sub");
  for (const char* name : {"a.png", "b.png", "c.png"}) makePicture(photos + "/" + name, 8, 6);
  window.controller().setCurrentPath(photos);
  window.show();
  *view = dynamic_cast<ODBrowserView*>(window.container().currentView().get());
  ASSERT_NE(*view, nullptr);
  ODBrowserView* shown = *view;
  ASSERT_TRUE(test::pumpUntil([shown] {
    QApplication::processEvents();
    return shown->numberOfItems() == 4;
  }));
}

}  // namespace od::apptest
