/*
 * Ties three spin boxes to three integer preferences. An edit goes from a box through a clamp into
 * the shared preferences, and refresh carries the stored numbers back with the boxes' signals
 * blocked, so reading does not count as an edit. The boxes are filled at construction and again at
 * every showing.
 */
#include "Views/Palettes/ODRedEyePalette.h"

#include <QFormLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"

namespace od {

namespace {

// One preference with the range its box allows and the value shown when a stored 0 lies below that
// range.
struct Setting {
  const char* key;
  int minimum, maximum, fallback;
};
// The ranges the red-eye tool and the removal hold the values to.
constexpr Setting kSize{"redEyeSize", 1, 1000, 10};
constexpr Setting kDetection{"redEyeRedDetectionLevel", 1, 90, 30};
constexpr Setting kDarken{"redEyeDarkenLeve", 0, 100, 25};

}  // namespace

ODRedEyePalette::ODRedEyePalette() : ODPalette("") {
  // Found again by its class name, whatever name its frame is kept under.
  if (ODPaletteHolder* holder = ODPaletteHolder::sharedHolder()) holder->setPalette(this, kClassName);
  setObjectName(QString::fromLatin1(kClassName));
  setWindowTitle(tr("Red Eye"));
  auto* form = new QFormLayout(this);
  form->setContentsMargins(8, 6, 8, 6);
  const auto field = [&](const QString& label, const Setting& setting) {
    auto* box = new QSpinBox(this);
    box->setAccessibleName(label);
    box->setRange(setting.minimum, setting.maximum);
    // Without keyboard tracking the box reports a typed number when it is finished, so typing 250
    // does not store 2 and 25 on the way.
    box->setKeyboardTracking(false);
    form->addRow(label, box);
    connect(box, &QSpinBox::valueChanged, this, [this, setting](int v) {
      if (ODUserDefaultsBridge* d = userDefaults())
        d->setValueForKey(PropertyValue(std::int64_t(std::clamp(v, setting.minimum, setting.maximum))), setting.key);
    });
    return box;
  };
  size_ = field(tr("Size"), kSize);
  detection_ = field(tr("Red detection level"), kDetection);
  darken_ = field(tr("Darken pupils (%)"), kDarken);
  if (!hasStoredFrame()) resize(240, 110);
  refresh();
}

ODUserDefaultsBridge* ODRedEyePalette::userDefaults() const { return ODUserDefaultsBridge::sharedUserDefaults(); }

void ODRedEyePalette::refresh() {
  ODUserDefaultsBridge* d = userDefaults();
  for (auto [box, setting] : {std::pair{size_, kSize}, std::pair{detection_, kDetection}, std::pair{darken_, kDarken}}) {
    // setValue would otherwise emit valueChanged and store the number being shown, turning a
    // fallback into a stored choice.
    const QSignalBlocker quiet(box);
    const std::int64_t stored = d ? d->integerForKey(setting.key) : 0;
    // Nothing stored yet reads as 0: the value the tool would take shows instead.
    const std::int64_t v = stored == 0 && setting.minimum > 0 ? setting.fallback : stored;
    // Clamped as 64 bits before the cast to int, so a huge stored number cannot wrap. A stored
    // size of 1500 shows as 1000.
    box->setValue(int(std::clamp<std::int64_t>(v, setting.minimum, setting.maximum)));
  }
}

// The preferences may have changed while the palette was hidden, so they are read before it
// appears.
void ODRedEyePalette::showEvent(QShowEvent* event) {
  refresh();
  ODPalette::showEvent(event);
}

}  // namespace od
