// The option dialogs of the convert-and-modify actions that a run asks before it starts,
// beyond the small ones: multiple scaling (size entries), multiple copies (destination
// rectangles), multiple crop and multiple collage (regions), the lossless JPEG crop rectangle, and the digit dialogs of flat copies and
// multiple PDF documents.
//
// Multiple scaling and multiple copies edit a list of at most twenty entries in a table,
// with add, remove (also the forward-delete key), and settings files kept in a folder of
// the user's data folder ("Ordalith/Multiscale", "Ordalith/Multicopy"). The list and its
// selection rules are ODEntryList, toolkit-free; the dialogs show it in a QTableView.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Batch/Dialogs/ODActionOptionDialogs.h"
#include "Platform/Foundation/OrderedDictionary.h"

class QKeyEvent;

namespace od {

/// Entries (dictionaries) with one selected row, as the entry dialogs edit them.
class ODEntryList {
 public:
  static constexpr std::size_t kLimit = 20;
  using Entry = std::shared_ptr<ODOrderedDictionary>;

  const std::vector<Entry>& entries() const { return entries_; }
  /// Editable copies of the dictionaries (non-dictionaries are passed over); settings
  /// files load whole, beyond the limit. The selection is cleared.
  void setEntries(const PropertyValue::Array& values);
  /// Immutable copies for storing.
  PropertyValue::Array values() const;

  bool itemsAvailable() const { return !entries_.empty(); }
  bool canAddItemNewItem() const { return entries_.size() < kLimit; }
  std::optional<std::size_t> selectedRow() const { return selected_; }
  void selectRow(std::optional<std::size_t> row);
  /// The entry of the selected row, or none.
  Entry selectedItem() const { return selected_ ? entries_[*selected_] : nullptr; }

  /// Appends the entry and selects it; false at the limit.
  bool addItem(Entry entry);
  /// Removes the selected entry: with two or more before, the same row stays selected
  /// (the row before when the last was removed); otherwise the selection is cleared.
  /// False without a selection.
  bool removeSelectedItem();

 private:
  std::vector<Entry> entries_;
  std::optional<std::size_t> selected_;
};

/// Whether a key removes the selected entry: forward delete without Shift, Control,
/// Option or Command.
bool isEntryRemovalKey(const QKeyEvent& event);

/// The shared part of the two entry dialogs: the table, the add and remove buttons, the
/// open and save settings buttons and the key handling. As every action option dialog,
/// it shows the stored entries and stores them back on OK.
class ODEntryListDialog : public ODActionOptionDialogBase {
  Q_OBJECT

 public:
  /// subfolder: the settings folder's name under the data folder; extension: the
  /// settings files' extension (without the dot).
  ODEntryListDialog(const QString& windowName, std::string subfolder, std::string extension);

  ODEntryList& list() { return list_; }
  const ODEntryList& list() const { return list_; }
  PropertyValue::Array items() const { return list_.values(); }
  void setItems(const PropertyValue::Array& items);

  /// The cell text of a row under a column identifier.
  virtual std::string cellText(std::size_t row, const std::string& column) const = 0;
  /// A new entry with the dialog's first values.
  virtual ODEntryList::Entry newEntry() const = 0;
  /// Why an entry of a settings file cannot be taken (empty when it can); a file holding
  /// such an entry is refused with that reason.
  virtual std::string entryProblem(const ODOrderedDictionary& /*entry*/) const { return {}; }

  void addItem();
  void removeItem();
  /// Sets one value of the selected entry (the bound fields) and redraws the table.
  void setSelectedValue(const std::string& key, const PropertyValue& value);
  /// Loads a settings file; false (entries unchanged) when it is no array of entries or
  /// holds an entry the dialog refuses (said so).
  bool openSettingsFile(const std::string& path);
  /// Writes the entries as a property list, atomically; a failure is reported with the
  /// file's name and answered false.
  bool saveSettingsFile(const std::string& path) const;
  /// Asks for a settings file in the settings folder and loads it.
  void openSettings();
  /// Asks for a name in the settings folder (created when missing) and writes there.
  void saveSettings();
  /// The settings folder (created when missing); empty when it cannot be made.
  std::string settingsFolder() const;
  const std::string& extension() const { return extension_; }
  QTableView* tableView() const { return table_; }
  /// Refills the table and the buttons from the list.
  void reloadTable();
  /// Forward delete removes the selected entry; true when the key was taken.
  bool handleKey(const QKeyEvent& event);

  void prepareToClose() override;

 protected:
  /// The columns (identifier, title) in order.
  virtual std::vector<std::pair<std::string, QString>> columns() const = 0;
  /// Adds the table and its buttons to the dialog's column.
  void buildTable(QWidget* window, class ODDialogLayout& layout);
  /// The selection or the list changed: the bound fields follow.
  virtual void selectionDidChange() {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Model;
  void updateButtons();
  ODEntryList list_;
  std::string subfolder_, extension_;
  QPointer<QTableView> table_;
  Model* model_ = nullptr;
  QPointer<QWidget> add_, remove_;
};

class ODConvertAndModifyMultiscaleDialog final : public ODEntryListDialog {
  Q_OBJECT

 public:
  ODConvertAndModifyMultiscaleDialog();
  static std::unique_ptr<ODConvertAndModifyMultiscaleDialog> convertAndModifyMultiscaleDialog();

  /// The "size" column's text of a method with the entry's sizes.
  static std::string sizeText(const ODOrderedDictionary& entry);

  std::int64_t scaleType() const { return scaleType_; }
  void setScaleType(std::int64_t type) { scaleType_ = type; }
  bool needsConvertToSRGB() const { return needsConvertToSRGB_; }
  void setNeedsConvertToSRGB(bool on) { needsConvertToSRGB_ = on; }
  std::int64_t appendLocation() const { return appendLocation_; }
  void setAppendLocation(std::int64_t location) { appendLocation_ = location; }
  const std::string& appendCharacter() const { return appendCharacter_; }
  void setAppendAppendCharacter(const std::string& character) { appendCharacter_ = character; }

  void setValuesFromGlobals() override;
  void setGlobalsFromValues() override;
  /// The global save options of the format by tag: 0 JPEG, 1 GIF, 2 PNG.
  void formatOptions(int tag);

  std::string cellText(std::size_t row, const std::string& column) const override;
  ODEntryList::Entry newEntry() const override;

 protected:
  bool buildWindow(QDialog* window) override;
  std::vector<std::pair<std::string, QString>> columns() const override;
  void selectionDidChange() override;

 private:
  std::int64_t scaleType_ = 0;
  bool needsConvertToSRGB_ = false;
  std::int64_t appendLocation_ = 0;
  std::string appendCharacter_;
  struct Fields;
  std::shared_ptr<Fields> fields_;
};

/// The rectangles of multiple copies (each the destination of a copy in its folder), of
/// multiple crop (each cut out and written with its text added to the picture's name)
/// and of multiple collage (each filled with the partner picture whose name carries the
/// region's suffix, on an overlay picture): the list archived in the user defaults and
/// stored on OK, the output format (0 TIFF, 1 PNG, 2 JPEG) and the collage's overlay
/// name stored as soon as they change. Rectangles from files are checked: edges in order
/// and within 32000 pixels, names that stay in the picture's folder.
class ODConvertAndModifyRegionListDialog : public ODEntryListDialog {
  Q_OBJECT

 public:
  struct Kind {
    const char* windowName;
    const char* title;
    const char* subfolder;
    const char* extension;
    const char* settingsKey;
    /// The output format's key; null for copies, which keep their format.
    const char* exportKey;
    const char* nameKey;
    const char* nameTitle;
    const char* defaultName;
    /// The collage's overlay name key; null for the others.
    const char* overlayKey;
  };
  explicit ODConvertAndModifyRegionListDialog(const Kind& kind);

  std::string cellText(std::size_t row, const std::string& column) const override;
  ODEntryList::Entry newEntry() const override;
  std::string entryProblem(const ODOrderedDictionary& entry) const override;

  std::int64_t exportAsFormat() const;
  void setExportAsFormat(std::int64_t format);
  std::string overlayFilename() const;
  void setOverlayFilename(const std::string& name);
  /// Sets the selected region's name text; a text holding "/" is refused (said so).
  bool setSelectedName(const std::string& text);

 protected:
  bool buildWindow(QDialog* window) override;
  std::vector<std::pair<std::string, QString>> columns() const override;
  void selectionDidChange() override;
  void setValuesFromGlobals() override;
  void setGlobalsFromValues() override;

 private:
  Kind kind_;
  struct Fields;
  std::shared_ptr<Fields> fields_;
};

class ODConvertAndModifyMulticopyDialog final : public ODConvertAndModifyRegionListDialog {
  Q_OBJECT
 public:
  ODConvertAndModifyMulticopyDialog();
  static std::unique_ptr<ODConvertAndModifyMulticopyDialog> convertAndModifyMulticopyDialog();
};

class ODConvertAndModifyMulticropDialog final : public ODConvertAndModifyRegionListDialog {
  Q_OBJECT
 public:
  ODConvertAndModifyMulticropDialog();
  static std::unique_ptr<ODConvertAndModifyMulticropDialog> convertAndModifyMulticropDialog();
};

class ODConvertAndModifyMulticollageDialog final : public ODConvertAndModifyRegionListDialog {
  Q_OBJECT
 public:
  ODConvertAndModifyMulticollageDialog();
  static std::unique_ptr<ODConvertAndModifyMulticollageDialog> convertAndModifyMulticollageDialog();
};

/// The crop rectangle of the lossless JPEG crop action, in the parameter record.
class ODConvertAndModifyLosslessJPEGCroppingDialog final : public ODActionOptionDialogBase {
  Q_OBJECT

 public:
  ODConvertAndModifyLosslessJPEGCroppingDialog();
  static std::unique_ptr<ODConvertAndModifyLosslessJPEGCroppingDialog> convertAndModifyLosslessJPEGCroppingDialog();
  std::uint64_t left() const { return left_; }
  std::uint64_t top() const { return top_; }
  std::uint64_t width() const { return width_; }
  std::uint64_t height() const { return height_; }
  void setLeft(std::uint64_t v);
  void setTop(std::uint64_t v);
  void setWidth(std::uint64_t v);
  void setHeight(std::uint64_t v);
  QLineEdit* field(int index) const { return fields_[index]; }

 protected:
  bool buildWindow(QDialog* window) override;
  void setValuesFromGlobals() override;
  void setGlobalsFromValues() override;

 private:
  void show();
  std::uint64_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  QLineEdit* fields_[4] = {};
};

/// Flat copies (a text added to the names and the digits of the number in front) and
/// multiple PDF documents (the leading characters that group the files): shown from the
/// user defaults the run reads (copyFlatAddToName, storedDigits) and stored back on OK.
class ODConvertAndModifyDigitsDialog final : public ODActionOptionDialogBase {
  Q_OBJECT

 public:
  explicit ODConvertAndModifyDigitsDialog(bool withAddToName);
  static std::unique_ptr<ODConvertAndModifyDigitsDialog> convertAndModifyCopyFlatDialog();
  static std::unique_ptr<ODConvertAndModifyDigitsDialog> convertAndModifyCreateMultiplePDFDialog();

  void setAddToName(const std::string& text);
  const std::string& addToName() const { return addToName_; }
  /// Held within 0 and 255.
  void setDigits(std::int64_t digits);
  std::int64_t digits() const { return digits_; }
  QLineEdit* addToNameField() const { return addToNameField_; }
  QLineEdit* digitsField() const { return digitsField_; }

 protected:
  bool buildWindow(QDialog* window) override;
  void setValuesFromGlobals() override;
  void setGlobalsFromValues() override;

 private:
  const char* digitsKey() const;
  bool withAddToName_;
  std::string addToName_;
  std::int64_t digits_ = 0;
  QPointer<QLineEdit> addToNameField_, digitsField_;
  std::unique_ptr<ODNumberFormatter> formatter_;
};

}  // namespace od
