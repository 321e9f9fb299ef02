// The apply flags of the browser's information dialog over several files, without a
// toolkit: one flag per IPTC field, kept in the parameter record's IPTC switch slots,
// where the IPTC writer reads them for every file it writes (a set flag replaces the
// file's own value, a clear one keeps it).
#pragma once

#include <array>
#include <cstddef>

namespace od {

class ODBContextManager;

class ODFilesInfoApplyFlags {
 public:
  /// The slots of the parameter record, one per field (the urgency's is "modify").
  enum Slot {
    caption, captionWriter, headline, specialInstr, keywords, category, supplementalCategories, modify, byline,
    bylineTitle, credit, source, title, dateCreated, city, provinceState, country, reference, copyright, url, event,
    people, status, location, contactCity, contactCountry, contactExtendedAddress, contactPostalCode, contactRegion,
    contactEMail, contactPhone, contactURL, copyrightStatus, rightsUsageTerms,
    kCount
  };

  /// The flag's property name ("captionCheck", … "modify" for the urgency); empty for a
  /// slot outside the 34.
  static const char* flagName(int slot);

  int flag(int slot) const { return slot >= 0 && slot < kCount ? flags_[std::size_t(slot)] : 0; }
  /// Stores 0 (for 0) or 1 (anything else); true when the flag changed.
  bool setFlag(int slot, int value);
  /// A field took a new value: its flag is set.
  bool mark(int slot) { return setFlag(slot, 1); }
  void setAll(int value);

  /// The 34 slots from the parameter record (nothing changes without one).
  void load(ODBContextManager* context);
  /// The 34 slots into the parameter record; the record's 35th slot is left alone.
  void store(ODBContextManager* context) const;

  /// Whether loading a template marks a field. The data answers a missing text as
  /// absent: a text absent before and after the load stays unmarked, every other text
  /// is marked; a list comes back as a fresh text whenever the template gave a record,
  /// and so is marked then.
  static bool templateLoadMarks(bool isList, bool presentBefore, bool presentAfter, bool templateGaveRecord);

 private:
  std::array<int, kCount> flags_{};
};

}  // namespace od
