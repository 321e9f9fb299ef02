/*
 * Shows one slice's name and address in two line edits and passes finished edits back to it. The
 * slice is held weakly, so the code locks it at each use and does nothing when it is gone.
 * Whatever changes the slice or the permission to remove ends in refresh, which sets texts and
 * enabled states together.
 */
#include "Views/Palettes/ODSlicePalette.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Bridge/DataBridge/ODSlice.h"

namespace od {

ODSlicePalette::ODSlicePalette() : ODPalette("ODSlicePalette") {
  setObjectName(QStringLiteral("ODSlicePalette"));
  setWindowTitle(tr("Slices"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 6);
  auto* form = new QFormLayout;
  name_ = new QLineEdit(this);
  name_->setAccessibleName(tr("Name"));
  url_ = new QLineEdit(this);
  url_->setAccessibleName(tr("URL"));
  form->addRow(tr("Name:"), name_);
  form->addRow(tr("URL:"), url_);
  column->addLayout(form);
  removeAllButton_ = new QPushButton(tr("Remove All"), this);
  // Clicking the button leaves the keyboard focus in the line edit, so the click does not end an
  // edit there.
  removeAllButton_->setFocusPolicy(Qt::NoFocus);
  column->addWidget(removeAllButton_, 0, Qt::AlignRight);
  // editingFinished comes with Return and also when the field loses the focus, so it can arrive
  // without any change to the text. The setters compare before they write.
  connect(name_, &QLineEdit::editingFinished, this, [this] { setNameText(name_->text().toStdString()); });
  connect(url_, &QLineEdit::editingFinished, this, [this] { setURLText(url_->text().toStdString()); });
  connect(removeAllButton_, &QPushButton::clicked, this, [this] {
    // The action is tested as well as the permission, because calling an empty std::function
    // throws.
    if (mayRemoveAll_ && removeAll_) removeAll_();
  });
  if (!hasStoredFrame()) resize(260, 110);
  refresh();
}

void ODSlicePalette::setCurrentSlice(const std::shared_ptr<ODSlice>& slice) {
  currentSlice_ = slice;
  refresh();
}

void ODSlicePalette::setMayRemoveAll(bool may) {
  mayRemoveAll_ = may;
  refresh();
}

void ODSlicePalette::setNameText(const std::string& name) {
  auto slice = currentSlice_.lock();
  // Leaving the field unchanged is no edit (no undo step for nothing).
  if (slice && slice->name() != name) slice->setName(name);
}

void ODSlicePalette::setURLText(const std::string& url) {
  auto slice = currentSlice_.lock();
  if (slice && slice->URL() != url) slice->setURL(url);
}

// Lets go of the slice and of the action with whatever it captured, so a late click or edit finds
// nothing to act on.
void ODSlicePalette::prepareToTerminate() {
  currentSlice_.reset();
  removeAll_ = nullptr;
}

void ODSlicePalette::refresh() {
  auto slice = currentSlice_.lock();
  const QString selectSlice = tr("Select a slice with the Slice tool first");
  validateWithReason(name_, bool(slice), selectSlice);
  validateWithReason(url_, bool(slice), selectSlice);
  // setText does not emit editingFinished, so filling the fields writes nothing back to the slice.
  name_->setText(slice ? QString::fromStdString(slice->name()) : QString());
  url_->setText(slice ? QString::fromStdString(slice->URL()) : QString());
  validateWithReason(removeAllButton_, mayRemoveAll_, tr("Draw a slice with the Slice tool first"));
}

}  // namespace od
