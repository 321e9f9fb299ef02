// A convert-and-modify run over camera-size JPEGs beside vipsthumbnail on the same files:
// [Scale: pixels, width 1,600, proportional] to JPEG quality 85 through the window's rules
// and the engine, against `vipsthumbnail --size 1600x -o %s.jpg[Q=85]` started by
// `xargs -P <cores> -n 10`. Each run is a child process of its own; the table gives its
// wall time, CPU time, CPU time over wall time, peak resident memory and the machine's
// load when it started, and the engine's peak at 100 files beside that at --files for
// the memory bound (one file per worker in flight). The cores are those the process may
// run on (taskset narrows them).
//
//   od_bench_BatchConvert [--files 500] [--unique 50] [--width 4000] [--height 3000]
#include <sched.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ChildRun.h"

#include "Controllers/AppCore/ODBridge.h"
#include "Batch/ConvertModify/ODConvertModifyState.h"
#include "Batch/ODBatchController.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Platform/Foundation/UserDefaults.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  int files = 500, unique = 50, width = 4000, height = 3000;
};

// The engine's run in this process: every file of the folder converted into out.
struct SynchronousHost : od::ODConvertModifyHost {
  void runInBackground(Job job, DidEnd didEnd) override {
    job(nullptr, nullptr);
    didEnd(false);
  }
};

struct FixedView : od::ODBrowserItemView {
  explicit FixedView(od::ODItemDataSource::Ptr s) : source(std::move(s)) {}
  void reloadData() override {}
  void setViewVisible(bool) override {}
  std::string previewQueueIdentifier() const override { return "bench"; }
  long numberOfItems() const override { return source->numberOfItemsInBrowserView(); }
  std::vector<od::ODItem::Ptr> selectedItems() const override {
    std::vector<od::ODItem::Ptr> items;
    for (long i = 0; i < limit && i < numberOfItems(); ++i) items.push_back(source->browserViewObjectAtIndex(i));
    return items;
  }
  od::ODItemDataSource::Ptr source;
  long limit = 0;
};

int runEngine(const std::string& in, const std::string& out, long files) {
  od::ODBridge::ODBackendInitialize();
  od::registerScaleBatchFunctions();
  auto scale = od::ODBatchController::batchControllerNamed("ODScaleBatchController");
  scale->setValueForKeyPath(od::PropertyValue(std::int64_t(1)), "properties.units");
  scale->setValueForKeyPath(od::PropertyValue(std::int64_t(1)), "properties.scaleProportional");
  scale->setValueForKeyPath(od::PropertyValue(std::int64_t(1)), "properties.refHW");
  scale->setValueForKeyPath(od::PropertyValue(1600.0), "properties.width");
  od::UserDefaults::standardUserDefaults().setInteger(85, "ODSaveOptionJPEGQuality");
  SynchronousHost host;
  auto left = od::ODItemDataSource::make(), right = od::ODItemDataSource::make();
  auto view = std::make_shared<FixedView>(left);
  view->limit = files;
  od::ODConvertModifyState state(host, od::ODConvertModifyEngine::bridge(), left, right);
  state.setViews(view, view, std::make_shared<FixedView>(right), std::make_shared<FixedView>(right));
  state.setLeftCurrentPath(in);
  state.setRightCurrentPath(out);
  state.awakeFromNib();
  auto batch = od::ODBatch::componentWithName(std::nullopt);
  batch->setProperties(*scale->batchProperties());
  state.setBatches({batch}, false);
  state.setConvertAndModifyAction(1);
  state.setConvertAndModifyUseBatch(true);
  state.setConvertAndModifyFormat(11);
  state.convertAndModify();
  return 0;
}

using Measure = odbench::ChildRun;
using odbench::quoted;

Measure measure(const std::string& command) { return odbench::measureChild(command); }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--engine") == 0 && i + 3 < argc)
      return runEngine(argv[i + 1], argv[i + 2], std::atol(argv[i + 3]));
    auto value = [&](int* field) {
      if (i + 1 < argc) *field = std::atoi(argv[++i]);
    };
    if (std::strcmp(argv[i], "--files") == 0) value(&options.files);
    else if (std::strcmp(argv[i], "--unique") == 0) value(&options.unique);
    else if (std::strcmp(argv[i], "--width") == 0) value(&options.width);
    else if (std::strcmp(argv[i], "--height") == 0) value(&options.height);
  }
  std::string pattern = (fs::temp_directory_path() / "od-batchconvert-XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  if (!made) return 1;
  const std::string root = made, home = root + "/home", in = home + "/Pictures";
  fs::create_directories(in);
  // Pillow makes the unique pictures (4:2:0, quality 90, with EXIF); hard links make
  // up the rest.
  if (!odbench::makeCameraPictures(
          in, root,
          "    im = Image.linear_gradient('L').resize((w, h)).convert('RGB')\n"
          "    im = Image.merge('RGB', (im.getchannel(0), im.getchannel(1).rotate(90 + i, expand=False),"
          " Image.effect_noise((w, h), 40 + i)))\n"
          "    ex = Image.Exif(); ex[0x010F] = 'Bench'; ex[0x0110] = 'Camera %d' % i\n"
          "    im.save(sys.argv[1] + '/u%03d.jpg' % i, quality=90, subsampling=2, exif=ex)\n",
          options.width, options.height, options.unique, options.files))
    return 1;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string environment = "HOME=" + quoted(home) + " XDG_CONFIG_HOME=" + quoted(root + "/config") +
                                  " XDG_DATA_HOME=" + quoted(root + "/data") + " XDG_CACHE_HOME=" +
                                  quoted(root + "/cache") + " ";
  auto engine = [&](long files, const std::string& out) {
    fs::create_directories(out);
    return measure(environment + quoted(self) + " --engine " + quoted(in) + " " + quoted(out) + " " +
                   std::to_string(files) + " > /dev/null 2>&1");
  };
  const Measure all = engine(options.files, home + "/Out");
  const Measure hundred = options.files == 100 ? all : engine(100, home + "/Out100");
  fs::create_directories(root + "/vips");
  const Measure vips = measure("cd " + quoted(in) + " && ls | head -n " + std::to_string(options.files) +
                               " | xargs -P $(nproc) -n 10 vipsthumbnail --size 1600x -o " +
                               quoted(root + "/vips/%s.jpg[Q=85]") + " > /dev/null 2>&1");
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const double cores =
      sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? double(CPU_COUNT(&allowed)) : double(sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("%-28s %8s %8s %9s %10s %6s\n", "run", "wall s", "CPU s", "CPU/wall", "peak MiB", "load");
  const auto row = [](const std::string& name, const Measure& m) {
    std::printf("%-28s %8.2f %8.2f %9.2f %10.1f %6.2f\n", name.c_str(), m.wall, m.cpu, m.cpu / m.wall, m.rssMiB,
                m.load);
  };
  row("ordalith, " + std::to_string(options.files) + " files", all);
  if (options.files != 100) row("ordalith, 100 files", hundred);
  row("vipsthumbnail, " + std::to_string(options.files) + " files", vips);
  std::printf("wall ratio %.2f (goal <= 1.5), CPU/wall %.2f of %.0f cores (goal >= %.1f; vipsthumbnail %.2f), "
              "RSS %d/100 %.2f (goal within 10 %%)\n",
              all.wall / vips.wall, all.cpu / all.wall, cores, 0.8 * cores, vips.cpu / vips.wall, options.files,
              all.rssMiB / hundred.rssMiB);
  fs::remove_all(root);
  return 0;
}
