// The composer's strip: the browser's icon view over the items of one folder, in the
// composer's colours. Before a click changes the selection it asks its view delegate,
// which may refuse; after any change of the selection (clicks, keys) it tells it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"
#include "Browser/Views/ODIconView.h"

namespace od {

class ODImageAdjustmentBrowserView;

class ODImageAdjustmentBrowserViewDelegate {
 public:
  virtual ~ODImageAdjustmentBrowserViewDelegate() = default;
  /// Whether a click may select the item at the index.
  virtual bool selectionWillChangeInView(ODImageAdjustmentBrowserView&, std::int64_t) { return true; }
  virtual void selectionDidChangeInView(ODImageAdjustmentBrowserView&) {}
};

/// The cache group of the strip's previews.
inline constexpr const char* kODVarnelImagePreviewCacheGroup = "ODVarnelImagePreviewCacheGroup";

class ODImageAdjustmentBrowserView : public ODIconView {
 public:
  ODImageAdjustmentBrowserView();
  ~ODImageAdjustmentBrowserView() override;

  /// The strip's items: files only of one folder, raw files shown, sidecars, texts,
  /// pages and movies left out.
  static ODItemDataSource::Ptr makeItemDataSource();

  void setViewDelegate(ODImageAdjustmentBrowserViewDelegate* delegate) { viewDelegate_ = delegate; }
  ODImageAdjustmentBrowserViewDelegate* viewDelegate() const { return viewDelegate_; }
  /// Applies the composer's colours.
  void updateDisplayMode();

  double defaultIconWidth() const override { return 96; }
  double defaultIconHeight() const override { return 96; }
  bool selectItemAtIndex(std::int64_t index, bool command, bool shift) override;
  /// A double click only selects: the strip opens nothing else.
  void openFiles(const std::vector<ODItem::Ptr>&) override {}

 private:
  ODImageAdjustmentBrowserViewDelegate* viewDelegate_ = nullptr;
};

}  // namespace od
