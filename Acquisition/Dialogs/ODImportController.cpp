/*
 * Builds a row of three buttons and turns their clicks into calls on actions that the owner sets.
 * The enable setters store their flag first and then pass it to the button with a text saying what
 * is missing. The two import commands write a user default before their action runs, so the action
 * finds it already set.
 */
#include "Acquisition/Dialogs/ODImportController.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "Backend/Utils/StringLists/Localization.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

ODImportController::ODImportController(QWidget* parent) : QWidget(parent) {
  setObjectName(nibName());
  setAccessibleName(QString::fromStdString(getLocalizedString("Import")));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 3, 6, 3);
  importButton_ = new QPushButton(QString::fromStdString(getLocalizedString("Import")), this);
  importAllButton_ = new QPushButton(QString::fromStdString(getLocalizedString("Import All")), this);
  optionsButton_ = new QPushButton(QString::fromStdString(getLocalizedString("Download Settings\u2026")), this);
  row->addWidget(importButton_);
  row->addWidget(importAllButton_);
  row->addStretch(1);
  row->addWidget(optionsButton_);
  connect(importButton_, &QPushButton::clicked, this, [this] { import(); });
  connect(importAllButton_, &QPushButton::clicked, this, [this] { importAll(); });
  connect(optionsButton_, &QPushButton::clicked, this, [this] {
    // Looked up at the click, so an action set after construction is still used.
    if (optionsAction_) optionsAction_(*this);
  });
  // Both flags start as false, so this gives the new buttons their disabled state and its reasons.
  setImportEnabled(importEnabled_);
  setImportAllEnabled(importAllEnabled_);
}

namespace {
QString importText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }
}  // namespace

void ODImportController::setImportEnabled(bool enabled) {
  importEnabled_ = enabled;
  validateWithReason(importButton_, enabled, importText("Select pictures on the camera first"));
}

void ODImportController::setImportAllEnabled(bool enabled) {
  importAllEnabled_ = enabled;
  validateWithReason(importAllButton_, enabled, importText("The camera shows no pictures to import"));
}

void ODImportController::setOptionsEnabled(bool enabled) {
  optionsEnabled_ = enabled;
  // The action is tested here and not at the click alone: set it before this call, or the button
  // stays disabled although the flag is true.
  validateWithReason(optionsButton_, enabled && optionsAction_ != nullptr, importText("Connect a camera first"));
}

void ODImportController::setOptionsHidden(bool hidden) {
  optionsHidden_ = hidden;
  // The guarded pointer turns null if the button is destroyed before the bar.
  if (optionsButton_) optionsButton_->setVisible(!hidden);
}

void ODImportController::import() {
  // Each import command starts a new roll (when the download goes into roll folders).
  UserDefaults::standardUserDefaults().setBool(true, "ODCreateNewRoll");
  if (importAction_) importAction_(*this);
}

void ODImportController::importAll() {
  UserDefaults::standardUserDefaults().setBool(true, "ODCreateNewRoll");
  if (importAllAction_) importAllAction_(*this);
}

}  // namespace od
