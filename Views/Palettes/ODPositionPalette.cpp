/*
 * Lays out the label groups of the position palette and keeps them in step with its state object.
 * A change in the state reaches refresh through key observers, and refresh copies the texts into
 * the labels and shows the groups that apply. A change of the unit preference takes a longer way:
 * it goes to the state, which recomputes its fields and announces them, and that announcement
 * triggers refresh. Data flows back to the state only from the proportions check box and at
 * termination.
 */
#include "Views/Palettes/ODPositionPalette.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {
namespace {

// Null when there is no shared context, so callers test the result on every use instead of keeping
// the pointer.
ODUserDefaultsBridge* preferences() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->userDefaults() : nullptr;
}

// A value field: a label whose description names its outlet for assistive tools (its
// accessible name stays the text it shows).
QLabel* valueField(QWidget* parent, const char* outlet) {
  auto* field = new QLabel(parent);
  field->setObjectName(QString::fromLatin1(outlet));
  field->setAccessibleDescription(QString::fromLatin1(outlet));
  field->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Leaves room for a value even while the label is empty.
  field->setMinimumWidth(56);
  return field;
}

// One group: pairs of a caption and its field in rows of two.
QWidget* group(QWidget* parent, std::initializer_list<std::pair<const char*, QLabel*>> cells) {
  auto* box = new QWidget(parent);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(6);
  int i = 0;
  for (const auto& [caption, field] : cells) {
    // The field moves from the palette into the box, so hiding the group hides its fields too.
    field->setParent(box);
    // Two pairs share a row of four columns: the fourth cell, i = 3, puts its caption in row 1,
    // column 2 and its field in column 3.
    grid->addWidget(new QLabel(QObject::tr(caption), box), i / 2, (i % 2) * 2, Qt::AlignRight);
    grid->addWidget(field, i / 2, (i % 2) * 2 + 1);
    ++i;
  }
  return box;
}

QString number(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return QString::fromLatin1(text);
}

}  // namespace

// The state must exist before the observers below are added, and all labels before the closing
// refresh, which writes to them without null checks.
ODPositionPalette::ODPositionPalette()
    : ODPalette("ODPositionPalette"), state_(std::make_unique<ODPositionPaletteState>()) {
  setObjectName(QStringLiteral("ODPositionPalette"));
  setWindowTitle(tr("Position"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 6);
  xField_ = valueField(this, "xField");
  yField_ = valueField(this, "yField");
  posUnitsField_ = valueField(this, "posUnitsField");
  positionGroup_ = group(this, {{"X:", xField_}, {"Y:", yField_}});
  wField_ = valueField(this, "wField");
  hField_ = valueField(this, "hField");
  selUnitsField_ = valueField(this, "selUnitsField");
  selectionGroup_ = group(this, {{"W:", wField_}, {"H:", hField_}});
  dField_ = valueField(this, "dField");
  aField_ = valueField(this, "aField");
  ratioField_ = valueField(this, "ratioField");
  rectangleGroup_ = group(this, {{"D:", dField_}, {"A:", aField_}, {"W/H:", ratioField_}});
  rField_ = valueField(this, "rField");
  gField_ = valueField(this, "gField");
  bField_ = valueField(this, "bField");
  htmlField_ = valueField(this, "htmlField");
  colorGroup_ = group(this, {{"R:", rField_}, {"G:", gField_}, {"B:", bField_}, {"HTML:", htmlField_}});
  commentField_ = valueField(this, "commentField");
  commentGroup_ = group(this, {{"", commentField_}});
  textX_ = valueField(this, "textX");
  textY_ = valueField(this, "textY");
  textW_ = valueField(this, "textWidth");
  textH_ = valueField(this, "textHeight");
  textAngle_ = valueField(this, "angleField");
  textGroup_ = group(this, {{"X:", textX_}, {"Y:", textY_}, {"W:", textW_}, {"H:", textH_}, {"Angle:", textAngle_}});
  constraintButton_ = new QCheckBox(tr("Keep Proportions"), textGroup_);
  constraintButton_->setObjectName(QStringLiteral("constraintButton"));
  // The five text pairs fill rows 0 to 2, so the check box takes row 3 across all four columns.
  // Another row of pairs would need this number raised.
  static_cast<QGridLayout*>(textGroup_->layout())->addWidget(constraintButton_, 3, 0, 1, 4);
  // One way only: refresh does not set the check box from the state.
  connect(constraintButton_, &QCheckBox::toggled, this, [this](bool on) { state_->setEnabledConstraints(on); });
  for (QWidget* w : {positionGroup_, selectionGroup_, rectangleGroup_, colorGroup_, commentGroup_, textGroup_})
    column->addWidget(w);
  // The unit labels stand outside the groups in a row of their own; refresh shows one of the two,
  // by selection mode.
  auto* units = new QWidget(this);
  auto* unitsRow = new QGridLayout(units);
  unitsRow->setContentsMargins(0, 0, 0, 0);
  unitsRow->addWidget(posUnitsField_, 0, 0);
  unitsRow->addWidget(selUnitsField_, 0, 1);
  column->addWidget(units);
  column->addStretch(1);

  QPointer<ODPositionPalette> self(this);
  // Observers hear both the announcement before a change and the one after it; only the latter
  // refreshes, when the new values are in place. One setter may announce several of these keys and
  // so refresh more than once.
  for (const char* key : {"contentHeight", "isSelectionModeActive", "measurementUnits", "fields"})
    tokens_.push_back(state_->addObserver(key, [self](const std::string&, KeyValueChange change) {
      if (self && change == KeyValueChange::didChange) self->refresh();
    }));
  // Without preferences the token stays 0, which later means there is nothing to remove.
  if (ODUserDefaultsBridge* prefs = preferences())
    unitsToken_ = prefs->addObserver("measurementUnits", [self](const std::string&, KeyValueChange change) {
      if (self && change == KeyValueChange::didChange) self->state_->measurementUnitsDidChange();
    });
  // Nothing has been announced yet, so the labels get their first contents here.
  refresh();
}

ODPositionPalette::~ODPositionPalette() {
  // The state is still alive in this body, as members are destroyed after it.
  for (auto token : tokens_) state_->removeObserver(token);
  if (unitsToken_)
    if (ODUserDefaultsBridge* prefs = preferences()) prefs->removeObserver(unitsToken_);
}

void ODPositionPalette::prepareToTerminate() {
  state_->setDocumentData(nullptr);
  state_->setSelectedText(nullptr);
  if (unitsToken_)
    if (ODUserDefaultsBridge* prefs = preferences()) prefs->removeObserver(unitsToken_);
  // Zeroed so the destructor does not remove the same observer again. The observers on the state
  // stay until then.
  unitsToken_ = 0;
}

// Only reads the state, so the observers that call it cannot set off another round.
void ODPositionPalette::refresh() {
  const ODPositionPaletteState& s = *state_;
  const auto& f = s.fields();
  const auto q = [](const std::string& t) { return QString::fromStdString(t); };
  xField_->setText(q(f.x));
  yField_->setText(q(f.y));
  wField_->setText(q(f.w));
  hField_->setText(q(f.h));
  dField_->setText(q(f.d));
  aField_->setText(q(f.a));
  ratioField_->setText(q(f.ratio));
  rField_->setText(q(f.r));
  gField_->setText(q(f.g));
  bField_->setText(q(f.b));
  htmlField_->setText(q(f.html));
  commentField_->setText(q(f.comment));
  posUnitsField_->setText(q(s.measurementUnits()));
  selUnitsField_->setText(q(s.measurementUnits()));
  // The groups that apply, by what the state shows.
  const bool colour = s.color().has_value(), comment = s.comment().has_value();
  const bool selecting = s.isSelectionModeActive();
  // A colour or a comment takes the place of both the position and the selection group. A
  // rectangle selection shows its group below the width and height, not instead of them.
  positionGroup_->setVisible(!selecting && !colour && !comment);
  selectionGroup_->setVisible(selecting && !colour && !comment);
  rectangleGroup_->setVisible(s.isRectangleSelection());
  colorGroup_->setVisible(colour);
  commentGroup_->setVisible(comment);
  posUnitsField_->setVisible(!selecting);
  selUnitsField_->setVisible(selecting);
  textGroup_->setVisible(s.isTextPaletteVisible());
  if (auto text = s.selectedText(); text && s.isTextPaletteVisible()) {
    const CGRect r = text->rect();
    textX_->setText(number("%.0f", r.origin.x));
    textY_->setText(number("%.0f", r.origin.y));
    textW_->setText(number("%.0f", r.size.width));
    textH_->setText(number("%.0f", r.size.height));
    // The angle is kept in radians and shown in degrees within 0 to 360, one decimal.
    double degrees = std::fmod(text->angle() * 180.0 / M_PI, 360.0);
    if (degrees < 0) degrees += 360.0;
    textAngle_->setText(number("%.1f\u00b0", degrees));
  }
  // Fits the window to the groups now visible. If that changes the size of a shown palette,
  // resizeEvent stores the new frame.
  adjustSize();
}

}  // namespace od
