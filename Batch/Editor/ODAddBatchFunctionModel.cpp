/*
 * Keeps two lists that meet only when a function is added: the catalogue items shown, rebuilt on
 * each change of sorting or search, and the controllers of the chosen functions, which the model
 * owns. Adding looks up the entry's controller class, fills the controller and puts it in the
 * list. Listeners hear of a change through two optional callbacks, called after the model's state
 * is up to date, so they can read it back at once.
 */
#include "Batch/Editor/ODAddBatchFunctionModel.h"

#include "Backend/Utils/StringComparisons.h"
#include "Batch/Editor/ODBatchListLayout.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchesCollection.h"

namespace od {

namespace {
/// The action every image-filter function shares.
constexpr std::int32_t kFilterFunctionAction = 86;
}  // namespace

ODAddBatchFunctionModel::ODAddBatchFunctionModel(const ODBatchesCollection& catalogue) : catalogue_(catalogue) {
  // No listener can be set yet, so the first outline has to be read from shownComponents().
  refreshOutline();
}

void ODAddBatchFunctionModel::changeSortingType(int column) {
  if (column != kSortByCategory && column != kSortByName) return;
  // During a search this leaves the results as they are; the choice shows once the search text is
  // empty again.
  sortingType_ = column;
  refreshOutline();
}

void ODAddBatchFunctionModel::setSearchText(const std::string& text) {
  searchText_ = text;
  refreshOutline();
}

std::string ODAddBatchFunctionModel::tableLabel() const {
  return searchText_.empty() ? "Sort By:" : "Search results:";
}

std::string ODAddBatchFunctionModel::shownName(const ODBatchComponent& item) const {
  std::string name = item.name().value_or("");
  const bool flat = !searchText_.empty() || sortingType_ == kSortByName;
  const auto* entry = dynamic_cast<const ODBatch*>(&item);
  // Action 86 alone marks an image filter. In the flat list "Sépia" becomes "Sépia (Filter)" where
  // the text is not translated.
  if (!flat || !entry || !item.isLeaf() || entry->action() != kFilterFunctionAction) return name;
  std::string shown = localizedText("%@ (Filter)");
  if (const std::size_t p = shown.find("%@"); p != std::string::npos) shown.replace(p, 2, name);
  return shown;
}

const std::vector<std::shared_ptr<ODBatchComponent>>& ODAddBatchFunctionModel::arrayOfSortedBatches() {
  // The optional tells "not taken yet" from an empty catalogue. The order is the one allBatches()
  // delivers; nothing is sorted here.
  if (!sortedBatches_) {
    sortedBatches_.emplace();
    for (const auto& batch : catalogue_.allBatches()) sortedBatches_->push_back(batch);
  }
  return *sortedBatches_;
}

void ODAddBatchFunctionModel::refreshOutline() {
  // The tree appears only without a search text. A search runs over the flat list even when
  // sorting by category, so its results hold no categories.
  if (searchText_.empty() && sortingType_ == kSortByCategory) {
    shown_ = catalogue_.rootComponents();
  } else {
    shown_.clear();
    for (const auto& item : arrayOfSortedBatches())
      if (searchText_.empty() || containsIgnoringCaseAndDiacritics(item->name().value_or(""), searchText_))
        shown_.push_back(item);
  }
  if (outlineChanged) outlineChanged();
}

ODBatchController* ODAddBatchFunctionModel::addBatch(const ODBatch& entry, const ODOrderedDictionary* properties) {
  const std::optional<std::string> className = entry.controller();
  std::unique_ptr<ODBatchController> controller =
      className ? ODBatchController::batchControllerWithBatch(*className, entry) : nullptr;
  if (!controller) return nullptr;
  // Set before the controller joins the list, so that listeners find it with its stored values.
  if (properties) controller->setBatchProperties(*properties);
  ODBatchController* added = controller.get();
  batchControllers_.push_back(std::move(controller));
  okEnabled_ = true;
  notify(batchControllers_.size() - 1);
  // The model keeps ownership. The pointer survives growth and reordering of the list, as only the
  // unique_ptr moves, but not the function's removal.
  return added;
}

ODBatchController* ODAddBatchFunctionModel::addBatchFromList(const std::shared_ptr<ODBatchComponent>& item) {
  auto entry = std::dynamic_pointer_cast<ODBatch>(item);
  if (!entry || !item->isLeaf()) return nullptr;
  return addBatch(*entry, nullptr);
}

// Appends to the functions already there, and listeners are told once for each one added.
void ODAddBatchFunctionModel::setBatches(const std::vector<ODOrderedDictionary>& dictionaries) {
  for (const ODOrderedDictionary& d : dictionaries) {
    const PropertyValue* action = d.objectForKey("action");
    std::int32_t code = 0;
    // The action may be stored as an integer or a real, whose fraction is cut off: 61.0 gives 61.
    // Without a number the dictionary is skipped.
    if (const std::int64_t* i = action ? action->asInteger() : nullptr)
      code = std::int32_t(*i);
    else if (const double* r = action ? action->asReal() : nullptr)
      code = std::int32_t(*r);
    else
      continue;
    std::shared_ptr<ODBatch> shared = catalogue_.batchWithAction(code);
    if (!shared) continue;
    // The catalogue's entries are shared by every dialog: the stored values go into a copy.
    ODBatch entry;
    entry.setProperties(shared->storedProperties());
    entry.addPropertiesFromDictionary(d);
    addBatch(entry, &d);
  }
}

std::vector<std::shared_ptr<ODOrderedDictionary>> ODAddBatchFunctionModel::batchesProperties() const {
  std::vector<std::shared_ptr<ODOrderedDictionary>> out;
  for (const auto& c : batchControllers_) out.push_back(c->batchProperties());
  return out;
}

std::vector<std::optional<ODBatchDescription>> ODAddBatchFunctionModel::batchesDescriptions() const {
  // A function without a description keeps its place as an empty optional, so index i here is
  // function i.
  std::vector<std::optional<ODBatchDescription>> out;
  for (const auto& c : batchControllers_) out.push_back(c->batchDescription());
  return out;
}

std::string ODAddBatchFunctionModel::titleAt(std::size_t index) const {
  if (index >= batchControllers_.size()) return {};
  return batchControllers_[index]->title().value_or("");
}

ODBatchController* ODAddBatchFunctionModel::controllerAt(std::size_t index) const {
  return index < batchControllers_.size() ? batchControllers_[index].get() : nullptr;
}

void ODAddBatchFunctionModel::removeItemAt(std::size_t index) {
  if (index >= batchControllers_.size()) return;
  // Kept until the listeners let go of what they made for it (its settings view).
  std::unique_ptr<ODBatchController> removed = std::move(batchControllers_[index]);
  batchControllers_.erase(batchControllers_.begin() + std::ptrdiff_t(index));
  okEnabled_ = !batchControllers_.empty();
  // There is nothing to scroll to. Later functions have moved down by one index, and the removed
  // controller dies when this method returns.
  notify(kODNoInsertionIndex);
}

void ODAddBatchFunctionModel::insert(std::unique_ptr<ODBatchController> controller, std::size_t index) {
  // An index past the end appends: 9 in a list of three becomes 3.
  if (index > batchControllers_.size()) index = batchControllers_.size();
  batchControllers_.insert(batchControllers_.begin() + std::ptrdiff_t(index), std::move(controller));
  notify(index);
}

void ODAddBatchFunctionModel::moveItem(std::size_t from, std::size_t to) {
  if (from == to || from >= batchControllers_.size()) return;
  std::unique_ptr<ODBatchController> moving = std::move(batchControllers_[from]);
  batchControllers_.erase(batchControllers_.begin() + std::ptrdiff_t(from));
  // The target counts in the list without the moved item, so it is the final position: in A B C D,
  // moving 0 to 2 gives B C A D.
  insert(std::move(moving), to);
}

void ODAddBatchFunctionModel::copyItem(std::size_t from, std::size_t to) {
  if (from >= batchControllers_.size()) return;
  std::unique_ptr<ODBatchController> copy = batchControllers_[from]->copy();
  if (!copy) return;
  // The settings are handed over explicitly, before the insertion can shift the source's index.
  copy->setBatchProperties(*batchControllers_[from]->batchProperties());
  insert(std::move(copy), to);
}

bool ODAddBatchFunctionModel::makeItem(const ODBatch& entry, std::size_t index) {
  const std::optional<std::string> className = entry.controller();
  std::unique_ptr<ODBatchController> controller =
      className ? ODBatchController::batchControllerWithBatch(*className, entry) : nullptr;
  if (!controller) return false;
  // Set before insert(), which tells the listeners; they may ask for the OK state at once.
  okEnabled_ = true;
  insert(std::move(controller), index);
  return true;
}

void ODAddBatchFunctionModel::notify(std::size_t index) {
  // Calling an empty std::function would throw, and a model without a listener is allowed.
  if (itemsChanged) itemsChanged(index);
}

}  // namespace od
