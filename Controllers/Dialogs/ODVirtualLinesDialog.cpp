#include "Controllers/Dialogs/ODVirtualLinesDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <filesystem>

#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

// The lines' colour: the stored archive, else the registered blue.
ArchivedColor virtualColor() {
  if (ODUserDefaultsStore* d = ODDialogState::standardDefaults()) {
    // The value lives here while its bytes are read.
    const PropertyValue value = d->objectForKey("ODVirtualColor");
    if (const PropertyValue::Data* data = value.asData())
      if (auto stored = std::dynamic_pointer_cast<ArchivedColor>(unarchiveObjectOfClasses(*data, {"NSColor"})))
        return *stored;
  }
  return *ArchivedColor::colorWithCalibratedRed(0, 0, 0.9, 1);
}

QString fileNameOf(const std::string& path) {
  return QString::fromStdString(std::filesystem::path(path).filename().string());
}

}  // namespace

ODVirtualLinesDialog::ODVirtualLinesDialog() : ODSizeDialogBase(QStringLiteral("ODVirtualLinesDialog")) {}

bool ODVirtualLinesDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QObject::tr("Virtual Lines"));
  ODDialogLayout layout(window);
  tableView_ = new QTableWidget(0, 2, window);
  tableView_->setObjectName(QStringLiteral("tableView"));
  tableView_->setAccessibleName(QObject::tr("Virtual Lines"));
  tableView_->setHorizontalHeaderLabels({QObject::tr("Kind"), QObject::tr("Position")});
  tableView_->horizontalHeader()->setStretchLastSection(true);
  tableView_->verticalHeader()->hide();
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->setMinimumSize(260, 200);
  tableView_->installEventFilter(this);
  layout.column()->insertWidget(0, tableView_);
  QObject::connect(tableView_, &QTableWidget::itemSelectionChanged, this, [this] {
    const auto rows = tableView_->selectionModel()->selectedRows();
    state_.setSelectedRow(rows.isEmpty() ? -1 : rows.front().row());
    refreshNow();
  });

  kind_ = new QComboBox(window);
  kind_->addItem(QObject::tr("Horizontal"), 0);
  kind_->addItem(QObject::tr("Vertical"), 1);
  kind_->setAccessibleName(QObject::tr("Kind"));
  QObject::connect(kind_, &QComboBox::activated, this, [this](int index) {
    state_.setSelectedKind(kind_->itemData(index).toLongLong());
    refreshNow();
  });
  layout.addRow(QObject::tr("Kind:"), kind_);
  position_ = new QSpinBox(window);
  position_->setRange(0, int(ODVirtualLinesState::kMaximumPosition));
  position_->setAccessibleName(QObject::tr("Position"));
  QObject::connect(position_, &QSpinBox::valueChanged, this, [this](int value) {
    state_.setSelectedPosition(value);
    refreshNow();
  });
  layout.addRow(QObject::tr("Position (pixels):"), position_);
  color_ = colorWell([](const ArchivedColor& colour) {
    if (ODUserDefaultsStore* d = ODDialogState::standardDefaults())
      d->setObject(PropertyValue(KeyedArchiver::archivedDataWithRootObject(colour)), "ODVirtualColor");
  });
  color_->setAccessibleName(QObject::tr("Color"));
  layout.addRow(QObject::tr("Color:"), color_);

  auto* buttons = new QHBoxLayout;
  add_ = new QPushButton(QObject::tr("Add"), window);
  remove_ = new QPushButton(QObject::tr("Remove"), window);
  auto* open = new QPushButton(QObject::tr("Open…"), window);
  auto* save = new QPushButton(QObject::tr("Save…"), window);
  for (QPushButton* b : {add_, remove_, open, save}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  QObject::connect(add_, &QPushButton::clicked, this, [this] {
    state_.addItem();
    refreshNow();
  });
  QObject::connect(remove_, &QPushButton::clicked, this, [this] {
    state_.removeItem();
    refreshNow();
  });
  QObject::connect(open, &QPushButton::clicked, this, [this] { openSettings(); });
  QObject::connect(save, &QPushButton::clicked, this, [this] { saveSettings(); });
  layout.column()->insertLayout(1, buttons);
  layout.addButtons(this);
  return true;
}

void ODVirtualLinesDialog::prepareToShow() {
  ODSizeDialogBase::prepareToShow();
  state_.setValuesFromGlobals();
  refreshNow();
}

void ODVirtualLinesDialog::performOk() {
  state_.setGlobalsFromValues();
  ODSizeDialogBase::performOk();
}

void ODVirtualLinesDialog::refresh() {
  if (!tableView_) return;
  const auto& items = state_.items();
  tableView_->setRowCount(int(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto cell = [this, i](int column, const QString& text) {
      QTableWidgetItem* item = tableView_->item(int(i), column);
      if (!item) tableView_->setItem(int(i), column, item = new QTableWidgetItem);
      item->setText(text);
    };
    cell(0, QObject::tr(ODVirtualLinesState::kindTitle(items[i].kind).c_str()));
    cell(1, QString::number(items[i].position));
  }
  const int row = state_.selectedRow();
  const auto selected = tableView_->selectionModel()->selectedRows();
  if (row < 0 && !selected.isEmpty())
    tableView_->clearSelection();
  else if (row >= 0 && (selected.isEmpty() || selected.front().row() != row))
    tableView_->selectRow(row);
  const std::optional<ODVirtualLine> line = state_.selectedItem();
  const QString selectLine = QObject::tr("Select a line in the list first");
  validateWithReason(kind_, line.has_value(), selectLine);
  validateWithReason(position_, line.has_value(), selectLine);
  if (line) {
    kind_->setCurrentIndex(line->kind == 0 ? 0 : 1);
    position_->setValue(int(line->position));
  }
  validateWithReason(add_, state_.canAddItemNewItem(),
                     QObject::tr("Remove a line first: the list holds %1 at most").arg(ODVirtualLinesState::kMaximumItems));
  validateWithReason(remove_, line.has_value(), selectLine);
  showColor(color_, virtualColor());
}

bool ODVirtualLinesDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tableView_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers m = key->modifiers();
    if (ODVirtualLinesState::keyRemovesItem(key->key() == Qt::Key_Delete, m & Qt::ShiftModifier,
                                            m & Qt::MetaModifier, m & Qt::AltModifier, m & Qt::ControlModifier)) {
      state_.removeItem();
      refreshNow();
      return true;
    }
  }
  return ODSizeDialogBase::eventFilter(watched, event);
}

bool ODVirtualLinesDialog::openLinesFile(const std::string& path) {
  std::string error;
  if (state_.openLinesFile(path, &error)) {
    refreshNow();
    return true;
  }
  // A refused file is said so, rather than leaving the user wondering.
  QMessageBox::warning(window(), QObject::tr("Open Virtual Lines"),
                       QObject::tr("The file \"%1\" cannot be opened. %2")
                           .arg(fileNameOf(path), QString::fromStdString(error)));
  return false;
}

bool ODVirtualLinesDialog::saveLinesFile(const std::string& path) {
  std::string error;
  if (state_.writeLinesFile(path, &error)) return true;
  QMessageBox::warning(window(), QObject::tr("Save Virtual Lines"),
                       QObject::tr("The file \"%1\" cannot be saved. %2")
                           .arg(fileNameOf(path), QString::fromStdString(error)));
  return false;
}

void ODVirtualLinesDialog::openSettings() {
  QFileDialog panel(window(), QObject::tr("Open Virtual Lines"));
  panel.setDirectory(QString::fromStdString(ODVirtualLinesState::settingsFolder()));
  panel.setAcceptMode(QFileDialog::AcceptOpen);
  panel.setFileMode(QFileDialog::ExistingFile);
  panel.setNameFilter(QObject::tr("Virtual lines (*.virtual)"));
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  openLinesFile(panel.selectedFiles().front().toStdString());
}

void ODVirtualLinesDialog::saveSettings() {
  QFileDialog panel(window(), QObject::tr("Save Virtual Lines"));
  panel.setDirectory(QString::fromStdString(ODVirtualLinesState::settingsFolder()));
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setFileMode(QFileDialog::AnyFile);
  panel.setDefaultSuffix(QStringLiteral("virtual"));
  panel.setNameFilter(QObject::tr("Virtual lines (*.virtual)"));
  panel.selectFile(QObject::tr("Untitled") + QStringLiteral(".virtual"));
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  saveLinesFile(panel.selectedFiles().front().toStdString());
}

}  // namespace od
