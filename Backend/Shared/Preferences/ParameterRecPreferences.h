// The parameter record outliving the process: every stored field under its preference
// key in the application's domain, with the batch list and the older forms of the
// batch list and the keyword list. The load runs once, inside the core start, after
// the defaults; the save at the core end, whenever the preferences dialog is confirmed
// and before a plug-in runs, and the program puts changes into the domain as they come
// (storeChangedParameterRecord), so that a crash loses none. All run on the main thread
// and report nothing to the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Backend/Shared/Preferences/ParameterRec.h"

namespace od {

/// The suffix of the raw-block keys (appended to their base key).
inline constexpr const char* kPreferenceBlockSuffix = " i386";

/// Saves the current record and the batch list into the application's domain and
/// writes the domain's file: "universal prefs valid" and every stored field; then,
/// unless the user default "ODConvertAndModifyRemoveBatchAfterQuit" is set, the batch
/// list under "batches" with the older "batch %ld" keys deleted. Nothing without a
/// current record.
void saveParameterRecord();
/// Puts the current record and the batch list into the application's domain as
/// saveParameterRecord does, without writing the file, and only when either changed
/// since they were last put there (the keys' observers hear only of real changes); the
/// domain's writer then takes them to the file. True when they were put there.
bool storeChangedParameterRecord();
/// Loads the current record and the batch list from the application's domain: every
/// stored key over the defaults (an absent key keeps its field, an absent Pascal string
/// field becomes empty), a scaling algorithm of 1 or less raised to 3, the batch list
/// from "batches" or else from the older records, and the older keyword list migrated
/// while "ODKeywords" does not exist. Nothing without a current record.
void loadParameterRecord();

/// Writes "universal prefs valid" = 1, then every stored field of rec in record order.
void saveParameterRecordKeys(const T_ParameterRec* rec, const char* domain, const char* suffix);
/// Reads every key into rec in the order of the save; *valid (when given) tells
/// whether "universal prefs valid" holds a number other than 0.
void loadParameterRecordKeys(T_ParameterRec* rec, const char* domain, const char* suffix, bool* valid);

/// The older keyword list (big-endian counts and names) migrated into its newer form,
/// stored as a keyed archive under the user default "ODKeywords"; then the keyword
/// store is told to reload (see setKeywordStoreReloadHandler).
void migrateKeywordList(const std::uint8_t* data, std::size_t length);
/// What reloads the keyword store from "ODKeywords" after a migration; installed by
/// the keyword store when it exists (none: nothing is told).
void setKeywordStoreReloadHandler(std::function<void()> handler);

}  // namespace od
