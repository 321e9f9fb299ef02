#include "Effects/Dialogs/Widgets/ODAlignImagesDialog.h"

#include <QDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Effects/Dialogs/States/ODAlignImagesRules.h"
#include "Effects/Dialogs/Widgets/ODAlignImagesView.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {
namespace {

QImage snapshotOf(ODImageDocumentDataBridge* data) {
  if (!data) return {};
  CGImageRef image = data->copyCGImage();
  QImage shown = image ? imageWithCGImage(image) : QImage();
  CGImageRelease(image);
  return shown;
}

}  // namespace

ODAlignImagesDialog::ODAlignImagesDialog() : ODWindowController(QStringLiteral("ODAlignImagesDialog")) {}

ODAlignImagesDialog::~ODAlignImagesDialog() = default;

void ODAlignImagesDialog::setWindowController1(PinnedWindow window1, PinnedWindow window2) {
  wc1_ = std::move(window1);
  wc2_ = std::move(window2);
}

void ODAlignImagesDialog::setDegree(long degree) {
  if (degree == degree_) return;
  degree_ = degree;
  if (imagesView_) imagesView_->setDegree(degree_);
  showValues();
}

void ODAlignImagesDialog::setScale(long scale) {
  if (scale == scale_) return;
  scale_ = scale;
  if (imagesView_) imagesView_->setScale(scale_);
  showValues();
}

void ODAlignImagesDialog::reset() {
  degree_ = 0;
  scale_ = 100;
  if (imagesView_) {
    imagesView_->setDegree(degree_);
    imagesView_->setScale(scale_);
  }
  showValues();
}

void ODAlignImagesDialog::showValues() {
  if (degreeBox_) {
    const QSignalBlocker quiet(degreeBox_);
    degreeBox_->setValue(int(degree_));
  }
  if (scaleBox_) {
    const QSignalBlocker quiet(scaleBox_);
    scaleBox_->setValue(int(scale_));
  }
}

bool ODAlignImagesDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Align Images"));
  ODDialogLayout layout(window);
  imagesView_ = new ODAlignImagesView;
  imagesView_->setFixedSize(400, 300);
  layout.addRow({}, imagesView_);
  degreeBox_ = new QSpinBox;
  degreeBox_->setObjectName(QStringLiteral("degree"));
  degreeBox_->setAccessibleName(tr("Rotation"));
  // Tenths of a degree: a full turn either way.
  degreeBox_->setRange(-3600, 3600);
  degreeBox_->setKeyboardTracking(false);
  connect(degreeBox_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { setDegree(v); });
  layout.addRow(tr("Rotation (1/10°):"), degreeBox_);
  scaleBox_ = new QSpinBox;
  scaleBox_->setObjectName(QStringLiteral("scale"));
  scaleBox_->setAccessibleName(tr("Scale"));
  scaleBox_->setRange(1, 1000);
  scaleBox_->setSuffix(QStringLiteral(" %"));
  scaleBox_->setKeyboardTracking(false);
  connect(scaleBox_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { setScale(v); });
  layout.addRow(tr("Scale:"), scaleBox_);
  auto* resetButton = new QPushButton(tr("Reset"));
  resetButton->setObjectName(QStringLiteral("reset"));
  connect(resetButton, &QPushButton::clicked, this, [this] { reset(); });
  layout.addRow({}, resetButton);
  layout.addButtons(this);
  showValues();
  return true;
}

void ODAlignImagesDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  if (!imagesView_) return;
  // Snapshots: later edits of the documents do not show while the dialog runs.
  imagesView_->setImage1(snapshotOf(wc1_.data.get()), snapshotOf(wc2_.data.get()), wc1_.pin, wc2_.pin);
  imagesView_->setDegree(degree_);
  imagesView_->setScale(scale_);
}

void ODAlignImagesDialog::performOk() {
  if (ODAlignImagesRules::changesImages(degree_, scale_) && wc1_.data && wc2_.data) {
    wc1_.data->alignImageWithDegree(double(degree_) / 10.0, double(scale_) / 100.0, *wc2_.data, wc1_.pin, wc2_.pin);
    if (wc1_.clearPinPoint) wc1_.clearPinPoint();
    if (wc2_.clearPinPoint) wc2_.clearPinPoint();
  }
  ODWindowController::performOk();
}

}  // namespace od
