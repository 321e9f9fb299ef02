// One menu opening of a browser window whose view has 10,000 items selected: every state
// key worked out and the ~120 commands of the menus validated (each either by its state
// key or by the container's table, as the window does it), beside a plain loop over the
// same items asking isFile and isLogical. Goal: within three times the plain loop, and
// under 5 ms per menu opening.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Browser/Controllers/ContainerHostTestSupport.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODBrowserWindowController.h"

namespace od {
namespace {

// Both benchmarks build this many items, so their times can be divided directly for the ratio.
constexpr int kItems = 10000;

// An item whose kind is a stored flag, so isFile and isFolder cost one virtual call and are always
// opposites. The constructor sets the three rights flags by hand because the paths are made up and
// have no file to take them from; isLogical stays with the base class.
class BenchItem : public ODItem {
 public:
  BenchItem(const std::string& path, bool file) : ODItem(path, nullptr), file_(file) {
    canBeRead_ = canBeWritten_ = canBeRemoved_ = true;
  }
  bool isFile() const override { return file_; }
  bool isFolder() const override { return !file_; }

 private:
  bool file_;
};

// A view whose whole content is selected: numberOfItems and selectedItems both come from items.
// selectedItems returns by value, so a call copies 10,000 shared pointers, and both benchmarks pay
// for that wherever they ask for the selection.
struct BenchView : ODBrowserItemView {
  void reloadData() override {}
  void setViewVisible(bool) override {}
  std::string previewQueueIdentifier() const override { return "bench"; }
  long numberOfItems() const override { return long(items.size()); }
  std::vector<ODItem::Ptr> selectedItems() const override { return items; }
  ODItem::Ptr shownRootItem() const override { return root; }
  std::vector<ODItem::Ptr> items;
  ODItem::Ptr root;
};

// Stands in for both hosts at once: Window passes the same object to the container and to the
// controller. It reports one 1,920 x 1,080 screen and ignores the window calls.
struct BenchHost : od::test::QuietContainerHost, ODBrowserWindowHost {
  std::vector<ODBrowserScreen> screens() const override { return {{1, {0, 0, 1920, 1080}}}; }
  ODBrowserRect frame() const override { return {}; }
  void setFrame(const ODBrowserRect&) override {}
  void zoom() override {}
  void show() override {}
  void crossFade(double) override {}
  void setFlowSegmentEnabled(bool) override {}
};

// The members' order matters: host is declared first and so destroyed last, after the controller
// and the container that were given its address. view has a default initializer, so it exists
// before the constructor's body fills it.
struct Window {
  Window() {
    // Every 50th item is a folder: 0, 50, up to 9950, which makes 200 folders and 9,800 files, a
    // mixed selection.
    for (int i = 0; i < kItems; ++i)
      view->items.push_back(std::make_shared<BenchItem>("/photos/IMG_" + std::to_string(i) + ".jpg", i % 50 != 0));
    view->root = std::make_shared<BenchItem>("/photos", false);
    // The three view slots share one view, so the selection is the same in each; the last argument
    // is a separate, empty view.
    container = std::make_shared<ODBrowserContainer>(ODItemDataSource::make(), &host,
                                                     std::array<std::shared_ptr<ODBrowserItemView>, 3>{view, view, view},
                                                     std::make_shared<BenchView>());
    container->setCurrentView(view);
    controller = std::make_unique<ODBrowserWindowController>(&host, container);
    controller->setCurrentContainer(container);
    container->setCurrentView(view);
  }
  BenchHost host;
  std::shared_ptr<BenchView> view = std::make_shared<BenchView>();
  std::shared_ptr<ODBrowserContainer> container;
  std::unique_ptr<ODBrowserWindowController> controller;
};

// The menus' commands: those validated by the container's table and those bound to a
// state key, about 120 in all.
const std::vector<std::string>& validatedSelectors() {
  // 60 selectors, built on the first call and then reused, so only the first iteration pays for
  // the strings.
  static const std::vector<std::string> s = {
      "invertSelection:", "printDocument:", "delete:", "startFullScreenMode:", "rotateClockwise:",
      "rotateCounterclockwise:", "rotate180Degrees:", "mirrorHorizontal:", "mirrorVertical:",
      "addOrEditGPSPosition:", "findReplaceIPTCData:", "forwardInBrowser:", "backInBrowser:",
      "showInAppleMaps:", "showInGoogleEarth:", "showInGoogleMaps:", "showInOpenStreetMap:",
      "showInOpenStreetBrowser:", "applyGPXData:", "applyGPXDataWithoutInterpolation:", "removeGPSPosition:",
      "reverseGeotag:", "filterDidChange:", "findFiles:", "editWithExternalEditor:", "attachToEMail:",
      "findDuplicateFiles:", "renameSelectedFiles:", "setCreationToModDate:", "setModToCreationDate:",
      "setFileDate:", "shiftFileDate:", "createKMLFile:", "changeFolderDate:", "changeEXIF:", "editAddEXIFData:",
      "exifEditor:", "openImageInAdjustmentsComposer:", "openImageInPicturePackage:", "addImageAsFolderIcon:",
      "emptyAction:", "toggleKeywordPalette:", "toggleIPTCPalette:", "editFileInfo:", "copy:", "paste:",
      "showVersions:", "showInFlatView:", "showInSlideshow:", "uploadToFlickr:", "trashSelectedFolder:",
      "addKeywordsToFinderTags:", "removeSelectedImageVerifyFolders:", "preparePictureFrameDevice:",
      "performFindPanelAction:", "performFilterAction:", "cycleTroughWindows:", "selectAll:", "undo:", "redo:"};
  return s;
}

void BM_MenuOpening(benchmark::State& state) {
  Window w;
  const std::vector<std::string>& keys = ODBrowserStateKeys::keys();
  for (auto _ : state) {
    // The state keys and the validation context are made anew in each iteration, as part of the
    // opening, then shared by the lookups and validations below.
    const ODBrowserStateKeys k = w.controller->stateKeys();
    const ODBrowserValidationContext c = w.container->validationContext();
    int enabled = 0;
    // A key without a value counts as disabled.
    for (const std::string& key : keys) enabled += k.valueForKey(key).value_or(false);
    for (const std::string& key : keys) enabled += k.valueForKey(key).value_or(false);  // bound items
    for (const std::string& selector : validatedSelectors()) enabled += w.container->validateMenuItem(selector, c);
    benchmark::DoNotOptimize(enabled);
  }
}
BENCHMARK(BM_MenuOpening)->Unit(benchmark::kMillisecond);

void BM_PlainLoop(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    // Fetched inside the timed loop, so the copy of the selection is part of the baseline.
    const std::vector<ODItem::Ptr> items = w.view->selectedItems();
    int files = 0, logical = 0;
    for (const ODItem::Ptr& item : items) {
      files += item->isFile();
      logical += item->isLogical();
    }
    benchmark::DoNotOptimize(files + logical);
  }
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace od

// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
