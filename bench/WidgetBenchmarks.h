// The main of a benchmark of widgets: the widgets on the offscreen platform, under an
// application that outlives the benchmarks and goes before the process's statics, which
// the widgets' devices must not outlive.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

namespace od::bench {

inline int runWidgetBenchmarks(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace od::bench
