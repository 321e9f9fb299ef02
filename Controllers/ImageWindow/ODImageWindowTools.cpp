/*
 * Fills the Tools menu with the toolbox's tools and a submenu of named tool settings, and lets key
 * letters choose tools. Menu clicks and key presses both end in selectTool, which changes the tool
 * on the picture's data bridge. Named settings travel between that bridge and a preset folder:
 * storing reads the current record and writes it under a name, applying reads it back and sets it.
 * The menu receives a function that finds the current window, so each action works on the window
 * that is current when it runs.
 */
#include "Controllers/ImageWindow/ODImageWindowTools.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <map>
#include <QMenu>
#include <QMenuBar>
#include <cstdio>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Dialogs/ODEnterToolSettingsNameDialog.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Views/ImageViews/ODToolIdentifiers.h"
#include "Views/Palettes/ODToolboxPalette.h"

namespace od {
namespace {

// White point and grey point are one tool with two kinds. Tag 127 exists for menu items and key
// letters; selectTool turns it into tool 27 before it reaches the picture.
constexpr int kWhitePointTool = 27, kGreyPointTag = 127;

// "soft brush tool" → "Soft brush".
QString toolTitle(int tag) {
  if (tag == kGreyPointTag) return QObject::tr("Grey point");
  const ODToolDescription* d = toolDescription(tag);
  QString name = d ? QString::fromLatin1(d->name) : QObject::tr("Tool %1").arg(tag);
  // Cuts the five characters of " tool", including the space. This comes before the capital letter
  // is set, and the name may be empty afterwards. A tag without a description becomes, for
  // example, "Tool 99".
  if (name.endsWith(QLatin1String(" tool"))) name.chop(5);
  if (!name.isEmpty()) name[0] = name[0].toUpper();
  return name;
}

// The tools of the toolbox's table in its order, groups opened.
void collectTools(const std::vector<ODToolEntry>& entries, std::vector<int>* tags) {
  // A group contributes its cells but not its own tag, and a tag already in the list is skipped.
  // Tag 3, a group of 4 and 3, then tag 5 give 3, 4, 5.
  for (const ODToolEntry& e : entries) {
    if (!e.cells.empty()) collectTools(e.cells, tags);
    else if (std::find(tags->begin(), tags->end(), e.tag) == tags->end()) tags->push_back(e.tag);
  }
}

void tellToolsUser(void* host, const std::string& message) {
  ODAlertRequest alert;
  alert.message = message;
  alert.hostWindow = host;
  interfaceServices().alert(alert);
}

}  // namespace

// Tag 127 sets tool 27 with kind 1, tag 27 sets tool 27 with kind 0, and other tags leave the kind
// alone. Going from white to grey point therefore changes only the kind, as the tool is already
// current.
void selectTool(ODImageDocumentDataBridge& data, std::int64_t tag) {
  const std::int32_t tool = tag == kGreyPointTag ? kWhitePointTool : std::int32_t(tag);
  if (tool != data.currentTool()) data.setCurrentTool(tool);
  if (tag == kWhitePointTool || tag == kGreyPointTag) data.setWhitePointKind(tag == kGreyPointTag ? 1 : 0);
}

// Saves the picture's current tool settings as a preset, asking first if the name is taken. The
// error text matters only for the result "failed"; having no record and cancelling are separate
// results, so callers can stay silent about them.
ODStoreToolSettingsResult storeToolSettingsAs(ODImageDocumentDataBridge& data, const ODToolSettingsPresets& presets,
                                              const std::string& name, void* hostWindow, std::string* storedName,
                                              std::string* error) {
  auto record = data.getToolSettings();
  if (!record) return ODStoreToolSettingsResult::nothingToStore;
  if (!presets.ensureFolder(error)) return ODStoreToolSettingsResult::failed;
  std::string target = name;
  if (presets.exists(name)) {
    // The buffer bounds only the text of the question: a very long name is cut short there, while
    // the preset is still stored under the full name.
    char message[512];
    std::snprintf(message, sizeof message, "A tool settings with the name %s already exists.", name.c_str());
    ODAlertRequest ask;
    ask.message = message;
    ask.defaultButton = "Cancel";
    ask.alternateButton = "Overwrite";
    ask.otherButton = "Keep both";
    ask.hostWindow = hostWindow;
    const int answer = interfaceServices().alert(ask);
    // "Keep both" moves the target to a new name, and "Overwrite" leaves it at the given one. Any
    // other answer, including the default "Cancel", ends here before anything is written.
    if (answer == kODAlertOtherReturn) target = presets.keepBothName(name);
    else if (answer != kODAlertAlternateReturn) return ODStoreToolSettingsResult::cancelled;
  }
  if (!presets.write(target, *record, error)) return ODStoreToolSettingsResult::failed;
  // Set only after a successful write. It can differ from the name asked for when both presets are
  // kept; callers that don't need it pass null.
  if (storedName) *storedName = target;
  return ODStoreToolSettingsResult::stored;
}

// Fails when the preset cannot be read or when the picture refuses its record. Keys that were
// skipped do not count as failure: they are logged and the rest stays applied.
bool applyToolSettings(ODImageDocumentDataBridge& data, const ODToolSettingsPresets& presets, const std::string& name,
                       std::string* error) {
  auto record = presets.read(name, error);
  if (!record) return false;
  std::vector<std::string> skipped;
  if (!data.setToolSettings(*record, &skipped)) {
    if (error) *error = "The tool settings \"" + name + "\" name no known tool.";
    return false;
  }
  for (const std::string& key : skipped)
    std::fprintf(stderr, "[OD] tool settings \"%s\": \"%s\" left as it was\n", name.c_str(), key.c_str());
  return true;
}

void storeToolSettings(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  // Checked before the dialog, so no name is asked for when there is no picture to take settings
  // from.
  if (!data) return;
  auto dialog = ODEnterToolSettingsNameDialog::enterToolSettingsNameDialog();
  if (!dialog->runModalForHostWindow(window.window())) return;
  std::string error;
  const ODToolSettingsPresets presets(ODToolSettingsPresets::defaultFolder(&error));
  const ODStoreToolSettingsResult result =
      storeToolSettingsAs(*data, presets, dialog->name(), window.hostWindow(), nullptr, &error);
  // Only a real failure is told. A cancelled question needs no message, and neither does a picture
  // with nothing to store.
  if (result == ODStoreToolSettingsResult::failed) tellToolsUser(window.hostWindow(), error);
}

void selectToolSettings(ODImageDocumentWindowController& window, const std::string& name) {
  auto data = window.state().imageDocumentData();
  if (!data) return;
  std::string error;
  const ODToolSettingsPresets presets(ODToolSettingsPresets::defaultFolder(&error));
  if (!applyToolSettings(*data, presets, name, &error)) tellToolsUser(window.hostWindow(), error);
}

void addToolsMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow) {
  if (!bar) return;
  QMenu* menu = bar->addMenu(QObject::tr("Tools"));
  std::vector<int> tags;
  // Without a table the menu has no tool items, but the Tool Settings submenu is still added.
  if (const auto& table = ODToolboxPalette::dictionaryForToolsMatrix()) collectTools(*table, &tags);
  // Each tool's key letter (the window's own keys, which choose the tool while no text is
  // typed) stands beside it. The menu only shows it: the shortcut works while the menu
  // itself has the keyboard, never in a field or the picture.
  std::map<int, std::string> letters;
  // The table runs from key to tool and is turned round here. If several keys choose one tool, the
  // first one met is shown.
  for (const auto& [key, tool] : ODToolboxPalette::hotKeysForTools())
    if (!key.empty() && !letters.count(tool)) letters[tool] = key;
  std::vector<std::pair<QAction*, int>> items;
  for (int tag : tags) {
    QAction* item = menu->addAction(toolTitle(tag));
    item->setData(QStringLiteral("selectTool:"));
    item->setProperty("tag", tag);
    item->setCheckable(true);
    if (const auto letter = letters.find(tag); letter != letters.end()) {
      item->setShortcut(QKeySequence(QString::fromStdString(letter->second).toUpper()));
      item->setShortcutContext(Qt::WidgetShortcut);
    }
    // The window is looked up at the click, not when the menu is built, since the menu outlasts
    // any one choice of window. With no window or no picture, the click does nothing.
    QObject::connect(item, &QAction::triggered, item, [currentWindow, tag] {
      ODImageDocumentWindowController* w = currentWindow();
      if (auto data = w ? w->state().imageDocumentData() : nullptr) selectTool(*data, tag);
    });
    items.emplace_back(item, tag);
  }
  // Enabled states and the tick are worked out when the menu is shown, so a tool chosen by key or
  // elsewhere needs no call to this menu.
  validateOnShow(menu, menu, [items, currentWindow] {
    ODImageDocumentWindowController* w = currentWindow();
    auto data = w ? w->state().imageDocumentData() : nullptr;
    const int tool = data ? int(data->currentTool()) : -1;
    const std::int64_t kind = data ? data->whitePointKind() : 0;
    for (const auto& [item, tag] : items) {
      // The awaited state explains a disabled item: with no picture it waits for one, and with a
      // picture whose commands are off it waits for that picture to be idle.
      validateAwaiting(item, data && imageCommandsEnabled(*w),
                       data ? ODAwaitedState::pictureIdle : ODAwaitedState::picture);
      // The reverse of selectTool's mapping. Tool 27 with kind 1 ticks "Grey point" and with kind
      // 0 the white point item; comparing the tool number alone could not tell them apart.
      const bool current = tag == kGreyPointTag ? tool == kWhitePointTool && kind == 1
                           : tag == kWhitePointTool ? tool == kWhitePointTool && kind == 0
                                                    : tool == tag;
      item->setChecked(current);
    }
  });

  menu->addSeparator();
  QMenu* presets = menu->addMenu(QObject::tr("Tool Settings"));
  presets->menuAction()->setData(QStringLiteral("selectToolSettings:"));
  presets->menuAction()->setProperty("tag", 0);
  // The list is read again each time the submenu opens; each item carries its preset's
  // name, so a folder changed since then can never make it apply another preset.
  QObject::connect(presets, &QMenu::aboutToShow, presets, [presets, currentWindow] {
    presets->clear();
    ODImageDocumentWindowController* w = currentWindow();
    // Worked out once per opening and used for the store item and all presets alike.
    const bool enabled = w && w->state().imageDocumentData() && imageCommandsEnabled(*w);
    const ODAwaitedState awaited = w && w->state().imageDocumentData() ? ODAwaitedState::pictureIdle
                                                                       : ODAwaitedState::picture;
    QAction* store = presets->addAction(QObject::tr("Store Tool Settings…"));
    store->setData(QStringLiteral("storeToolSettings:"));
    validateAwaiting(store, enabled, awaited);
    QObject::connect(store, &QAction::triggered, store, [currentWindow] {
      if (ODImageDocumentWindowController* w = currentWindow()) storeToolSettings(*w);
    });
    std::string error;
    const std::vector<std::string> names =
        ODToolSettingsPresets(ODToolSettingsPresets::defaultFolder(&error)).toolSettingsArray();
    if (!names.empty()) presets->addSeparator();
    for (std::size_t i = 0; i < names.size(); ++i) {
      QAction* item = presets->addAction(QString::fromStdString(names[i]));
      item->setData(QStringLiteral("selectToolSettings:"));
      // The tag gives only the place in this listing: the first preset has 100, the third 102. It
      // can shift when the folder changes, so the click uses the name instead.
      item->setProperty("tag", qlonglong(100 + i));
      item->setProperty("presetName", QString::fromStdString(names[i]));
      validateAwaiting(item, enabled, awaited);
      // The name is copied into the callback because the list it comes from ends with this
      // function.
      QObject::connect(item, &QAction::triggered, item, [currentWindow, name = names[i]] {
        if (ODImageDocumentWindowController* w = currentWindow()) selectToolSettings(*w, name);
      });
    }
  });
}

// Returns true only when a tool was chosen; false means the key was not used here, also when its
// letter is known but the picture is missing or busy.
bool handleToolHotKey(ODImageDocumentWindowController& window, const QKeyEvent& event) {
  // Shift is let through, so "b" and "B" act alike, while combinations with Control, Alt or Meta
  // are left for other shortcuts.
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = event.text();
  // Keys that type no text, such as the arrows, give an empty string and stop here, as does the
  // space bar.
  if (text.size() != 1 || !text[0].isPrint() || text[0].isSpace()) return false;
  const auto& keys = ODToolboxPalette::hotKeysForTools();
  // The lookup uses the upper-case form, so a letter in the table must be upper case to be found.
  const auto found = keys.find(text.toUpper().toStdString());
  if (found == keys.end()) return false;
  auto data = window.state().imageDocumentData();
  if (!data || !imageCommandsEnabled(window)) return false;
  selectTool(*data, found->second);
  return true;
}

}  // namespace od
