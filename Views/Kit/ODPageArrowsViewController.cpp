#include "Views/Kit/ODPageArrowsViewController.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

ODPageArrowsViewController::ODPageArrowsViewController()
    : view_(new QWidget), previous_(new QToolButton(view_)), next_(new QToolButton(view_)) {
  view_->setObjectName(QStringLiteral("ODPageArrowsView"));
  auto* layout = new QHBoxLayout(view_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  previous_->setArrowType(Qt::LeftArrow);
  next_->setArrowType(Qt::RightArrow);
  previous_->setToolTip(QObject::tr("Previous Page"));
  previous_->setAccessibleName(QObject::tr("Previous Page"));
  next_->setToolTip(QObject::tr("Next Page"));
  next_->setAccessibleName(QObject::tr("Next Page"));
  layout->addWidget(previous_);
  layout->addWidget(next_);
  view_->adjustSize();
  QObject::connect(previous_, &QToolButton::clicked, view_, [this] {
    if (delegate_) delegate_->pageArrowsViewControllerRequestedPreviousPage(*this);
  });
  QObject::connect(next_, &QToolButton::clicked, view_, [this] {
    if (delegate_) delegate_->pageArrowsViewControllerRequestedNextPage(*this);
  });
}

ODPageArrowsViewController::~ODPageArrowsViewController() {
  // The view goes with its parent when it has one; an orphan goes with the controller.
  if (!view_) return;
  if (!view_->parent()) {
    delete view_.data();
    return;
  }
  // The buttons stay with their parent: only their clicks stop reaching this controller
  // (not every signal: the accessibility cache listens for their destroyed()).
  QObject::disconnect(previous_, &QToolButton::clicked, nullptr, nullptr);
  QObject::disconnect(next_, &QToolButton::clicked, nullptr, nullptr);
}

bool ODPageArrowsViewController::isPreviousPageButtonEnabled() const { return previous_->isEnabled(); }
bool ODPageArrowsViewController::isNextPageButtonEnabled() const { return next_->isEnabled(); }
void ODPageArrowsViewController::setPreviousPageButtonEnabled(bool enabled) {
  validateWithReason(previous_, enabled, QObject::tr("This is the first page"));
}
void ODPageArrowsViewController::setNextPageButtonEnabled(bool enabled) {
  validateWithReason(next_, enabled, QObject::tr("This is the last page"));
}

}  // namespace od
