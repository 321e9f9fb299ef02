/*
 * Connects the two levels views to the document and to the dialog's fields and preview. Each value
 * set in a view comes back through its changed callback to viewChanged(), which refreshes the
 * field texts and then tells the preview, so the setters here only need to write to the views. The
 * views hold the values; this class reads them back as whole levels, with the midtone turned into
 * a gamma.
 */
#include "Effects/Dialogs/States/ODLevelsDialogState.h"

#include <cmath>
#include <cstdio>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Effects/Entries/ODEffectsBridge.h"

namespace od {

ODLevelsDialogState::ODLevelsDialogState(ODLevelsViewState* levelsView, ODOutLevelsViewState* outLevelsView,
                                         std::shared_ptr<ODImageDocumentDataBridge> document)
    : levels_(levelsView), out_(outLevelsView), document_(std::move(document)) {
  observe();
  // The dialog is the levels view's histogram source.
  if (document_) {
    // The lambda holds its own reference to the document and does not capture this.
    levels_->histogramSource = [doc = document_](auto& combined, auto& red, auto& green, auto& blue) {
      doc->calculateFullHistogram(combined.data(), red.data(), green.data(), blue.data());
    };
    // Reads the counts at once, so automatic() has a histogram to work on before the view is first
    // drawn.
    levels_->updateHistograms();
  }
}

// The views live longer than this object and their changed callbacks capture this, so they must be
// cleared here. Clearing histogramSource also lets go of the document reference it holds.
ODLevelsDialogState::~ODLevelsDialogState() {
  levels_->changed = nullptr;
  out_->changed = nullptr;
  levels_->histogramSource = nullptr;
}

// Each view has a single changed callback, so this replaces any handler set before; a view can
// report to one dialog state at a time.
void ODLevelsDialogState::observe() {
  levels_->changed = [this] { viewChanged(); };
  out_->changed = [this] { viewChanged(); };
}

void ODLevelsDialogState::viewChanged() {
  if (fieldsChanged) fieldsChanged(fieldTexts());
  if (parametersDidChange) parametersDidChange();
}

int ODLevelsDialogState::low() const { return int(std::trunc(levels_->low())); }
int ODLevelsDialogState::high() const { return int(std::trunc(levels_->high())); }
int ODLevelsDialogState::outlow() const { return int(std::trunc(out_->outlow())); }
int ODLevelsDialogState::outhigh() const { return int(std::trunc(out_->outhigh())); }

double ODLevelsDialogState::medium() const {
  const double l = levels_->low(), h = levels_->high();
  // A midtone near low gives almost 2, one near high almost 0. With low 0, high 255 and midtone
  // 128 the result is about 0.996, shown as 1.00.
  return h > l ? 2.0 - 2.0 * (levels_->medium() - l) / (h - l) : 1.0;
}

// The inverse of medium(): with 0 and 255, gamma 0.5 gives 191.25.
double ODLevelsDialogState::midtoneForGamma(double gamma) const {
  const double l = levels_->low(), h = levels_->high();
  return l + (h - l) * (2.0 - gamma) / 2.0;
}

void ODLevelsDialogState::setLow(double v) {
  if (std::isfinite(v) && v != levels_->low()) levels_->setLow(v);
}
void ODLevelsDialogState::setHigh(double v) {
  if (std::isfinite(v) && v != levels_->high()) levels_->setHigh(v);
}
void ODLevelsDialogState::setOutLow(double v) {
  if (std::isfinite(v) && v != out_->outlow()) out_->setOutlow(v);
}
void ODLevelsDialogState::setOutHigh(double v) {
  if (std::isfinite(v) && v != out_->outhigh()) out_->setOuthigh(v);
}
void ODLevelsDialogState::setMedium(double gamma) {
  if (std::isfinite(gamma) && gamma != medium()) levels_->setMedium(midtoneForGamma(gamma));
}

void ODLevelsDialogState::resetValues() {
  levels_->setLow(0);
  levels_->setHigh(255);
  // Set after the ends, because setLow() and setHigh() move the midtone along with them.
  levels_->setMedium(128);
  out_->setOutlow(0);
  out_->setOuthigh(255);
}

void ODLevelsDialogState::setLastValues() {
  // Resetting first leaves the defaults when there is nothing to load, and opens the range: with
  // an old high of 100, a stored low of 150 would be held at 98.
  resetValues();
  if (!document_) return;
  std::int64_t low = 0, high = 255, outLow = 0, outHigh = 255;
  double gamma = 0;
  if (!document_->getLastLevels(&low, &gamma, &high, &outLow, &outHigh)) return;
  levels_->setLow(double(low));
  levels_->setHigh(double(high));
  // midtoneForGamma() reads the views' current ends, so both must be in place by now.
  levels_->setMedium(midtoneForGamma(gamma));
  out_->setOutlow(double(outLow));
  out_->setOuthigh(double(outHigh));
}

void ODLevelsDialogState::automatic(int which) {
  if (!document_) return;
  // Start from the current ends, which the calculations receive by pointer and may overwrite.
  std::int64_t low = this->low(), high = this->high();
  const std::int64_t n = std::int64_t(document_->imageWidth()) * std::int64_t(document_->imageHeight());
  const ODLevelsViewState::Histogram values = levels_->values();
  if (which == 0) document_->calculateAutoLevels(values.data(), &low, &high, n);
  if (which == 1) document_->calculateAutoWhiteLevels(values.data(), &low, &high, n);
  if (which == 2) document_->calculateAutoBlackLevels(values.data(), &low, &high, n);
  // Opening the range keeps the old high from limiting the new low. The midtone is not set here;
  // it follows the ends at its ratio.
  if (which != 2) {
    levels_->setLow(0);
    levels_->setHigh(255);
  }
  levels_->setLow(double(low));
  levels_->setHigh(double(high));
}

void ODLevelsDialogState::autoLevels() { automatic(0); }
void ODLevelsDialogState::autoWhiteLevels() { automatic(1); }
void ODLevelsDialogState::autoBlackLevels() { automatic(2); }

std::array<std::string, 5> ODLevelsDialogState::fieldTexts() const {
  char gamma[32];
  std::snprintf(gamma, sizeof gamma, "%.2f", medium());
  return {std::to_string(low()), gamma, std::to_string(high()), std::to_string(outlow()), std::to_string(outhigh())};
}

bool ODLevelsDialogState::useSelectionImageForPreview() const {
  return document_ && document_->selectedRegion() != nullptr;
}
// Without a document there is no selection, so this answers true.
bool ODLevelsDialogState::canFullScreenPreview() const { return !useSelectionImageForPreview(); }
bool ODLevelsDialogState::canApplyForAllFrames() const { return document_ && document_->isFilmWorksLikeGIF(); }

void ODLevelsDialogState::applyEffectForPreviewContext(CGContextRef context) const {
  ODEffectsBridge::applyLevelsForContext(context, low(), medium(), high(), outlow(), outhigh(),
                                         document_ ? document_->colorPalette() : nullptr);
}

void ODLevelsDialogState::postFullScreenPreviewNotificationIfNeed(bool isFullScreenPreview) const {
  if (!isFullScreenPreview) return;
  ODNotificationCenter::defaultCenter().postNotificationName(
      kODLevelsDidChange, document_.get(),
      {{"low", (long long)low()}, {"medium", medium()}, {"high", (long long)high()},
       {"outlow", (long long)outlow()}, {"outhigh", (long long)outhigh()}});
}

}  // namespace od
