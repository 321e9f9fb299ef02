// What every open passes through: the detection chain over 1,000 mixed files (camera
// JPEGs, PNGs, TIFFs and the legacy raster formats, a quarter each), each read from
// memory into a new document as File > Open reads it; beside it the same chain without
// the legacy raster readers' rows, and libmagic's magic_buffer over the first 64 KB of
// each file (identification only, the peer's whole job).
#include <benchmark/benchmark.h>
#include <magic.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace {

struct MixedFile {
  std::string name;
  std::vector<od::UInt8> bytes;
};

// The rows of the legacy raster readers, taken out for the comparison.
constexpr const char* kLegacyRows[] = {
    "readZeigSMirImage", "readIBMPICImage",   "readSinclairScreenImage", "readDuneAAIImage", "readVBMImage",
    "readVoxelImage",    "readSinclairQLImage", "readDFileImage",       "readPFSArtImage",  "readColoRIXImage",
    "readSHPImage",      "readMSPaintImage",  "readAliasPIXImage",       "readPCPaintImage", "readBAYOImage",
    "readArtRagePreviewImage", "readPICTBundleImage", "readC64Image",  "readC64ClutImage", "readDNoteImage",
    "readDLAnimationImage", "readQDVImage",   "readVFFImage",            "readGRPImage",     "readImageLabImage",
    "readMAKIImage",     "readPSXTIMImage"};

std::vector<MixedFile> mixedFiles() {
  static std::vector<MixedFile> files = [] {
    std::vector<MixedFile> out;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("od-probe-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "legacy");
    const std::string script = std::string(OD_SOURCE_DIR) + "/tests/journeys/legacy_raster_fixtures.py";
    const std::string make =
        "/usr/bin/python3 " + script + " " + (dir / "legacy").string() + " >/dev/null && /usr/bin/python3 -c \""
        "import numpy as np; from PIL import Image; rng = np.random.default_rng(3)\n"
        "for i in range(250):\n"
        "  a = (np.add.outer(np.arange(768), np.arange(1024)) % 256).astype(np.uint8)\n"
        "  p = np.stack([a, a[::-1], (a + i) % 256], -1).astype(np.int32) + rng.integers(0, 8, (768, 1024, 3))\n"
        "  im = Image.fromarray(np.clip(p, 0, 255).astype(np.uint8))\n"
        "  im.save('" + (dir / "p").string() + "%d.jpg' % i, quality=90)\n"
        "  im.resize((320, 240)).save('" + (dir / "p").string() + "%d.png' % i)\n"
        "  im.resize((320, 240)).save('" + (dir / "p").string() + "%d.tif' % i)\n\"";
    if (std::system(make.c_str()) != 0) return out;
    std::vector<std::filesystem::path> legacy;
    for (const auto& e : std::filesystem::directory_iterator(dir / "legacy"))
      if (e.path().extension() != ".PAL") legacy.push_back(e.path());
    std::sort(legacy.begin(), legacy.end());
    const auto load = [&](const std::filesystem::path& p) {
      std::ifstream in(p, std::ios::binary);
      out.push_back({p.filename().string(), std::vector<od::UInt8>(std::istreambuf_iterator<char>(in), {})});
    };
    for (int i = 0; i < 250; ++i) {
      for (const char* ext : {".jpg", ".png", ".tif"}) load(dir / ("p" + std::to_string(i) + ext));
      load(legacy[std::size_t(i) % legacy.size()]);
    }
    std::filesystem::remove_all(dir);
    return out;
  }();
  return files;
}

// One file through the chain, read from memory into a new document as File > Open reads it.
bool detectOne(const MixedFile& f, od::ODBContextManager* context) {
  std::vector<od::UInt8> copy = f.bytes;
  od::UInt8* data = copy.data();
  od::SInt64 length = od::SInt64(copy.size());
  auto document = od::ODDocumentData::create(context);
  od::DetectionRequest r;
  r.context = context;
  r.document = document.get();
  r.data = &data;
  r.length = &length;
  r.name = f.name;
  r.reportMode = 1;
  return od::detectFormatAndRead(r);
}

bool haveMixedFiles(benchmark::State& state) {
  if (mixedFiles().size() == 1000) return true;
  state.SkipWithError("the mixed files could not be made (Pillow)");
  return false;
}

std::vector<MixedFile> selectedFiles(bool legacyFiles) {
  std::vector<MixedFile> files = mixedFiles();
  if (files.size() == 1000 && !legacyFiles) {
    std::vector<MixedFile> others;
    for (std::size_t i = 0; i < files.size(); ++i)
      if (i % 4 != 3) others.push_back(files[i]);
    files = std::move(others);
  }
  return files;
}

// Only one row registered: the chain row `row`, or (negative) the fallback row -row.
void registerOnlyRow(int row) {
  od::registerBuiltInReaders();
  if (row != 0) od::registerEmbeddedJPEGReader(nullptr);
  for (const od::ProbeRow& r : od::probeChainRows())
    if (r.row != row) od::registerProbeReader(r.row, nullptr);
  for (int f = 1; f <= 7; ++f)
    if (-f != row) od::registerFallbackReader(f, nullptr);
}

// The row that reads each file (0 where none does alone), found by offering every file
// to each row alone in the chain's order, then to each fallback row alone.
std::vector<int> winningRows(const std::vector<MixedFile>& files, od::ODBContextManager* context) {
  std::vector<int> rows(files.size(), 0);
  std::vector<int> order;
  for (const od::ProbeRow& r : od::probeChainRows()) order.push_back(r.row);
  for (int f = 1; f <= 7; ++f) order.push_back(-f);
  for (int row : order) {
    registerOnlyRow(row);
    for (std::size_t i = 0; i < files.size(); ++i)
      if (rows[i] == 0 && detectOne(files[i], context)) rows[i] = row;
  }
  return rows;
}

// The chain over the mixed files (or only the camera JPEGs, PNGs and TIFFs, which the
// legacy rows all decline: what those rows add to every other open).
void detectAll(benchmark::State& state, bool legacyRows, bool legacyFiles = true) {
  const std::vector<MixedFile> files = selectedFiles(legacyFiles);
  if (!haveMixedFiles(state)) return;
  od::registerBuiltInReaders();
  if (!legacyRows)
    for (const char* row : kLegacyRows) od::registerProbeReader(od::probeRowForReader(row), nullptr);
  auto context = od::test::makeQuietContext();
  int read = 0;
  for (auto _ : state) {
    read = 0;
    for (const MixedFile& f : files) read += detectOne(f, context.get()) ? 1 : 0;
  }
  state.counters["files_read"] = read;
  state.counters["files"] = double(files.size());
}

// The winning rows of the mixed files (or of the others alone), found once.
const std::vector<int>& winningRowsOf(bool legacyFiles, const std::vector<MixedFile>& files,
                                      od::ODBContextManager* context) {
  static std::vector<int> allRows, otherRows;
  std::vector<int>& rows = legacyFiles ? allRows : otherRows;
  if (rows.empty()) rows = winningRows(files, context);
  return rows;
}

// Times the files a group at a time, by their winning row, each group after
// `registerFor(row)` (untimed); the number of files read at the last pass.
template <typename Register>
int detectByGroups(benchmark::State& state, const std::vector<MixedFile>& files, const std::vector<int>& rows,
                   od::ODBContextManager* context, Register registerFor) {
  std::vector<int> groups(rows);
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  int read = 0;
  for (auto _ : state) {
    read = 0;
    for (int row : groups) {
      state.PauseTiming();
      registerFor(row);
      state.ResumeTiming();
      for (std::size_t i = 0; i < files.size(); ++i)
        if (rows[i] == row) read += detectOne(files[i], context) ? 1 : 0;
    }
  }
  od::registerBuiltInReaders();
  state.counters["files_read"] = read;
  state.counters["files"] = double(files.size());
  return read;
}

// Each file read by the one row that reads it in the whole chain, with every other row
// taken out: the readers' own work, so that the chain's time less this one is what
// identifying the files costs (the part to set beside libmagic, which only identifies).
void readByWinnersAlone(benchmark::State& state, bool legacyFiles) {
  const std::vector<MixedFile> files = selectedFiles(legacyFiles);
  if (!haveMixedFiles(state)) return;
  auto context = od::test::makeQuietContext();
  const std::vector<int>& rows = winningRowsOf(legacyFiles, files, context.get());
  detectByGroups(state, files, rows, context.get(), registerOnlyRow);
  state.counters["unplaced"] = double(std::count(rows.begin(), rows.end(), 0));
}

void BM_DetectChain(benchmark::State& state) { detectAll(state, true); }
void BM_DetectChainWithoutLegacyRows(benchmark::State& state) { detectAll(state, false); }
void BM_DetectChainOtherFiles(benchmark::State& state) { detectAll(state, true, false); }
void BM_DetectChainOtherFilesWithoutLegacyRows(benchmark::State& state) { detectAll(state, false, false); }

// Identification alone: each file through the chain with the row that reads it taken
// out (and the fallback rows and the embedded-JPEG search where a chain row reads it),
// so that it meets every probe and every one declines; files no row reads go through
// the chain as they are. This is every probe's cost (more than an open pays, which
// stops at its reader) and none of a reader's decoding: files_read stays 0.
void identifyOnly(benchmark::State& state, bool legacyRows, bool legacyFiles) {
  const std::vector<MixedFile> files = selectedFiles(legacyFiles);
  if (!haveMixedFiles(state)) return;
  auto context = od::test::makeQuietContext();
  const std::vector<int>& rows = winningRowsOf(legacyFiles, files, context.get());
  detectByGroups(state, files, rows, context.get(), [&](int row) {
    od::registerBuiltInReaders();
    if (!legacyRows)
      for (const char* name : kLegacyRows) od::registerProbeReader(od::probeRowForReader(name), nullptr);
    if (row == 0) return;
    if (row > 0) {
      od::registerProbeReader(row, nullptr);
      od::registerEmbeddedJPEGReader(nullptr);
      od::registerProbeReader(od::probeRowForReader("readJPEGImage"), nullptr);
    }
    for (int f = 1; f <= 7; ++f) od::registerFallbackReader(f, nullptr);
  });
}

void BM_IdentifyOnly(benchmark::State& state) { identifyOnly(state, true, true); }
void BM_IdentifyOnlyWithoutLegacyRows(benchmark::State& state) { identifyOnly(state, false, true); }
void BM_IdentifyOtherFilesOnly(benchmark::State& state) { identifyOnly(state, true, false); }
void BM_IdentifyOtherFilesOnlyWithoutLegacyRows(benchmark::State& state) { identifyOnly(state, false, false); }
void BM_ReadByWinnersAlone(benchmark::State& state) { readByWinnersAlone(state, true); }
void BM_ReadOtherFilesByWinnersAlone(benchmark::State& state) { readByWinnersAlone(state, false); }

void libmagicOver(benchmark::State& state, bool legacyFiles) {
  const std::vector<MixedFile> files = selectedFiles(legacyFiles);
  magic_t cookie = magic_open(MAGIC_NONE);
  if (!cookie || magic_load(cookie, nullptr) != 0) {
    state.SkipWithError("libmagic could not load its database");
    return;
  }
  std::size_t named = 0;
  for (auto _ : state) {
    named = 0;
    for (const MixedFile& f : files) {
      const char* kind = magic_buffer(cookie, f.bytes.data(), std::min<std::size_t>(f.bytes.size(), 65536));
      named += kind && std::string(kind) != "data";
    }
  }
  state.counters["files_named"] = double(named);
  magic_close(cookie);
}

void BM_LibmagicBuffer(benchmark::State& state) { libmagicOver(state, true); }
void BM_LibmagicBufferOtherFiles(benchmark::State& state) { libmagicOver(state, false); }

BENCHMARK(BM_DetectChain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DetectChainWithoutLegacyRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DetectChainOtherFiles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DetectChainOtherFilesWithoutLegacyRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadByWinnersAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadOtherFilesByWinnersAlone)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IdentifyOnly)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_IdentifyOnlyWithoutLegacyRows)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_IdentifyOtherFilesOnly)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_IdentifyOtherFilesOnlyWithoutLegacyRows)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LibmagicBuffer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibmagicBufferOtherFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
