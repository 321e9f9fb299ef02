// Shared by the tests of this folder: Photoshop documents built in memory from their
// layout (header, colour data, resources, layer records with channel data, merged image),
// a document of the core to read them into, and the outside tools' answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Backend/Formats/Photoshop/PSDReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/ToolSupport.h"

namespace od::test {

using PSDBytesT = std::vector<std::uint8_t>;

inline void psdPut16(PSDBytesT& b, std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); }
inline void psdPut32(PSDBytesT& b, std::uint32_t v) {
  b.insert(b.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

/// One layer as the test builds it: raw channels of the rectangle's size.
struct TestPSDLayer {
  std::int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::vector<std::int16_t> ids = {-1, 0, 1, 2};
  std::vector<PSDBytesT> planes;  // one per id; empty: filled with `fill`
  std::uint8_t fill = 0;
  std::uint8_t opacity = 255, flags = 0;
  std::string name = "L";
};

/// A document: header fields, the merged planes (raw) and the layers.
struct TestPSD {
  std::uint16_t version = 1, channels = 3, depth = 8, mode = 3;
  std::uint32_t rows = 2, columns = 3;
  PSDBytesT colourData;
  PSDBytesT resources;
  std::vector<TestPSDLayer> layers;
  std::int16_t layerCountField = 0x7FFF;  // the count as written; 0x7FFF: the layers' count
  std::uint16_t compression = 0;
  PSDBytesT merged;  // the merged data after the compression word; empty: zeros
};

inline PSDBytesT psdFile(const TestPSD& d) {
  PSDBytesT f = {'8', 'B', 'P', 'S'};
  psdPut16(f, d.version);
  f.insert(f.end(), 6, 0);
  psdPut16(f, d.channels);
  psdPut32(f, d.rows);
  psdPut32(f, d.columns);
  psdPut16(f, d.depth);
  psdPut16(f, d.mode);
  psdPut32(f, std::uint32_t(d.colourData.size()));
  f.insert(f.end(), d.colourData.begin(), d.colourData.end());
  psdPut32(f, std::uint32_t(d.resources.size()));
  f.insert(f.end(), d.resources.begin(), d.resources.end());
  PSDBytesT info;
  if (!d.layers.empty() || d.layerCountField != 0x7FFF) {
    psdPut16(info, std::uint16_t(d.layerCountField == 0x7FFF ? std::int16_t(d.layers.size()) : d.layerCountField));
    PSDBytesT data;
    for (const TestPSDLayer& l : d.layers) {
      psdPut32(info, std::uint32_t(l.top));
      psdPut32(info, std::uint32_t(l.left));
      psdPut32(info, std::uint32_t(l.bottom));
      psdPut32(info, std::uint32_t(l.right));
      psdPut16(info, std::uint16_t(l.ids.size()));
      const std::size_t n = std::size_t(std::max(0, l.right - l.left)) * std::size_t(std::max(0, l.bottom - l.top));
      for (std::size_t c = 0; c < l.ids.size(); ++c) {
        psdPut16(info, std::uint16_t(l.ids[c]));
        psdPut32(info, std::uint32_t(2 + n));
        psdPut16(data, 0);
        if (c < l.planes.size() && !l.planes[c].empty())
          data.insert(data.end(), l.planes[c].begin(), l.planes[c].end());
        else
          data.insert(data.end(), n, l.fill);
      }
      info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm'});
      info.insert(info.end(), {l.opacity, 0, l.flags, 0});
      PSDBytesT extra;
      psdPut32(extra, 0);  // mask data
      psdPut32(extra, 0);  // blending ranges
      PSDBytesT name = {std::uint8_t(l.name.size())};
      name.insert(name.end(), l.name.begin(), l.name.end());
      while (name.size() % 4) name.push_back(0);
      extra.insert(extra.end(), name.begin(), name.end());
      psdPut32(info, std::uint32_t(extra.size()));
      info.insert(info.end(), extra.begin(), extra.end());
    }
    info.insert(info.end(), data.begin(), data.end());
  }
  PSDBytesT section;
  if (!info.empty()) {
    psdPut32(section, std::uint32_t(info.size()));
    section.insert(section.end(), info.begin(), info.end());
  }
  psdPut32(f, std::uint32_t(section.size()));
  f.insert(f.end(), section.begin(), section.end());
  psdPut16(f, d.compression);
  if (d.merged.empty()) {
    const std::size_t bps = d.depth == 16 ? 2 : 1;
    const std::size_t rowBytes = d.depth == 1 ? (d.columns + 7) / 8 : d.columns * bps;
    f.insert(f.end(), rowBytes * d.rows * d.channels, 0);
  } else {
    f.insert(f.end(), d.merged.begin(), d.merged.end());
  }
  return f;
}

/// The start of the folder's Python scripts: a 13 × 7 picture (an odd width: bitmap rows
/// take 2 bytes) with every level and an alpha ramp, saved as rgba.png and rgb.png in the
/// folder argv[1] (`d`).
inline constexpr const char* kPSDTestPictureScript = R"PY(
import subprocess, sys
from PIL import Image
d = sys.argv[1]
w, h = 13, 7
img = Image.new('RGBA', (w, h))
for y in range(h):
    for x in range(w):
        img.putpixel((x, y), (x * 19, y * 36, (x * 7 + y * 29) % 256, 255 - x * 15))
img.save(d + '/rgba.png')
img.convert('RGB').save(d + '/rgb.png')
)PY";

/// psd-tools' view of a document's layers, bottom first: argv[1] the document, argv[2] the
/// list it writes ("name left top width height visible opacity" a line), argv[3] the
/// folder of layer0.png, layer1.png, ... (each layer's topil() as RGBA).
inline constexpr const char* kPSDToolsLayersScript = R"PY(
import sys
from psd_tools import PSDImage
p = PSDImage.open(sys.argv[1])
with open(sys.argv[2], 'w', encoding='utf-8') as out:
    for i, l in enumerate(p):
        out.write('%s %d %d %d %d %d %d\n' % (l.name, l.left, l.top, l.width, l.height, int(l.visible), l.opacity))
        if p.depth == 16:
            # 16-bit samples as their high byte, as the layers are drawn.
            import numpy as np
            from PIL import Image
            a = np.rint(l.numpy() * 65535).astype(np.uint32) >> 8
            if a.shape[2] == 3:
                a = np.dstack([a, np.full(a.shape[:2], 255, np.uint32)])
            Image.fromarray(a.astype(np.uint8), 'RGBA').save(sys.argv[3] + '/layer%d.png' % i)
        else:
            l.topil().convert('RGBA').save(sys.argv[3] + '/layer%d.png' % i)
)PY";

/// Pillow's RGBA of what `ordalith -convert source -to source.png -format PNG` wrote, the
/// program run with preferences of the folder's own; empty, and the test failed with the
/// program's log, when the run failed.
inline PSDBytesT convertedByProgram(const ScratchFolder& folder, const std::string& source) {
  const std::string out = source + ".png", log = folder.file("ordalith.log");
  if (!runCommand("XDG_CONFIG_HOME='" + folder.path() + "' '" + ordalithProgram() + "' -convert '" + source +
                      "' -to '" + out + "' -format PNG",
                  log)) {
    ADD_FAILURE() << captureCommand("cat " + log);
    return {};
  }
  return pillowRGBA(folder, out);
}

/// A document of the core as a fresh installation starts it, with the import kind set.
struct PSDReaderHarness {
  T_ParameterRec* params = startCoreAsInstalled();
  std::shared_ptr<ODBPrivateContextManager> context = makeJobContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  UInt8 handled = 0;

  explicit PSDReaderHarness(std::int64_t importKind = 0) {
    context->stdUserDefaults()->setInteger(importKind, "ODPSDImportKind");
  }
  ~PSDReaderHarness() { context->stdUserDefaults()->removeObjectForKey("ODPSDImportKind"); }
  T_BildRecS* rec() { return document->bildPtr(); }
  bool read(const PSDBytesT& file, int reportMode = 1, bool batchRun = false, SubImageState* sub = nullptr) {
    return readPSDImage(context.get(), document.get(), file.data(), SInt64(file.size()), reportMode, nullptr,
                        "t.psd", sub, &handled, batchRun);
  }
  /// The layers the reader added below the current one, top first.
  std::vector<std::shared_ptr<ODBitmapLayer>> readLayers() {
    const ODLayerList* list = document->layers().get();
    if (!list || list->size() < 2) return {};
    return std::vector<std::shared_ptr<ODBitmapLayer>>(list->begin() + 1, list->end());
  }
};

}  // namespace od::test
