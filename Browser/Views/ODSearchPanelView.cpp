/*
 * Lays out the search panel and keeps its text field, scope buttons, criteria rows and status in
 * step with the search controller it is given. An edit goes to the controller first, then refresh
 * rewrites the widgets from the controller, whose values win wherever the two differ. Writing to a
 * widget can fire the same signals as typing, so refreshing_ and signal blockers keep the panel's
 * own writes from going back as edits. Criteria rows report through a callback, on which the panel
 * collects all rows again and hands over the whole list.
 */
#include "Browser/Views/ODSearchPanelView.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <QPainter>

#include "Backend/Utils/StringLists/Localization.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"
#include "Browser/Controllers/ODSearchController.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {
QString panelText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

/// The units of a "within the last" row, shared by every row and made once.
const QStringList& timeIntervals() {
  // A criterion stores its unit as an index into this list, 0 for days up to 3 for years, so the
  // order must not change. The titles are translated on first use and kept from then on.
  static const QStringList titles = {panelText("days"), panelText("weeks"), panelText("months"), panelText("years")};
  return titles;
}

/// One criteria row: the attribute, its comparison and the value area (a text field, a
/// number with its unit, or a date), and - to remove it.
class SearchCriteriaRow final : public QWidget {
 public:
  // changed is called after every edit by the user, including the removal of the row.
  SearchCriteriaRow(QWidget* parent, std::function<void()> changed)
      : QWidget(parent), changed_(std::move(changed)), created_(QTime::currentTime()) {
    setObjectName(QStringLiteral("ODSearchCriteriaRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    attribute_ = new QComboBox(this);
    attribute_->setAccessibleName(panelText("Attribute"));
    // Each entry carries its attribute as item data, and the row reads that instead of the index,
    // so entries can be reordered without changing what a criterion means.
    attribute_->addItem(panelText("Keywords"), int(ODSearchCriterion::Attribute::kKeywords));
    attribute_->addItem(panelText("Name"), int(ODSearchCriterion::Attribute::kName));
    attribute_->addItem(panelText("Date Taken"), int(ODSearchCriterion::Attribute::kDateTaken));
    attribute_->addItem(panelText("Date Modified"), int(ODSearchCriterion::Attribute::kModified));
    attribute_->addItem(panelText("Any EXIF Field"), int(ODSearchCriterion::Attribute::kAnyEXIF));
    attribute_->addItem(panelText("Any IPTC Field"), int(ODSearchCriterion::Attribute::kAnyIPTC));
    attribute_->addItem(panelText("Any Metadata"), int(ODSearchCriterion::Attribute::kAnyMetadata));
    attribute_->addItem(panelText("Tags"), int(ODSearchCriterion::Attribute::kTags));
    attribute_->addItem(panelText("Kind"), int(ODSearchCriterion::Attribute::kImage));
    operator_ = new QComboBox(this);
    operator_->setAccessibleName(panelText("Comparison"));
    text_ = new QLineEdit(this);
    text_->setAccessibleName(panelText("Criteria Text"));
    // The value area: the number and its unit are 96 wide each, 6 apart.
    lastView_ = new QWidget(this);
    auto* area = new QHBoxLayout(lastView_);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(6);
    timeIntervalTextField_ = new QSpinBox(lastView_);
    timeIntervalTextField_->setAccessibleName(panelText("Number"));
    timeIntervalTextField_->setRange(-100000, 100000);
    timeIntervalTextField_->setFixedWidth(96);
    timeIntervalPopUp_ = new QComboBox(lastView_);
    timeIntervalPopUp_->setAccessibleName(panelText("Unit"));
    timeIntervalPopUp_->addItems(timeIntervals());
    timeIntervalPopUp_->setFixedWidth(96);
    datePicker_ = new QDateEdit(QDate::currentDate(), this);
    datePicker_->setAccessibleName(panelText("Date"));
    datePicker_->setCalendarPopup(false);
    datePicker_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    remove_ = new QToolButton(this);
    remove_->setText(QStringLiteral("−"));
    remove_->setAccessibleName(panelText("Remove Criteria"));
    layout->addWidget(attribute_);
    layout->addWidget(operator_);
    layout->addWidget(text_, 1);
    area->addWidget(timeIntervalTextField_);
    area->addWidget(timeIntervalPopUp_);
    layout->addWidget(lastView_);
    layout->addWidget(datePicker_);
    layout->addStretch(0);
    layout->addWidget(remove_);
    // The comparisons are filled before any signal is connected, so building a row does not call
    // changed_.
    fillOperators();
    connect(attribute_, &QComboBox::currentIndexChanged, this, [this] {
      // fillOperators blocks the comparison box's signals, so a new attribute is reported once and
      // not a second time for the new comparison.
      fillOperators();
      changed_();
    });
    connect(operator_, &QComboBox::currentIndexChanged, this, [this] {
      showValueArea();
      changed_();
    });
    connect(text_, &QLineEdit::textChanged, this, [this] { changed_(); });
    connect(timeIntervalTextField_, &QSpinBox::valueChanged, this, [this] { changed_(); });
    connect(timeIntervalPopUp_, &QComboBox::currentIndexChanged, this, [this] { changed_(); });
    connect(datePicker_, &QDateEdit::dateChanged, this, [this] { changed_(); });
    connect(remove_, &QToolButton::clicked, this, [this] {
      // The row hides at once but is deleted later, because this code runs inside a signal of its
      // own button. Until then it stays in the layout, so removed_ must be set before changed_,
      // during which the panel counts and collects the rows.
      hide();
      deleteLater();
      removed_ = true;
      changed_();
    });
  }

  bool removed() const { return removed_; }
  /// Shows the row's values (a row coming back with its search).
  void setCriterion(const ODSearchCriterion& row) {
    // Blocked so that showing a stored criterion does not come back as an edit. The connected
    // slots do not run either, so fillOperators is called by hand, and it must come before a
    // comparison is chosen because the list depends on the attribute.
    const QSignalBlocker blockAttribute(attribute_);
    attribute_->setCurrentIndex(std::max(0, attribute_->findData(int(row.attribute))));
    fillOperators();
    const QSignalBlocker blockOperator(operator_), blockText(text_), blockCount(timeIntervalTextField_), blockUnit(timeIntervalPopUp_),
        blockDate(datePicker_);
    if (isDate()) {
      // findData gives -1 for an unknown value, which max turns into the first entry.
      operator_->setCurrentIndex(std::max(0, operator_->findData(row.dateType)));
      timeIntervalTextField_->setValue(int(row.count));
      // A unit out of range goes to the nearest end: -1 becomes days, 7 becomes years.
      timeIntervalPopUp_->setCurrentIndex(std::clamp(row.unit, 0, timeIntervalPopUp_->count() - 1));
      // The stored moment is split into the day, which the date field shows, and the time of day,
      // kept in created_. criterion() joins them again and returns the same seconds; with another
      // time the row would differ from the controller's and refresh would rebuild it.
      const QDateTime picked = QDateTime::fromSecsSinceEpoch(row.picked);
      datePicker_->setDate(picked.date());
      created_ = picked.time();
    } else if (!isImage()) {
      operator_->setCurrentIndex(std::max(0, operator_->findData(int(row.textOperator))));
      text_->setText(QString::fromStdString(row.text));
    }
    // The comparison box is blocked here, so its change did not update the value area.
    showValueArea();
  }
  // A new row starts on Keywords, the first attribute, so the cursor lands in its text field.
  void focusValue() { (isDate() ? static_cast<QWidget*>(timeIntervalTextField_) : text_)->setFocus(Qt::OtherFocusReason); }

  // Reads only the fields that belong to the chosen kind of attribute and leaves the others at
  // their defaults. Text typed before switching to a date is therefore not carried along, and
  // cannot make two otherwise equal criteria differ.
  ODSearchCriterion criterion() const {
    ODSearchCriterion row;
    row.attribute = ODSearchCriterion::Attribute(attribute_->currentData().toInt());
    if (isDate()) {
      row.dateType = operator_->currentData().toInt();
      row.count = timeIntervalTextField_->value();
      row.unit = timeIntervalPopUp_->currentIndex();
      // The date field holds a day only; created_ supplies the time of day.
      row.picked = QDateTime(datePicker_->date(), created_).toSecsSinceEpoch();
    } else if (!isImage()) {
      row.textOperator = ODSearchCriterion::TextOperator(operator_->currentData().toInt());
      row.text = text_->text().toStdString();
    }
    return row;
  }

 private:
  bool isDate() const {
    const auto a = ODSearchCriterion::Attribute(attribute_->currentData().toInt());
    return a == ODSearchCriterion::Attribute::kDateTaken || a == ODSearchCriterion::Attribute::kModified;
  }
  bool isImage() const {
    return ODSearchCriterion::Attribute(attribute_->currentData().toInt()) == ODSearchCriterion::Attribute::kImage;
  }
  // Rebuilds the comparisons for the attribute's kind, which puts the choice back on the first
  // one. Clearing and refilling would each signal a changed index, hence the blocker, and the
  // value area is updated by hand at the end.
  void fillOperators() {
    const QSignalBlocker block(operator_);
    operator_->clear();
    if (isImage()) {
      operator_->addItem(panelText("is an image"), 0);
    } else if (isDate()) {
      const char* titles[] = {"is within the last", "is", "is before", "is after",      "is today",
                              "is yesterday",       "is this week", "is this month", "is this year"};
      // The index is stored as the criterion's dateType and compared with ODDateRowType, so the
      // order of the titles has to match those values.
      for (int type = 0; type < 9; ++type) operator_->addItem(panelText(titles[type]), type);
    } else {
      using Op = ODSearchCriterion::TextOperator;
      operator_->addItem(panelText("contains"), int(Op::kContains));
      operator_->addItem(panelText("is"), int(Op::kIs));
      operator_->addItem(panelText("begins with"), int(Op::kBeginsWith));
      operator_->addItem(panelText("ends with"), int(Op::kEndsWith));
    }
    showValueArea();
  }
  // Shows at most one of the three value widgets. A date comparison that is neither "is within the
  // last" nor between kIsDay and kAfter shows none, and neither does an image row.
  void showValueArea() {
    const int type = operator_->currentData().toInt();
    text_->setVisible(!isDate() && !isImage());
    lastView_->setVisible(isDate() && type == int(ODDateRowType::kWithinLast));
    datePicker_->setVisible(isDate() && type >= int(ODDateRowType::kIsDay) && type <= int(ODDateRowType::kAfter));
  }

  std::function<void()> changed_;
  // Time of day joined to the picked date: that of the row's creation, or that of the stored
  // criterion once one is shown.
  QTime created_;
  QComboBox* attribute_ = nullptr;
  QComboBox* operator_ = nullptr;
  QLineEdit* text_ = nullptr;
  QWidget* lastView_ = nullptr;
  QSpinBox* timeIntervalTextField_ = nullptr;
  QComboBox* timeIntervalPopUp_ = nullptr;
  QDateEdit* datePicker_ = nullptr;
  QToolButton* remove_ = nullptr;
  bool removed_ = false;
};

}  // namespace

ODGradientRef ODSearchHeaderView::backgroundGradient() { return grayGradient(); }

// Draws only the bottom edge, across the full width, and ignores the rectangle passed in.
void ODSearchHeaderView::drawBorders(QPainter& painter, const QRectF&) {
  painter.fillRect(QRectF(0, height() - 1, width(), 1), toQColor(*dividerColor()));
}

ODSearchPanelView::ODSearchPanelView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ODSearchPanel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  header_ = new ODSearchHeaderView(this);
  outer->addWidget(header_);
  auto* layout = new QHBoxLayout(header_);
  layout->setContentsMargins(6, 3, 6, 4);
  // The criteria rows below the header, shown while there are any.
  editor_ = new QWidget(this);
  editor_->setObjectName(QStringLiteral("ODSearchCriteriaEditor"));
  outer->addWidget(editor_);
  rows_ = new QVBoxLayout(editor_);
  rows_->setContentsMargins(6, 3, 6, 3);
  rows_->setSpacing(3);
  editor_->hide();
  // The widgets are created as children of the panel, but adding them to the header's layout makes
  // them children of the header.
  searchForLabel_ = new QLabel(panelText("Search:"), this);
  layout->addWidget(searchForLabel_);
  searchForTextField_ = new QLineEdit(this);
  searchForTextField_->setAccessibleName(panelText("Search Text"));
  searchForTextField_->setPlaceholderText(panelText("Name, keyword, caption or camera"));
  searchForTextField_->setClearButtonEnabled(true);
  layout->addWidget(searchForTextField_, 1);
  buttonSearchInFolder_ = new QToolButton(this);
  computerScope_ = new QToolButton(this);
  computerScope_->setText(panelText("This Computer"));
  // A button group is exclusive by default, so checking one scope unchecks the other.
  auto* scopes = new QButtonGroup(this);
  for (QToolButton* b : {buttonSearchInFolder_, computerScope_}) {
    b->setCheckable(true);
    b->setAutoRaise(true);
    scopes->addButton(b);
    layout->addWidget(b);
  }
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("ODSearchStatus"));
  status_->setMinimumWidth(120);
  layout->addWidget(status_);
  addRow_ = new QToolButton(this);
  addRow_->setText(QStringLiteral("+"));
  addRow_->setAccessibleName(panelText("Add Criteria"));
  addRow_->setToolTip(panelText("Add Criteria"));
  layout->addWidget(addRow_);
  done_ = new QPushButton(panelText("Done"), this);
  layout->addWidget(done_);
  connect(addRow_, &QToolButton::clicked, this, [this] { addCriteriaRow(); });

  connect(searchForTextField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The field also signals when refresh or setController fills it; refreshing_ keeps that text
    // from being sent to the controller as if it had been typed.
    if (controller_ && !refreshing_) controller_->setSearchForString(text.toStdString());
    refresh();
  });
  // clicked fires for the user's clicks but not for setChecked, so refresh can set the marks
  // without changing the scope.
  connect(buttonSearchInFolder_, &QToolButton::clicked, this, [this] {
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
  // Stays hidden until setController is given a controller.
  hide();
}

// The new row is reported at once, still empty. Were it not, the next refresh would find a row the
// controller does not know and replace the rows with the controller's own.
void ODSearchPanelView::addCriteriaRow() {
  if (!controller_) return;
  auto* row = new SearchCriteriaRow(editor_, [this] { predicateEditorChanged(); });
  rows_->addWidget(row);
  editor_->show();
  row->focusValue();
  predicateEditorChanged();
}

int ODSearchPanelView::headerHeight() const { return header_->sizeHint().height(); }

// Every row is counted as high as the tallest. Three rows of 24 give 3 + 3 for the margins, 72 for
// the rows and 2 x 3 for the gaps, 84 in all. No rows give 0, without margins.
int ODSearchPanelView::editorHeight() const {
  const int count = criteriaRowCount();
  if (count == 0) return 0;
  const QMargins margins = rows_->contentsMargins();
  int rowHeight = 0;
  for (int i = 0; i < rows_->count(); ++i)
    if (QWidget* row = rows_->itemAt(i)->widget()) rowHeight = std::max(rowHeight, row->sizeHint().height());
  return margins.top() + margins.bottom() + count * rowHeight + (count - 1) * rows_->spacing();
}

// Rows removed but not yet deleted are still in the layout and are left out. The row class has no
// Q_OBJECT, so dynamic_cast finds it and qobject_cast could not.
int ODSearchPanelView::criteriaRowCount() const {
  int count = 0;
  for (int i = 0; i < rows_->count(); ++i)
    if (auto* row = dynamic_cast<SearchCriteriaRow*>(rows_->itemAt(i)->widget()); row && !row->removed()) ++count;
  return count;
}

void ODSearchPanelView::predicateEditorChanged() {
  if (!controller_) return;
  // The editor goes with its last row.
  if (criteriaRowCount() == 0) editor_->hide();
  // Must come before refresh, which would otherwise see the rows differ from the controller's old
  // list and rebuild them, undoing the edit.
  controller_->setCriteria(rowCriteria());
  refresh();
}

// Collects the criteria from top to bottom. The order counts, since refresh compares this list
// with the controller's.
std::vector<ODSearchCriterion> ODSearchPanelView::rowCriteria() const {
  std::vector<ODSearchCriterion> criteria;
  for (int i = 0; i < rows_->count(); ++i)
    if (auto* row = dynamic_cast<SearchCriteriaRow*>(rows_->itemAt(i)->widget()); row && !row->removed())
      criteria.push_back(row->criterion());
  return criteria;
}

void ODSearchPanelView::showControllerRows() {
  // takeAt hands over the layout item, which is deleted here, while the widget belongs to the
  // editor. The widget is deleted later because this can run inside a signal of that very row, and
  // hidden now so that it does not linger on screen.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (item->widget()) {
      item->widget()->hide();
      item->widget()->deleteLater();
    }
    delete item;
  }
  if (!controller_) {
    editor_->hide();
    return;
  }
  for (const ODSearchCriterion& criterion : controller_->criteria()) {
    auto* row = new SearchCriteriaRow(editor_, [this] { predicateEditorChanged(); });
    row->setCriterion(criterion);
    rows_->addWidget(row);
  }
  editor_->setVisible(!controller_->criteria().empty());
}

// Switches the panel to another search, or closes it with null. controller_ is set first because
// filling the field can call refresh, which reads it.
void ODSearchPanelView::setController(ODSearchController* controller) {
  controller_ = controller;
  // A search shows its own rows (none for a new one).
  showControllerRows();
  refreshing_ = true;
  searchForTextField_->setText(controller ? QString::fromStdString(controller->searchForString()) : QString());
  refreshing_ = false;
  setVisible(controller != nullptr);
  refresh();
}

void ODSearchPanelView::focusField() {
  // With an external search field the panel's own is hidden, so the focus is left where it is.
  if (!controller_ || controller_->hasExternalSearchField()) return;
  searchForTextField_->setFocus(Qt::ShortcutFocusReason);
  searchForTextField_->selectAll();
}

void ODSearchPanelView::updateViewLayout() {
  // The toolbar's field, when the search began there, stands for the panel's own.
  const bool external = controller_ && controller_->hasExternalSearchField();
  searchForLabel_->setVisible(!external);
  searchForTextField_->setVisible(!external);
}

QString ODSearchPanelView::statusText() const { return status_->text(); }

// Brings every widget in line with the controller and is called after each change. Rows are
// rebuilt only when they differ, so a row being edited keeps its focus and cursor.
void ODSearchPanelView::refresh() {
  if (!controller_) {
    status_->clear();
    return;
  }
  // Rows the search was given elsewhere (a search coming back) are shown.
  if (rowCriteria() != controller_->criteria()) showControllerRows();
  refreshing_ = true;
  const QString text = QString::fromStdString(controller_->searchForString());
  // setText moves the cursor to the end, so it is skipped while the text already matches, as it
  // does during typing. When it does run, textChanged calls refresh again from inside; that call
  // finds the texts equal and goes no deeper.
  if (searchForTextField_->text() != text) searchForTextField_->setText(text);
  refreshing_ = false;
  updateViewLayout();
  const std::optional<std::string>& path = controller_->searchPath();
  validateWithReason(buttonSearchInFolder_, path.has_value(), panelText("Open a folder in the browser first"));
  buttonSearchInFolder_->setText(path ? QStringLiteral("\u201C%1\u201D").arg(QFileInfo(QString::fromStdString(*path)).fileName())
                             : panelText("This Folder"));
  // Without a folder the whole computer is marked, even if the controller's own flag says
  // otherwise.
  const bool whole = controller_->searchThisMac() || !path;
  // In an exclusive group, unchecking the checked button has no effect; checking the other one
  // moves the mark. One of these two calls always checks, so both scopes come out right.
  computerScope_->setChecked(whole);
  buttonSearchInFolder_->setChecked(!whole);
  // The count appears only once gathering has ended; with nothing to search for the status is
  // empty rather than "0 found".
  if (!controller_->hasSomethingToSearch())
    status_->clear();
  else if (controller_->isGathering())
    status_->setText(panelText("Searching\u2026"));
  else
    status_->setText(panelText("%1 found").arg(qulonglong(controller_->resultCount())));
}

}  // namespace od
