#include "Acquisition/Dialogs/ODImportController.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "Backend/Utils/StringLists/Localization.h"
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
    if (optionsAction_) optionsAction_(*this);
  });
  importButton_->setEnabled(importEnabled_);
  importAllButton_->setEnabled(importAllEnabled_);
}

void ODImportController::setImportEnabled(bool enabled) {
  importEnabled_ = enabled;
  if (importButton_) importButton_->setEnabled(enabled);
}

void ODImportController::setImportAllEnabled(bool enabled) {
  importAllEnabled_ = enabled;
  if (importAllButton_) importAllButton_->setEnabled(enabled);
}

void ODImportController::setOptionsEnabled(bool enabled) {
  optionsEnabled_ = enabled;
  if (optionsButton_) optionsButton_->setEnabled(enabled && optionsAction_ != nullptr);
}

void ODImportController::setOptionsHidden(bool hidden) {
  optionsHidden_ = hidden;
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
