/*
 * Puts an apply box beside the rows of the IPTC form and keeps the boxes in step with a set of
 * flags, one slot to a row. Showing the dialog fills the form first and then loads the flags from
 * the parameter record; typing, the Today button and an opened template raise flags, and OK or a
 * template save stores them back. The boxes are made in the row hook as the form is built, so code
 * that reaches for one must allow for null. While code fills the controls, loading_ is up, so that
 * a menu set by code does not count as the user's edit.
 */
#include "Browser/Metadata/ODBrowserFilesInfoDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Metadata/Dialogs/ODEditFileInfoDialog.h"

namespace od {

namespace {

using Flags = ODFilesInfoApplyFlags;
using State = ODFileInfoState;

// The flag slot of each text field, in the state's order.
constexpr int kSlotOfField[State::kFieldCount] = {
    Flags::caption,         Flags::captionWriter,
    Flags::headline,        Flags::title,
    Flags::event,           Flags::keywords,
    Flags::people,          Flags::category,
    Flags::supplementalCategories, Flags::byline,
    Flags::bylineTitle,     Flags::credit,
    Flags::source,          Flags::status,
    Flags::specialInstr,    Flags::dateCreated,
    Flags::city,            Flags::provinceState,
    Flags::country,         Flags::reference,
    Flags::location,        Flags::copyright,
    Flags::url,             Flags::rightsUsageTerms,
    Flags::contactCity,     Flags::contactCountry,
    Flags::contactExtendedAddress, Flags::contactPostalCode,
    Flags::contactRegion,   Flags::contactEMail,
    Flags::contactPhone,    Flags::contactURL,
};

// Only open() asks this: templateLoadMarks decides from it, and from the field's presence before
// and after, whether a template marks the field.
bool isListField(int field) {
  return field == State::keywords || field == State::people || field == State::supplementalCategories;
}

}  // namespace

std::unique_ptr<ODBrowserFilesInfoDialog> ODBrowserFilesInfoDialog::browserFilesInfoDialogWithData(
    const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& file) {
  return std::make_unique<ODBrowserFilesInfoDialog>(data, file);
}

ODBrowserFilesInfoDialog::ODBrowserFilesInfoDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                                   const std::string& file)
    : ODFileInfoDialog(data, file, QStringLiteral("ODBrowserFilesInfoDialog")) {
  // window() is asked at each call and not captured here, so a panel gets the dialog's window as
  // it is when the user clicks.
  chooseSavePath = [this](const std::string& folder) { return ODEditFileInfoDialog::runIPTCSavePanel(window(), folder); };
  chooseOpenPath = [this](const std::string& folder) { return ODEditFileInfoDialog::runIPTCOpenPanel(window(), folder); };
  tell = [this](const std::string& message) {
    QMessageBox::warning(window(), tr("File Info"), QString::fromStdString(message));
  };
}

ODBrowserFilesInfoDialog::~ODBrowserFilesInfoDialog() = default;

// Rows 0 to kFieldCount - 1 go through the table, and the two menus follow at kFieldCount and
// kFieldCount + 1. The priority row uses the slot called modify. Any other row gives -1, for which
// applyBox returns null and rowWidget the bare editor.
int ODBrowserFilesInfoDialog::applySlotOfRow(int row) {
  if (row >= 0 && row < State::kFieldCount) return kSlotOfField[row];
  if (row == kPriorityRow) return Flags::modify;
  if (row == kCopyrightStatusRow) return Flags::copyrightStatus;
  return -1;
}

// Null for a slot out of range, and also for a box not yet made or already destroyed, since boxes_
// holds QPointers.
QCheckBox* ODBrowserFilesInfoDialog::applyBox(int slot) const {
  return slot >= 0 && slot < Flags::kCount ? boxes_[std::size_t(slot)].data() : nullptr;
}

void ODBrowserFilesInfoDialog::setApplyFlag(int slot, int value) {
  flags_.setFlag(slot, value);
  if (QCheckBox* box = applyBox(slot)) {
    // Unblocked, the box's toggled handler would write the flag a second time, as plain 1 or 0.
    const QSignalBlocker block(box);
    box->setChecked(flags_.flag(slot) != 0);
  }
}

// Each flag is set to the value it already has; the point is the box, which setApplyFlag brings
// into line.
void ODBrowserFilesInfoDialog::showFlags() {
  for (int slot = 0; slot < Flags::kCount; ++slot) setApplyFlag(slot, flags_.flag(slot));
}

QWidget* ODBrowserFilesInfoDialog::rowWidget(int row, QWidget* editor) {
  const int slot = applySlotOfRow(row);
  if (slot < 0) return editor;
  auto* box = new QCheckBox;
  box->setObjectName(QString::fromLatin1(Flags::flagName(slot)));
  box->setAccessibleName(tr("Apply %1").arg(editor->accessibleName()));
  box->setToolTip(tr("Write this field into every selected file"));
  boxes_[std::size_t(slot)] = box;
  connect(box, &QCheckBox::toggled, this, [this, slot](bool on) { flags_.setFlag(slot, on ? 1 : 0); });
  // Every edit stores a new value and so marks the field; a changed copyright status
  // marks its flag, a changed urgency none (it applies only when ticked by hand).
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    // textEdited comes from the user's typing and not from setText, so filling the form marks
    // nothing.
    connect(edit, &QLineEdit::textEdited, this, [this, slot] { setApplyFlag(slot, 1); });
  } else if (row == kCopyrightStatusRow) {
    if (auto* menu = qobject_cast<QComboBox*>(editor))
      connect(menu, &QComboBox::currentIndexChanged, this, [this, slot] {
        // currentIndexChanged also comes when code sets the menu, so loading_ has to tell the two
        // apart.
        if (!loading_) setApplyFlag(slot, 1);
      });
  }
  // The layout gives the box and the editor to the holder as their parent, so the form has one
  // widget to place and to delete.
  auto* holder = new QWidget;
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(box);
  line->addWidget(editor, 1);
  return holder;
}

void ODBrowserFilesInfoDialog::addControls(QDialog* window) {
  auto* row = new QHBoxLayout;
  disclosure_ = makeFileInfoOptionsDisclosure([this](bool on) { optionsToggle(on); });
  auto* saveButton = new QPushButton(tr("Save\u2026"));
  saveButton->setObjectName(QStringLiteral("saveTemplate"));
  auto* openButton = new QPushButton(tr("Open\u2026"));
  openButton->setObjectName(QStringLiteral("openTemplate"));
  auto* todayButton = new QPushButton(tr("Today"));
  todayButton->setObjectName(QStringLiteral("today"));
  // Push buttons in a QDialog are auto-default by themselves, and Enter in a text field could then
  // click one of these.
  for (QPushButton* b : {saveButton, openButton, todayButton}) b->setAutoDefault(false);
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  connect(openButton, &QPushButton::clicked, this, [this] { open(); });
  connect(todayButton, &QPushButton::clicked, this, [this] {
    state().today();
    // setText sends no textEdited, so the flag of the date has to be raised by hand.
    if (QLineEdit* date = field(State::dateCreated)) {
      date->setText(QString::fromStdString(state().value(State::dateCreated)));
      setApplyFlag(Flags::dateCreated, 1);
    }
  });
  row->addWidget(disclosure_);
  row->addStretch();
  row->addWidget(todayButton);
  row->addWidget(openButton);
  row->addWidget(saveButton);
  if (auto* column = qobject_cast<QVBoxLayout*>(window->layout())) column->insertLayout(1, row);
}

void ODBrowserFilesInfoDialog::prepareToShow() {
  loading_ = true;
  ODFileInfoDialog::prepareToShow();
  loading_ = false;
  // The stored flags replace whatever reading the values marked.
  flags_.load(ODBContextManager::sharedInstance());
  showFlags();
  collapseFileInfoOptions(window(), optionsView(), disclosure_);
}

// The flags go first, so they are already in the parameter record when the base class does its
// part of OK.
void ODBrowserFilesInfoDialog::performOk() {
  flags_.store(ODBContextManager::sharedInstance());
  ODFileInfoDialog::performOk();
}

void ODBrowserFilesInfoDialog::optionsToggle(bool on) { toggleFileInfoOptions(window(), optionsView(), on); }

void ODBrowserFilesInfoDialog::save() {
  const std::string folder = ODFileInfoState::iptcFolder();
  if (folder.empty()) {
    if (tell) tell(tr("The folder of IPTC templates could not be made.").toStdString());
    return;
  }
  if (!chooseSavePath) return;
  const std::optional<std::string> chosen = chooseSavePath(folder);
  if (!chosen) return;
  // Nothing is stored before a path is chosen: a cancelled panel leaves the data and the flags as
  // they were.
  saveIPTCData();
  flags_.store(ODBContextManager::sharedInstance());
  // This path is only for the message; saveToChosenPath gets the path as the user chose it.
  const std::string path =
      ODFileInfoState::savePathForChosenPath(*chosen, ODSaveIPTCAccessoryController::iptcFormat());
  if (state().saveToChosenPath(*chosen) != 0 && tell)
    tell(tr("The IPTC template could not be saved as \u201c%1\u201d.").arg(QString::fromStdString(path)).toStdString());
}

void ODBrowserFilesInfoDialog::open() {
  const std::string folder = ODFileInfoState::iptcFolder();
  if (folder.empty() || !chooseOpenPath) return;
  const std::optional<std::string> chosen = chooseOpenPath(folder);
  if (!chosen) return;
  const std::array<bool, State::kFieldCount> before = state().presentFields();
  // The menu is asked before the state because it holds what the user sees. With 1 in the menu, a
  // template that brings 1 marks nothing and one that brings 2 raises the flag.
  const std::int32_t statusBefore =
      copyrightStatusMenu() ? copyrightStatusMenu()->currentData().toInt() : state().copyrightStatus();
  // A failed read returns before any control is touched, so the form keeps its text and boxes.
  if (!state().openFile(*chosen)) {
    if (tell) tell(tr("\u201c%1\u201d could not be read as IPTC data.").arg(QString::fromStdString(*chosen)).toStdString());
    return;
  }
  const std::array<bool, State::kFieldCount> after = state().presentFields();
  const bool gaveRecord = state().hasRecord();
  loading_ = true;
  showStateValues();
  loading_ = false;
  // The template's values are new values: the fields they reach are marked, the
  // stored flags are not reloaded.
  for (int f = 0; f < State::kFieldCount; ++f)
    if (Flags::templateLoadMarks(isListField(f), before[std::size_t(f)], after[std::size_t(f)], gaveRecord))
      setApplyFlag(kSlotOfField[f], 1);
  // Flags are only raised here; one that was set before the template came stays set.
  if (state().copyrightStatus() != statusBefore) setApplyFlag(Flags::copyrightStatus, 1);
}

bool runBrowserFilesInfoDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& file,
                               QWidget* host) {
  const std::unique_ptr<ODBrowserFilesInfoDialog> dialog =
      ODBrowserFilesInfoDialog::browserFilesInfoDialogWithData(data, file);
  return dialog && dialog->runModalForHostWindow(host);
}

}  // namespace od
