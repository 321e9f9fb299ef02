// Batch functions and the batch list of the convert-and-modify function. A batch
// function keeps every attribute in one property dictionary; the catalogue of
// functions is a tree of categories over them. The batch list is one process-wide
// list of functions that also carry the engine's action record, stored with the
// preferences, in batch files and on the pasteboard as a keyed archive of
// "ODOldFashionedBatch" objects.
// The list has no lock: it is read and replaced on the main thread only.
#pragma once

#include <functional>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Foundation/AttributedString.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

/// One action of a batch as the engine keeps it: 2,312 bytes, little-endian, stored
/// byte for byte. Only the fields named here are read outside the batch engine.
struct T_AktionenRecS {
  SInt16 version;          ///< 1 for records made from dictionaries; stored records are 0 or 1
  SInt16 action;           ///< the batch action code
  UInt8 settings[2296];    ///< the action's settings
  SInt32 active;           ///< whether the function runs
  std::uint64_t next;      ///< link to the next record in memory; 0 in stored records
};
static_assert(sizeof(T_AktionenRecS) == 2312);
inline constexpr std::size_t kActionRecordSize = sizeof(T_AktionenRecS);

/// A batch function's one-line description as batch lists show it: its text and the
/// attributes it is drawn with (none for most functions). Stored dictionaries keep only
/// the text, so the description compares with a text by its text, and gives its text
/// where a text is wanted.
class ODBatchDescription : public AttributedString {
 public:
  ODBatchDescription() = default;
  ODBatchDescription(std::string text, std::shared_ptr<const ODTextAttributes> attributes = nullptr)
      : AttributedString(std::move(text), std::move(attributes)) {}
  ODBatchDescription(const char* text) : ODBatchDescription(std::string(text)) {}
  const std::string& text() const { return string; }
  operator const std::string&() const { return string; }
  friend bool operator==(const ODBatchDescription& a, const ODBatchDescription& b) {
    return static_cast<const AttributedString&>(a) == static_cast<const AttributedString&>(b);
  }
  friend bool operator==(const ODBatchDescription& a, const std::string& b) { return a.string == b; }
  friend bool operator==(const ODBatchDescription& a, const char* b) { return a.string == b; }
};

/// Where a batch function's missing name, controller and description come from: the
/// catalogue of batch functions, installed at start by the program's batch-functions
/// library (a program without it, such as the command line, installs none and the
/// attributes stay missing).
class ODBatchAttributeLookup {
 public:
  virtual ~ODBatchAttributeLookup() = default;
  /// The name of the catalogue's first function with this action code.
  virtual std::optional<std::string> nameForAction(std::int32_t action) const = 0;
  /// The controller class name of the catalogue's first function with this action code.
  virtual std::optional<std::string> controllerForAction(std::int32_t action) const = 0;
  /// The description that the controller class of the action gives the properties.
  virtual std::optional<ODBatchDescription> descriptionForProperties(std::int32_t action,
                                                                     const ODOrderedDictionary& properties) const = 0;
};
/// Installs the lookup (none removes it). Called at start, before any batch is read.
void setBatchAttributeLookup(std::shared_ptr<const ODBatchAttributeLookup> lookup);
std::shared_ptr<const ODBatchAttributeLookup> batchAttributeLookup();

/// A node of the catalogue of batch functions: a category or a function.
class ODBatchComponent : public ArchivableObject {
 public:
  virtual std::optional<std::string> name() const { return name_; }
  virtual void setName(std::optional<std::string> name) { name_ = std::move(name); }
  virtual std::vector<std::shared_ptr<ODBatchComponent>> children() const { return {}; }
  virtual bool isLeaf() const { return false; }

  std::vector<std::string> archiveClassNames() const override { return {"ODBatchComponent", "NSObject"}; }
  /// A plain node stores nothing.
  void encodeWithCoder(KeyedArchiver&) const override {}

 protected:
  std::optional<std::string> name_;
};

/// A category of the catalogue: a named node with children.
class ODBatchCategory : public ODBatchComponent {
 public:
  static std::shared_ptr<ODBatchCategory> componentWithName(std::optional<std::string> name);

  std::vector<std::shared_ptr<ODBatchComponent>> children() const override { return children_; }
  void addChild(std::shared_ptr<ODBatchComponent> child);
  void addChildren(const std::vector<std::shared_ptr<ODBatchComponent>>& children);
  /// Sorts the children by name, ascending, comparing the bytes (case-sensitive, not
  /// localised); a child without a name sorts first.
  void sortChildren();

  std::vector<std::string> archiveClassNames() const override {
    return {"ODBatchCategory", "ODBatchComponent", "NSObject"};
  }
  /// "name" when set, "ODChildrenKey" when there are children.
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  std::vector<std::shared_ptr<ODBatchComponent>> children_;
  bool hasChildren_ = false;  // the array exists (it is made on first use)
};

/// One batch function: every attribute is an entry of its property dictionary.
class ODBatch : public ODBatchComponent {
 public:
  static std::shared_ptr<ODBatch> componentWithName(std::optional<std::string> name);

  bool isLeaf() const override { return true; }

  /// "name"; when absent, the catalogue's name for the action, except for action 86
  /// (every image filter shares it, so the catalogue would name another filter).
  std::optional<std::string> name() const override;
  /// Stores "name"; none removes it.
  void setName(std::optional<std::string> name) override;
  /// "action" as a 32-bit integer; 0 when absent.
  std::int32_t action() const;
  void setAction(std::int32_t action);
  /// "active"; NO when absent.
  bool active() const;
  virtual void setActive(bool active);
  /// "controller"; when absent, the catalogue's controller for the action.
  std::optional<std::string> controller() const;
  void setController(std::optional<std::string> controller);
  /// "batchDescription"; when absent, what the catalogue's controller class of the
  /// action makes of the properties.
  std::optional<ODBatchDescription> batchDescription() const;
  void setBatchDescription(std::optional<ODBatchDescription> description);

  /// A copy of the dictionary, after "controller" and "name" were completed in the
  /// object's own dictionary where they were absent and resolve.
  std::shared_ptr<ODOrderedDictionary> properties() const;
  /// The dictionary as it stands, completing nothing.
  const ODOrderedDictionary& storedProperties() const { return properties_; }
  /// Replaces the dictionary by a copy of the given one.
  void setProperties(const ODOrderedDictionary& dictionary);
  void setPropertiesFromDictionary(const ODOrderedDictionary& dictionary) { setProperties(dictionary); }
  /// Adds every entry of the dictionary, replacing equal keys.
  void addPropertiesFromDictionary(const ODOrderedDictionary& dictionary);

  /// The engine's action record; a plain function has none.
  virtual const T_AktionenRecS* actionData() const { return nullptr; }

  std::vector<std::string> archiveClassNames() const override { return {"ODBatch", "ODBatchComponent", "NSObject"}; }
  /// "properties": the completed dictionary (the completion happens in this object).
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 protected:
  /// Reads "properties" into the object; false when it is there but no dictionary of
  /// plain values.
  bool decodeProperties(KeyedUnarchiver& coder);

  mutable ODOrderedDictionary properties_;  // completed by properties(), also when archived
};

/// A batch function that also carries the engine's action record.
class ODOldFashionedBatch : public ODBatch {
 public:
  /// A batch object with no action record yet.
  static std::shared_ptr<ODOldFashionedBatch> create() { return std::make_shared<ODOldFashionedBatch>(); }

  /// Copies the record, then sets "active" from its active flag and "action" from its
  /// action code.
  void setActionData(const T_AktionenRecS* record);
  /// The record; null until it is first used.
  const T_AktionenRecS* actionData() const override { return record_.get(); }
  /// The record, made zero-filled on first use; null when memory is short.
  T_AktionenRecS* mutableActionData();
  /// Stores "active" and the same value in the record's flag.
  void setActive(bool active) override;

  std::vector<std::string> archiveClassNames() const override {
    return {"ODOldFashionedBatch", "ODBatch", "ODBatchComponent", "NSObject"};
  }
  /// The function's keys, then the record's bytes under "actionData" when it exists.
  void encodeWithCoder(KeyedArchiver& coder) const override;
  /// Refuses a record of any other length than 2,312 bytes (logging the refusal). The
  /// properties are not brought into line with the record here.
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  std::unique_ptr<T_AktionenRecS> record_;
};

using BatchList = std::vector<std::shared_ptr<ODOldFashionedBatch>>;

/// The list itself, made empty on first use.
BatchList& sharedBatchList();
/// A copy of the list.
BatchList copyBatchList();
/// Empties the list, then appends the given batches (none for an empty list), then tells
/// the listener.
void replaceBatchList(const BatchList& batches);
/// What hears of each replacement of the list, on the replacing thread once the list is
/// replaced (none by default; null removes it). Set while no list is replaced.
void setBatchListChangeListener(std::function<void()> listener);
void clearBatchList();

/// The keyed archive of the batches (an array of batch objects).
std::vector<std::uint8_t> archiveBatchList(const BatchList& batches);
/// The batches of such an archive; empty when the data is no archive of batches.
BatchList unarchiveBatchList(const std::vector<std::uint8_t>& data);
/// The same; nothing when the data is no keyed archive whose root is an array, or when
/// it names a class other than the batch objects' and their plain property values
/// (batch files are passed around: no other decoder runs on them).
std::optional<BatchList> unarchiveBatchArray(const std::vector<std::uint8_t>& data);

}  // namespace od
