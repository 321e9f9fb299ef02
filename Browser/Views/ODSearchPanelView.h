// The search panel over a browser window's item views: the search text (in the panel's
// own field, or in the toolbar's when the search began there), the scope (the folder
// shown or the whole computer), what the search has found so far, and Done. It
// edits the container's search controller; the results show in the item views. Its +
// button adds criteria rows below (attribute, comparison, value; - removes a row), which
// narrow the search by the files' names, keywords and dates.
#pragma once

#include <QWidget>
#include <vector>

#include "Browser/Controllers/ODSearchCriteria.h"
#include "Views/Kit/ODSmartResizeView.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QPushButton;
class QToolButton;

namespace od {

class ODSearchController;

/// The panel's header strip: the shared grey gradient with a divider line along its bottom.
class ODSearchHeaderView : public ODGradientBottomView {
  Q_OBJECT

 public:
  using ODGradientBottomView::ODGradientBottomView;
  ODGradientRef backgroundGradient() override;
  void drawBorders(QPainter& painter, const QRectF& dirty) override;
};

class ODSearchPanelView : public QWidget {
  Q_OBJECT

 public:
  explicit ODSearchPanelView(QWidget* parent = nullptr);
  /// The search the panel edits; none hides the panel.
  void setController(ODSearchController* controller);
  ODSearchController* controller() const { return controller_; }
  void focusField();
  /// The scope and the state of the search, read again.
  void refresh();
  QLineEdit* field() const { return searchForTextField_; }
  QString statusText() const;
  /// Adds a criteria row (a keyword row at first).
  void addCriteriaRow();
  int criteriaRowCount() const;
  ODSearchHeaderView* headerView() const { return header_; }
  /// The header's height, the rows' height, and both: the height the panel asks for.
  int headerHeight() const;
  int editorHeight() const;
  int prefferedHeight() const { return headerHeight() + editorHeight(); }

 private:
  ODSearchController* controller_ = nullptr;
  ODSearchHeaderView* header_ = nullptr;
  QWidget* editor_ = nullptr;
  QLabel* searchForLabel_ = nullptr;
  QLineEdit* searchForTextField_ = nullptr;
  QToolButton* buttonSearchInFolder_ = nullptr;
  QToolButton* computerScope_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* done_ = nullptr;
  QToolButton* addRow_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  /// The rows, read into the controller.
  void predicateEditorChanged();
  /// The panel's own label and field hide while the toolbar's field is used.
  void updateViewLayout();
  /// What the rows shown ask for.
  std::vector<ODSearchCriterion> rowCriteria() const;
  /// The controller's rows, shown anew.
  void showControllerRows();
  bool refreshing_ = false;
};

}  // namespace od
