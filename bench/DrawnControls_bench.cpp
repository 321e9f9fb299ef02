// A panel of 40 drawn controls (16 sliders of the adjustments and gray looks, 16 buttons
// and check boxes, 8 pop-ups) repainted into an image at device pixel ratio 2, as a
// window repaints it. Beside it, the same panel of Qt's own QSlider, QPushButton,
// QCheckBox and QComboBox drawn by the Fusion style. Both are warm: each panel has been
// painted once, so every named picture is decoded before the timed repaints; the
// drawn panel's count of pictures looked up after the first paint is reported (0 when
// nothing is decoded again).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyleFactory>

#include <cstdlib>
#include <memory>

#include "Backend/Shared/Core/StartCore.h"
#include "Views/Kit/Drawn/ODDrawnButtons.h"
#include "Views/Kit/Drawn/ODDrawnFields.h"
#include "Views/Kit/Drawn/ODDrawnSliders.h"
#include "bench/WidgetBenchmarks.h"

namespace {

constexpr double kRatio = 2;

std::unique_ptr<QWidget> drawnPanel() {
  auto panel = std::make_unique<QWidget>();
  auto* grid = new QGridLayout(panel.get());
  for (int i = 0; i < 16; ++i) {
    std::unique_ptr<od::ODSliderCell> cell;
    if (i % 4 == 0) cell = std::make_unique<od::ODHueSliderCell>();
    else if (i % 4 == 1) cell = std::make_unique<od::ODGrayAdjustSliderCell>();
    else if (i % 4 == 2) cell = std::make_unique<od::ODCyanRedSliderCell>();
    else cell = std::make_unique<od::ODGraySliderCell>();
    auto* slider = new od::ODDrawnSlider(panel.get(), std::move(cell));
    slider->setRange(0, 100);
    slider->setValue(i * 6);
    slider->setNumberOfTickMarks(i % 2 ? 5 : 0);
    slider->setFixedSize(180, 22);
    grid->addWidget(slider, i / 2, i % 2);
  }
  for (int i = 0; i < 16; ++i) {
    od::ODDrawnButton* button;
    if (i % 2 == 0) button = new od::ODDarkButton(panel.get());
    else button = new od::ODGrayCheckbox(panel.get());
    button->setText(QStringLiteral("Button %1").arg(i));
    button->setFixedSize(120, 22);
    grid->addWidget(button, 8 + i / 4, 2 + i % 4);
  }
  for (int i = 0; i < 8; ++i) {
    auto* popup = new od::ODDrawnPopUpButton(std::make_unique<od::ODCommonPopUpButtonCell>(), panel.get());
    popup->addItems({QStringLiteral("First choice"), QStringLiteral("Second choice")});
    popup->setFixedSize(140, 22);
    grid->addWidget(popup, i, 6);
  }
  panel->resize(1200, 400);
  return panel;
}

std::unique_ptr<QWidget> fusionPanel() {
  auto panel = std::make_unique<QWidget>();
  panel->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  auto* grid = new QGridLayout(panel.get());
  QStyle* fusion = panel->style();
  for (int i = 0; i < 16; ++i) {
    auto* slider = new QSlider(Qt::Horizontal, panel.get());
    slider->setStyle(fusion);
    slider->setRange(0, 100);
    slider->setValue(i * 6);
    slider->setTickPosition(i % 2 ? QSlider::TicksAbove : QSlider::NoTicks);
    slider->setFixedSize(180, 22);
    grid->addWidget(slider, i / 2, i % 2);
  }
  for (int i = 0; i < 16; ++i) {
    QAbstractButton* button;
    if (i % 2 == 0) button = new QPushButton(QStringLiteral("Button %1").arg(i), panel.get());
    else button = new QCheckBox(QStringLiteral("Button %1").arg(i), panel.get());
    button->setStyle(fusion);
    button->setFixedSize(120, 22);
    grid->addWidget(button, 8 + i / 4, 2 + i % 4);
  }
  for (int i = 0; i < 8; ++i) {
    auto* popup = new QComboBox(panel.get());
    popup->setStyle(fusion);
    popup->addItems({QStringLiteral("First choice"), QStringLiteral("Second choice")});
    popup->setFixedSize(140, 22);
    grid->addWidget(popup, i, 6);
  }
  panel->resize(1200, 400);
  return panel;
}

void repaint(benchmark::State& state, QWidget& panel) {
  QImage target(panel.size() * kRatio, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(kRatio);
  panel.render(&target);  // warm: every picture decoded
  const std::size_t loaded = od::drawnImagesLoaded();
  for (auto _ : state) {
    target.fill(Qt::transparent);
    panel.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["pictures_loaded_after_first_paint"] = double(od::drawnImagesLoaded() - loaded);
}

void BM_DrawnPanel(benchmark::State& state) {
  od::startCore();
  std::unique_ptr<QWidget> panel = drawnPanel();
  repaint(state, *panel);
}
BENCHMARK(BM_DrawnPanel)->Unit(benchmark::kMicrosecond);

void BM_FusionPanel(benchmark::State& state) {
  std::unique_ptr<QWidget> panel = fusionPanel();
  repaint(state, *panel);
}
BENCHMARK(BM_FusionPanel)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return od::bench::runWidgetBenchmarks(argc, argv); }
