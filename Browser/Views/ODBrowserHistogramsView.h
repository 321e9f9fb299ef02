// The strip of the preview that draws the picture's red, green and blue histograms as
// translucent filled curves over a white underlay and a dashed grid. The counts come
// from the picture's wrapper and the curves are built off the main thread; drawing only
// fills the prepared curves.
#pragma once

#include <QPainterPath>
#include <QWidget>
#include <array>
#include <memory>
#include <mutex>
#include <optional>

#include "Browser/Caches/ODImageExtendedWrapper.h"

namespace od {

class ODBrowserHistogramsView : public QWidget {
  Q_OBJECT

 public:
  explicit ODBrowserHistogramsView(QWidget* parent = nullptr);
  ~ODBrowserHistogramsView() override;

  /// Builds the curves of the wrapper on a background thread, then redraws; null (or a
  /// picture without histograms) leaves the grid empty.
  void obtainHistogramsFromWrapperInBackground(std::shared_ptr<const ODImageExtendedWrapper> wrapper);
  /// The same on the calling thread.
  void obtainHistogramsFromWrapper(const std::shared_ptr<const ODImageExtendedWrapper>& wrapper);
  bool hasHistograms() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  using Curves = std::array<QPainterPath, 3>;
  std::shared_ptr<const Curves> curves() const;
  static std::shared_ptr<const Curves> makeCurves(const std::shared_ptr<const ODImageExtendedWrapper>& wrapper);

  mutable std::mutex lock_;
  std::shared_ptr<const Curves> curves_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::uint64_t generation_ = 0;
};

}  // namespace od
