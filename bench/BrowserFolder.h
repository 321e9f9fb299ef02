// A folder for the browser benchmarks: 50 JPEG pictures made by Pillow (Debian's Python)
// and hard links to them up to the number of files asked, in a temporary folder that
// goes with the object; and what both benchmarks share: the core started, the viewport's
// size and the item count.
#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Bridge/Runtime/ODMainQueue.h"

namespace od::bench {

inline constexpr int kItems = 10000;
inline constexpr int kWidth = 1920;
inline constexpr int kHeight = 1080;

/// The core started as the program starts it, with the registered defaults in a
/// dictionary as the standard user defaults.
inline void startBrowserBenchCore() {
  startCore();
  ODBContextManager::sharedInstance()->setStandardUserDefaults(
      std::make_shared<ODDictionaryUserDefaults>(ODUserDefaults::defaultsToRegister()));
}

struct BrowserFolder {
  QTemporaryDir root;
  std::string pictures, folder;

  explicit BrowserFolder(int files) {
    namespace fs = std::filesystem;
    pictures = root.path().toStdString() + "/pictures";
    folder = root.path().toStdString() + "/folder";
    fs::create_directories(pictures);
    fs::create_directories(folder);
    const std::string script =
        "import sys\n"
        "from PIL import Image, ImageDraw\n"
        "for i in range(50):\n"
        "    im = Image.new('RGB', (1200, 900), ((i * 37) % 256, (i * 91) % 256, (i * 53) % 256))\n"
        "    d = ImageDraw.Draw(im)\n"
        "    for k in range(12):\n"
        "        d.ellipse((k * 90, k * 60, k * 90 + 300, k * 60 + 200), fill=((k * 20 + i) % 256, 120, (255 - k * 20) % 256))\n"
        "    im.save(sys.argv[1] + '/p%02d.jpg' % i, quality=90)\n";
    const std::string scriptPath = root.path().toStdString() + "/make.py";
    if (FILE* f = std::fopen(scriptPath.c_str(), "w")) {
      std::fputs(script.c_str(), f);
      std::fclose(f);
    }
    if (std::system(("/usr/bin/python3 " + scriptPath + " " + pictures).c_str()) != 0) {
      std::fprintf(stderr, "Pillow could not make the pictures\n");
      std::exit(1);
    }
    for (int i = 0; i < files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/IMG_%05d.jpg", i);
      char source[16];
      std::snprintf(source, sizeof source, "/p%02d.jpg", i % 50);
      fs::create_hard_link(pictures + source, folder + name);
    }
  }
  std::string picture(int i) const {
    char source[16];
    std::snprintf(source, sizeof source, "/p%02d.jpg", i % 50);
    return pictures + source;
  }
};

/// Milliseconds since t.
inline double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

/// Runs the event loop and the main queue once.
inline void pumpEvents() {
  QApplication::processEvents();
  drainMainQueue();
}

/// Shows a scroll view whose viewport is kWidth x kHeight, its vertical bar always shown.
template <typename View>
void fit(View& view) {
  view.setFrameShape(QFrame::NoFrame);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view.resize(kWidth + view.verticalScrollBar()->sizeHint().width(), kHeight);
  view.show();
  pumpEvents();
}

}  // namespace od::bench
