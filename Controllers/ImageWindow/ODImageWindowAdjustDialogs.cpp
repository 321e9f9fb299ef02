/*
 * Runs the modal adjustment dialogs of an image window and shows their effect live on the
 * full-screen preview while values change. Value-carrying dialogs post their numbers in a notice,
 * which a table of previews by notice name turns into an effect call; settings dialogs post a bare
 * notice, and their effect reads its values elsewhere. Either way the registrations last for one
 * dialog run, listen only to the window's own data bridge, and are removed before the preview
 * stops. Costly effects are drawn at half size first and at full size once the changes rest. On OK
 * the same effect is applied to the document through the data bridge, and a command table lists
 * the entry points.
 */
#include "Controllers/ImageWindow/ODImageWindowAdjustDialogs.h"

#include <QMainWindow>
#include <algorithm>
#include <chrono>
#include <map>
#include <cmath>
#include <memory>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowEffectCommands.h"
#include "Effects/Dialogs/States/ODEffectPreviewState.h"
#include "Effects/Dialogs/States/ODLevelsDialogState.h"
#include "Effects/Dialogs/Widgets/ODLevelsDialog.h"
#include "Effects/Dialogs/Widgets/ODCurveDialogs.h"
#include "Effects/Dialogs/Widgets/ODFilterFourColorDialog.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

using UserInfo = ODNotificationCenter::UserInfo;
using Center = ODNotificationCenter;

double infoDouble(const UserInfo& info, const char* key) { return userInfoNumber(info, key); }
// Truncates toward zero and clamps to the int range before the cast, because casting an
// out-of-range double is undefined: -3.7 gives -3 and 3e9 gives 2147483647. NaN and infinity give
// 0, as does a key that is absent.
int infoInt(const UserInfo& info, const char* key) {
  const double v = infoDouble(info, key);
  return std::isfinite(v) ? int(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)) : 0;
}
bool infoBool(const UserInfo& info, const char* key) { return infoDouble(info, key) != 0; }

// The full-screen preview flag of the parameter record, as the dialogs' switch reads it.
bool fullScreenPreviewFlag() { return ODEffectPreviewSwitches().isFullScreenPreview(); }

// A standard user default read as the registered value when it is missing.
bool flagDefault(const std::string& key, bool registered) {
  // The stored type decides: a boolean is taken as it is, and an integer or real is true when it
  // is not 0. A value of another kind, such as a string, counts as missing and gives the
  // registered value.
  const PropertyValue v = UserDefaults::standardUserDefaults().objectForKey(key);
  if (const bool* b = v.asBool()) return *b;
  if (const std::int64_t* i = v.asInteger()) return *i != 0;
  if (const double* d = v.asReal()) return *d != 0;
  return registered;
}
// Like flagDefault but for numbers: a stored true reads as 1 and false as 0. The fallback is
// passed at each call, so preview and apply must name the same one to agree on a default that was
// never written.
double numberDefault(const std::string& key, double registered) {
  const PropertyValue v = UserDefaults::standardUserDefaults().objectForKey(key);
  if (const std::int64_t* i = v.asInteger()) return double(*i);
  if (const double* d = v.asReal()) return *d;
  if (const bool* b = v.asBool()) return *b ? 1 : 0;
  return registered;
}

// A borrowed pointer for the length of an effect call; null when the window has no data bridge.
ODDocumentData* documentOf(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  return data ? data->docData().get() : nullptr;
}

// The previews of the value-carrying dialogs, by notice: the values from the notice,
// the data bridge asked for at the moment the preview runs.
using ValuePreview = std::function<void(CGContextRef, const UserInfo&, ODImageDocumentWindowController&)>;

// Built on first use and kept for the whole run, so references into it stay valid. The keys must
// equal the dialogs' notificationName(): observeValues registers nothing for a name that is not
// here. The value keys must match what the dialog posts too, since an unmatched key reads as 0
// without an error.
const std::map<std::string, ValuePreview>& valuePreviews() {
  static const std::map<std::string, ValuePreview> previews = {
      {"ODBrightnessDidChange",
       [](CGContextRef c, const UserInfo& i, ODImageDocumentWindowController&) {
         ODEffectsBridge::adjustColorsForContext(c, infoInt(i, "brightnessRed"), infoInt(i, "brightnessGreen"),
                                                 infoInt(i, "brightnessBlue"), infoInt(i, "contrastRed"),
                                                 infoInt(i, "contrastGreen"), infoInt(i, "contrastBlue"),
                                                 infoInt(i, "saturation"), infoInt(i, "hueRed"),
                                                 infoInt(i, "hueGreen"), infoInt(i, "hueBlue"));
       }},
      {"ODSimpleBrightnessDidChange",
       [](CGContextRef c, const UserInfo& i, ODImageDocumentWindowController&) {
         // One brightness and one contrast serve all three channels and the hues stay 0, the same
         // mapping simpleBrightnessContrastHue applies on OK, so the preview matches the result.
         const int b = infoInt(i, "brightness"), k = infoInt(i, "contrast");
         ODEffectsBridge::adjustColorsForContext(c, b, b, b, k, k, k, infoInt(i, "saturation"), 0, 0, 0);
       }},
      {"ODThresholdDidChange",
       [](CGContextRef c, const UserInfo& i, ODImageDocumentWindowController& w) {
         ODEffectsBridge::applyThresholdForCGContext(c, infoInt(i, "threshold"), documentOf(w));
       }},
      {"ODGammaDidChange",
       [](CGContextRef c, const UserInfo& i, ODImageDocumentWindowController& w) {
         ODEffectsBridge::applyGammaForContext(c, infoDouble(i, "gamma"), documentOf(w));
       }},
      {"ODDespckleDidChange",
       [](CGContextRef c, const UserInfo& i, ODImageDocumentWindowController& w) {
         ODEffectsBridge::applyDespeckleForContext(c, infoDouble(i, "radius"), infoDouble(i, "treshold"),
                                                   documentOf(w));
       }},
      {"ODAddNoiseDidChange",
       [](CGContextRef c, const UserInfo& i, ODImageDocumentWindowController& w) {
         ODEffectsBridge::applyAddNoiseForContext(c, infoDouble(i, "variance"), documentOf(w));
       }},
      {"ODUnsharpMaskDidChange",
       [](CGContextRef c, const UserInfo& i, ODImageDocumentWindowController&) {
         ODEffectsBridge::applyUnsharpMaskForContext(c, infoDouble(i, "radius"), infoDouble(i, "amount"),
                                                     infoInt(i, "threshold"));
       }},
      {"ODSharpenEdgesDidChange",
       [](CGContextRef c, const UserInfo& i, ODImageDocumentWindowController&) {
         ODEffectsBridge::applySharpenEdgesForContext(c, infoInt(i, "sharpen"), infoBool(i, "isNormalMethod"));
       }},
      {"ODEnhanceLocalContrastDidChange",
       [](CGContextRef c, const UserInfo& i, ODImageDocumentWindowController&) {
         ODEffectsBridge::applyEnhanceLocalContrastForContext(c, infoDouble(i, "radius"), infoDouble(i, "amount"));
       }},
      {"ODUserDefinedFilterDidChange",
       [](CGContextRef c, const UserInfo& i, ODImageDocumentWindowController&) {
         SInt32 m[9];
         // Cells 0 to 8 in the order userDefinedFilter copies them for the apply; infoInt has
         // already clamped each to what the 32-bit array can hold.
         for (int k = 0; k < 9; ++k) m[k] = infoInt(i, ODUserDefinedFilterDialog::cellKey(k).c_str());
         ODEffectsBridge::applyUserDefinedFilterForContext(c, m);
       }},
      {kODLevelsDidChange,
       [](CGContextRef c, const UserInfo& i, ODImageDocumentWindowController& w) {
         // Held in a local so the bridge stays alive during the call that is given its palette.
         // Without a bridge the effect gets a null palette.
         auto data = w.state().imageDocumentData();
         ODEffectsBridge::applyLevelsForContext(c, infoInt(i, "low"), infoDouble(i, "medium"), infoInt(i, "high"),
                                                infoInt(i, "outlow"), infoInt(i, "outhigh"),
                                                data ? data->colorPalette() : nullptr);
       }},
  };
  return previews;
}

// Previews whose kernel misses a redraw within 100 ms on a full-screen snapshot and gains
// from a smaller picture (see the live preview benchmark: the others are held up by the
// copy and the masked redraw as much as by their kernel) run on a half-size copy while
// the values change, their radii halved, and once more at full size when the changes
// have rested for 150 ms.
constexpr std::chrono::milliseconds kSettleDelay{150};

// Being listed is what selects the half-size pass; an empty list still halves the picture but
// leaves the values alone. A new entry whose effect measures in pixels must name those keys, or
// the half-size preview shows the effect about twice as strong in extent as the final one.
// observeSettings uses only the membership, not the keys.
const std::map<std::string, std::vector<const char*>>& halfSizePreviews() {
  // The notice, and the keys of its values that are radii.
  static const std::map<std::string, std::vector<const char*>> heavy = {
      {"ODUnsharpMaskDidChange", {"radius"}}, {"ODEnhanceLocalContrastDidChange", {"radius"}},
      {"ODSharpenEdgesDidChange", {}},        {"ODFishEyeDidChange", {}},
      {"ODAddNoiseDidChange", {}},            {"ODTemperatureDidChange", {}},
  };
  return heavy;
}

}  // namespace

namespace {

/// Rows of a bitmap of 8- or 16-bit components, four to a pixel.
struct PixelRows {
  // Borrowed from the bitmap context, so a PixelRows must not outlive it.
  std::uint8_t* base;
  std::size_t rowBytes, width, height;
  template <typename T>
  T* row(std::size_t y) const {
    // Steps by rowBytes rather than by width, because a bitmap's rows may carry padding at their
    // end.
    return reinterpret_cast<T*>(base + y * rowBytes);
  }
};

// Does not check for a context without pixel data; runPreviewAtHalfSize tests both of its contexts
// before it calls this.
PixelRows pixelRowsOf(CGContextRef c) {
  return {static_cast<std::uint8_t*>(CGBitmapContextGetData(c)), CGBitmapContextGetBytesPerRow(c),
          CGBitmapContextGetWidth(c), CGBitmapContextGetHeight(c)};
}

/// Each pixel of out the mean of its 2 x 2 pixels of in (every component alike).
template <typename T>
void halvePixels(const PixelRows& in, const PixelRows& out) {
  // Each band writes only its own rows of out and merely reads in, so the bands do not depend on
  // one another.
  forRowBands(out.height, out.width * 16, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      // out has half of in's size rounded down, so row 2y + 1 is always inside in. With an odd
      // size the last row or column of in is left out: a height of 7 gives 3 rows, made from rows
      // 0 to 5.
      const T* a = in.row<T>(2 * y);
      const T* b = in.row<T>(2 * y + 1);
      T* o = out.row<T>(y);
      for (std::size_t i = 0; i < out.width * 4; ++i) {
        // Index of the same component in the left one of the two source pixels. For i = 5,
        // component 1 of pixel 1, k is 8 + 1 = 9, component 1 of source pixel 2; k + 4 is the same
        // component of pixel 3.
        const std::size_t k = (i / 4) * 8 + i % 4;
        // The added 2 rounds to nearest: 10, 10, 11 and 11 sum to 42, and 44 / 4 gives 11. The sum
        // is taken in 32 bits, as four 16-bit components would overflow T.
        o[i] = T((std::uint32_t(a[k]) + a[k + 4] + b[k] + b[k + 4] + 2) / 4);
      }
    }
  });
}

/// in drawn at twice its size over out, bilinearly: each pixel of out takes 3/4 of the
/// nearer pixel of in and 1/4 of the next one in each direction (the edges repeated).
/// Rows or columns of out beyond twice in's size repeat its last ones.
template <typename T>
void doublePixels(const PixelRows& in, const PixelRows& out) {
  const auto clampIndex = [](std::ptrdiff_t i, std::size_t n) {
    // The index is signed because the neighbour of pixel 0 is -1, which an unsigned type would
    // wrap to a huge value. It needs n of at least 1, which holds since the half-size copy is only
    // made from pictures of 2 x 2 or more.
    return std::size_t(std::clamp<std::ptrdiff_t>(i, 0, std::ptrdiff_t(n) - 1));
  };
  forRowBands(out.height, out.width * 16, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const std::size_t near = clampIndex(std::ptrdiff_t(y / 2), in.height);
      // An even row lies in the upper half of its source row and leans on the one above, an odd
      // row on the one below: row 4 mixes source rows 2 and 1, row 5 mixes 2 and 3. At row 0 the
      // neighbour clamps back to row 0.
      const std::size_t far = clampIndex(std::ptrdiff_t(y / 2) + (y % 2 ? 1 : -1), in.height);
      const T* a = in.row<T>(near);
      const T* b = in.row<T>(far);
      T* o = out.row<T>(y);
      for (std::size_t x = 0; x < out.width; ++x) {
        // Offsets of the nearer and the next source pixel, by the same rule as the rows. With a
        // width of 7 over a copy of 3, x = 6 asks for pixel 3 and clamps to 2, so the last column
        // repeats.
        const std::size_t n = clampIndex(std::ptrdiff_t(x / 2), in.width) * 4;
        const std::size_t f = clampIndex(std::ptrdiff_t(x / 2) + (x % 2 ? 1 : -1), in.width) * 4;
        for (std::size_t c = 0; c < 4; ++c) {
          // The weights are 9, 3, 3 and 1 sixteenths. With 100 in the nearer column and 60 in the
          // next, in both rows, v is 3 * 360 + 360 = 1440, and (1440 + 8) / 16 gives 90, which is
          // 3/4 of 100 plus 1/4 of 60. Sixteen times a 16-bit maximum still fits in 32 bits.
          const std::uint32_t v = 3 * (3 * std::uint32_t(a[n + c]) + a[f + c]) + (3 * std::uint32_t(b[n + c]) + b[f + c]);
          o[4 * x + c] = T((v + 8) / 16);
        }
      }
    }
  });
}

}  // namespace

// Shrinks the context's picture into a temporary bitmap, runs the effect there and draws the
// result back over every pixel of the context. The effect sees a picture of half the width and
// height, so the caller must already have halved any value measured in pixels. Where the shortcut
// is not possible the effect runs once on the context itself, so it is always run.
void runPreviewAtHalfSize(CGContextRef context, const std::function<void(CGContextRef)>& effect) {
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(context);
  // The averaging assumes four components of 8 or 16 bits, so 32 or 64 bits to a pixel; other
  // layouts, pictures thinner than 2 pixels and contexts without pixel data take the direct way.
  if (w < 2 || h < 2 || !CGBitmapContextGetData(context) || (bpc != 8 && bpc != 16) ||
      CGBitmapContextGetBitsPerPixel(context) != 4 * bpc) {
    effect(context);
    return;
  }
  // The copy takes the context's own bitmap info, so components keep their order and can be
  // averaged and written back without knowing which is which.
  CGPtr<CGContext> half(ODQCreateRGBBitmapContext(w / 2, h / 2, bpc, CGBitmapContextGetBitmapInfo(context)));
  // Without memory for the copy the preview is slower, not absent.
  if (!half || !CGBitmapContextGetData(half.get())) {
    effect(context);
    return;
  }
  const PixelRows full = pixelRowsOf(context), small = pixelRowsOf(half.get());
  if (bpc == 8)
    halvePixels<std::uint8_t>(full, small);
  else
    halvePixels<std::uint16_t>(full, small);
  effect(half.get());
  if (bpc == 8)
    doublePixels<std::uint8_t>(small, full);
  else
    doublePixels<std::uint16_t>(small, full);
}

namespace {

// Takes the notice's values by copy, as the original is still needed for the full-size pass. A
// radius of 5 becomes 2.5; one of 0.1 would become 0.05 and is held at 0.1, so it never reaches 0.
UserInfo withHalvedRadii(UserInfo info, const std::vector<const char*>& radii) {
  for (const char* key : radii) info[key] = std::max(0.1, userInfoNumber(info, key) / 2);
  return info;
}

// The registrations of one dialog run, removed together (also when the run throws).
class PreviewRegistrations {
 public:
  explicit PreviewRegistrations(ODImageDocumentWindowController& window) : window_(window) {}
  // Covers a run that ends by an exception: the observers hold a plain pointer to the window and
  // must not stay registered after the run.
  ~PreviewRegistrations() { remove(); }
  // A copy would remove the same tokens a second time.
  PreviewRegistrations(const PreviewRegistrations&) = delete;
  PreviewRegistrations& operator=(const PreviewRegistrations&) = delete;

  /// The value-carrying dialog's notice, heard from the window's data bridge only.
  void observeValues(const std::string& name, const void* sender) {
    auto it = valuePreviews().find(name);
    // A notice without an entry in the table is passed over silently: the dialog still runs and
    // applies, but its values draw nothing in the window.
    if (it == valuePreviews().end()) return;
    ValuePreview preview = it->second;
    ODImageDocumentWindowController* w = &window_;
    auto heavy = halfSizePreviews().find(name);
    const bool halves = heavy != halfSizePreviews().end();
    const std::vector<const char*> radii = halves ? heavy->second : std::vector<const char*>();
    std::shared_ptr<DelayedCallId> settle = settle_;
    tokens_.push_back(Center::defaultCenter().addObserver(
        name,
        Center::InfoObserver([w, preview, halves, radii, settle](const Center::Notification& n) {
          // Copied, because the full-size pass runs after the notice has been delivered and its
          // values are gone.
          const UserInfo info = n.userInfo;
          ODImageView* view = w->imageView();
          if (!view) return;
          const auto full = [w, preview, info](CGContextRef c) { preview(c, info, *w); };
          if (!halves) {
            view->applyFullScreenPreviewEffect(full);
            return;
          }
          // The quick pass gets the halved radii and is drawn at once; the delayed one below uses
          // the posted values unchanged.
          const UserInfo halved = withHalvedRadii(info, radii);
          view->applyFullScreenPreviewEffect(
              [w, preview, halved](CGContextRef c) { runPreviewAtHalfSize(c, [&](CGContextRef h) { preview(h, halved, *w); }); });
          settleLater(settle, [w, full] {
            // The view is asked for again and its mode tested, since observeFlag may have ended
            // the preview during the delay without cancelling this call.
            if (ODImageView* v = w->imageView())
              if (v->isInFullScreenPreviewMode()) v->applyFullScreenPreviewEffect(full);
          });
        }),
        sender));
  }
  /// The full-screen flag's notice: the preview follows the flag at once.
  void observeFlag(const void* sender) {
    ODImageDocumentWindowController* w = &window_;
    tokens_.push_back(Center::defaultCenter().addObserver(
        ODEffectPreviewSwitches::kFlagDidChange,
        Center::Observer([w](const std::string&, Center::Sender) {
          ODImageView* view = w->imageView();
          if (!view) return;
          // Reads the flag anew at each notice instead of carrying its value, so the preview
          // follows the stored state whichever dialog control changed it.
          if (fullScreenPreviewFlag())
            view->startFullScreenPreviewMode();
          else
            view->stopFullScreenPreviewMode();
        }),
        sender));
  }
  /// A settings dialog's bare notice: the effect drawn while its show-preview default is on.
  void observeSettings(const std::string& name, const void* sender, std::string showPreviewKey, bool registered,
                       std::function<void(CGContextRef, ODImageDocumentWindowController&)> effect) {
    ODImageDocumentWindowController* w = &window_;
    const bool halves = halfSizePreviews().count(name) != 0;
    std::shared_ptr<DelayedCallId> settle = settle_;
    tokens_.push_back(Center::defaultCenter().addObserver(
        name,
        Center::Observer([w, effect, showPreviewKey, registered, halves, settle](const std::string&, Center::Sender) {
          ODImageView* view = w->imageView();
          if (!view) return;
          const auto full = [w, effect, showPreviewKey, registered](CGContextRef c) {
            // Tested each time the effect is drawn, not at registration, so switching the dialog's
            // preview on or off takes hold at its next notice.
            if (!flagDefault(showPreviewKey, registered)) return;
            effect(c, *w);
          };
          if (!halves) {
            view->applyFullScreenPreviewEffect(full);
            return;
          }
          view->applyFullScreenPreviewEffect([full](CGContextRef c) { runPreviewAtHalfSize(c, full); });
          settleLater(settle, [w, full] {
            if (ODImageView* v = w->imageView())
              if (v->isInFullScreenPreviewMode()) v->applyFullScreenPreviewEffect(full);
          });
        }),
        sender));
  }
  // Can be called again without effect: the token list is emptied and the pending id set to 0. The
  // runs call it themselves before they stop the preview, and the destructor then finds nothing
  // left to do.
  void remove() {
    for (Center::Token t : tokens_) Center::defaultCenter().removeObserver(t);
    tokens_.clear();
    // A full-size pass still waiting would otherwise fire after the dialog has gone and reach for
    // the window.
    if (*settle_) cancelDelayedCall(*settle_);
    *settle_ = 0;
  }

 private:
  // The full-size pass waits until the changes rest; each change puts it off again.
  static void settleLater(const std::shared_ptr<DelayedCallId>& pending, std::function<void()> fullSize) {
    // An id of 0 means nothing is pending. Changes at 0, 50 and 100 ms lead to a single full-size
    // pass at about 250 ms, 150 ms after the last one.
    if (*pending) cancelDelayedCall(*pending);
    *pending = performOnMainThreadAfterDelay(kSettleDelay, [pending, fullSize] {
      *pending = 0;
      // Runs after the id has been set back to 0, so a later remove() or change does not try to
      // cancel a call that has already fired.
      fullSize();
    });
  }

  ODImageDocumentWindowController& window_;
  std::vector<Center::Token> tokens_;
  // Shared with the observers and the delayed call, so all of them see the same pending id and it
  // lives as long as any of them.
  std::shared_ptr<DelayedCallId> settle_ = std::make_shared<DelayedCallId>(0);
};

// Clears the window's preview dialog when the run ends, however it ends.
struct PreviewDialogScope {
  ODImageDocumentWindowController& window;
  bool set = false;
  void begin(ODEffectPreviewBaseDialog* dialog) {
    window.setEffectPreviewDialog(dialog);
    set = true;
  }
  // Clears the window's dialog only if begin() had set it, so a run without a preview leaves that
  // pointer alone. A second call, from the destructor, does nothing.
  void end() {
    if (set) window.setEffectPreviewDialog(nullptr);
    set = false;
  }
  ~PreviewDialogScope() { end(); }
};

// Null when the window refuses commands or has no picture data; the runs then return false before
// a dialog is shown. The shared pointer keeps the bridge alive through the modal loop.
std::shared_ptr<ODImageDocumentDataBridge> commandData(ODImageDocumentWindowController& window) {
  return acceptsImageCommand(window) ? window.state().imageDocumentData() : nullptr;
}

// Tests the mode first, as the dialog's flag may have ended the preview already or never have
// started it.
void stopPreview(ODImageDocumentWindowController& window) {
  if (ODImageView* view = window.imageView())
    if (view->isInFullScreenPreviewMode()) view->stopFullScreenPreviewMode();
}

// The dialog is made by the caller before the command is tested, so on refusal it is destroyed
// unshown. The apply reads the results from the dialog, which lives until this returns.
template <class Dialog, class Apply>
bool runValueDialog(ODImageDocumentWindowController& window, std::unique_ptr<Dialog> dialog, Apply apply) {
  auto data = commandData(window);
  if (!data) return false;
  return runValueEffectDialog(window, *dialog, [&] { apply(*data, *dialog); });
}

// The settings dialogs' run. Group one starts the preview before it makes the dialog,
// the others after they registered.
enum class SettingsOrder { previewFirst, registerFirst };

template <class Dialog>
bool runSettingsDialog(ODImageDocumentWindowController& window, std::unique_ptr<Dialog> dialog, SettingsOrder order,
                       const char* showPreviewKey, bool registered,
                       std::function<void(CGContextRef, ODImageDocumentWindowController&)> effect,
                       std::function<void(ODImageDocumentDataBridge&)> apply) {
  auto data = commandData(window);
  if (!data) return false;
  ODImageView* view = window.imageView();
  PreviewRegistrations registrations(window);
  // The dialog object exists by now; this order only puts the preview ahead of giving it the data
  // and of the registration, so a notice posted from then on finds the preview already running.
  if (order == SettingsOrder::previewFirst && view) view->startFullScreenPreviewMode();
  dialog->setImageData(data);
  // The data bridge is the sender, so the same dialog's notices for another window are not heard
  // here. Unlike a value dialog, this one is not entered as the window's effectPreviewDialog().
  registrations.observeSettings(dialog->notificationName(), data.get(), showPreviewKey, registered, std::move(effect));
  if (order == SettingsOrder::registerFirst && view) view->startFullScreenPreviewMode();
  const bool ok = dialog->runModalForHostWindow(window.window());
  if (ok) {
    // Applied while the preview and the registrations are still in place; cancelling skips
    // straight to the removal.
    apply(*data);
    if (order == SettingsOrder::previewFirst && view) view->invalidateCachedImage();
  }
  // Registrations go before the preview stops, so no late notice or delayed pass can draw into a
  // preview that is ending.
  registrations.remove();
  stopPreview(window);
  return ok;
}

}  // namespace

// Tries the number types one after another, because posters store whichever type they have at
// hand; a boolean reads as 1 or 0. An absent key gives 0 and cannot be told from a posted 0.
double userInfoNumber(const ODNotificationCenter::UserInfo& info, const char* key) {
  if (const auto* v = userInfoValue<double>(info, key)) return *v;
  if (const auto* v = userInfoValue<long long>(info, key)) return double(*v);
  if (const auto* v = userInfoValue<long>(info, key)) return double(*v);
  if (const auto* v = userInfoValue<int>(info, key)) return double(*v);
  if (const auto* v = userInfoValue<bool>(info, key)) return *v ? 1.0 : 0.0;
  return 0;
}

// Shows the dialog and calls confirmed only on OK. With beforeTearDown it runs while the preview
// is still up, otherwise after the preview has gone; it is never called twice. An empty confirmed
// is skipped and the result is still true. Returns false on cancel and when the window has no
// data.
bool runValueEffectDialog(ODImageDocumentWindowController& window, ODValueEffectDialog& dialog,
                          const std::function<void()>& confirmed, bool beforeTearDown) {
  auto data = window.state().imageDocumentData();
  if (!data) return false;
  dialog.setDocumentData(data);
  PreviewRegistrations registrations(window);
  PreviewDialogScope scope{window};
  // With a selected region, or a dialog that names no notice, nothing is connected to the window
  // and the dialog runs on its own. The answer is kept in a constant so that the teardown undoes
  // exactly what was set up.
  const bool connected = !data->selectedRegion() && !dialog.notificationName().empty();
  if (connected) {
    registrations.observeValues(dialog.notificationName(), data.get());
    registrations.observeFlag(data.get());
    scope.begin(&dialog);
    // With the flag off the preview stays closed at first; observeFlag opens it when the user
    // switches it on during the run.
    if (fullScreenPreviewFlag())
      if (ODImageView* view = window.imageView()) view->startFullScreenPreviewMode();
  }
  const bool ok = dialog.runModalForHostWindow(window.window());
  if (ok && beforeTearDown && confirmed) confirmed();
  if (connected) {
    // The dialog is withdrawn from the window first, so a change of backing scale can no longer
    // ask it to post its values during the teardown.
    scope.end();
    registrations.remove();
    stopPreview(window);
  }
  if (ok && !beforeTearDown && confirmed) confirmed();
  return ok;
}

bool brightnessContrastHue(ODImageDocumentWindowController& window) {
  return runValueDialog(window, ODBrightnessDialog::brightnessDialog(),
                        [](ODImageDocumentDataBridge& d, ODBrightnessDialog& b) {
                          // The same order as the ODBrightnessDidChange preview: three
                          // brightnesses, three contrasts, saturation, three hues. Both lists must
                          // change together.
                          d.applyBrightnessContrastHueByBrightnessRed(
                              b.brightnessRed(), b.brightnessGreen(), b.brightnessBlue(), b.contrastRed(),
                              b.contrastGreen(), b.contrastBlue(), b.saturation(), b.hueRed(), b.hueGreen(),
                              b.hueBlue());
                        });
}

bool simpleBrightnessContrastHue(ODImageDocumentWindowController& window) {
  return runValueDialog(window, ODSimpleBrightnessDialog::simpleBrightnessDialog(),
                        [](ODImageDocumentDataBridge& d, ODSimpleBrightnessDialog& b) {
                          d.applyBrightnessContrastHueByBrightnessRed(b.brightness(), b.brightness(), b.brightness(),
                                                                      b.contrast(), b.contrast(), b.contrast(),
                                                                      b.saturation(), 0, 0, 0);
                        });
}

bool threshold(ODImageDocumentWindowController& window) {
  return runValueDialog(window, ODThresholdDialog::thresholdDialog(),
                        [](ODImageDocumentDataBridge& d, ODThresholdDialog& t) { d.applyThreshold(t.threshold()); });
}

bool gammaCorrection(ODImageDocumentWindowController& window) {
  return runValueDialog(window, ODGammaCorrectionDialog::gammaCorrectionDialog(),
                        [](ODImageDocumentDataBridge& d, ODGammaCorrectionDialog& g) { d.applyGamma(g.resultGamma()); });
}

bool despeckle(ODImageDocumentWindowController& window) {
  return runValueDialog(window, ODDespeckleDialog::despeckleDialog(),
                        [](ODImageDocumentDataBridge& d, ODDespeckleDialog& s) {
                          d.applyDespeckle(s.resultRadius(), s.resultTreshold());
                        });
}

bool addNoise(ODImageDocumentWindowController& window) {
  return runValueDialog(window, ODAddNoiseDialog::addNoiseDialog(),
                        [](ODImageDocumentDataBridge& d, ODAddNoiseDialog& n) { d.applyAddNoise(n.resultVariance()); });
}

bool userDefinedFilter(ODImageDocumentWindowController& window) {
  return runValueDialog(window, ODUserDefinedFilterDialog::userDefinedFilterDialog(),
                        [](ODImageDocumentDataBridge& d, ODUserDefinedFilterDialog& f) {
                          // The apply takes 64-bit cells where the preview takes 32-bit ones, so
                          // the matrix is copied cell by cell.
                          std::int64_t m[9];
                          for (int i = 0; i < 9; ++i) m[i] = f.matrix(i);
                          d.applyUserDefinedFilterForMatrix(m);
                        });
}

// Keeps its own run instead of using runValueEffectDialog, since the preview has to start whatever
// the flag says. The apply always comes before the teardown here.
bool showLevelsDialog(ODImageDocumentWindowController& window) {
  auto data = commandData(window);
  if (!data) return false;
  ODImageView* view = window.imageView();
  PreviewRegistrations registrations(window);
  PreviewDialogScope scope{window};
  // Levels starts the preview before the dialog exists, whatever the flag; the dialog
  // itself posts its values only while the flag is on.
  const bool connected = !data->selectedRegion();
  if (connected) {
    if (view) view->startFullScreenPreviewMode();
    registrations.observeFlag(data.get());
    // Registered before the dialog is made, so a notice it posts while being built or given its
    // data is already heard.
    registrations.observeValues(kODLevelsDidChange, data.get());
  }
  auto dialog = std::make_unique<ODLevelsDialog>();
  dialog->setDocumentData(data);
  if (connected) scope.begin(dialog.get());
  const bool ok = dialog->runModalForHostWindow(window.window());
  if (ok) data->applyLevelsWithLow(dialog->low(), dialog->medium(), dialog->high(), dialog->outlow(), dialog->outhigh());
  if (connected) {
    scope.end();
    registrations.remove();
    if (view) view->stopFullScreenPreviewMode();
  }
  return ok;
}

// Neither the preview nor the apply is handed any values, so both depend on the settings the
// dialog leaves behind. With registerFirst the view's cached image is not invalidated after OK.
bool lensCorrection(ODImageDocumentWindowController& window) {
  return runSettingsDialog(
      window, ODLensCorrectionDialog::lensCorrectionDialog(), SettingsOrder::registerFirst, "ODLensShowPreview", true,
      [](CGContextRef c, ODImageDocumentWindowController& w) { ODEffectsBridge::applyLensForContext(c, documentOf(w)); },
      [](ODImageDocumentDataBridge& d) { d.applyLensCorrection(); });
}

bool fishEye(ODImageDocumentWindowController& window) {
  return runSettingsDialog(
      window, ODFishEyeDialog::fishEyeDialog(), SettingsOrder::registerFirst, "ODFishEyeShowPreview", true,
      [](CGContextRef c, ODImageDocumentWindowController& w) {
        ODEffectsBridge::applyFishEyeForContext(c, documentOf(w));
      },
      [](ODImageDocumentDataBridge& d) { d.applyFishEye(); });
}

bool temperatureChange(ODImageDocumentWindowController& window) {
  return runSettingsDialog(
      window, ODTemperatureDialog::temperatureDialog(), SettingsOrder::registerFirst, "ODTemperatureShowPreview", true,
      [](CGContextRef c, ODImageDocumentWindowController& w) {
        ODEffectsBridge::applyTemperatureForContext(c, documentOf(w));
      },
      [](ODImageDocumentDataBridge& d) { d.applyTemperature(); });
}

bool filterFourColor(ODImageDocumentWindowController& window) {
  return runSettingsDialog(
      window, ODFilterFourColorDialog::fourColorDialog(), SettingsOrder::registerFirst, "ODFilterFourColorShowPreview",
      true,
      [](CGContextRef c, ODImageDocumentWindowController& w) {
        ODEffectsBridge::applyFourColorForContext(c, documentOf(w));
      },
      [](ODImageDocumentDataBridge& d) { d.applyFourColor(); });
}

// One of the previewFirst dialogs: after OK, runSettingsDialog also makes the view drop its cached
// image.
bool showCurvesDialog(ODImageDocumentWindowController& window) {
  return runSettingsDialog(
      window, ODCurvesDialog::curvesDialog(), SettingsOrder::previewFirst, "ODCurvesShowPreview", true,
      [](CGContextRef c, ODImageDocumentWindowController&) { ODEffectsBridge::applyCurvesForContext(c); },
      [](ODImageDocumentDataBridge& d) { d.applyCurves(); });
}

bool showColorBalanceDialog(ODImageDocumentWindowController& window) {
  return runSettingsDialog(
      window, ODColorBalanceDialog::colorBalanceDialog(), SettingsOrder::previewFirst, "ODColorBalanceShowPreview",
      true, [](CGContextRef c, ODImageDocumentWindowController&) { ODEffectsBridge::applyColorBalanceForContext(c); },
      [](ODImageDocumentDataBridge& d) { d.applyColorBalance(); });
}

bool showHighlightsShadowsDialog(ODImageDocumentWindowController& window) {
  return runSettingsDialog(
      window, ODHighlightsShadowsDialog::highlightsShadowsDialog(), SettingsOrder::previewFirst,
      "ODHighlightsShadowsShowPreview", true,
      [](CGContextRef c, ODImageDocumentWindowController&) {
        // Read again at each preview, so every notice draws the current settings. The fallbacks
        // 1.0 and 0.0 must stay equal to those of the apply below, or an untouched dialog would
        // preview one thing and apply another.
        ODEffectsBridge::applyHighlightsShadowsForContext(c, float(numberDefault("ODHighlightsValue", 1.0)),
                                                          float(numberDefault("ODShadowsValue", 0.0)));
      },
      [](ODImageDocumentDataBridge& d) {
        d.applyHighlights(float(numberDefault("ODHighlightsValue", 1.0)), float(numberDefault("ODShadowsValue", 0.0)));
      });
}

bool showChangeColorUsageDialog(ODImageDocumentWindowController& window) {
  return runSettingsDialog(
      window, ODChangeColorUsageDynamically::changeColorUsageDynamicallyDialog(), SettingsOrder::previewFirst,
      "ODChangeColorUsageShowPreview", true,
      [](CGContextRef c, ODImageDocumentWindowController&) { ODEffectsBridge::applyChangeColorUsageForContext(c); },
      [](ODImageDocumentDataBridge& d) { d.applyChangeColorUsage(); });
}

bool showEqualizerDialog(ODImageDocumentWindowController& window) {
  // Not registered: a fresh installation previews nothing in the window.
  return runSettingsDialog(
      window, ODEqualizerDialog::equalizerDialog(), SettingsOrder::previewFirst, "ODEqualizerShowPreview", false,
      [](CGContextRef c, ODImageDocumentWindowController&) { ODEffectsBridge::applyEqualizerForContext(c); },
      [](ODImageDocumentDataBridge& d) { d.applyEqualizer(); });
}

bool brightnessWithCurve(ODImageDocumentWindowController& window) {
  // Reads the stored factor at the moment of use, for the preview and the apply alike. It is
  // truncated and clamped as in infoInt: 2.9 gives 2, and a value that is not finite gives 0. The
  // show-preview key below is the one showCurvesDialog uses, so one stored switch governs both
  // dialogs.
  const auto factor = [] {
    const double v = numberDefault("ODBrightnessWithCurveFactor", 0);
    return std::isfinite(v) ? int(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)) : 0;
  };
  return runSettingsDialog(
      window, ODBrightnessWithCurveDialog::brightnessWithCurveDialog(), SettingsOrder::previewFirst,
      "ODCurvesShowPreview", true,
      [factor](CGContextRef c, ODImageDocumentWindowController&) {
        ODEffectsBridge::applyBrightnessWithCurveForContext(c, factor());
      },
      [factor](ODImageDocumentDataBridge& d) { d.applyBrightnessWithCurve(factor()); });
}

// Pairs each command's name and menu title with the function that runs it; the list is built once
// and the reference stays valid. A new value-carrying dialog also needs an entry in valuePreviews,
// or it will run without a preview in the window.
const std::vector<ODAdjustCommand>& adjustDialogCommands() {
  static const std::vector<ODAdjustCommand> commands = {
      {"brightnessContrastHue:", "Brightness, Contrast and Hue...", brightnessContrastHue},
      {"simpleBrightnessContrastHue:", "Brightness and Contrast...", simpleBrightnessContrastHue},
      {"showLevelsDialog:", "Levels...", showLevelsDialog},
      {"showCurvesDialog:", "Curves...", showCurvesDialog},
      {"brightnessWithCurve:", "Brightness with Curve...", brightnessWithCurve},
      {"showColorBalanceDialog:", "Colour Balance...", showColorBalanceDialog},
      {"showHighlightsShadowsDialog:", "Highlights and Shadows...", showHighlightsShadowsDialog},
      {"showEqualizerDialog:", "Equalizer...", showEqualizerDialog},
      {"temperatureChange:", "Colour Temperature...", temperatureChange},
      {"gammaCorrection:", "Gamma Correction...", gammaCorrection},
      {"threshold:", "Threshold...", threshold},
      {"showChangeColorUsageDialog:", "Colour Usage...", showChangeColorUsageDialog},
      {"filterFourColor:", "Four Colours...", filterFourColor},
      {"despeckle:", "Despeckle...", despeckle},
      {"addNoise:", "Add Noise...", addNoise},
      {"userDefinedFilter:", "User-Defined Filter...", userDefinedFilter},
      {"lensCorrection:", "Lens Correction...", lensCorrection},
      {"fishEye:", "Fish Eye...", fishEye},
  };
  return commands;
}

}  // namespace od
