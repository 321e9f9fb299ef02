/*
 * Chooses the settings view for a batch function by the class name of its controller, and builds
 * the panel that edits an image filter's inputs. Views come from a shared table of maker
 * functions; classes not in it fall back to newBatchSettingsView. The filter view works in two
 * ways: with a live filter object it borrows the filter panel's controls and acts as their
 * delegate, otherwise it makes plain fields from the stored record. Either way each accepted
 * change ends in the controller's noteFilterDidChange.
 */
#include "Batch/Dialogs/ODBatchSettingsViews.h"

#include <QColorDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <map>
#include <mutex>

#include "Batch/Views/ODConditionBatchViews.h"
#include "Batch/Views/ODScaleBatchView.h"
#include "Effects/Filters/ODFilterRecords.h"

namespace od {
namespace {

// The table is filled with the two built-in views on first use, so a registration made during
// static initialisation finds it ready. It is never freed, so it also outlives other statics at
// exit.
std::map<std::string, ODBatchSettingsViews::Maker>& makers() {
  static auto* m = [] {
    auto* table = new std::map<std::string, ODBatchSettingsViews::Maker>;
    (*table)[ODScaleBatchController::kClassName] = [](ODBatchController& c) -> std::unique_ptr<QWidget> {
      // The table is looked up by text, so the type is checked again here; a controller of another
      // type gets no view.
      auto* scale = dynamic_cast<ODScaleBatchController*>(&c);
      return scale ? std::make_unique<ODScaleBatchView>(*scale) : nullptr;
    };
    (*table)[ODCIFilterBatchController::kClassName] = [](ODBatchController& c) -> std::unique_ptr<QWidget> {
      auto* filter = dynamic_cast<ODCIFilterBatchController*>(&c);
      return filter ? std::make_unique<ODCIFilterBatchView>(*filter) : nullptr;
    };
    return table;
  }();
  return *m;
}

// Ten significant digits without trailing zeros: 0.1 shows as 0.1, and a third as 0.3333333333.
QString numberText(double v) { return QString::number(v, 'g', 10); }

}  // namespace

void ODBatchSettingsViews::registerViewMaker(const std::string& className, Maker maker) {
  makers()[className] = std::move(maker);
}

std::unique_ptr<QWidget> ODBatchSettingsViews::viewForController(ODBatchController& controller) {
  if (!controller.hasProperties()) return nullptr;
  // A view registered for the class comes first; the batch functions' own views serve
  // every other class that has settings.
  auto it = makers().find(controller.className());
  std::unique_ptr<QWidget> view =
      it != makers().end() ? it->second(controller) : std::unique_ptr<QWidget>(newBatchSettingsView(controller));
  // The view opens at its preferred size but at least 260 wide; a hint of 200 by 90 becomes 260 by
  // 90.
  if (view) view->resize(view->sizeHint().expandedTo(QSize(260, 10)));
  return view;
}

ODCIFilterBatchView::ODCIFilterBatchView(ODCIFilterBatchController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  auto* form = new QFormLayout(this);
  const std::optional<ODFilterRecord> filter = controller.filter();
  if (!filter) return;  // an unknown filter: no controls
  std::string refused;
  filter_ = filterFromRecordValue(filter->propertyValue(), &refused);
  if (filter_) {
    // The filter panel's controls, positions in percent of each picture; the panel's
    // own view (categories, thumbnails) stays hidden.
    panel_ = ODCoreImageFiltersViewContainer::coreImageFiltersContainer(this);
    panel_->hide();
    panel_->useRelativeValues = true;
    panel_->usePercentForRelativeValues = true;
    // filter_ is already set here, so currentCoreImageFilter() can answer as soon as the panel has
    // its delegate.
    panel_->setDelegate(this);
    // The container with the controls is taken out of the hidden panel and given to this view;
    // left inside, it would be hidden too.
    QWidget* params = panel_->takeFilterParamsContainer();
    params->setParent(this);
    params->resize(300, 10);
    if (filter->hasEditableInputs()) {
      panel_->constructControlsForFilter(filter_);
    } else {
      panel_->startParamControlsConstructing();
      panel_->addDescriptionForFilter(*filter_);
      panel_->finishParamControlsConstructing();
    }
    // The needed height is asked for only after the controls exist.
    params->setMinimumSize(300, panel_->paramsMinimumHeight());
    form->addRow(params);
    if (!filter->hasEditableInputs()) description_ = params->findChild<QLabel*>();
    return;
  }
  if (!filter->hasEditableInputs()) {
    description_ = new QLabel(QString::fromStdString(filter->description.value_or("")), this);
    description_->setWordWrap(true);
    form->addRow(description_);
    return;
  }
  for (const ODFilterInput& input : filter->inputs) {
    if (input.key == "inputImage" || !input.value) continue;
    const QString label = QString::fromStdString(input.displayName) + ":";
    const ODFilterValue& v = *input.value;
    const std::string key = input.key;
    if (v.type == ODFilterValue::Type::number || v.type == ODFilterValue::Type::vector) {
      auto* row = new QWidget(this);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      std::vector<QLineEdit*> edits;
      for (double n : v.numbers) {
        auto* e = new QLineEdit(numberText(n), row);
        h->addWidget(e);
        edits.push_back(e);
        // The key is captured by value, because the record copy that the loop walks ends with the
        // constructor.
        connect(e, &QLineEdit::editingFinished, this, [this, key, t = v.type] { storeFields(key, t); });
      }
      fields_.emplace_back(key, edits);
      form->addRow(label, row);
    } else if (v.type == ODFilterValue::Type::color) {
      auto* well = new QPushButton(this);
      well->setObjectName(QString::fromStdString(key));
      connect(well, &QPushButton::clicked, this, [this, key] {
        const QColor chosen = QColorDialog::getColor(Qt::white, this, QString(), QColorDialog::ShowAlphaChannel);
        if (chosen.isValid()) chooseColor(key, chosen);
      });
      form->addRow(label, well);
    } else {
      form->addRow(label, new QLabel(QString::fromStdString(ODCIFilterBatchController::describe(controller.properties()).text), this));
    }
  }
}

std::vector<QLineEdit*> ODCIFilterBatchView::fieldsForKey(const std::string& key) const {
  for (const auto& [k, edits] : fields_)
    if (k == key) return edits;
  return {};
}

void ODCIFilterBatchView::storeFields(const std::string& key, ODFilterValue::Type type) {
  std::vector<double> numbers;
  for (QLineEdit* e : fieldsForKey(key)) {
    bool ok = false;
    const double n = e->text().toDouble(&ok);
    if (!ok) return;  // an unreadable entry stores nothing
    numbers.push_back(n);
  }
  controller_.noteFilterDidChange(key, ODFilterValue{type, numbers, {}});
}

// With a live filter the colour goes through store(), so that filter and record change together;
// without one only the record exists.
void ODCIFilterBatchView::chooseColor(const std::string& key, const QColor& color) {
  if (filter_) {
    store(CIColor{color.redF(), color.greenF(), color.blueF(), color.alphaF()}, key);
    return;
  }
  controller_.noteFilterDidChange(key, ODFilterValue::color(color.redF(), color.greenF(), color.blueF(), color.alphaF()));
}

// The value is stored before the controls are invalidated, so that they are refreshed from the new
// one.
void ODCIFilterBatchView::noteCoreImageFilterDidChangeWithTransform(const CGAffineTransform& t, const std::string& key) {
  store(t, key);
  if (panel_) panel_->invalidateAffineControlsForKey(key);
}

void ODCIFilterBatchView::noteCoreImageFilterDidChangeWithNumber(double v, const std::string& key) {
  store(v, key);
  if (panel_) panel_->invalidateNumberControlsForKey(key);
}

// The panel's report: set on the filter, then stored in the function's record.
void ODCIFilterBatchView::store(const CIValue& value, const std::string& key) {
  if (!filter_) return;
  filter_->setValueForKey(value, key);
  if (const double* n = std::get_if<double>(&value)) {
    controller_.noteFilterDidChange(key, ODFilterValue::number(*n));
  } else if (const CIVector* v = std::get_if<CIVector>(&value)) {
    controller_.noteFilterDidChange(key, ODFilterValue::vector(v->values()));
  } else if (const CIColor* c = std::get_if<CIColor>(&value)) {
    controller_.noteFilterDidChange(key, ODFilterValue::color(c->red, c->green, c->blue, c->alpha));
  } else if (const CGAffineTransform* t = std::get_if<CGAffineTransform>(&value)) {
    // The six numbers are kept in the order a, b, c, d, tx, ty; the identity is 1, 0, 0, 1, 0, 0.
    controller_.noteFilterDidChange(key, ODFilterValue{ODFilterValue::Type::transform, {t->a, t->b, t->c, t->d, t->tx, t->ty}, {}});
  }
}

}  // namespace od
