// Every control of every palette and tool settings pop-up is enabled or says which state
// enables it: the palettes and pop-ups are enumerated from the classes the sources
// derive from the palette and pop-up bases, each made in the states that change its
// controls (no picture; a picture; a selection, a second layer, a text and a slice; the
// text and the slice chosen and an animation of one frame), and every control shown is
// walked.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Backend/Shared/ImageRecord/ODText.h"
#include "Bridge/DataBridge/ODSlice.h"
#include "Browser/Metadata/ODBrowserIPTCPalette.h"
#include "Browser/Metadata/ODKeywordsPalette.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/ImageWindow/ODImageWindowFilmPalettes.h"
#include "Controllers/ImageWindow/ODImageWindowLayerPalette.h"
#include "Controllers/ImageWindow/ODImageWindowPalettes.h"
#include "Platform/Foundation/AttributedString.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/Palettes/ODBrushPalettes.h"
#include "Views/Palettes/ODCrossHairToolSettingsPopup.h"
#include "Views/Palettes/ODDetailPalette.h"
#include "Views/Palettes/ODFileListPalette.h"
#include "Views/Palettes/ODGIFAnimationPalette.h"
#include "Views/Palettes/ODIndexColorPalettePopup.h"
#include "Views/Palettes/ODInfoPalette.h"
#include "Views/Palettes/ODLayerObjectsPalette.h"
#include "Views/Palettes/ODLayerSettingsPopup.h"
#include "Views/Palettes/ODMapPalette.h"
#include "Views/Palettes/ODMetadataListPalette.h"
#include "Views/Palettes/ODOverviewPalette.h"
#include "Views/Palettes/ODPositionPalette.h"
#include "Views/Palettes/ODRedEyePalette.h"
#include "Views/Palettes/ODShapeToolSettingsPopup.h"
#include "Views/Palettes/ODSlicePalette.h"
#include "Views/Palettes/ODSoftBrushPalette.h"
#include "Views/Palettes/ODTextObjectsPalette.h"
#include "Views/Palettes/ODTextPalette.h"
#include "Views/Palettes/ODTextToolSettingsPopup.h"
#include "Views/Palettes/ODToolSettingsPopups.h"
#include "Views/Palettes/ODToolboxPalette.h"
#include "tests/MenuReasonsSupport.h"

namespace od {
namespace {

using DocumentData = std::shared_ptr<ODImageDocumentDataBridge>;

// A palette or pop-up as the program makes it for the front window (null: no picture);
// answers the window whose controls are walked.
using Maker = std::function<QWidget*(ODImageDocumentWindowController* window)>;

DocumentData dataOf(ODImageDocumentWindowController* window) {
  return window ? window->state().imageDocumentData() : nullptr;
}

// A palette the image window shows for its picture: with no picture, the palette as made.
template <class T>
Maker imagePalette(std::function<void(ODImageDocumentWindowController&)> show) {
  return [show](ODImageDocumentWindowController* window) -> QWidget* {
    if (!window) return T::sharedInstance();
    show(*window);
    return T::sharedInstance();
  };
}

// A palette that follows no picture: made as it first shows.
template <class T>
Maker plainPalette() {
  return [](ODImageDocumentWindowController*) -> QWidget* { return ODPalette::sharedInstance<T>(); };
}

// A tool settings pop-up as the toolbox opens it: made afresh with the front picture.
template <class T>
Maker toolPopup(T* (*make)()) {
  return [make](ODImageDocumentWindowController* window) -> QWidget* {
    T* popup = make();
    if constexpr (requires { popup->setDocumentData(DocumentData()); }) popup->setDocumentData(dataOf(window));
    return popup->window();
  };
}

const std::map<std::string, Maker>& palettes() {
  using P = ODInspectorPalette;
  static const std::map<std::string, Maker> kPalettes = {
      {"ODToolboxPalette", imagePalette<ODToolboxPalette>([](auto& w) { setToolboxShown(w, true); })},
      {"ODInfoPalette", imagePalette<ODInfoPalette>([](auto& w) { setInfoPaletteShown(w, true); })},
      {"ODLayerObjectsPalette", imagePalette<ODLayerObjectsPalette>([](auto& w) { setLayerPaletteShown(w, true); })},
      {"ODPositionPalette", imagePalette<ODPositionPalette>([](auto& w) { setInspectorPaletteShown(w, P::position, true); })},
      {"ODOverviewPalette", imagePalette<ODOverviewPalette>([](auto& w) { setInspectorPaletteShown(w, P::overview, true); })},
      {"ODDetailPalette", imagePalette<ODDetailPalette>([](auto& w) { setInspectorPaletteShown(w, P::detail, true); })},
      {"ODSlicePalette", imagePalette<ODSlicePalette>([](auto& w) { setInspectorPaletteShown(w, P::slices, true); })},
      {"ODTextPalette", imagePalette<ODTextPalette>([](auto& w) { setInspectorPaletteShown(w, P::text, true); })},
      // The animation palette with the window's film (the menu first offers to make one).
      {"ODGIFAnimationPalette",
       imagePalette<ODGIFAnimationPalette>([](auto& w) { ODGIFAnimationPalette::sharedInstance()->setDocumentData(dataOf(&w)); })},
      // The text objects palette shows with the text tool (Window > Text Objects).
      {"ODTextObjectsPalette", imagePalette<ODTextObjectsPalette>([](auto& w) {
         if (!textObjectsPaletteShown()) toggleTextObjectsPalette(w);
       })},
      {"ODRedEyePalette", plainPalette<ODRedEyePalette>()},
      {"ODSoftBrushPalette", plainPalette<ODSoftBrushPalette>()},
      {"ODDodgeBrushPalette", plainPalette<ODDodgeBrushPalette>()},
      {"ODBurnBrushPalette", plainPalette<ODBurnBrushPalette>()},
      {"ODBlurBrushPalette", plainPalette<ODBlurBrushPalette>()},
      {"ODSharpenBrushPalette", plainPalette<ODSharpenBrushPalette>()},
      {"ODSpongeBrushPalette", plainPalette<ODSpongeBrushPalette>()},
      // The slide show's and the browser's palettes.
      {"ODFileListPalette", [](auto*) -> QWidget* { return ODFileListPalette::sharedInstance(); }},
      {"ODMapPalette", [](auto*) -> QWidget* { return ODMapPalette::sharedInstance(); }},
      {"ODMetadataListPalette", [](auto*) -> QWidget* { return ODMetadataListPalette::sharedInstance(); }},
      {"ODKeywordsPalette", plainPalette<ODKeywordsPalette>()},
      {"ODBrowserIPTCPalette", plainPalette<ODBrowserIPTCPalette>()},
      // The pop-ups of the toolbox's tools and pop-up buttons.
      {"ODPenToolSettingsPopup", toolPopup(&ODPenToolSettingsPopup::penToolSettingsPopup)},
      {"ODMagicPenToolPopupSettings", toolPopup(&ODMagicPenToolPopupSettings::magicPenToolPopup)},
      {"ODEraserToolSettingsPopup", toolPopup(&ODEraserToolSettingsPopup::eraserToolPopup)},
      {"ODEyedropperToolSettingsPopup", toolPopup(&ODEyedropperToolSettingsPopup::eyedropperToolPopup)},
      {"ODFillToolSettingsPopup", toolPopup(&ODFillToolSettingsPopup::fillToolSettingsPopup)},
      {"ODLineToolSettingsPopup", toolPopup(&ODLineToolSettingsPopup::lineToolSettingsPopup)},
      {"ODStampToolSettingsPopup", toolPopup(&ODStampToolSettingsPopup::stampToolSettingsPopup)},
      {"ODSmudgeToolSettingsPopup", toolPopup(&ODSmudgeToolSettingsPopup::smudgeToolPopup)},
      {"ODEllipseSelectionToolSettingsPopup",
       toolPopup(&ODEllipseSelectionToolSettingsPopup::ellipseSelectionToolSettingsPopup)},
      {"ODShapeToolSettingsPopup",
       [](ODImageDocumentWindowController* window) -> QWidget* {
         // The frame shapes have no fill: the toolbox turns the fill controls off.
         ODShapeToolSettingsPopup* popup = ODShapeToolSettingsPopup::shapeToolSettingsPopup();
         popup->setDocumentData(dataOf(window));
         popup->setEnableFillAttributes(window == nullptr);
         return popup->window();
       }},
      {"ODTextToolSettingsPopup", toolPopup(&ODTextToolSettingsPopup::textToolSettingsPopup)},
      {"ODWhitePointToolSettingsPopup", toolPopup(&ODWhitePointToolSettingsPopup::whitePointToolSettingsPopup)},
      {"ODCrossHairToolSettingsPopup", toolPopup(&ODCrossHairToolSettingsPopup::crossHairToolSettingsPopup)},
      {"ODPatternSettingsPopup", toolPopup(&ODPatternSettingsPopup::patternSettingsPopup)},
      {"ODUserDefinedAspectRatiosPopup", toolPopup(&ODUserDefinedAspectRatiosPopup::userDefinedAspectRatiosPopup)},
      {"ODIndexColorPalettePopup", toolPopup(&ODIndexColorPalettePopup::indexColorPalettePopup)},
      // The layer palette's opacity pop-up on the picture's current layer.
      {"ODLayerOpacitySettingsPopup",
       [](ODImageDocumentWindowController* window) -> QWidget* {
         ODLayerOpacitySettingsPopup* popup = ODLayerOpacitySettingsPopup::layerOpacitySettingsPopup({});
         const DocumentData data = dataOf(window);
         popup->setLayerObject(data ? data->currentLayer() : nullptr);
         return popup;
       }},
  };
  return kPalettes;
}

// The bases the palettes and pop-ups derive from: never made on their own.
const std::set<std::string> kBases = {"ODPalette", "ODToolSettingsPopup", "ODSettingsFieldsPopup", "ODLayerSettingsPopup",
                                      "ODBrushPalette"};

class PaletteReasons : public apptest::ScriptedImageWindowFixture {
 protected:
  static constexpr int kTextTool = 20;  // the toolbox's text tool
};

TEST_F(PaletteReasons, EveryDisabledPaletteControlSaysWhichStateEnablesIt) {
  std::size_t made = 0;
  const auto walkState = [&](const std::string& state, ODImageDocumentWindowController* window) {
    test::MenuWalk walk;
    for (const auto& [name, make] : palettes()) {
      QWidget* palette = make(window);
      ASSERT_NE(palette, nullptr) << name << " " << state;
      QApplication::processEvents();
      test::walkControls(palette, QString::fromStdString(name), walk);
      ++made;
    }
    test::expectEveryReason(state, walk);
  };
  walkState("no picture", nullptr);
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  walkState("a picture", window);
  // What the layer, text object and slice palettes wait for: a second layer, a text, a
  // slice; none of them chosen yet.
  trigger(window, "selectAll:");
  trigger(window, "insertNewLayer:");
  ODImageView* view = window->imageView();
  auto text = ODText::text();
  text->setRect(CGRectMake(2, 2, 12, 6));
  text->setAttributedString(std::make_shared<AttributedString>("text"));
  ASSERT_TRUE(view->insertTextAtIndex(text, 0));
  view->addSlices({ODSlice::sliceWithRect(CGRectMake(2, 3, 10, 6))});
  view->setCurrentSlice(nullptr);
  dataOf(window)->setCurrentTool(kTextTool);
  walkState("a selection, two layers, a text and a slice", window);
  // The text and the slice chosen, and the picture made a one-frame animation (the
  // Window menu's offer taken), whose one frame cannot go.
  view->setSelectedText(text);
  view->setCurrentSlice(view->sliceArray().front());
  trigger(window, "showGIFAnimationPalette:");
  ASSERT_TRUE(dataOf(window)->isFilmWorksLikeGIF());
  walkState("the text and the slice chosen, an animation of one frame", window);
  EXPECT_EQ(made, 4 * palettes().size());
  setLayerPaletteShown(*window, false);
  setToolboxShown(*window, false);
  setInfoPaletteShown(*window, false);
}

// Every class derived from a palette or pop-up base has a row above; a row whose class is
// gone goes. The sources of those classes disable their controls only through the helper
// that says why.
TEST(PaletteSurfaces, EveryPaletteAndPopupIsWalkedAndSaysWhy) {
  const std::regex derives(R"(class\s+(\w+)(?:\s+final)?\s*:\s*public\s+(\w+))");
  const std::regex rawDisable(R"((->|\.)set(Enabled|Disabled)\()");
  std::map<std::string, std::string> baseOf, fileOf;
  const std::filesystem::path root(OD_SOURCE_DIR);
  test::forEachProgramSource(root, ".h", [&](const std::string& relative, const std::string& source) {
    for (std::sregex_iterator m(source.begin(), source.end(), derives), end; m != end; ++m) {
      baseOf[(*m)[1]] = (*m)[2];
      fileOf[(*m)[1]] = relative;
    }
  });
  const auto isPaletteOrPopup = [&](std::string name) {
    for (int depth = 0; depth < 8 && !name.empty(); ++depth) {
      if (name == "ODPalette" || name == "ODToolSettingsPopup" || name == "ODLayerSettingsPopup") return true;
      const auto base = baseOf.find(name);
      name = base == baseOf.end() ? std::string() : base->second;
    }
    return false;
  };
  std::set<std::string> found;
  for (const auto& [name, base] : baseOf)
    if (isPaletteOrPopup(name) && !kBases.count(name)) found.insert(name);
  EXPECT_GT(found.size(), 30u) << "the palettes were not read under " << root;
  for (const std::string& name : found)
    EXPECT_TRUE(palettes().count(name)) << name << " (" << fileOf[name] << ") is a palette or pop-up no state walks: add its row";
  for (const auto& [name, make] : palettes())
    EXPECT_TRUE(found.count(name)) << name << " is no palette or pop-up any more: its row goes";
  // A control disabled with setEnabled says nothing of why: the sources beside those
  // headers go through validateWithReason.
  std::set<std::string> sources;
  for (const std::string& name : found)
    sources.insert(std::filesystem::path(fileOf[name]).replace_extension(".cpp").generic_string());
  for (const std::string& file : sources) {
    std::ifstream in(root / file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
      EXPECT_FALSE(std::regex_search(line, rawDisable)) << file << ":" << number << " disables a control without its reason";
  }
}

// Whether the line calls a one-argument setEnabled or setDisabled (the toolkit's, which
// says nothing of why), or passes the toolkit's one to a connection. A definition, and a
// call with more arguments (a segmented control's, whose own reason goes with it), are no
// such call.
bool disablesWithoutReason(const std::string& line) {
  static const std::regex slot(R"(&Q\w+::set(Enabled|Disabled)\b)");
  if (std::regex_search(line, slot)) return true;
  static const std::regex call(R"((^|[^:\w])set(Enabled|Disabled)\()");
  for (std::sregex_iterator m(line.begin(), line.end(), call), end; m != end; ++m) {
    std::size_t at = std::size_t(m->position() + m->length());
    int depth = 0;
    bool more = false;
    for (; at < line.size(); ++at) {
      const char c = line[at];
      if (c == '(' || c == '{' || c == '[') ++depth;
      if (c == ')' || c == '}' || c == ']') {
        if (depth == 0) break;
        --depth;
      }
      if (c == ',' && depth == 0) {
        more = true;
        break;
      }
    }
    if (!more) return true;
  }
  return false;
}

// Every control a window, dialog, pane or plug-in disables says why: a plain setEnabled
// goes through validateWithReason, or says on its line that what it disables is never
// shown. Every program source is read, so a new window is held to it from its first line.
TEST(ControlReasons, NoControlIsDisabledWithoutItsReason) {
  // The helper's own definitions are where the plain call belongs.
  const std::regex helperStart(R"(^void\s+(\w+::)*(validateWithReason|markUnavailable)\()");
  const std::filesystem::path root(OD_SOURCE_DIR);
  std::size_t read = 0;
  std::vector<std::string> plain;
  test::forEachProgramSource(root, ".cpp", [&](const std::string& relative, const std::string& source) {
    ++read;
    std::istringstream in(source);
    std::string line;
    bool inHelper = false;
    for (int number = 1; std::getline(in, line); ++number) {
      if (std::regex_search(line, helperStart)) inHelper = true;
      if (inHelper) {
        if (line.rfind('}', 0) == 0) inHelper = false;
        continue;
      }
      if (line.find("validateWithReason") != std::string::npos || line.find("markUnavailable") != std::string::npos ||
          line.find("// not shown: ") != std::string::npos)
        continue;
      if (disablesWithoutReason(line)) plain.push_back(relative + ":" + std::to_string(number));
    }
  });
  EXPECT_GT(read, 1000u) << "the sources were not read under " << root;
  for (const std::string& where : plain)
    ADD_FAILURE() << where << " disables a control without its reason: validateWithReason(control, enabled, why), "
                  << "or a \"// not shown: why\" comment for what the user never sees";
}

}  // namespace
}  // namespace od
