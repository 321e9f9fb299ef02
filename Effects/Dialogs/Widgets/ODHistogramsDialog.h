// The histograms of an image, for information: the histograms view over the image's
// luminance and, for colour images, its red, green and blue channels, with the count of
// the marked range, the mean levels and the pixel count. The window runs it modally and
// acts on nothing after it.
#pragma once

#include <QCheckBox>
#include <QPointer>
#include <QTableWidget>
#include <functional>
#include <memory>

#include "Controllers/Windows/ODWindowController.h"
#include "Effects/Dialogs/Widgets/ODHistogramsView.h"

class QComboBox;
class QLabel;

namespace od {

class ODHistogramsDialog final : public ODWindowController {
 public:
  explicit ODHistogramsDialog(bool grayscale);
  /// Luminance, red, green and blue.
  static std::unique_ptr<ODHistogramsDialog> histogramsDialog();
  /// Luminance only.
  static std::unique_ptr<ODHistogramsDialog> histogramsGrayscaleDialog();

  /// The image whose histograms are shown: anything with calculateFullHistogram,
  /// imageWidth, imageHeight and isGrayImage (the document data).
  template <class Data>
  void setDocumentData(const std::shared_ptr<Data>& data) {
    std::weak_ptr<Data> weak = data;
    setSources(
        [weak](ODHistogramsViewState::Histogram& l, ODHistogramsViewState::Histogram& r,
               ODHistogramsViewState::Histogram& g, ODHistogramsViewState::Histogram& b) {
          if (auto d = weak.lock()) d->calculateFullHistogram(l.data(), r.data(), g.data(), b.data());
        },
        [weak]() -> std::int64_t {
          auto d = weak.lock();
          return d ? std::int64_t(d->imageWidth()) * std::int64_t(d->imageHeight()) : 0;
        },
        [weak] {
          auto d = weak.lock();
          return d && d->isGrayImage();
        });
  }
  bool isGrayscale() const { return grayscale_; }
  ODHistogramsView* histogramsView() const { return view_; }
  /// The table of the counts of every level: filled once, at the first histograms.
  QTableWidget* table() const { return table_; }
  /// Tall peaks cut in the graph ("ODHistogramClipPeaks"); setting it redraws the graph.
  bool clipPeaks() const;
  void setClipPeaks(bool on);
  void prepareToShow() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void setSources(std::function<void(ODHistogramsViewState::Histogram&, ODHistogramsViewState::Histogram&,
                                     ODHistogramsViewState::Histogram&, ODHistogramsViewState::Histogram&)>
                      histogram,
                  std::function<std::int64_t()> pixels, std::function<bool()> gray);
  void refreshTexts();
  void updateTableView(const std::array<ODHistogramsViewState::Histogram, 4>& counts);

  bool grayscale_;
  std::function<void(ODHistogramsViewState::Histogram&, ODHistogramsViewState::Histogram&,
                     ODHistogramsViewState::Histogram&, ODHistogramsViewState::Histogram&)>
      histogram_;
  std::function<std::int64_t()> pixels_;
  std::function<bool()> gray_;
  QPointer<ODHistogramsView> view_;
  QPointer<QComboBox> channel_;
  QPointer<QLabel> facts_;
  QPointer<QTableWidget> table_;
  QPointer<QCheckBox> clipPeaks_;
  bool followsView_ = false;
};

}  // namespace od
