#include "Effects/Dialogs/Widgets/ODHistogramsDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>

#include "Controllers/Windows/ODDialogLayout.h"

namespace od {

ODHistogramsDialog::ODHistogramsDialog(bool grayscale)
    : ODWindowController(grayscale ? QStringLiteral("ODHistogramsGrayscaleDialog") : QStringLiteral("ODHistogramsDialog")),
      grayscale_(grayscale) {}

std::unique_ptr<ODHistogramsDialog> ODHistogramsDialog::histogramsDialog() {
  return std::make_unique<ODHistogramsDialog>(false);
}
std::unique_ptr<ODHistogramsDialog> ODHistogramsDialog::histogramsGrayscaleDialog() {
  return std::make_unique<ODHistogramsDialog>(true);
}

void ODHistogramsDialog::setSources(
    std::function<void(ODHistogramsViewState::Histogram&, ODHistogramsViewState::Histogram&,
                       ODHistogramsViewState::Histogram&, ODHistogramsViewState::Histogram&)>
        histogram,
    std::function<std::int64_t()> pixels, std::function<bool()> gray) {
  histogram_ = std::move(histogram);
  pixels_ = std::move(pixels);
  gray_ = std::move(gray);
  if (view_) prepareToShow();
}

bool ODHistogramsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QObject::tr("Histograms"));
  ODDialogLayout layout(window);
  view_ = new ODHistogramsView;
  layout.addRow({}, view_);
  if (!grayscale_) {
    channel_ = new QComboBox;
    for (const char* title : {"Luminance", "Red", "Green", "Blue"}) channel_->addItem(QObject::tr(title));
    QObject::connect(channel_, qOverload<int>(&QComboBox::activated), view_, [this](int index) {
      view_->state().setCurrentCurveIndex(index);
      refreshTexts();
    });
    layout.addRow(QObject::tr("Channel:"), channel_);
  }
  facts_ = layout.addText({});
  facts_->setObjectName(QStringLiteral("facts"));
  layout.addButtons(this, false);
  return true;
}

void ODHistogramsDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  if (!view_) return;
  ODHistogramsViewState& s = view_->state();
  s.histogramSource = histogram_;
  s.pixelsSource = pixels_;
  s.isGrayImage = gray_;
  if (!followsView_) {
    followsView_ = true;
    const auto changed = s.changed;
    s.changed = [this, changed] {
      if (changed) changed();
      refreshTexts();
    };
  }
  s.updateValues();
  refreshTexts();
}

void ODHistogramsDialog::refreshTexts() {
  if (!facts_ || !view_) return;
  const ODHistogramsViewState& s = view_->state();
  QString text = QObject::tr("Levels %1 to %2: %3 of %4 pixels")
                     .arg(s.startLevel())
                     .arg(s.endLevel())
                     .arg(s.count())
                     .arg(s.pixels());
  // The means are fractions of the full level: shown on the picture's scale of levels
  // (0 to 255), "176.9" where the fraction read "0.7".
  if (!grayscale_)
    text += QObject::tr("\nMean red %1, green %2, blue %3")
                .arg(s.red() * 255, 0, 'f', 1)
                .arg(s.green() * 255, 0, 'f', 1)
                .arg(s.blue() * 255, 0, 'f', 1);
  facts_->setText(text);
}

}  // namespace od
