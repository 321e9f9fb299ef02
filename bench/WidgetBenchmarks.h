// The main of a benchmark of widgets: the widgets on the offscreen platform, under an
// application that outlives the benchmarks and goes before the process's statics, which
// the widgets' devices must not outlive.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace od::bench {

inline int runWidgetBenchmarks(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

/// The run's own preferences: a fresh folder as XDG_CONFIG_HOME while the object lives
/// (made before the application, which reads the variable), removed at the end.
class OwnSettingsFolder {
 public:
  OwnSettingsFolder() : path_((std::filesystem::temp_directory_path() / "od-bench-XXXXXX").string()) {
    made_ = mkdtemp(path_.data()) != nullptr;
    if (made_) setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
  }
  ~OwnSettingsFolder() {
    std::error_code ec;
    if (made_) std::filesystem::remove_all(path_, ec);
  }
  OwnSettingsFolder(const OwnSettingsFolder&) = delete;
  OwnSettingsFolder& operator=(const OwnSettingsFolder&) = delete;
  bool made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
};

}  // namespace od::bench
