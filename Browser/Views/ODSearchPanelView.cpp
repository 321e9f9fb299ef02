#include "Browser/Views/ODSearchPanelView.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODSearchController.h"

namespace od {

namespace {
QString panelText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }
}  // namespace

ODSearchPanelView::ODSearchPanelView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ODSearchPanel"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 3, 6, 3);
  layout->addWidget(new QLabel(panelText("Search:"), this));
  field_ = new QLineEdit(this);
  field_->setAccessibleName(panelText("Search for File Names"));
  field_->setPlaceholderText(panelText("File name"));
  field_->setClearButtonEnabled(true);
  layout->addWidget(field_, 1);
  folderScope_ = new QToolButton(this);
  computerScope_ = new QToolButton(this);
  computerScope_->setText(panelText("This Computer"));
  auto* scopes = new QButtonGroup(this);
  for (QToolButton* b : {folderScope_, computerScope_}) {
    b->setCheckable(true);
    b->setAutoRaise(true);
    scopes->addButton(b);
    layout->addWidget(b);
  }
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("ODSearchStatus"));
  status_->setMinimumWidth(120);
  layout->addWidget(status_);
  done_ = new QPushButton(panelText("Done"), this);
  layout->addWidget(done_);

  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (controller_ && !refreshing_) controller_->setSearchForString(text.toStdString());
    refresh();
  });
  connect(folderScope_, &QToolButton::clicked, this, [this] {
    if (controller_) controller_->setSearchThisMac(false);
    refresh();
  });
  connect(computerScope_, &QToolButton::clicked, this, [this] {
    if (controller_) controller_->setSearchThisMac(true);
    refresh();
  });
  // Done closes the panel through the container (the controller asks it to).
  connect(done_, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->done();
  });
  hide();
}

void ODSearchPanelView::setController(ODSearchController* controller) {
  controller_ = controller;
  refreshing_ = true;
  field_->setText(controller ? QString::fromStdString(controller->searchForString()) : QString());
  refreshing_ = false;
  setVisible(controller != nullptr);
  refresh();
}

void ODSearchPanelView::focusField() {
  if (!controller_) return;
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
}

QString ODSearchPanelView::statusText() const { return status_->text(); }

void ODSearchPanelView::refresh() {
  if (!controller_) {
    status_->clear();
    return;
  }
  refreshing_ = true;
  const QString text = QString::fromStdString(controller_->searchForString());
  if (field_->text() != text) field_->setText(text);
  refreshing_ = false;
  const std::optional<std::string>& path = controller_->searchPath();
  folderScope_->setEnabled(path.has_value());
  folderScope_->setText(path ? QStringLiteral("\u201C%1\u201D").arg(QFileInfo(QString::fromStdString(*path)).fileName())
                             : panelText("This Folder"));
  const bool whole = controller_->searchThisMac() || !path;
  computerScope_->setChecked(whole);
  folderScope_->setChecked(!whole);
  if (controller_->searchForString().empty())
    status_->clear();
  else if (controller_->isGathering())
    status_->setText(panelText("Searching\u2026"));
  else
    status_->setText(panelText("%1 found").arg(qulonglong(controller_->resultCount())));
}

}  // namespace od
