/*
 * Holds one 0-or-1 apply flag per slot in memory and copies the set from and to the context's
 * parameter record. Loading and setting all go through setFlag, so the array never holds another
 * value. Changes reach the record only when store runs, and a later load overwrites them.
 */
#include "Browser/FileCommands/ODFilesInfoApplyFlags.h"

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"

namespace od {

const char* ODFilesInfoApplyFlags::flagName(int slot) {
  // Position is the slot number, so the order must match the Slot enum. A missing entry would
  // still compile and leave a null pointer at the end.
  static constexpr const char* kNames[kCount] = {
      "captionCheck",          "captionWriterCheck",          "headlineCheck",
      "specialInstrCheck",     "keywordsCheck",               "categoryCheck",
      "supplementalCategoriesCheck", "modify",                "bylineCheck",
      "bylineTitleCheck",      "creditCheck",                 "sourceCheck",
      "titleCheck",            "dateCreatedCheck",            "cityCheck",
      "provinceStateCheck",    "countryCheck",                "referenceCheck",
      "copyrightCheck",        "urlCheck",                    "eventCheck",
      "peopleCheck",           "statusCheck",                 "locationCheck",
      "contactCityCheck",      "contactCountryCheck",         "contactExtendedAddressCheck",
      "contactPostalCodeCheck", "contactRegionCheck",         "contactEMailCheck",
      "contactPhoneCheck",     "contactURLCheck",             "copyrightStatusCheck",
      "rightsUsageTermsCheck"};
  return slot >= 0 && slot < kCount ? kNames[slot] : "";
}

bool ODFilesInfoApplyFlags::setFlag(int slot, int value) {
  if (slot < 0 || slot >= kCount) return false;
  // Normalised before the comparison: 5 over a stored 1 becomes 1 and reports no change.
  const int stored = value != 0 ? 1 : 0;
  if (flags_[std::size_t(slot)] == stored) return false;
  flags_[std::size_t(slot)] = stored;
  return true;
}

void ODFilesInfoApplyFlags::setAll(int value) {
  for (int slot = 0; slot < kCount; ++slot) setFlag(slot, value);
}

void ODFilesInfoApplyFlags::load(ODBContextManager* context) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!p) return;
  // A record value of 7 loads as 1, so a following store writes 1 back.
  for (int slot = 0; slot < kCount; ++slot) setFlag(slot, int(getParamIptcArr(p, slot) != 0));
}

void ODFilesInfoApplyFlags::store(ODBContextManager* context) const {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!p) return;
  for (int slot = 0; slot < kCount; ++slot) setParamIptcArr(p, slot, flags_[std::size_t(slot)]);
}

bool ODFilesInfoApplyFlags::templateLoadMarks(bool isList, bool presentBefore, bool presentAfter,
                                              bool templateGaveRecord) {
  if (isList && templateGaveRecord) return true;
  // A text the template removed (present before, absent after) is marked too.
  return presentBefore || presentAfter;
}

}  // namespace od
