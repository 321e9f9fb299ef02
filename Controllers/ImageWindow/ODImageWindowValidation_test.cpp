// The image window's menu and toolbar rules over states built as facts: enabled, check
// mark and title of each action in each state.
#include "Controllers/ImageWindow/ODImageWindowValidation.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "Controllers/ImageWindow/ODImageWindowContextMenu.h"
#include "Controllers/ImageWindow/ODImageWindowFileCommands.h"
#include "Controllers/ImageWindow/ODImageWindowPageCommands.h"
#include "Controllers/ImageWindow/ODImageWindowToolbar.h"

namespace od {
namespace {

using F = ODImageValidationFacts;
using State = std::function<void(F&)>;

// A plain 400 x 200 true-colour picture with a file, no selection, nothing running.
F plain() {
  // Facts not set below keep the defaults of the struct, and the tables lean on them: the rows
  // named "32 bpp" set no depth at all, and the rows named "no selection" clear nothing.
  F f;
  f.filePath = "/photos/picture.png";
  f.folderReadable = true;
  // The size is the base of the percentages expected in the last-values titles: a stored 200 x 150
  // gives 200/400 = 50.0% and 150/200 = 75.0%. Changing either number here changes those strings.
  f.width = 400;
  f.height = 200;
  return f;
}

// Table-driven: each row alters a fresh plain picture, asks the validator about one action and
// tag, and compares the answer. A new rule needs only a new row. The checks are EXPECTs, so one
// failing row doesn't hide the ones after it.
TEST(ImageWindowValidation, EachStateEnablesChecksAndTitlesItsItems) {
  struct Case {
    const char* what;
    State state;
    const char* action;
    // The tag can decide the answer for one and the same action: with a selection and alpha,
    // "copy:" is disabled for tag 1 but enabled for tag 0.
    std::int64_t tag;
    bool enabled;
    // Left empty, the check mark isn't compared at all; a row that expects no check mark must say
    // false.
    std::optional<bool> checked = std::nullopt;
    // Left empty, the title isn't compared. A row that expects a title but doesn't care about the
    // check mark has to pass std::nullopt in the position before it.
    std::optional<std::string> title = std::nullopt;
  };
  const State none = [](F&) {};
  const State special = [](F& f) { f.specialModeOn = true; };
  // Only the selection flag is set, so the shape is whatever the defaults give. The
  // "rotateClockwise:" rows need that to be rectangular, as they expect it enabled here and
  // disabled for the ellipse.
  const State rectangle = [](F& f) { f.selection = true; };
  const State ellipse = [](F& f) {
    f.selection = true;
    f.rectangularSelection = false;
  };
  // Some rows work as pairs that pin down one condition from both sides. With white point kind 1
  // and current tool 27, the check mark belongs to tag 127 and must be absent from tag 27. Stored
  // sizes do the same for titles: 200x100 scales both sides of 400x200 by half, so one "50.0%" is
  // expected, while 200x150 scales them differently and needs "50.0%x75.0%". In the dialog variant
  // the ellipsis comes last, after the closing parenthesis.
  const Case cases[] = {
      // Special modes: everything off but zoom, stepping, the mode's own and stored settings.
      {"special mode", special, "autoLevel:", 0, false},
      {"special mode", special, "zoomIn:", 0, true, false},
      {"special mode, no zoom in", [](F& f) { f.specialModeOn = true; f.canZoomIn = false; }, "zoomIn:", 0, false},
      {"special mode", special, "specialModeApply:", 0, true},
      {"no special mode", none, "specialModeApply:", 0, false},
      {"special mode", special, "nextImage:", 0, true},
      {"special mode, no stepping", [](F& f) { f.specialModeOn = true; f.allowNextPrev = false; }, "nextImage:", 0, false},
      {"special mode", special, "selectToolSettings:", 101, true},
      {"no stored settings", none, "selectToolSettings:", 0, false},
      {"a stored setting", [](F& f) { f.toolSettingsCount = 1; }, "selectToolSettings:", 0, true},
      {"an action without a rule, special mode", special, "someOtherCommand:", 0, false},
      {"an action without a rule", none, "someOtherCommand:", 0, true},
      {"a worker job", [](F& f) { f.busy = true; }, "autoLevel:", 0, false},
      // Depth: a 24-bit picture reports 32.
      {"32 bpp", none, "autoColor:", 0, true},
      {"32 bpp, selection", rectangle, "autoColor:", 0, false},
      {"64 bpp", [](F& f) { f.bpp = 64; }, "autoColor:", 0, false},
      {"64 bpp", [](F& f) { f.bpp = 64; }, "autoWhiteBalance:", 0, true},
      {"8 bpp", [](F& f) { f.bpp = 8; }, "pictureColorsChangeTo8BitGray:", 0, false, true},
      {"32 bpp", none, "pictureColorsChangeTo8BitGray:", 0, true, false},
      {"1 bpp", [](F& f) { f.bpp = 1; }, "threshold:", 0, false},
      {"16 bits per component", [](F& f) { f.bpp = 64; f.bitsPerComponent = 16; }, "mordaneWithDialog:", 0, false},
      {"5-5-5 RGB", [](F& f) { f.bpp = 16; f.bitsPerComponent = 5; }, "mordaneWithDialog:", 0, false},
      {"32 bpp", none, "mordaneWithDialog:", 0, true},
      // Selections and their shapes.
      {"rectangle", rectangle, "rotateClockwise:", 0, true},
      {"ellipse", ellipse, "rotateClockwise:", 0, false},
      {"ellipse", ellipse, "pictureSizeCrop4x3:", 0, true},
      {"ellipse", ellipse, "pictureSizeCrop4x6:", 0, false},
      {"no selection", none, "cut:", 0, false},
      {"selection", rectangle, "cut:", 0, true},
      {"selection with alpha", [](F& f) { f.selection = true; f.hasAlpha = true; }, "copy:", 1, false},
      {"selection with alpha", [](F& f) { f.selection = true; f.hasAlpha = true; }, "copy:", 0, true},
      {"selection without alpha", rectangle, "copy:", 1, true},
      {"floating selection", [](F& f) { f.selection = true; f.floatingSelection = true; }, "coreImageFilters:", 0, false},
      // Burn-in needs a display factor other than 1.
      {"factor 1.0", none, "pictureSizeBurnIn:", 0, false},
      {"factor 2.0", [](F& f) { f.displayXFactor = f.displayYFactor = 2; }, "pictureSizeBurnIn:", 0, true},
      // Last values.
      {"no last values", none, "pictureSizeScaleWithLastValues:", 0, false, std::nullopt, "Scale with Last Values"},
      {"no last values", none, "pictureSizeScaleWithLastValuesDialog:", 0, false, std::nullopt, "Scale with Last Values…"},
      {"200 x 100", [](F& f) { f.scaleLastWidth = 200; f.scaleLastHeight = 100; }, "pictureSizeScaleWithLastValues:", 0,
       true, std::nullopt, "Scale with Last Values (200x100, 50.0%)"},
      {"200 x 150", [](F& f) { f.scaleLastWidth = 200; f.scaleLastHeight = 150; }, "pictureSizeScaleWithLastValuesDialog:",
       0, true, std::nullopt, "Scale with Last Values (200x150, 50.0%x75.0%)…"},
      // Titles and check marks from preferences and the image.
      {"grid on", [](F& f) { f.gridActive = true; }, "activateGrid:", 0, true, std::nullopt, "Disable Grid"},
      {"grid off", none, "activateGrid:", 0, true, std::nullopt, "Enable Grid"},
      {"alpha", [](F& f) { f.hasAlpha = true; }, "addRemoveOpacifier:", 0, true, std::nullopt, "Remove"},
      {"dither on", [](F& f) { f.reduceToPaletteWithDither = true; }, "reduceToPaletteToggleDither:", 0, true, true},
      {"white point kind 1", [](F& f) { f.whitePointKind = 1; f.currentTool = 27; }, "selectTool:", 127, true, true},
      {"white point kind 1", [](F& f) { f.whitePointKind = 1; f.currentTool = 27; }, "selectTool:", 27, true, false},
      {"page 2", [](F& f) { f.currentPage = 2; }, "selectPage:", 2, true, true},
      {"erase while moving", [](F& f) { f.eraseContentWhileMovingSelection = true; }, "copyBehaviour:", 0, true, false},
      // Delete by tool.
      {"pen tool", [](F& f) { f.currentTool = 3; }, "delete:", 0, false},
      {"text tool, text selected", [](F& f) { f.currentTool = 20; f.hasSelectedText = true; }, "delete:", 0, true},
      {"slice tool, no slice", [](F& f) { f.currentTool = 25; }, "delete:", 0, false},
      // The selected text's commands.
      {"no text selected", none, "deleteText:", 0, false},
      {"no text selected", none, "flattenText:", 0, false},
      {"text selected", [](F& f) { f.hasSelectedText = true; }, "deleteText:", 0, true},
      {"text selected", [](F& f) { f.hasSelectedText = true; }, "flattenText:", 0, true},
      // File, metadata and the application.
      {"untitled", [](F& f) { f.filePath.clear(); }, "nextImage:", 0, false},
      {"unreadable folder", [](F& f) { f.folderReadable = false; }, "openInBrowser:", 0, false},
      {"untitled", [](F& f) { f.filePath.clear(); }, "copyPath:", 0, false},
      {"film file", [](F& f) { f.filmFile = true; }, "copyAsHTML:", 0, false},
      {"unsaved changes", [](F& f) { f.documentEdited = true; }, "uploadFile:", 0, false},
      {"signed in, saved", [](F& f) { f.signedInUploads = {"uploadToDPhoto:"}; }, "uploadToDPhoto:", 0, true},
      {"not signed in", none, "uploadToFlickr:", 0, false},
      {"full screen", [](F& f) { f.inFullScreen = true; }, "arrangeTiled:", 0, false},
      {"one image document", none, "comparePictures:", 0, false},
      {"two image documents", [](F& f) { f.imageDocumentCount = 2; }, "comparePictures:", 0, true},
      {"animated, 2 frames", [](F& f) { f.filmWorksLikeGIF = true; f.filmFrameCount = 2; }, "effectsConvertAnimationToRGB:",
       0, false},
      {"grey", [](F& f) { f.grayImage = true; }, "showRepeatDialog:", 0, false},
      {"channel 2", [](F& f) { f.channelIndex = 2; f.colorspaceMode = 1; }, "channelsJoin:", 0, true},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so nothing a row sets can reach the next one.
    F f = plain();
    c.state(f);
    const ODItemValidation v = validateImageWindowMenuItem(f, c.action, c.tag);
    EXPECT_EQ(v.enabled, c.enabled) << c.what << ": " << c.action << " " << c.tag;
    // Tests whether the row holds an expectation, not whether that expectation is true: an
    // expected false is compared as well.
    if (c.checked) {
      EXPECT_EQ(v.checked, c.checked) << c.what << ": " << c.action;
    }
    if (c.title) {
      EXPECT_EQ(v.title, c.title) << c.what << ": " << c.action;
    }
  }
}

// Every action the rules know, in pictures of each kind: disabled, it says which change
// of the picture, the window or the clipboard enables it; enabled, it says nothing.
TEST(ImageWindowValidation, EveryDisabledActionNamesTheStateThatEnablesIt) {
  // The commas inside these lambdas are comma operators between assignments, so every assignment
  // in a body runs. The states combine several facts on purpose, such as 64 bits with alpha and a
  // free-form selection, to reach actions that more than one condition can disable.
  const std::pair<const char*, State> states[] = {
      {"a plain picture", [](F&) {}},
      {"a selection", [](F& f) { f.selection = true; }},
      {"an 8-bit grey picture", [](F& f) { f.bpp = 8, f.grayImage = true; }},
      {"a 1-bit picture", [](F& f) { f.bpp = 1; }},
      {"64 bits, alpha, a free-form selection", [](F& f) { f.bpp = 64, f.bitsPerComponent = 16, f.hasAlpha = true,
                                                           f.selection = true, f.rectangularSelection = false; }},
      {"an animation", [](F& f) { f.filmFile = f.filmWorksLikeGIF = true, f.filmFrameCount = 4; }},
      {"a filter preview on", [](F& f) { f.specialModeOn = true, f.allowNextPrev = false; }},
      {"an untitled, edited picture", [](F& f) { f.filePath.clear(), f.documentEdited = true; }},
      {"a picture on the clipboard, a selection", [](F& f) { f.imageInPasteboard = f.selection = true; }},
      {"a worker task running", [](F& f) { f.busy = true; }},
      {"no picture", [](F& f) { f.hasImage = false; }},
  };
  // The list comes from the rules themselves, so an action added there is covered here without
  // touching this test.
  const std::vector<std::string> actions = imageWindowRuleActions();
  // An ASSERT, because with an empty or badly shortened list the loops below would pass while
  // checking little or nothing.
  ASSERT_GT(actions.size(), 200u);
  for (const auto& [what, state] : states) {
    F f = plain();
    state(f);
    // Each action is asked with tags 0 and 1, since a rule may look at the tag and the reason has
    // to agree with the answer for that same tag.
    for (const std::string& action : actions)
      for (const std::int64_t tag : {std::int64_t(0), std::int64_t(1)}) {
        const bool enabled = validateImageWindowMenuItem(f, action, tag).enabled;
        const std::string why = imageWindowDisabledReason(f, action, tag);
        // Holds the validator and the reason text together in both directions: a disabled action
        // without a reason fails, and so does an enabled action with one. For "cut:" on the plain
        // picture, enabled is false and the reason is not empty, so both sides are false and the
        // check passes.
        EXPECT_EQ(why.empty(), enabled) << what << ": " << action << " (tag " << tag << ") " << why;
      }
  }
  // The reason follows what is missing.
  F f = plain();
  EXPECT_EQ(imageWindowDisabledReason(f, "cut:"), "Select an area of the picture first");
  EXPECT_EQ(imageWindowDisabledReason(f, "opacifierToPicture:"), "The picture has no alpha channel: add one first");
  // The selection stays set for the two checks below. "unsharpMask:" is now blocked by it, while
  // "pasteIntoSelection:" has the selection it needs and is left waiting for the clipboard alone.
  f.selection = true;
  EXPECT_EQ(imageWindowDisabledReason(f, "unsharpMask:"), "Deselect first: this command acts on the whole picture");
  EXPECT_EQ(imageWindowDisabledReason(f, "pasteIntoSelection:"), "Copy a picture first: the clipboard holds none");
}

// The facts build up from step to step, so the order of the lines matters: the version browser is
// switched on while the special mode is still on.
TEST(ImageWindowValidation, ToolbarItemsFollowTheModeAndTheVersionBrowser) {
  F f = plain();
  EXPECT_TRUE(validateImageWindowToolbarItem(f, "rotateClockwise:"));
  f.specialModeOn = true;
  EXPECT_FALSE(validateImageWindowToolbarItem(f, "rotateClockwise:"));
  // The special mode alone disables rotation but not stepping, which is why the two actions are
  // checked in the same state.
  EXPECT_TRUE(validateImageWindowToolbarItem(f, "nextImage:")) << "stepping asks allowNextPrev instead";
  f.versionBrowserMode = true;
  EXPECT_FALSE(validateImageWindowToolbarItem(f, "nextImage:"));
  // Starts over, so that the missing file is the only thing left that can disable stepping.
  f = plain();
  f.filePath.clear();
  EXPECT_FALSE(validateImageWindowToolbarItem(f, "previousImage:"));
}

// Each toolbar item, in each state that can disable it, is enabled or says which state
// enables it; the Rating and Label items also wait for the picture's file.
TEST(ImageWindowValidation, DisabledToolbarItemsSayWhichStateEnablesThem) {
  // The lambdas capture nothing, so they convert to plain function pointers and the table needs no
  // std::function.
  const struct {
    const char* what;
    void (*make)(F&);
  } kStates[] = {
      {"as opened", [](F&) {}},
      {"no picture", [](F& f) { f.hasImage = false; }},
      {"busy", [](F& f) { f.busy = true; }},
      {"a mode on", [](F& f) { f.specialModeOn = true; }},
      {"the version browser", [](F& f) { f.versionBrowserMode = true; }},
      {"no file", [](F& f) { f.filePath.clear(); }},
      {"an unreadable folder", [](F& f) { f.folderReadable = false; }},
      {"kept in the window", [](F& f) { f.allowNextPrev = false; }},
  };
  for (const auto& state : kStates) {
    F f = plain();
    state.make(f);
    // The names with a colon are actions and the last three are item identifiers; both kinds go
    // through the same two functions.
    for (const char* action : {"previousImage:", "nextImage:", "rotateCounterclockwise:", "rotateClockwise:",
                               "ODShareToolbarItem", "ODRatingToolbarItem", "ODLabelToolbarItem"}) {
      // As a string_view the name is compared by its characters; comparing the const char* itself
      // would compare addresses.
      const std::string_view a = action;
      const bool needsFile = a == "ODRatingToolbarItem" || a == "ODLabelToolbarItem";
      // The file condition of the Rating and Label items is added here, on top of the validator's
      // answer. In the "no file" state both therefore count as disabled whatever the validator
      // returns, and the reason must not be empty.
      const bool enabled = validateImageWindowToolbarItem(f, a) && !(needsFile && f.filePath.empty());
      const std::string why = imageWindowToolbarDisabledReason(f, a);
      EXPECT_EQ(why.empty(), enabled) << state.what << ": " << action << " \"" << why << "\"";
    }
  }
  F f = plain();
  f.filePath.clear();
  // Only this part of the sentence is fixed; the rest of the wording may change without breaking
  // the test.
  EXPECT_NE(imageWindowToolbarDisabledReason(f, "nextImage:").find("Save the picture first"), std::string::npos);
}

TEST(ImageWindowContextMenu, TagsShowByTheImagesState) {
  struct Case {
    const char* what;
    std::function<void(ODContextMenuFacts&)> state;
    // A tag that stands in neither list is not checked for that state, so leaving one out makes no
    // statement about it.
    std::vector<int> shown, hidden;
  };
  // The two slice rows show how the tags swap: 106 and 107 show only without a slice, 109, 111 and
  // 112 only with one, and 108 and 110 in both.
  const Case cases[] = {
      {"slice tool, no slices", [](ODContextMenuFacts& f) { f.sliceTool = true; }, {106, 107, 108, 110}, {109, 111, 112}},
      {"slice tool, a slice", [](ODContextMenuFacts& f) { f.sliceTool = f.slices = true; },
       {108, 109, 110, 111, 112}, {106, 107}},
      {"one-page PDF", [](ODContextMenuFacts& f) { f.pdf = true; }, {}, {132, 133, 134, 141, 144}},
      {"multipage TIFF", [](ODContextMenuFacts& f) { f.multipage = true; }, {132, 133, 134}, {141, 144}},
      {"multipage PDF", [](ODContextMenuFacts& f) { f.multipage = f.pdf = true; }, {132, 141, 144}, {}},
      {"untitled", [](ODContextMenuFacts&) {}, {142, 143}, {117, 118, 119, 121, 100, 101, 102, 106, 108}},
      {"a file and a selection", [](ODContextMenuFacts& f) { f.fileURL = f.selection = true; },
       {117, 118, 119, 121, 100, 101, 103, 105, 113, 116}, {142, 143}},
      {"IPTC address, EXIF", [](ODContextMenuFacts& f) { f.iptcURL = f.exifEntries = true; }, {130, 131, 123, 124}, {125}},
  };
  for (const Case& c : cases) {
    // Starts from default facts, which is what the "untitled" row tests as they are.
    ODContextMenuFacts f;
    c.state(f);
    for (int tag : c.shown) EXPECT_TRUE(contextMenuTagShown(f, tag)) << c.what << ": " << tag;
    for (int tag : c.hidden) EXPECT_FALSE(contextMenuTagShown(f, tag)) << c.what << ": " << tag;
  }
  // Even with default facts, where many tags are hidden, a tag without a rule must show.
  EXPECT_TRUE(contextMenuTagShown({}, 120)) << "untagged items always show";
}

TEST(ImageWindowFileCommands, RenameTakesOnlyPlainNames) {
  // A result that tests true means the name is refused. The refused ones are empty, contain a
  // slash, or are exactly "." or "..".
  for (const char* refused : {"", "../x", "a/b", ".", "..", "/etc/passwd"})
    EXPECT_TRUE(renameRefusal(refused)) << refused;
  // Two dots are fine as part of a longer name, so a plain search for ".." would wrongly refuse
  // "..photo" and "photo..jpg".
  for (const char* plainName : {"photo.jpg", "..photo", "photo..jpg", "a b c.png"})
    EXPECT_FALSE(renameRefusal(plainName)) << plainName;
}

TEST(ImageWindowFileCommands, OnlyWebAddressesAreOpened) {
  struct Case {
    const char* url;
    bool opened;
    // The scheme the refusal has to quote; empty where the text of the refusal isn't checked.
    const char* named;
  };
  const Case cases[] = {
      {"https://example.org/rights", true, ""},
      {"HTTP://example.org/", true, ""},
      {"file:///etc/passwd", false, "file"},
      {"javascript:alert(1)", false, "javascript"},
      {"smb://server/share", false, "smb"},
      {"example.org", false, ""},
      {"http:example", false, ""},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> refusal = copyrightURLRefusal(c.url);
    // An empty result means the address may be opened.
    EXPECT_EQ(!refusal, c.opened) << c.url;
    // *c.named is the first character, which is the terminating zero for an empty string, so rows
    // without a scheme to look for skip the text check.
    if (refusal && *c.named) {
      EXPECT_NE(refusal->find(std::string("\"") + c.named + "\""), std::string::npos) << *refusal;
    }
  }
}

TEST(ImageWindowShare, EntriesFollowTheDocumentAndTheSignIns) {
  // The sign-in is given on purpose: with unsaved changes even a signed-in service adds no entry.
  EXPECT_EQ(shareMenuEntries(true, {"uploadToDPhoto:"}).size(), 1u) << "unsaved changes: the e-mail only";
  const auto saved = shareMenuEntries(false, {});
  // An ASSERT, because the lines below index the second entry and must not run on a shorter list.
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].action, "uploadFile:");
  EXPECT_TRUE(saved[1].enabled) << "the saved file may go to the web server";
  // A signed-in service comes after the fixed entries, so it is the last one.
  EXPECT_EQ(shareMenuEntries(false, {"uploadToDPhoto:"}).back().action, "uploadToDPhoto:");
}

}  // namespace
}  // namespace od
