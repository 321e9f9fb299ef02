// The HTML catalogue's options before a run: the table (columns and rows), the
// thumbnail box, the largest linked picture, the caption lines, the images folder and
// the thumbnails' links, and in tabs the thumbnails' look and batch, the captions and
// link colours, the linked pictures and their pages, the files, the pages' texts and
// character set, and the page source (fields where Return makes a new line). Both
// catalogue dialogs share the colour wells, the batch, the creator code and the
// settings files (Load Settings..., Save Settings...). OK stores the values and keeps
// the catalogue's colours apart; the HTML dialog's Store and Cancel does so without a
// run. The picture catalogue's dialog shows its page's settings in the same form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Batch/Dialogs/ODActionOptionDialogs.h"
#include "Batch/Editor/ODRunOptionStates.h"
#include "Platform/CarbonCore/MacTypes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QPlainTextEdit;
class QFormLayout;

namespace od {

struct ODCatalogColorRow;
struct ODHTMLChoiceRow;
struct ODHTMLDefaultSwitchRow;
class ODDialogLayout;

/// A save format the picture catalogue's format pop-up offers: its title and its
/// save-format index.
struct ODCatalogFormatItem {
  std::string title;
  int format = 0;
};
/// The save formats of the pop-up: with all unset, the active ones and the current one;
/// with all set, every format. The application installs the list its save panel offers.
using ODCatalogFormatItems = std::function<std::vector<ODCatalogFormatItem>(bool all, int current)>;
void installCatalogFormatItems(ODCatalogFormatItems items);

/// The name the HTML catalogue's character-set menu item of the tag stands for (tags 1
/// to 12); empty for any other tag.
std::string catalogCharsetOfTag(long tag);

class ODConvertAndModifyCatalogHTMLDialog : public ODActionOptionDialogBase {
  Q_OBJECT
 public:
  ODConvertAndModifyCatalogHTMLDialog();
  static std::unique_ptr<ODConvertAndModifyCatalogHTMLDialog> convertAndModifyCatalogHTMLDialog();

  /// Settings files: the stored values are replaced (load) or written (save); the
  /// dialog shows the loaded values.
  bool loadSettings(const std::string& path);
  void saveSettings(const std::string& path);
  /// The picture catalogue's thumbnail columns and rows per page as the dialog shows them.
  ODCatalogGrid grid() const;
  void performCancel() override;
  /// The HTML catalogue's Store and Cancel: the shown values stored, the colours kept
  /// apart, and the dialog ended as cancelled.
  void storeAndCancel();
  /// Where both catalogue dialogs keep settings files, made when missing; empty when it
  /// cannot be.
  static std::string catalogSettingsFolder();
  /// Takes the creator code of the application at the path (a desktop entry, whose
  /// program is read, or the program or package itself) into the creator field; false
  /// (the field kept) when it has none to read.
  bool takeCreatorFromApplication(const std::string& path);
  /// The picture catalogue's format pop-up lists every save format ("Show All"), the
  /// chosen one kept.
  void showAllFormats();
  /// Shows the colour in the well of the index (page, caption, square, frame), stored
  /// on OK; what a colour chosen in the colour panel does.
  void setShownColor(std::size_t index, const RGBColor& color);

 protected:
  /// The dialog of the picture catalogue when picture is set.
  ODConvertAndModifyCatalogHTMLDialog(const QString& name, bool picture);
  bool buildWindow(QDialog* window) override;
  void setValuesFromGlobals() override;
  void setGlobalsFromValues() override;

 private:
  std::int64_t shownNumber(const char* key) const;
  bool shownSwitch(const char* key) const;
  void refreshGrid();
  /// The file name takes the chosen format's extension in place of its own.
  void formatChanged();
  /// The format pop-up's items: the active formats and the chosen one, then "Show All";
  /// every format with all.
  void fillFormats(bool all);
  /// The record's key of the creator the written files get.
  const char* creatorKey() const;
  /// The HTML catalogue's further settings, in tabs below the common ones.
  void buildHTMLTabs(QDialog* window, ODDialogLayout& layout);
  void showHTMLValues();
  void storeHTMLValues();
  struct NumberField {
    const char* key;
    QLineEdit* field;
    std::int64_t value;
  };
  struct Switch {
    const char* key;
    QCheckBox* box;
  };
  std::vector<NumberField> numbers_;
  std::vector<Switch> switches_;
  bool picture_ = false;
  /// The picture catalogue's page format and colours.
  QComboBox* format_ = nullptr;
  std::int64_t chosenFormat_ = 11;
  QComboBox* depth_ = nullptr;
  QLabel* grid_ = nullptr;
  /// The picture catalogue's file name and caption font.
  QLineEdit* name_ = nullptr;
  QComboBox* font_ = nullptr;
  /// The batch applied to each picture, and the creator code's text.
  QComboBox* batch_ = nullptr;
  QLineEdit* creator_ = nullptr;
  QString shownCreator_;
  struct ColorWell {
    const ODCatalogColorRow* row;
    QPushButton* well;
    RGBColor value;
  };
  std::vector<ColorWell> colors_;
  struct Choice {
    const ODHTMLChoiceRow* row;
    QComboBox* popup;
  };
  struct DefaultSwitch {
    const ODHTMLDefaultSwitchRow* row;
    QCheckBox* box;
  };
  struct TextField {
    const char* key;
    QLineEdit* line;
    QPlainTextEdit* lines;
  };
  std::vector<Choice> choices_;
  std::vector<DefaultSwitch> defaultSwitches_;
  std::vector<TextField> texts_;
  QComboBox* charset_ = nullptr;
  QComboBox* thumbsBatch_ = nullptr;
  QFormLayout* htmlColours_ = nullptr;
};

/// The picture catalogue's options: page and thumbnail size, caption font, size and
/// lines, the thumbnails' square, frame and sharpening, the margin, the page numbers'
/// digits and offset, the pages' file name, format and colours, and the same settings
/// files.
class ODConvertAndModifyCatalogPictureDialog : public ODConvertAndModifyCatalogHTMLDialog {
  Q_OBJECT
 public:
  ODConvertAndModifyCatalogPictureDialog();
  static std::unique_ptr<ODConvertAndModifyCatalogPictureDialog> convertAndModifyCatalogPictureDialog();
};

}  // namespace od
