/*
 * Builds the settings form of a batch function whose class name is listed in newFunctionBatchView,
 * and keeps form and controller in step. The constructor runs build(), which picks a branch by
 * class name or dynamic_cast and adds rows through small helpers that also enter the control in a
 * map by key path. Edits reach the controller through ODBatchBindings or through slots connected
 * here. Changes come back through observers whose tokens the view keeps and gives back in its
 * destructor. The controller is held by reference, and the colour and file dialogs sit behind
 * replaceable functions shared by the whole process.
 */
#include "Batch/Views/ODFunctionBatchViews.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Batch/ODAlphaBatchControllers.h"
#include "Batch/ODBatchDescriptions.h"
#include "Batch/ODColorModeBatchControllers.h"
#include "Batch/ODColorTableBatchControllers.h"
#include "Batch/ODFilterBatchControllers.h"
#include "Batch/ODOutputBatchControllers.h"
#include "Batch/ODStereoBatchControllers.h"
#include "Batch/Views/ODBatchBindings.h"
#include "Views/Kit/ODPaletteGridViews.h"

namespace od {
namespace {

// The channels of RGBColor are 16 bits wide, so the 64-bit constructor takes them without scaling;
// 65535 is full opacity. A channel of 32896 (0x8080) reads back as 128 in 8-bit terms.
QColor qColorOf(const RGBColor& c) { return QColor::fromRgba64(c.red, c.green, c.blue, 65535); }

// The one-pixel outline keeps a white or very pale swatch visible on a light button. drawRect with
// a width of 31 and a height of 15 touches the last column and row of the 32 x 16 pixmap, because
// the pen draws one pixel past the given size.
QIcon swatchIcon(const QColor& color) {
  QPixmap pixmap(32, 16);
  pixmap.fill(color);
  QPainter painter(&pixmap);
  painter.setPen(Qt::darkGray);
  painter.drawRect(0, 0, 31, 15);
  return QIcon(pixmap);
}

/// A number formatter for the few fields whose function keeps none of its own.
ODNumberFormatter* ownFormatter(QObject* owner, double minimum, double maximum, std::uint64_t digits) {
  // The formatter is wrapped in a QObject so that Qt's parent and child ownership frees it
  // together with the owner. The pointer returned below points into the holder, so it is valid for
  // as long as the owner lives and must not be deleted by the caller.
  struct Holder : QObject {
    explicit Holder(QObject* parent) : QObject(parent) {}
    ODNumberFormatter formatter{ODNumberFormatter::NumberStyle::none};
  };
  auto* holder = new Holder(owner);
  setDecimalRange(holder->formatter, minimum, maximum, digits);
  return &holder->formatter;
}

}  // namespace

// The function-local static is returned by reference, so an assignment to the result replaces the
// dialog for every view in the process until it is put back. A replacement must return an invalid
// QColor for a cancelled choice, as QColorDialog does, because the colour wells test isValid()
// before they store.
std::function<QColor(const QColor&, QWidget*)>& ODFunctionBatchView::colorChooser() {
  static std::function<QColor(const QColor&, QWidget*)> chooser = [](const QColor& current, QWidget* parent) {
    return QColorDialog::getColor(current, parent);
  };
  return chooser;
}

// This is replaceable in the same way as the colour chooser. An empty string means that the user
// cancelled, and the callers in this class then leave the controller as it was.
std::function<QString(const QString&, QWidget*)>& ODFunctionBatchView::fileChooser() {
  static std::function<QString(const QString&, QWidget*)> chooser = [](const QString& filter, QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
  };
  return chooser;
}

// ---- the colour-table grid

namespace {

// The replace-colour-table function as the grid's data source: its table of 256 entries
// in 16 rows; a click selects nothing in a batch function.
class ColorTableGridSource : public QObject, public ODSwapColorViewDataSource {
 public:
  // The owner becomes the QObject parent and thereby frees the source; build() passes the grid
  // itself, so the source lives as long as the grid that reads from it. The controller is kept by
  // reference and is not owned.
  ColorTableGridSource(ODReplaceColorTableBatchController& controller, QObject* owner)
      : QObject(owner), controller_(controller) {}
  int numberOfElementsInView(ODSwapColorView&) override { return controller_.numberOfElementsInView(); }
  int numberOfRowsInView(ODSwapColorView&) override { return controller_.numberOfRowsInView(); }
  QColor viewObjectAtIndex(ODSwapColorView&, int index) override { return qColorOf(controller_.objectAtIndex(index)); }
  void setSelectedIndexInView(ODSwapColorView&, int index) override { controller_.setSelectedIndexInView(index); }

 private:
  ODReplaceColorTableBatchController& controller_;
};

}  // namespace

// ---- the view

ODFunctionBatchView::ODFunctionBatchView(ODBatchController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      bindings_(new ODBatchBindings(controller, this)),
      form_(new QFormLayout(this)) {
  // The members are initialised before this runs, which matters because build() adds rows to form_
  // and binds controls through bindings_.
  build();
}

// The observers capture raw pointers to child widgets. This body runs before the QWidget base
// deletes the children, so no callback can reach a deleted control. It also calls into the
// controller, which therefore still has to exist at this point.
ODFunctionBatchView::~ODFunctionBatchView() {
  for (ODKeyValueObservable::Token token : tokens_) controller_.removeObserver(token);
}

// The lookup is by the exact string under which a control was registered, which includes the
// ".choose" and ".none" suffixes of a file row and names outside the properties, such as
// "thresholdLevel".
QWidget* ODFunctionBatchView::control(const std::string& keyPath) const {
  auto it = controls_.find(keyPath);
  return it == controls_.end() ? nullptr : it->second;
}

// A null label gives a row with an empty label, and the key path then serves as the accessible
// name so that the control still has one. Registering a second control under the same key path
// replaces the first in the map, though both stay in the form.
void ODFunctionBatchView::add(const char* label, QWidget* control, const std::string& keyPath) {
  form_->addRow(label ? batchViewText(label) : QString(), control);
  control->setObjectName(QString::fromStdString(keyPath));
  control->setAccessibleName(label ? batchViewText(label) : QString::fromStdString(keyPath));
  controls_[keyPath] = control;
}

// The number paired with a title is the value kept as item data, and it need not match what the
// title says: in the depth menu "8 Bit" carries 3. Changing a number here changes which setting
// the title stands for, while changing the order of the items does not.
void ODFunctionBatchView::menu(const char* label, const std::string& keyPath,
                               std::initializer_list<std::pair<const char*, int>> items) {
  auto* box = new QComboBox(this);
  for (const auto& [title, value] : items) box->addItem(batchViewText(title), QVariant::fromValue<qlonglong>(value));
  add(label, box, keyPath);
  bindings_->bindMenu(box, keyPath);
}

// The formatter is passed on as a pointer and stays the property of whoever supplied it: the
// controller, or the holder made by ownFormatter.
void ODFunctionBatchView::field(const char* label, const std::string& keyPath, const ODNumberFormatter* formatter) {
  auto* edit = new QLineEdit(this);
  add(label, edit, keyPath);
  bindings_->bindField(edit, keyPath, formatter);
}

void ODFunctionBatchView::text(const char* label, const std::string& keyPath) {
  auto* edit = new QLineEdit(this);
  add(label, edit, keyPath);
  bindings_->bindTextField(edit, keyPath);
}

// This does not go through add(), because the title belongs to the box itself and the label column
// stays empty. The object name and the map entry are therefore set here.
void ODFunctionBatchView::check(const char* label, const std::string& keyPath) {
  auto* box = new QCheckBox(batchViewText(label), this);
  form_->addRow(QString(), box);
  box->setObjectName(QString::fromStdString(keyPath));
  controls_[keyPath] = box;
  bindings_->bindCheckBox(box, keyPath);
}

// Runs reload once at once, to fill the control, and again after each change of the key path or of
// "properties" as a whole. The second path covers the case where the whole set is announced as
// changed instead of the single entry.
void ODFunctionBatchView::observe(const std::string& keyPath, std::function<void()> reload) {
  // Both observers share one copy of the closure through the shared_ptr, which they keep alive
  // after this method has returned.
  auto shared = std::make_shared<std::function<void()>>(std::move(reload));
  for (const std::string& path : {keyPath, std::string("properties")})
    tokens_.push_back(controller_.addObserver(path, [shared](const std::string&, KeyValueChange change) {
      if (change == KeyValueChange::didChange) (*shared)();
    }));
  (*shared)();
}

// A controller without the colour-key interface gets no row, so control() returns null for that
// key path. Otherwise the button is painted by the observer and not by the click handler: a choice
// goes to the controller, and its change notice brings the new colour back to the button.
void ODFunctionBatchView::colorWell(const char* label, const std::string& keyPath) {
  auto* colours = dynamic_cast<ODColorKeyBatchController*>(&controller_);
  if (!colours) return;
  auto* well = new QPushButton(this);
  add(label, well, keyPath);
  observe(keyPath, [well, colours, keyPath] {
    const QColor c = qColorOf(colours->colorForKeyPath(keyPath));
    well->setIcon(swatchIcon(c));
    well->setText(c.name(QColor::HexRgb).toUpper());
  });
  connect(well, &QPushButton::clicked, this, [this, colours, keyPath] {
    // The chooser is looked up at the time of the click, so a replacement installed after the view
    // was built still takes effect. The chosen channels are handed over as fractions from 0 to 1,
    // so pure red goes out as 1, 0, 0.
    const QColor chosen = colorChooser()(qColorOf(colours->colorForKeyPath(keyPath)), this);
    if (chosen.isValid()) colours->setColorForKeyPath(chosen.redF(), chosen.greenF(), chosen.blueF(), keyPath);
  });
}

// The map entry for the key path is the row that holds the label and the buttons, not a button.
// The buttons are registered under the key path with ".choose" and, if none is true, ".none"
// appended.
void ODFunctionBatchView::fileChooserRow(const char* label, const std::string& keyPath, const char* filter, bool none) {
  auto* row = new QWidget(this);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  auto* name = new QLabel(row);
  auto* choose = new QPushButton(batchViewText("Choose\u2026"), row);
  h->addWidget(name, 1);
  h->addWidget(choose);
  add(label, row, keyPath);
  controls_[keyPath + ".choose"] = choose;
  // The key path must begin with "properties.", because its length is cut off without a test:
  // "properties.filename" becomes "filename", the name of the entry within the property set.
  const std::string key = keyPath.substr(std::string("properties.").size());
  observe(keyPath, [this, name, key] {
    const std::string shown = fileEntryName(controller_.properties(), key.c_str());
    name->setText(shown.empty() ? batchViewText("<None>") : QString::fromStdString(shown));
  });
  const QString filterText = filter ? QString::fromUtf8(filter) : QString();
  connect(choose, &QPushButton::clicked, this, [this, keyPath, filterText] {
    const QString path = fileChooser()(filterText, this);
    // The path is wrapped by fileURLValue before it is stored, and the observer above reads it
    // back through fileEntryName to show it.
    if (!path.isEmpty()) controller_.setValueForKeyPath(fileURLValue(path.toStdString()), keyPath);
  });
  if (none) {
    auto* clear = new QPushButton(batchViewText("None"), row);
    h->addWidget(clear);
    controls_[keyPath + ".none"] = clear;
    // An empty PropertyValue stands for no file, and the observer then shows "<None>" because the
    // entry yields an empty name.
    connect(clear, &QPushButton::clicked, this, [this, keyPath] { controller_.setValueForKeyPath({}, keyPath); });
  }
}

// The branches are tried in order and the first match wins. A dynamic_cast also accepts
// subclasses, so a new controller derived from one that is tested earlier would take the earlier
// branch. Where a controller has awakeFromNib(), it is called before its formatters are bound to
// fields.
void ODFunctionBatchView::build() {
  ODBatchController& c = controller_;
  const std::string& name = c.className();
  if (auto* colors = dynamic_cast<ODColorsBatchController*>(&c)) {
    menu("Depth:", "properties.depth", {{"1 Bit", 0}, {"2 Bit", 1}, {"4 Bit", 2}, {"8 Bit", 3}, {"16 Bit", 4},
                                        {"32 Bit", 5}, {"64 Bit", 6}});
    menu("Color table:", "properties.colorTable", {{"Optimized", 0}, {"System", 1}, {"Custom", 2},
                                                   {"Netscape 216 Colors", 3}, {"Windows Colors", 4}, {"Palm Colors", 5}});
    menu("Optimize ratio:", "properties.optimizeColorTable", {{"2", 0}, {"16", 1}, {"32", 2}});
    auto* load = new QPushButton(batchViewText("Load Color Table\u2026"), this);
    add(nullptr, load, "properties.colorArray");
    connect(load, &QPushButton::clicked, this, [this, colors] {
      const QString path = fileChooser()(batchViewText("Color tables (*.act *.pal *.ACT *.PAL)"), this);
      if (!path.isEmpty()) colors->loadColorTable(path.toStdString());
    });
    // The ratio menu was registered by the menu() call above, so this lookup has to come after it.
    // The lambdas below capture the pointer and use it without a null test.
    QWidget* ratio = control("properties.optimizeColorTable");
    QFormLayout* form = form_;
    // Hiding goes through the form, not through the widget, so that the row's label and its
    // spacing vanish too. The key is derived and lies outside the properties, and observe() also
    // calls the lambda once to set the first state.
    observe("chooseButtonHidden", [form, load, colors] { form->setRowVisible(load, !colors->chooseButtonHidden()); });
    observe("optimizeRatioHidden",
            [form, ratio, colors] { form->setRowVisible(ratio, !colors->optimizeRatioHidden()); });
    check("dither", "properties.dither");
    check("res. color", "properties.resColor");
  } else if (name == ODGrayscaleBatchController::kClassName) {
    menu("Grays:", "properties.grayscale", {{"4 grays", 0}, {"16 grays", 1}, {"256 grays", 2}});
    check("dither", "properties.useDither");
  } else if (name == ODAutolevelBatchController::kClassName) {
    menu("Points:", "properties.autolevelKind", {{"black&white", 0}, {"white only", 1}, {"black only", 2}});
  } else if (name == ODVideoBatchController::kClassName) {
    menu("Fields:", "properties.videoKind", {{"even field", 0}, {"odd field", 1}, {"swap fields", 2}});
  } else if (name == ODColorPermutationBatchController::kClassName) {
    menu("Permutation:", "properties.permutationKind",
         {{"Chromatic Involution", 0}, {"Color Rotation by 15 Degrees Clockwise", 1}, {"Centric Involution", 2},
          {"Cold-Warm Involution", 3}, {"Isothermal Involution", 4}, {"Involution Around the Red-Green Axis", 5},
          {"Color Rotation with angle", 6}});
    // Whole degrees from -360 to 360: the last argument, 0, is the number of decimal digits
    // allowed.
    field("Angle:", "properties.angle", ownFormatter(this, -360, 360, 0));
  } else if (name == ODMordaneBatchController::kClassName) {
    text("Options:", "properties.options");
  } else if (auto* format = dynamic_cast<ODChangeFormatBatchController*>(&c)) {
    auto* box = new QComboBox(this);
    add("Format:", box, "properties.format");
    // Rebuilds the whole menu, with either the short list or the full one. An item with tag 0
    // becomes a separator. The stored format is selected again at the end, because clear() loses
    // the selection.
    auto fill = [box, format](bool all) {
      box->clear();
      for (const ODChangeFormatMenuItem& item : format->formatMenuItems(all)) {
        if (item.tag == 0)
          box->insertSeparator(box->count());
        else
          box->addItem(QString::fromStdString(item.title), QVariant::fromValue<qlonglong>(item.tag));
      }
      // findData returns -1 when the stored format is not in the list, and the box then shows no
      // current item.
      box->setCurrentIndex(box->findData(QVariant::fromValue<qlonglong>(integerEntry(format->properties(), "format", 0))));
    };
    fill(false);
    // The activated signal comes from a choice by the user and not from setCurrentIndex(), so
    // refilling the menu inside fill() never writes a format back to the controller.
    connect(box, QOverload<int>::of(&QComboBox::activated), this, [box, format, fill](int index) {
      const std::int32_t tag = std::int32_t(box->itemData(index).toLongLong());
      // This item is a command and not a format: it swaps in the full list and leaves the stored
      // format alone, which fill() then selects again.
      if (tag == ODChangeFormatBatchController::kShowAllFormatsTag)
        fill(true);
      else
        format->formatDidChange(tag);
    });
  } else if (auto* creator = dynamic_cast<ODSetCreatorForSavingBatchController*>(&c)) {
    auto* edit = new QLineEdit(this);
    add("Creator:", edit, "properties.creator");
    // While the field has the focus the reload is skipped, because setText() would move the caret
    // to the end during typing. The textChanged slot below sets both text and caret itself in that
    // case.
    observe("properties.creator", [edit, creator] {
      if (!edit->hasFocus()) edit->setText(QString::fromStdString(creator->shownCreator()));
    });
    // Every change of the text, typed or set through the accessibility interface; the
    // shown code set back here is no change of the user's.
    connect(edit, &QLineEdit::textChanged, this, [edit, creator](const QString& typed) {
      // The setText() call below emits textChanged again and re-enters this slot. The equality
      // test ends that second pass, so the recursion is one level deep.
      if (typed.toStdString() == creator->shownCreator()) return;
      const std::size_t caret = creator->creatorTextDidChange(typed.toStdString(), std::size_t(edit->cursorPosition()));
      // With "ABCD" in the field, typing "E" gives "ABCDE"; the controller keeps four characters
      // and the field is set back to "ABCD". The caret is placed afterwards, since setText() has
      // just moved it.
      edit->setText(QString::fromStdString(creator->shownCreator()));
      edit->setCursorPosition(int(caret));
    });
  } else if (name == ODJPEGSpecialFilesizeBatchController::kClassName) {
    menu("Target:", "properties.kind", {{"no special size", 0}, {"resize to reach", 1}, {"reduce quality to reach", 2}});
    field("Size (KB):", "properties.maxSize", ownFormatter(this, 1, 1000000, 0));
  } else if (name == ODAssignSliceFileBatchController::kClassName) {
    fileChooserRow("Slice file:", "properties.filename", "Slice files (*.slices *.slc);;All files (*)", true);
  } else if (name == ODCommentBatchController::kClassName) {
    // The stored text goes in through the constructor, before the signal is connected, so opening
    // the view does not write to the controller. From then on each change of the text is stored at
    // once.
    auto* edit = new QPlainTextEdit(QString::fromStdString(textEntry(c.properties(), "text")), this);
    add("Comment:", edit, "properties.text");
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
      controller_.setValueForKeyPath(PropertyValue(edit->toPlainText().toStdString()), "properties.text");
    });
  } else if (name == ODCombineBatchController::kClassName) {
    text("Background:", "properties.text");
  } else if (name == ODAddTextToFilenameBatchController::kClassName) {
    text("Text:", "properties.text");
    menu("Position:", "properties.position", {{"after the name", 0}, {"before the name", 1}});
  } else if (name == ODReplaceTextInFilenameBatchController::kClassName) {
    text("Replace:", "properties.replace");
    text("With:", "properties.with");
  } else if (name == ODAddOpacifierBatchController::kClassName) {
    menu("White pixels:", "properties.conversion", {{"255 if RGB = 255", 0}, {"0 if RGB = 255", 1}});
  } else if (auto* alpha = dynamic_cast<ODByteFieldBatchController*>(&c)) {
    // Two functions share this base class and its formatter. The class name then decides between a
    // single alpha field and an index field with its check box.
    alpha->awakeFromNib();
    if (name == ODSetOpacifierBatchController::kClassName) {
      field("Alpha:", "properties.alpha", &alpha->formatter());
    } else {
      check("transparent index", "properties.useTransparentIndex");
      field("Index:", "properties.index", &alpha->formatter());
    }
  } else if (name == ODFlattenOpacifierBatchController::kClassName) {
    colorWell("Background:", "properties.color");
  } else if (name == ODTransparentRGBBatchController::kClassName) {
    check("transparent color", "properties.useTransparentColor");
    colorWell("Color:", "properties.transparentColor");
  } else if (name == ODAnaglyphBatchController::kClassName) {
    menu("Anaglyph:", "properties.kindOfAnaglyph", {{"Red/Cyan", 0}, {"Yellow/Blue", 1}});
  } else if (auto* table = dynamic_cast<ODReplaceColorTableBatchController*>(&c)) {
    table->awakeFromNib();
    auto* grid = new ODSwapColorView(this);
    grid->setDataSource(new ColorTableGridSource(*table, grid));
    // This leaves room for 16 cells of 14 pixels in each direction plus a margin for lines: 225 by
    // 226 pixels.
    grid->setMinimumSize(16 * 14 + 1, 16 * 14 + 2);
    add(nullptr, grid, "colorTableView");
    auto* load = new QPushButton(batchViewText("Load Color Table\u2026"), this);
    add(nullptr, load, "properties.colorArray");
    // The grid has no binding of its own and reads its colours from the data source while
    // painting, so a repaint is enough to show a newly loaded table.
    observe("properties.colorArray", [grid] { grid->update(); });
    connect(load, &QPushButton::clicked, this, [this, table] {
      const QString path = fileChooser()(batchViewText("Color tables (*.act *.pal *.ACT *.PAL)"), this);
      if (!path.isEmpty()) table->openColorTable(path.toStdString());
    });
  } else if (auto* find = dynamic_cast<ODFindAndReplaceColorBatchController*>(&c)) {
    find->awakeFromNib();
    colorWell("Find:", "properties.colorToFind");
    colorWell("Replace with:", "properties.colorToReplace");
    field("Tolerance:", "properties.tolerance", &find->formatter());
  } else if (name == ODDitherBatchController::kClassName) {
    menu("Matrix:", "properties.ditherKind", {{"(Darken Linear)", 0}, {"(Triangle)", 1}, {"(Random Matrix)", 2}});
    // The stored code is the edge length minus two, so "5x5" is kept as 3.
    menu("Cell size:", "properties.matrixSize",
         {{"2x2", 0}, {"3x3", 1}, {"4x4", 2}, {"5x5", 3}, {"6x6", 4}, {"7x7", 5}, {"8x8", 6}});
  } else if (name == ODChangeColorModeBatchController::kClassName) {
    menu("Mode:", "properties.colorMode", {{"grayscale (8 bit)", 0}, {"grayscale (16 bit)", 1}, {"RGB (32 bit)", 2},
                                           {"RGB (64 bit)", 3}, {"CMYK", 4}});
  } else if (name == ODChangeColorProfileBatchController::kClassName) {
    fileChooserRow("Profile:", "properties.filename", "ICC profiles (*.icc *.icm *.ICC *.ICM)", false);
  } else if (name == ODSortColorTableBatchController::kClassName) {
    menu("Order:", "properties.sortingKind", {{"order: normal", 0}, {"order: inverse", 1}});
  } else if (name == ODOrderedDitherBatchController::kClassName) {
    menu("Matrix:", "properties.orderedDither", {{"2x2", 0}, {"4x4", 1}, {"6x6", 2}});
  } else if (auto* sharpen = dynamic_cast<ODSharpenEdgesBatchController*>(&c)) {
    sharpen->awakeFromNib();
    menu("Kernel:", "properties.sharpenKind", {{"normal", 0}, {"diagonal", 1}});
    field("Strength:", "properties.sharpenValue", &sharpen->formatter());
  } else if (auto* unsharp = dynamic_cast<ODUnsharpMaskBatchController*>(&c)) {
    unsharp->awakeFromNib();
    field("Radius:", "properties.radius", &unsharp->radiusFormatter());
    field("Amount:", "properties.amount", &unsharp->amountFormatter());
    field("Threshold:", "properties.threshold", &unsharp->thresholdFormatter());
  } else if (auto* matrix = dynamic_cast<ODFilterBatchController*>(&c)) {
    matrix->awakeFromNib();
    auto* cells = new QWidget(this);
    auto* grid = new QGridLayout(cells);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column) {
        // The digits are row and then column, both from 0: the right cell of the middle row edits
        // "properties.value12".
        const std::string keyPath = "properties.value" + std::to_string(row) + std::to_string(column);
        auto* edit = new QLineEdit(cells);
        edit->setObjectName(QString::fromStdString(keyPath));
        grid->addWidget(edit, row, column);
        // The nine cells share one form row, so they are registered here one by one instead of
        // through add(), which would give each a row of its own.
        controls_[keyPath] = edit;
        bindings_->bindField(edit, keyPath, &matrix->formatter());
      }
    form_->addRow(batchViewText("Matrix:"), cells);
  } else if (auto* noise = dynamic_cast<ODAddNoiseBatchController*>(&c)) {
    noise->awakeFromNib();
    field("Amount:", "properties.amount", &noise->amountFormatter());
  } else if (auto* despeckle = dynamic_cast<ODDespeckleBatchController*>(&c)) {
    despeckle->awakeFromNib();
    field("Radius:", "properties.radius", &despeckle->radiusFormatter());
    // The field edits a derived key instead of "properties.threshold", because the user sees a
    // level from 0 to 255 while the stored value is a fraction: 51 is kept as 51 / 255 = 0.2.
    field("Threshold:", "thresholdLevel", &despeckle->thresholdFormatter());
  } else if (name == ODRemoveBadPixelBatchController::kClassName) {
    fileChooserRow("Bad pixel map:", "properties.filename", "All files (*)", true);
  }
}

QWidget* newFunctionBatchView(ODBatchController& controller, QWidget* parent) {
  // This list decides which controllers get a view, and build() decides what the view holds, so
  // the two must be changed together. A class that is missing here gets null even if build() has a
  // branch for it, and a class listed here without a branch would get an empty form.
  static const char* const kClasses[] = {
      ODColorsBatchController::kClassName,           ODGrayscaleBatchController::kClassName,
      ODAutolevelBatchController::kClassName,        ODVideoBatchController::kClassName,
      ODColorPermutationBatchController::kClassName, ODMordaneBatchController::kClassName,
      ODChangeFormatBatchController::kClassName,     ODSetCreatorForSavingBatchController::kClassName,
      ODJPEGSpecialFilesizeBatchController::kClassName, ODAssignSliceFileBatchController::kClassName,
      ODCommentBatchController::kClassName,          ODCombineBatchController::kClassName,
      ODAddTextToFilenameBatchController::kClassName, ODReplaceTextInFilenameBatchController::kClassName,
      ODAddOpacifierBatchController::kClassName,     ODSetOpacifierBatchController::kClassName,
      ODFlattenOpacifierBatchController::kClassName, ODGIFTransparentBatchController::kClassName,
      ODTransparentRGBBatchController::kClassName,   ODAnaglyphBatchController::kClassName,
      ODReplaceColorTableBatchController::kClassName, ODFindAndReplaceColorBatchController::kClassName,
      ODDitherBatchController::kClassName,           ODChangeColorModeBatchController::kClassName,
      ODChangeColorProfileBatchController::kClassName, ODSortColorTableBatchController::kClassName,
      ODOrderedDitherBatchController::kClassName,    ODSharpenEdgesBatchController::kClassName,
      ODUnsharpMaskBatchController::kClassName,      ODFilterBatchController::kClassName,
      ODAddNoiseBatchController::kClassName,         ODDespeckleBatchController::kClassName,
      ODRemoveBadPixelBatchController::kClassName};
  for (const char* name : kClasses)
    if (controller.className() == name) return new ODFunctionBatchView(controller, parent);
  return nullptr;
}

}  // namespace od
