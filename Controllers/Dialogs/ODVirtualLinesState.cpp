#include "Controllers/Dialogs/ODVirtualLinesState.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
void ODVirtualLinesState::willChangeCounts() {
  willChangeValueForKey("canAddItemNewItem");
  willChangeValueForKey("itemsAvailable");
}

void ODVirtualLinesState::didChangeCounts() {
  didChangeValueForKey("canAddItemNewItem");
  didChangeValueForKey("itemsAvailable");
}

void ODVirtualLinesState::setItems(std::vector<ODVirtualLine> items) {
  willChangeCounts();
  items_ = std::move(items);
  selectedRow_ = -1;
  didChangeCounts();
}

void ODVirtualLinesState::setSelectedRow(int row) {
  selectedRow_ = row >= 0 && std::size_t(row) < items_.size() ? row : -1;
}

std::optional<ODVirtualLine> ODVirtualLinesState::selectedItem() const {
  if (selectedRow_ < 0) return std::nullopt;
  return items_[std::size_t(selectedRow_)];
}

void ODVirtualLinesState::setSelectedKind(std::int64_t kind) {
  if (selectedRow_ >= 0) items_[std::size_t(selectedRow_)].kind = kind;
}

void ODVirtualLinesState::setSelectedPosition(std::int64_t position) {
  if (selectedRow_ >= 0) items_[std::size_t(selectedRow_)].position = std::clamp<std::int64_t>(position, 0, kMaximumPosition);
}

bool ODVirtualLinesState::addItem() {
  if (!canAddItemNewItem()) return false;
  willChangeCounts();
  items_.push_back(ODVirtualLine{});
  didChangeCounts();
  selectedRow_ = int(items_.size()) - 1;
  return true;
}

bool ODVirtualLinesState::removeItem() {
  if (selectedRow_ < 0) return false;
  const int r = selectedRow_, n = int(items_.size());
  const int next = n < 2 ? -1 : (n == r + 1 ? r - 1 : r);
  willChangeCounts();
  items_.erase(items_.begin() + r);
  didChangeCounts();
  selectedRow_ = next;
  return true;
}

bool ODVirtualLinesState::keyRemovesItem(bool forwardDelete, bool shift, bool control, bool option, bool command) {
  return forwardDelete && !shift && !control && !option && !command;
}

std::string ODVirtualLinesState::kindTitle(std::int64_t kind) { return kind == 0 ? "Horizontal" : "Vertical"; }

std::vector<ODVirtualLine> ODVirtualLinesState::linesFromPropertyList(const PropertyValue& list, std::size_t* dropped) {
  std::vector<ODVirtualLine> lines;
  std::size_t refused = 0;
  if (const PropertyValue::Array* entries = list.asArray())
    for (const PropertyValue& entry : *entries) {
      const ODOrderedDictionary* d = entry.asDictionary();
      const PropertyValue* kind = d ? d->objectForKey("kind") : nullptr;
      const PropertyValue* position = d ? d->objectForKey("position") : nullptr;
      const std::int64_t* k = kind ? kind->asInteger() : nullptr;
      const std::int64_t* p = position ? position->asInteger() : nullptr;
      // Only whole numbers in range make a line: a text, a real or a far-off position
      // would draw nothing sensible.
      if (!k || !p || *p < 0 || *p > kMaximumPosition) {
        ++refused;
        continue;
      }
      lines.push_back(ODVirtualLine{*k, *p});
    }
  if (dropped) *dropped = refused;
  return lines;
}

PropertyValue ODVirtualLinesState::propertyListFromLines(const std::vector<ODVirtualLine>& lines) {
  PropertyValue::Array array;
  for (const ODVirtualLine& line : lines) {
    auto d = std::make_shared<ODOrderedDictionary>();
    d->setObject(PropertyValue(line.kind), "kind");
    d->setObject(PropertyValue(line.position), "position");
    array.push_back(PropertyValue(d));
  }
  return PropertyValue(std::move(array));
}

void ODVirtualLinesState::setValuesFromGlobals() {
  std::vector<ODVirtualLine> lines;
  if (ODUserDefaultsStore* d = ODDialogState::standardDefaults()) {
    const PropertyValue stored = d->objectForKey("ODVirtualSettings");
    if (const PropertyValue::Data* data = stored.asData())
      if (std::optional<PropertyValue> list = KeyedUnarchiver::unarchiveValueWithData(*data))
        lines = linesFromPropertyList(*list);
  }
  setItems(std::move(lines));
}

void ODVirtualLinesState::setGlobalsFromValues() const {
  if (ODUserDefaultsStore* d = ODDialogState::standardDefaults())
    d->setObject(PropertyValue(KeyedArchiver::archivedDataWithRootValue(propertyListFromLines(items_))),
                 "ODVirtualSettings");
}

std::optional<std::vector<ODVirtualLine>> ODVirtualLinesState::readLinesFile(const std::string& path,
                                                                              std::string* error) {
  const auto fail = [error](const char* why) -> std::optional<std::vector<ODVirtualLine>> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::error_code code;
  if (!std::filesystem::is_regular_file(path, code)) return fail("The file cannot be read.");
  const auto size = std::filesystem::file_size(path, code);
  if (code) return fail("The file cannot be read.");
  if (size > kMaximumPropertyListSize) return fail("The file is too large for a settings file.");
  UserFileInput in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("The file cannot be read.");
  const std::optional<PropertyValue> list = propertyListFromData(bytes);
  if (!list || !list->asArray()) return fail("The file holds no list of virtual lines.");
  std::size_t dropped = 0;
  std::vector<ODVirtualLine> lines = linesFromPropertyList(*list, &dropped);
  if (lines.empty() && dropped > 0) return fail("The file holds no usable virtual lines.");
  return lines;
}

bool ODVirtualLinesState::openLinesFile(const std::string& path, std::string* error) {
  std::optional<std::vector<ODVirtualLine>> lines = readLinesFile(path, error);
  if (!lines) return false;
  setItems(std::move(*lines));
  return true;
}

bool ODVirtualLinesState::writeLinesFile(const std::string& path, std::string* error) const {
  const std::vector<std::uint8_t> bytes = dataFromPropertyList(propertyListFromLines(items_), PropertyListFormat::xml);
  ReplacementFile file;
  int failure = bytes.empty() ? EINVAL : openReplacement(path, &file, 0644);
  if (failure == 0) failure = commitReplacement(&file, writeAllBytes(file.fd, bytes.data(), bytes.size()) != 0);
  if (failure != 0) {
    if (error) *error = std::string("The file cannot be written: ") + std::strerror(failure) + ".";
    return false;
  }
  return true;
}

std::string ODVirtualLinesState::settingsFolder() {
  const std::string base = getSupportFolderURL(1);
  if (base.empty()) return {};
  const std::filesystem::path folder = std::filesystem::path(base) / "Virtual";
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  return std::filesystem::is_directory(folder, code) ? folder.string() : std::string();
}

}  // namespace od
