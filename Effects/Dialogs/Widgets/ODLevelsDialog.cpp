/*
 * Wires two level views and five text fields to one dialog state. buildWindow() makes the widgets,
 * setupInitialValues() creates state_ over the views' own states, and prepareToClose() copies the
 * values into result_ and drops it. A field's edit goes through fieldEdited() to the state, whose
 * callbacks rewrite the fields, redraw the views and refresh the preview. Outside that span state_
 * is null, so its users test it first.
 */
#include "Effects/Dialogs/Widgets/ODLevelsDialog.h"

#include <QDialog>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QPushButton>
#include <QVBoxLayout>

#include "Controllers/Windows/ODDialogLayout.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

ODLevelsDialog::ODLevelsDialog(QObject* parent) : ODEffectPreviewBaseDialog("ODLevelsDialog", parent) {}

ODLevelsDialog::~ODLevelsDialog() = default;

bool ODLevelsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Levels"));
  ODDialogLayout layout(window);
  layout.column()->insertWidget(0, buildPreviewPane(window));
  layout.column()->insertWidget(1, buildPreviewControls(window));
  levelsView_ = new ODLevelsView(window);
  layout.addRow(tr("Input levels:"), levelsView_);
  // The indices are shared with writeFields() and fieldEdited(): 0 low, 1 gamma, 2 high, 3 output
  // low, 4 output high. Only the gamma takes decimals, at most two.
  auto fieldRow = [&](std::initializer_list<int> indices) {
    auto* row = new QWidget(window);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    for (int i : indices) {
      auto* f = new QLineEdit(row);
      f->setMaximumWidth(60);
      if (i == 1)
        f->setValidator(new QDoubleValidator(0, 100, 2, f));
      else
        f->setValidator(new QIntValidator(0, 255, f));
      connect(f, &QLineEdit::editingFinished, this, [this, i] { fieldEdited(i); });
      fields_[i] = f;
      h->addWidget(f);
    }
    return row;
  };
  layout.addRow(QString(), fieldRow({0, 1, 2}));
  outLevelsView_ = new ODOutLevelsView(window);
  layout.addRow(tr("Output levels:"), outLevelsView_);
  layout.addRow(QString(), fieldRow({3, 4}));
  auto* buttons = new QWidget(window);
  auto* h = new QHBoxLayout(buttons);
  h->setContentsMargins(0, 0, 0, 0);
  auto* autoButton = new QPushButton(tr("Auto"), buttons);
  auto* resetButton = new QPushButton(tr("Reset"), buttons);
  connect(autoButton, &QPushButton::clicked, this, [this] {
    if (state_) state_->autoLevels();
  });
  connect(resetButton, &QPushButton::clicked, this, [this] {
    if (state_) state_->resetValues();
  });
  h->addWidget(autoButton);
  h->addWidget(resetButton);
  layout.addRow(QString(), buttons);
  layout.addButtons(this);
  return true;
}

void ODLevelsDialog::setupInitialValues() {
  if (!window() || !levelsView_ || !outLevelsView_) return;
  // The state is given pointers into both views, so they must exist here and outlive it.
  state_ = std::make_unique<ODLevelsDialogState>(&levelsView_->state(), &outLevelsView_->state(), documentData());
  state_->fieldsChanged = [this](const auto& texts) {
    writeFields(texts);
    levelsView_->update();
    outLevelsView_->update();
  };
  state_->parametersDidChange = [this] {
    parametersDidChange();
    if (onParametersDidChange) onParametersDidChange();
  };
  // The callbacks were attached after the state was built, so the first texts are written
  // directly.
  writeFields(state_->fieldTexts());
  levelsView_->setShowCombinedHistogram(showCombinedHistogram());
}

bool ODLevelsDialog::showCombinedHistogram() const {
  return UserDefaults::standardUserDefaults().boolForKey("ODLevelsShowCombinedHistogramm");
}

void ODLevelsDialog::setShowCombinedHistogram(bool on) {
  // Stored even when there is no view; the next setupInitialValues() reads it back. The key must
  // be spelt the same here and in showCombinedHistogram(), or the choice is lost.
  UserDefaults::standardUserDefaults().setBool(on, "ODLevelsShowCombinedHistogramm");
  if (levelsView_) levelsView_->setShowCombinedHistogram(on);
}

void ODLevelsDialog::prepareToClose() {
  // The base class goes first, while state_ can still answer any override it reaches.
  ODEffectPreviewBaseDialog::prepareToClose();
  // The state goes with the window; its values stay for the caller to apply.
  if (state_) result_ = {state_->low(), state_->medium(), state_->high(), state_->outlow(), state_->outhigh()};
  state_.reset();
}

void ODLevelsDialog::applyEffectForPreviewContext(CGContextRef context) {
  if (state_) state_->applyEffectForPreviewContext(context);
}

void ODLevelsDialog::postFullScreenPreviewNotificationIfNeed() {
  if (state_) state_->postFullScreenPreviewNotificationIfNeed(isFullScreenPreview());
}

void ODLevelsDialog::writeFields(const std::array<std::string, 5>& texts) {
  // setText() does not emit editingFinished, so filling the fields does not lead back into
  // fieldEdited().
  for (int i = 0; i < 5; ++i)
    if (fields_[i]) fields_[i]->setText(QString::fromStdString(texts[std::size_t(i)]));
}

void ODLevelsDialog::fieldEdited(int i) {
  if (!state_ || !fields_[i]) return;
  bool ok = false;
  const double v = fields_[i]->text().toDouble(&ok);
  // Text that is no number, an empty field included, is replaced by the current value.
  if (!ok) {
    writeFields(state_->fieldTexts());
    return;
  }
  switch (i) {
    case 0: state_->setLow(v); break;
    case 1: state_->setMedium(v); break;
    case 2: state_->setHigh(v); break;
    case 3: state_->setOutLow(v); break;
    case 4: state_->setOutHigh(v); break;
  }
  // All five are rewritten, so the edited field shows what the state holds rather than what was
  // typed.
  writeFields(state_->fieldTexts());
}

}  // namespace od
