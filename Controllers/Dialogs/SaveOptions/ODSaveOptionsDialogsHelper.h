// The one place through which every save path asks for the options of a format: given a
// save format index it builds that format's option dialog over an options storage, runs
// it modally and answers whether the user confirmed (YES also where the format has no
// dialog). Besides, it answers the format menus' questions (option dialog, option dialog
// in convert-and-modify, split) and lets presets carry their own options: a format's
// missing options added to a preset, a new preset's initial defaults, and a preset's
// options laid over the global options for the length of a job. No state; main thread.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "Backend/Utils/OrderedDictionary.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

class QWidget;

namespace od {

class ODImageDocumentDataBridge;
class UserDefaults;

/// What laying options over a target changed, so that it can be undone exactly: the
/// values the target held before, and the keys it did not hold.
struct ODOptionsBackup {
  ODOrderedDictionary values;
  std::set<std::string> addedKeys;
};

class ODSaveOptionsDialogsHelper {
 public:
  ODSaveOptionsDialogsHelper() = delete;

  /// With the standard user defaults as storage.
  static bool runOptionDialogIfNeedForWindow(QWidget* window,
                                             const std::shared_ptr<ODImageDocumentDataBridge>& documentData,
                                             int saveType, bool isGlobal, bool isForSelection);
  /// YES when the format has no dialog here or the user pressed OK; NO on Cancel.
  static bool runOptionDialogIfNeedForWindow(QWidget* window,
                                             const std::shared_ptr<ODImageDocumentDataBridge>& documentData,
                                             int saveType, bool isGlobal, bool isForSelection,
                                             const ODSaveOptionsStorage& optionsStorage);

  /// Lays every option over the target in the options' order. With a backup, the
  /// value a key had before goes into it, and a key the target lacked is noted, so
  /// that undoOptions puts the target back as it was.
  static void setupGlobalOptions(const ODOrderedDictionary* options, ODUserDefaultsStore& target,
                                 ODOptionsBackup* backup);
  /// The same over the standard user defaults.
  static void setupGlobalOptions(const ODOrderedDictionary* options, ODOptionsBackup* backup);
  /// Puts the backed-up values back and removes the keys the overlay added.
  static void undoOptions(const ODOptionsBackup& backup, ODUserDefaultsStore& target);
  static void undoOptions(const ODOptionsBackup& backup);

  /// The format's option keys that the options lack, from the standard user defaults
  /// (from the given store in tests); present keys stay as they are.
  static void addDefaultsToOptions(ODOrderedDictionary* options, int saveFormat);
  static void addDefaultsToOptions(ODOrderedDictionary* options, int saveFormat, const ODUserDefaultsStore& from);
  /// The initial defaults of a new preset for TIFF, GIF, BMP, JPEG, PNG, JPEG 2000, PDF
  /// and BPG (overwriting); nothing for other formats.
  static void setInitialDefaultsToOptions(ODOrderedDictionary& options, int saveFormat);
  /// The option keys a preset of the format carries.
  static std::set<std::string> optionKeysForSaveFormat(int saveFormat);

  static bool hasOptionDialogForSaveFormat(int saveFormat);
  static bool hasOptionDialogForSaveFormatInConvertAndModify(int saveFormat);
  static bool hasSplitForSaveFormat(int saveFormat);
};

}  // namespace od
