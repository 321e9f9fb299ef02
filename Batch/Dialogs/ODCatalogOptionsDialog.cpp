/*
 * Builds and runs the options dialogs of the HTML and the picture catalogue, which share one class
 * and differ by the flag picture_. Static tables describe the rows; buildWindow turns them into
 * controls and remembers each control with its key, setValuesFromGlobals fills them from the
 * parameter record and the standard user defaults, and setGlobalsFromValues writes them back.
 * Storing ends by clamping the settings and separating the catalogue colours, so other code should
 * read the globals only after that. Settings files pass through the same globals: loading refills
 * the controls from them, saving stores the controls first.
 */
#include "Batch/Dialogs/ODCatalogOptionsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <cstring>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <filesystem>
#include <span>

#include "Backend/Shared/Batch/CatalogSettingsFiles.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/BrowserCommands/RatingsAndSidecars.h"
#include "Backend/Shared/Batch/PictureCatalog.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Batch/Editor/ODRunOptionStates.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/Preferences/Rules/ODPreferencesListRules.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsJPEGDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPNGDialog.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

/// A colour well's row: its control's name, its label and the record's colour.
struct ODCatalogColorRow {
  const char* objectName;
  const char* label;
  // The pair of functions lets one loop read and write any of the record's colours without knowing
  // which one it is.
  RGBColor (*get)(const T_ParameterRec*);
  void (*set)(T_ParameterRec*, RGBColor);
};

namespace {

// A number field's row. The key names the value in the record and is also what shownNumber()
// searches for, so a key changed here must be changed in grid() too; otherwise the grid would
// quietly use the record's value instead of the shown one.
struct CatalogNumberRow {
  const char* key;
  const char* label;
  double minimum, maximum;
};
// The rows appear in the dialog in the order of the table.
constexpr CatalogNumberRow kCatalogNumberRows[] = {
    {"katalogXAnz", "Columns:", 1, 300},
    {"katalogYAnz", "Rows:", 1, 300},
    {"katalogThumbWidth", "Thumbnail width:", 16, 2048},
    {"katalogThumbHeight", "Thumbnail height:", 16, 2048},
    {"linkedImageWidth", "Largest picture width:", 128, 8192},
    {"linkedImageHeight", "Largest picture height:", 128, 8192},
};
struct CatalogSwitchRow {
  const char* key;
  const char* title;
};
constexpr CatalogSwitchRow kCatalogSwitchRows[] = {
    {"createImagesFolder", "Pictures in a folder of their own"},
    {"linkThumbsToImages", "Thumbnails link to the pictures"},
    {"katalogDisplayName", "Show the file name"},
    {"katalogDisplayDimension", "Show the dimensions"},
    {"katalogDisplayFileSize", "Show the file size"},
    {"katalogDisplayIPTCCaption", "Show the IPTC caption"},
};

// The picture catalogue's page: its size, the thumbnail box, the caption size and lines,
// the margin round the page and the page numbers' digits.
constexpr CatalogNumberRow kPictureCatalogNumberRows[] = {
    {"katalogWidth", "Page width:", 32, 16000},
    {"katalogHeight", "Page height:", 32, 16000},
    {"katalogThumbWidth", "Thumbnail width:", 16, 16000},
    {"katalogThumbHeight", "Thumbnail height:", 16, 16000},
    {"katalogFontSize", "Caption size:", 3, 288},
    {"katalogPictureAddMargin", "Margin (%):", 0, 20},
    {"katalogIndexDigits", "Page number digits:", 0, 10},
    {"katalogIndexOffset", "Page number offset:", 0, 1000},
};
// Five of these switches, and the IPTC caption, each add a caption line in grid(). Those for
// extension, path and underscores change only how the name is written and add none.
constexpr CatalogSwitchRow kPictureCatalogSwitchRows[] = {
    {"katalogDisplayName", "Show the file name"},
    {"katalogDisplayNameWithExtension", "Show the name with its extension"},
    {"katalogDisplayNameWithPath", "Show the name with its path"},
    {"katalogReplaceUnderscoreWithSpace", "Show underscores as blanks"},
    {"katalogDisplayIPTCCaption", "Show the IPTC caption"},
    {"katalogDisplayDimension", "Show the dimensions"},
    {"katalogDisplayFileSize", "Show the file size"},
    {"katalogDisplayCreationDate", "Show the creation date"},
    {"katalogDisplayModificationDate", "Show the modification date"},
    {"katalogThumbFrame", "Frame the thumbnails"},
    {"katalogThumbMakeSquare", "Thumbnails on a square"},
    {"katalogThumbSharpen", "Sharpen the thumbnails"},
};

// The picture catalogue's page colours (the depth index as the record reports it: 4
// grey, 6 colour).
struct CatalogChoice {
  const char* title;
  std::int64_t value;
};
// The first entry is also the fallback of selectChoice, so a value not in the list shows as
// Colour.
constexpr CatalogChoice kPictureCatalogDepths[] = {{"Colour", 6}, {"Grey", 4}};


// The HTML catalogue's further settings, in tabs: numbers, switches and choices of the
// record, switches and texts of the standard user defaults.
struct HTMLNumberRow {
  // The tab is an index into kHTMLTabs, 0 to 5 at present. It is used unchecked to pick the tab's
  // form, so a row with a number past the last title would read outside the list.
  int tab;
  const char* key;
  const char* label;
  double minimum, maximum;
};
// These fields join numbers_ behind the rows above the tabs, so the common loops fill and store
// them as well.
constexpr HTMLNumberRow kHTMLNumberRows[] = {
    {0, "katalogFontSize", "Text size:", 9, 36},
    {0, "htmlCellspacing", "Cell spacing:", 0, 100},
    {0, "htmlBorderWidth", "Border width:", 0, 32000},
    {2, "htmlKatalogWidthPercent", "Window width (%):", 50, 100},
};
struct HTMLSwitchRow {
  int tab;
  const char* key;
  const char* title;
};
// These boxes join switches_ and are stored in the record as 0 or 1, unlike the switches of
// kODHTMLDefaultSwitchRows, which belong to the user defaults.
constexpr HTMLSwitchRow kHTMLSwitchRows[] = {
    {0, "katalogThumbMakeSquare", "Thumbnails on a square"},
    {0, "katalogThumbFrame", "Frame the thumbnails"},
    {0, "katalogThumbSharpen", "Sharpen the thumbnails"},
    {0, "mergeProfileIntoKatThumbnail", "Merge the colour profile into the thumbnails"},
    {0, "katalogFrame", "Border round the thumbnails"},
    {1, "catalogSmall", "Captions in small type"},
    {1, "katalogDisplayNameWithExtension", "Show the name with its extension"},
    {1, "katalogDisplayNameWithPath", "Show the name with its path"},
    {1, "katalogReplaceUnderscoreWithSpace", "Show underscores as blanks"},
    {1, "showNameOnlyOnSubpage", "The name only on the pictures' pages"},
    {1, "showOtherOnlyOnSubpage", "Caption, dimensions and size only on the pictures' pages"},
    {1, "addLink", "Write the link colour"},
    {1, "addALink", "Write the active link colour"},
    {1, "addVLink", "Write the visited link colour"},
    {2, "katalogNewWindowSetBounds", "A new window takes the picture's size"},
    {2, "mergeProfileIntoKatImage", "Merge the colour profile into the pictures"},
    {2, "useJPEGofRAWforCatalog", "Use the JPEG beside a raw file"},
    {2, "rowEndingAfterNavigation", "A line break after the navigation"},
    {2, "catalogClickOnThumb", "Clicking a picture shows the next one"},
    {3, "htmlKatalogLowercase", "File names in lower case"},
    {3, "katalogCorrectExtension", "Correct the extensions"},
    {3, "katalogTabs", "Indent the source with tabs"},
    {3, "katalogInOneRow", "Each cell on one line"},
    {3, "htmlRobots", "Let robots index the pages"},
};
}  // namespace

// A pop-up's row for a record value with two or three choices. Every whole number from lowest to
// highest needs an entry in values, since a value is clamped to the range and then looked up.
struct ODHTMLChoiceRow {
  int tab;
  const char* key;
  const char* label;
  std::int64_t lowest, highest;  // the stored value is shown held in this range
  // A null title ends the list, so the third value of a row with two choices is only a filler and
  // never becomes an item.
  const char* titles[3];
  std::int64_t values[3];
};
// The entries of choices_ point into this table, so it has to outlive the dialogs, as a table at
// namespace level does.
const ODHTMLChoiceRow kODHTMLChoiceRows[] = {
    {0, "htmlKatalogThumbnailformat", "Thumbnail format:", 0, 2, {"GIF or JPEG", "JPEG", "PNG"}, {0, 1, 2}},
    {0, "htmlThumbAliasAlign", "Row alignment:", 0, 2, {"Top", "Middle", "Bottom"}, {0, 1, 2}},
    {1, "catalogNamePosition", "Name written:", 0, 2,
     {"Under the thumbnails", "On the pictures' pages", "Both"}, {0, 1, 2}},
    {2, "htmlImagesOpenKind", "A thumbnail opens:", 0, 2,
     {"A page of the picture", "The picture file", "A new window"}, {0, 1, 2}},
    {2, "htmlKatalogWidthKind", "Pictures shown:", 0, 1, {"At their size", "At a share of the window", nullptr}, {0, 1, 0}},
    {2, "katalogMainImageFormat", "Pictures written as:", 0, 1, {"Their own format", "JPEG", nullptr}, {0, 1, 0}},
    {2, "navigationKind", "Navigation:", 1, 2, {"Text links", "Picture buttons", nullptr}, {1, 2, 0}},
    {3, "katalogLineEnds", "Line ends:", 0, 1, {"CR", "LF", nullptr}, {0, 1, 0}},
};
// A switch kept in the standard user defaults. The flag decides the type used for both reading and
// writing, so that a key keeps one type.
struct ODHTMLDefaultSwitchRow {
  int tab;
  const char* key;
  const char* title;
  bool boolean;  // else an integer 0 or 1
};
constexpr ODHTMLDefaultSwitchRow kODHTMLDefaultSwitchRows[] = {
    {0, "ODHTMLCatalogAddAllPages", "Every page of a multi-page file", true},
    {0, "kODCatalogSorting", "Sorted by capture date", false},
    {1, "ODHTMLKatalogBackgroundImage", "A background picture", false},
};
namespace {

// A text kept in the standard user defaults under its key. A multi-line row gets a text area, the
// others a single line.
struct HTMLTextRow {
  int tab;
  const char* key;
  const char* label;
  bool multiLine;
};
constexpr HTMLTextRow kHTMLTextRows[] = {
    {2, "ODCatalogTarget", "Link attribute:", false},
    {3, "ODKatalogHTMLNameStr", "Index page name:", false},
    {3, "ODCatalogPath1", "Thumbnails folder:", false},
    {3, "ODCatalogPath2", "Pictures folder:", false},
    {4, "ODCatalogTitle", "Title:", false},
    {4, "ODHTMLAutorStr", "Author:", false},
    {4, "ODHTMLDescriptionStr", "Description:", false},
    {4, "ODHTMLKeywordStr", "Keywords:", false},
    {4, "ODHTMLLanguageStr", "Language:", false},
    {4, "ODCatalogBeforeA", "Before each link:", false},
    {4, "ODCatalogInsideA", "Inside each link:", false},
    {4, "ODCatalogAfterA", "After each link:", false},
    {4, "ODCatalogHelpTagClickThumbnail", "Thumbnail help:", false},
    {4, "ODCatalogHelpTagClickImage", "Picture help (index):", false},
    {4, "ODCatalogHelpTagClickNextImage", "Picture help (next):", false},
    {5, "ODHTMLHead", "In the head:", true},
    {5, "ODHTMLBody", "Body attributes:", true},
    {5, "ODHTMLAfterBody", "Index page start:", true},
    {5, "ODHTMLBeforeBody", "Index page end:", true},
    {5, "ODHTMLAfterBodySub", "Picture page start:", true},
    {5, "ODHTMLBeforeBodySub", "Picture page end:", true},
};
// The position of a title is the tab number used in the rows above. buildHTMLTabs also uses the
// numbers 0, 1, 2 and 4 directly for its single controls, so a new title belongs at the end unless
// all of these are renumbered.
const char* const kHTMLTabs[] = {"Thumbnails", "Captions and Colours", "Pictures", "Files", "Texts", "Page Source"};
/// The character sets the pages may declare, by their menu tags 1 to 12.
const char* const kHTMLCharsets[] = {"utf-8",      "utf-16be-with-bom", "gb18030",     "iso-2022-jp",
                                     "shift_jis",  "euc-kr",            "gb2312",      "big5",
                                     "iso-8859-1", "iso-8859-15",       "macintosh",   "windows-1252"};

// The colours both catalogue dialogs share: the page, the captions' text, and the
// thumbnails' square and frame.
const ODCatalogColorRow kCatalogColorRows[] = {
    {"_catalogPageColor", "Page colour:", getParamKatalogColorPicture, setParamKatalogColorPicture},
    {"_catalogTextColor", "Caption colour:", getParamKatalogThumbColor, setParamKatalogThumbColor},
    {"_catalogSquareColor", "Square colour:", getParamKatalogSquareColor, setParamKatalogSquareColor},
    {"_catalogFrameColor", "Frame colour:", getParamKatalogThumbFrameColor, setParamKatalogThumbFrameColor},
    {"_catalogLinkColor", "Link colour:", getParamHtmlLink, setParamHtmlLink},
    {"_catalogALinkColor", "Active link colour:", getParamHtmlALink, setParamHtmlALink},
    {"_catalogVLinkColor", "Visited link colour:", getParamHtmlVLink, setParamHtmlVLink},
};
/// The picture catalogue has no links: its wells are the first four.
constexpr std::size_t kPictureCatalogColorRows = 4;

// The record's components have 16 bits and QColor takes 8 here, so the high byte is used: 65535
// becomes 255 and 32896 becomes 128.
QColor qColorOf(const RGBColor& c) { return QColor::fromRgb(c.red >> 8, c.green >> 8, c.blue >> 8); }

// The tooltip gives the colour as text, in the form #rrggbb, besides showing it on the button.
void paintWell(QPushButton* well, const RGBColor& c) {
  if (!well) return;
  const QColor color = qColorOf(c);
  well->setStyleSheet(QStringLiteral("background-color: %1").arg(color.name()));
  well->setToolTip(color.name());
}

// Each item carries its record value as data, so the titles can be translated and reordered
// without changing what is stored.
QComboBox* choicePopup(QWidget* parent, std::span<const CatalogChoice> choices) {
  auto* popup = new QComboBox(parent);
  for (const CatalogChoice& c : choices) popup->addItem(QObject::tr(c.title), QVariant::fromValue(c.value));
  return popup;
}

// The format pop-up's "Show All" item: no save format has this index.
constexpr std::int64_t kShowAllFormatsItem = -1;

// Kept inside a function so that it exists at first use, whatever the order in which static
// objects are set up. Until something is installed it is empty, which fillFormats checks before
// calling it.
ODCatalogFormatItems& catalogFormatItems() {
  static ODCatalogFormatItems items;
  return items;
}

// Selects by the item's data, not by its place. With the page colours the value 4 finds the second
// item, Grey; an unknown value selects the first.
void selectChoice(QComboBox* popup, std::int64_t value) {
  if (!popup) return;
  const int at = popup->findData(QVariant::fromValue(value));
  popup->setCurrentIndex(at >= 0 ? at : 0);
}

}  // namespace

// The source is asked each time the list is filled, so one installed later shows at the next
// filling.
void installCatalogFormatItems(ODCatalogFormatItems items) { catalogFormatItems() = std::move(items); }

ODConvertAndModifyCatalogHTMLDialog::ODConvertAndModifyCatalogHTMLDialog()
    : ODConvertAndModifyCatalogHTMLDialog(QStringLiteral("ODConvertAndModifyCatalogHTMLDialog"), false) {}

// What separates the two dialogs is handed down as a flag. While a base constructor runs, a
// virtual call cannot reach a derived class, so an override in the picture dialog would not take
// part in anything window() does here. picture_ is set before that call because buildWindow
// depends on it.
ODConvertAndModifyCatalogHTMLDialog::ODConvertAndModifyCatalogHTMLDialog(const QString& name, bool picture)
    : ODActionOptionDialogBase(name), picture_(picture) {
  window();
}

ODConvertAndModifyCatalogPictureDialog::ODConvertAndModifyCatalogPictureDialog()
    : ODConvertAndModifyCatalogHTMLDialog(QStringLiteral("ODConvertAndModifyCatalogPictureDialog"), true) {}

std::unique_ptr<ODConvertAndModifyCatalogPictureDialog>
ODConvertAndModifyCatalogPictureDialog::convertAndModifyCatalogPictureDialog() {
  return std::make_unique<ODConvertAndModifyCatalogPictureDialog>();
}

std::unique_ptr<ODConvertAndModifyCatalogHTMLDialog> ODConvertAndModifyCatalogHTMLDialog::convertAndModifyCatalogHTMLDialog() {
  return std::make_unique<ODConvertAndModifyCatalogHTMLDialog>();
}

// Creates the controls without values; setValuesFromGlobals supplies those. It appends to
// numbers_, switches_ and colors_, so it may run only once for a dialog object. The members of the
// other kind of catalogue stay null or empty, and the methods below test for that instead of
// asking picture_ each time.
bool ODConvertAndModifyCatalogHTMLDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(picture_ ? tr("Picture Catalog") : tr("HTML Catalog"));
  ODDialogLayout layout(window);
  using NumberRows = std::span<const CatalogNumberRow>;
  using SwitchRows = std::span<const CatalogSwitchRow>;
  const NumberRows numberRows = picture_ ? NumberRows(kPictureCatalogNumberRows) : NumberRows(kCatalogNumberRows);
  const SwitchRows switchRows = picture_ ? SwitchRows(kPictureCatalogSwitchRows) : SwitchRows(kCatalogSwitchRows);
  for (const CatalogNumberRow& row : numberRows) {
    const std::size_t index = numbers_.size();
    // The entry is added before its field exists, because the callback needs its index. The
    // callback keeps the index and not a pointer, since a later push_back may move the entries to
    // new memory.
    numbers_.push_back({row.key, nullptr, 0});
    numbers_[index].field = numberField(window, row.minimum, row.maximum, [this, index](std::int64_t v) {
      numbers_[index].value = v;
      // Does nothing until grid_ exists, and nothing at all in the HTML dialog, which has no such
      // label.
      refreshGrid();
    });
    numbers_[index].field->setAccessibleName(tr(row.label));
    layout.addRow(tr(row.label), numbers_[index].field);
  }
  if (picture_) {
    format_ = new QComboBox(window);
    format_->setObjectName("_catalogFormat");
    format_->setAccessibleName(tr("Page format"));
    layout.addRow(tr("Page format:"), format_);
    depth_ = choicePopup(window, kPictureCatalogDepths);
    layout.addRow(tr("Page colours:"), depth_);
    // The pages' file name keeps the chosen format's extension.
    name_ = new QLineEdit(window);
    name_->setObjectName("_catalogName");
    name_->setAccessibleName(tr("File name"));
    layout.addRow(tr("File name:"), name_);
    // The signal activated comes only from a choice by the user, so the index that fillFormats
    // sets does not lead back here.
    connect(format_, &QComboBox::activated, this, [this] {
      const std::int64_t tag = format_->currentData().toLongLong();
      // This item is a command and not a format: chosenFormat_ stays as it was and the longer list
      // is filled round it.
      if (tag == kShowAllFormatsItem) return showAllFormats();
      chosenFormat_ = tag;
      formatChanged();
    });
    font_ = new QComboBox(window);
    font_->setObjectName("_catalogFont");
    font_->setAccessibleName(tr("Caption font"));
    font_->addItems(QFontDatabase::families());
    layout.addRow(tr("Caption font:"), font_);
    connect(font_, &QComboBox::currentTextChanged, this, [this] { refreshGrid(); });
  }
  // One loop serves both dialogs. The boxes report every change so that the picture catalogue's
  // rows and columns follow at once, since a further caption line leaves less room for thumbnails.
  for (const CatalogSwitchRow& row : switchRows) {
    switches_.push_back({row.key, layout.addCheckBox(tr(row.title))});
    connect(switches_.back().box, &QCheckBox::toggled, this, [this] { refreshGrid(); });
  }
  if (picture_) {
    grid_ = new QLabel(window);
    grid_->setObjectName("_catalogGrid");
    layout.addRow(tr("Thumbnails per page:"), grid_);
  }

  // Has to come before the colour wells: it sets htmlColours_, and without that the wells would
  // land in the main form instead of the tab.
  if (!picture_) buildHTMLTabs(window, layout);
  for (const ODCatalogColorRow& row :
       std::span<const ODCatalogColorRow>(kCatalogColorRows).first(picture_ ? kPictureCatalogColorRows
                                                                             : std::size(kCatalogColorRows))) {
    auto* well = new QPushButton(window);
    well->setObjectName(row.objectName);
    well->setAccessibleName(tr(row.label));
    // Without this a push button in a dialog can become the default one, and Return in a field
    // would open the colour panel.
    well->setAutoDefault(false);
    well->setFixedSize(44, 22);
    const std::size_t index = colors_.size();
    // The entry points at the row in the static table and holds the colour in full 16 bits. The
    // well shows only 8 of them, so a colour nobody changes is stored again without loss.
    colors_.push_back({&row, well, RGBColor{}});
    // The HTML catalogue's wells stand in its captions and colours tab.
    if (htmlColours_)
      htmlColours_->addRow(tr(row.label), well);
    else
      layout.addRow(tr(row.label), well);
    connect(well, &QPushButton::clicked, this, [this, index, window] {
      ColorWell& c = colors_[index];
      const QColor chosen = QColorDialog::getColor(qColorOf(c.value), window, tr(c.row->label),
                                                   QColorDialog::DontUseNativeDialog);
      // A cancelled colour panel returns an invalid colour; the old one then stays.
      if (!chosen.isValid()) return;
      // Multiplying by 257 spreads 8 bits over 16 so that both ends are met: 255 becomes 65535 and
      // 0 stays 0. Shifting right by 8 in qColorOf gives back the same 8 bits.
      setShownColor(index, RGBColor{UInt16(chosen.red() * 257), UInt16(chosen.green() * 257),
                                    UInt16(chosen.blue() * 257)});
    });
  }

  // The batch each picture goes through before it is laid out, and the creator code the
  // written files get, typed or taken from an application.
  batch_ = new QComboBox(window);
  batch_->setObjectName("_catalogBatch");
  batch_->setAccessibleName(tr("Batch"));
  // This entry must stay the first: an index of 0 or less is stored as an empty name, and a stored
  // name that is not found selects it.
  batch_->addItem(QString::fromStdString(getLocalizedString("No Batch")));
  for (const std::string& name : listBatchFileNames()) batch_->addItem(QString::fromStdString(name));
  layout.addRow(tr("Batch:"), batch_);
  auto* creatorRow = new QWidget(window);
  auto* creatorLine = new QHBoxLayout(creatorRow);
  creatorLine->setContentsMargins(0, 0, 0, 0);
  creator_ = new QLineEdit(creatorRow);
  creator_->setObjectName("_catalogCreator");
  creator_->setAccessibleName(tr("Creator"));
  // A creator code is an OSType of four bytes, so more than four characters could not be stored.
  creator_->setMaxLength(4);
  auto* fromApplication = new QPushButton(tr("From Application\u2026"), creatorRow);
  fromApplication->setAutoDefault(false);
  creatorLine->addWidget(creator_);
  creatorLine->addWidget(fromApplication);
  layout.addRow(tr("Creator:"), creatorRow);
  connect(fromApplication, &QPushButton::clicked, this, [this, window] {
    // Applications are chosen by their desktop entries, from the folders that hold them.
    QString start;
    // The panel starts in the first of the folders that exists. The form of is_directory with an
    // error code is used so that an unreadable folder is passed over instead of throwing.
    for (const std::string& folder : desktopEntryFolders())
      if (std::error_code ec; std::filesystem::is_directory(folder, ec)) {
        start = QString::fromStdString(folder);
        break;
      }
    const QString path = QFileDialog::getOpenFileName(window, tr("Choose an Application"), start,
                                                      tr("Applications (*.desktop)"));
    if (!path.isEmpty()) takeCreatorFromApplication(path.toStdString());
  });

  auto* files = new QWidget(window);
  auto* row = new QHBoxLayout(files);
  row->setContentsMargins(0, 0, 0, 0);
  auto* load = new QPushButton(tr("Load Settings\u2026"), files);
  auto* save = new QPushButton(tr("Save Settings\u2026"), files);
  load->setAutoDefault(false);
  save->setAutoDefault(false);
  row->addWidget(load);
  row->addWidget(save);
  if (!picture_) {
    // The settings kept for the next catalogue without making one now.
    auto* store = new QPushButton(tr("Store and Cancel"), files);
    store->setObjectName("_catalogStoreAndCancel");
    store->setAutoDefault(false);
    row->addWidget(store);
    connect(store, &QPushButton::clicked, this, [this] { storeAndCancel(); });
  }
  layout.addRow(QString(), files);
  // Both panels open in the catalogue settings folder, made if it is not there yet.
  connect(load, &QPushButton::clicked, this, [this, window] {
    // If the settings folder cannot be made its name is empty, and the panel opens at its own
    // default place.
    const QString path = QFileDialog::getOpenFileName(window, tr("Load Settings"),
                                                      QString::fromStdString(catalogSettingsFolder()),
                                                      tr("Settings (*.plist)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty()) loadSettings(path.toStdString());
  });
  connect(save, &QPushButton::clicked, this, [this, window] {
    const QString folder = QString::fromStdString(catalogSettingsFolder());
    const QString proposed = picture_ ? tr("picture catalog.plist") : tr("html catalog.plist");
    // Without a settings folder the bare file name is proposed; joining the two anyway would give
    // a path in the root folder.
    const QString path = QFileDialog::getSaveFileName(window, tr("Save Settings"),
                                                      folder.isEmpty() ? proposed : folder + "/" + proposed,
                                                      tr("Settings (*.plist)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty()) saveSettings(path.toStdString());
  });
  layout.addButtons(this);
  window->adjustSize();
  return true;
}

// Fills all controls from the globals, when the dialog has to show them and again after a settings
// file is loaded. The common lists come first, because showHTMLValues corrects one of the numbers
// afterwards, and the grid is counted last, when all that it depends on is in place.
void ODConvertAndModifyCatalogHTMLDialog::setValuesFromGlobals() {
  for (NumberField& n : numbers_) {
    // The value is set together with the text, because setText does not send editingFinished and
    // the field's callback would not hear of the change.
    n.value = ODDialogState::recordInteger(n.key);
    if (n.field) n.field->setText(QString::number(n.value));
  }
  // A box that changes here recounts the grid while other controls still hold old values; the last
  // line of the method settles it.
  for (Switch& s : switches_)
    if (s.box) s.box->setChecked(ODDialogState::recordInteger(s.key) != 0);
  if (ODUserDefaultsStore* d = ODBContextManager::sharedInstance()->stdUserDefaults(); d && format_) {
    // The chosen format is kept as a number apart from the pop-up, since the short list need not
    // contain it. It has to be read before fillFormats, which passes it on and selects it, and
    // before formatChanged, which takes the extension from it.
    chosenFormat_ = d->integerForKey("ODKatalogFileFormatIndex");
    fillFormats(false);
  }
  if (picture_) {
    // The depth index and the palette held in their ranges and written back at once; the
    // record reports a depth below 4 as 4 (grey pages) and 5 as 6 (colour).
    const std::int64_t depth = std::clamp<std::int64_t>(ODDialogState::recordInteger("katalogColorDepth"), 1, 6);
    ODDialogState::setRecordValue("katalogColorDepth", PropertyValue(depth));
    const std::int64_t palette = std::clamp<std::int64_t>(ODDialogState::recordInteger("katalogColorPalette"), 1, 2);
    ODDialogState::setRecordValue("katalogColorPalette", PropertyValue(palette));
    selectChoice(depth_, ODDialogState::recordInteger("katalogColorDepth") <= 4 ? 4 : 6);
  }
  if (ODUserDefaultsStore* d = ODBContextManager::sharedInstance()->stdUserDefaults(); d && name_ && font_) {
    const std::string name = d->stringForKey("ODKatalogDestFormatNameStr");
    name_->setText(name.empty() ? tr("catalog") : QString::fromStdString(name));
    // Gives the name just shown the extension of the chosen format, also when it is the default
    // name or was stored with another format.
    formatChanged();
    // A family not installed here stays chosen (the rows are then counted with the label font).
    QString family = QString::fromStdString(d->stringForKey("ODCatalogFontName"));
    if (family.isEmpty()) family = QApplication::font().family();
    // The pop-up gets the family as an extra item, because only an item of the list can be
    // selected; setGlobalsFromValues then stores the same family again.
    if (font_->findText(family) < 0) font_->addItem(family);
    // Keeps the selection from recounting the grid at this point; that happens once at the end.
    const QSignalBlocker quiet(font_);
    font_->setCurrentIndex(font_->findText(family));
  }
  // Without a parameter record the wells keep the colours they have.
  if (const T_ParameterRec* p = ODBContextManager::sharedInstance()->paramPtr())
    for (std::size_t i = 0; i < colors_.size(); ++i) setShownColor(i, colors_[i].row->get(p));
  if (batch_) {
    // A batch no longer saved, or none, shows as the first entry ("No Batch").
    ODUserDefaultsStore* d = ODBContextManager::sharedInstance()->stdUserDefaults();
    const std::string stored = d ? d->stringForKey("ODCatalogBatch") : std::string();
    // findText returns -1 for a name that is not in the list, the same as for no name, and the
    // next line turns both into entry 0.
    const int at = stored.empty() ? -1 : batch_->findText(QString::fromStdString(stored));
    batch_->setCurrentIndex(std::max(at, 0));
  }
  if (!picture_) showHTMLValues();
  if (creator_) {
    // The text is remembered as it was shown, so that setGlobalsFromValues can tell by comparison
    // whether the user changed it.
    shownCreator_ = QString::fromStdString(creatorCodeText(std::uint32_t(ODDialogState::recordInteger(creatorKey()))));
    creator_->setText(shownCreator_);
  }
  refreshGrid();
}

// Builds the tabs from the tables. Numbers and switches go into the same lists as the controls
// above the tabs, while choices, default switches and texts have lists of their own, which
// showHTMLValues and storeHTMLValues handle. Nothing here refreshes a grid, because this dialog
// shows none.
void ODConvertAndModifyCatalogHTMLDialog::buildHTMLTabs(QDialog* window, ODDialogLayout& layout) {
  auto* tabs = new QTabWidget(window);
  tabs->setObjectName("_catalogTabs");
  std::vector<QFormLayout*> forms;
  // Each tab scrolls, so that the longest (the texts) does not make the dialog taller
  // than a screen.
  for (const char* title : kHTMLTabs) {
    auto* scroll = new QScrollArea(tabs);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    forms.push_back(new QFormLayout(page));
    scroll->setWidget(page);
    tabs->addTab(scroll, tr(title));
  }
  tabs->setMinimumHeight(320);
  // The form's parent is the scrolled page it lies on, which becomes the parent of the controls.
  // The helper refers to the local list, so it must not be captured by a connection that outlives
  // this method.
  const auto page = [&forms](int tab) { return forms[std::size_t(tab)]->parentWidget(); };
  for (const HTMLNumberRow& row : kHTMLNumberRows) {
    const std::size_t index = numbers_.size();
    numbers_.push_back({row.key, nullptr, 0});
    numbers_[index].field =
        numberField(page(row.tab), row.minimum, row.maximum, [this, index](std::int64_t v) { numbers_[index].value = v; });
    numbers_[index].field->setAccessibleName(tr(row.label));
    forms[std::size_t(row.tab)]->addRow(tr(row.label), numbers_[index].field);
  }
  for (const ODHTMLChoiceRow& row : kODHTMLChoiceRows) {
    auto* popup = new QComboBox(page(row.tab));
    popup->setAccessibleName(tr(row.label));
    // Stops at the first null title, so Navigation gets two items with the values 1 and 2.
    for (int i = 0; i < 3 && row.titles[i]; ++i) popup->addItem(tr(row.titles[i]), QVariant::fromValue(row.values[i]));
    choices_.push_back({&row, popup});
    forms[std::size_t(row.tab)]->addRow(tr(row.label), popup);
  }
  for (const HTMLSwitchRow& row : kHTMLSwitchRows) {
    auto* box = new QCheckBox(tr(row.title), page(row.tab));
    forms[std::size_t(row.tab)]->addRow(QString(), box);
    switches_.push_back({row.key, box});
  }
  for (const ODHTMLDefaultSwitchRow& row : kODHTMLDefaultSwitchRows) {
    auto* box = new QCheckBox(tr(row.title), page(row.tab));
    forms[std::size_t(row.tab)]->addRow(QString(), box);
    defaultSwitches_.push_back({&row, box});
  }
  for (const HTMLTextRow& row : kHTMLTextRows) {
    // Exactly one of the two pointers is set below, and the methods that show and store texts
    // choose by which one it is.
    TextField text{row.key, nullptr, nullptr};
    if (row.multiLine) {
      // Return makes a new line here; Tab still moves on.
      text.lines = new QPlainTextEdit(page(row.tab));
      text.lines->setTabChangesFocus(true);
      text.lines->setAccessibleName(tr(row.label));
      text.lines->setFixedHeight(48);
      forms[std::size_t(row.tab)]->addRow(tr(row.label), text.lines);
    } else {
      text.line = new QLineEdit(page(row.tab));
      text.line->setAccessibleName(tr(row.label));
      forms[std::size_t(row.tab)]->addRow(tr(row.label), text.line);
    }
    texts_.push_back(text);
  }
  // The character set: one of the menu's, or any name typed.
  charset_ = new QComboBox(page(4));
  charset_->setObjectName("_catalogCharset");
  charset_->setAccessibleName(tr("Character set"));
  charset_->setEditable(true);
  for (std::size_t i = 0; i < std::size(kHTMLCharsets); ++i)
    charset_->addItem(QString::fromLatin1(kHTMLCharsets[i]), QVariant::fromValue(std::int64_t(i + 1)));
  forms[4]->addRow(tr("Character set:"), charset_);
  thumbsBatch_ = new QComboBox(page(0));
  thumbsBatch_->setObjectName("_catalogThumbsBatch");
  thumbsBatch_->setAccessibleName(tr("Thumbnail batch"));
  thumbsBatch_->addItem(QString::fromStdString(getLocalizedString("No Batch")));
  for (const std::string& name : listBatchFileNames()) thumbsBatch_->addItem(QString::fromStdString(name));
  forms[0]->addRow(tr("Thumbnail batch:"), thumbsBatch_);
  // The background picture (used while its switch is on) and the pictures' save options.
  auto* background = new QPushButton(tr("Choose Background Picture\u2026"), page(1));
  background->setObjectName("_catalogBackground");
  background->setAutoDefault(false);
  forms[1]->addRow(QString(), background);
  // The picture is handed over as soon as it is chosen and not with the other values, so it does
  // not wait for setGlobalsFromValues.
  connect(background, &QPushButton::clicked, this, [window] {
    const QString path = QFileDialog::getOpenFileName(window, tr("Choose Background Picture"), QString(), QString(),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
      ODFolderAccessController::sharedFolderAccessController().setBackgroundImageForHTMLUrl(path.toStdString());
  });
  auto* saveOptions = new QWidget(page(2));
  auto* saveRow = new QHBoxLayout(saveOptions);
  saveRow->setContentsMargins(0, 0, 0, 0);
  auto* jpeg = new QPushButton(tr("JPEG Options\u2026"), saveOptions);
  auto* png = new QPushButton(tr("PNG Options\u2026"), saveOptions);
  jpeg->setObjectName("_catalogJPEGOptions");
  png->setObjectName("_catalogPNGOptions");
  jpeg->setAutoDefault(false);
  png->setAutoDefault(false);
  saveRow->addWidget(jpeg);
  saveRow->addWidget(png);
  forms[2]->addRow(tr("Save options:"), saveOptions);
  // The global save options the written pictures take.
  connect(jpeg, &QPushButton::clicked, this, [] {
    ODSaveOptionsJPEGDialog::saveOptionsJPEGDialog(nullptr, true, standardOptionsStorage(), false)
        ->runModalForHostWindow(nullptr);
  });
  connect(png, &QPushButton::clicked, this,
          [] { ODSaveOptionsPNGDialog::saveOptionsPNGDialog()->runModalForHostWindow(nullptr); });
  // Set once the captions tab exists; buildWindow adds the colour wells to this form afterwards.
  htmlColours_ = forms[1];
  layout.form()->addRow(tabs);
}

// Translates a menu tag to the name of its character set: 1 gives utf-8 and 12 gives windows-1252.
// Tags outside the table, such as 0 or 13, give an empty string.
std::string catalogCharsetOfTag(long tag) {
  return tag >= 1 && tag <= long(std::size(kHTMLCharsets)) ? kHTMLCharsets[tag - 1] : std::string();
}

// Fills the controls that only the HTML catalogue has. It must run after the loop over numbers_ in
// setValuesFromGlobals, since it adjusts a value that the loop has just read. Nothing is written
// back here: a value brought into range reaches the record only when the dialog's values are
// stored.
void ODConvertAndModifyCatalogHTMLDialog::showHTMLValues() {
  ODUserDefaultsStore* d = ODBContextManager::sharedInstance()->stdUserDefaults();
  for (NumberField& n : numbers_)
    if (!picture_ && std::strcmp(n.key, "katalogFontSize") == 0 && n.field) {
      // A size beyond what the pages can set shows as the nearest one they can.
      n.value = std::clamp<std::int64_t>(n.value, 5, 30);
      n.field->setText(QString::number(n.value));
    }
  for (Choice& c : choices_) {
    // A stored value out of range shows as the nearest choice. For Navigation, with the range 1 to
    // 2, a stored 0 shows as Text links.
    const std::int64_t v = std::clamp(ODDialogState::recordInteger(c.row->key), c.row->lowest, c.row->highest);
    selectChoice(c.popup, v);
  }
  // The numbers and choices above come from the parameter record and are shown even without a
  // defaults store; all that follows needs one.
  if (!d) return;
  for (DefaultSwitch& b : defaultSwitches_)
    b.box->setChecked(b.row->boolean ? d->boolForKey(b.row->key) : d->integerForKey(b.row->key) != 0);
  for (TextField& t : texts_) {
    const QString text = QString::fromStdString(d->stringForKey(t.key));
    if (t.line) t.line->setText(text);
    if (t.lines) t.lines->setPlainText(text);
  }
  if (charset_) charset_->setEditText(QString::fromStdString(d->stringForKey("ODCatalogCharset")));
  if (thumbsBatch_) {
    const std::string stored = d->stringForKey("ODCatalogThumbsBatch");
    const int at = stored.empty() ? -1 : thumbsBatch_->findText(QString::fromStdString(stored));
    thumbsBatch_->setCurrentIndex(std::max(at, 0));
  }
}

// Counterpart of showHTMLValues. The numbers and switches of the tabs are missing here because the
// loops in setGlobalsFromValues have already stored them. The choices go to the record and are
// stored even when there is no defaults store.
void ODConvertAndModifyCatalogHTMLDialog::storeHTMLValues() {
  for (const Choice& c : choices_)
    ODDialogState::setRecordValue(c.row->key, PropertyValue(std::int64_t(c.popup->currentData().toLongLong())));
  ODUserDefaultsStore* d = ODBContextManager::sharedInstance()->stdUserDefaults();
  if (!d) return;
  for (const DefaultSwitch& b : defaultSwitches_) {
    if (b.row->boolean)
      d->setBool(b.box->isChecked(), b.row->key);
    else
      d->setInteger(b.box->isChecked() ? 1 : 0, b.row->key);
  }
  for (const TextField& t : texts_) {
    const QString text = t.line ? t.line->text() : t.lines ? t.lines->toPlainText() : QString();
    // An emptied text is stored as an empty string, so it replaces a registered value instead of
    // letting that value show through. The character set below is treated the other way round.
    d->setObject(PropertyValue(text.toStdString()), t.key);
  }
  // No name removes the user's, so that the registered one applies again.
  if (charset_) {
    const std::string name = charset_->currentText().trimmed().toStdString();
    if (name.empty())
      d->removeObjectForKey("ODCatalogCharset");
    else
      d->setObject(PropertyValue(name), "ODCatalogCharset");
  }
  if (thumbsBatch_)
    d->setObject(PropertyValue(thumbsBatch_->currentIndex() <= 0 ? std::string()
                                                                 : thumbsBatch_->currentText().toStdString()),
                 "ODCatalogThumbsBatch");
}

// Changes the kept colour and the painted well together. The kept colour is the one that is
// stored, so painting the well alone would have no lasting effect.
void ODConvertAndModifyCatalogHTMLDialog::setShownColor(std::size_t index, const RGBColor& color) {
  if (index >= colors_.size()) return;
  colors_[index].value = color;
  paintWell(colors_[index].well, color);
}

// Each kind of catalogue has its own creator code in the record. Reading and storing both ask
// here, so they cannot use different keys.
const char* ODConvertAndModifyCatalogHTMLDialog::creatorKey() const {
  return picture_ ? "katalogCreatorDestFormat" : "katalogCreatorHTML";
}

// Returns the folder for settings files and makes it when needed, or an empty string when there is
// no support folder or it cannot be made. Callers have to expect the empty string.
std::string ODConvertAndModifyCatalogHTMLDialog::catalogSettingsFolder() {
  const std::string base = getSupportFolderURL(1);
  if (base.empty()) return {};
  const std::string folder = base + "/HTML";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The check asks whether the folder is there and not whether it was just made, because
  // create_directories returns false for one that already exists.
  return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

// Puts the creator code of a chosen application into the field. A desktop entry is first followed
// to its program; any other path is taken as the program itself. On every failure it returns false
// and leaves the field as it was. Only the text changes here, so the record gets the code when the
// dialog's values are stored.
bool ODConvertAndModifyCatalogHTMLDialog::takeCreatorFromApplication(const std::string& path) {
  if (!creator_) return false;
  std::string program = path;
  if (path.ends_with(".desktop")) {
    // A desktop entry names its program first on its Exec line, by path or by a name
    // looked up in the search path.
    const std::optional<ODDesktopEntry> entry = readDesktopEntry(path);
    const std::vector<std::string> command = entry ? desktopEntryCommand(*entry, {}) : std::vector<std::string>();
    // An entry that cannot be read and one without a command end the same way here, before front()
    // is used on an empty list.
    if (command.empty()) return false;
    program = command.front();
    // A name without a slash is no path yet. For example, "viewer" is looked up in the search
    // path, while "/opt/viewer" is used as it stands. A name that is not found comes back empty.
    if (program.find('/') == std::string::npos)
      program = QStandardPaths::findExecutable(QString::fromStdString(program)).toStdString();
    if (program.empty()) return false;
  }
  FSRef ref{};
  OSType code = 0;
  // The order matters: the code is read only when the reference could be made, which needs an
  // existing file.
  if (FSRefFromPOSIXPath(program, &ref) != noErr || !readApplicationCreatorCode(&code, &ref)) return false;
  creator_->setText(QString::fromStdString(creatorCodeText(code)));
  return true;
}

// Fills the format pop-up with the short or the full list. The installed source gets the chosen
// format along with the flag, so it can take it into account. Only the short list ends with the
// Show All item, as the full one has nothing more to show.
void ODConvertAndModifyCatalogHTMLDialog::fillFormats(bool all) {
  if (!format_) return;
  const QSignalBlocker quiet(format_);
  format_->clear();
  if (const ODCatalogFormatItems& items = catalogFormatItems())
    for (const ODCatalogFormatItem& item : items(all, int(chosenFormat_)))
      format_->addItem(QString::fromStdString(item.title), QVariant::fromValue(std::int64_t(item.format)));
  if (!all) {
    format_->insertSeparator(format_->count());
    format_->addItem(tr("Show All"), QVariant::fromValue(kShowAllFormatsItem));
  }
  // The chosen format stays chosen; one the list does not hold shows no item.
  format_->setCurrentIndex(format_->findData(QVariant::fromValue(chosenFormat_)));
}

void ODConvertAndModifyCatalogHTMLDialog::showAllFormats() { fillFormats(true); }

// Brings the file name in line with chosenFormat_. A format without a known extension is passed on
// as an empty one. Both controls exist only in the picture catalogue, so the HTML dialog returns
// at once.
void ODConvertAndModifyCatalogHTMLDialog::formatChanged() {
  if (!name_ || !format_) return;
  const std::optional<std::string> extension = getSaveFormatExtension(int(chosenFormat_));
  name_->setText(QString::fromStdString(catalogNameForExtension(name_->text().toStdString(), extension.value_or(""))));
}

// Gives the value in the dialog, or the record's when the dialog has no field for the key. This
// lets grid() work in both dialogs: the HTML one has no page width field, so the record's width is
// used.
std::int64_t ODConvertAndModifyCatalogHTMLDialog::shownNumber(const char* key) const {
  for (const NumberField& n : numbers_)
    if (std::strcmp(n.key, key) == 0) return n.value;
  return ODDialogState::recordInteger(key);
}

// The same rule as in shownNumber: a box in the dialog decides, checked or not, and the record is
// asked only for a key without one.
bool ODConvertAndModifyCatalogHTMLDialog::shownSwitch(const char* key) const {
  for (const Switch& s : switches_)
    if (std::strcmp(s.key, key) == 0) return s.box && s.box->isChecked();
  return ODDialogState::recordInteger(key) != 0;
}

// Counts the thumbnails that fit on a page from the values now shown, before any are stored. The
// sizes are clamped first, so that a half-finished entry cannot lead to a layout the catalogue
// would not use.
ODCatalogGrid ODConvertAndModifyCatalogHTMLDialog::grid() const {
  const ODPictureCatalogSizes sizes = clampedPictureCatalogSizes(
      {shownNumber("katalogWidth"), shownNumber("katalogHeight"), shownNumber("katalogThumbWidth"),
       shownNumber("katalogThumbHeight"), shownNumber("katalogPictureAddMargin")});
  // Each caption item takes one line. With name, dimensions and file size switched on and the rest
  // off, the count is 3.
  std::int64_t lines = shownSwitch("katalogDisplayIPTCCaption") ? 1 : 0;
  for (const char* key : {"katalogDisplayFileSize", "katalogDisplayName", "katalogDisplayDimension",
                          "katalogDisplayCreationDate", "katalogDisplayModificationDate"})
    lines += shownSwitch(key) ? 1 : 0;
  // The caption lines are measured as the pages measure them: the chosen family at the
  // caption size.
  QString family = font_ ? font_->currentText() : QString();
  // Only a dialog without the font pop-up takes the stored family; where there is a pop-up its
  // text counts, even if not stored yet.
  if (ODUserDefaultsStore* d = ODBContextManager::sharedInstance()->stdUserDefaults(); !font_ && d)
    family = QString::fromStdString(d->stringForKey("ODCatalogFontName"));
  // The caption size is held at 1 or more, so that a record still holding 0 does not ask for the
  // height of a font without size.
  return catalogColumnsAndRows(
      sizes, lines,
      pictureCatalogLineHeight(family.toStdString(), double(std::max<std::int64_t>(shownNumber("katalogFontSize"), 1))));
}

// Called from many controls, also while the window is still being built, so a missing label is a
// normal case.
void ODConvertAndModifyCatalogHTMLDialog::refreshGrid() {
  if (!grid_) return;
  const ODCatalogGrid g = grid();
  grid_->setText(tr("%1 columns, %2 rows").arg(g.columns).arg(g.rows));
}

void ODConvertAndModifyCatalogHTMLDialog::performCancel() {
  // Cancel stores none of the dialog's values; the picture catalogue's keeps the colours
  // apart all the same, the HTML catalogue's leaves them (its Store and Cancel does it).
  if (picture_) separateCatalogColors(ODBContextManager::sharedInstance());
  ODActionOptionDialogBase::performCancel();
}

// The values are stored first and the dialog is then left as if cancelled, so the caller sees a
// cancel while the settings are kept for the next time.
void ODConvertAndModifyCatalogHTMLDialog::storeAndCancel() {
  setGlobalsFromValues();  // which also keeps the colours apart
  cancelClick();
}

// Writes all shown values to the parameter record and the user defaults. The raw values go in
// first and are corrected together at the end, so a new control has to be stored before the last
// two calls. A missing record or defaults store skips its own part only.
void ODConvertAndModifyCatalogHTMLDialog::setGlobalsFromValues() {
  for (NumberField& n : numbers_) {
    // Runs the field's callback, which updates n.value just before the next line stores it.
    // Without this, a number typed and confirmed with a button that takes no focus could be lost.
    if (n.field) emit n.field->editingFinished();  // a value typed but not yet left
    ODDialogState::setRecordValue(n.key, PropertyValue(n.value));
  }
  for (Switch& s : switches_)
    if (s.box) ODDialogState::setRecordValue(s.key, PropertyValue(std::int64_t(s.box->isChecked() ? 1 : 0)));
  ODUserDefaultsStore* d = ODBContextManager::sharedInstance()->stdUserDefaults();
  if (format_ && d) d->setInteger(chosenFormat_, "ODKatalogFileFormatIndex");
  // Writes the kept 16-bit colours, in the picture catalogue the first four only, since colors_
  // holds no others there.
  if (T_ParameterRec* p = ODBContextManager::sharedInstance()->paramPtr())
    for (const ColorWell& c : colors_) c.row->set(p, c.value);
  if (!picture_) storeHTMLValues();
  // Entry 0 is stored as an empty name and not by its title, which is translated and would change
  // with the language.
  if (batch_ && d)
    d->setObject(PropertyValue(batch_->currentIndex() <= 0 ? std::string() : batch_->currentText().toStdString()),
                 "ODCatalogBatch");
  // An untouched creator keeps its code, also one whose zero bytes its text leaves out.
  if (creator_ && creator_->text() != shownCreator_)
    ODDialogState::setRecordValue(creatorKey(),
                                  PropertyValue(std::int64_t(creatorCodeOfText(creator_->text().toStdString()))));
  // A blank file name is not stored; the previous one stays and shows again the next time.
  if (name_ && d && !name_->text().trimmed().isEmpty())
    d->setObject(PropertyValue(name_->text().trimmed().toStdString()), "ODKatalogDestFormatNameStr");
  if (font_ && d && !font_->currentText().isEmpty())
    d->setObject(PropertyValue(font_->currentText().toStdString()), "ODCatalogFontName");
  // The pop-up exists only in the picture catalogue, so the HTML dialog leaves the record's depth
  // as it is.
  if (depth_)
    ODDialogState::setRecordValue("katalogColorDepth", PropertyValue(std::int64_t(depth_->currentData().toLongLong())));
  // The fields' limits do not cover everything written above, so the record as a whole is clamped
  // once more. The colours are separated last, on the final values.
  clampCatalogSettings(ODBContextManager::sharedInstance(), picture_);
  separateCatalogColors(ODBContextManager::sharedInstance());
}

// Reads a settings file into the globals and then shows them. The globals have changed as soon as
// the load succeeds, before the dialog is confirmed, and entries not yet stored are replaced by
// the file's. If the load fails, the controls keep what they show.
bool ODConvertAndModifyCatalogHTMLDialog::loadSettings(const std::string& path) {
  FSRef ref{};
  // An unreadable file is told by the load itself.
  FSRefFromPOSIXPathUnchecked(path, &ref);
  if (!loadCatalogSettingsFile(ODBContextManager::sharedInstance(), &ref)) return false;
  // Values from a file are held in this dialog's ranges before anything uses them.
  clampCatalogSettings(ODBContextManager::sharedInstance(), picture_);
  // Has to follow the clamping, so that the controls show the values that now apply and not those
  // of the file.
  setValuesFromGlobals();
  return true;
}

// The file is written from the globals and not from the controls, so the shown values are stored
// first. Saving a file therefore also changes the current settings, just as storing the dialog
// does.
void ODConvertAndModifyCatalogHTMLDialog::saveSettings(const std::string& path) {
  setGlobalsFromValues();
  FSRef ref{};
  // The file to be written need not exist yet, so its reference is made without the check that
  // takeCreatorFromApplication relies on.
  FSRefFromPOSIXPathUnchecked(path, &ref);
  saveCatalogSettingsFile(ODBContextManager::sharedInstance(), &ref);
}

}  // namespace od
