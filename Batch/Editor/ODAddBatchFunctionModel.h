// The add-function dialog without a toolkit: the catalogue shown as a tree, as the flat
// name-sorted list or as search results (names containing the text, ignoring case and
// diacritics), the functions being assembled as controllers in batch order, the batch
// list's data-source operations over them, and whether OK may be pressed.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/BatchList.h"
#include "Batch/ODBatchController.h"

namespace od {

class ODBatchesCollection;

class ODAddBatchFunctionModel {
 public:
  static constexpr int kSortByCategory = 0;
  static constexpr int kSortByName = 1;

  /// The catalogue must outlive the model.
  explicit ODAddBatchFunctionModel(const ODBatchesCollection& catalogue);

  // ---- The catalogue outline ----
  /// The outline's top-level items: the categories (by category) or functions (by name,
  /// and search results).
  const std::vector<std::shared_ptr<ODBatchComponent>>& shownComponents() const { return shown_; }
  /// Only functions can be selected, not their categories.
  static bool shouldSelectItem(const ODBatchComponent& item) { return item.isLeaf(); }
  int sortingType() const { return sortingType_; }
  /// Column 0 or 1 of the sorting choice; any other changes nothing.
  void changeSortingType(int column);
  /// The search field's text; empty shows the sorting choice again.
  void setSearchText(const std::string& text);
  const std::string& searchText() const { return searchText_; }
  /// The catalogue's functions sorted by name, taken once on first use.
  const std::vector<std::shared_ptr<ODBatchComponent>>& arrayOfSortedBatches();
  bool isSortingChoiceHidden() const { return !searchText_.empty(); }
  /// The item's text in the outline. The flat list and the search results mix the image
  /// filters with the program's own functions, some of one name ("Crop"): a filter's
  /// name there carries the suffix " (Filter)". The tree shows the names alone.
  std::string shownName(const ODBatchComponent& item) const;
  /// "Sort By:" or "Search results:".
  std::string tableLabel() const;
  /// Told whenever the outline's items change.
  std::function<void()> outlineChanged;

  // ---- The functions ----
  /// Makes the entry's controller (title the entry's name, the class defaults), gives it
  /// the dictionary when there is one and appends it; none, and nothing changes, when no
  /// controller can be made.
  ODBatchController* addBatch(const ODBatch& entry, const ODOrderedDictionary* properties);
  /// A double click on an outline item: functions are appended with their defaults.
  ODBatchController* addBatchFromList(const std::shared_ptr<ODBatchComponent>& item);
  /// One function per stored dictionary, in order; a dictionary whose action has no
  /// catalogue entry adds nothing. The stored values reach the controller's factory
  /// through a copy of the catalogue entry: the shared entry stays as it is.
  void setBatches(const std::vector<ODOrderedDictionary>& dictionaries);
  std::vector<std::shared_ptr<ODOrderedDictionary>> batchesProperties() const;
  std::vector<std::optional<ODBatchDescription>> batchesDescriptions() const;

  // ---- The batch list's data source ----
  std::size_t count() const { return batchControllers_.size(); }
  /// The functions' controllers in batch order.
  const std::vector<std::unique_ptr<ODBatchController>>& batchControllers() const { return batchControllers_; }
  std::string titleAt(std::size_t index) const;
  ODBatchController* controllerAt(std::size_t index) const;
  void removeItemAt(std::size_t index);
  void moveItem(std::size_t from, std::size_t to);
  void copyItem(std::size_t from, std::size_t to);
  /// A new function from a dropped catalogue entry, inserted at the index (appended past
  /// the end); false when no controller can be made.
  bool makeItem(const ODBatch& entry, std::size_t index);

  bool isOKEnabled() const { return okEnabled_; }
  /// Told after every change of the functions with the index to scroll to (none: the
  /// not-found value).
  std::function<void(std::size_t scrollIndex)> itemsChanged;

 private:
  void refreshOutline();
  void insert(std::unique_ptr<ODBatchController> controller, std::size_t index);
  void notify(std::size_t index);

  const ODBatchesCollection& catalogue_;
  std::optional<std::vector<std::shared_ptr<ODBatchComponent>>> sortedBatches_;  // taken once
  std::vector<std::shared_ptr<ODBatchComponent>> shown_;
  int sortingType_ = kSortByCategory;
  std::string searchText_;
  std::vector<std::unique_ptr<ODBatchController>> batchControllers_;
  bool okEnabled_ = false;
};

}  // namespace od
