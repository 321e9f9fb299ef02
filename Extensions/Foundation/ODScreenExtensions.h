// Screens by a lasting identifier: a setting that names a screen (the slide show's,
// for instance) must survive a restart and a change of the screen arrangement, so a
// screen is stored as an identifier taken from its serial number, or from its name
// when it reports none, never as its place in the screen list.
#pragma once

#include <QString>
#include <cstdint>

class QScreen;

namespace od {

/// The screen's identifier; never 0. The same screen answers the same value in every
/// run.
std::uint32_t displayID(const QScreen* screen);
/// The first screen of the current list with that identifier; null when none has it
/// (0 never matches).
QScreen* screenWithID(std::uint32_t identifier);
/// "Main Screen" for the first screen of the list, else "Screen <n>" with its place
/// counted from 1; then " (<width> x <height>)" of its size, both localised.
QString humanReadableDescription(const QScreen* screen);
/// The same name for a place in the list (0 the first) and a size.
QString screenDescription(int indexInList, double width, double height);

}  // namespace od
