/*
 * Holds the process-wide set of metadata operations, created empty on first use and replaced as a
 * whole by each install.
 */
#include "Backend/Formats/Pipeline/MetadataServices.h"

#include <utility>

namespace od {

namespace {
MetadataServices& storage() {
  static MetadataServices services;
  return services;
}
}  // namespace

void installMetadataServices(MetadataServices services) { storage() = std::move(services); }
const MetadataServices& metadataServices() { return storage(); }

}  // namespace od
