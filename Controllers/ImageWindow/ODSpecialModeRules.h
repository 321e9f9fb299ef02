// What the image window's special modes decide without widgets: the question a mode
// asks before its unapplied changes would be lost, what the navigation and close guards
// do with a mode's state, and which keys apply or reset a running mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace od {

/// A mode is on for kinds other than 0 (none) and -1 (a pane mode that is closing).
inline bool specialModeKindIsOn(std::int32_t kind) { return kind != 0 && kind != -1; }

/// The question of the unskew (5), image filter (9), adjust (10) and transform (11)
/// modes; none for the others.
std::optional<std::string> specialModeQuestion(std::int32_t kind);

/// What a guard does: let the step go ahead, leave the mode first and then go ahead, or
/// ask the mode's question and wait for the answer.
enum class ODSpecialModeGuard { proceed, cancelThenProceed, ask };

/// Before another image replaces the window's: a mode with nothing to apply, an image
/// filter mode without a filter and the modes without a question go ahead (keeping the
/// mode for the next image).
ODSpecialModeGuard navigationGuard(std::int32_t kind, bool hasChangesToApply, bool hasFilter);
/// Before the window closes: no mode (or a replacement under way) closes; a mode with
/// nothing to apply, or an image filter mode without a filter, is left first.
ODSpecialModeGuard closeGuard(std::int32_t kind, bool changingImageData, bool hasChangesToApply, bool hasFilter);

/// The answer to a mode's question, by its buttons "Apply", "Don't Apply" and "Cancel".
enum class ODSpecialModeAnswer { apply, dontApply, cancel };

/// What a key does while a mode is on: Return or Enter without Control, Option and
/// Command applies; Delete alone, or Delete or Forward Delete with Control alone, resets
/// the points to the middle third; either with Option alone resets them to the corners.
enum class ODSpecialModeKey { none, apply, reset, resetToCorners };
inline constexpr std::uint32_t kSpecialModeEnterKey = 3, kSpecialModeReturnKey = 13, kSpecialModeDeleteKey = 127,
                               kSpecialModeForwardDeleteKey = 63272;
ODSpecialModeKey specialModeKey(std::uint32_t character, bool control, bool option, bool command);

}  // namespace od
