#include "Platform/Foundation/NestingScan.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "tests/SanitizerBuild.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string repeated(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string nestedXML(std::size_t n, const std::string& open = "<a>", const std::string& close = "</a>") {
  return repeated(open, n) + repeated(close, n);
}

NestingVerdict scanXML(const std::string& text, NestingBounds bounds = {4, 100}) {
  return scanXMLNesting(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), bounds);
}

// The XML walk counts only what opens a level: comments, sections, declarations and
// quoted '>' or '/>' step over; markup cut off, a close without an open and an entity
// subset are refused, since a parser could not be judged by them.
TEST(NestingScan, XMLLevelsAreCountedOnlyWhereElementsOpen) {
  const struct {
    const char* what;
    std::string text;
    NestingVerdict verdict;
  } cases[] = {
      {"four levels", nestedXML(4), NestingVerdict::fits},
      {"five levels", nestedXML(5), NestingVerdict::tooDeep},
      {"empty elements open no level", "<a><b><c>" + repeated("<d/>", 50) + "</c></b></a>", NestingVerdict::fits},
      {"an empty fifth level is a level", nestedXML(4, "<a>", "</a>").insert(12, "<e/>"), NestingVerdict::tooDeep},
      {"markup inside comments, sections and instructions",
       "<?xml version=\"1.0\"?><!-- <a><a><a><a><a> --><r><![CDATA[<a><a><a><a><a>]]><?pi <a><a><a>?></r>",
       NestingVerdict::fits},
      {"quoted '>' and '/>'", "<a t=\"/>\" u='>'><b v=\"<c>\"><c><d></d></c></b></a>", NestingVerdict::fits},
      {"a document type without a subset", "<!DOCTYPE plist PUBLIC \"-//A//B\" \"x.dtd\"><a></a>",
       NestingVerdict::fits},
      {"entity definitions", "<!DOCTYPE a [<!ENTITY e \"<a><a>\">]><a>&e;</a>", NestingVerdict::damaged},
      {"a tag cut off", "<a><b attr=\"", NestingVerdict::damaged},
      {"a comment cut off", "<a><!-- <b>", NestingVerdict::damaged},
      {"a close before any open", "</a><a>", NestingVerdict::damaged},
      {"unclosed elements within the bound", "<a><b><c>", NestingVerdict::fits},
      {"101 elements", "<r>" + repeated("<e/>", 100) + "</r>", NestingVerdict::tooMany},
  };
  for (const auto& c : cases) EXPECT_EQ(scanXML(c.text), c.verdict) << c.what;
}

// UTF-16 and UTF-32 text (XMP may come so) is walked by its units, with or without a
// byte-order mark; a byte walk would see every close as an open.
TEST(NestingScan, WideTextIsWalkedByItsUnits) {
  auto widen = [](const std::string& s, int width, bool big, bool mark) {
    Bytes out;
    auto unit = [&](std::uint32_t c) {
      for (int k = 0; k < width; ++k) {
        const int shift = big ? 8 * (width - 1 - k) : 8 * k;
        out.push_back(std::uint8_t(c >> shift));
      }
    };
    if (mark) unit(0xFEFF);
    for (unsigned char c : s) unit(c);
    return out;
  };
  for (int width : {2, 4})
    for (bool big : {false, true})
      for (bool mark : {false, true}) {
        const Bytes fits = widen(nestedXML(4), width, big, mark), deep = widen(nestedXML(5), width, big, mark);
        EXPECT_EQ(scanXMLNesting(fits.data(), fits.size(), {4, 100}), NestingVerdict::fits) << width << big << mark;
        EXPECT_EQ(scanXMLNesting(deep.data(), deep.size(), {4, 100}), NestingVerdict::tooDeep) << width << big << mark;
      }
}

// A binary list of the given objects (one-byte references, two-byte offsets).
Bytes binaryList(const std::vector<Bytes>& objects, std::uint64_t top = 0) {
  Bytes out = bytesOf("bplist00");
  std::vector<std::size_t> offsets;
  for (const Bytes& o : objects) {
    offsets.push_back(out.size());
    out.insert(out.end(), o.begin(), o.end());
  }
  const std::size_t table = out.size();
  for (std::size_t at : offsets) out.insert(out.end(), {std::uint8_t(at >> 8), std::uint8_t(at)});
  Bytes trailer(32, 0);
  trailer[6] = 2, trailer[7] = 1;
  auto put64 = [&](std::size_t at, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) trailer[at + std::size_t(k)] = std::uint8_t(v >> (56 - 8 * k));
  };
  put64(8, objects.size()), put64(16, top), put64(24, table);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

// Arrays 0 ... n-1, each holding the next; object n is a boolean.
std::vector<Bytes> chain(std::size_t n) {
  std::vector<Bytes> objects;
  for (std::size_t i = 0; i < n; ++i) objects.push_back({0xA1, std::uint8_t(i + 1)});
  objects.push_back({0x09});
  return objects;
}

// A binary list is followed through its references: depth, cycles through any path,
// shared objects counted at every place (their copies are what a parser builds), and
// counts or references that point outside the list.
TEST(NestingScan, BinaryListsAreFollowedThroughTheirReferences) {
  std::vector<Bytes> shared;  // each of three arrays holds the next ten times: 1,111 places
  for (std::uint8_t i = 0; i < 3; ++i) {
    shared.push_back(Bytes{0xAA});
    shared.back().insert(shared.back().end(), 10, std::uint8_t(i + 1));
  }
  shared.push_back({0x09});
  std::vector<Bytes> loop = chain(3);
  loop[2] = {0xA1, 0x00};  // the third array holds the first
  const struct {
    const char* what;
    Bytes list;
    NestingVerdict verdict;
  } cases[] = {
      {"four levels", binaryList(chain(4)), NestingVerdict::fits},
      {"five levels", binaryList(chain(5)), NestingVerdict::tooDeep},
      {"an array holding itself", binaryList({{0xA2, 0x01, 0x00}, {0x09}}), NestingVerdict::cycle},
      {"a loop through three arrays", binaryList(loop), NestingVerdict::cycle},
      {"a dictionary whose value is itself", binaryList({{0xD1, 0x01, 0x00}, {0x51, 'k'}}), NestingVerdict::cycle},
      {"a shared object counted at each place", binaryList(shared), NestingVerdict::tooMany},
      {"a reference past the objects", binaryList({{0xA1, 0x07}}), NestingVerdict::damaged},
      {"a count of 2^31", binaryList({{0xAF, 0x12, 0x80, 0x00, 0x00, 0x00, 0x00}}), NestingVerdict::damaged},
      {"a top object past the objects", binaryList(chain(1), 9), NestingVerdict::damaged},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scanBinaryPropertyListNesting(c.list.data(), c.list.size(), {4, 1000}), c.verdict) << c.what;
}

// The property-list reader refuses beyond the bounds and says why, in both forms, and
// reads a list at the bound itself; a million levels end at once.
TEST(NestingScan, PropertyListsBeyondTheBoundsAreRefusedWithTheReason) {
  const std::size_t bound = std::size_t(kPropertyListNestingBounds.depth);
  auto xml = [](std::size_t n) {
    return bytesOf("<?xml version=\"1.0\"?><plist version=\"1.0\">" + nestedXML(n, "<array>", "</array>") + "</plist>");
  };
  auto binary = [](std::size_t n) {  // two-byte references
    Bytes out = bytesOf("bplist00");
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i <= n; ++i) {
      offsets.push_back(out.size());
      if (i < n) out.insert(out.end(), {0xA1, std::uint8_t((i + 1) >> 8), std::uint8_t(i + 1)});
      else out.push_back(0x09);
    }
    const std::size_t table = out.size();
    for (std::size_t at : offsets)
      out.insert(out.end(), {std::uint8_t(at >> 24), std::uint8_t(at >> 16), std::uint8_t(at >> 8), std::uint8_t(at)});
    Bytes trailer(32, 0);
    trailer[6] = 4, trailer[7] = 2;
    for (int k = 0; k < 8; ++k) {
      trailer[8 + std::size_t(k)] = std::uint8_t(std::uint64_t(n + 1) >> (56 - 8 * k));
      trailer[24 + std::size_t(k)] = std::uint8_t(std::uint64_t(table) >> (56 - 8 * k));
    }
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
  };
  for (const Bytes& fits : {xml(bound), binary(bound)}) EXPECT_TRUE(propertyListFromData(fits).has_value());
  // The XML bound counts elements: the <plist> around the values and the leaves'
  // elements take two levels more than the values.
  for (const Bytes& deep : {xml(bound + 2), binary(bound + 1), xml(1000000), binary(60000)}) {
    std::string problem;
    EXPECT_FALSE(propertyListFromData(deep.data(), deep.size(), &problem).has_value()) << deep.size();
    EXPECT_EQ(problem, "nests too deeply") << deep.size();
  }
  const Bytes self = binaryList({{0xA1, 0x00}});
  std::string problem;
  EXPECT_FALSE(propertyListFromData(self.data(), self.size(), &problem).has_value());
  EXPECT_EQ(problem, "contains itself");
}

// Containers that each hold the next one twice: a few hundred bytes whose places, walked
// and copied, number 2^n. Such a list is refused quickly with its reason, while leaves
// shared by many containers (as writers share equal strings) still read.
TEST(NestingScan, ListsWhoseSharedContainersMultiplyAreRefusedQuickly) {
  auto diamond = [](std::size_t n) {
    std::vector<Bytes> objects;
    for (std::size_t i = 0; i < n; ++i) objects.push_back({0xA2, std::uint8_t(i + 1), std::uint8_t(i + 1)});
    objects.push_back({0x09});
    return binaryList(objects);
  };
  // Eighteen levels make 2^19 places, under the million objects allowed: the bound on
  // places per byte refuses them, not the count.
  for (std::size_t n : {18u, 30u, 60u}) {
    const Bytes list = diamond(n);
    const auto start = std::chrono::steady_clock::now();
    std::string problem;
    EXPECT_FALSE(propertyListFromData(list.data(), list.size(), &problem).has_value()) << n;
    EXPECT_EQ(problem, "repeats its shared objects too often") << n;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << n;
  }
  // Twenty dictionaries under one array, each with the same key and value objects.
  std::vector<Bytes> dictionaries{Bytes{0xAF, 0x10, 20}};
  for (std::uint8_t i = 0; i < 20; ++i) dictionaries[0].push_back(std::uint8_t(i + 1));
  for (int i = 0; i < 20; ++i) dictionaries.push_back({0xD1, 21, 22});
  dictionaries.push_back({0x51, 'k'});
  dictionaries.push_back({0x51, 'v'});
  const Bytes sharedLeaves = binaryList(dictionaries);
  const std::optional<PropertyValue> value = propertyListFromData(sharedLeaves);
  ASSERT_TRUE(value.has_value());
  ASSERT_NE(value->asArray(), nullptr);
  EXPECT_EQ(value->asArray()->size(), 20u);
}

#if OD_TESTS_UNDER_SANITIZER
constexpr std::size_t kSmallStack = std::size_t(4) << 20;  // the sanitizer's frames are several times larger
#else
constexpr std::size_t kSmallStack = std::size_t(1) << 20;
#endif

// The deepest list the bound lets through parses on a thread of a small stack: worker
// threads (the pool's, the browser's readers, with glibc's default of 8 MiB or the
// process's stack limit) have many times this room.
TEST(NestingScan, TheDeepestListReadsOnASmallStack) {
  const std::size_t bound = std::size_t(kPropertyListNestingBounds.depth);
  std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\">" +
                     nestedXML(bound - 1, "<array>", "</array>").insert((bound - 1) * 7, "<array><string>x</string></array>") +
                     "</plist>";
  const Bytes list = bytesOf(text);
  struct Work {
    const Bytes* list;
    bool read = false;
  } work{&list};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kSmallStack);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  auto* w = static_cast<Work*>(argument);
                  w->read = propertyListFromData(*w->list).has_value();
                  return nullptr;
                },
                &work),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(work.read);
}

}  // namespace
}  // namespace od
