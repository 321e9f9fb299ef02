// Selections of many runs: the magic pen over a ragged comb of 4,000 x 3,000 pixels
// (the region built run by run, added to the document's selection and outlined twice,
// as two redraws with the selection do), and the native package's coded selection of
// many runs read back, alone and in a whole package. All grow linearly with the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "Backend/Formats/Native/NativePackage.h"
#include "Backend/Formats/Native/PackageObjects.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/Editing/PaintingKernels.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace {

constexpr std::size_t kWidth = 4000;
constexpr std::size_t kHeight = 3000;

/// A white image crossed by black walls one pixel wide every eight columns, each from
/// the top down to a height of its own, above a white band along the bottom: the area
/// the magic pen selects from the band is a comb of ragged teeth.
std::shared_ptr<od::ODDocumentData> combDocument() {
  auto document = od::ODDocumentData::create(nullptr);
  od::CGPtr<od::CGContext> image(od::ODQCreateBitmapContextForColorModel(kWidth, kHeight, 32, od::kODQModelRGB, false));
  auto* pixels = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(image.get()));
  const std::size_t rowBytes = od::CGBitmapContextGetBytesPerRow(image.get());
  std::memset(pixels, 255, rowBytes * kHeight);
  for (std::size_t x = 7; x < kWidth; x += 8) {
    const std::size_t wallRows = kHeight - 16 - (x * 37) % 700;  // rows from the top
    for (std::size_t row = 0; row < wallRows; ++row) std::memset(pixels + row * rowBytes + 4 * x, 0, 4);
  }
  od::setCurrentImageContext(document.get(), image.get());
  od::setImageDimensions(document.get(), std::int64_t(kWidth), std::int64_t(kHeight));
  document->bildPtr()->BitsProPixel = 32;
  return document;
}

void BM_MagicPenOnRaggedComb(benchmark::State& state) {
  auto document = combDocument();
  for (auto _ : state) {
    document->setSelectionRegion(nullptr);
    od::selectWithMagicPen(nullptr, document.get(), false, 2, 2);
    const auto& selection = document->selectionRegion();
    auto* region = dynamic_cast<od::ODSelectionRegion*>(selection.get());
    if (!region) {
      state.SkipWithError("no selection");
      break;
    }
    for (int redraw = 0; redraw < 2; ++redraw) {
      od::CGPtr<od::CGPath> outline(region->newCGPath());
      benchmark::DoNotOptimize(outline.get());
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth * kHeight));
}
BENCHMARK(BM_MagicPenOnRaggedComb)->Unit(benchmark::kMillisecond);

void BM_PackageSelectionRuns(benchmark::State& state) {
  od::registerNativeArchiveClasses();
  // Rows of 1,024 one-pixel runs: 1,024 rows make 2^20 runs.
  const int rows = int(state.range(0));
  auto region = od::ODSelectionRegion::initEmptyWithSize(od::CGSize{2048, double(rows)});
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 2048; x += 2) region->addRect(od::CGRectMake(x, y, 1, 1));
  const auto archiving = std::chrono::steady_clock::now();
  const std::vector<std::uint8_t> data =
      od::KeyedArchiver::archivedDataWithRootObject(od::ArchivedSelectionRegion(region));
  state.counters["archive_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - archiving).count();
  state.counters["archive_MiB"] = double(data.size()) / double(1 << 20);
  for (auto _ : state) {
    auto decoded = od::KeyedUnarchiver::unarchiveObjectOfClass<od::ArchivedSelectionRegion>(data);
    if (!decoded || !decoded->region) {
      state.SkipWithError("not decoded");
      break;
    }
    benchmark::DoNotOptimize(decoded->region->bounds());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(rows) * 1024);
}
// The archive_s counter shows the writing (the binary property list included); 1,024
// rows are the 2^20 runs of the largest selection.
BENCHMARK(BM_PackageSelectionRuns)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// A whole package (a 2,048-wide document with such a selection) read back from its bytes.
void BM_PackageOpenWithSelection(benchmark::State& state) {
  od::registerNativeArchiveClasses();
  const int rows = int(state.range(0));
  auto document = od::ODDocumentData::create(nullptr);
  od::CGPtr<od::CGContext> image(od::ODQCreateBitmapContextForColorModel(2048, std::size_t(rows), 32, od::kODQModelRGB, false));
  od::setCurrentImageContext(document.get(), image.get());
  od::setImageDimensions(document.get(), 2048, rows);
  document->bildPtr()->BitsProPixel = 32;
  auto region = od::ODSelectionRegion::initEmptyWithSize(od::CGSize{2048, double(rows)});
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 2048; x += 2) region->addRect(od::CGRectMake(x, y, 1, 1));
  document->setSelectionRegion(region);
  const std::vector<std::uint8_t> package = od::createNativePackageData(document.get());
  for (auto _ : state) {
    auto directory = od::directoryFromNativePackageData(package);
    auto opened = od::ODDocumentData::create(nullptr);
    if (!directory || !od::readNativeDocumentPackage(opened.get(), *directory) || !opened->selectionRegion()) {
      state.SkipWithError("not opened");
      break;
    }
    benchmark::DoNotOptimize(opened->selectionRegion()->bounds());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(rows) * 1024);
}
BENCHMARK(BM_PackageOpenWithSelection)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
