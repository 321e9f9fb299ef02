/*
 * Builds a rich text document from ordered metadata dictionaries and filters image loads down to
 * one wanted path. For several images, one section's dictionary is taken from each wrapper, the
 * dictionaries are combined, and the result is walked recursively: nested dictionaries become
 * headings and strings become two-column rows. The formats are made once per document from the
 * optional colours and the font size. The path listener is separate from this and guards its
 * wanted path with a lock.
 */
#include "Browser/Metadata/ODMetadataTextDocument.h"

#include <QFont>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Metadata/Utilities/ODExifHelper.h"

namespace od {

namespace {

constexpr double kCellPadding = 4;

struct TableFormats {
  QTextCharFormat header, name, value;
  QTextBlockFormat headerBlock, nameBlock, valueBlock;
  QTextTableFormat table;
  QTextTableCellFormat nameCell, valueCell;
};

// A missing colour set, or a single missing colour, leaves that format without a foreground, so
// the default text colour applies. Sizes of 0 or less become 11, because Qt needs a positive point
// size.
TableFormats makeFormats(const ODMetadataTextColors* colors, double fontSize) {
  TableFormats f;
  QFont regular;
  regular.setPointSizeF(fontSize > 0 ? fontSize : 11);
  QFont bold = regular;
  bold.setBold(true);
  f.header.setFont(bold);
  f.name.setFont(bold);
  f.value.setFont(regular);
  if (colors && colors->header) f.header.setForeground(*colors->header);
  if (colors && colors->name) f.name.setForeground(*colors->name);
  if (colors && colors->value) f.value.setForeground(*colors->value);
  f.headerBlock.setAlignment(Qt::AlignHCenter);
  f.nameBlock.setAlignment(Qt::AlignRight);
  f.valueBlock.setAlignment(Qt::AlignLeft);
  f.valueBlock.setNonBreakableLines(false);
  f.table.setColumns(2);
  f.table.setBorder(0);
  f.table.setCellSpacing(0);
  f.table.setCellPadding(0);
  f.table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  // Each row is a table of its own, so fixed halves are what keep the columns aligned from one row
  // to the next.
  f.table.setColumnWidthConstraints(
      {QTextLength(QTextLength::PercentageLength, 50), QTextLength(QTextLength::PercentageLength, 50)});
  f.nameCell.setRightPadding(kCellPadding);
  f.valueCell.setLeftPadding(kCellPadding);
  return f;
}

// Appends the dictionary's rows and sections at the end of the document.
void appendRows(QTextCursor& cursor, const ODOrderedDictionary& dictionary, const TableFormats& f, bool& first) {
  for (std::size_t i = 0; i < dictionary.count(); ++i) {
    const std::string& key = dictionary.allKeys()[i];
    const PropertyValue& value = dictionary.allValues()[i];
    if (const ODOrderedDictionary* section = value.asDictionary()) {
      // The first heading uses the block a new document already has; a later one needs its own, or
      // it would run on in the preceding block.
      if (!first) cursor.insertBlock();
      first = false;
      cursor.setBlockFormat(f.headerBlock);
      cursor.insertText(QString::fromStdString(key), f.header);
      appendRows(cursor, *section, f, first);
    } else if (const std::string* text = value.asString()) {
      if (first) {
        // The document's first block stays empty: tables go after it.
        first = false;
      }
      QTextTable* table = cursor.insertTable(1, 2, f.table);
      QTextTableCell name = table->cellAt(0, 0), val = table->cellAt(0, 1);
      name.setFormat(f.nameCell);
      val.setFormat(f.valueCell);
      QTextCursor c = name.firstCursorPosition();
      c.setBlockFormat(f.nameBlock);
      c.insertText(QString::fromStdString(key) + ":", f.name);
      c = val.firstCursorPosition();
      c.setBlockFormat(f.valueBlock);
      c.insertText(QString::fromStdString(*text), f.value);
      // Inserting a table moves the cursor into its first cell, so without this step the next row
      // would be nested inside that cell.
      cursor.movePosition(QTextCursor::End);
    }
  }
}

}  // namespace

// The result is never null: a null or empty dictionary gives an empty document.
std::unique_ptr<QTextDocument> metadataTableDocument(const ODOrderedDictionary* dictionary,
                                                     const ODMetadataTextColors* colors, double fontSize) {
  auto document = std::make_unique<QTextDocument>();
  if (!dictionary || dictionary->count() == 0) return document;
  const TableFormats f = makeFormats(colors, fontSize);
  QTextCursor cursor(document.get());
  bool first = true;
  // Groups all insertions into one edit, so the document is not updated after each of them.
  cursor.beginEditBlock();
  appendRows(cursor, *dictionary, f, first);
  cursor.endEditBlock();
  return document;
}

// The reference points into the wrapper and must not outlive it. Summary leaves the switch for the
// final return.
const std::shared_ptr<ODOrderedDictionary>& wrapperDictionary(const ODImageExtendedWrapper& wrapper,
                                                              ODWrapperSection section) {
  switch (section) {
    case ODWrapperSection::exif: return wrapper.exifInfo;
    case ODWrapperSection::exifTool: return wrapper.toolExifInfo;
    case ODWrapperSection::iptc: return wrapper.iptcInfo;
    case ODWrapperSection::summary: break;
  }
  return wrapper.summaryInfo;
}

std::unique_ptr<QTextDocument> metadataAttributedStringFromWrappers(const std::vector<ODWrapperPtr>& wrappers,
                                                                    ODWrapperSection section,
                                                                    const ODMetadataTextColors* colors,
                                                                    double fontSize) {
  std::vector<std::shared_ptr<ODOrderedDictionary>> dictionaries;
  // A null wrapper adds a null entry, so the entries stay in step with the wrappers.
  for (const ODWrapperPtr& w : wrappers) dictionaries.push_back(w ? wrapperDictionary(*w, section) : nullptr);
  const std::shared_ptr<ODOrderedDictionary> combined = ODExifHelper::combinedDictionary(dictionaries);
  return metadataTableDocument(combined.get(), colors, fontSize);
}

// None means the mode has no attributes at all; a missing or null entry leaves just that colour
// unset.
std::optional<ODMetadataTextColors> displayModeMetadataTextColors() {
  const ODColorAttributesRef attributes = ODBrowserDisplayModeProvider::metadataTextColorAttributes();
  if (!attributes) return std::nullopt;
  const auto colour = [&attributes](const char* key) -> std::optional<QColor> {
    const auto it = attributes->find(key);
    if (it == attributes->end() || !it->second) return std::nullopt;
    return toQColor(*it->second);
  };
  return ODMetadataTextColors{colour("ODHeaderForegroundColorAttributeName"), colour("ODNameForegroundColorAttributeName"),
                              colour("ODValueForegroundColorAttributeName")};
}

void ODWantedPathListener::setWanted(const std::string& path) {
  std::lock_guard hold(lock_);
  wanted_ = path;
}

// While the wanted path is empty, every load is cancelled. The size plays no part.
bool ODWantedPathListener::shouldCancelLoadImageAtPath(const std::string& path, CGSize) {
  std::lock_guard hold(lock_);
  return wanted_.empty() || path != wanted_;
}

void ODWantedPathListener::imageDataDidLoad(const ODImageDataResult& result) {
  // The check takes and releases the lock itself, so the callback runs without it and may call
  // setWanted. A result without a request is dropped.
  if (!result.request || shouldCancelLoadImageAtPath(result.request->path(), result.request->size())) return;
  if (arrived_) arrived_(result);
}

}  // namespace od
