/*
 * Offers two dialogs that each ask for one number, "iconVariants", chosen from a fixed list of
 * image sizes. Each constructor passes its own optionFields to the base class, and each factory
 * hands the storage to makeSaveOptionsDialog. The two use different storage keys, so a choice in
 * one leaves the other alone.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsIconSetDialogs.h"

namespace od {

ODSaveOptionsAppleMacOSIconDialog::ODSaveOptionsAppleMacOSIconDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsAppleMacOSIconDialog"), localizedText("macOS Icon Set"),
                          optionFields()) {}

std::shared_ptr<ODSaveOptionsAppleMacOSIconDialog>
ODSaveOptionsAppleMacOSIconDialog::saveOptionsAppleMacOSIconDialogWithStorage(ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsAppleMacOSIconDialog>(std::move(storage));
}

// The number is the stored value, so an entry must keep its number when the list changes. Entries
// 2 and 3 are both 32 pixels wide, since @2x doubles 16, yet they remain separate choices.
std::vector<ODSaveOptionField> ODSaveOptionsAppleMacOSIconDialog::optionFields() {
  return {optionField("iconVariants", "ODSaveOptionMacOSIconVariants", ODSaveOptionKind::integer, "Sizes:")
              .withChoices({{0, "All Sizes"},
                            {1, "16x16.png"},
                            {2, "16x16@2x.png"},
                            {3, "32x32.png"},
                            {4, "32x32@2x.png"},
                            {5, "128x128.png"},
                            {6, "128x128@2x.png"},
                            {7, "256x256.png"},
                            {8, "256x256@2x.png"},
                            {9, "512x512.png"},
                            {10, "512x512@2x.png"}})};
}

ODSaveOptionsAppleiOSIconDialog::ODSaveOptionsAppleiOSIconDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsAppleiOSIconDialog"), localizedText("iOS Icon Set"),
                          optionFields()) {}

std::shared_ptr<ODSaveOptionsAppleiOSIconDialog>
ODSaveOptionsAppleiOSIconDialog::saveOptionsAppleiOSIconDialogWithStorage(ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsAppleiOSIconDialog>(std::move(storage));
}

// The numbers follow neither the size nor the macOS list: 2 is 152x152 and 3 is 76x76, while 1
// means 120x120 here and 16x16 there. Sorting and renumbering the list would change the meaning of
// values already stored.
std::vector<ODSaveOptionField> ODSaveOptionsAppleiOSIconDialog::optionFields() {
  return {optionField("iconVariants", "ODSaveOptioniOSIconVariants", ODSaveOptionKind::integer, "Sizes:")
              .withChoices({{0, "All Sizes"},
                            {1, "120x120.png"},
                            {2, "152x152.png"},
                            {3, "76x76.png"},
                            {4, "1024x1024.png"},
                            {5, "640x1136.png"},
                            {6, "640x960.png"},
                            {7, "1536x2048.png"},
                            {8, "2048x1536.png"},
                            {9, "768x1024.png"},
                            {10, "1024x768.png"},
                            {11, "80x80.png"},
                            {12, "40x40.png"},
                            {13, "58x58.png"},
                            {14, "29x29.png"}})};
}

}  // namespace od
