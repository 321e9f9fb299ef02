/*
 * Builds the settings forms for text insertion and for the canvas, drawing, crop, geometry and
 * tone functions. newGeometryToneBatchView hands the controller to one builder after another; a
 * builder that does not know the class deletes its empty form and returns null. Rows made by the
 * add methods of ODFormBatchView are tied to a key path through ODBatchBindings, while composite
 * controls such as the alignment and anchor matrices write to the controller in a slot and redraw
 * from an observer. Forms and matrices hold the controller by reference and remove their observers
 * on destruction, so the controller has to live longer than they do.
 */
#include "Batch/Views/ODGeometryToneBatchViews.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Batch/ODBatchDescriptions.h"
#include "Batch/ODCanvasBatchControllers.h"
#include "Batch/ODCropBatchControllers.h"
#include "Batch/ODDrawingBatchControllers.h"
#include "Batch/ODGeometryBatchControllers.h"
#include "Batch/ODToneBatchControllers.h"
#include "Batch/Views/ODBatchBindings.h"
#include "Platform/CarbonCore/Files.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

using Items = std::vector<std::pair<std::string, long long>>;

/// An arrow picture of the resources' Images folder, loaded once per name.
QIcon arrowIcon(const std::string& name) {
  // The map is never freed, so no QIcon in it is destroyed during static destruction, when the
  // application object is already gone.
  static auto* cache = new std::map<std::string, QIcon>;
  // An empty name stands for a cell without an arrow; it gives an empty icon and is not cached.
  if (name.empty()) return QIcon();
  auto it = cache->find(name);
  if (it != cache->end()) return it->second;
  QIcon icon;
  FSRef resources{};
  // If the resources folder cannot be found the icon stays empty, and it is cached in that state
  // too, so later calls for the same name do not look again.
  if (getResourcesFolderFSRef(&resources) == noErr) {
    const QString folder = QString::fromStdString(POSIXPathOfFSRef(&resources)) + "/Images/";
    icon.addFile(folder + QString::fromStdString(name) + ".png");
    // The second file adds the picture at double resolution to the same icon, and Qt picks the one
    // that suits the screen.
    icon.addFile(folder + QString::fromStdString(name) + "@2x.png");
  }
  // The first member of the pair that emplace returns is an iterator to the new entry, so this
  // hands out a copy of the icon just stored.
  return cache->emplace(name, icon).first->second;
}

/// The EXIF and IPTC tags offered for the text function's metadata (tag number, name).
const std::vector<std::pair<long long, const char*>>& metadataTagList() {
  static const std::vector<std::pair<long long, const char*>> tags = {
      {0x010F, "Make"},          {0x0110, "Model"},        {0x9003, "Date Taken"},   {0x829A, "Exposure Time"},
      {0x829D, "F-Number"},      {0x8827, "ISO"},          {0x920A, "Focal Length"}, {0xA434, "Lens Model"},
      {0x013B, "Artist"},        {0x8298, "Copyright"},    {0x010E, "Description"},  {0x20078, "IPTC Headline"},
      {0x20069, "IPTC Caption"}, {0x20074, "IPTC Credit"}, {0x2005A, "IPTC City"},   {0x20065, "IPTC Country"}};
  return tags;
}

/// The metadata choice: the offered tags with the chosen ones checked; the chosen tags
/// when the user confirms.
bool runMetadataDialog(QWidget* parent, const std::vector<std::int64_t>& chosen, std::vector<std::int64_t>* out) {
  // The dialog lives on the stack and owns its list, buttons and layout, so they go with it on
  // either way out. If the user cancels, *out is left untouched.
  QDialog dialog(parent);
  dialog.setWindowTitle(batchViewText("Metadata"));
  auto* list = new QListWidget(&dialog);
  for (const auto& [tag, name] : metadataTagList()) {
    auto* item = new QListWidgetItem(batchViewText(name), list);
    item->setData(Qt::UserRole, tag);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(std::find(chosen.begin(), chosen.end(), tag) != chosen.end() ? Qt::Checked : Qt::Unchecked);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  // The result is rebuilt from the list alone. It comes in the order of the table and not in that
  // of the earlier choice, and a tag in chosen that the table does not offer is dropped once the
  // user confirms.
  out->clear();
  // No more than 64 tags are returned. The table has 16 entries, so the limit would matter only if
  // it grew.
  for (int i = 0; i < list->count() && out->size() < 64; ++i)
    if (list->item(i)->checkState() == Qt::Checked) out->push_back(list->item(i)->data(Qt::UserRole).toLongLong());
  return true;
}

}  // namespace

// ---- the form

ODFormBatchView::ODFormBatchView(ODBatchController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      bindings_(new ODBatchBindings(controller, this)),
      form_(new QFormLayout(this)) {}

// The actions kept by the observers hold raw pointers to child widgets. They are unregistered
// here, before the base class deletes those children.
ODFormBatchView::~ODFormBatchView() {
  for (ODKeyValueObservable::Token token : tokens_) controller_.removeObserver(token);
}

// Runs the action after a change and not at registration, so a caller that needs a first state
// calls the action itself, as the builders below do. The token is kept for the destructor, and
// there is no way to stop following earlier.
void ODFormBatchView::follow(const std::string& key, std::function<void()> action) {
  tokens_.push_back(controller_.addObserver(key, [action](const std::string&, KeyValueChange change) {
    if (change == KeyValueChange::didChange) action();
  }));
}

// A linear search in the order of creation: if a key path was registered twice, the first control
// is returned. Controls that the builders add with addRow() alone, such as the font menu, are not
// found here.
QWidget* ODFormBatchView::controlForKeyPath(const std::string& keyPath) const {
  for (const auto& [path, control] : controls_)
    if (path == keyPath) return control;
  return nullptr;
}

// A null label puts an empty one in the label column, so that check boxes and buttons line up with
// the fields above and below.
void ODFormBatchView::addRow(const char* label, QWidget* control) {
  if (label)
    form_->addRow(batchViewText(label), control);
  else
    form_->addRow(QString(), control);
}

// The formatter is not owned by the form. The callers in this file pass formatters that belong to
// the controller or are static, and both outlast the form.
QLineEdit* ODFormBatchView::addField(const char* label, const std::string& keyPath,
                                     const ODNumberFormatter* formatter) {
  auto* field = new QLineEdit(this);
  field->setAccessibleName(batchViewText(label));
  addRow(label, field);
  bindings_->bindField(field, keyPath, formatter);
  controls_.emplace_back(keyPath, field);
  return field;
}

QLineEdit* ODFormBatchView::addTextField(const char* label, const std::string& keyPath) {
  auto* field = new QLineEdit(this);
  field->setAccessibleName(batchViewText(label));
  addRow(label, field);
  bindings_->bindTextField(field, keyPath);
  controls_.emplace_back(keyPath, field);
  return field;
}

// The title is part of the box, so the row itself gets no label.
QWidget* ODFormBatchView::addCheckBox(const char* label, const std::string& keyPath) {
  auto* box = new QCheckBox(batchViewText(label), this);
  addRow(nullptr, box);
  bindings_->bindCheckBox(box, keyPath);
  controls_.emplace_back(keyPath, box);
  return box;
}

// The number is kept as item data and is independent of the position. In the "Fit:" menus the
// first item carries 1 and the second 0, so items may be reordered but their numbers must stay
// with their texts.
QComboBox* ODFormBatchView::addMenu(const char* label, const std::string& keyPath, const Items& items) {
  auto* menu = new QComboBox(this);
  menu->setAccessibleName(batchViewText(label));
  for (const auto& [text, number] : items)
    menu->addItem(QString::fromStdString(localizedText(text)), QVariant::fromValue<qlonglong>(number));
  addRow(label, menu);
  bindings_->bindMenu(menu, keyPath);
  controls_.emplace_back(keyPath, menu);
  return menu;
}

// Showing and choosing the colour is left entirely to the binding; the form supplies just a narrow
// button and its row.
QWidget* ODFormBatchView::addColorWell(const char* label, const std::string& keyPath) {
  auto* well = new QPushButton(this);
  well->setAccessibleName(batchViewText(label));
  well->setFixedWidth(48);
  addRow(label, well);
  bindings_->bindColorWell(well, keyPath);
  controls_.emplace_back(keyPath, well);
  return well;
}

// Ties the enabled state of a control to a yes-or-no key of the controller. A null control is
// skipped, so the result of an add method can be passed straight in.
void ODFormBatchView::enableBy(QWidget* control, const std::string& key) {
  if (control) bindings_->bindEnabled(control, key);
}

// ---- the anchor matrix

ODPositionMatrixView::ODPositionMatrixView(ODPositionMatrixBatchController& controller,
                                           std::function<void(int)> choose, QWidget* parent)
    : QWidget(parent), controller_(controller), cells_(new QButtonGroup(this)), shown_(9) {
  // The cells are numbered row by row from 0 at the top left, and the same number serves as button
  // id, as grid place (cell 5 is row 1, column 2) and as index into the images.
  auto* grid = new QGridLayout(this);
  grid->setSpacing(2);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int cell = 0; cell < 9; ++cell) {
    auto* button = new QToolButton(this);
    button->setFixedSize(28, 28);
    button->setIconSize(QSize(20, 20));
    button->setAccessibleName(batchViewText("Anchor") + QStringLiteral(" %1").arg(cell));
    cells_->addButton(button, cell);
    grid->addWidget(button, cell / 3, cell % 3);
  }
  // A click is passed to the callback and changes nothing in this view. The arrows are redrawn
  // when the controller announces a new "positionMatrix", so they show what the controller
  // accepted.
  connect(cells_, &QButtonGroup::idClicked, this, [choose](int cell) { choose(cell); });
  token_ = controller_.addObserver("positionMatrix", [this](const std::string&, KeyValueChange change) {
    if (change == KeyValueChange::didChange) redraw();
  });
  redraw();
}

// The observer captures this view, so it has to be removed before the view is gone.
ODPositionMatrixView::~ODPositionMatrixView() { controller_.removeObserver(token_); }

std::vector<std::string> ODPositionMatrixView::cellImages() const { return shown_; }

// Takes the nine image names from the controller and puts them on the buttons. The names are also
// copied to shown_, from which cellImages() reports them, because a QIcon does not tell which file
// it came from.
void ODPositionMatrixView::redraw() {
  const ODPositionMatrixImages& images = controller_.positionMatrix();
  for (int cell = 0; cell < 9; ++cell) {
    shown_[std::size_t(cell)] = images[std::size_t(cell)];
    QAbstractButton* button = cells_->button(cell);
    button->setIcon(arrowIcon(images[std::size_t(cell)]));
    button->setAccessibleDescription(QString::fromStdString(images[std::size_t(cell)]));
  }
}

// ---- the views of each function

namespace {

/// The alignment of the image and text functions as a 3 x 3 matrix of the places the
/// codes stand for; the cells without a code (and, for images, the two centres of the
/// top and bottom rows) are disabled. The checked cell follows "properties.alignment".
QWidget* addAlignmentMatrix(ODFormBatchView* view, ODBatchController& controller, bool text) {
  // One entry of the matrix: the alignment code that is stored, the spoken name and the symbol on
  // the button. A code of -1 marks a place that no alignment stands for.
  struct Cell {
    int code;
    const char* name;
    const char* symbol;
  };
  // The entries are in screen order, row by row, and the codes are not: the bottom left corner is
  // the seventh entry but has code 1. The code must therefore be taken from the table and not
  // worked out from the position.
  static const Cell kCells[9] = {{0, "top left", "\u25F0"},    {6, "top centre", "\u2580"},
                                 {2, "top right", "\u25F3"},   {-1, "", ""},
                                 {4, "centre", "\u29C8"},      {-1, "", ""},
                                 {1, "bottom left", "\u25F1"}, {5, "bottom centre", "\u2584"},
                                 {3, "bottom right", "\u25F2"}};
  auto* matrix = new QWidget(view);
  matrix->setObjectName(QStringLiteral("alignmentMatrix"));
  auto* grid = new QGridLayout(matrix);
  grid->setSpacing(2);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* group = new QButtonGroup(matrix);
  for (int i = 0; i < 9; ++i) {
    auto* button = new QToolButton(matrix);
    button->setFixedSize(28, 28);
    button->setCheckable(true);
    const Cell& cell = kCells[i];
    // Codes 0 to 4, the corners and the centre, serve both functions. Codes 5 and 6, the bottom
    // and top centres, need text to be true.
    const bool usable = cell.code >= 0 && (text || cell.code <= 4);
    validateWithReason(button, usable, batchViewText("This alignment applies to text only"));
    if (usable) {
      button->setText(QString::fromUtf8(cell.symbol));
      button->setAccessibleName(batchViewText("Alignment") + QStringLiteral(" ") + batchViewText(cell.name));
      // The code becomes the button id, so a click delivers the value to store without a further
      // lookup. Unusable cells stay out of the group and can neither send a code nor be checked by
      // the update below.
      group->addButton(button, cell.code);
    }
    grid->addWidget(button, i / 3, i % 3);
  }
  QObject::connect(group, &QButtonGroup::idClicked, view, [&controller](int code) {
    controller.setValueForKeyPath(PropertyValue(code), "properties.alignment");
  });
  auto show = [group, &controller] {
    const PropertyValue v = controller.valueForKeyPath("properties.alignment");
    // The pointer is null when the entry is missing or no integer, and then no cell is checked by
    // this pass. The group is exclusive, so checking the matching button releases the one that was
    // checked before.
    const std::int64_t* code = v.asInteger();
    for (QAbstractButton* b : group->buttons()) b->setChecked(code && group->id(b) == *code);
  };
  show();
  // Both the single entry and the whole property set are followed, so the matrix also keeps up
  // when the set is announced as changed in one piece.
  view->follow("properties.alignment", show);
  view->follow("properties", show);
  view->addRow("Alignment:", matrix);
  return matrix;
}

void addCanvasAnchor(ODFormBatchView* view, ODPositionMatrixBatchController& controller,
                     std::function<void(int)> choose) {
  // The callback is left to the caller because the two canvas functions take a new anchor
  // differently: one through setPosition(), the other as a plain property value.
  auto* matrix = new ODPositionMatrixView(controller, std::move(choose), view);
  matrix->setObjectName(QStringLiteral("anchorMatrix"));
  view->addRow("Anchor:", matrix);
}

// Covers the functions that fit an image into a new frame. The form is created before the class is
// known, so the last branch has to delete it again; otherwise an empty form would stay behind in
// the parent.
ODFormBatchView* canvasView(ODBatchController& c, QWidget* parent) {
  auto* view = new ODFormBatchView(c, parent);
  if (auto* bring = dynamic_cast<ODBringToSizeBatchController*>(&c)) {
    // The controller is woken before its formatter is handed to a field. The other branches in
    // this file that call awakeFromNib() keep the same order.
    bring->awakeFromNib();
    view->addField("Width:", "properties.width", &bring->formatter());
    view->addField("Height:", "properties.height", &bring->formatter());
    addCanvasAnchor(view, *bring, [bring](int cell) { bring->setPosition(cell); });
    view->addColorWell("Color:", "properties.color");
  } else if (auto* canvas = dynamic_cast<ODCanvasSizeBatchController*>(&c)) {
    canvas->awakeFromNib();
    view->addField("Width:", "properties.width", &canvas->formatter());
    view->addField("Height:", "properties.height", &canvas->formatter());
    addCanvasAnchor(view, *canvas,
                    [canvas](int cell) { canvas->setValueForKeyPath(PropertyValue(cell), "properties.position"); });
    view->addCheckBox("transparent", "properties.transparent");
    view->addColorWell("Color:", "properties.color");
  } else if (auto* frame = dynamic_cast<ODScaleToSizeWithCropBatchController*>(&c)) {
    frame->awakeFromNib();
    view->addField("Width:", "properties.width", &frame->formatter());
    view->addField("Height:", "properties.height", &frame->formatter());
    view->addMenu("Fit:", "properties.behaviour", {{"fit inside, fill bands", 1}, {"fill frame, crop", 0}});
    view->addColorWell("Color:", "properties.color");
  } else if (dynamic_cast<ODScaleToHDWithCropBatchController*>(&c) ||
             dynamic_cast<ODScaleToUHDWithCropBatchController*>(&c)) {
    // The frame size is not offered here, because it is fixed by the function; what remains is the
    // fit and the colour of the bands.
    view->addMenu("Fit:", "properties.behaviour", {{"fit inside, fill bands", 1}, {"fill frame, crop", 0}});
    view->addColorWell("Color:", "properties.color");
  } else if (dynamic_cast<ODMakeSquareBatchController*>(&c)) {
    view->addMenu("Square:", "properties.cropKind", {{"Crop to shortest side", 0}, {"Crop to largest side", 1}});
    view->addColorWell("Color:", "properties.cropColor");
  } else {
    delete view;
    return nullptr;
  }
  return view;
}

// Covers the filled rectangle and the inserted image, and follows the same create, match or delete
// pattern as canvasView().
ODFormBatchView* drawingView(ODBatchController& c, QWidget* parent) {
  auto* view = new ODFormBatchView(c, parent);
  if (auto* fill = dynamic_cast<ODFillRectangleBatchController*>(&c)) {
    fill->awakeFromNib();
    view->addMenu("Units:", "properties.size", {{"pixels", 0}, {"percent", 1}});
    for (const char* key : {"left", "top", "right", "bottom"}) {
      static const std::map<std::string, const char*> labels = {
          {"left", "Left:"}, {"top", "Top:"}, {"right", "Right:"}, {"bottom", "Bottom:"}};
      view->addField(labels.at(key), std::string("properties.") + key, &fill->formatter());
    }
    auto* units = new QLabel(view);
    units->setObjectName(QStringLiteral("units"));
    view->addRow(nullptr, units);
    // The unit text is computed by the controller, so the label follows the derived key "units"
    // instead of reading the "Units:" menu.
    auto showUnits = [units, fill] { units->setText(QString::fromStdString(fill->units())); };
    showUnits();
    view->follow("units", showUnits);
    view->addColorWell("Color:", "properties.color");
  } else if (auto* image = dynamic_cast<ODInsertImageBatchController*>(&c)) {
    image->awakeFromNib();
    auto* file = new QLabel(view);
    file->setObjectName(QStringLiteral("filename"));
    auto* choose = new QPushButton(batchViewText("Choose…"), view);
    auto* row = new QWidget(view);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(file, 1);
    h->addWidget(choose);
    view->addRow("Image:", row);
    // A value that is not a string, such as a missing entry, shows as an empty label.
    auto showFile = [file, image] {
      const PropertyValue v = image->valueForKeyPath("properties.filename");
      file->setText(QString::fromStdString(v.asString() ? *v.asString() : std::string()));
    };
    showFile();
    view->follow("properties.filename", showFile);
    view->follow("properties", showFile);
    QObject::connect(choose, &QPushButton::clicked, view, [view, image] {
      const QString path = QFileDialog::getOpenFileName(view, batchViewText("Choose Image"), QString(), QString(),
                                                        nullptr, QFileDialog::DontUseNativeDialog);
      // The path goes to the controller's openImage() and is not written to the label here; the
      // label changes when the controller announces the new file name. A cancelled dialog gives an
      // empty path and leaves the image as it is.
      if (!path.isEmpty()) image->openImage(path.toStdString());
    });
    // Passing false leaves the top and bottom centres disabled, since those two codes are meant
    // for text.
    addAlignmentMatrix(view, *image, false);
    view->addField("Horizontal offset:", "properties.xOffset", &image->offsetFormatter());
    view->addField("Vertical offset:", "properties.yOffset", &image->offsetFormatter());
    view->addMenu("Copy:", "properties.copyType", {{"leave out the transparency colour", 0}, {"blend", 1}});
    // The colour well can be used only while the controller reports a copy mode that needs a
    // transparency colour.
    view->enableBy(view->addColorWell("Transparency:", "properties.transparency"), "useCopyWithTransparency");
    QWidget* opacity = view->addField("Opacity:", "properties.opacity", &image->opacityFormatter());
    (void)opacity;
  } else {
    delete view;
    return nullptr;
  }
  return view;
}

ODFormBatchView* insertTextView(ODInsertTextBatchController& text, QWidget* parent) {
  // The source of font names is static and so shared by all controllers of this class. It is set
  // before awakeFromNib() and before fontFamilies() is asked for the menu further down.
  ODInsertTextBatchController::setFontFamiliesSource([] {
    std::vector<std::string> families;
    for (const QString& f : QFontDatabase::families()) families.push_back(f.toStdString());
    return families;
  });
  text.awakeFromNib();
  auto* view = new ODFormBatchView(text, parent);
  // The three information groups: the cells carry the insertInfo codes.
  static const char* const kInfoNames[] = {"Text",      "Creation date",     "File name with extension",
                                           "File name", "Metadata",          "Modification date"};
  auto* groupsRow = new QWidget(view);
  groupsRow->setObjectName(QStringLiteral("informationGroups"));
  auto* groupsLayout = new QHBoxLayout(groupsRow);
  groupsLayout->setContentsMargins(0, 0, 0, 0);
  std::vector<QButtonGroup*> groups;
  for (std::size_t g = 0; g < 3; ++g) {
    auto* column = new QWidget(groupsRow);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(column);
    // With exclusivity off, a column can have no radio button checked at all, and Qt does not
    // choose for itself. Which button is checked is decided by showSelection() from the state of
    // the controller.
    group->setExclusive(false);
    for (std::int64_t tag : ODInsertTextBatchController::informationGroups()[g]) {
      auto* radio = new QRadioButton(batchViewText(kInfoNames[tag]), column);
      // The code is also kept as a dynamic property, by which insertTextInformationButtons() finds
      // the button later without knowing the groups.
      radio->setProperty("insertInfo", qlonglong(tag));
      group->addButton(radio, int(tag));
      v->addWidget(radio);
    }
    groups.push_back(group);
    groupsLayout->addWidget(column);
  }
  // The vector of groups is captured by value, because the lambda is called from slots long after
  // this function has returned; the groups themselves belong to their columns.
  auto showSelection = [groups, &text] {
    for (std::size_t g = 0; g < 3; ++g)
      for (QAbstractButton* b : groups[g]->buttons())
        b->setChecked(groups[g]->id(b) == text.selectedInformation(g));
  };
  for (std::size_t g = 0; g < 3; ++g)
    QObject::connect(groups[g], &QButtonGroup::idClicked, view, [&text, g, showSelection](int tag) {
      // A click has already toggled the radio button by the time this runs. The choice goes to the
      // controller first, and then all three columns are redrawn, since a choice in one may affect
      // the others and a second click on a checked button must not leave it blank.
      text.chooseInfoToInsert(g, tag);
      showSelection();
    });
  showSelection();
  view->addRow("Insert:", groupsRow);
  view->enableBy(view->addTextField("Text:", "properties.text"), "insertTextChoosen");
  view->enableBy(view->addCheckBox("with time", "properties.dateWithTime"), "insertDateChoosen");
  auto* metadata = new QPushButton(batchViewText("Metadata…"), view);
  view->addRow(nullptr, metadata);
  view->enableBy(metadata, "metadataChoosen");
  QObject::connect(metadata, &QPushButton::clicked, view, [view, &text] {
    std::vector<std::int64_t> tags;
    // The tag list stays empty if the dialog is cancelled. The controller is told in either case
    // and gets the accepted flag to tell a cancelled dialog from an empty choice.
    const bool accepted = runMetadataDialog(view->window(), text.metadataTags(), &tags);
    text.defineMetadata(accepted, tags);
  });

  auto* font = new QComboBox(view);
  font->setAccessibleName(batchViewText("Font:"));
  font->setObjectName(QStringLiteral("font"));
  // The menu is filled once from the families the controller reports, and showFont() below then
  // selects the stored one.
  for (const std::string& family : text.fontFamilies()) font->addItem(QString::fromStdString(family));
  auto showFont = [font, &text] {
    const PropertyValue v = text.valueForKeyPath("properties.fontName");
    // findText returns -1 for a font that is not in the menu. The box then shows no selection, and
    // the stored name is kept until the user picks another.
    font->setCurrentIndex(font->findText(QString::fromStdString(v.asString() ? *v.asString() : std::string())));
  };
  showFont();
  view->follow("properties", showFont);
  // Reacts to a choice by the user; the setCurrentIndex() call in showFont() does not emit this
  // signal, so showing a font never stores one.
  QObject::connect(font, QOverload<int>::of(&QComboBox::activated), view, [font, &text](int index) {
    text.setValueForKeyPath(PropertyValue(font->itemText(index).toStdString()), "properties.fontName");
  });
  view->addRow("Font:", font);
  view->addMenu("Size:", "properties.sizeType", {{"absolute (points)", 0}, {"relative (% of the shorter side)", 1}});
  // The points field and the percent field are bound to separate keys, so the size menu above
  // decides through the controller which of them can be edited.
  view->enableBy(view->addField("Points:", "properties.absoluteSize", &text.absoluteSizeFormatter()),
                 "absoluteSizeChoosen");
  view->enableBy(view->addField("Percent:", "properties.relativeSize", &text.relativeSizeFormatter()),
                 "relativeSizeChoosen");
  view->addColorWell("Text color:", "properties.textColor");
  // Text may use all seven alignment codes, including the two centres that are closed to images.
  addAlignmentMatrix(view, text, true);
  view->addField("Horizontal offset:", "properties.xOffset", &text.offsetFormatter());
  view->addField("Vertical offset:", "properties.yOffset", &text.offsetFormatter());
  view->addField("Transparency:", "properties.transparent", &text.transparentFormatter());
  view->addCheckBox("background", "properties.fillBackground");
  // The shape menu and the background colour below it follow the same key, so both are usable only
  // while the background is switched on.
  view->enableBy(view->addMenu("Shape:", "properties.backgroundKind", {{"rounded", 0}, {"rectangle", 1}}),
                 "fillBackground");
  view->enableBy(view->addColorWell("Background:", "properties.backgroundColor"), "fillBackground");
  view->addCheckBox("shadow", "properties.shadow");
  view->addField("Shadow right:", "properties.shadowWidth", &text.shadowFormatter());
  view->addField("Shadow down:", "properties.shadowHeight", &text.shadowFormatter());
  view->addField("Shadow blur:", "properties.shadowBlur", &text.blurFormatter());
  view->addColorWell("Shadow color:", "properties.shadowColor");
  view->addCheckBox("outline", "properties.stroke");
  view->addField("Outline width:", "properties.strokeWidth", &text.strokeFormatter());
  view->addColorWell("Outline color:", "properties.strokeColor");
  return view;
}

// Covers the crop and trim functions. The branches are tried in order, and because dynamic_cast
// also matches subclasses, a class derived from one tested earlier would get the earlier form.
ODFormBatchView* cropView(ODBatchController& c, QWidget* parent) {
  auto* view = new ODFormBatchView(c, parent);
  if (auto* crop = dynamic_cast<ODCropBatchController*>(&c)) {
    crop->awakeFromNib();
    view->addField("Width:", "properties.width", &crop->formatter());
    view->addField("Height:", "properties.height", &crop->formatter());
  } else if (auto* region = dynamic_cast<ODCropRegionBatchController*>(&c)) {
    region->awakeFromNib();
    view->addField("Left:", "properties.left", &region->formatter());
    view->addField("Top:", "properties.top", &region->formatter());
    view->addField("Right:", "properties.right", &region->formatter());
    view->addField("Bottom:", "properties.bottom", &region->formatter());
  } else if (dynamic_cast<ODCropToRatioBatchController*>(&c)) {
    // The formatter is made once, shared by all forms of this kind and never freed, so the pointer
    // given to the fields stays valid. The range starts at 1, which keeps a zero out of either
    // part of the ratio.
    static ODNumberFormatter* ratio = [] {
      auto* f = new ODNumberFormatter(ODNumberFormatter::NumberStyle::none);
      setWholeNumberRange(*f, 1, 8192);
      return f;
    }();
    view->addField("Width part:", "properties.xRatio", ratio);
    view->addField("Height part:", "properties.yRatio", ratio);
  } else if (auto* trim = dynamic_cast<ODTrimBatchController*>(&c)) {
    trim->awakeFromNib();
    // The tolerance applies to the trim as a whole, while the four boxes below switch the edges on
    // one by one, each through its own property.
    view->addField("Tolerance:", "properties.tolerance", &trim->formatter());
    view->addCheckBox("left", "properties.left");
    view->addCheckBox("top", "properties.top");
    view->addCheckBox("right", "properties.right");
    view->addCheckBox("bottom", "properties.bottom");
    view->addColorWell("Color:", "properties.color");
  } else if (auto* smart = dynamic_cast<ODSmartTrimBatchController*>(&c)) {
    smart->awakeFromNib();
    view->addField("Tolerance:", "properties.tolerance", &smart->formatter());
    view->addColorWell("Background:", "properties.backgroundColor");
  } else if (dynamic_cast<ODCropContentBatchController*>(&c)) {
    // Shared and kept for the life of the process like the ratio formatter above, here for whole
    // numbers from 0 to 255.
    static ODNumberFormatter* tolerance = [] {
      auto* f = new ODNumberFormatter(ODNumberFormatter::NumberStyle::none);
      setWholeNumberRange(*f, 0, 255);
      return f;
    }();
    view->addField("Tolerance:", "properties.tolerance", tolerance);
    view->addColorWell("Color:", "properties.color");
  } else {
    delete view;
    return nullptr;
  }
  return view;
}

// Covers margins, rotation, mirroring, unskewing, feathering and shadow. Controls that depend on
// another setting are disabled through a key of the controller and never hidden, so the layout of
// a form stays the same.
ODFormBatchView* geometryView(ODBatchController& c, QWidget* parent) {
  auto* view = new ODFormBatchView(c, parent);
  if (auto* margins = dynamic_cast<ODBordertrimBatchController*>(&c)) {
    margins->awakeFromNib();
    view->addField("Left:", "properties.left", &margins->formatter());
    view->addField("Top:", "properties.top", &margins->formatter());
    view->addField("Right:", "properties.right", &margins->formatter());
    view->addField("Bottom:", "properties.bottom", &margins->formatter());
    view->addColorWell("Color:", "properties.color");
    view->addCheckBox("transparent margins", "properties.transparency");
  } else if (auto* rotate = dynamic_cast<ODRotateBatchController*>(&c)) {
    rotate->awakeFromNib();
    view->addMenu("Rotate:", "properties.angle",
                  {{"90\u00B0 CW", 0}, {"180\u00B0", 1}, {"90\u00B0 CCW", 2}, {"other angle", 3}});
    // The enabling works in two stages: the angle, the error correction and the background colour
    // need "other angle", while the alpha channel box depends on the error correction through a
    // key of its own.
    view->enableBy(view->addField("Angle:", "properties.otherAngle", &rotate->formatter()), "rotateByOtherAngle");
    view->enableBy(view->addCheckBox("error correction", "properties.errorCorrection"), "rotateByOtherAngle");
    view->enableBy(view->addCheckBox("add alpha channel", "properties.addOpacifier"), "useErrorCorrection");
    view->enableBy(view->addColorWell("Background:", "properties.color"), "rotateByOtherAngle");
  } else if (dynamic_cast<ODMirrorBatchController*>(&c)) {
    view->addMenu("Mirror:", "properties.axis", {{"along the x-axis", 0}, {"along the y-axis", 1}});
  } else if (auto* unskew = dynamic_cast<ODUnskewBatchController*>(&c)) {
    unskew->awakeFromNib();
    view->addMenu("Size:", "properties.unskewKind", {{"auto-fit", 0}, {"fixed size", 1}});
    // Width and height follow one common key, because they are set as a pair and matter for a
    // fixed size.
    view->enableBy(view->addField("Width:", "properties.width", &unskew->formatter()), "enableWH");
    view->enableBy(view->addField("Height:", "properties.height", &unskew->formatter()), "enableWH");
    view->addCheckBox("complete picture", "properties.unskewComplete");
    // The keys and the labels below are parallel arrays and must keep the same order: index 3 is
    // "y2" and "Corner 2 y:". The loop counts to 8, the length of both.
    static const char* const kCorners[] = {"x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4"};
    static const char* const kLabels[] = {"Corner 1 x:", "Corner 1 y:", "Corner 2 x:", "Corner 2 y:",
                                          "Corner 3 x:", "Corner 3 y:", "Corner 4 x:", "Corner 4 y:"};
    for (int i = 0; i < 8; ++i)
      view->addField(kLabels[i], std::string("properties.") + kCorners[i], &unskew->pointFormatter());
  } else if (auto* feather = dynamic_cast<ODFeatheringBatchController*>(&c)) {
    feather->awakeFromNib();
    view->addField("Width:", "properties.pixel", &feather->formatter());
    view->addMenu("Edge:", "properties.kindOfFeathering", {{"add alpha channel", 0}, {"fill color", 1}});
    // The colour can be edited only while the controller reports that the edge is filled with a
    // colour instead of being made transparent.
    view->enableBy(view->addColorWell("Fill color:", "properties.fillColor"), "useFillColor");
  } else if (auto* shadow = dynamic_cast<ODShadowBatchController*>(&c)) {
    shadow->awakeFromNib();
    view->addField("Width:", "properties.width", &shadow->formatter());
    view->addColorWell("Background:", "properties.color");
  } else {
    delete view;
    return nullptr;
  }
  return view;
}

// Covers the tone functions, most of which need nothing but number fields on their own formatters.
// The curves form is the exception, with a file menu it has to keep up to date itself.
ODFormBatchView* toneView(ODBatchController& c, QWidget* parent) {
  auto* view = new ODFormBatchView(c, parent);
  if (auto* gamma = dynamic_cast<ODGammaBatchController*>(&c)) {
    gamma->awakeFromNib();
    view->addField("Gamma:", "properties.gammaCorrection", &gamma->formatter());
  } else if (auto* bch = dynamic_cast<ODBrightnessContrastHueBatchController*>(&c)) {
    bch->awakeFromNib();
    static const char* const kKeys[] = {"brightnessRed", "brightnessGreen", "brightnessBlue", "contrastRed",
                                        "contrastGreen", "contrastBlue",    "saturation",     "hueRed",
                                        "hueGreen",      "hueBlue"};
    static const char* const kLabels[] = {"Brightness red:", "Brightness green:", "Brightness blue:",
                                          "Contrast red:",   "Contrast green:",   "Contrast blue:",
                                          "Saturation:",     "Hue red:",          "Hue green:",
                                          "Hue blue:"};
    for (int i = 0; i < 10; ++i)
      view->addField(kLabels[i], std::string("properties.") + kKeys[i],
                     i >= 7 ? &bch->hueFormatter() : &bch->brightAndContrastFormatter());
  } else if (auto* levels = dynamic_cast<ODLevelsBatchController*>(&c)) {
    levels->awakeFromNib();
    // Each of the five levels has a formatter of its own, so the fields can keep different ranges.
    view->addField("Input low:", "properties.inputLow", &levels->inputLowFormatter());
    view->addField("Middle tones:", "properties.inputMedium", &levels->mediumFormatter());
    view->addField("Input high:", "properties.inputHigh", &levels->inputHighFormatter());
    view->addField("Output low:", "properties.outputLow", &levels->outputLowFormatter());
    view->addField("Output high:", "properties.outputHigh", &levels->outputHighFormatter());
  } else if (auto* curve = dynamic_cast<ODCurveBatchController*>(&c)) {
    // The path chooser: the stored file, "Choose…" (curves files only) and "None".
    auto* chooser = new QComboBox(view);
    chooser->setObjectName(QStringLiteral("pathPopUp"));
    chooser->setAccessibleName(batchViewText("Curves:"));
    // Rebuilds the three entries with the current path at the front and selected. The item data
    // tells the entries apart by their role, so a file whose name happens to be "None" is not
    // mistaken for the command.
    auto refill = [chooser, curve] {
      chooser->clear();
      const std::string path = curve->path();
      chooser->addItem(path.empty() ? batchViewText("<none>") : QString::fromStdString(path), QStringLiteral("path"));
      chooser->addItem(batchViewText("Choose…"), QStringLiteral("choose"));
      chooser->addItem(batchViewText("None"), QStringLiteral("none"));
      chooser->setCurrentIndex(0);
    };
    refill();
    // The slot follows choices by the user and not the index changes that refill() makes, so
    // rebuilding the menu from inside it does not call it again.
    QObject::connect(chooser, QOverload<int>::of(&QComboBox::activated), view, [view, chooser, curve, refill](int i) {
      const QString what = chooser->itemData(i).toString();
      if (what == QStringLiteral("none")) {
        curve->pathPopUpDidChangePath({});
      } else if (what == QStringLiteral("choose")) {
        // The allowed types become one name filter with the patterns separated by spaces: two
        // types a and b would give "Curves (*.a *.b)".
        QStringList filters;
        for (const std::string& type : ODCurveBatchController::allowedFileTypes())
          filters << QStringLiteral("*.") + QString::fromStdString(type);
        const QString path = QFileDialog::getOpenFileName(
            view, batchViewText("Choose Curves"), QString(),
            batchViewText("Curves") + QStringLiteral(" (") + filters.join(' ') + QStringLiteral(")"), nullptr,
            QFileDialog::DontUseNativeDialog);
        if (!path.isEmpty()) curve->pathPopUpDidChangePath(path.toStdString());
      }
      // Runs after every choice, a cancelled dialog included, so that the box returns to the path
      // entry and does not stay on "Choose…" or "None".
      refill();
    });
    view->addRow("Curves:", chooser);
  } else if (auto* hs = dynamic_cast<ODHighlightsAndShadowsBatchController*>(&c)) {
    hs->awakeFromNib();
    view->addField("Shadows:", "properties.shadows", &hs->shadowsFormatter());
    view->addField("Highlights:", "properties.highlights", &hs->highlightsFormatter());
  } else if (auto* eq = dynamic_cast<ODEqualizerBatchController*>(&c)) {
    eq->awakeFromNib();
    static const char* const kBands[] = {"Band 1:", "Band 2:", "Band 3:", "Band 4:", "Band 5:",
                                         "Band 6:", "Band 7:", "Band 8:", "Band 9:"};
    // The labels count from 1 and the keys from 0, so "Band 1:" edits "properties.val0" and "Band
    // 9:" edits "properties.val8".
    for (int i = 0; i < 9; ++i) view->addField(kBands[i], "properties.val" + std::to_string(i), &eq->formatter());
  } else if (auto* white = dynamic_cast<ODWhitePointBatchController*>(&c)) {
    white->awakeFromNib();
    view->addField("Red:", "properties.red", &white->formatter());
    view->addField("Green:", "properties.green", &white->formatter());
    view->addField("Blue:", "properties.blue", &white->formatter());
  } else if (auto* threshold = dynamic_cast<ODThresholdBatchController*>(&c)) {
    threshold->awakeFromNib();
    view->addField("Threshold:", "properties.thresholdValue", &threshold->formatter());
  } else {
    delete view;
    return nullptr;
  }
  return view;
}

}  // namespace

// Text insertion is tested first and apart from the loop, because its builder takes the concrete
// controller type and so does not fit the common signature. The other builders are tried in the
// order given, and the first form that is not null wins. A null result means that no form here
// suits the controller; otherwise the caller gets the new widget, which belongs to parent if there
// is one.
QWidget* newGeometryToneBatchView(ODBatchController& controller, QWidget* parent) {
  if (auto* text = dynamic_cast<ODInsertTextBatchController*>(&controller)) return insertTextView(*text, parent);
  for (auto make : {canvasView, drawingView, cropView, geometryView, toneView})
    if (QWidget* view = make(controller, parent)) return view;
  return nullptr;
}

// Returns the radio buttons in the order of their insertInfo codes, whatever column they stand in.
// The result has six places in all cases; a place stays null if there is no button with that code,
// and all six are null for a null view.
std::vector<QAbstractButton*> insertTextInformationButtons(QWidget* view) {
  std::vector<QAbstractButton*> buttons(6, nullptr);
  if (!view) return buttons;
  for (QRadioButton* radio : view->findChildren<QRadioButton*>()) {
    const QVariant tag = radio->property("insertInfo");
    // Radio buttons without the property are passed over, and the range test keeps a code outside
    // 0 to 5 from writing past the end of the vector.
    if (tag.isValid() && tag.toLongLong() >= 0 && tag.toLongLong() < 6) buttons[std::size_t(tag.toLongLong())] = radio;
  }
  return buttons;
}

}  // namespace od
