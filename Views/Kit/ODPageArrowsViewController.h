// The previous and next page buttons that float over a multi-page document: a small
// view with two buttons, a delegate told of each press and a context object, the item
// the arrows serve.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QToolButton;

namespace od {

class ODPageArrowsViewController;

class ODPageArrowsViewControllerDelegate {
 public:
  virtual ~ODPageArrowsViewControllerDelegate() = default;
  virtual void pageArrowsViewControllerRequestedPreviousPage(ODPageArrowsViewController&) = 0;
  virtual void pageArrowsViewControllerRequestedNextPage(ODPageArrowsViewController&) = 0;
};

class ODPageArrowsViewController {
 public:
  /// The buttons' view; a parent given later takes it over.
  ODPageArrowsViewController();
  ~ODPageArrowsViewController();
  ODPageArrowsViewController(const ODPageArrowsViewController&) = delete;
  ODPageArrowsViewController& operator=(const ODPageArrowsViewController&) = delete;

  QWidget* view() const { return view_; }
  QToolButton* previousPageButton() const { return previous_; }
  QToolButton* nextPageButton() const { return next_; }
  /// Not owned: the delegate outlives the controller or clears itself.
  ODPageArrowsViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(ODPageArrowsViewControllerDelegate* delegate) { delegate_ = delegate; }
  const std::shared_ptr<void>& context() const { return context_; }
  void setContext(std::shared_ptr<void> context) { context_ = std::move(context); }
  bool isPreviousPageButtonEnabled() const;
  void setPreviousPageButtonEnabled(bool enabled);
  bool isNextPageButtonEnabled() const;
  void setNextPageButtonEnabled(bool enabled);

 private:
  QPointer<QWidget> view_;
  QToolButton* previous_;
  QToolButton* next_;
  ODPageArrowsViewControllerDelegate* delegate_ = nullptr;
  std::shared_ptr<void> context_;
};

}  // namespace od
