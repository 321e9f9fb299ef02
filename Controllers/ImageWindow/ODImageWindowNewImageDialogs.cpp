#include "Controllers/ImageWindow/ODImageWindowNewImageDialogs.h"

#include <QObject>
#include <algorithm>
#include <cstdio>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Effects/Velcron/FilterContexts.h"
#include "Controllers/DocumentModel/ODDocument.h"

namespace od {

namespace {

ODSettingsDialog::Definition definition(const char* window, QString title, std::vector<ODDialogField> fields,
                                        QString text = {}) {
  ODSettingsDialog::Definition d;
  d.windowName = QString::fromLatin1(window);
  d.title = std::move(title);
  d.fields = std::move(fields);
  d.text = std::move(text);
  return d;
}

/// A value the dialog itself holds while it runs (the caller reads it afterwards).
ODFieldStore heldNumber(std::shared_ptr<double> value) {
  ODFieldStore store;
  store.read = [value]() -> std::optional<double> { return *value; };
  store.write = [value](double v) { *value = v; };
  return store;
}

ODFieldStore heldText(std::shared_ptr<std::string> value) {
  ODFieldStore store;
  store.readText = [value]() -> std::optional<std::string> { return *value; };
  store.writeText = [value](const std::string& v) { *value = v; };
  return store;
}

std::string copyName(const std::string& name) {
  std::string format = localizedText("Copy of %@");
  const std::size_t at = format.find("%@");
  if (at == std::string::npos) return format + " " + name;
  return format.replace(at, 2, name);
}

std::vector<QString> titlesOf(const std::vector<ODImageDocumentPtr>& documents) {
  std::vector<QString> titles;
  for (const ODImageDocumentPtr& d : documents) titles.push_back(QString::fromStdString(d->displayName()));
  return titles;
}

std::vector<ODImageDocumentPtr> openImageDocuments() {
  std::vector<ODImageDocumentPtr> images;
  if (ODBaseDocumentController* controller = ODBaseDocumentController::sharedDocumentController())
    for (const ODDocumentPtr& d : controller->documents())
      if (auto image = std::dynamic_pointer_cast<ODImageDocument>(d)) images.push_back(image);
  return images;
}

}  // namespace

// ---- Duplicate ---------------------------------------------------------------------------

ODDuplicateDialog::ODDuplicateDialog(const std::string& name, std::shared_ptr<std::string> output)
    : ODSettingsDialog(definition("ODDuplicateDialog", QObject::tr("Duplicate"),
                                  {ODDialogField::textRow("outputName", QObject::tr("Name:"), heldText(output))})),
      oldName_(name),
      outputName_(std::move(output)) {
  *outputName_ = copyName(name);
}

// ---- Dither ------------------------------------------------------------------------------

ODDitherDialog::ODDitherDialog()
    : ODSettingsDialog(definition(
          "ODDitherDialog", QObject::tr("Dither"),
          {ODDialogField::choiceRow("ditherMatrixIndex", QObject::tr("Matrix:"),
                                    {QObject::tr("2x2"), QObject::tr("3x3"), QObject::tr("4x4"), QObject::tr("5x5"),
                                     QObject::tr("6x6"), QObject::tr("7x7"), QObject::tr("8x8")},
                                    1, ODFieldStore::recordProperty("ditherMatrixIndex"), {1, 2, 3, 4, 5, 6, 7})})) {}

// ---- Image calculator --------------------------------------------------------------------

ODImageCalculatorDialog::ODImageCalculatorDialog(ODImageDocument* document, std::vector<ODImageDocumentPtr> candidates)
    : ODSettingsDialog([&] {
        // The window's own image comes first, the next open image second.
        auto own = std::find_if(candidates.begin(), candidates.end(),
                                [document](const ODImageDocumentPtr& d) { return d.get() == document; });
        const int first = own == candidates.end() ? 0 : int(own - candidates.begin());
        const int second = candidates.size() > 1 ? (first == 0 ? 1 : 0) : 0;
        return definition(
            "ODImageCalculatorDialog", QObject::tr("Image Calculator"),
            {ODDialogField::choiceRow("firstDocument", QObject::tr("First image:"), titlesOf(candidates), first,
                                      heldNumber(std::make_shared<double>(first))),
             ODDialogField::choiceRow("secondDocument", QObject::tr("Second image:"), titlesOf(candidates), second,
                                      heldNumber(std::make_shared<double>(second))),
             ODDialogField::textRow("resultName", QObject::tr("Result name:"),
                                    heldText(std::make_shared<std::string>(localizedText("Calculator Result"))))});
      }()),
      candidates_(std::move(candidates)) {}

std::unique_ptr<ODImageCalculatorDialog> ODImageCalculatorDialog::imageCalculatorDialogForDocument(
    ODImageDocument* document) {
  return std::make_unique<ODImageCalculatorDialog>(document, openImageDocuments());
}

ODImageDocument* ODImageCalculatorDialog::candidate(const char* key) const {
  const std::int64_t index = integerValue(key);
  if (index < 0 || std::size_t(index) >= candidates_.size()) return nullptr;
  return candidates_[std::size_t(index)].get();
}

ODImageDocument* ODImageCalculatorDialog::firstDocument() const { return candidate("firstDocument"); }
ODImageDocument* ODImageCalculatorDialog::secondDocument() const { return candidate("secondDocument"); }

std::string ODImageCalculatorDialog::resultName() const {
  return const_cast<ODImageCalculatorDialog*>(this)->form().text("resultName");
}

// ---- Merge frames ------------------------------------------------------------------------

ODMergeFramesInWindowDialog::ODMergeFramesInWindowDialog()
    : ODSettingsDialog(definition("ODMergeFramesInWindowDialog", QObject::tr("All Frames into New Window"),
                                  {ODDialogField::numberRow("framesPerRowToMerge", QObject::tr("Frames per row:"), 2,
                                                            500, 8, 0,
                                                            ODFieldStore::recordProperty("framesPerRowToMerge"))})) {}

void ODMergeFramesInWindowDialog::prepareToShow() {
  // A stored count of 1 or less is raised to the smallest useful one.
  if (ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults())
    if (bridge->integerForKey("framesPerRowToMerge") <= 1)
      bridge->setValueForKey(PropertyValue(std::int64_t(2)), "framesPerRowToMerge");
  ODSettingsDialog::prepareToShow();
}

// ---- Red eye -------------------------------------------------------------------------------

namespace {

// A red-eye level: its slider's tag, the arrows adding or taking the step count, held
// within the level's range.
ODDialogField redEyeLevel(const char* key, QString label, double minimum, double maximum, double reset, int tag) {
  ODDialogField row = ODDialogField::numberRow(key, std::move(label), minimum, maximum, reset, 0,
                                               ODFieldStore::recordProperty(key));
  row.tag = tag;
  row.arrow = [minimum, maximum](double v, bool up, int steps) {
    return std::clamp(up ? v + steps : v - steps, minimum, maximum);
  };
  return row;
}

}  // namespace

ODRedEyeSettingsDialog::ODRedEyeSettingsDialog()
    : ODSteppedSettingsDialog(definition(
          "ODRedEyeSettingsDialog", QObject::tr("Red Eye Settings"),
          {redEyeLevel("redEyeDarkenLeve", QObject::tr("Darken pupils (%):"), 0, 100, 25, 100),
           redEyeLevel("redEyeReduceLevelForPro", QObject::tr("Red Eye Pro reduction:"), 5, 50, 20, 101),
           redEyeLevel("redEyeRedDetectionLevel", QObject::tr("Red detection level:"), 1, 90, 30, 102),
           ODDialogField::colourRow("redEyeColor", QObject::tr("Pupil colour:"),
                                    ODFieldStore::recordColour("redEyeColor"))})) {}

void ODRedEyeSettingsDialog::reset() {
  form().setValue("redEyeDarkenLeve", 25);
  form().setValue("redEyeReduceLevelForPro", 20);
  form().setValue("redEyeRedDetectionLevel", 30);
  // Grey: half of every component.
  form().setColour("redEyeColor", RGBColor{0x8000, 0x8000, 0x8000});
  rowsChanged();
}

}  // namespace od
