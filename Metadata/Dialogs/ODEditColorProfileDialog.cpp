/*
 * Edits the colour settings in two layers: ODColorProfileState holds the values and the menu
 * contents, and ODEditColorProfileDialog builds widgets that forward the user's choices to it and
 * redraws them in refresh(). prepareToShow() has to run before OK or Cancel, since both work
 * against the image profile or matching flag it remembers. The image's profile and the matching
 * flag take effect as soon as they are chosen, while the other settings wait in the state's fields
 * until performOk() stores them. The image is held weakly, so methods that touch it lock it first
 * and carry on without it when it is gone.
 */
#include "Metadata/Dialogs/ODEditColorProfileDialog.h"

#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <filesystem>

#include "Backend/Shared/Core/BridgeServices.h"
#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Platform/ColorSync/ColorSync.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

QString colorText(const char* text) { return QString::fromStdString(getLocalizedString(text)); }

ODUserDefaultsBridge* parameters() { return ODUserDefaultsBridge::sharedUserDefaults(); }

// Turns an empty path into no value, so that "no profile" has a single form in the menu items and
// can be compared with a stored choice.
std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

/// The items of a profile list (paths, then names) appended after a separator when the
/// menu has items.
void appendProfiles(std::vector<ODProfileMenuItem>* menu, const std::vector<std::vector<std::string>>& lists,
                    bool fileNames) {
  // lists[0] holds the paths and lists[1] the names. With fewer than two lists or no paths nothing
  // is added, not even the separator, so a menu does not end in a stray line.
  if (lists.size() < 2 || lists[0].empty()) return;
  if (!menu->empty()) menu->push_back({"", std::nullopt, true});
  // The paths decide how many items there are. A missing or empty name falls back to the file name
  // without its extension: "/p/Wide.icc" becomes "Wide".
  for (std::size_t i = 0; i < lists[0].size(); ++i) {
    std::string title = i < lists[1].size() ? lists[1][i] : std::string();
    if (fileNames || title.empty()) title = std::filesystem::path(lists[0][i]).stem().string();
    menu->push_back({title, lists[0][i], false});
  }
}

/// colord's title of the first profile of the first display device; empty when the
/// service does not answer.
std::string colordDisplayProfileTitle() {
  // Walks three objects on the system bus: the manager gives the display devices, the first device
  // gives its profile paths, and the first profile gives the title. The calls are synchronous, so
  // the caller waits for the answers.
  QDBusInterface manager(QStringLiteral("org.freedesktop.ColorManager"), QStringLiteral("/org/freedesktop/ColorManager"),
                         QStringLiteral("org.freedesktop.ColorManager"), QDBusConnection::systemBus());
  if (!manager.isValid()) return {};
  const QDBusReply<QList<QDBusObjectPath>> devices = manager.call(QStringLiteral("GetDevicesByKind"), QStringLiteral("display"));
  if (!devices.isValid() || devices.value().isEmpty()) return {};
  QDBusInterface device(QStringLiteral("org.freedesktop.ColorManager"), devices.value().front().path(),
                        QStringLiteral("org.freedesktop.ColorManager.Device"), QDBusConnection::systemBus());
  const QVariant profiles = device.property("Profiles");
  // A property that could not be read arrives as an invalid QVariant, which the cast turns into an
  // empty list, so a failed read and a device without profiles both end at the next check.
  const QList<QDBusObjectPath> paths = qvariant_cast<QList<QDBusObjectPath>>(profiles);
  if (paths.isEmpty()) return {};
  QDBusInterface profile(QStringLiteral("org.freedesktop.ColorManager"), paths.front().path(),
                         QStringLiteral("org.freedesktop.ColorManager.Profile"), QDBusConnection::systemBus());
  return profile.property("Title").toString().toStdString();
}

}  // namespace

// An empty title counts as no answer, so a missing service, no display device, a device without
// profiles and a profile without a title all lead to the sRGB description.
std::string displayProfileName() {
  const std::string colord = colordDisplayProfileTitle();
  if (!colord.empty()) return colord;
  return ColorSyncProfileCopyDescriptionString(ColorSyncProfileCreateWithName(kColorSyncSRGBProfile));
}

// ---- ODColorProfileState --------------------------------------------------------------

ODColorProfileState::ODColorProfileState(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                         std::shared_ptr<ODUndoManaging> undoManager)
    : data_(data), undoManager_(std::move(undoManager)), hasDocumentData_(data != nullptr) {}

// Reads the defaults on each call instead of a cached copy, so it reflects what
// setUseColorSyncMatching() has just written. Without a defaults object the answer is false.
bool ODColorProfileState::useColorSyncMatching() const {
  return parameters() && parameters()->integerForKey("useColorSyncMatching") != 0;
}

// The will and did calls must enclose the write, so that observers are told on both sides of the
// change. The flag is stored as the integer 1 or 0, the form the getter reads.
void ODColorProfileState::setUseColorSyncMatching(bool on) {
  if (!parameters()) return;
  willChangeValueForKey("useColorSyncMatching");
  parameters()->setValueForKey(PropertyValue(std::int64_t(on ? 1 : 0)), "useColorSyncMatching");
  didChangeValueForKey("useColorSyncMatching");
}

std::string ODColorProfileState::profilesFolder() { return getSupportFolderURL(9); }

void ODColorProfileState::prepareToShow() {
  const auto data = data_.lock();
  std::string name;
  // Read first, because the first menu item, the selection, performOk() and performCancel() all
  // depend on this path. Without an image it is empty, which the menu shows as "None".
  rememberedProfile_ = data ? data->colorProfileURLWithName(&name) : std::string();
  rememberedMatching_ = useColorSyncMatching();
  ODFolderAccessController& folders = ODFolderAccessController::sharedFolderAccessController();
  sRGBProfileURL = folders.sRGBProfileURL();
  EXIFUncalibratedProfileURL = folders.uncalibratedProfileURL();
  RGBProfileURL = nonEmpty(folders.RGBProfileURL());
  CMYKProfileURL = folders.CMYKProfileURL();
  // Without a defaults object these three fields keep the values they already have.
  if (ODUserDefaultsBridge* p = parameters()) {
    defaultProfileMode = p->integerForKey("defaultProfileMode");
    conversionPriority = p->integerForKey("conversionPriority");
    ignoreInvalidColorProfiles = p->integerForKey("ignoreInvalidColorProfiles") != 0;
  }

  colorProfileMenu_.clear();
  // The first item stands for the profile the image has at this moment, so picking it after trying
  // another one goes back to the starting point.
  colorProfileMenu_.push_back(
      {rememberedProfile_.empty() || name.empty() ? getLocalizedString("None") : name, nonEmpty(rememberedProfile_)});
  // Without an image, or with one whose profile cannot be changed, the menu keeps just its first
  // item. System profiles are listed by their names, user profiles by their file names.
  if (data && data->canChangeColorProfile()) {
    appendProfiles(&colorProfileMenu_, systemColorProfileURLsWithNames(), false);
    appendProfiles(&colorProfileMenu_, userColorProfileURLsWithNames(), true);
  }
  printerProfileMenu_.clear();
  printerProfileMenu_.push_back({getLocalizedString("None"), std::nullopt});
  appendProfiles(&printerProfileMenu_, printerColorProfileURLsWithNames(), false);

  // The first match wins. Item 0 carries the remembered path itself, so the selection starts there
  // even when the same profile is listed again further down. Separators are skipped because their
  // missing path would compare equal to an empty remembered one.
  colorProfileSelection_ = 0;
  for (std::size_t i = 0; i < colorProfileMenu_.size(); ++i)
    if (!colorProfileMenu_[i].separator && colorProfileMenu_[i].url.value_or("") == rememberedProfile_) {
      colorProfileSelection_ = int(i);
      break;
    }
  // Only a nonempty string counts as a stored printer profile; a value of another type reads as
  // none.
  std::optional<std::string> printer;
  if (ODUserDefaultsBridge* p = parameters()) {
    const PropertyValue stored = p->valueForKey("printerProfileURL");
    if (const std::string* s = stored.asString(); s && !s->empty()) printer = *s;
  }
  // The path is kept even when no menu item matches it, so OK writes it back unless the user picks
  // another printer profile.
  printerProfileURL = printer;
  // A stored printer profile that is no longer installed selects nothing.
  printerProfileSelection_ = printer ? -1 : 0;
  // With no stored path the loop does not run and item 0, "None", stays selected. "None" and
  // separators have no path and so cannot match a stored one. A stored "/p/a.icc" that is absent
  // from the menu leaves -1.
  for (std::size_t i = 0; printer && i < printerProfileMenu_.size(); ++i)
    if (printerProfileMenu_[i].url == printer) printerProfileSelection_ = int(i);
}

void ODColorProfileState::setColorProfile(int item) {
  const auto data = data_.lock();
  // The tests run left to right, so the menu is indexed only after the range check has passed. A
  // separator is a real position in the menu but carries no profile, so it is refused.
  if (!data || item < 0 || std::size_t(item) >= colorProfileMenu_.size() || colorProfileMenu_[item].separator) return;
  // The image shows the choice at once; the undo step is kept when OK keeps the choice,
  // so that Cancel leaves neither a step nor a change behind.
  data->setColorProfileUrl(colorProfileMenu_[item].url.value_or(""));
  colorProfileSelection_ = item;
}

// Changes only the pending choice. Nothing reaches the defaults before performOk(), so Cancel has
// nothing to take back here.
void ODColorProfileState::setPrinterProfile(int item) {
  if (item < 0 || std::size_t(item) >= printerProfileMenu_.size() || printerProfileMenu_[item].separator) return;
  printerProfileURL = printerProfileMenu_[item].url;
  printerProfileSelection_ = item;
}

// The numbers are the positions in the dialog's pathPopUps_ array, so these cases must keep the
// order of the names in buildWindow() and of the addresses in refresh(). Choosing "<None>" arrives
// as an empty string.
void ODColorProfileState::pathPopUpDidChangePath(int popUp, const std::string& path) {
  switch (popUp) {
    case 0: sRGBProfileURL = path; break;
    case 1: EXIFUncalibratedProfileURL = path; break;
    case 2: RGBProfileURL = path; break;
    case 3: CMYKProfileURL = path; break;
    default: break;  // another sender: ignored
  }
}

// Stores the settings first and only then looks at the image, so they are kept even when the image
// is gone. The result compares the present profile with the remembered one: going from A to B and
// back to A returns false and registers no undo step.
bool ODColorProfileState::performOk() {
  if (ODUserDefaultsBridge* p = parameters()) {
    // No printer profile is written as an empty PropertyValue; prepareToShow() accepts nothing but
    // a nonempty string from this key.
    p->setValueForKey(printerProfileURL ? PropertyValue(*printerProfileURL) : PropertyValue(), "printerProfileURL");
    p->setValueForKey(PropertyValue(defaultProfileMode), "defaultProfileMode");
    p->setValueForKey(PropertyValue(conversionPriority), "conversionPriority");
    p->setValueForKey(PropertyValue(std::int64_t(ignoreInvalidColorProfiles ? 1 : 0)), "ignoreInvalidColorProfiles");
  }
  ODFolderAccessController& folders = ODFolderAccessController::sharedFolderAccessController();
  folders.setSRGBProfileURL(sRGBProfileURL);
  folders.setUncalibratedProfileURL(EXIFUncalibratedProfileURL);
  folders.setRGBProfileURL(RGBProfileURL);
  folders.setCMYKProfileURL(CMYKProfileURL);
  const auto data = data_.lock();
  if (!data) return false;
  std::string name;
  if (data->colorProfileURLWithName(&name) == rememberedProfile_) return false;
  if (undoManager_) {
    // The undo step holds the image weakly, so a step left on the undo stack does not keep the
    // image alive. The old path is copied into it, because rememberedProfile_ is replaced the next
    // time the dialog is shown.
    std::weak_ptr<ODImageDocumentDataBridge> weak = data;
    undoManager_->registerUndo([weak, old = rememberedProfile_] {
      if (auto d = weak.lock()) d->setColorProfileUrl(old);
    });
  }
  return true;
}

// Only the two settings that were applied at once have to be put back; the pending ones are loaded
// anew by the next prepareToShow(). That method must have run before, otherwise the initial member
// values would be written to the defaults and the image.
void ODColorProfileState::performCancel() {
  setUseColorSyncMatching(rememberedMatching_);
  if (const auto data = data_.lock()) data->setColorProfileUrl(rememberedProfile_);
}

// ---- The dialog -----------------------------------------------------------------------

std::unique_ptr<ODEditColorProfileDialog> ODEditColorProfileDialog::editColorProfileDialogWithDocumentData(
    const std::shared_ptr<ODImageDocumentDataBridge>& data, std::shared_ptr<ODUndoManaging> undoManager) {
  return std::make_unique<ODEditColorProfileDialog>(data, std::move(undoManager));
}

ODEditColorProfileDialog::ODEditColorProfileDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                                   std::shared_ptr<ODUndoManaging> undoManager, QObject* parent)
    : ODWindowController(QStringLiteral("ODEditColorProfileDialog"), parent), state_(data, std::move(undoManager)) {
  // The default way to ask for a profile file. window() is looked up when the panel opens, not
  // here in the constructor, and a cancelled panel, which returns an empty path, becomes no value.
  chooseProfilePath = [this](const std::string& folder) -> std::optional<std::string> {
    const QString path = QFileDialog::getOpenFileName(window(), colorText("Choose"), QString::fromStdString(folder),
                                                      QStringLiteral("ICC (*.icc)"));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
  };
}

ODEditColorProfileDialog::~ODEditColorProfileDialog() = default;

// Creates the widgets and connections but does not load the settings into them; refresh() does
// that from the state, which the constructor has already made.
bool ODEditColorProfileDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(colorText("Color Management"));
  ODDialogLayout layout(window);
  useColorSyncMatching_ = layout.addCheckBox(colorText("Match colors to the display"));
  useColorSyncMatching_->setObjectName(QStringLiteral("useColorSyncMatching"));
  auto* display = new QLabel(window);
  display->setObjectName(QStringLiteral("displayProfileName"));
  // Set once when the window is built; refresh() does not ask for the display's profile again.
  display->setText(QString::fromStdString(state_.displayProfileName()));
  layout.addRow(colorText("Display Profile:"), display);
  colorProfilePopUp_ = new QComboBox(window);
  colorProfilePopUp_->setObjectName(QStringLiteral("colorProfilePopUp"));
  // Whether an image was given is fixed when the state is constructed, so this is settled once
  // here and not on each refresh.
  validateWithReason(colorProfilePopUp_, state_.hasDocumentData(), colorText("Open a picture first"));
  layout.addRow(colorText("Image Profile:"), colorProfilePopUp_);
  printerProfilePopUp_ = new QComboBox(window);
  printerProfilePopUp_->setObjectName(QStringLiteral("printerProfilePopUp"));
  layout.addRow(colorText("Printer Profile:"), printerProfilePopUp_);
  // Both arrays share the index i with pathPopUps_, with the cases in pathPopUpDidChangePath() and
  // with the address list in refresh(); a change of order has to be made in all of them.
  const char* const names[] = {"sRGBProfilePopUp", "EXIFUncalibratedProfilePopUp", "RGBProfilePopUp",
                               "CMYKProfilePopUp"};
  const char* const labels[] = {"sRGB Profile:", "Uncalibrated EXIF Profile:", "Default RGB Profile:",
                                "Default CMYK Profile:"};
  for (int i = 0; i < 4; ++i) {
    pathPopUps_[i] = new ODPathPopUp(window);
    pathPopUps_[i]->setObjectName(QString::fromLatin1(names[i]));
    layout.addRow(colorText(labels[i]), pathPopUps_[i]);
    // The profile file, its enclosing folders, "Choose…" (a profile file from the
    // profiles folder) and "<None>".
    ODPathPopUpCell* cell = pathPopUps_[i]->popupCell();
    cell->setShowChooseMenuItem(true);
    cell->setShowNoneMenuItem(true);
    // The function is looked up at the moment of the click, so replacing chooseProfilePath after
    // the window is built still takes effect.
    cell->runChooser = [this](QFileDialog*) -> std::optional<std::string> {
      if (!chooseProfilePath) return std::nullopt;
      return chooseProfilePath(ODColorProfileState::profilesFolder());
    };
    // i is captured by value because the loop variable is gone by the time a path is chosen. The
    // refresh then redraws the widgets from the state.
    cell->didChangePath = [this, i](ODPathPopUpCell*, const std::optional<std::string>& path) {
      state_.pathPopUpDidChangePath(i, path.value_or(std::string()));
      refresh();
    };
  }
  defaultProfileMode_ = new QComboBox(window);
  defaultProfileMode_->setObjectName(QStringLiteral("defaultProfileMode"));
  defaultProfileMode_->addItem(colorText("Do Nothing"), 0);
  defaultProfileMode_->addItem(colorText("Ask to Assign a Profile"), 1);
  defaultProfileMode_->addItem(colorText("Assign the Default RGB Profile"), 2);
  layout.addRow(colorText("Images without Profile:"), defaultProfileMode_);
  conversionPriority_ = new QComboBox(window);
  conversionPriority_->setObjectName(QStringLiteral("conversionPriority"));
  // The stored number travels as item data because it differs from the position: "Relative
  // Colorimetric" is item 2 but stores 4.
  conversionPriority_->addItem(colorText("Perceptual"), 1);
  conversionPriority_->addItem(colorText("Saturation"), 3);
  conversionPriority_->addItem(colorText("Relative Colorimetric"), 4);
  conversionPriority_->addItem(colorText("Absolute Colorimetric"), 5);
  layout.addRow(colorText("Conversion Priority:"), conversionPriority_);
  ignoreInvalid_ = layout.addCheckBox(colorText("Ignore invalid color profiles"));
  ignoreInvalid_->setObjectName(QStringLiteral("ignoreInvalidColorProfiles"));
  layout.addButtons(this);

  // toggled also fires when refresh() calls setChecked(), so refreshing_ keeps a redraw from being
  // written back as a choice. The combo boxes below use activated, which fires for user actions
  // only and needs no such guard.
  connect(useColorSyncMatching_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) state_.setUseColorSyncMatching(on);
  });
  connect(colorProfilePopUp_, &QComboBox::activated, this, [this](int index) { state_.setColorProfile(index); });
  connect(printerProfilePopUp_, &QComboBox::activated, this, [this](int index) { state_.setPrinterProfile(index); });
  connect(defaultProfileMode_, &QComboBox::activated, this,
          [this](int index) { state_.defaultProfileMode = defaultProfileMode_->itemData(index).toInt(); });
  connect(conversionPriority_, &QComboBox::activated, this,
          [this](int index) { state_.conversionPriority = conversionPriority_->itemData(index).toInt(); });
  connect(ignoreInvalid_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) state_.ignoreInvalidColorProfiles = on;
  });
  return true;
}

void ODEditColorProfileDialog::refresh() {
  // The pointers are null until buildWindow() has run, and then there is nothing to redraw.
  if (!colorProfilePopUp_) return;
  refreshing_ = true;
  // Separators take up a position in the combo box just as they do in the vector, so both use the
  // same index, which setColorProfile() and setPrinterProfile() rely on. A selection of -1 shows
  // no item.
  const auto fill = [](QComboBox* menu, const std::vector<ODProfileMenuItem>& items, int selection) {
    menu->clear();
    for (const ODProfileMenuItem& item : items) {
      if (item.separator)
        menu->insertSeparator(menu->count());
      else
        menu->addItem(QString::fromStdString(item.title), item.url ? QString::fromStdString(*item.url) : QVariant());
    }
    menu->setCurrentIndex(selection);
  };
  fill(colorProfilePopUp_, state_.colorProfileMenu(), state_.colorProfileSelection());
  fill(printerProfilePopUp_, state_.printerProfileMenu(), state_.printerProfileSelection());
  useColorSyncMatching_->setChecked(state_.useColorSyncMatching());
  const std::optional<std::string>* urls[] = {&state_.sRGBProfileURL, &state_.EXIFUncalibratedProfileURL,
                                              &state_.RGBProfileURL, &state_.CMYKProfileURL};
  for (int i = 0; i < 4; ++i) pathPopUps_[i]->setPath(urls[i]->value_or(""));
  // findData() gives -1 for a number the menu lacks, and the first item is shown instead. The
  // state keeps the stored number, so the redraw alone does not change what OK will write.
  defaultProfileMode_->setCurrentIndex(std::max(0, defaultProfileMode_->findData(int(state_.defaultProfileMode))));
  const int priority = conversionPriority_->findData(int(state_.conversionPriority));
  conversionPriority_->setCurrentIndex(priority < 0 ? 0 : priority);
  ignoreInvalid_->setChecked(state_.ignoreInvalidColorProfiles);
  refreshing_ = false;
}

// refresh() comes last because it needs both the widgets made by buildWindow() and the values just
// loaded into the state.
void ODEditColorProfileDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  window();
  state_.prepareToShow();
  refresh();
}

void ODEditColorProfileDialog::performOk() {
  // The state's call stands on the left of the &&, so the settings are stored whether or not a
  // callback is set.
  if (state_.performOk() && markDocumentChanged) markDocumentChanged();
  ODWindowController::performOk();
}

void ODEditColorProfileDialog::performCancel() {
  // The image and the matching flag are restored before the base class handles the cancel.
  state_.performCancel();
  ODWindowController::performCancel();
}

}  // namespace od
