// Two script commands through the session bus beside the libraries that do the same work in
// one process: SetFileIptc (22 texts into each of 200 camera-size JPEGs) beside libexiv2
// writing the same IPTC, and Quarterturn (90 degrees, lossless) beside libturbojpeg's
// tjTransform turning the same files. The program runs on a bus of its own, on the
// offscreen platform, with a private home; each side works on its own copies of the
// photos. Figures are per file; compare the ratios of one run.
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>

#include "CameraPhotos.h"
#include "PrivateBus.h"

namespace {

// main settles this before it builds the photos, because the photo set, copies() and the division
// in perFile() all use the same count.
int kFiles = 200;  // --files N takes fewer
constexpr const char* kName = "com.quenbright.ordalith9";

std::string gProgram;                  // the ordalith to run
// Points at a local of main, set before copies() reads it. The benchmark functions take only a
// State, so everything else they need comes through these globals.
const bench::CameraPhotos* gPhotos = nullptr;
std::vector<std::string> gOurs, gPeers;  // the copies of each side

/// The 22 texts of the IPTC list and the datasets libexiv2 gets for them.
const char* const kTexts[22] = {"A caption", "The writer", "A headline", "No instructions", "A. Photographer",
                                "Staff",     "Credit",     "Source",     "Title",           "20240102",
                                "City",      "State",      "Country",    "REF-1",           "CAT",
                                "sup1; sup2", "5",         "one; two; three", "(c) Nobody", "https://example.invalid",
                                "An event",  "Someone"};
// Entry i receives kTexts[i]. BM_SetIptc_Exiv2 picks out entries 9, 15 and 17 by index, so
// reordering either array means changing those numbers too.
const char* const kDatasets[22] = {
    "Iptc.Application2.Caption",       "Iptc.Application2.Writer",        "Iptc.Application2.Headline",
    "Iptc.Application2.SpecialInstructions", "Iptc.Application2.Byline", "Iptc.Application2.BylineTitle",
    "Iptc.Application2.Credit",        "Iptc.Application2.Source",        "Iptc.Application2.ObjectName",
    "Iptc.Application2.DateCreated",   "Iptc.Application2.City",          "Iptc.Application2.ProvinceState",
    "Iptc.Application2.CountryName",   "Iptc.Application2.TransmissionReference", "Iptc.Application2.Category",
    "Iptc.Application2.SuppCategory",  "Iptc.Application2.Urgency",       "Iptc.Application2.Keywords",
    "Iptc.Application2.Copyright",     "Iptc.Application2.Contact",       "Iptc.Application2.LocationName",
    "Iptc.Application2.Subject"};

// Needs gPhotos set and at least kFiles photos in it. The files keep one order on both sides, so
// gOurs[i] and gPeers[i] start from the same photo.
std::vector<std::string> copies(const std::string& folder) {
  std::filesystem::create_directories(folder);
  std::vector<std::string> files;
  for (int i = 0; i < kFiles; ++i) {
    const std::string target = folder + "/photo" + std::to_string(i) + ".jpg";
    std::filesystem::copy_file(gPhotos->files[std::size_t(i)], target,
                               std::filesystem::copy_options::overwrite_existing);
    files.push_back(target);
  }
  return files;
}

// Blocks until the answer comes, for up to an hour (the timeout is in milliseconds): Quarterturn
// sends the whole list in one call, which can outlast Qt's default timeout.
QDBusMessage call(const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kName, "/com/quenbright/ordalith9", kName, method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message, QDBus::Block, 3600 * 1000);
}

// A good answer has three values, the second of them an error number that is 0 on success. A
// timeout or a bus error comes back as an error message and fails the first test, and the size is
// checked before the index is used.
bool answeredWithoutError(const QDBusMessage& reply) {
  return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 3 &&
         reply.arguments()[1].toInt() == 0;
}

/// The run's figures: milliseconds per file (one iteration handles every file) and the load.
void perFile(benchmark::State& state, std::chrono::steady_clock::time_point start) {
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // One iteration of 5,000 ms over 200 files gives 25 ms/file. The max keeps the divisor from
  // being zero.
  state.counters["ms/file"] = ms / double(std::max<std::int64_t>(1, state.iterations())) / double(kFiles);
  double load = 0;
  // If the load can't be read, load stays 0.
  getloadavg(&load, 1);
  state.counters["load"] = load;
}

// One round trip per file, so the figure holds the bus cost of each call; BM_Quarterturn_Bus pays
// it once for the whole list.
void BM_SetFileIptc_Bus(benchmark::State& state) {
  QStringList texts;
  for (const char* t : kTexts) texts.push_back(QString::fromUtf8(t));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const std::string& file : gOurs) {
      const QDBusMessage reply = call("SetFileIptc", {QString::fromStdString("file://" + file), texts});
      // Returning here skips perFile(), so a failed run reports no figure for a partly handled
      // set.
      if (!answeredWithoutError(reply)) {
        state.SkipWithError("SetFileIptc failed");
        return;
      }
    }
  }
  perFile(state, start);
}

void BM_SetIptc_Exiv2(benchmark::State& state) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const std::string& file : gPeers) {
      auto image = Exiv2::ImageFactory::open(file);
      // Reads the Exif and XMP data too, which writeMetadata() then writes back; without it they
      // would be lost. The IPTC is replaced whole by the set built below.
      image->readMetadata();
      Exiv2::IptcData iptc;
      for (int i = 0; i < 22; ++i) {
        // These two datasets may repeat, so add() appends one per entry, where operator[] would
        // keep overwriting the first.
        if (i == 15 || i == 17) {
          // Lists: one dataset per entry.
          std::string list = kTexts[i];
          std::size_t from = 0;
          while (from <= list.size()) {
            // For "sup1; sup2" the first pass takes 0 to 4 and moves from to 5. The next finds no
            // semicolon, so end becomes the size, 10, the item " sup2" loses its space, and from =
            // 11 ends the loop.
            const std::size_t end = std::min(list.find(';', from), list.size());
            std::string item = list.substr(from, end - from);
            while (!item.empty() && item.front() == ' ') item.erase(item.begin());
            Exiv2::StringValue value(item);
            iptc.add(Exiv2::IptcKey(kDatasets[i]), &value);
            from = end + 1;
          }
        } else if (i == 9) {
          iptc[kDatasets[i]] = "2024-01-02";  // libexiv2's spelling of the same date
        } else {
          iptc[kDatasets[i]] = kTexts[i];
        }
      }
      image->setIptcData(iptc);
      image->writeMetadata();
    }
  }
  perFile(state, start);
}

void BM_Quarterturn_Bus(benchmark::State& state) {
  QStringList list;
  for (const std::string& file : gOurs) list.push_back(QString::fromStdString("file://" + file));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!answeredWithoutError(call("Quarterturn", {list, 90}))) {
      state.SkipWithError("Quarterturn failed");
      return;
    }
  }
  perFile(state, start);
}

// Reading and writing each file is timed along with the turn, since the program also works from
// files. The handle is made once, outside the timing.
void BM_Turn_tjTransform(benchmark::State& state) {
  tjhandle handle = tjInitTransform();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const std::string& file : gPeers) {
      std::ifstream in(file, std::ios::binary);
      std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      unsigned char* out = nullptr;
      unsigned long outSize = 0;
      tjtransform turn{};
      turn.op = TJXOP_ROT90;
      // A lossless turn can only move whole blocks, so the partial ones at the edge that can't be
      // turned are dropped. With 16-pixel blocks, a height of 1,080 would become 1,072.
      turn.options = TJXOPT_TRIM;
      if (tjTransform(handle, bytes.data(), bytes.size(), 1, &out, &outSize, &turn, 0) != 0) {
        state.SkipWithError("tjTransform failed");
        tjDestroy(handle);
        return;
      }
      // The input was read completely into bytes, so truncating the file here loses nothing. The
      // temporary stream closes at the end of the statement, which keeps the flush inside the
      // timing.
      std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(out),
                                                                    std::streamsize(outSize));
      // With out null and no flags, tjTransform allocates the result itself, and such a buffer
      // must go back through tjFree.
      tjFree(out);
    }
  }
  tjDestroy(handle);
  perFile(state, start);
}

// A fixed single iteration makes each repetition handle every file exactly once. The files are
// changed in place, so each later repetition starts from the previous one's result.
BENCHMARK(BM_SetFileIptc_Bus)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SetIptc_Exiv2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Quarterturn_Bus)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Turn_tjTransform)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // od_bench_Scripting [benchmark options] [--files N] [PROGRAM] (default: the ordalith of
  // this build). Each side turns or writes every file once per repetition.
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the benchmark options, so --files must come first among what is
  // left. Text that is no number counts as 0 and becomes 1.
  if (argc > 2 && std::string(argv[1]) == "--files") {
    kFiles = std::max(1, std::atoi(argv[2]));
    // Moves the program's name up to the new argv[0]: "bench --files 50 prog" becomes "bench prog"
    // with argc 2.
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  Magick::InitializeMagick(argv[0]);
  // Without an argument, /build/bench/od_bench_Scripting leads to /build/bin/ordalith.
  gProgram = argc > 1 ? argv[1]
                      : (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin/ordalith")
                            .string();
  const bench::CameraPhotos photos("od-bench-scripting", "out", 4, kFiles);
  gPhotos = &photos;
  // Declared after the photos, whose folder it uses, so it is destroyed before them.
  const bench::PrivateBus bus(photos.root);
  if (!bus.ok) return 1;
  QCoreApplication application(argc, argv);
  const pid_t program = bench::startChild({gProgram, "-ODShowFirstStepsDialog", "NO"});
  int status = 0;
  if (bench::waitForBusName(kName)) {
    // Copied before the benchmarks start, so the copying is in no figure.
    gOurs = copies(photos.root + "/ours");
    gPeers = copies(photos.root + "/peers");
    benchmark::RunSpecifiedBenchmarks();
  } else {
    std::fprintf(stderr, "%s did not take the scripting name\n", gProgram.c_str());
    status = 1;
  }
  // Reached whether or not the name was taken, and before the bus and the photos are destroyed at
  // the end of main.
  bench::stopChild(program);
  benchmark::Shutdown();
  return status;
}
