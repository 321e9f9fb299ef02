// The preferences search: building the index over sixty panes of some 1,500 control
// texts (each pane's view made and walked once, as on the first key typed), and one
// keystroke's filter and sort, beside a plain QStringList::filter over the same texts.
// Goals: the index under 300 ms, each keystroke under 5 ms.
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Controllers/Preferences/ODPreferencesContainer.h"
#include "Controllers/Preferences/ODPreferencesDialog.h"
#include "bench/WidgetBenchmarks.h"

namespace {

constexpr int kPanes = 60;
constexpr int kControlsPerPane = 25;  // 60 × 25 = 1,500 texts

const char* const kWords[] = {"undo", "margin", "zoom", "colour", "screen", "window", "folder", "thumbnail",
                              "préférence", "cache", "rulers", "gradient", "selection", "clipboard", "camera"};

std::string controlText(int pane, int control) {
  return std::string("Use the ") + kWords[(pane + control) % 15] + " setting " + std::to_string(pane * 100 + control);
}

// A pane of check boxes, labels and a pop-up, as the built panes look.
class BenchPane : public od::ODPreferencesContainer {
 public:
  BenchPane(std::string name, int pane) : ODPreferencesContainer(std::move(name)), pane_(pane) {}

 protected:
  void loadView(QWidget* view) override {
    auto* form = new QFormLayout(view);
    for (int c = 0; c + 5 < kControlsPerPane; ++c)
      form->addRow(new QCheckBox(QString::fromStdString(controlText(pane_, c)), view));
    auto* popUp = new QComboBox(view);
    for (int c = kControlsPerPane - 5; c < kControlsPerPane - 1; ++c) popUp->addItem(QString::fromStdString(controlText(pane_, c)));
    form->addRow(new QLabel(QString::fromStdString(controlText(pane_, kControlsPerPane - 1)), view), popUp);
  }

 private:
  int pane_;
};

od::ODPreferencesTree benchTree() {
  od::ODPreferencesTree tree;
  for (int p = 0; p < 6; ++p) {
    od::ODPreferencesEntry page{"Page" + std::to_string(p), "Page " + std::to_string(p), "", "", "", {}};
    for (int e = 0; e < kPanes / 6; ++e) {
      const int pane = p * (kPanes / 6) + e;
      const std::string name = "BenchPane" + std::to_string(pane);
      od::ODPreferencesContainer::registerContainerClass(name, [name, pane] { return std::make_unique<BenchPane>(name, pane); });
      page.subtabs.push_back(od::ODPreferencesEntry{"", "Entry " + std::to_string(pane), "", "", name, {}});
    }
    tree.push_back(std::move(page));
  }
  return tree;
}

void ensureCore() {
  static const bool started = [] {
    od::startCore();
    return true;
  }();
  (void)started;
}

void BM_BuildIndex(benchmark::State& state) {
  ensureCore();
  const od::ODPreferencesTree tree = benchTree();
  std::size_t paths = 0;
  for (auto _ : state) {
    od::ODPreferencesDialog dialog;
    dialog.setPreferencesTree(tree);
    paths = dialog.searchIndex().size();
    benchmark::DoNotOptimize(paths);
  }
  state.counters["paths"] = double(paths);
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke(benchmark::State& state) {
  ensureCore();
  od::ODPreferencesDialog dialog;
  dialog.setPreferencesTree(benchTree());
  dialog.searchIndex();
  for (auto _ : state) benchmark::DoNotOptimize(dialog.completionsForText("prefer"));
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMicrosecond);

// The plain toolkit filter over the same paths: case-blind only, no sort.
void BM_QStringListFilter(benchmark::State& state) {
  ensureCore();
  od::ODPreferencesDialog dialog;
  dialog.setPreferencesTree(benchTree());
  QStringList paths;
  for (const std::string& p : dialog.searchIndex()) paths.push_back(QString::fromStdString(p));
  for (auto _ : state) benchmark::DoNotOptimize(paths.filter(QStringLiteral("prefer"), Qt::CaseInsensitive));
}
BENCHMARK(BM_QStringListFilter)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  od::bench::OwnSettingsFolder settings;
  return od::bench::runWidgetBenchmarks(argc, argv);
}
