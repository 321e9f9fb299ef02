/*
 * Maps save format numbers to their option dialogs, their storage keys and their initial defaults.
 * Running a dialog, listing a format's keys, setting its defaults and answering whether it has a
 * dialog each use their own switch or table, so a new format number has to be entered in each one
 * that concerns it. Most of the work is left to the dialog classes, which are made over the
 * storage the caller passes in. A preset's options can also be laid over a defaults store for a
 * while: setupGlobalOptions records what it replaces in an ODOptionsBackup, and undoOptions puts
 * it back.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"

#include <algorithm>
#include <iterator>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsASCIIDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsBLDDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsBPGDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsBMPDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDDSDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsEPSFDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsElectricImageDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGIFDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsIFFDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsIMGDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsIconSetDialogs.h"
#include "Controllers/Dialogs/SaveOptions/ODJPEGLosslessDialogs.h"
#include "Controllers/Dialogs/SaveOptions/ODMovieSettingsDialogs.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsJPEG2000Dialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsJPEGDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsKCFDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsMBNDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsNOLDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPBMDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPDBDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPGPFDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPICTDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPNGDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPSDDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsRAWDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsRSBDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsSGIDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsSVGDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsSWFDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsSlicesDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsTGADialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsTIFFDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsVPBDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsWEBPDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsWMFDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsXBMDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsYUVDialog.h"

namespace od {
namespace {

// The formats with an option dialog. The dispatch table decides the two formats on
// which the flags and the table disagree: KISS cel (46) has a dialog, so it gets its
// button; 40 has none, so it gets no button that would do nothing.
constexpr int kFormatsWithDialog[] = {1,  3,  4,  5,  7,  9,  10, 11, 12, 14, 18, 19, 20, 21, 22,
                                      26, 28, 30, 32, 34, 35, 39, 41, 43, 44, 46, 50, 51, 52, 56,
                                      61, 65, 67, 69, 72, 73, 75, 77, 79, 83, 85, 87, 90, 92};
// hasSplitForSaveFormat answers false for these numbers and true for every other one, also for
// numbers that name no format.
constexpr int kFormatsWithoutSplit[] = {1, 8, 15, 17, 18, 44, 91};

// The length is deduced from the array, so a table can grow without a count to maintain. The
// search is linear and does not need the numbers sorted.
template <std::size_t N>
bool holds(const int (&set)[N], int value) {
  return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

// Photoshop, PNG and VPB: the dialog holds only values, which are moved here from the
// storage and, on OK, back into it with their kinds.
bool runWithMovedValues(ODSaveOptionsDialog& dialog, QWidget* window, ODUserDefaultsStore& storage) {
  // The state has to be filled before the modal run, because the callers make these dialogs
  // without handing them the storage.
  dialog.state().load(storage);
  const bool confirmed = dialog.runModalForHostWindow(window);
  // Without confirmation the edits stay in the dialog's state and the storage is left as it was.
  if (confirmed) dialog.state().store(storage);
  return confirmed;
}

}  // namespace

bool ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(
    QWidget* window, const std::shared_ptr<ODImageDocumentDataBridge>& documentData, int saveType, bool isGlobal,
    bool isForSelection) {
  // With this storage, what the user confirms is written to the global options.
  return runOptionDialogIfNeedForWindow(window, documentData, saveType, isGlobal, isForSelection,
                                        standardOptionsStorage());
}

// Answers whether the save may go on. The result is the dialog's own where there is one, and true
// where there is nothing to ask, so a caller can treat false as a cancelled save. The dialog has
// finished by the time this returns, and confirmed values are in the storage.
bool ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(
    QWidget* window, const std::shared_ptr<ODImageDocumentDataBridge>& documentData, int saveType, bool isGlobal,
    bool isForSelection, const ODSaveOptionsStorage& storage) {
  if (!storage) return true;
  // A generic lambda, since each factory returns a pointer to another class. The reference is
  // bound to the factory's temporary, which lives until the modal run has returned.
  const auto run = [window](const auto& dialog) { return dialog->runModalForHostWindow(window); };
  switch (saveType) {
    case 1:
      return run(ODSaveOptionsPICTDialog::saveOptionsPICTDialogWithStorage(storage));
    // Both numbers use one dialog, and optionKeysForSaveFormat gives them one key set.
    case 18:
    case 34:
      return run(ODSaveOptionsPICTResDialog::saveOptionsPICTResDialogWithOptions(storage));
    case 11:
      // A selection of a JPEG that can be cropped losslessly asks only for the metadata.
      if (isForSelection && documentData && documentData->lossLessSaveOption())
        return run(ODSaveOptionsJPEGLosslessCroppingDialog::saveOptionsJPEGLosslessCroppingDialogWith(documentData,
                                                                                                     storage));
      // Any other save as 11, also one without document data, gets the full dialog that 87 uses.
      [[fallthrough]];
    case 87:
      return run(ODSaveOptionsJPEGDialog::saveOptionsJPEGDialog(documentData, isGlobal, storage, isForSelection));
    // The one number handled here that is not in kFormatsWithDialog. hasOptionDialogForSaveFormat
    // therefore denies it, while the variant for Convert and Modify accepts it.
    case 15:
      return run(ODAdditionalMovieSettingsDialog::additionalMovieSettingsDialogWithStorage(storage));
    case 69:
      return run(ODSaveOptionsJPEG2000Dialog::saveOptionsJPEG2000Dialog(documentData, isGlobal, storage,
                                                                          isForSelection));
    case 85:
      return run(ODSaveOptionsWEBPDialog::saveOptionsWEBPDialog(documentData, isGlobal, storage, isForSelection));
    case 28:
      return run(ODSaveOptionsRAWDialog::saveOptionsRAWDialogWithStorage(storage));
    case 44:
      return run(ODSaveOptionsSlicesDialog::saveOptionsSlicesDialogWithStorage(storage));
    case 79:
      return run(ODSaveOptionsHeaderDialog::saveOptionsHeaderDialogWithStorage(storage));
    case 83:
      return run(ODSaveOptionsAppleMacOSIconDialog::saveOptionsAppleMacOSIconDialogWithStorage(storage));
    case 90:
      return run(ODSaveOptionsAppleiOSIconDialog::saveOptionsAppleiOSIconDialogWithStorage(storage));
    case 3:
      return run(ODSaveOptionsTIFFDialog::saveOptionsTIFFDialogWithStorage(storage, isGlobal));
    // 4 and 51 share the dialog class and its keys; only the last argument tells them apart.
    case 4:
      return run(ODSaveOptionsGIFDialog::saveOptionsGIFDialogWithStorage(storage, isGlobal, true));
    case 51:
      return run(ODSaveOptionsGIFDialog::saveOptionsGIFDialogWithStorage(storage, isGlobal, false));
    case 5:
      return run(ODSaveOptionsIFFDialog::saveOptionsIFFDialogWithStorage(storage));
    case 7:
      return run(ODSaveOptionsIMGDialog::saveOptionsIMGDialogWithStorage(storage));
    case 9:
      return run(ODSaveOptionsBMPDialog::saveOptionsBMPDialogWithStorage(storage));
    case 10:
      return run(ODSaveOptionsTGADialog::saveOptionsTGADialogWithStorage(storage));
    case 12:
      // The temporary that the factory returns lives to the end of the full expression, which
      // covers the modal run and the storing after it.
      return runWithMovedValues(*ODSaveOptionsPSDDialog::saveOptionsPSDDialog(), window, *storage);
    case 14:
      return run(ODSaveOptionsEPSFDialog::saveOptionsEPSFDialogWithStorage(storage));
    case 19:
    // Three formats with one dialog and one key set, so a value confirmed for one of them also
    // applies to the others in the same storage.
    case 20:
    case 21:
      return run(ODSaveOptionsPBMDialog::saveOptionsPBMDialogWithStorage(storage));
    case 22:
      return run(ODSaveOptionsSGIDialog::saveOptionsSGIDialogWithStorage(storage));
    case 26:
      return runWithMovedValues(*ODSaveOptionsPNGDialog::saveOptionsPNGDialog(), window, *storage);
    case 30:
      return run(ODSaveOptionsWMFDialog::saveOptionsWMFDialogWithStorage(storage));
    case 32:
      return run(ODSaveOptionsXBMDialog::saveOptionsXBMDialogWithStorage(storage));
    case 35:
      return run(ODSaveOptionsASCIIDialog::saveOptionsASCIIDialogWithStorage(storage));
    case 39:
      return runWithMovedValues(*ODSaveOptionsVPBDialog::saveOptionsVPBDialog(), window, *storage);
    case 41:
      return run(ODSaveOptionsMBNDialog::saveOptionsMBNDialogWithStorage(storage));
    case 43:
      return run(ODSaveOptionsPDBDialog::saveOptionsPDBDialogWithStorage(storage));
    case 46:
      return run(ODSaveOptionsKCFDialog::saveOptionsKCFDialogWithStorage(storage));
    case 50:
      return run(ODSaveOptionsNOLDialog::saveOptionsNOLDialogWithDocumentData(documentData, isGlobal, storage));
    case 52:
      return run(ODSaveOptionsBLDDialog::saveOptionsBLDDialogWithStorage(storage));
    case 56:
      return run(ODSaveOptionsElectricImageDialog::saveOptionsElectricImageDialogWithStorage(storage));
    case 61:
      return run(ODSaveOptionsSWFDialog::saveOptionsSWFDialogWithStorage(storage));
    case 65:
      return run(ODSaveOptionsYUVDialog::saveOptionsYUVDialogWithStorage(storage));
    case 67:
      return run(ODSaveOptionsPGPFDialog::saveOptionsPGPFDialogWithStorage(storage));
    case 72:
      return run(ODSaveOptionsSVGDialog::saveOptionsSVGDialogWithStorage(storage));
    case 75:
      return run(ODSaveOptionsRSBDialog::saveOptionsRSBDialogWithStorage(storage));
    case 77:
      return run(ODSaveOptionsDDSDialog::saveOptionsDDSDialogWithStorage(storage));
    case 73:
      return run(ODSaveOptionsPDFDialog::saveOptionsPDFDialogWithStorage(storage));
    case 92:
      return run(ODSaveOptionsBPGDialog::saveOptionsBPGDialogWithStorage(storage));
    // No dialog means nothing to cancel, so the save goes on. 40 ends here, in line with its
    // absence from kFormatsWithDialog.
    default:
      return true;
  }
}

// Lays the options over the target and, if a backup is given, notes how to reverse that. A null
// backup makes it a plain copy, which is how undoOptions uses it. Keys of the target that the
// options do not mention are left alone.
void ODSaveOptionsDialogsHelper::setupGlobalOptions(const ODOrderedDictionary* options, ODUserDefaultsStore& target,
                                                    ODOptionsBackup* backup) {
  if (!options) return;
  for (std::size_t i = 0; i < options->count(); ++i) {
    const std::string& key = *options->keyAtIndex(i);
    if (backup) {
      // The old value has to be read before setObject below replaces it.
      const PropertyValue held = target.objectForKey(key);
      // Say the target holds A = 1 and no B, and the options are A = 5 and B = 2. The backup then
      // gets the value A = 1 and the added key B, so undoing sets A to 1 and removes B. A key that
      // is absent now but already has a saved value is not listed as added, or undoing would
      // restore it and then remove it again.
      if (!held.isNull())
        backup->values.setObject(held, key);
      else if (!backup->values.objectForKey(key))
        backup->addedKeys.insert(key);
    }
    target.setObject(*options->valueAtIndex(i), key);
  }
}

void ODSaveOptionsDialogsHelper::setupGlobalOptions(const ODOrderedDictionary* options, ODOptionsBackup* backup) {
  // The local object is only a way in to the standard defaults; standardOptionsStorage likewise
  // makes a new one for each call.
  ODStandardUserDefaults standard;
  setupGlobalOptions(options, standard, backup);
}

// Expects the same target that the overlay was applied to. The backup is only read, so undoing
// twice with it gives the same result as once.
void ODSaveOptionsDialogsHelper::undoOptions(const ODOptionsBackup& backup, ODUserDefaultsStore& target) {
  // The null backup keeps the restoring itself from being recorded.
  setupGlobalOptions(&backup.values, target, nullptr);
  // The keys the overlay added go again, so that a preset's job leaves the user's
  // global options as they were rather than keeping the preset's values for good.
  for (const std::string& key : backup.addedKeys) target.removeObjectForKey(key);
}

void ODSaveOptionsDialogsHelper::undoOptions(const ODOptionsBackup& backup) {
  ODStandardUserDefaults standard;
  undoOptions(backup, standard);
}

// The keys that belong to a format, which addDefaultsToOptions uses to decide what to copy into a
// preset. Where a class derives its set from its field table, as the DDS dialog does, a field
// added to the table joins the set without a change here.
std::set<std::string> ODSaveOptionsDialogsHelper::optionKeysForSaveFormat(int saveFormat) {
  switch (saveFormat) {
    case 3:
      return ODSaveOptionsTIFFDialog::saveFormatOptionsKeys();
    // One set for both numbers, matching the dialog they share.
    case 4:
    case 51:
      return ODSaveOptionsGIFDialog::saveFormatOptionsKeys();
    case 5:
      return ODSaveOptionsIFFDialog::saveFormatOptionsKeys();
    case 7:
      return ODSaveOptionsIMGDialog::saveFormatOptionsKeys();
    case 9:
      return ODSaveOptionsBMPDialog::saveFormatOptionsKeys();
    case 10:
      return ODSaveOptionsTGADialog::saveFormatOptionsKeys();
    case 12:
      // Built from the dialog's field table through a temporary ODSaveOptionsState; no window is
      // made for it.
      return saveFormatOptionsKeysOf<ODSaveOptionsPSDDialog>();
    case 14:
      return ODSaveOptionsEPSFDialog::saveFormatOptionsKeys();
    case 15:
      // Spelled out by hand, so a further movie option that should travel with presets has to be
      // added to this list as well.
      return {"ODConvertAndModifyMovieCompression",          "ODConvertAndModifyCombineAllMediaIntoOneMovie",
              "ODConvertAndModifyNewMovieForNewFolder",      "ODConvertAndModifyCompositeMovieName",
              "kODConvertAndModifyCompositeMovieDimensions", "kODConvertAndModifyCompositeMovieWidth",
              "kODConvertAndModifyCompositeMovieHeight",     "kODConvertAndModifyMovieFrameRate"};
    case 19:
    case 20:
    case 21:
      return ODSaveOptionsPBMDialog::saveFormatOptionsKeys();
    case 22:
      return ODSaveOptionsSGIDialog::saveFormatOptionsKeys();
    // The lossy-compression switch does not travel with presets.
    case 26:
      return {"ODSavePNGInterlaced", "ODSavePNGFilter", "ODSavePNGXMP", "ODSavePNGICC"};
    case 30:
      return ODSaveOptionsWMFDialog::saveFormatOptionsKeys();
    case 32:
      return ODSaveOptionsXBMDialog::saveFormatOptionsKeys();
    case 35:
      return ODSaveOptionsASCIIDialog::saveFormatOptionsKeys();
    case 39:
      return ODSaveOptionsVPBDialog::saveFormatOptionsKeys();
    case 41:
      return ODSaveOptionsMBNDialog::saveFormatOptionsKeys();
    case 43:
      return ODSaveOptionsPDBDialog::saveFormatOptionsKeys();
    case 46:
      return ODSaveOptionsKCFDialog::saveFormatOptionsKeys();
    case 50:
      return ODSaveOptionsNOLDialog::saveFormatOptionsKeys();
    case 52:
      return ODSaveOptionsBLDDialog::saveFormatOptionsKeys();
    case 56:
      return ODSaveOptionsElectricImageDialog::saveFormatOptionsKeys();
    case 61:
      return ODSaveOptionsSWFDialog::saveFormatOptionsKeys();
    case 65:
      return ODSaveOptionsYUVDialog::saveFormatOptionsKeys();
    case 67:
      return ODSaveOptionsPGPFDialog::saveFormatOptionsKeys();
    case 72:
      return ODSaveOptionsSVGDialog::saveFormatOptionsKeys();
    case 75:
      return ODSaveOptionsRSBDialog::saveFormatOptionsKeys();
    case 77:
      return ODSaveOptionsDDSDialog::saveFormatOptionsKeys();
    case 1:
      return ODSaveOptionsPICTDialog::saveFormatOptionsKeys();
    case 69:
      return ODSaveOptionsJPEG2000Dialog::saveFormatOptionsKeys();
    case 11:
      return ODSaveOptionsJPEGDialog::saveFormatOptionsKeys();
    case 85:
      return ODSaveOptionsWEBPDialog::saveFormatOptionsKeys();
    case 18:
    case 34:
      return ODSaveOptionsPICTResDialog::saveFormatOptionsKeys();
    case 28:
      return ODSaveOptionsRAWDialog::saveFormatOptionsKeys();
    case 44:
      return ODSaveOptionsSlicesDialog::saveFormatOptionsKeys();
    case 79:
      return ODSaveOptionsHeaderDialog::saveFormatOptionsKeys();
    case 83:
      return ODSaveOptionsAppleMacOSIconDialog::saveFormatOptionsKeys();
    case 90:
      return ODSaveOptionsAppleiOSIconDialog::saveFormatOptionsKeys();
    case 73:
      return ODSaveOptionsPDFDialog::saveFormatOptionsKeys();
    case 92:
      return ODSaveOptionsBPGDialog::saveFormatOptionsKeys();
    // The empty set turns addDefaultsToOptions into a call that changes nothing.
    default:
      return {};
  }
}

void ODSaveOptionsDialogsHelper::addDefaultsToOptions(ODOrderedDictionary* options, int saveFormat) {
  // The temporary store lives until the call has returned, so the reference to it stays valid
  // throughout.
  addDefaultsToOptions(options, saveFormat, ODStandardUserDefaults());
}

// Fills gaps only. For format 77 the one key is ODSaveOptionDDSFormat: if the options lack it and
// the store holds 2, they get 2; if they already hold 1, they keep 1.
void ODSaveOptionsDialogsHelper::addDefaultsToOptions(ODOrderedDictionary* options, int saveFormat,
                                                      const ODUserDefaultsStore& from) {
  if (!options) return;
  // The set is sorted, so missing keys are added in the order of their names, not in the order of
  // the dialog's fields.
  for (const std::string& key : optionKeysForSaveFormat(saveFormat)) {
    if (options->objectForKey(key)) continue;
    const PropertyValue value = from.objectForKey(key);
    // A key that the store lacks too stays out of the options, rather than being added with a null
    // value.
    if (!value.isNull()) options->setObject(value, key);
  }
}

// Takes no store, unlike addDefaultsToOptions: the values come from the dialog classes or from
// addSaveOptionDialogDefaults. A format without a case leaves the options as they are, so being
// absent from this switch is not an error.
void ODSaveOptionsDialogsHelper::setInitialDefaultsToOptions(ODOrderedDictionary& options, int saveFormat) {
  switch (saveFormat) {
    case 3:
      ODSaveOptionsTIFFDialog::setPropertyDefaultsTo(options);
      break;
    case 4:
      ODSaveOptionsGIFDialog::setPropertyDefaultsTo(options);
      break;
    case 9:
      ODSaveOptionsBMPDialog::setPropertyDefaultsTo(options);
      break;
    case 26:
      ODSaveOptionsPNGDialog::setPropertyDefaultsTo(options);
      break;
    // The JPEG, JPEG 2000, PDF and BPG dialogs register the same table's defaults.
    case 11:
      // The text selects which group of defaults is added, so it has to match the name that
      // addSaveOptionDialogDefaults expects.
      addSaveOptionDialogDefaults(options, "JPEG");
      break;
    case 69:
      addSaveOptionDialogDefaults(options, "JPEG2000");
      break;
    case 73:
      addSaveOptionDialogDefaults(options, "PDF");
      break;
    case 92:
      addSaveOptionDialogDefaults(options, "BPG");
      break;
    default:
      break;
  }
}

bool ODSaveOptionsDialogsHelper::hasOptionDialogForSaveFormat(int saveFormat) {
  // The bounds are the smallest and largest numbers in kFormatsWithDialog. A format above 92 needs
  // the upper bound raised as well as its entry in the table.
  return saveFormat >= 1 && saveFormat <= 92 && holds(kFormatsWithDialog, saveFormat);
}

bool ODSaveOptionsDialogsHelper::hasOptionDialogForSaveFormatInConvertAndModify(int saveFormat) {
  // 15 is added here and not in the table, so the plain query keeps answering false for it.
  return saveFormat == 15 || hasOptionDialogForSaveFormat(saveFormat);
}

bool ODSaveOptionsDialogsHelper::hasSplitForSaveFormat(int saveFormat) {
  // The table lists the exceptions, so a new format can be split unless it is entered there: 44
  // gives false, 77 gives true.
  return !holds(kFormatsWithoutSplit, saveFormat);
}

}  // namespace od
