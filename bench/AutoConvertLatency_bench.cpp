// Watched-folder conversion from a camera-size JPEG's arrival to its result: a 4,000 x
// 3,000 JPEG is written into a watched folder and closed, and the clock runs until the
// monitor has written its 1,600-wide JPEG ([Scale: pixels, width 1,600, proportional],
// JPEG) into the destination and marked the source. Beside it, on the same close, an
// in-process vips_thumbnail of the same file to 1,600 wide (JPEG into memory) gives the
// decode-scale-encode time the pipeline cannot beat. The monitor pauses by design (the
// event stream gathers for 0.5 s, then 0.5 s after an event; the check that the file
// kept its size and time for 0.5 s falls within them), so the goal per file is at most
// 1.0 s plus 1.5 times libvips's time. The "taken at" column is the moment the monitor
// took the file.
//
// Then a batch of files arrives at once: each is listed and taken one after another, so
// the time per file must not grow with the batch (no rescans of the whole queue per
// file); the table gives the time per file beside a single file's.
//
//   od_bench_AutoConvertLatency [--rounds 5] [--batch 200]
#include <fcntl.h>
#include <unistd.h>

#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Batch/AutoConvert/ODAutoConvertLocationsMonitor.h"
#include "Batch/AutoConvert/ODAutoConvertPreset.h"
#include "Batch/AutoConvert/ODAutoConvertProgressListener.h"
#include "Batch/ODBatchController.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Platform/Foundation/UserDefaults.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Options {
  int rounds = 5, batch = 200;
};

/// A photo-like 4,000 x 3,000 JPEG (gradients with a little noise) as bytes.
std::vector<char> cameraJpeg() {
  VipsImage* x = nullptr;
  VipsImage* noise = nullptr;
  VipsImage* picture = nullptr;
  std::vector<char> bytes;
  if (vips_xyz(&x, 4000, 3000, nullptr) == 0 && vips_gaussnoise(&noise, 4000, 3000, "sigma", 6.0, "mean", 0.0, nullptr) == 0) {
    // Red follows x, green y, blue their sum; noise on top.
    VipsImage* bands[2] = {nullptr, nullptr};
    VipsImage *sum = nullptr, *joined = nullptr, *scaled = nullptr, *noisy = nullptr;
    vips_extract_band(x, &bands[0], 0, nullptr);
    vips_extract_band(x, &bands[1], 1, nullptr);
    vips_add(bands[0], bands[1], &sum, nullptr);
    VipsImage* three[3] = {bands[0], bands[1], sum};
    vips_bandjoin(three, &joined, 3, nullptr);
    const double factors[3] = {255.0 / 4000, 255.0 / 3000, 255.0 / 7000};
    const double offsets[3] = {0, 0, 0};
    vips_linear(joined, &scaled, factors, offsets, 3, nullptr);
    vips_add(scaled, noise, &noisy, nullptr);
    vips_cast_uchar(noisy, &picture, nullptr);
    for (VipsImage* image : {bands[0], bands[1], sum, joined, scaled, noisy})
      if (image) g_object_unref(image);
  }
  void* buffer = nullptr;
  size_t length = 0;
  if (picture && vips_jpegsave_buffer(picture, &buffer, &length, "Q", 90, nullptr) == 0) {
    bytes.assign(static_cast<char*>(buffer), static_cast<char*>(buffer) + length);
    g_free(buffer);
  }
  for (VipsImage* image : {x, noise, picture})
    if (image) g_object_unref(image);
  return bytes;
}

/// Written and closed; the answer is the moment of the close.
Clock::time_point writeFile(const std::string& path, const std::vector<char>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return Clock::now();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  ::close(fd);
  return Clock::now();
}

/// libvips's thumbnail of the file to 1,600 wide, saved as JPEG into memory: seconds.
double vipsThumbnail(const std::string& path) {
  const Clock::time_point start = Clock::now();
  VipsImage* thumbnail = nullptr;
  if (vips_thumbnail(path.c_str(), &thumbnail, 1600, nullptr) == 0) {
    void* buffer = nullptr;
    size_t length = 0;
    if (vips_jpegsave_buffer(thumbnail, &buffer, &length, nullptr) == 0) g_free(buffer);
    g_object_unref(thumbnail);
  }
  return seconds(Clock::now() - start);
}

/// The main queue drained until the condition holds or the time is up.
bool waitOnMainQueue(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (Clock::now() < end) {
    od::drainMainQueue();
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  od::drainMainQueue();
  return condition();
}

std::shared_ptr<od::ODAutoConvertPreset> webPreset(const std::string& in, const std::string& out) {
  auto scale = od::ODBatchController::batchControllerNamed("ODScaleBatchController");
  if (!scale) {
    od::registerScaleBatchFunctions();
    scale = od::ODBatchController::batchControllerNamed("ODScaleBatchController");
  }
  if (!scale) return nullptr;
  scale->setValueForKeyPath(od::PropertyValue(std::int64_t(1)), "properties.units");
  scale->setValueForKeyPath(od::PropertyValue(std::int64_t(1)), "properties.scaleProportional");
  scale->setValueForKeyPath(od::PropertyValue(std::int64_t(1)), "properties.refHW");
  scale->setValueForKeyPath(od::PropertyValue(1600.0), "properties.width");
  od::ODOrderedDictionary function = *scale->batchProperties();
  function.setObject(od::PropertyValue(std::int64_t(1)), "active");
  auto preset = std::make_shared<od::ODAutoConvertPreset>();
  preset->setName("Latency");
  preset->setActive(true);
  preset->setSrcFolderUrl(in);
  preset->setDstFolderUrl(out);
  preset->setDstFormatType(11);
  preset->setUseBatches(true);
  preset->setBatches({function});
  return preset;
}

std::string name(const char* stem, int i) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%03d.jpg", stem, i);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rounds")) options.rounds = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--batch")) options.batch = std::max(1, std::atoi(argv[i + 1]));
  }
  if (VIPS_INIT(argv[0])) return 1;
  vips_cache_set_max(0);
  od::startCore();

  std::string pattern = (fs::temp_directory_path() / "od-autoconvert-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const std::string root = pattern, in = root + "/in", out = root + "/out", staging = root + "/staging";
  for (const std::string& folder : {in, out, staging}) fs::create_directories(folder);
  int status = 0;
  {
    const std::vector<char> jpeg = cameraJpeg();
    auto preset = webPreset(in, out);
    if (jpeg.empty() || !preset) {
      std::fprintf(stderr, "could not make the picture or the scale function\n");
      status = 1;
    } else {
      od::ODAutoConvertLocationsMonitor monitor;
      monitor.updateWithPresets({preset});
      if (!waitOnMainQueue([&] { return monitor.started(); }, std::chrono::seconds(10))) {
        std::fprintf(stderr, "the monitor did not start\n");
        status = 1;
      }
      // The copy libvips reads is written before the watched one: the same bytes, and no
      // rivalry over the watched file.
      std::printf("%-8s %12s %12s %12s %12s %8s\n", "round", "pipeline s", "taken at s", "libvips s", "goal s", "met");
      double worstOver = -std::numeric_limits<double>::infinity();
      for (int round = 0; status == 0 && round < options.rounds; ++round) {
        const std::string file = name("single", round);
        writeFile(staging + "/" + file, jpeg);
        const Clock::time_point closed = writeFile(in + "/" + file, jpeg);
        double vips = 0;
        std::thread reference([&] { vips = vipsThumbnail(staging + "/" + file); });
        // The moment the monitor took the file (its log line) splits the waiting from the
        // conversion.
        Clock::time_point taken{};
        const std::string takenLine = "Processing File: " + in + "/" + file;
        const bool done = waitOnMainQueue(
            [&] {
              if (taken == Clock::time_point{} &&
                  od::ODAutoConvertLog::sharedLog().text().find(takenLine) != std::string::npos)
                taken = Clock::now();
              return od::labelAtPath(in + "/" + file) == 6;
            },
            std::chrono::seconds(60));
        const double pipeline = seconds(Clock::now() - closed);
        reference.join();
        if (!done || !fs::exists(out + "/" + file)) {
          std::fprintf(stderr, "round %d: no output\n", round);
          status = 1;
          break;
        }
        const double goal = 1.0 + 1.5 * vips;
        worstOver = std::max(worstOver, pipeline - goal);
        const double waited = taken == Clock::time_point{} ? pipeline : seconds(taken - closed);
        std::printf("%-8d %12.3f %12.3f %12.3f %12.3f %8s\n", round, pipeline, waited, vips, goal,
                    pipeline <= goal ? "yes" : "no");
      }
      if (status == 0) {
        // The batch: written into staging first, then moved in at once (each move is an
        // arrival of a whole file).
        for (int i = 0; i < options.batch; ++i) writeFile(staging + "/" + name("batch", i), jpeg);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < options.batch; ++i) fs::rename(staging + "/" + name("batch", i), in + "/" + name("batch", i));
        const bool all = waitOnMainQueue(
            [&] {
              for (int i = options.batch - 1; i >= 0; --i)
                if (od::labelAtPath(in + "/" + name("batch", i)) != 6) return false;
              return true;
            },
            std::chrono::seconds(30 + 10 * options.batch));
        const double total = seconds(Clock::now() - start);
        int outputs = 0;
        for (int i = 0; i < options.batch; ++i) outputs += fs::exists(out + "/" + name("batch", i)) ? 1 : 0;
        std::printf("\nbatch of %d: %.2f s in all, %.3f s per file, %d outputs%s\n", options.batch, total,
                    total / options.batch, outputs, all ? "" : " (timed out)");
        if (!all || outputs != options.batch) status = 1;
      }
      monitor.finishProcessing();
      waitOnMainQueue([&] { return !monitor.isConverting(); }, std::chrono::seconds(60));
      if (status == 0)
        std::printf("\nworst round %s the goal by %.3f s\n", worstOver <= 0 ? "within" : "over", std::abs(worstOver));
    }
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  vips_shutdown();
  return status;
}
