// The IPTC file info editor of an open image: 34 fields of the image's IPTC record
// (texts, keyword, people and category lists, priority, copyright status, creator
// contact), seven tabs, saving and loading stand-alone IPTC or XMP files in the
// application's "IPTC" folder, today's date and the place names of the image's GPS
// position. The rules live in ODFileInfoState; the dialog's fields forward to it.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Backend/Utils/KeyValueObserving.h"
#include "Controllers/Windows/ODWindowController.h"

class QFileDialog;
class QWidget;

namespace od {

class ODImageDocumentDataBridge;

class ODFileInfoState : public ODKeyValueObservable {
 public:
  /// The text fields, in the table's order (priority and copyright status are apart).
  enum Field {
    caption, captionWriter, headline, title, event, keywords, people, category, supplementalCategories,
    byline, bylineTitle, credit, source, status, specialInstr, dateCreated, city, provinceState, country,
    reference, location, copyright, url, rightsUsageTerms, contactCity, contactCountry,
    contactExtendedAddress, contactPostalCode, contactRegion, contactEMail, contactPhone, contactURL,
    kFieldCount
  };
  static const char* fieldName(int field);
  static constexpr int kTabCount = 7;

  /// Keeps the image (weakly) and gives it an empty record when it has none.
  explicit ODFileInfoState(const std::shared_ptr<ODImageDocumentDataBridge>& data, std::string fileURL = {});

  const std::string& value(int field) const { return values_[field]; }
  /// Stores the text; a field is never absent. Setting the keywords recounts them.
  void setValue(int field, const std::string& text);
  std::int32_t priority() const { return priority_; }
  void setPriority(std::int32_t value) { priority_ = value; }
  std::int32_t copyrightStatus() const { return copyrightStatus_; }
  void setCopyrightStatus(std::int32_t value) { copyrightStatus_ = value; }
  /// The entries of the keywords as typed; "keywordsCount" is announced when it changes.
  std::int64_t keywordsCount() const { return keywordsCount_; }
  static std::int64_t countKeywords(const std::string& text, bool spaceSeparates);

  std::int64_t tabIndex() const { return tabIndex_; }
  /// Any value outside 0…6 is taken as 0.
  void setTabIndex(std::int64_t index) { tabIndex_ = index >= 0 && index < kTabCount ? index : 0; }

  /// "Keywords (separated by semicolon or space):" with "ODAllowSpaceForIPTCList",
  /// else "Keywords (separated by semicolon):".
  static std::string keywordsTitle();
  /// Whether the image's EXIF holds a GPS position.
  bool inverseGeotaggingAvailable() const;

  /// Before showing: the fields from the record and the stored tab ("iptc current tab"
  /// minus one).
  void prepareToShow();
  /// OK: every field into the record and the tab (plus one) into the preferences.
  void performOk();
  void iptcPtrToData();
  void iptcPtrFromData();
  /// Which text fields the record holds (the record keeps no empty text: a missing
  /// field and an empty one both read as empty text).
  std::array<bool, kFieldCount> presentFields() const;
  /// Whether the data holds an IPTC record.
  bool hasRecord() const;

  /// The folder of saved IPTC files ("IPTC" in the application's data folder), made
  /// when missing; empty when it cannot be made.
  static std::string iptcFolder();
  /// The path to write for a chosen path: ".iptc" for IIM (format other than 0), ".xmp"
  /// for XMP, added only when the name does not end in it (any case).
  static std::string savePathForChosenPath(const std::string& chosen, std::int64_t format);
  /// Whether the open panel offers the file as a template: a file of type '8BFI' (what
  /// Save… writes), or one named ".xmp" or, where the file system keeps no type, ".iptc"
  /// (any case). Folders are not templates.
  static bool isTemplateFile(const std::string& path);
  /// Save…: the fields into the record, then the record into the file in the format of
  /// "ODIPTCSaveFormat"; 0 or the error.
  std::int32_t saveToChosenPath(const std::string& chosen);
  /// Open…: replaces the record by the file's and reloads the fields. An XMP file with a
  /// document type declaration is refused whole (record unchanged): false.
  bool openFile(const std::string& path);
  /// Today's date in the medium style.
  void today();
  /// City, country and location from the image's GPS position; a name not found leaves
  /// its field alone.
  void inverseGeotagging();

 private:
  std::shared_ptr<ODImageDocumentDataBridge> data() const { return data_.lock(); }
  std::weak_ptr<ODImageDocumentDataBridge> data_;
  std::string fileURL_;
  std::array<std::string, kFieldCount> values_;
  // What the fields showed of the record: OK writes back only those changed since.
  std::array<std::string, kFieldCount> shown_;
  bool dateUnshown_ = false;  // a stored date the field could not show, which OK replaces
  std::int32_t priority_ = 10;
  std::int32_t copyrightStatus_ = 0;
  std::int32_t shownPriority_ = 10;
  std::int32_t shownCopyrightStatus_ = 0;
  std::int64_t keywordsCount_ = 0;
  std::int64_t tabIndex_ = 0;
};

/// The save panel's format choice, over "ODIPTCSaveFormat" (0 XMP, other IPTC-IIM).
class ODSaveIPTCAccessoryController : public QObject {
  Q_OBJECT

 public:
  /// Makes the choice and sets it as the panel's accessory (a non-native panel).
  explicit ODSaveIPTCAccessoryController(QFileDialog* panel);
  static std::int64_t iptcFormat();
  static void setIptcFormat(std::int64_t format);
  QComboBox* formatMenu() const { return menu_; }

 private:
  QPointer<QComboBox> menu_;
};

class ODEditFileInfoDialog : public ODWindowController {
  Q_OBJECT

 public:
  static std::unique_ptr<ODEditFileInfoDialog> editFileInfoDialogWithData(
      const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& fileURL);
  ODEditFileInfoDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& fileURL,
                       QObject* parent = nullptr);
  ~ODEditFileInfoDialog() override;

  ODFileInfoState& state() { return state_; }
  QLabel* keywordsTitle() const { return keywordsTitle_; }
  QTabWidget* tabView() const { return tabView_; }
  QLineEdit* field(int index) const { return fields_[index]; }

  void prepareToShow() override;
  void performOk() override;

  // Actions.
  void save();
  void open();
  void todayAction();
  void inverseGeotaggingAction();
  void setIndexButton(int tag);

  /// The panels that choose a template to write (with the format choice) or to read.
  static std::optional<std::string> runIPTCSavePanel(QWidget* host, const std::string& folder);
  static std::optional<std::string> runIPTCOpenPanel(QWidget* host, const std::string& folder);
  /// Where Save… and Open… ask for a file; tests replace the panels.
  std::function<std::optional<std::string>(const std::string& folder)> chooseSavePath;
  std::function<std::optional<std::string>(const std::string& folder)> chooseOpenPath;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void refreshFields();
  ODFileInfoState state_;
  QPointer<QLabel> keywordsTitle_, keywordsCountLabel_;
  QPointer<QTabWidget> tabView_;
  std::array<QPointer<QLineEdit>, ODFileInfoState::kFieldCount> fields_;
  QPointer<QComboBox> priorityMenu_, copyrightStatusMenu_;
  QPointer<QWidget> geotagButton_;
  bool refreshing_ = false;
};

}  // namespace od
