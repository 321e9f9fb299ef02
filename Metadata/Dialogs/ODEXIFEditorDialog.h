// The EXIF editor: every EXIF and GPS tag of one file as rows of tag, description and
// value, with the writable tags the file lacks appended; the user changes values (typed
// or picked from a tag's defined values) and the changed rows go back to the caller as
// ExifTool assignments. Both the tag database and the file's values come from ExifTool
// as XML, run on a worker with the results handled on the main thread.
#pragma once

#include <QPointer>
#include <QProgressBar>
#include <QTableWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Platform/Foundation/XMLDocument.h"

namespace od {

/// One defined value of a tag: its numeric value as text and its name.
struct ODPossibleValue {
  std::string value;
  std::string description;
};

/// One row of the list.
class ODImageProperty : public ODKeyValueObservable {
 public:
  std::string tagGroup;
  std::string tagName;
  std::string tagDescription;
  bool writable = false;
  bool addFlag = false;

  const std::string& value() const { return value_; }
  /// Another value marks the row as changed; the same value changes nothing.
  void setValue(const std::string& value);
  const std::vector<ODPossibleValue>& possibleValues() const { return possibleValues_; }
  void setPossibleValues(std::vector<ODPossibleValue> values) { possibleValues_ = std::move(values); }
  bool hasPossibleValues() const { return hasPossibleValues_; }
  void setHasPossibleValues(bool on) { hasPossibleValues_ = on; }
  std::size_t selectedPossibleValue() const { return selected_; }
  /// A new index is stored and, with defined values, its value set (marking the row).
  void setSelectedPossibleValue(std::size_t index);
  /// Selects the first entry with this value without marking; false when none has it.
  bool selectPossibleValueMatching(const std::string& value);
  std::vector<std::string> possibleValueDescriptionList() const;
  std::string selectedPossibleValueDescription() const;

 private:
  std::string value_;
  std::vector<ODPossibleValue> possibleValues_;
  bool hasPossibleValues_ = false;
  std::size_t selected_ = 0;
};
using ODImagePropertyRef = std::shared_ptr<ODImageProperty>;

/// The tag ids of the database never offered as additions (maker note, print
/// information, DNG private data, raw file data and the two ICC profiles).
bool isExcludedEXIFTagID(const std::string& id);

/// The rows of a file: the file's values, then the writable tags it lacks.
class ODEXIFEditorModel : public ODKeyValueObservable {
 public:
  const std::vector<ODImagePropertyRef>& propertyList() const { return propertyList_; }
  const std::map<std::string, ODImagePropertyRef>& propertyDict() const { return propertyDict_; }
  bool loadCompleted() const { return loadCompleted_; }
  void setLoadCompleted(bool on);

  /// The file's values from ExifTool's RDF/XML (may be null) with the database (may be
  /// null); the language code picks descriptions ("en" as the fallback).
  void loadAttributeValueListFromXML(const XMLDocument* values, const XMLDocument* tagsDB,
                                     const std::string& languageCode);
  /// Appends the database's writable tags the list lacks (not the excluded ids).
  void loadWritableTagDescriptionListFrom(const XMLDocument* tagsDB, const std::string& languageCode);
  /// The defined values of a database tag: the empty choice first.
  static std::vector<ODPossibleValue> fetchPossibleValuesForElement(const XMLElement& tag,
                                                                   const std::string& languageCode);
  /// The changed rows as assignments: tag, group (when there is one), value (when
  /// there is one). A tag or group name that is not a plain ExifTool name (letters,
  /// digits, '-', '_') is left out: names come from a file and become arguments.
  std::vector<ODExifToolProperty> propertiesToUpdate() const;

 private:
  std::vector<ODImagePropertyRef> propertyList_;
  std::map<std::string, ODImagePropertyRef> propertyDict_;
  bool loadCompleted_ = false;
};

/// ExifTool's XML parsed, or null: as the document stands, else repaired (the error
/// that remains goes to the log).
std::shared_ptr<XMLDocument> parseExifToolXML(const std::vector<std::uint8_t>& output);
/// The runs, each on the calling thread: the tag database, the values of one file.
/// Null when the run gave no output; an empty document for output no parse could read.
std::shared_ptr<XMLDocument> runExifToolTagsDB();
std::shared_ptr<XMLDocument> runExifToolValues(const std::string& path);
/// The language code of the user's locale ("en" when unknown).
std::string currentLanguageCode();

class ODEXIFEditorDialog : public ODWindowController {
  Q_OBJECT

 public:
  static std::unique_ptr<ODEXIFEditorDialog> exifEditorDialog();
  /// A dialog that starts loading the file at once.
  static std::unique_ptr<ODEXIFEditorDialog> exifEditorDialogForFileAtURL(const std::string& path);
  explicit ODEXIFEditorDialog(QObject* parent = nullptr);
  ~ODEXIFEditorDialog() override;

  ODEXIFEditorModel& model() { return *model_; }
  bool loadCompleted() const { return model_->loadCompleted(); }
  /// Gets the database (cached for the run, else by a run on a worker), then the file's
  /// values on a worker; the rows are made on the main thread.
  void loadAttributeValueListForFileAtURL(const std::string& path);
  /// The cached database at once, else a run on a worker whose result is cached and
  /// handed over on the main thread.
  static void fetchExiftoolTagsDBAsync(std::function<void(std::shared_ptr<XMLDocument>)> block);
  static void fetchExiftoolTagValueListForFileAtURL(const std::string& path,
                                                    std::function<void(std::shared_ptr<XMLDocument>)> block);
  /// Forgets the cached database (tests).
  static void resetTagsDBCacheForTesting();
  std::vector<ODExifToolProperty> propertiesToUpdate() const { return model_->propertiesToUpdate(); }
  QTableWidget* table() const { return table_; }
  QProgressBar* loadProgress() const { return loadProgress_; }
  void showHelp();

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void reloadTable();
  std::shared_ptr<ODEXIFEditorModel> model_;
  QPointer<QTableWidget> table_;
  QPointer<QProgressBar> loadProgress_;
  bool filling_ = false;
};

}  // namespace od
