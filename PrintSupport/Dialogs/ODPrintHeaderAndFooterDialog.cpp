/*
 * Edits six lists of strings, three for the header and three for the footer, as lines of tokens.
 * buildWindow creates the six lines and fills them from slots_, and performOk copies their
 * contents back, so until then edits live in the widgets alone. The lists therefore have to be set
 * before buildWindow runs; a later setter call does not reach the lines. An item shows a label but
 * carries its raw string, and the palette deals in labels, which shouldAddObjects turns back into
 * keys.
 */
#include "PrintSupport/Dialogs/ODPrintHeaderAndFooterDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace od {

namespace {

// Holds an item's raw string beside its shown text. It lies in Qt's user range, so it does not
// collide with the roles Qt uses for text, font or background.
constexpr int kValueRole = Qt::UserRole + 1;

// The slot a palette token goes to: the one last given the focus.
QPointer<ODTokenLine>& lastTokenLine() {
  // One variable serves all dialogs of the process, so the line found here may belong to another
  // dialog, and the double-click handler checks for that. The QPointer turns null when the line is
  // destroyed.
  static QPointer<ODTokenLine> line;
  return line;
}

}  // namespace

// ---- The token line -------------------------------------------------------------------

ODTokenLine::ODTokenLine(QWidget* parent) : QListWidget(parent) {
  setFlow(QListView::LeftToRight);
  setWrapping(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setFixedHeight(fontMetrics().height() + 16);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSpacing(2);
}

// The value "&page" gets the text "page #" (or its translation) and keeps "&page" under
// kValueRole; a value such as "Draft" is both text and data.
void ODTokenLine::append(const std::string& value) {
  auto* item = new QListWidgetItem(QString::fromStdString(ODPrintHeaderAndFooterDialog::displayStringForRepresentedObject(value)));
  item->setData(kValueRole, QString::fromStdString(value));
  if (ODPrintHeaderAndFooterDialog::styleForRepresentedObject(value) == 0) {
    // A placeholder shows as a token; plain text as it is.
    item->setBackground(palette().color(QPalette::AlternateBase).darker(110));
  } else {
    QFont plain = font();
    plain.setItalic(true);
    item->setFont(plain);
  }
  // The list takes ownership of the item here.
  addItem(item);
}

void ODTokenLine::setObjectValue(const std::vector<std::string>& values) {
  clear();
  for (const std::string& v : values) append(v);
}

// Reads the raw strings, not the shown text, so translated labels do not get into the result.
// Order and duplicates are kept as they stand in the line.
std::vector<std::string> ODTokenLine::objectValue() const {
  std::vector<std::string> out;
  for (int i = 0; i < count(); ++i) out.push_back(item(i)->data(kValueRole).toString().toStdString());
  return out;
}

// Expects labels, not keys. They are appended in the order of the table, not of the argument:
// untranslated, {"date", "page #"} adds "&page" and then "&date".
void ODTokenLine::addLabels(const std::vector<std::string>& labels) {
  for (const std::string& key : ODPrintHeaderAndFooterDialog::shouldAddObjects(labels)) append(key);
}

void ODTokenLine::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
    // selectedItems() returns a list of its own, so deleting inside the loop is fine; deleting an
    // item also takes it out of the widget.
    for (QListWidgetItem* item : selectedItems()) delete item;
    return;
  }
  QListWidget::keyPressEvent(event);
}

void ODTokenLine::focusInEvent(QFocusEvent* event) {
  // The line stays remembered when the focus moves on to the palette, which is what lets a double
  // click there find its target.
  lastTokenLine() = this;
  QListWidget::focusInEvent(event);
}

// ---- The dialog ------------------------------------------------------------------------

ODPrintHeaderAndFooterDialog::ODPrintHeaderAndFooterDialog()
    : ODWindowController(QStringLiteral("ODPrintHeaderAndFooterDialog")) {}

const std::vector<std::pair<std::string, std::string>>& ODPrintHeaderAndFooterDialog::supportedTokens() {
  // The labels are kept untranslated and go through tr() at each use. The order here decides the
  // order of the palette and of the keys from shouldAddObjects.
  static const std::vector<std::pair<std::string, std::string>> tokens{{"&path", "path"},
                                                                       {"&pathTwoLevels", "path (2 levels)"},
                                                                       {"&folder", "folder"},
                                                                       {"&page", "page #"},
                                                                       {"&date", "date"}};
  return tokens;
}

std::string ODPrintHeaderAndFooterDialog::displayStringForRepresentedObject(const std::string& object) {
  // The comparison is exact: "&Page" or "&page " matches no key and comes back unchanged.
  for (const auto& [key, label] : supportedTokens())
    if (key == object) return QObject::tr(label.c_str()).toStdString();
  return object;
}

int ODPrintHeaderAndFooterDialog::styleForRepresentedObject(const std::string& object) {
  for (const auto& token : supportedTokens())
    if (token.first == object) return 0;
  return 1;
}

// Compares with the translated label, the same text the palette shows, so both sides have to use
// the same tr() call.
std::vector<std::string> ODPrintHeaderAndFooterDialog::shouldAddObjects(const std::vector<std::string>& objects) {
  std::vector<std::string> keys;
  for (const auto& [key, label] : supportedTokens()) {
    const std::string shown = QObject::tr(label.c_str()).toStdString();
    if (std::find(objects.begin(), objects.end(), shown) != objects.end()) keys.push_back(key);
  }
  return keys;
}

bool ODPrintHeaderAndFooterDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Header and Footer"));
  auto* column = new QVBoxLayout(window);
  auto* grid = new QGridLayout;
  column->addLayout(grid);
  const QString rows[2] = {tr("Header:"), tr("Footer:")};
  const QString names[6] = {QStringLiteral("headerLeftField"),   QStringLiteral("headerCenterField"),
                            QStringLiteral("headerRightField"),  QStringLiteral("footerLeftField"),
                            QStringLiteral("footerCenterField"), QStringLiteral("footerRightField")};
  grid->addWidget(new QLabel(tr("Left")), 0, 1);
  grid->addWidget(new QLabel(tr("Center")), 0, 2);
  grid->addWidget(new QLabel(tr("Right")), 0, 3);
  for (int r = 0; r < 2; ++r) {
    grid->addWidget(new QLabel(rows[r]), r + 1, 0);
    for (int c = 0; c < 3; ++c) {
      auto* field = new ODTokenLine(window);
      // The index r * 3 + c is shared by names, fields_ and slots_: footer centre has r = 1 and c
      // = 1, which gives 4, the index footerCenter() reads.
      field->setObjectName(names[r * 3 + c]);
      field->setAccessibleName(rows[r] + QLatin1Char(' ') + QString::number(c));
      field->setMinimumWidth(160);
      fields_[r * 3 + c] = field;
      grid->addWidget(field, r + 1, c + 1);
    }
  }
  column->addWidget(new QLabel(tr("Double-click a placeholder to add it to the slot last clicked:")));
  palette_ = new QListWidget(window);
  palette_->setObjectName(QStringLiteral("predefinedTokenField"));
  palette_->setFlow(QListView::LeftToRight);
  palette_->setFixedHeight(palette_->fontMetrics().height() + 16);
  for (const auto& token : supportedTokens()) palette_->addItem(QString::fromStdString(displayStringForRepresentedObject(token.first)));
  connect(palette_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    ODTokenLine* target = lastTokenLine();
    // With no remembered line, or one of another dialog, the placeholder goes to the left header
    // slot.
    const bool ours = std::find(std::begin(fields_), std::end(fields_), target) != std::end(fields_);
    if (!ours) target = fields_[0];
    if (target) target->addLabels({item->text().toStdString()});
  });
  column->addWidget(palette_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { okClick(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancelClick(); });
  column->addWidget(buttons);
  for (int i = 0; i < 6; ++i) fields_[i]->setObjectValue(slots_[i]);
  return true;
}

// The slots are stored before the base class goes on, so whatever runs from there finds the new
// values. A line that is not built or already destroyed leaves its slot as it was.
void ODPrintHeaderAndFooterDialog::performOk() {
  for (int i = 0; i < 6; ++i)
    if (fields_[i]) slots_[i] = fields_[i]->objectValue();
  ODWindowController::performOk();
}

}  // namespace od
