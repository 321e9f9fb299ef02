/*
 * Decides from a mode's kind and state whether a step may go ahead, and maps key presses to apply
 * and reset. Both guards rest on asksBeforeLeaving and differ in what they do when there is
 * nothing to ask.
 */
#include "Controllers/ImageWindow/ODSpecialModeRules.h"

namespace od {

namespace {

// Must name the same kinds as specialModeQuestion, or a guard would ask without a question to
// show.
bool asksBeforeLeaving(std::int32_t kind) { return kind == 5 || kind == 9 || kind == 10 || kind == 11; }

}  // namespace

std::optional<std::string> specialModeQuestion(std::int32_t kind) {
  switch (kind) {
    case 5: return "Would you like to apply the unskew?";
    case 9: return "Would you like to apply the Core Image Filter?";
    case 10: return "Would you like to apply the adjustment ?";
    case 11: return "Would you like to apply the transform?";
    default: return std::nullopt;
  }
}

ODSpecialModeGuard navigationGuard(std::int32_t kind, bool hasChangesToApply, bool hasFilter) {
  if (!specialModeKindIsOn(kind) || !hasChangesToApply) return ODSpecialModeGuard::proceed;
  if ((kind == 9 && !hasFilter) || !asksBeforeLeaving(kind)) return ODSpecialModeGuard::proceed;
  return ODSpecialModeGuard::ask;
}

ODSpecialModeGuard closeGuard(std::int32_t kind, bool changingImageData, bool hasChangesToApply, bool hasFilter) {
  if (!specialModeKindIsOn(kind) || changingImageData) return ODSpecialModeGuard::proceed;
  // The cases that navigationGuard lets pass end the mode here: kind 8 with changes is left first,
  // then the window closes.
  if (!hasChangesToApply || (kind == 9 && !hasFilter) || !asksBeforeLeaving(kind))
    return ODSpecialModeGuard::cancelThenProceed;
  return ODSpecialModeGuard::ask;
}

ODSpecialModeKey specialModeKey(std::uint32_t character, bool control, bool option, bool command) {
  const bool plain = !control && !option && !command;
  if (character == kSpecialModeReturnKey || character == kSpecialModeEnterKey)
    return plain ? ODSpecialModeKey::apply : ODSpecialModeKey::none;
  // Only Delete resets without a modifier; a plain Forward Delete falls through to none.
  if (character == kSpecialModeDeleteKey && plain) return ODSpecialModeKey::reset;
  // Each test demands its modifier alone, so Control with Option matches neither.
  if (character == kSpecialModeDeleteKey || character == kSpecialModeForwardDeleteKey) {
    if (control && !option && !command) return ODSpecialModeKey::reset;
    if (option && !control && !command) return ODSpecialModeKey::resetToCorners;
  }
  return ODSpecialModeKey::none;
}

}  // namespace od
