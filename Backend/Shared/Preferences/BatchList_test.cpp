// The batch function objects, their attributes resolved through the catalogue lookup,
// and the keyed-archive form of batch lists, walked by an independent property-list
// reader (Python's plistlib).
#include "Backend/Shared/Preferences/BatchList.h"

#include <cstring>
#include <map>

#include <gtest/gtest.h>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

/// A catalogue of three functions: 1 "Scale" and 86 "Blur" (both with controllers), and
/// 7 with a controller whose description repeats the "width" entry.
class FakeLookup : public ODBatchAttributeLookup {
 public:
  std::map<std::int32_t, std::pair<std::string, std::string>> entries{
      {1, {"Scale", "ODScaleBatchController"}},
      {7, {"Seven", "ODSevenBatchController"}},
      {86, {"Blur", "ODCIFilterBatchController"}}};
  std::optional<std::string> nameForAction(std::int32_t action) const override {
    auto it = entries.find(action);
    return it == entries.end() ? std::nullopt : std::optional(it->second.first);
  }
  std::optional<std::string> controllerForAction(std::int32_t action) const override {
    auto it = entries.find(action);
    return it == entries.end() ? std::nullopt : std::optional(it->second.second);
  }
  std::optional<ODBatchDescription> descriptionForProperties(std::int32_t action,
                                                             const ODOrderedDictionary& p) const override {
    if (action != 7) return std::nullopt;
    const PropertyValue* width = p.objectForKey("width");
    return "width " + (width ? width->description() : std::string("-"));
  }
};

class BatchFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    lookup_ = std::make_shared<FakeLookup>();
    setBatchAttributeLookup(lookup_);
  }
  void TearDown() override { setBatchAttributeLookup(nullptr); }
  std::shared_ptr<FakeLookup> lookup_;
};

std::shared_ptr<ODOldFashionedBatch> recordBatch(SInt16 action, bool active) {
  auto batch = ODOldFashionedBatch::create();
  T_AktionenRecS record{};
  record.version = 1;
  record.action = action;
  record.active = active ? 1 : 0;
  batch->setActionData(&record);
  return batch;
}

TEST_F(BatchFunctions, AttributesResolveThroughTheCatalogueOnlyWhereTheDictionaryLacksThem) {
  // A function made without a name has an empty dictionary and answers the fallbacks.
  auto empty = ODBatch::componentWithName(std::nullopt);
  EXPECT_EQ(empty->storedProperties().count(), 0u);
  EXPECT_EQ(empty->action(), 0);
  EXPECT_FALSE(empty->active());
  EXPECT_TRUE(empty->isLeaf());
  EXPECT_EQ(empty->actionData(), nullptr);

  struct Case {
    std::int32_t action;
    std::optional<std::string> name, controller, description;
  };
  for (const Case& c : {Case{1, "Scale", "ODScaleBatchController", std::nullopt},
                        // an image filter's name is never looked up: the catalogue would name another filter
                        Case{86, std::nullopt, "ODCIFilterBatchController", std::nullopt},
                        Case{7, "Seven", "ODSevenBatchController", "width 12"},
                        Case{55, std::nullopt, std::nullopt, std::nullopt}}) {
    ODBatch batch;
    batch.setAction(c.action);
    batch.setProperties([] {
      ODOrderedDictionary d;
      d.setObject(PropertyValue(12), "width");
      return d;
    }());
    batch.setAction(c.action);
    EXPECT_EQ(batch.name(), c.name) << c.action;
    EXPECT_EQ(batch.controller(), c.controller) << c.action;
    EXPECT_EQ(batch.batchDescription(), c.description) << c.action;
    // properties completes the two entries in the object itself, once; what does not
    // resolve stays absent.
    const auto p = batch.properties();
    EXPECT_EQ(p->objectForKey("name") != nullptr, c.name.has_value()) << c.action;
    EXPECT_EQ(p->objectForKey("controller") != nullptr, c.controller.has_value()) << c.action;
    EXPECT_EQ(*p, batch.storedProperties()) << c.action;
    lookup_->entries[c.action] = {"Renamed", "ODOtherController"};
    EXPECT_EQ(batch.controller(), c.controller ? c.controller : std::optional<std::string>("ODOtherController"));
    lookup_->entries.erase(c.action);
  }

  // Stored entries win, and none removes them.
  lookup_ = std::make_shared<FakeLookup>();
  setBatchAttributeLookup(lookup_);
  ODBatch named;
  named.setAction(1);
  named.setName("Mine");
  named.setController("ODMineController");
  named.setBatchDescription("described");
  EXPECT_EQ(named.name(), "Mine");
  EXPECT_EQ(named.controller(), "ODMineController");
  EXPECT_EQ(named.batchDescription(), "described");
  named.setName(std::nullopt);
  named.setBatchDescription(std::nullopt);
  EXPECT_EQ(named.name(), "Scale");
  EXPECT_EQ(named.storedProperties().objectForKey("batchDescription"), nullptr);

  // Without the catalogue (a program without the batch-functions library) nothing resolves.
  setBatchAttributeLookup(nullptr);
  ODBatch plain;
  plain.setAction(1);
  EXPECT_EQ(plain.name(), std::nullopt);
  EXPECT_EQ(plain.properties()->count(), 1u);
}

TEST_F(BatchFunctions, TheRecordAndTheDictionaryAgreeOnActionAndActive) {
  auto batch = recordBatch(7, false);
  EXPECT_EQ(batch->action(), 7);
  EXPECT_FALSE(batch->active());
  const PropertyValue* active = batch->storedProperties().objectForKey("active");
  ASSERT_NE(active, nullptr);
  EXPECT_NE(active->asBool(), nullptr);

  batch->setActive(true);
  EXPECT_EQ(batch->actionData()->active, 1);
  batch->setActive(false);
  EXPECT_EQ(batch->actionData()->active, 0);
  EXPECT_EQ(*batch->storedProperties().objectForKey("active"), PropertyValue(false));

  // setActive makes the record zero-filled when there was none.
  auto fresh = ODOldFashionedBatch::create();
  EXPECT_EQ(fresh->actionData(), nullptr);
  fresh->setActive(true);
  ASSERT_NE(fresh->actionData(), nullptr);
  EXPECT_EQ(fresh->actionData()->action, 0);
  EXPECT_EQ(fresh->actionData()->active, 1);

  // Setting the object's own dictionary changes nothing; adding replaces equal keys.
  ODOrderedDictionary more;
  more.setObject(PropertyValue(3), "action");
  more.setObject(PropertyValue("x"), "extra");
  batch->addPropertiesFromDictionary(more);
  batch->setProperties(batch->storedProperties());
  EXPECT_EQ(batch->action(), 3);
  EXPECT_EQ(*batch->storedProperties().objectForKey("extra"), PropertyValue("x"));
}

TEST_F(BatchFunctions, CategoriesSortByPlainComparisonAndArchiveTheirChildren) {
  auto category = ODBatchCategory::componentWithName("Tools");
  EXPECT_TRUE(category->children().empty());
  EXPECT_FALSE(category->isLeaf());
  category->addChildren({ODBatch::componentWithName("b"), ODBatch::componentWithName("B")});
  category->addChild(ODBatch::componentWithName("A"));
  category->sortChildren();
  std::vector<std::string> names;
  for (const auto& child : category->children()) names.push_back(child->name().value_or("?"));
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "b"}));

  const auto data = KeyedArchiver::archivedDataWithRootObject(*category);
  auto back = KeyedUnarchiver::unarchiveObjectOfClass<ODBatchCategory>(data);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->name(), "Tools");
  ASSERT_EQ(back->children().size(), 3u);
  EXPECT_EQ(back->children()[2]->name(), "b");
  EXPECT_TRUE(back->children()[2]->isLeaf());

  // A category without name or children stores neither.
  auto bare = KeyedUnarchiver::unarchiveObjectOfClass<ODBatchCategory>(
      KeyedArchiver::archivedDataWithRootObject(ODBatchCategory()));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->name(), std::nullopt);
}

TEST_F(BatchFunctions, AnArchivedFunctionKeepsWhatResolvedWhenItWasWritten) {
  ODBatch batch;
  batch.setAction(1);
  const auto data = KeyedArchiver::archivedDataWithRootObject(batch);
  lookup_->entries.clear();
  auto back = KeyedUnarchiver::unarchiveObjectOfClass<ODBatch>(data);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->name(), "Scale");
  EXPECT_EQ(back->controller(), "ODScaleBatchController");
}

// The archive of a list of two functions, one with a record and one untouched, read by
// Python's plistlib: the root is an array, the class chain is the one other programs
// know, "properties" comes before "actionData", and the record's fields sit where the
// engine expects them.
constexpr const char* kWalkArchive = R"(
import plistlib, sys
a = plistlib.load(open(sys.argv[1], 'rb'))
assert a['$archiver'] == 'NSKeyedArchiver', a['$archiver']
o = a['$objects']
root = o[a['$top']['root'].data]
assert o[root['$class'].data]['$classname'] in ('NSArray', 'NSMutableArray')
items = [o[u.data] for u in root['NS.objects']]
assert len(items) == 2
for item in items:
    chain = o[item['$class'].data]['$classes']
    assert chain == ['ODOldFashionedBatch', 'ODBatch', 'ODBatchComponent', 'NSObject'], chain
first, second = items
keys = [k for k in first if k != '$class']
assert keys == ['properties', 'actionData'], keys
record = first['actionData']
assert len(record) == 2312
assert record[0:2] == b'\x01\x00'
assert int.from_bytes(record[2:4], 'little', signed=True) == 7
assert int.from_bytes(record[2300:2304], 'little', signed=True) == 1
assert record[2304:2312] == bytes(8)
assert 'actionData' not in second
props = o[first['properties'].data]
names = [o[k.data] for k in props['NS.keys']]
assert 'action' in names and 'active' in names, names
)";

TEST_F(BatchFunctions, TheStoredListReadsInAnIndependentPropertyListReader) {
  OD_REQUIRE_INSTALLED(test::haveTool("python3"), "Debian's python3");
  auto first = recordBatch(7, true);
  T_AktionenRecS linked = *first->actionData();
  linked.next = 0;
  first->setActionData(&linked);
  auto untouched = ODOldFashionedBatch::create();
  untouched->setAction(55);
  untouched->ODBatch::setActive(true);
  const auto data = archiveBatchList({first, untouched});
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("list.plist"), data));
  EXPECT_TRUE(test::runPython(folder.path(), kWalkArchive, folder.file("list.plist")))
      << test::captureCommand("cat " + folder.file("python.log"));

  // Save, load, save: the same bytes.
  const auto loaded = unarchiveBatchList(data);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[1]->actionData(), nullptr);
  EXPECT_EQ(loaded[1]->action(), 55);
  EXPECT_EQ(archiveBatchList(loaded), data);
}

// A list as another program writes it, made with plistlib: a description kept as an
// attributed string (with a font among its attributes), an entry whose record is one
// byte short, and entries with a record but no "action" or "active" in the dictionary.
constexpr const char* kForeignArchive = R"(
import plistlib, sys
U = plistlib.UID
def rec(action, active, size=2312):
    b = bytearray(size)
    b[0:2] = (1).to_bytes(2, 'little')
    b[2:4] = action.to_bytes(2, 'little')
    if size >= 2304: b[2300:2304] = active.to_bytes(4, 'little')
    if size >= 2312: b[2304:2312] = b'\xee' * 8
    return bytes(b)
o = ['$null']
def add(x):
    o.append(x); return U(len(o) - 1)
batchClass = add({'$classname': 'ODOldFashionedBatch', '$classes': ['ODOldFashionedBatch', 'ODBatch', 'ODBatchComponent', 'NSObject']})
dictClass = add({'$classname': 'NSMutableDictionary', '$classes': ['NSMutableDictionary', 'NSDictionary', 'NSObject']})
attrClass = add({'$classname': 'NSAttributedString', '$classes': ['NSAttributedString', 'NSObject']})
fontClass = add({'$classname': 'NSFont', '$classes': ['NSFont', 'NSObject']})
arrayClass = add({'$classname': 'NSArray', '$classes': ['NSArray', 'NSObject']})
def props(pairs):
    keys = [add(k) for k, _ in pairs]
    vals = [v if isinstance(v, U) else add(v) for _, v in pairs]
    return add({'$class': dictClass, 'NS.keys': keys, 'NS.objects': vals})
font = add({'$class': fontClass, 'NSName': add('Helvetica'), 'NSSize': 11.0})
attrs = add({'$class': dictClass, 'NS.keys': [add('NSFont')], 'NS.objects': [font]})
desc = add({'$class': attrClass, 'NSString': add('{size>500}  '), 'NSAttributes': attrs})
items = [
    add({'$class': batchClass, 'properties': props([('action', 1), ('active', True), ('batchDescription', desc)]), 'actionData': rec(1, 1)}),
    add({'$class': batchClass, 'properties': props([('action', 2), ('active', True)]), 'actionData': rec(2, 1, 2311)}),
    add({'$class': batchClass, 'properties': props([('width', 5)]), 'actionData': rec(9, 0)}),
]
root = add({'$class': arrayClass, 'NS.objects': items})
plistlib.dump({'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': root}, '$objects': o},
              open(sys.argv[1], 'wb'), fmt=plistlib.FMT_BINARY)
)";

TEST_F(BatchFunctions, AForeignListLoadsEveryEntryThatYieldsAFunction) {
  OD_REQUIRE_INSTALLED(test::haveTool("python3"), "Debian's python3");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kForeignArchive, folder.file("list.plist")))
      << test::captureCommand("cat " + folder.file("python.log"));
  const auto loaded = unarchiveBatchArray(test::readFileBytes(folder.file("list.plist")));
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(loaded->size(), 2u);  // the 2,311-byte entry yields nothing
  EXPECT_EQ((*loaded)[0]->action(), 1);
  EXPECT_EQ((*loaded)[0]->batchDescription(), "{size>500}  ");  // its text only
  EXPECT_EQ((*loaded)[0]->actionData()->next, 0u);
  // The dictionary lacked action and active: the loader took them from the record.
  EXPECT_EQ((*loaded)[1]->action(), 9);
  EXPECT_FALSE((*loaded)[1]->active());
  EXPECT_EQ(*(*loaded)[1]->storedProperties().objectForKey("width"), PropertyValue(5));

  // What we write back is text, and reads back the same.
  const auto saved = archiveBatchList(*loaded);
  EXPECT_EQ(archiveBatchList(unarchiveBatchList(saved)), saved);
}

TEST_F(BatchFunctions, ARecordOfAnotherLengthYieldsNoFunction) {
  for (std::size_t size : {std::size_t(0), std::size_t(2311), std::size_t(2313)}) {
    // A list of one function whose record is replaced by bytes of the given length.
    struct Odd : ArchivableObject {
      std::size_t size;
      std::vector<std::string> archiveClassNames() const override {
        return {"ODOldFashionedBatch", "ODBatch", "ODBatchComponent", "NSObject"};
      }
      void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeBytes(std::vector<std::uint8_t>(size, 0), "actionData");
      }
    };
    auto odd = std::make_shared<Odd>();
    odd->size = size;
    ArchivedArray array;
    array.objects = {odd, recordBatch(3, true)};
    const auto loaded = unarchiveBatchList(KeyedArchiver::archivedDataWithRootObject(array));
    ASSERT_EQ(loaded.size(), 1u) << size;
    EXPECT_EQ(loaded[0]->action(), 3) << size;
  }
}

}  // namespace
}  // namespace od
