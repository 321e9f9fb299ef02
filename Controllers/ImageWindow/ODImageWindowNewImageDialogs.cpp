/*
 * Builds five modal dialogs as lists of rows, where each row carries a store that says where its
 * value is read and written. Most rows write straight to the parameter record, but the duplicate
 * name and the calculator's two operands are held by shared pointers, so they last only as long as
 * the dialog. The calculator filters the open documents first and then treats its operand values
 * as positions in that filtered list. Its preview is redrawn from the current rows after the
 * dialog is prepared and after each change except one to the result name.
 */
#include "Controllers/ImageWindow/ODImageWindowNewImageDialogs.h"

#include <QObject>
#include <algorithm>
#include <cstdio>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Effects/Dialogs/States/ODImageCalculatorRules.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Effects/Velcron/FilterContexts.h"
#include "Controllers/DocumentModel/ODDocument.h"

namespace od {

namespace {

// Gathers what the base class needs into one value, so a constructor can pass it in its
// initialiser list. No dialog here gives a text, so that stays empty.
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
  // Both lambdas capture the shared pointer by value, so the number lives as long as some copy of
  // the store does, and what one copy writes the others read.
  ODFieldStore store;
  store.read = [value]() -> std::optional<double> { return *value; };
  store.write = [value](double v) { *value = v; };
  return store;
}

// The text counterpart of heldNumber. ODDuplicateDialog keeps the same pointer as its outputName_,
// so a name typed in the row is what outputName() returns, without a step to copy it out.
ODFieldStore heldText(std::shared_ptr<std::string> value) {
  ODFieldStore store;
  store.readText = [value]() -> std::optional<std::string> { return *value; };
  store.writeText = [value](const std::string& v) { *value = v; };
  return store;
}

// Puts the name into the translated pattern: "Copy of %@" with "cat.png" gives "Copy of cat.png".
// Only the first placeholder is replaced, so a "%@" inside the name itself stays. A translation
// without the placeholder gets the name appended after a space.
std::string copyName(const std::string& name) {
  std::string format = localizedText("Copy of %@");
  const std::size_t at = format.find("%@");
  if (at == std::string::npos) return format + " " + name;
  return format.replace(at, 2, name);
}

// Titles come in the order of the documents, because a row's chosen index is later used as an
// index into the same list.
std::vector<QString> titlesOf(const std::vector<ODImageDocumentPtr>& documents) {
  std::vector<QString> titles;
  for (const ODImageDocumentPtr& d : documents) titles.push_back(QString::fromStdString(d->displayName()));
  return titles;
}

// Documents of other kinds fail the cast and are skipped, the rest keep their order. The shared
// pointers keep the images alive while the dialog holds them. Without a document controller the
// list is empty.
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

namespace {

// The documents the calculator offers (no movies) and the two it proposes.
struct CalculatorChoice {
  // Both numbers are positions in offered, not in the list of candidates it was picked from.
  std::vector<ODImageDocumentPtr> offered;
  int first = 0, second = 0;
};
// Turns the open documents into the flags and start position the operand rule works on, then maps
// its answer back. If the rule offers positions 0 and 2, offered holds candidates[0] and
// candidates[2].
CalculatorChoice calculatorChoice(ODImageDocument* document, const std::vector<ODImageDocumentPtr>& candidates) {
  std::vector<bool> movie;
  // One past the end means that the window's document is not among the candidates, which is also
  // the result for a null document.
  std::size_t initial = candidates.size();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& data = candidates[i]->documentData();
    // One flag for each candidate, at the same position. A candidate without data counts as no
    // movie and does not drop out here.
    movie.push_back(data && data->movie() != nullptr);
    if (candidates[i].get() == document) initial = i;
  }
  const ODImageCalculatorRules::Operands o = ODImageCalculatorRules::operands(movie, initial);
  CalculatorChoice c;
  for (std::size_t i : o.offered) c.offered.push_back(candidates[i]);
  c.first = int(o.first);
  c.second = int(o.second);
  return c;
}

}  // namespace

ODImageCalculatorDialog::ODImageCalculatorDialog(ODImageDocument* document, std::vector<ODImageDocumentPtr> candidates)
    : ODSettingsDialog([&] {
        // Runs before the members are made: the offered documents replace the candidates.
        const CalculatorChoice choice = calculatorChoice(document, candidates);
        // The rows below number their choices by this list and candidate() looks the numbers up in
        // candidates_, which is made from the same variable once the base is built. Keeping the
        // unfiltered list would shift the choices by each movie left out.
        candidates = choice.offered;
        // Only the reading side of this store is replaced below; writing still goes where
        // userDefaultText sends it, so the name is there for the next use.
        ODDialogField name = ODDialogField::textRow("resultName", QObject::tr("Result name:"),
                                                    ODFieldStore::userDefaultText("ODImageCalculator"));
        // A first use offers the default name.
        name.store.readText = [] {
          // A missing value, or one that is not a string, gives a null pointer here and so the
          // default name.
          const PropertyValue v = UserDefaults::standardUserDefaults().objectForKey("ODImageCalculator");
          const std::string* s = v.asString();
          return std::optional<std::string>(s ? *s : localizedText("ImageCalculator"));
        };
        // The two image rows are numbered from 0 and held by the dialog alone, since a position in
        // today's list means nothing the next time. The operation row names its values explicitly,
        // from 1 for Sum to 10 for Second image; titles and values must stay in step.
        return definition(
            "ODImageCalculatorDialog", QObject::tr("Image Calculator"),
            {ODDialogField::choiceRow("firstDocument", QObject::tr("First image:"), titlesOf(choice.offered),
                                      choice.first, heldNumber(std::make_shared<double>(choice.first))),
             ODDialogField::choiceRow("secondDocument", QObject::tr("Second image:"), titlesOf(choice.offered),
                                      choice.second, heldNumber(std::make_shared<double>(choice.second))),
             ODDialogField::choiceRow("imageCalculatorMode", QObject::tr("Operation:"),
                                      {QObject::tr("Sum"), QObject::tr("Difference"), QObject::tr("Product"),
                                       QObject::tr("Quotient"), QObject::tr("AND"), QObject::tr("OR"),
                                       QObject::tr("XOR"), QObject::tr("Larger value"), QObject::tr("Smaller value"),
                                       QObject::tr("Second image")},
                                      1, ODFieldStore::recordProperty("imageCalculatorMode"),
                                      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
             ODDialogField::numberRow("imageCalculatorMultiFactor", QObject::tr("Multiplier:"), 0, 255, 1, 2,
                                      ODFieldStore::recordProperty("imageCalculatorMultiFactor")),
             ODDialogField::numberRow("imageCalculatorPlusFactor", QObject::tr("Addend:"), 0, 255, 0, 2,
                                      ODFieldStore::recordProperty("imageCalculatorPlusFactor")),
             std::move(name)});
      }()),
      candidates_(std::move(candidates)) {}

// Passes on every open image document; the constructor drops the movies.
std::unique_ptr<ODImageCalculatorDialog> ODImageCalculatorDialog::imageCalculatorDialogForDocument(
    ODImageDocument* document) {
  return std::make_unique<ODImageCalculatorDialog>(document, openImageDocuments());
}

// The smallest size, 200 by 150, is also the size updatePreview falls back on when there is no
// view.
QWidget* ODImageCalculatorDialog::buildExtraView(QWidget* parent) {
  preview_ = new ODImagePreviewView(parent);
  preview_->setObjectName(QStringLiteral("imagePreviewView"));
  preview_->setAccessibleName(QObject::tr("Preview"));
  preview_->setMinimumSize(200, 150);
  return preview_;
}

// The flag is down while the base class prepares the rows, so changes reported meanwhile build no
// preview. One preview is then built from the finished rows.
void ODImageCalculatorDialog::prepareToShow() {
  initialized_ = false;
  ODSettingsDialog::prepareToShow();
  initialized_ = true;
  updatePreview();
}

void ODImageCalculatorDialog::settingsDidChange() {
  // The name takes no part in the picture.
  if (form().lastChangedKey() != "resultName") updatePreview();
}

// Combines the two chosen images at the size of the view and shows the result. The operands,
// operation and factors are read from the rows each time, so nothing needs to be passed in.
void ODImageCalculatorDialog::updatePreview() {
  if (!initialized_) return;
  // Counted before the operands are checked, so an attempt that ends in an empty preview counts
  // too.
  ++previews_;
  ODImageDocument* first = firstDocument();
  ODImageDocument* second = secondDocument();
  CGImageRef image = nullptr;
  if (first && second && first->documentData() && second->documentData()) {
    // Measured in device pixels and never below 1: a view 200 wide on a screen of ratio 2 asks for
    // 400.
    const double w = preview_ ? std::max(1.0, preview_->width() * preview_->devicePixelRatioF()) : 200;
    const double h = preview_ ? std::max(1.0, preview_->height() * preview_->devicePixelRatioF()) : 150;
    if (CGContextRef c = ODEffectsBridge::copyImageCalculatorPreviewForDocumentData(
            first->documentData()->docData().get(), second->documentData()->docData().get(), int(operatorCode()),
            multiFactor(), plusFactor(), CGRectMake(0, 0, w, h))) {
      // The image is a separate object from the context, so the context can be released at once.
      image = CGBitmapContextCreateImage(c);
      CGContextRelease(c);
    }
  }
  // No combination (images that cannot be combined): the preview is emptied.
  if (preview_) preview_->setImage(image);
  // Gives up the reference that came with creating the image, after the view has been handed it.
  if (image) CGImageRelease(image);
}

// Resolves a row's value to a document; a negative number or one past the end gives null, as with
// index 3 of three images. The pointer is not owned by the caller: candidates_ keeps the document
// alive, so use it while the dialog exists.
ODImageDocument* ODImageCalculatorDialog::candidate(const char* key) const {
  const std::int64_t index = integerValue(key);
  if (index < 0 || std::size_t(index) >= candidates_.size()) return nullptr;
  return candidates_[std::size_t(index)].get();
}

ODImageDocument* ODImageCalculatorDialog::firstDocument() const { return candidate("firstDocument"); }
ODImageDocument* ODImageCalculatorDialog::secondDocument() const { return candidate("secondDocument"); }

std::string ODImageCalculatorDialog::resultName() const {
  // The cast only serves to reach form() from a const method; the text is read, not changed.
  return const_cast<ODImageCalculatorDialog*>(this)->form().text("resultName");
}

// ---- Merge frames ------------------------------------------------------------------------

ODMergeFramesInWindowDialog::ODMergeFramesInWindowDialog()
    : ODSettingsDialog(definition("ODMergeFramesInWindowDialog", QObject::tr("All Frames into New Window"),
                                  {ODDialogField::numberRow("framesPerRowToMerge", QObject::tr("Frames per row:"), 2,
                                                            500, 8, 0,
                                                            ODFieldStore::recordProperty("framesPerRowToMerge"))})) {}

// The stored count is corrected before the base class prepares the row, so 0 or 1 has already
// become 2, the row's own minimum, by then.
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
  // The limits are captured by value because the row outlives this call. With the range 5 to 50, a
  // step of 10 up from 48 gives 58 and is held at 50.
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

// These numbers repeat the reset values given to the rows in the constructor, so a change to one
// place has to be made in the other. Values go through the form, as if entered there.
void ODRedEyeSettingsDialog::reset() {
  form().setValue("redEyeDarkenLeve", 25);
  form().setValue("redEyeReduceLevelForPro", 20);
  form().setValue("redEyeRedDetectionLevel", 30);
  // Grey: half of every component.
  form().setColour("redEyeColor", RGBColor{0x8000, 0x8000, 0x8000});
  // Called once, after all four rows have their new values.
  rowsChanged();
}

}  // namespace od
