// Test support of the image-command members of the data bridge: models of in-memory
// pictures or of files Pillow writes (opened as the program opens them), a real undo
// manager, an observer that records the notices of chosen keys, and a fake host that
// records alerts and opened addresses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od::testsupport {

class DataBridgeCommands : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    HostServices host = hostServices();
    host.alert = [this](const HostAlert& alert) {
      alerts.push_back(alert);
      return alertAnswer;
    };
    host.openURL = [this](const std::string& url) { openedURLs.push_back(url); };
    installHostServices(std::move(host));
    drainMainQueue();
  }
  void TearDown() override {
    drainMainQueue();
    CoreFixture::TearDown();
  }

  /// A model of the picture with its own undo manager.
  std::shared_ptr<ODImageDocumentDataBridge> modelOf(ContextPtr picture, ContextPtr alpha = {}) {
    auto bridge = ODImageDocumentDataBridge::create();
    ODDocumentData* d = bridge->docData().get();
    setImageDimensions(d, SInt64(CGBitmapContextGetWidth(picture.get())),
                       SInt64(CGBitmapContextGetHeight(picture.get())));
    d->bildPtr()->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(picture.get()));
    getLayerList(d)->front()->setImageContext(picture.get());
    getLayerList(d)->front()->setImageAlphaContext(alpha.get());
    attachUndo(*bridge);
    return bridge;
  }
  /// A 32-bit picture of smooth colours.
  std::shared_ptr<ODImageDocumentDataBridge> picture(std::size_t w = 16, std::size_t h = 12) {
    return modelOf(rgbContext(w, h, [](std::size_t x, std::size_t y) {
      return std::array<std::uint8_t, 3>{std::uint8_t(13 * x + 7), std::uint8_t(19 * y + 3),
                                         std::uint8_t(120 + 3 * x)};
    }));
  }
  void attachUndo(ODImageDocumentDataBridge& bridge) {
    manager = std::make_shared<ODUndoManager>();
    manager->setLevelsOfUndo(20);
    bridge.setUndoManager(manager);
  }

  /// Runs a Pillow (and numpy) script that writes into the folder, its first argument.
  void pillow(const std::string& script) {
    ASSERT_TRUE(test::runPython(folder.path,
                                "import sys\nimport numpy as np\nfrom PIL import Image\nd = sys.argv[1]\n" + script,
                                "'" + folder.path + "'"))
        << folder.read("python.log");
  }
  /// The file opened as the program opens it, as a model with an undo manager.
  std::shared_ptr<ODImageDocumentDataBridge> open(const std::string& name) {
    std::shared_ptr<ODDocumentData> data;
    EXPECT_TRUE(openDocumentFromFile(context, 1, &data, true, false, folder.ref(name), 1, nullptr, false, 0, 0,
                                     nullptr, nullptr, 0))
        << name;
    auto bridge = ODImageDocumentDataBridge::createWithDocumentData(data);
    if (bridge) attachUndo(*bridge);
    drainMainQueue();
    return bridge;
  }
  /// The numbers a script wrote into the file, whitespace-separated.
  std::vector<double> numbers(const std::string& name) {
    std::vector<double> out;
    std::istringstream in(folder.read(name));
    for (double v; in >> v;) out.push_back(v);
    return out;
  }
  /// The R, G, B bytes of the current layer's 32-bit picture, rows from the top.
  static std::vector<std::uint8_t> rgbBytes(ODImageDocumentDataBridge& bridge) {
    std::vector<std::uint8_t> out;
    CGContextRef image = getCurrentImageContext(bridge.docData().get());
    if (!image || CGBitmapContextGetBitsPerPixel(image) != 32) return out;
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(image); ++y)
      for (std::size_t x = 0; x < CGBitmapContextGetWidth(image); ++x)
        for (std::uint8_t v : rgbAt(image, x, y)) out.push_back(v);
    return out;
  }
  /// Expects the current layer's R, G, B bytes to equal the numbers in the file.
  void expectPixels(ODImageDocumentDataBridge& bridge, const std::string& file, int tolerance = 0) {
    const std::vector<double> expected = numbers(file);
    const std::vector<std::uint8_t> got = rgbBytes(bridge);
    ASSERT_EQ(got.size(), expected.size());
    int wrong = 0;
    for (std::size_t i = 0; i < got.size() && wrong < 10; ++i)
      if (std::abs(int(got[i]) - int(expected[i])) > tolerance) {
        ADD_FAILURE() << "sample " << i << ": " << int(got[i]) << " against " << expected[i];
        ++wrong;
      }
  }
  std::uint64_t hashOf(ODImageDocumentDataBridge& bridge) { return documentHash(bridge.docData().get()); }
  /// Undo of every step gives the hash before, redo of all the hash after.
  void expectUndoRedo(ODImageDocumentDataBridge& bridge, std::uint64_t before, std::uint64_t after) {
    ASSERT_TRUE(manager->canUndo());
    while (manager->canUndo()) ASSERT_TRUE(manager->undo());
    EXPECT_EQ(hashOf(bridge), before);
    while (manager->canRedo()) ASSERT_TRUE(manager->redo());
    EXPECT_EQ(hashOf(bridge), after);
  }

  /// Records "will key" and "did key" for the keys while it lives.
  struct Recorder {
    Recorder(ODImageDocumentDataBridge& b, std::initializer_list<const char*> keys) : bridge(b) {
      for (const char* key : keys)
        tokens.push_back(bridge.addObserver(key, [this](const std::string& k, KeyValueChange c) {
          events.push_back((c == KeyValueChange::willChange ? "will " : "did ") + k);
        }));
    }
    ~Recorder() {
      for (auto t : tokens) bridge.removeObserver(t);
    }
    std::size_t count(const std::string& event) const {
      return std::size_t(std::count(events.begin(), events.end(), event));
    }
    ODImageDocumentDataBridge& bridge;
    std::vector<ODImageDocumentDataBridge::Token> tokens;
    std::vector<std::string> events;
  };

  std::shared_ptr<ODUndoManager> manager;
  test::TestFolder folder;
  std::vector<HostAlert> alerts;
  std::vector<std::string> openedURLs;
  int alertAnswer = 0;
};

}  // namespace od::testsupport
