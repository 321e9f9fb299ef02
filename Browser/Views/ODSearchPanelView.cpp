#include "Browser/Views/ODSearchPanelView.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>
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

/// One criteria row: the attribute, its comparison and the value area (a text field, a
/// number with its unit, or a date), and - to remove it.
class SearchCriteriaRow final : public QWidget {
 public:
  SearchCriteriaRow(QWidget* parent, std::function<void()> changed)
      : QWidget(parent), changed_(std::move(changed)), created_(QTime::currentTime()) {
    setObjectName(QStringLiteral("ODSearchCriteriaRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    attribute_ = new QComboBox(this);
    attribute_->setAccessibleName(panelText("Attribute"));
    attribute_->addItem(panelText("Keywords"), int(ODSearchCriterion::Attribute::kKeywords));
    attribute_->addItem(panelText("Name"), int(ODSearchCriterion::Attribute::kName));
    attribute_->addItem(panelText("Date Taken"), int(ODSearchCriterion::Attribute::kDateTaken));
    attribute_->addItem(panelText("Date Modified"), int(ODSearchCriterion::Attribute::kModified));
    attribute_->addItem(panelText("Any EXIF Field"), int(ODSearchCriterion::Attribute::kAnyEXIF));
    attribute_->addItem(panelText("Any IPTC Field"), int(ODSearchCriterion::Attribute::kAnyIPTC));
    attribute_->addItem(panelText("Any Metadata"), int(ODSearchCriterion::Attribute::kAnyMetadata));
    operator_ = new QComboBox(this);
    operator_->setAccessibleName(panelText("Comparison"));
    text_ = new QLineEdit(this);
    text_->setAccessibleName(panelText("Criteria Text"));
    // The value area: the number and its unit are 96 wide each, 6 apart.
    valueArea_ = new QWidget(this);
    auto* area = new QHBoxLayout(valueArea_);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(6);
    count_ = new QSpinBox(valueArea_);
    count_->setAccessibleName(panelText("Number"));
    count_->setRange(-100000, 100000);
    count_->setFixedWidth(96);
    unit_ = new QComboBox(valueArea_);
    unit_->setAccessibleName(panelText("Unit"));
    for (const char* title : {"days", "weeks", "months", "years"}) unit_->addItem(panelText(title));
    unit_->setFixedWidth(96);
    date_ = new QDateEdit(QDate::currentDate(), this);
    date_->setAccessibleName(panelText("Date"));
    date_->setCalendarPopup(false);
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    remove_ = new QToolButton(this);
    remove_->setText(QStringLiteral("−"));
    remove_->setAccessibleName(panelText("Remove Criteria"));
    layout->addWidget(attribute_);
    layout->addWidget(operator_);
    layout->addWidget(text_, 1);
    area->addWidget(count_);
    area->addWidget(unit_);
    layout->addWidget(valueArea_);
    layout->addWidget(date_);
    layout->addStretch(0);
    layout->addWidget(remove_);
    fillOperators();
    connect(attribute_, &QComboBox::currentIndexChanged, this, [this] {
      fillOperators();
      changed_();
    });
    connect(operator_, &QComboBox::currentIndexChanged, this, [this] {
      showValueArea();
      changed_();
    });
    connect(text_, &QLineEdit::textChanged, this, [this] { changed_(); });
    connect(count_, &QSpinBox::valueChanged, this, [this] { changed_(); });
    connect(unit_, &QComboBox::currentIndexChanged, this, [this] { changed_(); });
    connect(date_, &QDateEdit::dateChanged, this, [this] { changed_(); });
    connect(remove_, &QToolButton::clicked, this, [this] {
      hide();
      deleteLater();
      removed_ = true;
      changed_();
    });
  }

  bool removed() const { return removed_; }
  void focusValue() { (isDate() ? static_cast<QWidget*>(count_) : text_)->setFocus(Qt::OtherFocusReason); }

  ODSearchCriterion criterion() const {
    ODSearchCriterion row;
    row.attribute = ODSearchCriterion::Attribute(attribute_->currentData().toInt());
    if (isDate()) {
      row.dateType = operator_->currentData().toInt();
      row.count = count_->value();
      row.unit = unit_->currentIndex();
      row.picked = QDateTime(date_->date(), created_).toSecsSinceEpoch();
    } else {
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
  void fillOperators() {
    const QSignalBlocker block(operator_);
    operator_->clear();
    if (isDate()) {
      const char* titles[] = {"is within the last", "is", "is before", "is after",      "is today",
                              "is yesterday",       "is this week", "is this month", "is this year"};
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
  void showValueArea() {
    const int type = operator_->currentData().toInt();
    text_->setVisible(!isDate());
    valueArea_->setVisible(isDate() && type == int(ODDateRowType::kWithinLast));
    date_->setVisible(isDate() && type >= int(ODDateRowType::kIsDay) && type <= int(ODDateRowType::kAfter));
  }

  std::function<void()> changed_;
  QTime created_;
  QComboBox* attribute_ = nullptr;
  QComboBox* operator_ = nullptr;
  QLineEdit* text_ = nullptr;
  QWidget* valueArea_ = nullptr;
  QSpinBox* count_ = nullptr;
  QComboBox* unit_ = nullptr;
  QDateEdit* date_ = nullptr;
  QToolButton* remove_ = nullptr;
  bool removed_ = false;
};

}  // namespace

ODSearchPanelView::ODSearchPanelView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ODSearchPanel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 3, 6, 3);
  outer->setSpacing(3);
  auto* layout = new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  outer->addLayout(layout);
  rows_ = new QVBoxLayout;
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(3);
  outer->addLayout(rows_);
  label_ = new QLabel(panelText("Search:"), this);
  layout->addWidget(label_);
  field_ = new QLineEdit(this);
  field_->setAccessibleName(panelText("Search Text"));
  field_->setPlaceholderText(panelText("Name, keyword, caption or camera"));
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
  addRow_ = new QToolButton(this);
  addRow_->setText(QStringLiteral("+"));
  addRow_->setAccessibleName(panelText("Add Criteria"));
  addRow_->setToolTip(panelText("Add Criteria"));
  layout->addWidget(addRow_);
  done_ = new QPushButton(panelText("Done"), this);
  layout->addWidget(done_);
  connect(addRow_, &QToolButton::clicked, this, [this] { addCriteriaRow(); });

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

void ODSearchPanelView::addCriteriaRow() {
  if (!controller_) return;
  auto* row = new SearchCriteriaRow(this, [this] { criteriaDidChange(); });
  rows_->addWidget(row);
  row->focusValue();
  criteriaDidChange();
}

int ODSearchPanelView::criteriaRowCount() const {
  int count = 0;
  for (int i = 0; i < rows_->count(); ++i)
    if (auto* row = dynamic_cast<SearchCriteriaRow*>(rows_->itemAt(i)->widget()); row && !row->removed()) ++count;
  return count;
}

void ODSearchPanelView::criteriaDidChange() {
  if (!controller_) return;
  std::vector<ODSearchCriterion> criteria;
  for (int i = 0; i < rows_->count(); ++i)
    if (auto* row = dynamic_cast<SearchCriteriaRow*>(rows_->itemAt(i)->widget()); row && !row->removed())
      criteria.push_back(row->criterion());
  controller_->setCriteria(criteria);
  refresh();
}

void ODSearchPanelView::setController(ODSearchController* controller) {
  // A new search starts without rows.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  controller_ = controller;
  refreshing_ = true;
  field_->setText(controller ? QString::fromStdString(controller->searchForString()) : QString());
  refreshing_ = false;
  setVisible(controller != nullptr);
  refresh();
}

void ODSearchPanelView::focusField() {
  if (!controller_ || controller_->hasExternalSearchField()) return;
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
  label_->setVisible(!controller_->hasExternalSearchField());
  field_->setVisible(!controller_->hasExternalSearchField());
  const std::optional<std::string>& path = controller_->searchPath();
  folderScope_->setEnabled(path.has_value());
  folderScope_->setText(path ? QStringLiteral("\u201C%1\u201D").arg(QFileInfo(QString::fromStdString(*path)).fileName())
                             : panelText("This Folder"));
  const bool whole = controller_->searchThisMac() || !path;
  computerScope_->setChecked(whole);
  folderScope_->setChecked(!whole);
  if (!controller_->hasSomethingToSearch())
    status_->clear();
  else if (controller_->isGathering())
    status_->setText(panelText("Searching\u2026"));
  else
    status_->setText(panelText("%1 found").arg(qulonglong(controller_->resultCount())));
}

}  // namespace od
