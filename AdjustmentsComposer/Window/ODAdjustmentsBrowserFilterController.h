// The pull-down above the composer's strip that narrows it to pictures of a minimum
// rating and of chosen label colours: its menu holds the rating levels, an "All labels"
// switch and a grid of label cells; every choice goes to the strip's item data sources,
// the pull-down's title sums up the active filter, and the chosen labels are kept in the
// user defaults.
#pragma once

#include <QObject>
#include <QPointer>
#include <QToolButton>

#include <array>
#include <memory>
#include <vector>

#include "AdjustmentsComposer/Rules/ODAdjustmentsBrowserFilter.h"
#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"

class QAction;
class QMenu;
class QWidget;

namespace od {

class ODAdjustmentsBrowserFilterController : public QObject {
  Q_OBJECT
 public:
  /// The label cells shown, one per label colour (tags 0-7).
  static constexpr int kLabelCells = 8;

  explicit ODAdjustmentsBrowserFilterController(QWidget* parent);
  ~ODAdjustmentsBrowserFilterController() override;

  /// The pull-down to place above the strip.
  QToolButton* filterPopup() const { return _filterPopup; }
  QMenu* menu() const { return menu_; }
  QWidget* labelsMenuView() const { return _labelsMenuView; }
  /// The label cell of the tag; null outside the grid.
  QToolButton* labelCell(int tag) const;
  /// The menu's item at a position (1-6 the ratings, 7 "All labels", 8 the grid).
  QAction* itemAtPosition(int position) const;

  const std::vector<ODItemDataSource::Ptr>& dataSources() const { return dataSources_; }
  /// The first is the reference for the title and the check marks; a different list
  /// updates the title.
  void setDataSources(std::vector<ODItemDataSource::Ptr> dataSources);
  std::int64_t labels() const { return ODAdjustmentsBrowserFilter::labels(); }
  void setLabels(std::int64_t mask) { ODAdjustmentsBrowserFilter::setLabels(mask); }
  void updatePopupTitle();

  // The menu's actions, by the chosen item's position.
  void filterByRatingDidChange(int position);
  void filterByLabelsDidChange(int position);
  /// A click on the label cell of the tag.
  void labelsDidChange(int tag);
  /// The check marks and the grid as the first data source filters.
  void menuWillOpen();

 private:
  class Target;
  void showState(const ODAdjustmentsFilterMenuState& state);

  QPointer<QToolButton> _filterPopup;
  QPointer<QWidget> _labelsMenuView;
  QPointer<QWidget> _labelsMatrix;
  QMenu* menu_ = nullptr;
  std::array<QAction*, 9> items_{};
  std::array<QToolButton*, kLabelCells> cells_{};
  std::vector<ODItemDataSource::Ptr> dataSources_;
  std::vector<std::unique_ptr<Target>> targets_;
  ODAdjustmentsBrowserFilter filter_;
};

}  // namespace od
