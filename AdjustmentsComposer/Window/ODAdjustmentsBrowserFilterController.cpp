/*
 * Builds the filter pull-down and keeps its check marks, label cells and title in line with the
 * filter rules. A menu choice or a cell click passes its position or tag to the rules object,
 * which works on the data sources through small adapters; the answer then comes back as marks and
 * a new title. Opening the menu reads the state afresh. Rating items have to be added first,
 * because the constructor numbers them by walking the menu and places the label items relative to
 * its last action.
 */
#include "AdjustmentsComposer/Window/ODAdjustmentsBrowserFilterController.h"

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Views/ODRatingFilterMenu.h"

namespace od {

namespace {

QString localized(const std::string& english) { return QString::fromStdString(getLocalizedString(english.c_str())); }

// The label colours as the browser draws them, by label number.
const char* const kLabelNames[8] = {"None", "Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"};
// Both tables are indexed by the tag, which is also the label's bit in the mask: Purple has tag 3
// and therefore the mask 1 << 3 = 8.
const char* const kLabelColours[8] = {"#ffffff", "#a8a8a8", "#8fd14f", "#c18ae6",
                                      "#59a9f5", "#f5d63d", "#f0554d", "#f59d3d"};

}  // namespace

// The strip's item data source as the filter's rules see it.
class ODAdjustmentsBrowserFilterController::Target : public ODAdjustmentsBrowserFilterTarget {
 public:
  // The adapter keeps its own pointer to the source and holds no filter state, so each read shows
  // what the source currently filters by.
  explicit Target(ODItemDataSource::Ptr source) : source_(std::move(source)) {}
  std::int32_t filterByRating() const override { return source_->filterByRating(); }
  void setFilterByRating(std::int32_t rating) override { source_->setFilterByRating(rating); }
  std::int64_t filterByLabel() const override { return source_->filterByLabel(); }
  void setFilterByLabel(std::int64_t mask) override { source_->setFilterByLabel(mask); }

 private:
  ODItemDataSource::Ptr source_;
};

ODAdjustmentsBrowserFilterController::ODAdjustmentsBrowserFilterController(QWidget* parent) : QObject(parent) {
  _filterPopup = new QToolButton(parent);
  _filterPopup->setObjectName(QStringLiteral("browserFilterPopup"));
  _filterPopup->setAccessibleName(localized("Filter"));
  _filterPopup->setPopupMode(QToolButton::InstantPopup);
  _filterPopup->setToolButtonStyle(Qt::ToolButtonTextOnly);
  _filterPopup->setText(localized("Show All"));
  _filterPopup->setAccessibleDescription(localized("Show All"));
  menu_ = new QMenu(_filterPopup);
  menu_->setObjectName(QStringLiteral("browserFilterMenu"));
  _filterPopup->setMenu(menu_);

  // Positions 1-6: the rating levels (the rating menu counts from 0).
  addFilterByRatingItemsToMenu(menu_, false, false, [this](int position) { filterByRatingDidChange(position + 1); });
  int position = 1;
  // Only the rating items and separators are in the menu at this point, so counting the
  // non-separators gives the positions. The upper bound keeps a further item from taking the slot
  // of "All labels".
  for (QAction* action : menu_->actions()) {
    if (action->isSeparator()) continue;
    action->setCheckable(true);
    if (position <= kODFilterMenuLastRatingPosition) items_[std::size_t(position++)] = action;
  }
  // The last action becomes the anchor. Both label items are inserted before it, which leaves "All
  // labels" ahead of the grid; with an empty menu the null anchor makes insertAction append.
  QAction* separator = menu_->actions().isEmpty() ? nullptr : menu_->actions().back();
  QAction* allLabels = new QAction(localized(adjustmentsFilterMenuTitle(kODFilterMenuAllLabelsPosition)), menu_);
  allLabels->setCheckable(true);
  // The signal is triggered, not toggled: setChecked does not emit it, so showing a state never
  // runs the filter again.
  connect(allLabels, &QAction::triggered, this, [this] { filterByLabelsDidChange(kODFilterMenuAllLabelsPosition); });
  menu_->insertAction(separator, allLabels);
  items_[kODFilterMenuAllLabelsPosition] = allLabels;

  // Position 8: the grid of label cells; a click in it filters by the cells at once.
  _labelsMenuView = new QWidget;
  _labelsMenuView->setObjectName(QStringLiteral("labelsMenuView"));
  _labelsMatrix = _labelsMenuView;
  auto* grid = new QGridLayout(_labelsMenuView);
  grid->setContentsMargins(18, 2, 8, 2);
  grid->setSpacing(3);
  for (int tag = 0; tag < kLabelCells; ++tag) {
    auto* cell = new QToolButton(_labelsMenuView);
    cell->setCheckable(true);
    cell->setAccessibleName(localized(kLabelNames[tag]));
    cell->setToolTip(localized(kLabelNames[tag]));
    cell->setFixedSize(18, 18);
    cell->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid #808080; border-radius: 3px; }"
                                       "QToolButton:checked { border: 2px solid palette(highlight); }")
                            .arg(QString::fromLatin1(kLabelColours[tag])));
    // The tag is captured by value because the loop variable moves on. The clicked signal comes
    // from a click and not from setChecked, so refreshing the cells does not call back here.
    connect(cell, &QToolButton::clicked, this, [this, tag] { labelsDidChange(tag); });
    grid->addWidget(cell, 0, tag);
    cells_[std::size_t(tag)] = cell;
  }
  auto* gridItem = new QWidgetAction(menu_);
  // The action takes ownership of the view, which was created without a parent, and the menu owns
  // the action.
  gridItem->setDefaultWidget(_labelsMenuView);
  gridItem->setCheckable(true);
  connect(gridItem, &QAction::triggered, this, [this] { filterByLabelsDidChange(kODFilterMenuLabelGridPosition); });
  menu_->insertAction(separator, gridItem);
  items_[kODFilterMenuLabelGridPosition] = gridItem;

  // The marks are renewed at each opening, since the sources' filters can be changed without this
  // menu.
  connect(menu_, &QMenu::aboutToShow, this, [this] { menuWillOpen(); });
}

ODAdjustmentsBrowserFilterController::~ODAdjustmentsBrowserFilterController() = default;

// Tags run from 0 to 7; -1 or 8 gives null instead of reading past the array.
QToolButton* ODAdjustmentsBrowserFilterController::labelCell(int tag) const {
  return tag >= 0 && tag < kLabelCells ? cells_[std::size_t(tag)] : nullptr;
}

// Slot 0 of the nine stays empty so that a position from 1 to 8 can index the array directly.
QAction* ODAdjustmentsBrowserFilterController::itemAtPosition(int position) const {
  return position >= 1 && position <= kODFilterMenuLabelGridPosition ? items_[std::size_t(position)] : nullptr;
}

void ODAdjustmentsBrowserFilterController::setDataSources(std::vector<ODItemDataSource::Ptr> dataSources) {
  // An equal list changes nothing, not even the title.
  if (dataSources == dataSources_) return;
  dataSources_ = std::move(dataSources);
  targets_.clear();
  std::vector<ODAdjustmentsBrowserFilterTarget*> targets;
  for (const ODItemDataSource::Ptr& source : dataSources_) {
    if (!source) continue;
    // The rules object gets bare pointers while targets_ owns the adapters, so these have to live
    // until the next list is handed over. Each sits in its own allocation, so a growing vector
    // does not move it.
    targets_.push_back(std::make_unique<Target>(source));
    targets.push_back(targets_.back().get());
  }
  filter_.setDataSources(std::move(targets));
  updatePopupTitle();
}

void ODAdjustmentsBrowserFilterController::updatePopupTitle() {
  const std::string title = filter_.popupTitle();
  // An empty title leaves the old text standing. The button belongs to the parent widget and may
  // be gone first, in which case the guarded pointer is null.
  if (title.empty() || !_filterPopup) return;
  _filterPopup->setText(localized(title));
  // Assistive tools read the title beside the pull-down's fixed name.
  _filterPopup->setAccessibleDescription(localized(title));
}

// Positions count from 1 but ratingOn counts from 0, so position 4 reads entry 3.
void ODAdjustmentsBrowserFilterController::showState(const ODAdjustmentsFilterMenuState& state) {
  for (int p = kODFilterMenuAllRatingsPosition; p <= kODFilterMenuLastRatingPosition; ++p)
    if (QAction* item = items_[std::size_t(p)]) item->setChecked(state.ratingOn[std::size_t(p - 1)]);
  if (QAction* all = items_[kODFilterMenuAllLabelsPosition]) all->setChecked(state.allLabelsOn);
  if (QAction* grid = items_[kODFilterMenuLabelGridPosition]) grid->setChecked(state.gridOn);
  for (int tag = 0; tag < kLabelCells; ++tag) cells_[std::size_t(tag)]->setChecked(state.cellSelected[std::size_t(tag)]);
}

void ODAdjustmentsBrowserFilterController::filterByRatingDidChange(int position) {
  if (!filter_.filterByRatingDidChange(position)) return;
  // Makes the checkable items act like radio buttons: after a choice of position 4 only item 4 is
  // marked, even if the click itself had just toggled it off.
  for (int p = kODFilterMenuAllRatingsPosition; p <= kODFilterMenuLastRatingPosition; ++p)
    if (QAction* item = items_[std::size_t(p)]) item->setChecked(p == position);
  updatePopupTitle();
}

void ODAdjustmentsBrowserFilterController::filterByLabelsDidChange(int position) {
  filter_.filterByLabelsDidChange(position);
  // "All labels" changes the cells as well, so the whole state is shown again.
  if (position == kODFilterMenuAllLabelsPosition) showState(filter_.menuState());
  updatePopupTitle();
}

void ODAdjustmentsBrowserFilterController::labelsDidChange(int tag) {
  const bool allLabels = filter_.labelsDidChange(tag);
  if (QAction* all = items_[kODFilterMenuAllLabelsPosition]) all->setChecked(allLabels);
  if (QAction* grid = items_[kODFilterMenuLabelGridPosition]) grid->setChecked(!allLabels);
  const std::int64_t stored = labels();
  // The cells are set from the stored mask and not from the click's own toggling: a mask of 8
  // checks cell 3 alone.
  for (int t = 0; t < kLabelCells; ++t) cells_[std::size_t(t)]->setChecked((stored >> t) & 1);
  updatePopupTitle();
}

void ODAdjustmentsBrowserFilterController::menuWillOpen() {
  // Without a source there is no state to read, and the marks stay as they are.
  if (filter_.dataSources().empty()) return;
  showState(filter_.menuWillOpen());
}

}  // namespace od
