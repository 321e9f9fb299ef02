/*
 * Two header bars, one for the flat view and one for the versions view, show what their controller
 * reports: a folder name with a busy bar while a search runs, or a document's information with its
 * version count. A bar keeps a plain pointer to its controller and reads the state from it in
 * refresh, which setController calls too. Nothing here listens to the controller, so refresh has
 * to be called again when its state changes. The buttons pass the click on to the controller, and
 * the bar itself hides at the next refresh.
 */
#include "Browser/Views/ODFlatHeaderView.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODFlatViewController.h"
#include "Browser/Controllers/ODVersionsViewController.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

QString headerText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

// Without a focus policy the button leaves the keyboard focus where it was when it is clicked.
QPushButton* headerButton(const char* english, QWidget* parent) {
  auto* button = new QPushButton(headerText(english), parent);
  button->setAccessibleName(headerText(english));
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

ODFlatHeaderView::ODFlatHeaderView(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(ODFlatViewController::kNibName));
  setAccessibleName(headerText("Flat View"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 3, 8, 3);
  title_ = new QLabel(this);
  title_->setTextInteractionFlags(Qt::NoTextInteraction);
  layout->addWidget(title_, 1);
  progress_ = new QProgressBar(this);
  progress_->setAccessibleName(headerText("Progress"));
  progress_->setTextVisible(false);
  progress_->setMaximumWidth(120);
  progress_->setMaximumHeight(12);
  layout->addWidget(progress_);
  stop_ = headerButton("Stop", this);
  layout->addWidget(stop_);
  close_ = headerButton("Close", this);
  layout->addWidget(close_);
  // The controller is looked up at the click, so it may be set or replaced after construction;
  // without one the click does nothing.
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->stopSearching();
  });
  connect(close_, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->hideFlatHeaderView();
  });
  setVisible(false);
}

// The pointer is not owned: it must be replaced, or set to null, before the controller goes away.
void ODFlatHeaderView::setController(ODFlatViewController* controller) {
  controller_ = controller;
  refresh();
}

void ODFlatHeaderView::refresh() {
  const bool visible = controller_ && controller_->isVisible();
  setVisible(visible);
  if (!visible) return;
  const bool searching = controller_->isSearching();
  // The last part of the path is the name: "/Volumes/Data/Photos" shows as "Photos".
  const QString folder = QFileInfo(QString::fromStdString(controller_->sourcePath())).fileName();
  title_->setText(headerText("Flat View of \u201C%1\u201D").arg(folder));
  // A running fill turns the indicator into a busy bar.
  progress_->setRange(0, searching ? 0 : 1);
  progress_->setValue(searching ? 0 : 1);
  progress_->setVisible(searching);
  validateWithReason(stop_, searching, tr("No search is running"));
}

ODVersionsView::ODVersionsView(QWidget* parent) : QSplitter(parent) { setHandleWidth(0); }

ODVersionsHeaderView::ODVersionsHeaderView(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(ODVersionsViewController::kNibName));
  setAccessibleName(headerText("Versions View"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 3, 8, 3);
  auto* split = new ODVersionsView(this);
  information_ = new QLabel(split);
  information_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  count_ = new QLabel(split);
  count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  split->addWidget(information_);
  split->addWidget(count_);
  // The information takes the extra width; the count stays at the right edge.
  split->setStretchFactor(0, 1);
  layout->addWidget(split, 1);
  close_ = headerButton("Close", this);
  layout->addWidget(close_);
  connect(close_, &QPushButton::clicked, this, [this] {
    if (controller_) controller_->hideVersionsHeaderView();
  });
  setVisible(false);
}

void ODVersionsHeaderView::setController(ODVersionsViewController* controller) {
  controller_ = controller;
  refresh();
}

void ODVersionsHeaderView::refresh() {
  const bool visible = controller_ && controller_->isVisible();
  setVisible(visible);
  if (!visible) return;
  information_->setText(QString::fromStdString(controller_->fileInformation()));
  const long count = controller_->versionsCount();
  // Just 1 takes the singular; 0 reads "0 versions".
  count_->setText(count == 1 ? headerText("1 version") : headerText("%1 versions").arg(count));
  count_->setAccessibleName(count_->text());
}

}  // namespace od
