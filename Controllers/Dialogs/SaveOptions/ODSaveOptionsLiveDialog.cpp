#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsLiveDialog.h"

#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "Backend/Utils/Services/ODUtilities.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

std::string estimateText(std::int64_t length) {
  return length <= 0 ? std::string("?") : ODUtilities::sharedUtilities().bytesInString(length, true);
}

ODSaveOptionsLiveDialog::ODSaveOptionsLiveDialog(QString windowName, QString title,
                                                 std::vector<ODSaveOptionField> fields,
                                                 const std::shared_ptr<ODImageDocumentDataBridge>& document,
                                                 bool global, bool isSelected)
    : ODSaveOptionsDialog(std::move(windowName), std::move(title), std::move(fields)),
      document_(document),
      global_(global),
      isSelected_(isSelected) {
  state().setChangeHandler([this](const std::string& property) {
    refreshWidgets();
    optionChanged(property);
  });
}

void ODSaveOptionsLiveDialog::optionChanged(const std::string& property) {
  const auto live = liveProperties();
  if (std::find(live.begin(), live.end(), property) != live.end()) {
    optionsToGlobal();
    invalidateOutputFileSize();
  } else if (property == calcFileSizeProperty()) {
    invalidateOutputFileSize();
  }
}

std::string ODSaveOptionsLiveDialog::originalSize() const {
  return global_ || !state().boolean(calcFileSizeProperty()) ? std::string() : originalSize_;
}

std::string ODSaveOptionsLiveDialog::outputFileSize() const {
  return global_ || !state().boolean(calcFileSizeProperty()) ? std::string() : outputFileSize_;
}

void ODSaveOptionsLiveDialog::rememberKey(const std::string& key) {
  if (!storage() || !rememberedKeys_.insert(key).second) return;
  const PropertyValue held = storage()->objectForKey(key);
  if (held.isNull())
    absentBefore_.insert(key);
  else
    before_.setObject(held, key);
}

void ODSaveOptionsLiveDialog::rememberLiveKeys() {
  for (const std::string& property : liveProperties())
    if (const ODSaveOptionField* f = state().field(property)) rememberKey(f->key);
}

void ODSaveOptionsLiveDialog::optionsToGlobal() {
  if (disablePreviewGeneration || !storage()) return;
  rememberLiveKeys();
  for (const std::string& property : liveProperties())
    if (const ODSaveOptionField* f = state().field(property)) state().storeField(*f, *storage());
}

void ODSaveOptionsLiveDialog::invalidateOutputFileSize() {
  if (disablePreviewGeneration) return;
  const auto doc = document();
  outputFileSize_ = global_ || !state().boolean(calcFileSizeProperty()) || !doc ? std::string()
                                                                              : estimateText(estimate(*doc));
  refreshWidgets();
}

void ODSaveOptionsLiveDialog::takeOriginalSize() {
  const auto doc = document();
  originalSize_ = estimateText(doc ? doc->jpeg2000SourceSizeDoc() : 0);
}

void ODSaveOptionsLiveDialog::performCancel() {
  // Every key written while the dialog was open goes back as it was before.
  if (storage()) {
    for (std::size_t i = 0; i < before_.count(); ++i) storage()->setObject(*before_.valueAtIndex(i), *before_.keyAtIndex(i));
    for (const std::string& key : absentBefore_) storage()->removeObjectForKey(key);
  }
  ODSaveOptionsDialog::performCancel();
}

void ODSaveOptionsLiveDialog::didBuildWindow(QDialog* window) {
  auto* form = new QFormLayout();
  originalLabel_ = new QLabel(window);
  originalLabel_->setObjectName(QStringLiteral("originalSize"));
  outputLabel_ = new QLabel(window);
  outputLabel_->setObjectName(QStringLiteral("outputFileSize"));
  form->addRow(localizedText("Original Size:"), originalLabel_);
  form->addRow(localizedText("New Size:"), outputLabel_);
  if (auto* column = qobject_cast<QVBoxLayout*>(window->layout())) column->addLayout(form);
}

void ODSaveOptionsLiveDialog::refreshWidgets() {
  ODSaveOptionsDialog::refreshWidgets();
  if (originalLabel_) originalLabel_->setText(QString::fromStdString(originalSize()));
  if (outputLabel_) outputLabel_->setText(QString::fromStdString(outputFileSize()));
}

bool ODSaveOptionsLiveDialog::isPropertyEnabled(const std::string& property) const {
  const ODSaveOptionField* f = state().field(property);
  if (!f) return true;
  if (f->key == "ODSaveOptionJPEG2000Preview") return enabledShowPreview();
  if (f->key == "ODSaveOptionJPEG2000Size") return enabledCalcFileSize();
  if (f->key == "ODJPEG2000AskBeforeSaving" || f->key == "ODWEBPAskBeforeSaving") return enabledAskBeforeSaving();
  return true;
}

}  // namespace od
