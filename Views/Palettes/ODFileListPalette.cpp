/*
 * Shows the files of a slide show as a one-column table inside a frame that the palette draws
 * itself. setFiles stores the paths and updateTable turns them into rows, so row numbers and
 * indices into files_ are the same thing. A selection made by the user goes out through
 * showSlideWithIndex, while updateTable and selectRow block the table's signals to keep the show's
 * own changes from coming back as jumps.
 */
#include "Views/Palettes/ODFileListPalette.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

namespace {

QPointer<ODFileListPalette>& fileListPaletteInstance() {
  // A QPointer turns null when the palette is destroyed, so the next sharedInstance makes a new
  // one instead of returning a dangling pointer.
  static QPointer<ODFileListPalette> palette;
  return palette;
}

}  // namespace

ODFileListPalette* ODFileListPalette::sharedInstance() {
  if (!fileListPaletteInstance()) fileListPaletteInstance() = new ODFileListPalette;
  return fileListPaletteInstance();
}

// Null while no palette exists; asking does not create one.
ODFileListPalette* ODFileListPalette::sharedInstanceIfExists() { return fileListPaletteInstance(); }

const char* ODFileListContentView::pieceImageName(ODPanelPiece piece) {
  switch (piece) {
    case ODPanelPiece::leftBottom: return "FileListBottomLeft";
    case ODPanelPiece::middleBottom: return "FileListBottomMiddle";
    case ODPanelPiece::rightBottom: return "FileListBottomRight";
    case ODPanelPiece::leftMiddle: return "FileListLeftMiddle";
    case ODPanelPiece::middleMiddle: return "FileListCenter";
    case ODPanelPiece::rightMiddle: return "FileListRightMiddle";
    case ODPanelPiece::leftTop: return "FileListTopLeft";
    case ODPanelPiece::middleTop: return "FileListTopMiddle";
    case ODPanelPiece::rightTop: return "FileListTopRight";
  }
  // Reached only by a value outside the nine enumerators.
  return "";
}

const ODKitImage* ODFileListContentView::pieceImage(ODPanelPiece piece) const {
  // The pointer is borrowed; callers must not delete it.
  return &kitImageNamed(pieceImageName(piece));
}

const ODKitImage* ODFileListContentView::resizeKnobImage() const { return &kitImageNamed("ResizeWindow"); }

const ODKitImage& ODFileListPanel::closeNormalImage() { return kitImageNamed("Close_Normal"); }

// content_ has to be initialised before table_, which takes it as its parent; the header declares
// them in that order.
ODFileListPalette::ODFileListPalette()
    : ODPalette(kAutosaveFrameName),
      content_(new ODFileListContentView(this)),
      table_(new QTableWidget(0, 1, content_)) {
  setObjectName(QString::fromLatin1(kAutosaveFrameName));
  setWindowTitle(QString::fromStdString(getLocalizedString("File List")));
  // The frame is the content view's drawing, not the window manager's.
  setWindowFlag(Qt::FramelessWindowHint, true);
  setAttribute(Qt::WA_TranslucentBackground);
  // Qt sets WA_Resized once a widget has been given an explicit size, and such a size is kept.
  if (!testAttribute(Qt::WA_Resized)) resize(260, 360);
  setMinimumSize(120, 80);
  table_->setAccessibleName(QString::fromStdString(getLocalizedString("Files")));
  auto* header = new QTableWidgetItem(QString::fromStdString(getLocalizedString("Name")));
  // Keeps the column's fixed identifier next to its title, which changes with the language.
  header->setData(Qt::UserRole, QString::fromLatin1(kFileNameColumn));
  table_->setHorizontalHeaderItem(0, header);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->setShowGrid(false);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // White names on the frame's black middle.
  table_->setStyleSheet(QStringLiteral("QTableWidget { background: black; color: white; border: none; }"));
  auto* whole = new QVBoxLayout(this);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->addWidget(content_);
  layOutFrame();
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    // The signal also comes when the selection is emptied; the row is then -1 and no jump follows.
    // showSlideWithIndex is read at the time of the signal, so it can be set after construction.
    const long row = selectedRow();
    if (row >= 0 && showSlideWithIndex) showSlideWithIndex(std::size_t(row));
  });
}

void ODFileListPalette::layOutFrame() {
  // The table fills the frame's middle: inside the side pieces, below the title band and
  // above the bottom band with the knob.
  const ODPanelPieceSizes sizes = content_->pieceSizes();
  // The sizes are indexed by the enumerator's numeric value.
  const auto side = [&](ODPanelPiece piece) { return sizes[static_cast<int>(piece)]; };
  auto* inside = new QVBoxLayout(content_);
  inside->setContentsMargins(int(side(ODPanelPiece::leftMiddle).width), int(side(ODPanelPiece::leftTop).height),
                             int(side(ODPanelPiece::rightMiddle).width), int(side(ODPanelPiece::leftBottom).height));
  inside->addWidget(table_);
  close_ = makePanelCloseButton(content_, ODFileListPanel::closeNormalImage());
  // There may be no close button, and closeButton() then returns null.
  if (close_) {
    close_->setAccessibleName(QString::fromStdString(getLocalizedString("Close")));
    // Raised so that the table and its layout cannot cover it.
    close_->raise();
  }
}

void ODFileListPalette::setFiles(const std::optional<std::vector<std::string>>& files) {
  // No list and an empty list both end as zero rows.
  files_ = files.value_or(std::vector<std::string>());
  updateTable();
}

void ODFileListPalette::updateTable() {
  // Filled without telling the delegate: the rows are the show's, not the user's choice.
  const QSignalBlocker quiet(table_);
  table_->clearContents();
  table_->setRowCount(int(files_.size()));
  for (std::size_t row = 0; row < files_.size(); ++row) {
    const std::optional<std::string> name = objectValue(kFileNameColumn, long(row));
    auto* item = new QTableWidgetItem(QString::fromStdString(name.value_or(std::string())));
    // The cell shows only the file name; the tooltip gives the stored path, which tells apart
    // files of the same name in different folders.
    item->setToolTip(QString::fromStdString(files_[row]));
    table_->setItem(int(row), 0, item);
  }
}

void ODFileListPalette::selectRow(long row) {
  if (std::size_t(row) >= files_.size()) return;  // unsigned: a negative row too
  // Without this, the slide the show has just selected would be sent back to it as a jump.
  const QSignalBlocker quiet(table_);
  table_->clearSelection();
  table_->selectRow(int(row));
  table_->setCurrentCell(int(row), 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

std::pair<long, long> ODFileListPalette::rowsAroundSelection(long selected, long count) {
  // The lower row comes first: row 10 of 40 gives (13, 7), and row 39 gives (39, 36). Expects at
  // least one row, since a count of 0 would give -1.
  return {std::min(selected + 3, count - 1), std::max(selected - 3, 0L)};
}

void ODFileListPalette::scrollSelectedRowToVisible() {
  const long selected = selectedRow();
  if (selected < 0) return;
  const auto [below, above] = rowsAroundSelection(selected, long(files_.size()));
  // The order matters in a table too short for both rows: the second scroll wins, so the upper row
  // is the one sure to show.
  table_->scrollToItem(table_->item(int(below), 0));
  table_->scrollToItem(table_->item(int(above), 0));
}

std::optional<std::string> ODFileListPalette::objectValue(const std::string& column, long row) const {
  // The cast turns a negative row into a huge index, so one comparison refuses both ends.
  if (column != kFileNameColumn || std::size_t(row) >= files_.size()) return std::nullopt;
  return std::filesystem::path(files_[std::size_t(row)]).filename().string();
}

long ODFileListPalette::selectedRow() const {
  const QList<QTableWidgetItem*> selected = table_->selectedItems();
  // Single selection of whole rows in a one-column table leaves at most one item, so the first one
  // tells the row.
  return selected.isEmpty() ? -1 : long(selected.front()->row());
}

}  // namespace od
