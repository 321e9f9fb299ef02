// The catalogue of batch functions the user can add: the categories of the bundled
// resource "Batch/ODBatches.plist" in file order, each with its functions sorted by name,
// then one category of the image filters the filter catalogue offers. The catalogue also
// answers the name and controller of an action code, for functions stored without them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/BatchList.h"

namespace od {

/// One category of the image-filter catalogue, with its filters in their order.
struct ODFilterCatalogueCategory {
  std::string localizedName;
  struct Filter {
    std::string className;      ///< stored as "filterName"
    std::string localizedName;  ///< the entry's name
  };
  std::vector<Filter> filters;
};
/// The image-filter catalogue's categories; none until that catalogue is built.
using ODFilterCatalogueSource = std::function<std::vector<ODFilterCatalogueCategory>()>;

class ODBatchesCollection {
 public:
  /// The one catalogue, built on first use from the bundled resource and the installed
  /// filter catalogue.
  static ODBatchesCollection& sharedCollection();
  /// A catalogue built from a resource's bytes (empty or unreadable bytes: no categories
  /// of its own) and a filter catalogue (none: an empty filter category).
  static std::unique_ptr<ODBatchesCollection> collectionFromPropertyList(const std::vector<std::uint8_t>& plist,
                                                                        const ODFilterCatalogueSource& filters);
  /// The filter catalogue the shared collection is built over; set before its first use.
  static void setFilterCatalogueSource(ODFilterCatalogueSource source);

  const std::vector<std::shared_ptr<ODBatchComponent>>& rootComponents() const { return roots_; }
  /// Every function of the tree, depth first, sorted by name (plain comparison).
  std::vector<std::shared_ptr<ODBatch>> allBatches() const;
  /// The first function, depth first, with the action code; none when there is none.
  std::shared_ptr<ODBatch> batchWithAction(std::int32_t action) const;
  static std::shared_ptr<ODBatch> batchWithAction(std::int32_t action,
                                                  const std::vector<std::shared_ptr<ODBatchComponent>>& components);
  /// Appends the component when it is a function, else its functions, in order.
  static void addBatchesFromBatchComponent(const std::shared_ptr<ODBatchComponent>& component,
                                           std::vector<std::shared_ptr<ODBatch>>& out);

  struct Private {};
  explicit ODBatchesCollection(Private) {}

 private:
  std::vector<std::shared_ptr<ODBatchComponent>> roots_;
};

/// Installs the catalogue as the lookup of batch functions' missing attributes, and
/// registers the function classes of this library. Called once at start.
void installBatchFunctions();
/// Registers the colour, output and file-name, alpha, stereo, colour-table and filter
/// function classes (installBatchFunctions does too).
void registerImageAndOutputBatchFunctions();

}  // namespace od
