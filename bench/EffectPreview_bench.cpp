// The brightness dialog's preview refresh per slider step, on the offscreen platform:
//   - DialogStep: one step of the red brightness row with the dialog shown over a
//     24-megapixel picture (the linked rows, the fields and the after square rebuilt);
//   - Refresh300: the refresh itself on a 300 x 300 preview square: the square copied
//     from the picture's reduced copy and the brightness, contrast and hue pass run on it;
//   - QImageTable300: Qt's own pass of a colour table over the same 300 x 300 pixels (a
//     QImage's per-channel lookup of three 256-entry tables), the plain reference.
// Wall-clock time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Backend/Utils/ODQContexts.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "PictureDocuments.h"

namespace {

constexpr int kSide = 300;

od::bench::PictureDocuments& scene() {
  static od::bench::PictureDocuments s;
  return s;
}

void BM_DialogStep(benchmark::State& state) {
  od::ODBrightnessDialog dialog;
  dialog.setDocumentData(scene().document(false, false));
  dialog.window();
  dialog.prepareToShow();
  std::int64_t value = 100;
  for (auto _ : state) {
    value = value >= 190 ? 100 : value + 1;
    dialog.setProperty(od::ODBrightnessDialog::Property::brightnessRed, value);
  }
  dialog.prepareToClose();
}

// A 300 x 300 square of smooth colours, as a reduced copy of the picture gives it.
CGContextRef newSquare() {
  CGContextRef c = od::ODQCreateXRGBBitmapContext(kSide, kSide);
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t row = CGBitmapContextGetBytesPerRow(c);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      std::uint8_t* px = p + std::size_t(y) * row + std::size_t(x) * 4;
      px[0] = 255;
      px[1] = std::uint8_t(x * 255 / kSide);
      px[2] = std::uint8_t(y * 255 / kSide);
      px[3] = std::uint8_t((x + y) * 127 / kSide);
    }
  return c;
}

void BM_Refresh300(benchmark::State& state) {
  CGContextRef source = newSquare();
  CGContextRef square = od::ODQCreateXRGBBitmapContext(kSide, kSide);
  const std::size_t bytes = CGBitmapContextGetBytesPerRow(source) * kSide;
  int value = 100;
  for (auto _ : state) {
    value = value >= 190 ? 100 : value + 1;
    std::memcpy(CGBitmapContextGetData(square), CGBitmapContextGetData(source), bytes);
    od::ODEffectsBridge::adjustColorsForContext(square, value, 100, 100, 100, 100, 100, 100, 0, 0, 0);
    benchmark::DoNotOptimize(CGBitmapContextGetData(square));
  }
  CGContextRelease(square);
  CGContextRelease(source);
}

void BM_QImageTable300(benchmark::State& state) {
  CGContextRef source = newSquare();
  const QImage from(static_cast<const uchar*>(CGBitmapContextGetData(source)), kSide, kSide,
                    qsizetype(CGBitmapContextGetBytesPerRow(source)), QImage::Format_RGB32);
  int value = 100;
  std::array<std::uint8_t, 256> table{};
  for (auto _ : state) {
    value = value >= 190 ? 100 : value + 1;
    for (int i = 0; i < 256; ++i) table[std::size_t(i)] = std::uint8_t(std::min(255, i + (value - 100) * 255 / 100));
    QImage image = from.copy();
    for (int y = 0; y < kSide; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < kSide; ++x) {
        const QRgb p = line[x];
        line[x] = qRgb(table[std::size_t(qRed(p))], qGreen(p), qBlue(p));
      }
    }
    benchmark::DoNotOptimize(image.constBits());
  }
  CGContextRelease(source);
}

}  // namespace

int main(int argc, char** argv) {
  // The dialog's widgets on the offscreen platform; its preferences in a folder of the run.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string settings = (std::filesystem::temp_directory_path() / "od-bench-XXXXXX").string();
  if (!mkdtemp(settings.data())) return 1;
  setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BrightnessPreview/DialogStep", BM_DialogStep)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BrightnessPreview/Refresh300", BM_Refresh300)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BrightnessPreview/QImageTable300", BM_QImageTable300)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(settings);
  return 0;
}
