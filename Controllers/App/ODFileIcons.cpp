#include "Controllers/App/ODFileIcons.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Browser/Caches/ODPreviewLoader.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"

namespace od {
namespace {

// Where the theme's icons live and which themes to look in, in order; fixed once read.
struct IconThemePlaces {
  QStringList roots;
  QStringList themes;
};
std::atomic<const IconThemePlaces*> gIconThemePlaces{nullptr};

// The sizes of a theme's folders, smallest first.
constexpr int kIconFolderSizes[] = {16, 22, 24, 32, 48, 64, 96, 128, 256, 512};

QString iconFileOf(const IconThemePlaces& places, const QString& name, int side,
                   const QString& context = QStringLiteral("mimetypes")) {
  // The nearest folder at least the size, then the larger ones, then the smaller ones.
  std::vector<int> order;
  for (int s : kIconFolderSizes)
    if (s >= side) order.push_back(s);
  for (auto it = std::rbegin(kIconFolderSizes); it != std::rend(kIconFolderSizes); ++it)
    if (*it < side) order.push_back(*it);
  for (const QString& theme : places.themes)
    for (int s : order)
      for (const QString& root : places.roots) {
        const QString file = QStringLiteral("%1/%2/%3x%3/%4/%5.png").arg(root, theme).arg(s).arg(context, name);
        if (QFileInfo::exists(file)) return file;
      }
  return QString();
}

}  // namespace

CGImageRef newFileIconForPath(const std::string& path, CGSize size) {
  const IconThemePlaces* places = gIconThemePlaces.load();
  const double larger = std::max(size.width, size.height);
  if (!places || !(larger >= 1 && larger <= 4096)) return nullptr;
  static const QMimeDatabase mimeTypes;  // documented thread-safe
  const QMimeType mime = mimeTypes.mimeTypeForFile(QString::fromStdString(path));
  const QString names[] = {mime.iconName(), mime.genericIconName(), QStringLiteral("text-x-generic")};
  for (const QString& name : names) {
    if (name.isEmpty()) continue;
    const QString file = iconFileOf(*places, name, int(std::ceil(larger)));
    if (file.isEmpty()) continue;
    QImageReader reader(file);
    const QImage icon = reader.read();
    if (!icon.isNull()) return newCGImageFromQImage(icon);
  }
  return nullptr;
}

CGImageRef newBrokenPictureIconForPath(const std::string& path, CGSize size, bool flipped) {
  const double larger = std::max(size.width, size.height);
  if (!(larger >= 1 && larger <= 4096)) return nullptr;
  static const QMimeDatabase mimeTypes;  // documented thread-safe
  // By the name alone: a damaged file's first bytes may say nothing.
  const QMimeType mime = mimeTypes.mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchExtension);
  if (!mime.name().startsWith(QStringLiteral("image/"))) return nullptr;
  const int side = int(std::ceil(larger));
  QImage icon;
  if (const IconThemePlaces* places = gIconThemePlaces.load()) {
    const QString file = iconFileOf(*places, QStringLiteral("image-missing"), side, QStringLiteral("status"));
    if (!file.isEmpty()) icon = QImageReader(file).read();
  }
  if (icon.isNull()) {
    // Without a theme: a grey frame crossed in red.
    icon = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double line = std::max(1.0, side / 24.0), inset = side / 8.0;
    const QRectF frame(inset, inset, side - 2 * inset, side - 2 * inset);
    p.setPen(QPen(QColor(128, 128, 128), line));
    p.setBrush(QColor(240, 240, 240));
    p.drawRect(frame);
    p.setPen(QPen(QColor(200, 40, 40), 1.5 * line));
    p.drawLine(frame.topLeft(), frame.bottomRight());
    p.drawLine(frame.topRight(), frame.bottomLeft());
  }
  CGPtr<CGImage> image(newCGImageFromQImage(icon));
  return image ? newCGImageFromCGImage(image.get(), size, kCGInterpolationHigh, flipped) : nullptr;
}

void installFileIcons() {
  if (!gIconThemePlaces.load()) {
    auto* places = new IconThemePlaces;  // kept for the life of the process
    // The toolkit's places, then those of the desktop's icon theme convention (the
    // "icons" folders of the data folders), which a platform without a theme of its own
    // does not name.
    places->roots = QIcon::themeSearchPaths();
    places->roots << QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                               QStandardPaths::LocateDirectory);
    places->roots.removeDuplicates();
    // The desktop's theme, the toolkit's fallback, Debian's default desktop theme and the
    // theme every other one inherits from.
    for (const QString& theme : {QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("Adwaita"),
                                 QStringLiteral("hicolor")})
      if (!theme.isEmpty() && !places->themes.contains(theme)) places->themes << theme;
    gIconThemePlaces.store(places);
  }
  ODPreviewLoader::setFileIconProvider(newFileIconForPath);
  ODPreviewLoader::setBrokenPictureIconProvider(newBrokenPictureIconForPath);
}

}  // namespace od
