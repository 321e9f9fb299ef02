/*
 * Keeps a pop-up with a direction button, a row of column headers and a set of menu items in step
 * with the sort order of one data source. A choice made in any of them ends in sortBy, which
 * writes the mode and direction to the data source, stores the defaults and calls showOrder.
 * showOrder reads the order back from the data source, so the controls keep no sort state of their
 * own. A mode is a plain number that serves as the index into modeTitles() and as the tag of a
 * pop-up item. Refreshing a control must not count as a choice, which decides the signals
 * connected here.
 */
#include "Browser/Views/ODBrowserSortControls.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QAbstractItemView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "Browser/Views/ODBrowserControls.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

constexpr const char* kModeKey = "ODBrowserDefaultSortMode";
constexpr const char* kDirectionKey = "ODBrowserDefaultSortDirection";

}  // namespace

// ---- Pop-up ----------------------------------------------------------------------------------

ODSortPopUpButton::ODSortPopUpButton(QWidget* parent) : QComboBox(parent) {
  setAccessibleName(tr("Sort By"));
  setToolTip(tr("Sort By"));
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  const std::vector<const char*>& titles = ODBrowserSortControls::modeTitles();
  // The tag of an item is its mode, which at this point equals its row: "File Size" is row 3 and
  // gets tag 3. Later lookups go by tag, because rows can shift once insertItem or
  // removeItemAtIndex is called.
  for (std::size_t mode = 0; mode < titles.size(); ++mode) addItem(tr(titles[mode]), int(mode));
}

void ODSortPopUpButton::insertItem(const std::string& title, long index, long tag) {
  QComboBox::insertItem(int(index), QString::fromStdString(title), int(tag));
}

void ODSortPopUpButton::setItemTitle(long index, const std::string& title) {
  setItemText(int(index), QString::fromStdString(title));
}

void ODSortPopUpButton::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The helper reports whether it has drawn the button. If not, this painter must end before the
  // base class paints, since a widget can have one active painter at a time.
  if (drawBrowserPopUpButton(*this, painter, view() && view()->isVisible())) return;
  painter.end();
  QComboBox::paintEvent(event);
}

void ODSortPopUpButton::removeItemAtIndex(long index) { removeItem(int(index)); }

void ODSortPopUpButton::selectTag(long tag) {
  const QSignalBlocker block(this);
  // findData gives -1 for an unknown tag, and setCurrentIndex(-1) leaves the pop-up with no
  // current item. The blocker keeps currentIndexChanged from reaching listeners during the
  // refresh.
  setCurrentIndex(findData(int(tag)));
}

// ---- List header -----------------------------------------------------------------------------

const std::vector<ODListSortHeader::Column>& ODListSortHeader::columns() {
  // The order here is the order of the buttons on screen, and showOrder and buttonForMode pair
  // entry i with buttons_[i]. Each mode may appear once, as buttonForMode stops at the first
  // match.
  static const std::vector<Column> columns = {
      {"Name", kODSortByName},           {"Date Taken", kODSortByEXIFDate},  {"Modified", kODSortByModificationDate},
      {"Created", kODSortByCreationDate}, {"Size", kODSortByFileSize},       {"Kind", kODSortByExtensionAndName},
      {"Rating", kODSortByRatingAndName}, {"Label", kODSortByLabelAndName}};
  return columns;
}

ODListSortHeader::ODListSortHeader(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("Columns"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const Column& column : columns()) {
    auto* button = new QPushButton(tr(column.title), this);
    button->setFlat(true);
    button->setAccessibleName(tr(column.title));
    button->setToolTip(tr("Sort by %1").arg(tr(column.title)));
    connect(button, &QPushButton::clicked, this, [this, mode = column.mode] { emit columnClicked(mode); });
    // Stretch factors share out the width: with eight columns the name takes 3 parts of 10 and the
    // others 1 part each, as far as the buttons' minimum widths allow.
    layout->addWidget(button, column.mode == kODSortByName ? 3 : 1);
    buttons_.push_back(button);
  }
}

// Rebuilds each label from the plain column title, so arrows never pile up over repeated calls. A
// mode that has no column, such as "Label and Creation Date", leaves the whole header unmarked.
void ODListSortHeader::showOrder(std::int32_t mode, bool descending) {
  const std::vector<Column>& all = columns();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const bool sorted = all[i].mode == mode;
    // The arrow marks the order; the description says it to assistive tools.
    buttons_[i]->setText(sorted ? tr(all[i].title) + (descending ? QStringLiteral(" \u25bc") : QStringLiteral(" \u25b2"))
                                : tr(all[i].title));
    buttons_[i]->setAccessibleDescription(sorted ? (descending ? tr("sorted descending") : tr("sorted ascending"))
                                                 : QString());
    QFont font = buttons_[i]->font();
    font.setBold(sorted);
    buttons_[i]->setFont(font);
  }
}

// Returns null for a mode without a column, so callers must check the result.
QPushButton* ODListSortHeader::buttonForMode(std::int32_t mode) const {
  const std::vector<Column>& all = columns();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].mode == mode) return buttons_[i];
  return nullptr;
}

// ---- Controls --------------------------------------------------------------------------------

const std::vector<const char*>& ODBrowserSortControls::modeTitles() {
  // The position of a title is its mode number, and the pop-up and the menu both rely on that. A
  // title put in the middle would shift the modes after it and change the meaning of numbers
  // already stored in the defaults.
  static const std::vector<const char*> titles = {
      "Name", "Creation Date", "Modification Date", "File Size", "Label and Name", "Label and Creation Date",
      "Label and Modification Date", "Extension and Name", "Rating and Name", "Rating and Creation Date",
      "Rating and Modification Date", "EXIF Date", "Index in the Name"};
  return titles;
}

ODBrowserSortControls::ODBrowserSortControls(ODItemDataSource::Ptr dataSource, QWidget* parent)
    : QObject(parent), dataSource_(std::move(dataSource)) {
  popUp_ = new ODSortPopUpButton(parent);
  // The pop-up belongs to its Qt parent, so the handle given to the data source has a deleter that
  // does nothing. With the default deleter the widget would be destroyed a second time.
  popUpHandle_ = std::shared_ptr<ODSortPopUpControl>(popUp_, [](ODSortPopUpControl*) {});
  direction_ = new QToolButton(parent);
  direction_->setCheckable(true);
  direction_->setText(tr("Descending"));
  direction_->setAccessibleName(tr("Descending"));
  direction_->setToolTip(tr("Sort in descending order"));
  header_ = new ODListSortHeader(parent);
  if (dataSource_) dataSource_->setSortPopUpButton(popUpHandle_);
  // activated is sent for a choice by the user and not for setCurrentIndex, so showOrder cannot
  // trigger another sort. The tag is read instead of the row because the data source may have
  // inserted items.
  connect(popUp_, &QComboBox::activated, this, [this](int index) {
    const QVariant tag = popUp_->itemData(index);
    if (tag.isValid()) sortBy(tag.toInt(), descending());
  });
  // clicked, unlike toggled, is not sent by setChecked, so showOrder can update the button without
  // coming back here.
  connect(direction_, &QToolButton::clicked, this, [this](bool checked) { sortBy(mode(), checked); });
  connect(header_, &ODListSortHeader::columnClicked, this, &ODBrowserSortControls::columnClicked);
  showOrder();
}

// Without a data source this reports mode 0, and descending() reports false, so the controls can
// still be built and shown.
std::int32_t ODBrowserSortControls::mode() const { return dataSource_ ? dataSource_->sortMode() : 0; }

bool ODBrowserSortControls::descending() const { return dataSource_ && dataSource_->sortDirection() != 0; }

// The one place where a choice takes effect. An out-of-range mode or a null data source is ignored
// before anything is written, so the data source and the defaults change together or not at all.
void ODBrowserSortControls::sortBy(std::int32_t mode, bool descending) {
  if (!dataSource_ || mode < 0 || mode > kODSortByPhotoApplicationOrder) return;
  dataSource_->setSortMode(mode);
  dataSource_->setSortDirection(descending ? 1 : 0);
  // The library order belongs to the album shown; a new browser starts in a folder.
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (mode != kODSortByPhotoApplicationOrder) defaults.setInteger(mode, kModeKey);
  // Unlike the mode, the direction is stored for the library order too.
  defaults.setInteger(descending ? 1 : 0, kDirectionKey);
  showOrder();
}

void ODBrowserSortControls::columnClicked(std::int32_t column) {
  // The argument is the column's mode, not its position. Sorted by name descending, a click on
  // Size gives size ascending, and the next click on Size gives size descending.
  sortBy(column, column == mode() ? !descending() : false);
}

// Expects an empty menu: the aboutToShow handler finds the mode items by position, so they must be
// the first actions in it. Items added by the caller have to come after this call.
void ODBrowserSortControls::fillMenu(QMenu* menu) {
  auto* modes = new QActionGroup(menu);
  const std::vector<const char*>& titles = modeTitles();
  for (std::size_t m = 0; m < titles.size(); ++m) {
    QAction* a = menu->addAction(tr(titles[m]));
    a->setCheckable(true);
    a->setData(QStringLiteral("sortMode:%1").arg(m));
    modes->addAction(a);
    connect(a, &QAction::triggered, this, [this, m] { sortBy(std::int32_t(m), descending()); });
  }
  menu->addSeparator();
  // A group of its own, so that one direction and one mode can be ticked at the same time; a
  // single exclusive group would allow one tick over both sets.
  auto* directions = new QActionGroup(menu);
  QAction* up = menu->addAction(tr("Ascending"));
  QAction* down = menu->addAction(tr("Descending"));
  for (QAction* a : {up, down}) {
    a->setCheckable(true);
    directions->addAction(a);
  }
  up->setData(QStringLiteral("sortDirection:0"));
  down->setData(QStringLiteral("sortDirection:1"));
  connect(up, &QAction::triggered, this, [this] { sortBy(mode(), false); });
  connect(down, &QAction::triggered, this, [this] { sortBy(mode(), true); });
  // The order may have changed through another control since the menu was last open, so the ticks
  // are read afresh. setChecked sends toggled and not triggered, so this does not sort again. A
  // mode beyond the titles leaves no mode ticked.
  connect(menu, &QMenu::aboutToShow, this, [this, menu, up, down] {
    const QList<QAction*> items = menu->actions();
    for (int m = 0; m < int(modeTitles().size()) && m < items.size(); ++m) items[m]->setChecked(m == mode());
    up->setChecked(!descending());
    down->setChecked(descending());
  });
}

void ODBrowserSortControls::showOrder() {
  popUp_->selectTag(mode());
  {
    const QSignalBlocker block(direction_);
    direction_->setChecked(descending());
  }
  header_->showOrder(mode(), descending());
}

}  // namespace od
