// The native package saved through the image window's Save As and opened again: a
// document of three layers (one with alpha, one hidden, one half opaque), a text being
// edited and two slices. Independent readers check the file: tar lists the members,
// Pillow reads each layer and alpha picture, Python's plistlib reads the archive.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdint>
#include <string>
#include <vector>

#include "Backend/Formats/Native/NativePackage.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Utils/ODQContexts.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/DataBridge/ODSlice.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/AttributedString.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using NativePackageWindowTest = apptest::ScriptedImageWindowFixture;

std::vector<std::uint8_t> contextRGB(CGContextRef context) {
  CGImageRef image = CGBitmapContextCreateImage(context);
  if (!image) return {};
  const QImage picture = imageWithCGImage(image);
  CGImageRelease(image);
  return apptest::rgbRows(picture, picture.width(), picture.height());
}

/// A layer's alpha context holds the inverted alpha (0 opaque, 255 clear), which is
/// what its member keeps.
std::vector<std::uint8_t> greyRows(CGContextRef context) {
  std::vector<std::uint8_t> out;
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(context));
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(context); ++y)
    for (std::size_t x = 0; x < CGBitmapContextGetWidth(context); ++x) {
      out.push_back(base[y * CGBitmapContextGetBytesPerRow(context) + x]);
    }
  return out;
}

/// A pattern of its own in each layer's pixels.
void paintLayer(CGContextRef context, int seed) {
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(context); ++y)
    for (std::size_t x = 0; x < rowBytes; ++x) base[y * rowBytes + x] = std::uint8_t(x * 7 + y * 13 + std::size_t(seed) * 51);
}

TEST_F(NativePackageWindowTest, ThreeLayersTextAndSlicesSurviveTheSaveAndReadInOtherTools) {
  OD_REQUIRE_INSTALLED(test::haveTool("tar") && test::havePillow() && test::havePythonModule("plistlib"),
                       "tar, python3-pil and plistlib");
  ODImageDocumentWindowController* window = launchWithPicture(48, 32);
  ASSERT_NE(window, nullptr);
  ODImageDocumentDataBridge& data = *document->documentData();
  data.makeImageLayered();
  data.insertLayersAtIndexes({data.newBitmapLayer()}, {0});
  data.insertLayersAtIndexes({data.newBitmapLayer()}, {0});
  ASSERT_EQ(data.countOfLayers(), 3u);
  for (std::uint64_t i = 0; i < 3; ++i) {
    std::shared_ptr<ODBitmapLayer> layer = data.objectInLayersAtIndex(i);
    ASSERT_TRUE(layer && layer->imageContext());
    paintLayer(layer->imageContext(), int(i));
    layer->setName("Layer " + std::to_string(i + 1));
  }
  CGPtr<CGContext> mask(ODQCreateGrayBitmapContext(48, 32, 8));
  paintLayer(mask.get(), 7);
  data.objectInLayersAtIndex(0)->setImageAlphaContext(mask.get());
  // New layers come with an alpha; the other two do without.
  data.objectInLayersAtIndex(1)->setImageAlphaContext(nullptr);
  data.objectInLayersAtIndex(2)->setImageAlphaContext(nullptr);
  data.objectInLayersAtIndex(1)->setVisible(false);
  data.objectInLayersAtIndex(2)->setOpacity(0.5);
  // A text in the list, and the user's edit of it not yet given back to the list.
  auto& state = window->state();
  auto text = ODText::text();
  text->setRect(CGRectMake(4, 4, 30, 12));
  text->setAttributedString(std::make_shared<AttributedString>("before"));
  state.textArray().push_back(text);
  auto edited = ODText::text();
  edited->setRect(CGRectMake(4, 4, 30, 12));
  edited->setAttributedString(std::make_shared<AttributedString>("being edited"));
  state.setEditedText(edited, 0);
  for (const auto& [name, rect] : {std::pair{"top", CGRectMake(0, 0, 20, 10)}, {"bottom", CGRectMake(20, 10, 28, 22)}}) {
    auto slice = ODSlice::sliceWithRect(rect);
    slice->setName(name);
    data.addSlice(slice.get());
  }
  ASSERT_EQ(data.sliceCount(), 2);

  const std::string path = folder.file("layers.odimgd");
  user.saveAnswers.push_back(ODSavePanelAnswer{path, 91});
  bool saved = false;
  document->saveDocumentAs([&](ODDocument*, bool ok) { saved = ok; });
  ASSERT_TRUE(saved);
  EXPECT_TRUE(user.presentedErrors.empty());

  // The pictures the file must hold, in the members' order.
  test::ScratchFolder work;
  const char* members[] = {"od_layer_0.png", "od_layeralpha_0.png", "od_layer_1.png", "od_layer_2.png"};
  const std::vector<std::uint8_t> expected[] = {contextRGB(data.objectInLayersAtIndex(0)->imageContext()),
                                                greyRows(mask.get()),
                                                contextRGB(data.objectInLayersAtIndex(1)->imageContext()),
                                                contextRGB(data.objectInLayersAtIndex(2)->imageContext())};
  for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(test::writeFileBytes(work.file(std::string(members[i]) + ".want"), expected[i]));
  const std::string script =
      "import io, plistlib, subprocess, sys, tarfile\n"
      "from PIL import Image\n"
      "package, d = sys.argv[1], sys.argv[2]\n"
      "listing = subprocess.run(['tar', '-tzvf', package], capture_output=True, text=True, check=True).stdout\n"
      "names = [l.split()[-1] for l in listing.splitlines() if l.strip()]\n"
      "assert names == ['od_layer_0.png', 'od_layeralpha_0.png', 'od_layer_1.png', 'od_layer_2.png',\n"
      "                 'od_imagedata.dat'], names\n"
      "tar = tarfile.open(package, 'r:gz')\n"
      "for name in names[:-1]:\n"
      "    im = Image.open(io.BytesIO(tar.extractfile(name).read()))\n"
      "    got = im.convert('L' if 'alpha' in name else 'RGB').tobytes()\n"
      "    assert im.size == (48, 32), (name, im.size)\n"
      "    assert got == open(d + '/' + name + '.want', 'rb').read(), name\n"
      "archive = plistlib.loads(tar.extractfile('od_imagedata.dat').read())\n"
      "objects, top = archive['$objects'], archive['$top']\n"
      "def deref(v):\n"
      "    return objects[v.data] if isinstance(v, plistlib.UID) else v\n"
      "keys = list(top)\n"
      "# The keys always written come in the archive's order (optional ones may lie between).\n"
      "order = ('layers currentLayer useLayers textObjects currentTool patternIndex toolSize foreColor backColor '\n"
      "         'width height bitsPerPixel VolleBreite VolleHoehe FilmTyp DelayZeit FilmLoop FilmLoopAnz '\n"
      "         'FilmAktBild displayXFak displayYFak Palette Verfahren Quelllaenge Zeit Xdpi Ydpi').split()\n"
      "assert [k for k in keys if k in order] == [k for k in order if k in keys], keys\n"
      "assert all(k in keys for k in order[:14]), keys\n"
      "def items(v):\n"
      "    return [deref(x) for x in deref(v)['NS.objects']]\n"
      "assert len(items(top['layers'])) == 3\n"
      "assert [deref(l['name']) for l in items(top['layers'])] == ['Layer 1', 'Layer 2', 'Layer 3']\n"
      "assert len(items(top['Palette'])) == 256, len(items(top['Palette']))\n"
      "assert len(items(top['SonderArr'])) == 10, len(items(top['SonderArr']))\n"
      "assert len(items(top['textObjects'])) == 1\n";
  EXPECT_TRUE(test::runPython(work.path(), script, "'" + path + "' '" + work.path() + "'"))
      << test::captureCommand("cat " + work.file("python.log"));

  // Reopened, the document is the one saved, with the edited text in its place.
  std::int64_t code = 0;
  auto back = ODLoaderBridge::documentDataForURL(path, &code);
  ASSERT_TRUE(back) << code;
  ASSERT_EQ(back->countOfLayers(), 3u);
  for (std::uint64_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto a = data.objectInLayersAtIndex(i), b = back->objectInLayersAtIndex(i);
    EXPECT_EQ(b->name(), a->name());
    EXPECT_EQ(b->visible(), a->visible());
    EXPECT_DOUBLE_EQ(b->opacity(), a->opacity());
    EXPECT_EQ(contextRGB(b->imageContext()), contextRGB(a->imageContext()));
  }
  ASSERT_TRUE(back->objectInLayersAtIndex(0)->imageAlphaContext());
  EXPECT_EQ(greyRows(back->objectInLayersAtIndex(0)->imageAlphaContext()), greyRows(mask.get()));
  const auto texts = back->textObjects();
  ASSERT_TRUE(texts);
  ASSERT_EQ(texts->size(), 1u);
  EXPECT_EQ((*texts)[0]->attributedString()->string, "being edited");
  ASSERT_EQ(back->sliceCount(), 2);
  EXPECT_EQ(back->sliceAtIndex(0)->name(), "top");
  EXPECT_EQ(back->sliceAtIndex(1)->name(), "bottom");
}

}  // namespace
}  // namespace od
