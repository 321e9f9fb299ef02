// The brightness dialog's preview refresh per slider step, on the offscreen platform:
//   - DialogStep: one step of the red brightness row with the dialog shown over a
//     24-megapixel picture (the linked rows, the fields and the after square rebuilt);
//   - Refresh300: the refresh itself on a 300 x 300 preview square: the square copied
//     from the picture's reduced copy and the brightness, contrast and hue pass run on it;
//   - QImageTable300: a plain colour-table pass over the same 300 x 300 pixels in a Qt
//     image (a copy, then each channel looked up in its own 256-entry table), the
//     reference a refresh is measured against.
// Wall-clock time.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Backend/Utils/ODQContexts.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "PictureDocuments.h"
#include "WidgetBenchmarks.h"

namespace od {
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
  std::array<std::array<std::uint8_t, 256>, 3> tables{};
  for (auto _ : state) {
    value = value >= 190 ? 100 : value + 1;
    // One table per channel, as brightness and contrast per channel give them.
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i)
        tables[std::size_t(c)][std::size_t(i)] =
            std::uint8_t(std::clamp(i + (c == 0 ? (value - 100) * 255 / 100 : 0), 0, 255));
    QImage image = from.copy();
    for (int y = 0; y < kSide; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < kSide; ++x) {
        const QRgb p = line[x];
        line[x] = qRgb(tables[0][std::size_t(qRed(p))], tables[1][std::size_t(qGreen(p))],
                       tables[2][std::size_t(qBlue(p))]);
      }
    }
    benchmark::DoNotOptimize(image.constBits());
  }
  CGContextRelease(source);
}

}  // namespace
}  // namespace od

int main(int argc, char** argv) {
  // The dialog's widgets on the offscreen platform; its preferences in a folder of the run.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const od::bench::OwnSettingsFolder settings;
  if (!settings.made()) return 1;
  QApplication application(argc, argv);
  if (VIPS_INIT(argv[0]) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BrightnessPreview/DialogStep", od::BM_DialogStep)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BrightnessPreview/Refresh300", od::BM_Refresh300)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BrightnessPreview/QImageTable300", od::BM_QImageTable300)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
