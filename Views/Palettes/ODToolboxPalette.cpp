/*
 * Builds the toolbox window and ties its controls to one document at a time. The tool grid comes
 * from a property list read once per process; tools, colours, line width and paint mode chosen
 * here are written to the bound document, while the selection format goes to the preferences. The
 * document's change notifications come back through one follow step, which reloads the controls.
 * During that reload updating_ is raised, so that a control changed by the program does not write
 * its value back. The document is held weakly and looked up anew at each use, and unbinding has to
 * come before another one is bound.
 */
#include "Views/Palettes/ODToolboxPalette.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/Kit/ODColorSwitcherView.h"
#include "Views/Kit/ODKitSupport.h"
#include "Views/Kit/ODToolsPanel.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Views/Palettes/ODIndexColorPalettePopup.h"
#include "Views/Palettes/ODShapeToolSettingsPopup.h"
#include "Views/Palettes/ODBrushPalette.h"
#include "Views/Palettes/ODCrossHairToolSettingsPopup.h"
#include "Views/Palettes/ODSoftBrushPalette.h"
#include "Views/Palettes/ODTextToolSettingsPopup.h"
#include "Views/Palettes/ODToolSettingsPopups.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

// 11 rows of 2 give 22 places; table entries beyond the 22nd get no cell.
constexpr int kToolRows = 11, kToolColumns = 2;
constexpr int kToolboxMargin = 6;
// The pattern icon is 4 points smaller than its well, 24 points, and is drawn with 48 pixels for
// double resolution.
constexpr int kPatternWell = 28, kPopUpHeight = 18;
// The paint modes the mode button offers, by their blend mode numbers.
constexpr const char* kPaintModeTitles[] = {"Normal",     "Multiply",   "Screen",     "Overlay",
                                            "Darken",     "Lighten",    "Color Dodge", "Color Burn",
                                            "Soft Light", "Hard Light", "Difference", "Exclusion",
                                            "Hue",        "Saturation", "Color",      "Luminosity"};
// The selection formats of the selection-mode button (the edit item last).
constexpr int kSelectionFormatKinds[] = {1, 3, 5, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 20, 21, 22, 23};

// Looked up at each call and null without a shared context, so callers test the result before use.
ODUserDefaultsBridge* toolboxPreferences() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->userDefaults() : nullptr;
}
// The tools table is a small resource; anything larger is not ours.
constexpr std::size_t kMaxTableBytes = 1 << 20;
// Tool numbers of the table: the tools and the white point's second entry.
bool isTableToolNumber(std::int64_t tag) { return (tag >= 0 && tag <= 34) || tag == 127; }

// Null both for a missing key and for a value that is not a string. The callers copy the text at
// once, so the pointer is not kept longer than the dictionary.
const std::string* stringFor(const ODOrderedDictionary& d, const char* key) {
  const PropertyValue* v = d.objectForKey(key);
  return v ? v->asString() : nullptr;
}

// Reads one entry and, at depth 0 alone, the sub-tools of a group. At depth 1 a "cells" array is
// ignored, so groups cannot nest and the recursion is bounded whatever the table holds. A bad
// sub-tool is dropped by itself and its group lives on with the others.
std::optional<ODToolEntry> entryFrom(const PropertyValue& value, std::vector<std::string>* problems, int depth) {
  // Notes the reason, if the caller wants reasons, and gives the empty result, so that a rejection
  // is a single return statement.
  const auto fail = [problems](const std::string& why) -> std::optional<ODToolEntry> {
    if (problems) problems->push_back(why);
    return std::nullopt;
  };
  const ODOrderedDictionary* d = value.asDictionary();
  if (!d) return fail("an entry that is not a dictionary");
  const PropertyValue* tag = d->objectForKey("tag");
  const std::int64_t* number = tag ? tag->asInteger() : nullptr;
  // The range is tested on the 64-bit number before it is narrowed to int: 34 and 127 pass, 35 and
  // −1 do not.
  if (!number || !isTableToolNumber(*number)) return fail("an entry without a tool number");
  ODToolEntry entry;
  entry.tag = int(*number);
  if (const std::string* s = stringFor(*d, "hotKey")) entry.hotKey = *s;
  const PropertyValue* cells = d->objectForKey("cells");
  const PropertyValue::Array* sub = cells ? cells->asArray() : nullptr;
  // An empty "cells" array does not make a group; such an entry is read on as a single tool and
  // needs an image.
  if (sub && !sub->empty() && depth == 0) {
    for (const PropertyValue& v : *sub)
      if (auto e = entryFrom(v, problems, depth + 1)) entry.cells.push_back(std::move(*e));
    // When all the sub-tools were rejected the group goes too, and its reason follows theirs in
    // the list.
    if (entry.cells.empty()) return fail("a group of tool " + std::to_string(entry.tag) + " without sub-tools");
    // A group returns here without its image being read; it carries its number, its hot key and
    // its sub-tools.
    return entry;
  }
  const std::string* image = stringFor(*d, "image");
  if (!image || image->empty()) return fail("tool " + std::to_string(entry.tag) + " without an image");
  entry.image = *image;
  // The alternate image is optional, unlike the main one: without it the field stays empty and the
  // entry is still accepted.
  if (const std::string* s = stringFor(*d, "alternateImage")) entry.alternateImage = *s;
  return entry;
}

// The colour chooser is shared by the application; the toolbox that opened it last is
// the one it answers.
QPointer<ODToolboxPalette>& colorPanelOwner() {
  // A QPointer turns null when its toolbox is destroyed, so a comparison with a live toolbox never
  // meets a stale address.
  static QPointer<ODToolboxPalette> owner;
  return owner;
}

QColor qColor(RGBColor c) { return QColor::fromRgb(c.red >> 8, c.green >> 8, c.blue >> 8); }
// RGBColor has 16 bits a channel. Multiplying by 257 spreads 0 to 255 over 0 to 65535, and the
// shift in qColor takes it back exactly: 128 becomes 32896, and 32896 >> 8 is 128. In the other
// direction the low byte is lost: 0x1234 comes back as 0x1212.
RGBColor rgbColor(const QColor& c) {
  return RGBColor{UInt16(c.red() * 257), UInt16(c.green() * 257), UInt16(c.blue() * 257)};
}

}  // namespace

// Keeps the usable entries in table order. The position in the result later decides the place in
// the grid, so an entry left out moves those after it up by one place.
std::vector<ODToolEntry> toolEntriesFromPropertyList(const PropertyValue& table, std::vector<std::string>* problems) {
  std::vector<ODToolEntry> entries;
  const ODOrderedDictionary* root = table.asDictionary();
  const PropertyValue* cells = root ? root->objectForKey("cells") : nullptr;
  const PropertyValue::Array* array = cells ? cells->asArray() : nullptr;
  // A table without the array yields an empty list and a note, not a failure of its own.
  if (!array) {
    if (problems) problems->push_back("no array of cells");
    return entries;
  }
  for (const PropertyValue& v : *array)
    if (auto e = entryFrom(v, problems, 0)) entries.push_back(std::move(*e));
  return entries;
}

// The static is filled at the first call and kept until the process ends, a failure included, so a
// file that appears later is not noticed. No value means the file could not be found, read or
// parsed or was too large; an empty list means it was parsed but held no usable entry.
const std::optional<std::vector<ODToolEntry>>& ODToolboxPalette::dictionaryForToolsMatrix() {
  static const std::optional<std::vector<ODToolEntry>> table = []() -> std::optional<std::vector<ODToolEntry>> {
    FSRef folder;
    if (getResourcesFolderFSRef(&folder) != noErr) return std::nullopt;
    const std::string path = POSIXPathOfFSRef(&folder) + "/ToolsTable.plist";
    UserFileInput in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    char buffer[8192];
    // The last read usually comes up short and fails the stream, yet its bytes count, so they are
    // appended before the stream is tested again. The size test ends the loop once the limit is
    // passed, at most one 8192-byte piece beyond it.
    while (in && bytes.size() <= kMaxTableBytes) {
      in.read(buffer, sizeof buffer);
      bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    // Exactly 1048576 bytes still pass; one more rejects the whole file rather than parsing a
    // truncated one.
    if (bytes.size() > kMaxTableBytes) return std::nullopt;
    const auto plist = propertyListFromData(bytes);
    if (!plist) return std::nullopt;
    std::vector<std::string> problems;
    auto entries = toolEntriesFromPropertyList(*plist, &problems);
    // Rejected entries are reported but do not spoil the table; the others are still used.
    for (const std::string& p : problems) std::fprintf(stderr, "[OD] tools table: %s left out\n", p.c_str());
    return entries;
  }();
  return table;
}

// Collects the keys of single tools and, by recursion, of sub-tools. A group's own hot key is not
// used. When two tools share a key, the later one in table order wins.
std::map<std::string, int> ODToolboxPalette::hotKeysForToolsFromDictionary(const std::vector<ODToolEntry>& entries) {
  std::map<std::string, int> keys;
  for (const ODToolEntry& e : entries) {
    if (!e.cells.empty()) {
      for (const auto& [key, tool] : hotKeysForToolsFromDictionary(e.cells)) keys[key] = tool;
    } else if (!e.hotKey.empty()) {
      std::string key = e.hotKey;
      // Keys are stored in capitals, so "b" and "B" in the table are the same key. The parameter
      // is unsigned char because toupper is undefined for negative values other than EOF.
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::toupper(c)); });
      keys[key] = e.tag;
    }
  }
  return keys;
}

// Built once from the cached table; without a table the map is empty and no key selects a tool.
const std::map<std::string, int>& ODToolboxPalette::hotKeysForTools() {
  static const std::map<std::string, int> keys = [] {
    const auto& table = dictionaryForToolsMatrix();
    return table ? hotKeysForToolsFromDictionary(*table) : std::map<std::string, int>{};
  }();
  return keys;
}

// The grid and the colour switcher are made first because their sizes decide the window's fixed
// size. The pop-up buttons follow below them, and the callbacks are connected last.
ODToolboxPalette::ODToolboxPalette() : ODPalette(kClassName) {
  setObjectName(QString::fromLatin1(kClassName));
  setWindowTitle(tr("Toolbox"));
  // The toolbox draws its own title strip, by which it is dragged.
  setWindowFlag(Qt::FramelessWindowHint, true);
  setAttribute(Qt::WA_TranslucentBackground);
  content_ = new ODToolsContentView(this);
  const int title = int(ODToolsPanel::titleHeight());
  toolsMatrix_ = new ODToolMatrix(kToolRows, kToolColumns, content_);
  colorSwitcherView_ = new ODColorSwitcherView(content_);
  const int width = std::max(toolsMatrix_->width(), colorSwitcherView_->width()) + 2 * kToolboxMargin;
  // The height buildPopUpButtons needs: 28 + 3 × (18 + 3) + 6 = 97 points, the 6 being the lower
  // margin. A control added there needs its height and gap added here, or it falls outside the
  // fixed window.
  const int controls = kPatternWell + 3 * (kPopUpHeight + 3) + kToolboxMargin;
  const int height =
      title + 4 + toolsMatrix_->height() + kToolboxMargin + colorSwitcherView_->height() + kToolboxMargin + controls;
  setFixedSize(width, height);
  content_->setGeometry(0, 0, width, height);
  toolsMatrix_->move((width - toolsMatrix_->width()) / 2, title + 4);
  // QRect::bottom() is the last row inside the rectangle (top + height − 1), so the 1 leads to the
  // first row below it.
  colorSwitcherView_->move((width - colorSwitcherView_->width()) / 2, toolsMatrix_->geometry().bottom() + 1 + kToolboxMargin);
  buildPopUpButtons(colorSwitcherView_->geometry().bottom() + 1 + kToolboxMargin);

  const ODKitImage& closeImage = kitImageNamed("Close_Normal");
  // Without the picture no close button is made.
  if (!closeImage.isNull()) {
    closeButton_ = new QPushButton(content_);
    closeButton_->setFlat(true);
    closeButton_->setFocusPolicy(Qt::NoFocus);
    closeButton_->setStyleSheet(QStringLiteral("border: none; padding: 0px;"));
    closeButton_->setAccessibleName(tr("Close"));
    // The double-size picture is preferred; its pixel ratio of 2 keeps the button at the same size
    // in points.
    QPixmap pixmap = QPixmap::fromImage(closeImage.scale2.isNull() ? closeImage.scale1 : closeImage.scale2);
    if (!closeImage.scale2.isNull()) pixmap.setDevicePixelRatio(2);
    closeButton_->setIcon(QIcon(pixmap));
    closeButton_->setIconSize(closeImage.size.toSize());
    const CGRect f = ODToolsPanel::closeButtonFrame(height, CGSizeMake(closeImage.size.width(), closeImage.size.height()));
    closeButton_->setGeometry(kitQtRect(f, height).toRect());
    connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
  }

  // Without a table the grid stays without cells and the rest of the toolbox is still set up.
  if (const auto& table = dictionaryForToolsMatrix()) fillToolMatrixFromDictionary(*table);
  // −1 is not a tool number the table accepts, so without a document no entry from the table
  // matches.
  toolsMatrix_->boundTag = [this] {
    auto data = documentData();
    return data ? int(data->currentTool()) : -1;
  };
  // Drops the write while updating_ is raised, for then the tag comes from the document itself.
  toolsMatrix_->tagWritten = [this](int tag) {
    auto data = documentData();
    if (!data || updating_) return;
    // The white point's second entry picks tool 27 measuring the grey point.
    if (tag == 127) {
      data->setCurrentTool(27);
      return;
    }
    data->setCurrentTool(std::int32_t(tag));
  };
  toolsMatrix_->doubleAction = [this](int row, int column) { showPopupSettings(row, column); };
  colorSwitcherView_->showColorPanel = [this](const QColor& colour, CGRect swatch) {
    showColorPanelForView(colour, swatch);
  };
  // With several toolboxes, just the one that opened the chooser last answers yes.
  colorSwitcherView_->colorPanelServesDelegate = [this] { return colorPanelOwner() == this; };
  colorSwitcherView_->refreshColorPanel = [this](const QColor& c) {
    // The chooser is looked up among this toolbox's own children and left alone while hidden; one
    // never opened is not created here.
    if (auto* d = findChild<QColorDialog*>(QStringLiteral("ODColorPanel")); d && d->isVisible()) d->setCurrentColor(c);
  };
  connect(colorSwitcherView_, &ODColorSwitcherView::primaryColorChanged, this, [this](const QColor& c) {
    // The follow step sets the swatches too; without the updating_ test a colour read from the
    // document would be rounded to 8 bits and written back.
    if (auto data = documentData(); data && !updating_) data->setToolForeColor(rgbColor(c));
  });
  connect(colorSwitcherView_, &ODColorSwitcherView::secondaryColorChanged, this, [this](const QColor& c) {
    if (auto data = documentData(); data && !updating_) data->setToolBackColor(rgbColor(c));
  });
}

// Takes off the observers of both sources. The preferences are looked up again and may be gone by
// now, in which case there is nothing to deregister from.
ODToolboxPalette::~ODToolboxPalette() {
  unbindDocumentData();
  if (ODUserDefaultsBridge* prefs = toolboxPreferences(); prefs && preferencesToken_) prefs->removeObserver(preferencesToken_);
}

// Stacks the controls downward from top: the pattern well, then three buttons with gaps of 3
// points. Their order and sizes match the height reserved in the constructor.
void ODToolboxPalette::buildPopUpButtons(int top) {
  const int inner = width() - 2 * kToolboxMargin;
  patternButton_ = new QToolButton(content_);
  patternButton_->setObjectName(QStringLiteral("ODToolboxPatternButton"));
  patternButton_->setAccessibleName(tr("Pattern"));
  patternButton_->setToolTip(tr("Fill pattern"));
  patternButton_->setAutoRaise(true);
  patternButton_->setFocusPolicy(Qt::NoFocus);
  patternButton_->setGeometry((width() - kPatternWell) / 2, top, kPatternWell, kPatternWell);
  patternButton_->setIconSize(QSize(kPatternWell - 4, kPatternWell - 4));
  connect(patternButton_, &QToolButton::clicked, this, [this] { showPattern(); });
  int y = top + kPatternWell + 3;

  popUpLine_ = new ODPopUpLineCell(content_);
  popUpLine_->setAccessibleName(tr("Line width"));
  // The width is stored as the item's data, which is what the handler writes and refreshControls
  // searches for; the index is one less than the width.
  for (int w = 1; w <= 8; ++w) popUpLine_->addItem(tr("%1 pt").arg(w), w);
  popUpLine_->setGeometry(kToolboxMargin, y, inner, kPopUpHeight);
  // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so showing the
  // document's value does not come back as a choice.
  connect(popUpLine_, &QComboBox::activated, this, [this](int index) {
    if (auto data = documentData(); data && !updating_) data->setToolSize(popUpLine_->itemData(index).toLongLong());
  });
  y += kPopUpHeight + 3;

  popUpMode_ = new ODPopUpModeCell(content_);
  popUpMode_->setAccessibleName(tr("Paint mode"));
  // The place in the title list is the number stored in the document: "Normal" is 0, "Screen" is
  // 2. Reordering the titles would change the meaning of stored modes.
  for (int mode = 0; mode < int(std::size(kPaintModeTitles)); ++mode) popUpMode_->addItem(tr(kPaintModeTitles[mode]), mode);
  popUpMode_->setGeometry(kToolboxMargin, y, inner, kPopUpHeight);
  connect(popUpMode_, &QComboBox::activated, this, [this](int index) {
    if (auto data = documentData(); data && !updating_)
      data->setToolPaintMode(std::int32_t(popUpMode_->itemData(index).toInt()));
  });
  y += kPopUpHeight + 3;

  popUpSelectionMode_ = new ODPopUpSelectionModeCell(content_);
  popUpSelectionMode_->setAccessibleName(tr("Selection format"));
  for (int kind : kSelectionFormatKinds)
    popUpSelectionMode_->addItem(ODPopUpSelectionModeCell::titleForTag(kind), kind);
  // The separator takes an index of its own: after the 18 formats it is 18 and the edit item 19.
  // The handler therefore reads the kind from the item's data and not from its index.
  popUpSelectionMode_->insertSeparator(popUpSelectionMode_->count());
  popUpSelectionMode_->addItem(tr("Edit User-defined…"), kEditAspectRatiosFormatKind);
  popUpSelectionMode_->setGeometry(kToolboxMargin, y, inner, kPopUpHeight);
  connect(popUpSelectionMode_, &QComboBox::activated, this,
          [this](int index) { setSelectionFormatKind(popUpSelectionMode_->itemData(index).toLongLong()); });

  // The observer below reports later changes only, so the ratio titles are filled in once by hand.
  updateSelectionMenu();
  if (ODUserDefaultsBridge* prefs = toolboxPreferences()) {
    QPointer<ODToolboxPalette> self = this;
    // The callback holds a QPointer, so a call that comes after the toolbox is gone does nothing.
    // It waits for didChange, when the new ratios can be read.
    preferencesToken_ = prefs->addObserver("userDefinedAspectRation", [self](const std::string&, KeyValueChange change) {
      if (self && change == KeyValueChange::didChange) self->updateSelectionMenu();
    });
  }
  // Puts the buttons into their state without a document, since none is bound while the
  // constructor runs.
  refreshControls();
}

void ODToolboxPalette::updateSelectionMenu() {
  ODUserDefaultsBridge* prefs = toolboxPreferences();
  // The four ratios have the kinds 20 to 23, so ratio 2 is the item with data 22. Without
  // preferences width and height stay 0 and the titles are made from zeros.
  for (int i = 0; i < 4; ++i) {
    const int item = popUpSelectionMode_->findData(20 + i);
    if (item < 0) continue;
    double w = 0, h = 0;
    if (prefs) prefs->userDefinedAspectRationForIndex(i, &w, &h);
    popUpSelectionMode_->setItemText(item, QString::fromStdString(userDefinedFormatTitle(w, h)));
  }
  popUpSelectionMode_->update();
}

// Without preferences the answer is kind 1, the first item of the button.
std::int64_t ODToolboxPalette::selectionFormatKind() const {
  ODUserDefaultsBridge* prefs = toolboxPreferences();
  return prefs ? prefs->integerForKey("selectionFormatKind") : 1;
}

// Stores an ordinary kind and then reloads the button from the preferences, so the button shows
// what was stored and not merely what was clicked.
void ODToolboxPalette::setSelectionFormatKind(std::int64_t kind) {
  if (kind != kEditAspectRatiosFormatKind) {
    if (ODUserDefaultsBridge* prefs = toolboxPreferences()) prefs->setValueForKey(PropertyValue(kind), "selectionFormatKind");
    refreshControls();
    return;
  }
  // The edit item is never stored: the button falls back to the stored kind once this
  // pass is over, and the ratios open beside it.
  QPointer<ODToolboxPalette> self = this;
  QTimer::singleShot(0, this, [self] {
    if (self) self->refreshControls();
  });
  ODUserDefinedAspectRatiosPopup::userDefinedAspectRatiosPopup()->showNearRect(screenRectOf(popUpSelectionMode_), false);
}

// The result counts y upward with its origin at the bottom left, so the control's height is added
// to Qt's downward y before the point is converted.
CGRect ODToolboxPalette::screenRectOf(const QWidget* control) const {
  const QPoint topLeft = control->mapToGlobal(QPoint(0, 0));
  const CGPoint bottomLeft = screenPointFromGlobal(QPointF(topLeft.x(), topLeft.y() + control->height()));
  return CGRectMake(bottomLeft.x, bottomLeft.y, control->width(), control->height());
}

// Draws the current pattern in the document's two tool colours; without a document the image is
// null and refreshControls clears the icon.
QImage ODToolboxPalette::patternButtonImage() const {
  auto data = documentData();
  if (!data) return {};
  const ODColorRef fore = colorFromRGBColor(data->toolForeColor()), back = colorFromRGBColor(data->toolBackColor());
  // The document numbers patterns from 1 and the image function from 0, so number 1 asks for image
  // 0. If no image comes back, the field is filled grey.
  const QImage pattern = imageForPatternAtIndex(long(data->toolPatternIndex() - 1), *fore, *back);
  QImage image(2 * (kPatternWell - 4), 2 * (kPatternWell - 4), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // One pattern pixel covers one device pixel at twice the resolution.
  p.fillRect(image.rect().adjusted(4, 4, -4, -4), pattern.isNull() ? QBrush(Qt::gray) : QBrush(pattern));
  // The frame's 2-pixel pen is centred 3 pixels from the edge and covers pixels 2 and 3, just
  // outside the pattern, which begins at 4.
  p.setPen(QPen(Qt::black, 2));
  p.drawRect(QRectF(image.rect()).adjusted(3, 3, -3, -3));
  // Painting ends before the image is altered and returned, as a painter must not stay active on
  // it.
  p.end();
  image.setDevicePixelRatio(2);
  return image;
}

// The pop-up gets the current document before it is shown, at each opening, because the toolbox
// may have changed documents since the last one.
void ODToolboxPalette::showPattern() {
  auto data = documentData();
  if (!data) return;
  ODPatternSettingsPopup* popup = ODPatternSettingsPopup::patternSettingsPopup();
  popup->setDocumentData(data);
  popup->showNearRect(screenRectOf(patternButton_), false);
}

// Loads the buttons from the document and the preferences. It leaves updating_ false whatever it
// was before, so a caller that raised the flag cannot count on it after this call.
void ODToolboxPalette::refreshControls() {
  auto data = documentData();
  updating_ = true;
  const QImage image = patternButtonImage();
  patternButton_->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
  const QString noPicture = tr("Open a picture first");
  // The three controls that write to the document are validated against it. The selection format
  // button is not, because its value lives in the preferences and can be chosen without a picture.
  validateWithReason(patternButton_, bool(data), noPicture);
  validateWithReason(popUpLine_, bool(data), noPicture);
  validateWithReason(popUpMode_, bool(data), noPicture);
  if (data) {
    // Sizes beyond the button's range show as the nearest item: size 12 selects "8 pt" while the
    // document keeps 12.
    const int line = popUpLine_->findData(std::clamp<qlonglong>(data->toolSize(), 1, 8));
    if (line >= 0) popUpLine_->setCurrentIndex(line);
    // A mode that is not in the list leaves the button on its former item.
    const int mode = popUpMode_->findData(int(data->toolPaintMode()));
    if (mode >= 0) popUpMode_->setCurrentIndex(mode);
  }
  const int kind = popUpSelectionMode_->findData(qlonglong(selectionFormatKind()));
  // A stored kind without an item, such as 2, shows the first item; the stored value is not
  // changed.
  popUpSelectionMode_->setCurrentIndex(kind >= 0 ? kind : 0);
  updating_ = false;
  for (QWidget* w : {static_cast<QWidget*>(popUpLine_), static_cast<QWidget*>(popUpMode_),
                     static_cast<QWidget*>(popUpSelectionMode_)})
    w->update();
}

// Moves the toolbox so that its top-left corner follows the requested point, if the user default
// asks for it.
void ODToolboxPalette::setToolboxTopLeft(CGPoint p) {
  if (!UserDefaults::standardUserDefaults().boolForKey("ODToolboxFollowMainWindow")) return;
  // Where the window system places windows itself (Wayland) the move is its own.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return;
  CGRect u = CGRectZero;
  for (const QScreen* screen : QGuiApplication::screens())
    u = CGRectUnion(u, kitViewRect(QRectF(screen->availableGeometry()), primary->geometry().height()));
  const CGRect frame = windowFrame();
  const CGPoint topLeft = toolboxTopLeftForPoint(p, frame.size.width, u);
  // A window frame starts at its bottom-left corner with y upward, so the height comes off the
  // top: a top at 800 and a height of 500 give an origin at 300.
  setWindowFrame(CGRectMake(topLeft.x, topLeft.y - frame.size.height, frame.size.width, frame.size.height));
}

// Fills the grid row by row: with two columns, entry 5 goes to row 2, column 1. Entries beyond the
// last place are skipped, and places without an entry get no cell.
void ODToolboxPalette::fillToolMatrixFromDictionary(const std::vector<ODToolEntry>& entries) {
  const std::size_t places = std::size_t(toolsMatrix_->numberOfRows() * toolsMatrix_->numberOfColumns());
  for (std::size_t i = 0; i < entries.size() && i < places; ++i)
    toolsMatrix_->putCell(ODToolCell::cellWithEntry(entries[i]), int(i) / toolsMatrix_->numberOfColumns(),
                          int(i) % toolsMatrix_->numberOfColumns());
}

void ODToolboxPalette::setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  // Setting the same document again changes nothing, so its observers are not registered twice.
  if (data == documentData() && (data || documentData_.expired())) return;
  // Must come before the assignment, because unbinding reaches the old document through
  // documentData_.
  unbindDocumentData();
  documentData_ = data;
  if (data) bindDocumentData(data);
  else refreshControls();
}

// Registers one shared follow step for six keys, so a change of one of them reloads the whole
// toolbox. The step holds the document weakly; a strong pointer stored among the document's own
// observers would keep it alive.
void ODToolboxPalette::bindDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  const std::weak_ptr<ODImageDocumentDataBridge> weak = data;
  QPointer<ODToolboxPalette> self = this;
  const auto follow = [self, weak] {
    auto d = weak.lock();
    if (!self || !d) return;
    // Raised around the setters, so that the swatches' change signals are not taken for the user's
    // choice.
    self->updating_ = true;
    const int tool = int(d->currentTool());
    // The grey-point entry shows while tool 27 measures the grey point.
    self->toolsMatrix_->setTag(tool);
    self->colorSwitcherView_->setPrimaryColor(qColor(d->toolForeColor()));
    self->colorSwitcherView_->setSecondaryColor(qColor(d->toolBackColor()));
    self->updating_ = false;
    self->refreshControls();
  };
  for (const char* key : {"currentTool", "toolForeColor", "toolBackColor", "toolPatternIndex", "toolSize", "toolPaintMode"})
    tokens_.push_back(data->addObserver(key, [follow](const std::string&, KeyValueChange change) {
      if (change == KeyValueChange::didChange) follow();
    }));
  // Observers tell of later changes only, so the present values are loaded here.
  follow();
}

// If the document is already gone there is nothing to deregister from, but the tokens are still
// cleared so that they are not used on the next document.
void ODToolboxPalette::unbindDocumentData() {
  if (auto data = documentData())
    for (auto token : tokens_) data->removeObserver(token);
  tokens_.clear();
}

namespace {
// A static inside a function exists from its first use, so a runner can be set whatever the order
// in which static objects start up. Until one is set, a double click that needs it does nothing.
ODToolboxPalette::SelectionOptionsRunner& selectionOptionsRunner() {
  static ODToolboxPalette::SelectionOptionsRunner runner;
  return runner;
}
}  // namespace

// The runner is shared by the toolboxes of the process, and a second call replaces the first.
void ODToolboxPalette::setSelectionOptionsRunner(SelectionOptionsRunner runner) {
  selectionOptionsRunner() = std::move(runner);
}

namespace {
// A store of its own, though the type is the same: setting this runner leaves the one for the
// selection options as it was.
ODToolboxPalette::SelectionOptionsRunner& transparencySettingsRunner() {
  static ODToolboxPalette::SelectionOptionsRunner runner;
  return runner;
}
}  // namespace

void ODToolboxPalette::setTransparencySettingsRunner(SelectionOptionsRunner runner) {
  transparencySettingsRunner() = std::move(runner);
}

namespace {
ODToolboxPalette::SelectionOptionsRunner& slicePaletteRunner() {
  static ODToolboxPalette::SelectionOptionsRunner runner;
  return runner;
}
}  // namespace

void ODToolboxPalette::setSlicePaletteRunner(SelectionOptionsRunner runner) { slicePaletteRunner() = std::move(runner); }

// The document's current tool decides what opens; row and column only say where a pop-up is
// placed. Dialogs and palettes return early, and the pop-ups go on to the switch. Without a
// document tool 0 is looked up.
void ODToolboxPalette::showPopupSettings(int row, int column) {
  auto data = documentData();
  const int tool = data ? int(data->currentTool()) : 0;
  const ODToolSettingsChoice choice = toolSettingsForTool(tool);
  using K = ODToolSettingsKind;
  if (choice.kind == K::none) return;
  if (choice.kind == K::selectionOptions) {
    // Needs both a document and a runner, and returns even if one is missing, so no pop-up opens
    // in the dialog's place.
    if (data && selectionOptionsRunner()) selectionOptionsRunner()(data);
    return;
  }
  if (choice.kind == K::transparency) {
    if (data && transparencySettingsRunner()) transparencySettingsRunner()(data);
    return;
  }
  if (choice.kind == K::slicePalette) {
    if (data && slicePaletteRunner()) slicePaletteRunner()(data);
    return;
  }
  if (choice.kind == K::softBrushPalette || choice.kind == K::retouchBrushPalette) {
    // The brush palettes take the tool number and not a place, so they return before the cell's
    // rectangle is worked out.
    ODBrushPalette::showBrushPaletteForTool(tool);
    return;
  }
  // The cell's rectangle on the screen (y upward); a left-column tool opens to the left.
  const QPoint topLeft =
      toolsMatrix_->mapToGlobal(QPoint(int(column * ODToolMatrix::kCellSize), int(row * ODToolMatrix::kCellSize)));
  const CGPoint bottomLeft = screenPointFromGlobal(QPointF(topLeft.x(), topLeft.y() + ODToolMatrix::kCellSize));
  const CGRect cell = CGRectMake(bottomLeft.x, bottomLeft.y, ODToolMatrix::kCellSize, ODToolMatrix::kCellSize);
  // Stays null for kinds without a pop-up, which the test before showNearRect catches.
  ODToolSettingsPopup* popup = nullptr;
  switch (choice.kind) {
    case K::pen: popup = ODPenToolSettingsPopup::penToolSettingsPopup(); break;
    case K::magicPen: popup = ODMagicPenToolPopupSettings::magicPenToolPopup(); break;
    case K::eraser: popup = ODEraserToolSettingsPopup::eraserToolPopup(); break;
    case K::eyedropper: popup = ODEyedropperToolSettingsPopup::eyedropperToolPopup(); break;
    case K::fill: popup = ODFillToolSettingsPopup::fillToolSettingsPopup(); break;
    case K::smudge: popup = ODSmudgeToolSettingsPopup::smudgeToolPopup(); break;
    case K::crossHair: popup = ODCrossHairToolSettingsPopup::crossHairToolSettingsPopup(); break;
    case K::text: {
      ODTextToolSettingsPopup* text = ODTextToolSettingsPopup::textToolSettingsPopup();
      text->setDocumentData(data);
      popup = text;
      break;
    }
    case K::whitePoint: {
      ODWhitePointToolSettingsPopup* whitePoint = ODWhitePointToolSettingsPopup::whitePointToolSettingsPopup();
      whitePoint->setDocumentData(data);
      popup = whitePoint;
      break;
    }
    case K::line: {
      ODLineToolSettingsPopup* line = ODLineToolSettingsPopup::lineToolSettingsPopup();
      line->setDocumentData(data);
      popup = line;
      break;
    }
    case K::stamp: {
      ODStampToolSettingsPopup* stamp = ODStampToolSettingsPopup::stampToolSettingsPopup();
      stamp->setDocumentData(data);
      popup = stamp;
      break;
    }
    case K::shape: {
      ODShapeToolSettingsPopup* shape = ODShapeToolSettingsPopup::shapeToolSettingsPopup();
      shape->setDocumentData(data);
      // Set at each opening, for filled and unfilled shapes use the same pop-up class and the last
      // setting need not fit this tool.
      shape->setEnableFillAttributes(choice.enableFillAttributes);
      popup = shape;
      break;
    }
    case K::ellipseSelection: {
      ODEllipseSelectionToolSettingsPopup* ellipse = ODEllipseSelectionToolSettingsPopup::ellipseSelectionToolSettingsPopup();
      ellipse->setDocumentData(data);
      popup = ellipse;
      break;
    }
    // These kinds returned above. They are listed instead of a default so that a compiler can warn
    // when a new kind is added without a case.
    case K::none:
    case K::selectionOptions:
    case K::transparency:
    case K::slicePalette:
    case K::softBrushPalette:
    case K::retouchBrushPalette: break;
  }
  if (popup) popup->showNearRect(cell, column == 0);
}

// The window is shown first and then brought within its screen's visible frame, since moveEvent
// does this only for a visible window.
void ODToolboxPalette::show() {
  showPalette();
  constrainWindowFrameToScreenVisibleFrame();
}

void ODToolboxPalette::moveEvent(QMoveEvent* event) {
  ODPalette::moveEvent(event);
  if (isVisible()) constrainWindowFrameToScreenVisibleFrame();
}

void ODToolboxPalette::constrainWindowFrameToScreenVisibleFrame() {
  // Where the window system places windows itself (Wayland) the move is its own.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  // A widget may have no screen yet, so the primary one stands in. The height used for turning y
  // upward is the primary screen's in either case, to keep the coordinates common to several
  // screens.
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (!screen || !primary) return;
  const CGRect visible = kitViewRect(QRectF(screen->availableGeometry()), primary->geometry().height());
  const CGRect frame = windowFrame();
  const CGRect kept = ODToolsPanel::constrainFrameRect(frame, visible, ODToolsPanel::titleHeight());
  // Setting the frame brings another moveEvent, which comes back here. Moving only when the origin
  // differs lets that second pass end the exchange.
  if (!(kept.origin == frame.origin)) setWindowFrame(kept);
}

// Drops the document with its observers and gives up the colour chooser, so that later colour
// changes no longer reach this toolbox.
void ODToolboxPalette::prepareToTerminate() {
  setDocumentData(nullptr);
  if (colorPanelOwner() == this) colorPanelOwner() = nullptr;
}

// Images of more than 8 bits per pixel, and the case without a document, use the ordinary chooser;
// 8 bits or fewer open the grid of the image's own colours.
void ODToolboxPalette::showColorPanelForView(const QColor& colour, CGRect swatch) {
  auto data = documentData();
  if (!data || data->bitsPerPixel() > 8) return showColorPanelForColor(colour);
  // An indexed image takes its tool colours from its colour table. The swatch's rectangle
  // counts y upward in the switcher.
  const int top = colorSwitcherView_->height() - int(swatch.origin.y + swatch.size.height);
  const QPoint topLeft = colorSwitcherView_->mapToGlobal(QPoint(int(swatch.origin.x), top));
  const CGPoint bottomLeft = screenPointFromGlobal(QPointF(topLeft.x(), topLeft.y() + swatch.size.height));
  ODIndexColorPalettePopup* popup = ODIndexColorPalettePopup::indexColorPalettePopup();
  popup->setDocumentData(data);
  QPointer<ODToolboxPalette> self = this;
  // Set at each opening, so that the choice goes to the toolbox that opened the pop-up. The
  // QPointer covers a toolbox destroyed while the pop-up still holds the callback.
  popup->setDelegate([self](const QColor& chosen) {
    if (self && self->colorSwitcherView_) self->colorSwitcherView_->setCurrentColor(chosen);
  });
  popup->showNearRect(CGRectMake(bottomLeft.x, bottomLeft.y, swatch.size.width, swatch.size.height), false);
}

void ODToolboxPalette::showColorPanelForColor(const QColor& colour) {
  // Ownership is taken before the colour is set below, because the dialog's change signal is
  // heeded only from the owner.
  colorPanelOwner() = this;
  // The dialog is made at the first use and found by its name afterwards. Its signal is connected
  // only on creation; connecting at each opening would deliver each change several times.
  auto* dialog = findChild<QColorDialog*>(QStringLiteral("ODColorPanel"));
  if (!dialog) {
    dialog = new QColorDialog(this);
    dialog->setObjectName(QStringLiteral("ODColorPanel"));
    dialog->setWindowTitle(tr("Colors"));
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    // Without OK and Cancel there is nothing to confirm: each change of the current colour goes to
    // the switcher at once.
    dialog->setOption(QColorDialog::NoButtons, true);
    dialog->setWindowFlag(Qt::Window);
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
      if (colorPanelOwner() == this && colorSwitcherView_) colorSwitcherView_->setCurrentColor(c);
    });
  }
  dialog->setCurrentColor(colour);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace od
