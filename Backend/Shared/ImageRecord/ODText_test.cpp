#include "Backend/Shared/ImageRecord/ODText.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// An undo history that keeps the inverse actions it is given.
class RecordingUndo final : public ODUndoManaging {
 public:
  // Kept in registration order; undoAll runs them from the back.
  std::vector<std::function<void()>> actions;
  bool isUndoing() const override { return false; }
  bool isRedoing() const override { return false; }
  int groupingLevel() const override { return 0; }
  void endUndoGrouping() override {}
  void removeAllActions() override { actions.clear(); }
  void registerUndo(std::function<void()> action) override { actions.push_back(std::move(action)); }
  void undoAll() {
    // The list is moved out first because each inverse calls a setter that registers a new action;
    // appending to the vector being walked would invalidate the iterators.
    auto steps = std::move(actions);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) (*it)();
  }
};

class UndoTarget final : public ODImageDocumentData {
 public:
  RecordingUndo undo;
  // Points into this object, so the target must outlive each use of the pointer.
  ODUndoManaging* undoManager() override { return &undo; }
};

class View final : public ODTextImageView {
 public:
  // Together these place the top of flipped space at 200 / 2 = 100.
  double height = 200, factor = 2;
  double textImageBoundsHeight() const override { return height; }
  double textDisplayYFactor() const override { return factor; }
};

// What a text tells its observers, in order: the notices and the announced keys.
struct Log {
  std::vector<std::string> events;
  // The callbacks capture this log by address, so it must stay in place and alive for as long as
  // the watched text can still change.
  void watch(ODText& t) {
    t.addChangeObserver([this](const std::string& name, const ODText&) { events.push_back(name); });
    for (const char* key : {"realYPos", "realXPos", "textWidth", "textHeight", "rect", "angle", "visible", "autoFit",
                            "attributedString"})
      t.addObserver(key, [this](const std::string& k, KeyValueChange c) {
        events.push_back((c == KeyValueChange::willChange ? "will " : "did ") + k);
      });
  }
};

// Archives a bare object under the class name of a text with just the keys the caller writes,
// which allows missing or extreme values that ODText's own encoder would not produce.
std::shared_ptr<ODText> decoded(const std::function<void(KeyedArchiver&)>& fields) {
  struct Raw final : ArchivableObject {
    std::function<void(KeyedArchiver&)> fields;
    std::vector<std::string> archiveClassNames() const override { return {"ODText", "NSObject"}; }
    void encodeWithCoder(KeyedArchiver& coder) const override { fields(coder); }
  } raw;
  raw.fields = fields;
  // Has to come before unarchiving, which finds the decoder by class name; repeated calls do
  // nothing.
  ODText::registerArchiveClass();
  return KeyedUnarchiver::unarchiveObjectOfClass<ODText>(KeyedArchiver::archivedDataWithRootObject(raw));
}

TEST(ODText, NewTextHasItsDefaults) {
  auto t = ODText::text();
  EXPECT_TRUE(t->isVisible());
  EXPECT_FALSE(t->isAutoFit());
  EXPECT_EQ(t->angle(), 0);
  EXPECT_EQ(t->anchorPoint(), CGPointMake(0.5, 0.5));
  EXPECT_EQ(t->rect(), CGRectZero);
  EXPECT_FALSE(t->attributedString());
  EXPECT_EQ(ODText::textInset(), CGSizeMake(2, 2));
}

// Decoding starts from zero, reads the angle at single precision, and takes nothing
// that is not finite.
TEST(ODText, DecodingStartsFromZero) {
  auto onlyRect = decoded([](KeyedArchiver& c) {
    c.encodeObject(ArchivedGeometryValue::rectValue(1, 2, 30, 40), "rect");
  });
  ASSERT_TRUE(onlyRect);
  EXPECT_FALSE(onlyRect->isVisible());
  EXPECT_FALSE(onlyRect->isAutoFit());
  // (0, 0) rather than the (0.5, 0.5) of a new text shows that decoding does not go through
  // text().
  EXPECT_EQ(onlyRect->anchorPoint(), CGPointMake(0, 0));
  EXPECT_EQ(onlyRect->rect(), CGRectMake(1, 2, 30, 40));
  EXPECT_FALSE(onlyRect->attributedString());

  auto hostile = decoded([](KeyedArchiver& c) {
    // Infinity fails the finite test, whereas the 1e300 further down is finite but too large for a
    // float; both must end as 0.
    c.encodeDouble(INFINITY, "angle");
    c.encodeObject(ArchivedGeometryValue::pointValue(NAN, 1e300), "anchor");
  });
  ASSERT_TRUE(hostile);
  EXPECT_EQ(hostile->angle(), 0);
  EXPECT_EQ(hostile->anchorPoint().x, 0);
  auto huge = decoded([](KeyedArchiver& c) { c.encodeDouble(1e300, "angle"); });
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->angle(), 0);
}

// A text object written by another keyed-archive writer (Python's plistlib, binary,
// with UIDs): the rectangle, anchor, angle and both runs of its string come through.
TEST(ODText, DecodesAnArchiveWrittenElsewhere) {
  test::TestFolder folder;
  // Each U(n) is an index into the objects list, so inserting or removing an entry shifts the
  // references after it. U(3), for example, is the rectangle value, whose text sits at U(19).
  const std::string script = R"(import plistlib, sys
U = plistlib.UID
cls = lambda *names: {'$classname': names[0], '$classes': list(names) + ['NSObject']}
objects = ['$null',
  {'$class': U(2), 'visible': True, 'rect': U(3), 'angle': 0.5, 'anchor': U(4), 'attributedString': U(5)},
  cls('ODText'), {'$class': U(6), 'NS.special': 3, 'NS.rectval': U(19)},
  {'$class': U(6), 'NS.special': 1, 'NS.pointval': U(20)},
  {'$class': U(7), 'NSString': U(8), 'NSAttributes': U(9), 'NSAttributeInfo': U(10)},
  cls('NSValue'), cls('NSMutableAttributedString', 'NSAttributedString'), 'Ordalith',
  {'$class': U(11), 'NS.objects': [U(12), U(13)]}, bytes([3, 0, 5, 1]), cls('NSArray'),
  {'$class': U(14), 'NS.keys': [U(15)], 'NS.objects': [U(16)]}, {'$class': U(14), 'NS.keys': [], 'NS.objects': []},
  cls('NSDictionary'), 'NSFont', {'$class': U(17), 'NSName': U(18), 'NSSize': 48.0}, cls('NSFont'),
  'DejaVu Sans-Bold', '{{10, 20}, {100, 30}}', '{0.5, 0.5}']
with open(sys.argv[1], 'wb') as f:
  plistlib.dump({'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': U(1)}, '$objects': objects},
                f, fmt=plistlib.FMT_BINARY)
)";
  // Needs a Python interpreter to run; the quotes keep a folder path with spaces as one argument.
  ASSERT_TRUE(test::runPython(folder.path, script, "'" + folder.path + "/text.plist'"));
  ODText::registerArchiveClass();
  auto t = KeyedUnarchiver::unarchiveObjectOfClass<ODText>(test::readFileBytes(folder.path + "/text.plist"));
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->isVisible());
  EXPECT_EQ(t->rect(), CGRectMake(10, 20, 100, 30));
  EXPECT_EQ(t->anchorPoint(), CGPointMake(0.5, 0.5));
  EXPECT_EQ(t->angle(), 0.5);
  ASSERT_TRUE(t->attributedString());
  const AttributedString& s = *t->attributedString();
  EXPECT_EQ(s.string, "Ordalith");
  ASSERT_EQ(s.runs.size(), 2u);
  EXPECT_EQ(s.runs[0].length, 3u);
  ASSERT_TRUE(s.runs[0].attributes && s.runs[0].attributes->font);
  // The archived name "DejaVu Sans-Bold" is split into a family and a bold trait.
  EXPECT_EQ(s.runs[0].attributes->font->family, "DejaVu Sans");
  EXPECT_EQ(s.runs[0].attributes->font->traits, kODFontBoldTrait);
  EXPECT_EQ(s.runs[0].attributes->font->pointSize, 48);
  // The second run refers to an empty dictionary, which is expected to come back as no attributes
  // at all.
  EXPECT_FALSE(s.runs[1].attributes);
}

TEST(ODText, ArchiveKeepsKeysInOrderAndAngleAtSinglePrecision) {
  auto t = ODText::text();
  // 1.1 has no exact float, so the value read back differs from the one set here and shows the
  // rounding.
  t->setAngle(1.1);
  t->setAutoFit(true);
  t->setRect(CGRectMake(10.5, 20.25, 100, 30));
  t->setAttributedString(std::make_shared<AttributedString>("Ordalith"));
  ODText::registerArchiveClass();
  const auto bytes = KeyedArchiver::archivedDataWithRootObject(*t);
  auto back = KeyedUnarchiver::unarchiveObjectOfClass<ODText>(bytes);
  ASSERT_TRUE(back);
  // The float nearest to 1.1, written out in full so that the comparison can be exact.
  EXPECT_EQ(back->angle(), 1.10000002384185791015625);
  EXPECT_TRUE(back->isAutoFit());
  EXPECT_TRUE(back->isVisible());
  EXPECT_EQ(back->anchorPoint(), CGPointMake(0.5, 0.5));
  EXPECT_EQ(back->rect(), CGRectMake(10.5, 20.25, 100, 30));
  ASSERT_TRUE(back->attributedString());
  EXPECT_EQ(back->attributedString()->string, "Ordalith");
}

// A change tells will, registers its inverse, announces the keys, stores and tells
// did; the same value again does nothing at all.
TEST(ODText, ChangeProtocolAndUndo) {
  // The text holds its target weakly, so this pointer must stay in scope or no undo steps would be
  // recorded.
  auto target = std::make_shared<UndoTarget>();
  auto t = ODText::text();
  t->setUndoManagerInterface(target);
  Log log;
  log.watch(*t);
  t->setRect(CGRectMake(1, 2, 3, 4));
  // All five "will" keys come before the first "did" key, and the two notices enclose them.
  EXPECT_EQ(log.events, (std::vector<std::string>{"ODTextWillChangeNotification", "will realYPos", "will realXPos",
                                                  "will textWidth", "will textHeight", "will rect", "did realYPos",
                                                  "did realXPos", "did textWidth", "did textHeight", "did rect",
                                                  "ODTextDidChangeNotification"}));
  EXPECT_EQ(target->undo.actions.size(), 1u);

  log.events.clear();
  auto string = std::make_shared<AttributedString>("x");
  t->setAttributedString(string);
  t->setAngle(0.5);
  t->setVisible(false);
  t->setAutoFit(true);
  // One step from the rectangle plus one from each of the four setters above.
  EXPECT_EQ(target->undo.actions.size(), 5u);
  const std::size_t events = log.events.size();
  t->setRect(CGRectMake(1, 2, 3, 4));
  t->setAttributedString(string);
  t->setAngle(0.5);
  t->setVisible(false);
  t->setAutoFit(true);
  // 3 is already the width of the rectangle, so the setter returns before its first notice.
  t->setTextWidth(3);
  EXPECT_EQ(log.events.size(), events) << "the same values again post nothing";
  EXPECT_EQ(target->undo.actions.size(), 5u) << "and register no undo step";

  // Running the five inverses brings back the values of a new text, which the checks below
  // compare.
  target->undo.undoAll();
  EXPECT_EQ(t->rect(), CGRectZero);
  EXPECT_EQ(t->angle(), 0);
  EXPECT_TRUE(t->isVisible());
  EXPECT_FALSE(t->isAutoFit());
  EXPECT_FALSE(t->attributedString());

  // With no undo target the notices still go out.
  auto loose = ODText::text();
  Log looseLog;
  looseLog.watch(*loose);
  loose->setVisible(false);
  EXPECT_EQ(looseLog.events.front(), "ODTextWillChangeNotification");
  EXPECT_EQ(looseLog.events.back(), "ODTextDidChangeNotification");
}

TEST(ODText, ProportionalWidthAndHeight) {
  struct Case {
    CGRect rect;
    bool width;  // set the width, else the height
    double value;
    CGSize expected;
  };
  // The first two cases keep the 2:1 ratio from either side: doubling the width or the height of
  // 100 x 50 gives 200 x 100. The last two start with a zero side, where no ratio exists, so only
  // the requested side changes.
  const Case cases[] = {
      {CGRectMake(0, 0, 100, 50), true, 200, {200, 100}},
      {CGRectMake(0, 0, 100, 50), false, 100, {200, 100}},
      {CGRectMake(0, 0, 0, 50), true, 200, {200, 50}},
      {CGRectMake(0, 0, 100, 0), false, 30, {100, 30}},
  };
  bool locked = true;
  // The lambda refers to a local variable, so the query must be cleared before this test returns.
  ODText::setProportionalConstraintQuery([&] { return locked; });
  for (const Case& c : cases) {
    auto target = std::make_shared<UndoTarget>();
    auto t = ODText::text();
    t->setRect(c.rect);
    // Attached only after the starting rectangle is set, so the history holds just the steps of
    // the resize.
    t->setUndoManagerInterface(target);
    if (c.width) t->setTextWidth(c.value);
    else t->setTextHeight(c.value);
    EXPECT_EQ(t->rect().size, c.expected) << c.value;
    // A proportional width change records two steps, one from the nested height setter; both lead
    // back to the same rectangle, so the second one run changes nothing.
    target->undo.undoAll();
    EXPECT_EQ(t->rect(), c.rect) << "one undo restores the old rectangle";
  }
  locked = false;
  auto t = ODText::text();
  t->setRect(CGRectMake(0, 0, 100, 50));
  t->setTextWidth(200);
  // With the constraint off the height stays at 50.
  EXPECT_EQ(t->rect().size, CGSizeMake(200, 50));
  ODText::setProportionalConstraintQuery(nullptr);
}

TEST(ODText, SpacesAndPositions) {
  auto t = ODText::text();
  t->setRect(CGRectMake(10.5, 20.2, 100, 30));
  // The inset leaves y from 22.2 to 48.2, which grows to 22 and 49, hence the height of 27.
  EXPECT_EQ(t->rectWithoutMargins(), CGRectMake(12, 22, 97, 27));
  t->setRect(CGRectMake(0, 0, 4, 10));
  // A width of 4 is used up by the two insets of 2.
  EXPECT_EQ(t->rectWithoutMargins(), CGRectZero);

  auto view = std::make_shared<View>();  // H / f = 100
  t->setImageView(view);
  t->setRect(CGRectMake(10, 20, 40, 30));
  EXPECT_DOUBLE_EQ(t->realXPos(), 10);
  // The upper edge lies at 20 + 30 = 50 in image space, measured down from the top at 100.
  EXPECT_DOUBLE_EQ(t->realYPos(), 100 - 50);
  t->setRealXPos(15);
  t->setRealYPos(40);
  // x moves by 15 - 10 = 5; y moves up by 10, because the flipped position went from 50 to 40.
  EXPECT_EQ(t->rect(), CGRectMake(15, 30, 40, 30));

  // A quarter turn about the centre (35, 45): the upper-left corner (15, 60) goes to
  // (20, 25), flipped (20, 75).
  t->setAngle(M_PI / 2);
  EXPECT_NEAR(t->realXPos(), 20, 1e-9);
  EXPECT_NEAR(t->realYPos(), 75, 1e-9);
  // Converting out of text space and back must return the same point at a non-zero angle.
  const CGPoint p = t->convertPointToTextSpace(t->convertPointFromTextSpace(CGPointMake(3, 4)));
  EXPECT_NEAR(p.x, 3, 1e-9);
  EXPECT_NEAR(p.y, 4, 1e-9);
  const CGRect f = t->frame();
  // The quarter turn swaps the sides of the 40 x 30 rectangle.
  EXPECT_NEAR(f.size.width, 30, 1e-9);
  EXPECT_NEAR(f.size.height, 40, 1e-9);

  // Without a view the flipped space starts at the rectangle's own top edge.
  t->setImageView({});
  // With no rotation the upper-left corner lies on the top edge itself, so its flipped y is 0.
  t->setAngle(0);
  EXPECT_DOUBLE_EQ(t->realYPos(), 0);
}

}  // namespace
}  // namespace od
