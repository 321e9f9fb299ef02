// The window handlers over a model of known pixels: the commands' tables (turns, mirror
// codes, ranges, margins, tones), the properties' round trips and refusals, and every
// handler on a browser window.
#include "Scripting/ODWindowScripting.h"

#include <gtest/gtest.h>

#include <map>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Scripting/ScriptOperations.h"
#include "Backend/Utils/LeakCheckerSuppressions.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "tests/RequiredTools.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Scripting/ODScriptCall.h"
#include "Scripting/ScriptArgumentsTestSupport.h"

namespace od {
namespace {

// The window the handlers are run against, held entirely in public fields so a test can set its
// state beforehand and read afterwards what a handler did to it. The kind decides which commands
// are answered, the model is the document they edit, and the remaining fields record calls that
// would otherwise reach a real window.
class FakeScriptWindow : public ODScriptWindow {
 public:
  Kind kind_ = Kind::image;
  // Shared with the handlers through imageModel(). Several tests replace it halfway, so nothing
  // should hold on to the document of an earlier step.
  std::shared_ptr<ODImageDocumentDataBridge> model;
  // Answers both the selected items and the item list, so a test here cannot tell which of the two
  // a handler asked for.
  std::vector<std::string> selected{"file:///pictures/a.jpg", "file:///pictures/b.jpg"};
  double xFactor = 1, yFactor = 1;
  // Counts calls of both factor setters. A refused pair must leave it at 0, which shows that
  // neither axis was set before the other was found out of range.
  int factorChanges = 0;
  std::int32_t tool = 0;

  Kind kind() const override { return kind_; }
  std::shared_ptr<ODImageDocumentDataBridge> imageModel() const override { return model; }
  double displayXFactor() const override { return xFactor; }
  double displayYFactor() const override { return yFactor; }
  // The comma stores the factor first and then counts the call, so setting the same factor again
  // still counts.
  void setDisplayXFactor(double f) override { xFactor = f, ++factorChanges; }
  void setDisplayYFactor(double f) override { yFactor = f, ++factorChanges; }
  void setCurrentTool(std::int32_t t) override { tool = t; }
  std::vector<std::string> browserSelectedURLs() const override { return selected; }
  std::vector<std::string> browserItemURLs() const override { return selected; }
};

// What one scripted call gave back: the returned value, plus the error number and text read from
// the command. An error of 0 means the handler reported none.
struct WindowAnswer {
  QVariant value;
  int error = 0;
  QString text;
};

// Runs window methods by name, as a script would, and compares the picture before and after. The
// undo manager, the defaults, the context and the picture makers used in the tests come from the
// base fixture and the test support, so its SetUp has to run before the window gets its model.
class WindowScripting : public testsupport::DataBridgeCommands {
 protected:
  void SetUp() override {
    DataBridgeCommands::SetUp();
    // At 16 by 12 the corners are (0, 0), (15, 0), (0, 11) and (15, 11). The unequal sides let a
    // quarter turn show in the size alone.
    window.model = picture(16, 12);
  }

  /// The method with the arguments under their keys (a setter's value first).
  WindowAnswer call(const char* name, const QVariantList& values = {}) {
    // An unknown name fails the test and yields an empty answer, so a misspelt method is reported
    // rather than dereferenced as null.
    const ODWindowScriptMethod* method = findWindowScriptMethod(QString::fromLatin1(name));
    EXPECT_NE(method, nullptr) << name;
    if (!method) return {};
    ODWindowScriptCommand command;
    QVariantMap arguments;
    // Values are matched to keys by position and the loop ends with the shorter list. Missing
    // values leave their keys absent, as in a script that omits them, and surplus values are
    // dropped.
    for (std::size_t i = 0; i < method->keys.size() && qsizetype(i) < values.size(); ++i) {
      // An empty key marks the direct parameter, which the command holds apart from the named
      // arguments.
      if (*method->keys[i] == 0) command.setDirectParameter(values[qsizetype(i)]);
      else arguments.insert(QLatin1String(method->keys[i]), values[qsizetype(i)]);
    }
    command.setEvaluatedArguments(arguments);
    WindowAnswer answer;
    // The error is read only after the run, because the handler reports it on the command and not
    // through its return value.
    answer.value = runWindowScriptMethod(*method, command, window);
    answer.error = command.scriptErrorNumber();
    answer.text = command.scriptErrorString();
    // Work the handler put on the main queue is finished here, so the caller's checks of pixels,
    // undo and defaults see the final state.
    drainMainQueue();
    // No handler leaves the shared context in script mode.
    EXPECT_FALSE(context->scriptActive) << name;
    return answer;
  }
  ODImageDocumentDataBridge& model() { return *window.model; }
  std::pair<std::int64_t, std::int64_t> size() { return {model().imageWidth(), model().imageHeight()}; }
  // Asks for the current image context on each call, so it reads the picture as the last command
  // or undo left it.
  std::array<std::uint8_t, 3> pixel(std::size_t x, std::size_t y) {
    return testsupport::rgbAt(getCurrentImageContext(model().docData().get()), x, y);
  }
  /// A list of integers as one argument.
  static QVariant ints(std::initializer_list<int> values) {
    // The list is wrapped in one QVariant so that call() gives it to a single key. Passed bare,
    // four margins would be spread over four keys.
    QVariantList list;
    for (int v : values) list.push_back(v);
    return list;
  }

  FakeScriptWindow window;
};

TEST_F(WindowScripting, RotateTurnsByTheAngle) {
  // The corners are taken before any turn. Each later check names the old corner that must have
  // arrived at a given place, which tells the direction of the turn and not only the new size.
  const auto topLeft = pixel(0, 0), topRight = pixel(15, 0), bottomLeft = pixel(0, 11);
  const std::uint64_t before = hashOf(model());

  // No turn at all is a success, answered with 0, and not an error.
  WindowAnswer none = call("Rotate", {0.0, true, true});
  EXPECT_EQ(none.value, QVariant(0));
  EXPECT_EQ(hashOf(model()), before);

  // 90 is a quarter counter-clockwise: the top-right corner comes to the top left.
  EXPECT_EQ(call("Rotate", {90.0, true, true}).value, QVariant(0));
  EXPECT_EQ(size(), std::make_pair(std::int64_t(12), std::int64_t(16)));
  EXPECT_EQ(pixel(0, 0), topRight);
  EXPECT_TRUE(manager->canUndo());
  // Undoing after each turn gives the next one the original 16 by 12 picture; the hash shows that
  // a single undo restores it completely.
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(hashOf(model()), before);

  // 270 a quarter clockwise: the bottom-left corner comes to the top left.
  call("Rotate", {270.0, true, true});
  EXPECT_EQ(pixel(0, 0), bottomLeft);
  ASSERT_TRUE(manager->undo());
  // A half turn keeps 16 by 12 and takes the pixel at (0, 0) to (15, 11).
  call("Rotate", {180.0, true, true});
  EXPECT_EQ(size(), std::make_pair(std::int64_t(16), std::int64_t(12)));
  EXPECT_EQ(pixel(15, 11), topLeft);
  ASSERT_TRUE(manager->undo());

  // A free angle keeps the two flags for later rotations.
  EXPECT_EQ(call("Rotate", {45.0, false, true}).value, QVariant(0));
  // The canvas grows to hold the tilted picture: at 45 degrees the width needed is about (16 + 12)
  // * 0.707, or 19.8, so more than 16.
  EXPECT_GT(model().imageWidth(), 16);
  // The flags arrive in the order alpha, then error correction. Giving them opposite values, false
  // and true, would expose a swap of the two.
  EXPECT_EQ(ODUserDefaultsBridge::sharedUserDefaults()->integerForKey("rotationShouldAddAlpha"), 0);
  EXPECT_EQ(ODUserDefaultsBridge::sharedUserDefaults()->integerForKey("rotationUseErrorCorrection"), 1);
}

TEST_F(WindowScripting, MirrorCodes) {
  const auto topLeft = pixel(0, 0), topRight = pixel(15, 0), bottomLeft = pixel(0, 11);
  // The direction is a four-letter code. The horizontal one exchanges left and right, so (0, 0)
  // receives the old (15, 0); the vertical one brings up (0, 11).
  EXPECT_EQ(call("Mirror", {"hrzn"}).value, QVariant(0));
  EXPECT_EQ(pixel(0, 0), topRight);
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(call("Mirror", {"vrtc"}).value, QVariant(0));
  EXPECT_EQ(pixel(0, 0), bottomLeft);
  ASSERT_TRUE(manager->undo());
  const std::uint64_t before = hashOf(model());
  // Unknown, empty, too short and upper-case codes are refused alike, so matching is exact and
  // case-sensitive. The number comes back both as the return value and as the command's error.
  for (const char* code : {"xxxx", "", "hrz", "HRZN"}) {
    WindowAnswer refused = call("Mirror", {code});
    EXPECT_EQ(refused.value, QVariant(-1702)) << code;
    EXPECT_EQ(refused.error, -1702) << code;
    EXPECT_EQ(refused.text, "Direction of mirroring not allowed. Supported are horizontal and vertical mirroring.");
  }
  EXPECT_EQ(hashOf(model()), before);
  EXPECT_EQ(pixel(0, 0), topLeft);
}

TEST_F(WindowScripting, RangesOfGammaAndThreshold) {
  // The rows sit on and just beyond the limits, for example 255 accepted and 256 refused for the
  // threshold, so a limit moved by one step or a wrong comparison shows up.
  struct Case {
    const char* method;
    QVariant value;
    bool accepted;
  };
  const Case cases[] = {
      {"Lumacurve", 0.09, false}, {"Lumacurve", 0.1, true},  {"Lumacurve", 1.9, true}, {"Lumacurve", 1.91, false},
      {"Threshold", -1, false},   {"Threshold", 0, true},    {"Threshold", 255, true}, {"Threshold", 256, false},
      {"SetGamma", -1.6, false},  {"SetGamma", 1.5, true},   {"SetGamma", 1.6, false},
  };
  for (const Case& c : cases) {
    // Each row starts from a new picture, since the accepted rows do change theirs and would
    // otherwise feed the next one.
    window.model = picture(16, 12);
    const std::uint64_t before = hashOf(model());
    const WindowAnswer answer = call(c.method, {c.value});
    EXPECT_EQ(answer.error, c.accepted ? 0 : -1702) << c.method << " " << c.value.toString().toStdString();
    // Being accepted is not enough: an accepted value must also alter the pixels, so a handler
    // that quietly does nothing fails as well.
    if (!c.accepted) EXPECT_EQ(hashOf(model()), before) << c.method << " " << c.value.toString().toStdString();
    else EXPECT_NE(hashOf(model()), before) << c.method << " " << c.value.toString().toStdString();
  }
  EXPECT_EQ(call("Lumacurve", {2.0}).text, "Gamma value not allowed. Supported are value from 0.1 to 1.9.");
  EXPECT_EQ(call("Threshold", {300}).text, "Threshold value is not allowed. Supported are value from 0 to 255.");
}

TEST_F(WindowScripting, MarginsAndScaleKeepThePictureWithinBounds) {
  const auto topLeft = pixel(0, 0);
  // The margins run left, top, right, bottom, and negative ones cut. Here the width becomes 16 +
  // 10 = 26 and the height 12 - 5 = 7, and the old top-left pixel moves 10 to the right.
  call("ChangeMargins", {ints({10, 0, 0, -5})});
  EXPECT_EQ(size(), std::make_pair(std::int64_t(26), std::int64_t(7)));
  EXPECT_EQ(pixel(10, 0), topLeft);
  ASSERT_TRUE(manager->undo());

  const std::uint64_t before = hashOf(model());
  // A row is one refused call with the error expected. A list with the wrong number of items, or
  // no list, gives -1715; a well-formed value out of range gives -1702. The second row, for
  // example, takes 6 rows from the top and 6 from the bottom, leaving none of the 12.
  struct Case {
    const char* method;
    QVariantList arguments;
    int error;
  };
  const Case refused[] = {
      {"ChangeMargins", {ints({-16, 0, 0, 0})}, -1702},  // nothing left of the width
      {"ChangeMargins", {ints({0, -6, 0, -6})}, -1702},
      {"ChangeMargins", {ints({1, 2})}, -1715},
      {"ChangeMargins", {QVariant()}, -1715},
      {"Scale", {0.0, 1.0, 1}, -1702},
      {"Scale", {1e6, 1e6, 1}, -1702},
      {"SetImageDimension", {ints({0, 10})}, -1702},
      {"SetImageDimension", {ints({10, 10, 10})}, -1715},
      {"SetSelection", {ints({1, 2, 3})}, -1715},
      {"SetPosition", {ints({1})}, -1715},
      {"Paste", {ints({5})}, -1715},
      {"Unskew", {ints({0, 0, 10, 0, 10})}, -1715},
      {"ChangeResolution", {ints({72}), false}, -1715},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(call(c.method, c.arguments).error, c.error) << c.method;
    // Checked after each row against the one hash taken before the loop, so a refusal that had
    // already touched the picture is caught at the row that caused it.
    EXPECT_EQ(hashOf(model()), before) << c.method;
  }
  EXPECT_EQ(call("SetImageDimension", {ints({1, 2, 3})}).text, "Cannot get image dimension from param");

  // The two factors act separately: 16 * 2.0 = 32 wide and 12 * 0.5 = 6 high.
  call("Scale", {2.0, 0.5, 3});
  EXPECT_EQ(size(), std::make_pair(std::int64_t(32), std::int64_t(6)));
  // The current size again changes nothing.
  const std::uint64_t scaled = hashOf(model());
  call("SetImageDimension", {ints({32, 6})});
  EXPECT_EQ(hashOf(model()), scaled);
}

// The EXIF text of a picture without EXIF is the fixed text, no error; the unskew from
// four points changes the picture with one undo step, and points that mark no
// quadrilateral report their failure and leave it alone.
TEST_F(WindowScripting, ExifTextAndUnskewGoThroughTheCoreEntries) {
  const WindowAnswer text = call("GetExifText");
  EXPECT_EQ(text.error, 0);
  EXPECT_EQ(text.value.toString(), QStringLiteral("the file contains no exif data"));

  const std::uint64_t before = hashOf(model());
  // Eight numbers are the right count, so the shape check passes; it is the four coinciding points
  // that bring the refusal, as a bad value and not as a wrong parameter.
  const WindowAnswer flat = call("Unskew", {ints({0, 0, 0, 0, 0, 0, 0, 0})});
  EXPECT_EQ(flat.error, -1702);
  EXPECT_EQ(hashOf(model()), before);
  // Taken as x, y pairs these are (1, 1), (14, 2), (15, 10) and (0, 9), a slightly crooked
  // quadrilateral going round inside the 16 by 12 picture.
  EXPECT_EQ(call("Unskew", {ints({1, 1, 14, 2, 15, 10, 0, 9})}).error, 0);
  EXPECT_NE(hashOf(model()), before);
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(hashOf(model()), before);
}

TEST_F(WindowScripting, ToneOffsetsOfZeroKeepThePixels) {
  const std::uint64_t before = hashOf(model());
  for (const char* method : {"ChangeBrightness", "ChangeContrast", "ChangeHue", "ChangeSaturation"}) {
    // The hash is compared after each command without any undo in between, so an offset of 0 must
    // be exact and not merely close after rounding.
    EXPECT_EQ(call(method, {0}).error, 0) << method;
    EXPECT_EQ(hashOf(model()), before) << method;
  }
  call("ChangeBrightness", {40});
  // The comparison is with the same pixel of a newly made picture, which works because the maker
  // gives the same pixels for the same size. That temporary lives until the end of the statement,
  // so its context can be read here.
  EXPECT_GT(pixel(3, 3)[0], testsupport::rgbAt(getCurrentImageContext(picture(16, 12)->docData().get()), 3, 3)[0]);
}

TEST_F(WindowScripting, TrimWithoutMarginsReportsAndEndsTheScriptOperation) {
  const std::uint64_t before = hashOf(model());
  // The failure path matters most for call()'s own check that script mode has ended: a handler
  // returning early must still leave it.
  const WindowAnswer answer = call("Trim", {0});
  EXPECT_EQ(answer.error, -1702);
  EXPECT_EQ(answer.text, "Ordalith wasn't able to detect any margins. Nothing was trimmed.");
  EXPECT_EQ(hashOf(model()), before);
  // Without a selection the selection commands report it and change nothing.
  for (const char* method : {"CropSelection", "Copy", "CopyWithCompression", "Cut"}) {
    const WindowAnswer none = call(method);
    EXPECT_EQ(none.error, -1728) << method;
    EXPECT_EQ(none.text, "No selection available") << method;
  }
  // Dropping a selection that does not exist is no error, unlike the commands above that need one
  // to work on.
  EXPECT_EQ(call("Unselect").error, 0);
  EXPECT_EQ(hashOf(model()), before);
}

TEST_F(WindowScripting, SelectionRoundTrip) {
  EXPECT_EQ(call("GetSelection").text, "No selection available");
  // The order is top, left, bottom, right: rows 2 to 10 and columns 3 to 14. Taken the other way
  // round, 14 would lie beyond the 12 rows.
  EXPECT_EQ(call("SetSelection", {ints({2, 3, 10, 14})}).error, 0);
  // Setting a selection also switches the window's tool, which the window recorded.
  EXPECT_EQ(window.tool, 3);
  EXPECT_EQ(call("GetSelection").value, QVariant(ints({2, 3, 10, 14})));
  // Top and bottom are both 5, so the rectangle has no rows. It is refused, and the selection set
  // before has to survive.
  EXPECT_EQ(call("SetSelection", {ints({5, 5, 5, 9})}).error, -1702);
  EXPECT_EQ(call("GetSelection").value, QVariant(ints({2, 3, 10, 14})));
  // A colour counted inside the selection only.
  const auto c = pixel(4, 3);
  // Script colours have 16 bits a channel. Multiplying by 257 maps 0 to 0 and 255 to 65535, so the
  // 8-bit pixel value is hit exactly.
  const QVariantList colour{int(c[0]) * 257, int(c[1]) * 257, int(c[2]) * 257};
  // The colour is that of x 4, y 3, which lies within the selection, and it must occur there just
  // once.
  EXPECT_EQ(call("CountColorPixels", {QVariant(colour)}).value.toLongLong(), 1);
  call("Unselect");
  EXPECT_EQ(call("GetSelection").error, -1728);
}

// The copy with compression puts the selection on the pasteboard as an LZW TIFF of the
// selection's size, beside its outline and rectangle.
TEST_F(WindowScripting, CopyWithCompressionPutsAnLZWTIFF) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "libtiff-tools");
  ASSERT_EQ(call("SetSelection", {ints({2, 3, 10, 9})}).error, 0);
  // Emptied first, so the types read below can only come from this copy and not from something put
  // there earlier.
  generalPasteboard()->writeItems({});
  EXPECT_EQ(call("CopyWithCompression").error, 0);
  const std::vector<std::string> types = generalPasteboard()->types();
  // The comparison includes the order: the image comes first and the two selection types follow
  // it.
  EXPECT_EQ(types, (std::vector<std::string>{kODPasteboardTypeTIFF, kODRegionPasteboardType, kODRectPasteboardType}));
  const std::optional<ODPasteboardData> tiff = generalPasteboard()->dataForType(kODPasteboardTypeTIFF);
  // An assertion and not an expectation, because the optional is dereferenced just below.
  ASSERT_TRUE(tiff.has_value());
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("copy.tif"), *tiff));
  // The libtiff tool reads the written file independently, so the compression and size are not
  // confirmed by the same code that wrote them.
  const std::string info = test::captureCommand("tiffinfo " + folder.file("copy.tif"));
  EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
  EXPECT_NE(info.find("Image Width: 6 Image Length: 8"), std::string::npos) << info;  // rows 2 to 10, columns 3 to 9
}

TEST_F(WindowScripting, IPTCSettersCheckKeepListsWholeAndMarkThePictureEdited) {
  int changes = 0;
  // The lambda refers to the local counter, so the observer must be removed before this test ends.
  const auto token = model().addObserver("changeCount", [&](const std::string&, KeyValueChange c) {
    // Only the notice after a change is counted; if the one before it counted too, a single edit
    // could add two.
    if (c == KeyValueChange::didChange) ++changes;
  });
  // A refused urgency is answered with the reason and leaves the one before.
  const struct {
    const char* given;
    const char* read;
    int error;
  } urgencies[] = {{"High", "High", 0}, {"3", "3", 0},     {"99", "3", -1702}, {"none", "3", -1702},
                   {"-2", "3", -1702},  {"Low", "Low", 0}, {"No", "", 0},      {"", "", 0}};
  // The rows build on each other. After "3" is stored, "99", "none" and "-2" must each still read
  // back "3". The last row sets an empty urgency over an empty one and still counts as one change.
  for (const auto& u : urgencies) {
    const int before = changes;
    EXPECT_EQ(call("SetIPTCUrgency", {u.given}).error, u.error) << u.given;
    EXPECT_EQ(call("GetIPTCUrgency").value.toString(), u.read) << u.given;
    EXPECT_EQ(changes - before, u.error ? 0 : 1) << u.given;
  }
  // A record without keywords answers a list holding one empty string, not an empty list.
  EXPECT_EQ(call("GetIPTCKeywords").value.toStringList(), QStringList{QString()});
  // Each item one entry, a ";" or "," inside it kept.
  const QStringList keywords{"sky", "rock;roll", "Smith, John", "Łódź ☀"};
  call("SetIPTCKeywords", {keywords});
  EXPECT_EQ(call("GetIPTCKeywords").value.toStringList(), keywords);
  // Counting the record's own entries shows that "rock;roll" and "Smith, John" were stored
  // unsplit. The getter alone could have joined pieces together again.
  EXPECT_EQ(model().iptcListEntries(kIPTCKeywords).size(), 4u);
  call("SetIPTCSubcategory", {QStringList{"one"}});
  EXPECT_EQ(call("GetIPTCSubcategory").value.toStringList(), QStringList{"one"});
  // More keywords than a list takes, a text longer than a field: refused, nothing cut.
  QStringList many;
  // 5000 is above the 4,096 entries that the list message further down names. The refusal must
  // cover the whole list, so the four earlier keywords remain and no shortened list is stored.
  for (int i = 0; i < 5000; ++i) many.push_back(QStringLiteral("k%1").arg(i));
  EXPECT_EQ(call("SetIPTCKeywords", {many}).error, -1702);
  EXPECT_EQ(call("GetIPTCKeywords").value.toStringList(), keywords);
  // A record whose lists were cut on reading: every list getter answers what it holds
  // with a failure saying so.
  model().iptcPtr()->listOverCapacity = true;
  for (const char* getter : {"GetIPTCKeywords", "GetIPTCSubcategory"}) {
    const WindowAnswer cut = call(getter);
    EXPECT_EQ(cut.error, -2960) << getter;
    EXPECT_TRUE(cut.text.contains(QLatin1String("4,096"))) << cut.text.toStdString();
  }
  // The failure comes with the value, not in place of it: the entries that were kept can still be
  // read.
  EXPECT_EQ(call("GetIPTCKeywords").value.toStringList(), keywords);
  // The flag was set by hand, so it is taken back before the setters below run on the same record.
  model().iptcPtr()->listOverCapacity = false;
  EXPECT_EQ(call("GetIPTCKeywords").error, 0);
  call("SetIPTCCity", {"Lisbon"});
  EXPECT_EQ(call("SetIPTCCity", {QString(5000, QLatin1Char('x'))}).error, -1702);
  EXPECT_EQ(call("GetIPTCCity").value.toString(), "Lisbon");
  // The XMP the picture is saved with follows the record.
  const std::string packet = copyDocXMPString(model().docData().get()).value_or("");
  EXPECT_NE(packet.find("Lisbon"), std::string::npos);
  EXPECT_NE(packet.find("rock;roll"), std::string::npos);
  // Every text setter of the window's methods: one change counted, the XMP along.
  for (const ODWindowScriptMethod& method : windowScriptMethods()) {
    const QString name = QString::fromLatin1(method.name);
    if (!name.startsWith(QLatin1String("SetIPTC")) || std::string(method.signature) != "s" ||
        name == QLatin1String("SetIPTCUrgency") || name == QLatin1String("SetIPTCDateCreated"))
      continue;
    const int before = changes;
    // The category holds three bytes.
    const QString text = name == QLatin1String("SetIPTCCategory") ? QStringLiteral("vé")
                                                                   : QStringLiteral("v-%1-é").arg(name);
    EXPECT_EQ(call(method.name, {text}).error, 0) << method.name;
    EXPECT_EQ(changes - before, 1) << method.name;
    EXPECT_NE(copyDocXMPString(model().docData().get()).value_or("").find(text.toStdString()), std::string::npos)
        << method.name << " left the XMP behind";
  }
  model().removeObserver(token);
}

// Each text setter takes as many bytes as its IIM field holds and refuses one more, the
// value before kept; a date is a day of the calendar. Every text setter has its row.
TEST_F(WindowScripting, IPTCSettersTakeWhatTheirFieldHolds) {
  // Ties each setter to the field whose size limits it. A text setter found in the method table
  // but not here stops the test by name.
  const std::map<std::string, int> fields = {
      {"SetIPTCCaption", kIPTCCaption},       {"SetIPTCCaptionWriter", kIPTCCaptionWriter},
      {"SetIPTCHeadline", kIPTCHeadline},     {"SetIPTCSpecialInstructions", kIPTCSpecialInstructions},
      {"SetIPTCByLine", kIPTCByLine},         {"SetIPTCByLineTitle", kIPTCByLineTitle},
      {"SetIPTCCredit", kIPTCCredit},         {"SetIPTCSource", kIPTCSource},
      {"SetIPTCObjectName", kIPTCObjectName}, {"SetIPTCCity", kIPTCCity},
      {"SetIPTCState", kIPTCState},           {"SetIPTCCountry", kIPTCCountry},
      {"SetIPTCReference", kIPTCReference},   {"SetIPTCCategory", kIPTCCategory},
      {"SetIPTCCopyright", kIPTCCopyright},
  };
  for (const ODWindowScriptMethod& method : windowScriptMethods()) {
    const QString name = QString::fromLatin1(method.name);
    if (!name.startsWith(QLatin1String("SetIPTC")) || std::string(method.signature) != "s" ||
        name == QLatin1String("SetIPTCUrgency") || name == QLatin1String("SetIPTCDateCreated"))
      continue;
    const auto row = fields.find(method.name);
    ASSERT_NE(row, fields.end()) << method.name << " has no row";
    const std::size_t maximum = iimFieldMaximumBytes(row->second);
    ASSERT_GT(maximum, 0u) << method.name;
    // Replacing the first three characters turns SetIPTCCity into GetIPTCCity; the test relies on
    // getters and setters being named in such pairs.
    const QString getter = QString(name).replace(0, 3, QStringLiteral("Get"));
    // Plain ASCII letters take one byte each, so the number of characters equals the number of
    // bytes the field limit counts.
    const QString fits(qsizetype(maximum), QLatin1Char('f'));
    EXPECT_EQ(call(method.name, {fits}).error, 0) << method.name;
    const WindowAnswer over = call(method.name, {QString(qsizetype(maximum) + 1, QLatin1Char('o'))});
    EXPECT_EQ(over.error, -1702) << method.name;
    EXPECT_TRUE(over.text.contains(QString::number(maximum))) << over.text.toStdString();
    // Read after the refusal, so this shows two things: the longest text was stored whole, and the
    // one a byte longer neither replaced nor shortened it.
    EXPECT_EQ(call(getter.toLatin1().constData()).value.toString(), fits) << method.name;
  }
  EXPECT_EQ(call("SetIPTCKeywords", {QStringList{QString(64, QLatin1Char('k'))}}).error, 0);
  // One item of 65 bytes refuses the entire list. "short" would fit by itself, yet it must not be
  // stored either.
  EXPECT_EQ(call("SetIPTCKeywords", {QStringList{"short", QString(65, QLatin1Char('k'))}}).error, -1702);
  EXPECT_EQ(call("GetIPTCKeywords").value.toStringList(), QStringList{QString(64, QLatin1Char('k'))});

  // The rows probe the calendar: 2024 and 2000 have a 29 February, 2023 and 1900 do not, as a
  // century year needs to divide by 400. November has 30 days, year 0 is refused and year 1 taken.
  // A date written with hyphens is accepted too.
  const struct {
    const char* given;
    bool taken;
  } dates[] = {{"20240229", true}, {"20240230", false}, {"20230229", false}, {"20241131", false},
               {"2000-02-29", true}, {"19000229", false}, {"20241231", true},
               {"00000101", false}, {"00010101", true}};
  for (const auto& d : dates) {
    // Each row starts from the same valid date, which is none of those tested. A taken date must
    // therefore differ from it and a refused one must leave it.
    call("SetIPTCDateCreated", {"20200101"});
    const std::optional<std::string> before = model().getIPTCPtrDateCreated();
    EXPECT_EQ(call("SetIPTCDateCreated", {d.given}).error == 0, d.taken) << d.given;
    EXPECT_EQ(model().getIPTCPtrDateCreated() != before, d.taken) << d.given;
  }
}

TEST_F(WindowScripting, RefusedPropertyValuesChangeNothing) {
  // The quality and the question before saving are given known values first, since an accepted
  // quality changes both: it is stored, and the question is switched off. A refused one may do
  // neither.
  defaults->setInteger(80, "ODSaveOptionJPEGQuality");
  defaults->setBool(true, "ODJPEGAskBeforeSavingStandard");
  EXPECT_EQ(call("SetJPEGQuality", {0}).error, -1702);
  EXPECT_EQ(defaults->integerForKey("ODSaveOptionJPEGQuality"), 80);
  EXPECT_TRUE(defaults->boolForKey("ODJPEGAskBeforeSavingStandard"));
  call("SetJPEGQuality", {55});
  EXPECT_EQ(call("GetJPEGQuality").value, QVariant(55));
  EXPECT_FALSE(defaults->boolForKey("ODJPEGAskBeforeSavingStandard"));

  const std::uint64_t before = hashOf(model());
  const std::int32_t mode = model().colorspaceMode();
  EXPECT_EQ(call("SetColorSpace", {"pic2"}).error, -1702);
  EXPECT_EQ(model().colorspaceMode(), mode);
  EXPECT_EQ(hashOf(model()), before);
  EXPECT_EQ(call("SetImageBitDepth", {24}).error, -1702);

  // Gamma can be set but not read, so its getter answers with an error even on an image window.
  const WindowAnswer gamma = call("GetGamma");
  EXPECT_EQ(gamma.error, -1728);
  EXPECT_EQ(gamma.text, "Gamma can't be read");

  // Only the first factor is too small, while 1.0 alone would be accepted. Both must be checked
  // before either is set, which the count of 0 confirms.
  EXPECT_EQ(call("SetDisplayFactor", {QVariant(QVariantList{0.04, 1.0})}).error, -1702);
  EXPECT_EQ(window.factorChanges, 0);
  call("SetDisplayFactor", {QVariant(QVariantList{0.05, 50.0})});
  EXPECT_EQ(call("GetDisplayFactor").value, QVariant(QVariantList{0.05, 50.0}));

  // The first resolution is acceptable and the second one too high; one bad item refuses the pair.
  EXPECT_EQ(call("SetResolution", {ints({72, 6001})}).error, -1702);
  // The mark that a compression was chosen is removed first, so that its later state depends on
  // the two calls below and not on earlier ones.
  defaults->removeObjectForKey(kTIFFCompressionChosenKey);
  EXPECT_EQ(call("SetTIFFCompression", {-1}).error, -1702);
  EXPECT_FALSE(defaults->boolForKey(kTIFFCompressionChosenKey)) << "a refused value is no choice";
  // The stored number is one higher than the script's: 0 is kept as 1 and 2 as 3, and the getter
  // takes the one off again. Code that reads the preference directly has to allow for this.
  call("SetTIFFCompression", {0});
  EXPECT_EQ(defaults->integerForKey("ODSaveTIFFCompression"), 1);
  EXPECT_TRUE(defaults->boolForKey(kTIFFCompressionChosenKey)) << "none set by a script is chosen";
  call("SetTIFFCompression", {2});
  EXPECT_EQ(defaults->integerForKey("ODSaveTIFFCompression"), 3);
  EXPECT_EQ(call("GetTIFFCompression").value, QVariant(2));
  // The hash was taken before the colour space call, so this covers the calls since then: none of
  // those settings may touch the pixels.
  EXPECT_EQ(hashOf(model()), before);
  EXPECT_EQ(call("GetPageCount").text, "Image is not a multipage format");
  // SaveAs names no file: refused, never a panel nobody could answer.
  const WindowAnswer saved = call("SaveAs");
  EXPECT_EQ(saved.error, -1750);
  EXPECT_FALSE(saved.text.isEmpty());
}

TEST_F(WindowScripting, PagesCountFromOne) {
  // Writes a three-page TIFF of 8 by 6 pixels whose pages differ in red: 0, 40 and 80.
  pillow("frames = [Image.new('RGB', (8, 6), (40 * i, 0, 0)) for i in range(3)]\n"
         "frames[0].save(d + '/pages.tif', save_all=True, append_images=frames[1:])\n");
  window.model = open("pages.tif");
  // The helpers below dereference the model, so a file that failed to open must end the test here.
  ASSERT_TRUE(window.model);
  ASSERT_TRUE(model().isMultipageFile());
  EXPECT_EQ(call("GetPageCount").value, QVariant(3));
  EXPECT_EQ(call("GetCurrentPage").value, QVariant(1));
  call("SetCurrentPage", {2});
  EXPECT_EQ(call("GetCurrentPage").value, QVariant(2));
  // With three pages 4 is the first number past the end, and the message names the range counted
  // from 1.
  const WindowAnswer beyond = call("SetCurrentPage", {4});
  EXPECT_EQ(beyond.error, -1702);
  EXPECT_EQ(beyond.text, "Wrong page number. Available values are from 1 to 3");
  call("SetCurrentPage", {1});
  EXPECT_EQ(call("GetCurrentPage").value, QVariant(1));
}

TEST_F(WindowScripting, TextBlocksAndTheirStyles) {
  ODWindowScriptCommand command;
  // The face 96 is 32 + 64, the condense and the extend bit together. Their effects on the kerning
  // cancel, which is why 0 is expected below and no font trait is set.
  command.setEvaluatedArguments({{"text", "Ordalith"}, {"size", 24}, {"textface", 96}, {"justification", 1}});
  const AttributedString text = textFromAppleScriptCommand(command);
  const auto attributes = text.attributesAtIndex(0);
  // The attributes and the three members are optional, so they are asserted before the checks
  // below dereference them.
  ASSERT_TRUE(attributes && attributes->font && attributes->kern && attributes->paragraphStyle);
  EXPECT_EQ(*attributes->kern, 0.0);  // condense and extend together
  EXPECT_EQ(attributes->font->traits, 0u);
  EXPECT_EQ(attributes->paragraphStyle->alignment, ODTextAlignment::right);

  // Right-justified at v 100, h 50: the block ends at x 50 with its bottom at y 100.
  const CGRect block = scriptTextBlockRect(text, 100, 50, 1);
  EXPECT_GT(block.size.width, 20);
  EXPECT_DOUBLE_EQ(block.origin.x + block.size.width, 50);
  EXPECT_DOUBLE_EQ(block.origin.y + block.size.height, 100);
  // Justification 5 puts the block at x 0 whatever h is given, while 2 centres it on h, half its
  // width to the left of 50.
  EXPECT_DOUBLE_EQ(scriptTextBlockRect(text, 100, 50, 5).origin.x, 0);
  EXPECT_DOUBLE_EQ(scriptTextBlockRect(text, 100, 50, 2).origin.x, 50 - block.size.width / 2);
  // An empty text is a block 2 wide, one line high, ending at the point.
  const CGRect empty = scriptTextBlockRect(AttributedString("", attributes), 100, 50, 0);
  EXPECT_EQ(empty.size.width, 2);
  EXPECT_GT(empty.size.height, 0);
  EXPECT_DOUBLE_EQ(empty.origin.y + empty.size.height, 100);

  // Drawn at a point: pixels change inside the block only, as one undo step.
  window.model = modelOf(testsupport::solidContext(160, 60, 255, 255, 255));
  const std::vector<std::uint8_t> before = rgbBytes(model());
  const QVariantList black{0, 0, 0};
  // The last argument is the point as v, h: baseline block ending at row 50, starting at column
  // 10. The same numbers go to the rectangle computed below.
  EXPECT_EQ(call("DrawTextLineInto", {"Ordalith", "", 24, 0, QVariant(black), 0, true, ints({50, 10})}).error, 0);
  // Repeats the text, size, face and justification of the call above. They have to stay equal, or
  // the rectangle would describe a different block from the one drawn.
  command.setEvaluatedArguments({{"text", "Ordalith"}, {"size", 24}, {"textface", 0}, {"justification", 0}});
  const CGRect drawn = scriptTextBlockRect(textFromAppleScriptCommand(command), 50, 10, 0);
  const std::vector<std::uint8_t> after = rgbBytes(model());
  ASSERT_EQ(after.size(), before.size());
  int inside = 0, outside = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    // The bytes are three to a pixel, row by row, 160 pixels to a row. Byte 489, for example,
    // belongs to pixel 163, which is x 3, y 1.
    const double x = double((i / 3) % 160), y = double((i / 3) / 160);
    // One pixel of tolerance around the block allows for smoothed glyph edges falling on
    // fractional positions.
    const bool in = x >= std::floor(drawn.origin.x) - 1 && x <= drawn.origin.x + drawn.size.width + 1 &&
                    y >= std::floor(drawn.origin.y) - 1 && y <= drawn.origin.y + drawn.size.height + 1;
    // Counts changed bytes, not pixels, so one black pixel adds three.
    ++(in ? inside : outside);
  }
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0) << drawn.origin.x << "," << drawn.origin.y << " " << drawn.size.width << "x" << drawn.size.height
                        << [&] {
                             // This runs only when the expectation fails, as the streamed message
                             // is not evaluated otherwise. It finds the box around all changed
                             // pixels to set beside the expected block.
                             double x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
                             for (std::size_t i = 0; i < after.size(); ++i)
                               if (after[i] != before[i]) {
                                 const double x = double((i / 3) % 160), y = double((i / 3) / 160);
                                 x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                               }
                             return " changed " + std::to_string(x0) + "," + std::to_string(y0) + " to " +
                                    std::to_string(x1) + "," + std::to_string(y1);
                           }();
  EXPECT_TRUE(manager->canUndo());
  // The first and third numbers are both 5, so the rectangle has no extent in one direction and
  // there is nowhere to put the text.
  EXPECT_EQ(call("DrawTextInto", {"x", "", 12, 0, QVariant(black), 0, false, ints({5, 5, 5, 40})}).error, -1702);
}

TEST_F(WindowScripting, EveryHandlerOnABrowserWindowIsRefused) {
  window.kind_ = ODScriptWindow::Kind::browser;
  const std::uint64_t before = hashOf(model());
  // These are left out of the loop because they answer a browser window or, like the gamma getter,
  // report an error of their own.
  const QStringList browserMethods{"GetSelection", "GetWindowType", "GetBrowserItems", "GetBrowserDroplistItems",
                                   "GetIsDocumentEdited", "GetIsFileValid", "GetGamma"};
  for (const ODWindowScriptMethod& method : windowScriptMethods()) {
    if (browserMethods.contains(QLatin1String(method.name))) continue;
    QVariantList values;
    // Builds arguments of a fitting shape from the signature, so that the window is what gets
    // refused. An array becomes a list of four ones and a bracketed structure a list of three.
    for (const char* type = method.signature; *type; ++type) {
      if (*type == 'a' || *type == '(') {
        values.push_back(QVariantList(*type == 'a' ? 4 : 3, QVariant(1)));
        // Moves on to the closing bracket, so the members of the structure are not taken for
        // further arguments. The array branch likewise skips its element type.
        if (*type == '(') type = std::strchr(type, ')');
        else ++type;
      } else {
        values.push_back(1);
      }
    }
    const WindowAnswer answer = call(method.name, values);
    EXPECT_EQ(answer.error, -1728) << method.name;
    EXPECT_EQ(answer.text, "Can't get window") << method.name;
  }
  EXPECT_EQ(hashOf(model()), before);
  EXPECT_FALSE(manager->canUndo());
  EXPECT_EQ(call("GetWindowType").value.toString(), "browser");
  EXPECT_EQ(call("GetSelection").value.toStringList(),
            (QStringList{"file:///pictures/a.jpg", "file:///pictures/b.jpg"}));
  // The same window turned back into an image one now refuses the browser's method, which shows
  // the check working in the other direction.
  window.kind_ = ODScriptWindow::Kind::image;
  EXPECT_EQ(call("GetWindowType").value.toString(), "image");
  EXPECT_EQ(call("GetBrowserItems").text, "Can't get Browser window");
}

// Every window rule through the method's entry: the refusal is answered with its error
// and text, and the handler never runs: no pixel, no undo step, no edited mark, no
// preference the handlers store.
TEST_F(WindowScripting, RefusedArgumentsReachNoHandler) {
  const std::uint64_t before = hashOf(model());
  ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
  ASSERT_NE(bridge, nullptr);
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  const PropertyValue algorithm = bridge->valueForKey("scalingAlgorithm");
  // Gathers the preferences the handlers write into one tuple, so a single comparison before and
  // after covers the four of them.
  const auto stored = [defaults] {
    return std::make_tuple(defaults->integerForKey("ODSaveOptionJPEGCodec"),
                           defaults->integerForKey("ODSaveOptionJPEGQuality"),
                           defaults->doubleForKey("ODPictureCompareFactor"), defaults->integerForKey("ODSaveTIFFCompression"));
  };
  const auto storedBefore = stored();
  // Goes through the rule table itself, so a rule added for a window method is tested without a
  // new row here. A rule naming a method that does not exist stops the test.
  for (const ODScriptArgumentRule& rule : scriptArgumentRules()) {
    if (rule.family != ODScriptFamily::window) continue;
    const ODWindowScriptMethod* method = findWindowScriptMethod(QString::fromLatin1(rule.method));
    ASSERT_NE(method, nullptr) << rule.method;
    // The types run parallel to the method's keys; the same index is used for both below.
    const QStringList types = scriptSignatureTypes(method->signature);
    ODWindowScriptCommand command;
    QVariantMap arguments;
    for (std::size_t i = 0; i < method->keys.size(); ++i) {
      // Only the argument the rule speaks of is filled in. The others stay absent, and the
      // expected error must still be the one this rule gives.
      if (method->keys[i] != std::string(rule.argument)) continue;
      // The flag tells the helper whether the parameter is a list: its type starts with a bracket
      // or with the array letter.
      const QVariant value = testsupport::refusedValueOf(rule, !types[qsizetype(i)].front().isLetter() ||
                                                                   types[qsizetype(i)].startsWith(QLatin1Char('a')));
      if (*rule.argument) arguments.insert(QString::fromLatin1(rule.argument), value);
      else command.setDirectParameter(value);
    }
    command.setEvaluatedArguments(arguments);
    runWindowScriptMethod(*method, command, window);
    EXPECT_EQ(command.scriptErrorNumber(), rule.error) << rule.method << " " << rule.argument;
    EXPECT_FALSE(command.scriptErrorString().isEmpty()) << rule.method;
  }
  EXPECT_EQ(hashOf(model()), before);
  EXPECT_FALSE(manager->canUndo());
  // The document's edited mark. It is checked separately, because a handler could set it without
  // changing a pixel or adding an undo step.
  EXPECT_FALSE(model().docData()->bildPtr()->Geaendert);
  EXPECT_TRUE(bridge->valueForKey("scalingAlgorithm") == algorithm);
  EXPECT_EQ(stored(), storedBefore);
  // Levels whose ends cross.
  for (const QVariantList& levels : {QVariantList{200, 1.0, 100, 0, 255}, QVariantList{10, 1.0, 10, 0, 255},
                                     QVariantList{0, 1.0, 255, 200, 100}})
    EXPECT_EQ(call("ChangeLevels", levels).error, kScriptErrorBadValue);
  EXPECT_EQ(hashOf(model()), before);
}

// While a dialog of the program waits for the user, a method that would change or
// replace the document under it answers -1713 and does nothing; one that only reads runs.
TEST_F(WindowScripting, ADialogWaitingForTheUserHoldsTheMethodsThatChangeTheDocument) {
  bool dialogUp = false;
  // The installed test refers to the local flag, so switching the flag is enough to raise or close
  // the dialog. It also means it must be taken out again at the end, before that local is gone.
  setScriptModalWindowTest([&dialogUp] { return dialogUp; });
  // The last column says whether the method alters the document, and so whether a dialog must hold
  // it back. Mirror is given 1, which is no direction code, so under a dialog the held answer has
  // to come ahead of the complaint about the value.
  struct Case {
    const char* method;
    QVariantList values;
    bool changes;
  } const cases[] = {
      {"Invert", {}, true},          {"Revert", {}, true},           {"Rotate", {90}, true},
      {"Mirror", {1}, true},         {"SetComment", {"held"}, true}, {"SaveAs", {"file:///nowhere/x.png"}, true},
      {"GetName", {}, false},        {"GetComment", {}, false},      {"GetImageDimension", {}, false},
  };
  for (const bool up : {true, false})
    for (const Case& c : cases) {
      // A new picture each time, because in the round without a dialog the methods really run and
      // may change theirs.
      window.model = picture(16, 12);
      dialogUp = up;
      const std::uint64_t before = hashOf(model());
      const WindowAnswer answer = call(c.method, c.values);
      const bool held = up && c.changes;
      // Compares only whether this particular error was given. Without a dialog some rows may fail
      // for other reasons, such as the direction code 1, and that does not matter here.
      EXPECT_EQ(answer.error == kScriptErrorTaskInProgress, held) << c.method << (up ? " under a dialog" : "");
      if (held) {
        EXPECT_TRUE(answer.text.contains(QStringLiteral("dialog"))) << c.method;
        EXPECT_EQ(hashOf(model()), before) << c.method;
        EXPECT_FALSE(model().docData()->bildPtr()->Geaendert) << c.method;
      }
    }
  setScriptModalWindowTest({});
}

// The values that change nothing leave the picture, its undo and its edited mark alone.
TEST_F(WindowScripting, NeutralValuesLeaveThePictureUnedited) {
  const std::uint64_t before = hashOf(model());
  // The picture's own resolution, so that setting it asks for what is already there.
  const QVariantList dpi{int(model().imageXDpi()), int(model().imageYDpi())};
  // Each row is the value at which its command has nothing to do: factor 1, offset 0, gamma 1,
  // full levels, or whole turns such as 360 and -720 degrees.
  const std::pair<const char*, QVariantList> neutral[] = {
      {"Scale", {1.0, 1.0, 1}},
      {"Rotate", {360.0, true, true}},
      {"Rotate", {-720.0, true, true}},
      {"SharpenEdges", {0, false}},
      {"ChangeLevels", {0, 1.0, 255, 0, 255}},
      {"ChangeBrightness", {0}},
      {"ChangeContrast", {0}},
      {"ChangeHue", {0}},
      {"ChangeSaturation", {0}},
      {"ChangeResolution", {QVariant(dpi), true}},
      {"UnsharpMask", {0.0, 100, 0}},
      {"Lumacurve", {1.0}},
      {"SetGamma", {1.0}},
      {"ChangeMargins", {ints({0, 0, 0, 0})}},
  };
  // Nothing is undone between rows, as none of them may leave an undo step. The picture stays the
  // one hashed at the start.
  for (const auto& [name, values] : neutral) {
    const WindowAnswer answer = call(name, values);
    EXPECT_EQ(answer.error, 0) << name << " " << answer.text.toStdString();
    EXPECT_EQ(hashOf(model()), before) << name;
    EXPECT_FALSE(manager->canUndo()) << name;
    EXPECT_FALSE(model().docData()->bildPtr()->Geaendert) << name;
  }
  // And a value that does change marks it.
  call("ChangeBrightness", {10});
  // Shows that the hash and the edited mark do react to a real change; otherwise the loop above
  // would prove nothing.
  EXPECT_NE(hashOf(model()), before);
  EXPECT_TRUE(model().docData()->bildPtr()->Geaendert);
}

}  // namespace
}  // namespace od
