#include "AdjustmentsComposer/Window/ODImageAdjustmentBrowserView.h"

#include "AdjustmentsComposer/Window/ODAdjustmentsComposerViews.h"

namespace od {

ODImageAdjustmentBrowserView::ODImageAdjustmentBrowserView()
    : ODIconView("ODImageAdjustmentBrowserView", &adjustComposerBrowserViewBackgroundColor) {
  setObjectName(QStringLiteral("browserView"));
  setAccessibleName(QStringLiteral("Pictures"));
  setLoadMode(1);
  setSelectionDidChangeHandler([this] {
    if (viewDelegate_) viewDelegate_->selectionDidChangeInView(*this);
  });
  updateDisplayMode();
}

ODImageAdjustmentBrowserView::~ODImageAdjustmentBrowserView() { setSelectionDidChangeHandler(nullptr); }

ODItemDataSource::Ptr ODImageAdjustmentBrowserView::makeItemDataSource() {
  ODItemDataSource::Ptr source = ODItemDataSource::makeWithCacheId(kODVarnelImagePreviewCacheGroup);
  source->setFilterByFileFolder(kODFilterFilesOnly);
  source->setShowsRawFiles(true);
  source->setExcludeFormats(std::vector<std::string>{"XMP", "TXT", "HTML", "MOV"});
  return source;
}

void ODImageAdjustmentBrowserView::updateDisplayMode() {
  setBackgroundColor(kitColor(adjustComposerBrowserViewBackgroundColor(), QColor(40, 40, 40)));
  setSelectionColor(kitColor(iconSelectionLightroomColor(), QColor(90, 90, 90)));
  setFileTitleColor(QColor::fromRgbF(1, 1, 1, 1));
  setLabeledFileTitleColor(palette().color(QPalette::HighlightedText));
  viewport()->update();
}

bool ODImageAdjustmentBrowserView::selectItemAtIndex(std::int64_t index, bool command, bool shift) {
  if (viewDelegate_ && !viewDelegate_->selectionWillChangeInView(*this, index)) return false;
  return ODIconView::selectItemAtIndex(index, command, shift);
}

}  // namespace od
