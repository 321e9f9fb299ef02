/*
 * Turns a screen into a number that can be stored and looked up again, and into a readable title.
 * A lookup hashes the connected screens afresh until one matches, so nothing is cached and the
 * answer follows the present list. Titles are put together from translated pieces, a place in that
 * list and a size.
 */
#include "Extensions/Foundation/ODScreenExtensions.h"

#include <QGuiApplication>
#include <QScreen>

#include "Backend/Utils/StringLists/Localization.h"
#include "Extensions/FoundationCore/ODValueReading.h"

namespace od {

std::uint32_t displayID(const QScreen* screen) {
  if (!screen) return 0;
  QString key = screen->serialNumber();
  if (key.isEmpty()) key = screen->manufacturer() + '\n' + screen->model() + '\n' + screen->name();
  // FNV-1a over the UTF-8 bytes: stable across runs (unlike qHash, which is seeded).
  std::uint32_t hash = 2166136261u;
  for (char c : key.toUtf8()) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  // Zero is kept for "no screen", so a hash that comes out as 0 is moved to 1.
  return hash == 0 ? 1 : hash;
}

QScreen* screenWithID(std::uint32_t identifier) {
  if (identifier == 0) return nullptr;
  for (QScreen* screen : QGuiApplication::screens())
    if (displayID(screen) == identifier) return screen;
  return nullptr;
}

QString screenDescription(int indexInList, double width, double height) {
  std::string name = indexInList == 0 ? getLocalizedString("Main Screen")
                                      : localizedTextWithInteger("Screen %d", indexInList + 1);
  std::string size = getLocalizedString(" (%d x %d)");
  // Filled in order, the translation taken as data rather than as a format.
  for (double part : {width, height}) {
    // Each pass fills the first %d still left, so the width must come before the height: 1440.7
    // and 900.2 give (1440 x 900).
    std::size_t at = size.find("%d");
    if (at != std::string::npos) size.replace(at, 2, formatInteger(truncateToInteger(part)));
  }
  return QString::fromStdString(name + size);
}

QString humanReadableDescription(const QScreen* screen) {
  if (!screen) return {};
  const QList<QScreen*> screens = QGuiApplication::screens();
  int index = static_cast<int>(screens.indexOf(const_cast<QScreen*>(screen)));
  QSize size = screen->size();
  return screenDescription(index < 0 ? 0 : index, size.width(), size.height());
}

}  // namespace od
