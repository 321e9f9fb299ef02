// A pasteboard: typed byte blocks that one side writes and another reads, as the system
// clipboard and drag and drop carry them. The core and the document model know only
// this interface; the interface installs the clipboard of its toolkit as the general
// pasteboard, and tests and the command line use a memory one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace od {

using ODPasteboardData = std::vector<std::uint8_t>;
using ODPasteboardItems = std::vector<std::pair<std::string, ODPasteboardData>>;

class ODPasteboard {
 public:
  virtual ~ODPasteboard() = default;
  /// The types held, in the order they were written.
  virtual std::vector<std::string> types() const = 0;
  /// The bytes of the type; none when it is not held.
  virtual std::optional<ODPasteboardData> dataForType(const std::string& type) const = 0;
  /// Replaces the whole contents with the items (one block per type; a later block of
  /// the same type wins).
  virtual void writeItems(const ODPasteboardItems& items) = 0;

  bool hasType(const std::string& type) const;
  /// The bytes of the type as UTF-8 text.
  std::optional<std::string> stringForType(const std::string& type) const;
};

/// Holds its contents in memory.
class ODMemoryPasteboard final : public ODPasteboard {
 public:
  std::vector<std::string> types() const override;
  std::optional<ODPasteboardData> dataForType(const std::string& type) const override;
  void writeItems(const ODPasteboardItems& items) override;

 private:
  mutable std::mutex lock_;
  ODPasteboardItems items_;
};

/// The pasteboard every copy and paste of the program uses: the one installed, else a
/// memory pasteboard of the process.
std::shared_ptr<ODPasteboard> generalPasteboard();
/// Installs the general pasteboard; null goes back to the process's memory pasteboard.
void installGeneralPasteboard(std::shared_ptr<ODPasteboard> pasteboard);

}  // namespace od
