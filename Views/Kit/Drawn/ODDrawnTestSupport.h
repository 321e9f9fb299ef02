// For the drawn controls' tests: the picture a control should show, described as the
// named pictures' pieces placed at rectangles, and built independently by Pillow from the
// same picture files (each piece cropped, scaled by nearest neighbour, faded by its
// opacity and laid source-over), then compared with what the control drew, pixel for
// pixel within a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od::drawntest {

struct Placement {
  std::string name;
  QRect source, destination;  // points
  double opacity;
};

/// A transparent picture of the size in points at the ratio, and what goes on it.
struct ExpectedPicture {
  QSize size;
  double ratio;
  std::vector<Placement> placements;
  ExpectedPicture(QSize points, double r) : size(points), ratio(r) {}
  void place(const std::string& name, QRect source, QRect destination, double opacity = 1.0) {
    placements.push_back({name, source, destination, opacity});
  }
};

inline const char* kPillowPlacer = R"PY(
import os, sys
from PIL import Image
resources, actual, ratio, width, height, places = sys.argv[1:7]
r, w, h = int(ratio), int(width), int(height)
canvas = Image.new("RGBA", (w * r, h * r), (0, 0, 0, 0))
for line in open(places):
    name, *v = line.split()
    sx, sy, sw, sh, dx, dy, dw, dh = (int(x) for x in v[:8])
    opacity = float(v[8])
    path = os.path.join(resources, "Controls", name + ("@2x" if r == 2 else "") + ".png")
    piece = Image.open(path).convert("RGBA").crop((sx * r, sy * r, (sx + sw) * r, (sy + sh) * r))
    piece = piece.resize((dw * r, dh * r), Image.NEAREST)
    if opacity < 1:
        piece.putalpha(piece.getchannel("A").point(lambda a: round(a * opacity)))
    layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    layer.paste(piece, (dx * r, dy * r))
    canvas = Image.alpha_composite(canvas, layer)
got = Image.open(actual).convert("RGBA")
if got.size != canvas.size:
    sys.exit("the control is %s, the expected picture %s" % (got.size, canvas.size))
def premultiplied(p):
    return tuple(c * p[3] // 255 for c in p[:3]) + (p[3],)
for i, (a, e) in enumerate(zip(got.getdata(), canvas.getdata())):
    pa, pe = premultiplied(a), premultiplied(e)
    if max(abs(x - y) for x, y in zip(pa, pe)) > 2:
        sys.exit("pixel %d,%d is %s instead of %s" % (i % canvas.size[0], i // canvas.size[0], a, e))
)PY";

/// What the control drew against the picture Pillow builds from the placements.
inline void expectDrawnAs(const QImage& drawn, const ExpectedPicture& expected) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  FSRef folder;
  ASSERT_EQ(getResourcesFolderFSRef(&folder), noErr);
  test::ScratchFolder scratch;
  ASSERT_TRUE(drawn.save(QString::fromStdString(scratch.file("drawn.png"))));
  {
    std::ofstream places(scratch.file("places.txt"));
    for (const Placement& p : expected.placements)
      places << p.name << ' ' << p.source.x() << ' ' << p.source.y() << ' ' << p.source.width() << ' '
             << p.source.height() << ' ' << p.destination.x() << ' ' << p.destination.y() << ' '
             << p.destination.width() << ' ' << p.destination.height() << ' ' << p.opacity << '\n';
  }
  const std::string args = "'" + POSIXPathOfFSRef(&folder) + "' " + scratch.file("drawn.png") + " " +
                           std::to_string(int(expected.ratio)) + " " + std::to_string(expected.size.width()) + " " +
                           std::to_string(expected.size.height()) + " " + scratch.file("places.txt");
  if (!test::runPython(scratch.path(), kPillowPlacer, args)) {
    std::ifstream log(scratch.file("python.log"));
    const std::string why((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    ADD_FAILURE() << why;
  }
}

/// Whether every pixel of the image is fully transparent.
inline bool allTransparent(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(argb.pixel(x, y)) != 0) return false;
  return true;
}

}  // namespace od::drawntest
