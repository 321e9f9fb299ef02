// A print queue of camera-size JPEGs written to a PDF at fit to page, beside img2pdf with
// the same page size run on the same files. The queue re-encodes each page (one decoded
// image at a time); img2pdf embeds the JPEG data as it is. Each run is a child process
// of its own; the table gives its wall time, CPU time and peak resident memory, and the
// peak beside one decoded image plus one page for the memory bound.
//
//   od_bench_PrintQueue [--files 40] [--unique 4] [--width 6000] [--height 4000]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "Platform/Foundation/UserDefaults.h"
#include "PrintSupport/ODImageQueuePrintView.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  int files = 40, unique = 4, width = 6000, height = 4000;
};

int runQueue(const std::string& in, const std::string& pdf) {
  od::ODBridge::ODBackendInitialize();
  auto& prefs = od::UserDefaults::standardUserDefaults();
  prefs.setBool(false, "ODPrintImageUseSmartPrintOrientation");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(in)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  auto info = std::make_shared<od::NSPrintInfo>();
  info->setOutputPath(pdf);
  info->setSetting("ODPrintImageSize", od::PropertyValue(std::int64_t(1)));
  od::ODPrintPrepareHeaderAndFooter(*info);
  auto view = std::make_shared<od::ODImageQueuePrintView>();
  view->setFilePaths(files);
  const od::ODPrintResult r = od::NSPrintOperation::printOperationWithView(view, info)->runOperation();
  std::fprintf(stderr, "%lld pages%s%s\n", static_cast<long long>(r.pages), r.completed ? "" : ", failed: ",
               r.error.c_str());
  return r.completed ? 0 : 1;
}

using Measure = odbench::ChildRun;
using odbench::quoted;

Measure measure(const std::string& command) { return odbench::measureChild(command); }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--queue") == 0 && i + 2 < argc) return runQueue(argv[i + 1], argv[i + 2]);
    auto value = [&](int* field) {
      if (i + 1 < argc) *field = std::atoi(argv[++i]);
    };
    if (std::strcmp(argv[i], "--files") == 0) value(&options.files);
    else if (std::strcmp(argv[i], "--unique") == 0) value(&options.unique);
    else if (std::strcmp(argv[i], "--width") == 0) value(&options.width);
    else if (std::strcmp(argv[i], "--height") == 0) value(&options.height);
  }
  options.unique = std::max(1, std::min(options.unique, options.files));
  std::string pattern = (fs::temp_directory_path() / "od-printqueue-XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  if (!made) return 1;
  const std::string root = made, in = root + "/in";
  fs::create_directories(in);
  if (!odbench::makeCameraPictures(in, root,
                                   "    g = Image.linear_gradient('L').resize((w, h))\n"
                                   "    im = Image.merge('RGB', (g, g.rotate(90 + i), Image.effect_noise((w, h), 40 + i)))\n"
                                   "    im.save(sys.argv[1] + '/u%03d.jpg' % i, quality=90, dpi=(300, 300))\n",
                                   options.width, options.height, options.unique, options.files))
    return 1;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string environment = "HOME=" + quoted(root) + " XDG_CONFIG_HOME=" + quoted(root + "/config") +
                                  " XDG_DATA_HOME=" + quoted(root + "/data") + " XDG_CACHE_HOME=" +
                                  quoted(root + "/cache") + " ";
  const Measure queue = measure(environment + quoted(self) + " --queue " + quoted(in) + " " + quoted(root + "/queue.pdf"));
  // The same Letter page; img2pdf fits each picture into it.
  const Measure img2pdf = measure("img2pdf --pagesize Letter --fit into -o " + quoted(root + "/img2pdf.pdf") + " " +
                                  quoted(in) + "/*.jpg > /dev/null 2>&1");
  const double imageMiB = double(options.width) * options.height * 4 / 1048576.0;
  const double pageMiB = 612.0 * 792 * 4 / 1048576.0;
  std::printf("%-30s %8s %8s %10s\n", "run", "wall s", "CPU s", "peak MiB");
  const auto row = [](const std::string& name, const Measure& m) {
    std::printf("%-30s %8.2f %8.2f %10.1f%s\n", name.c_str(), m.wall, m.cpu, m.rssMiB, m.status ? "  (failed)" : "");
  };
  row("ordalith queue, " + std::to_string(options.files) + " files", queue);
  row("img2pdf, " + std::to_string(options.files) + " files", img2pdf);
  std::printf("wall ratio %.2f (goal <= 3), peak %.1f MiB beside one image plus one page %.1f MiB\n",
              queue.wall / img2pdf.wall, queue.rssMiB, imageMiB + pageMiB);
  fs::remove_all(root);
  return 0;
}
