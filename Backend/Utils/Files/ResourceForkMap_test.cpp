/*
 * Checks resource forks, alias files, symbolic links and read-only file mappings against bytes and
 * files made on the spot. buildFork lays a fork out by hand, so the parser is tested on bytes that
 * do not come from buildResourceFork, whose output is then parsed back separately. parse hands
 * such bytes to the parser, and handleText turns a looked-up Handle into text and frees it. Tests
 * that need files make their own TestFolder, write a fork through the raw fork calls, close it,
 * and only then open it by the function under test. A map or open file is disposed before its
 * pointer is used again, because the pointer is its only owner.
 */
#include "Backend/Utils/Files/ResourceForkMap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <vector>

#include "Backend/Utils/Files/FileMapping.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

using test::TestFolder;

// The ID is unsigned here so that a test can give the stored bits directly: 0xFFFF goes into the
// fork as is and must come back as -1.
struct Res {
  OSType type;
  UInt16 id;
  std::string data;
};

// Big-endian, as resource forks and alias records store their numbers: 0x1234 becomes 12 34. Bits
// above the low 16 are dropped, and the vector must already reach past at + 1, since nothing grows
// here.
void put16(std::vector<UInt8>& b, std::size_t at, UInt32 v) {
  b[at] = UInt8(v >> 8);
  b[at + 1] = UInt8(v);
}
void put32(std::vector<UInt8>& b, std::size_t at, UInt32 v) {
  put16(b, at, v >> 16);
  put16(b, at + 2, v & 0xFFFF);
}

/// A resource fork: 256-byte header, the data section, then the map with one
/// type entry per distinct type (in order of first appearance).
std::vector<UInt8> buildFork(const std::vector<Res>& res, std::size_t extraTypes = 0) {
  std::vector<UInt8> data;
  // Offsets count from the start of the data section and point at the 4-byte length, not at the
  // bytes after it. With "first" and then "minus one" they are 0 and 9 (4 + 5), and a third
  // resource would start at 22.
  std::vector<UInt32> offsets;
  for (const auto& r : res) {
    offsets.push_back(UInt32(data.size()));
    std::vector<UInt8> len(4);
    put32(len, 0, UInt32(r.data.size()));
    data.insert(data.end(), len.begin(), len.end());
    data.insert(data.end(), r.data.begin(), r.data.end());
  }
  std::vector<OSType> types;
  for (const auto& r : res)
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  // Filler types differ in their last byte, so each gets its own type entry without needing a
  // resource.
  for (std::size_t i = 0; i < extraTypes; ++i) types.push_back(FOUR_CHAR_CODE("xtra") + UInt32(i));
  // The type list holds a 2-byte count and 8 bytes per type, and the 12-byte references follow it.
  // Two types put the first reference at 28 + 2 + 16 = 46 bytes into the map.
  std::size_t typeList = 28, refs = typeList + 2 + 8 * types.size();
  std::vector<UInt8> map(refs + 12 * (res.size() + extraTypes));
  put16(map, 24, UInt32(typeList));
  // The format stores counts less one, here and in the type entries below: one type is written as
  // 0. At least one type is therefore needed.
  put16(map, 28, UInt32(types.size() - 1));
  std::size_t refAt = refs;
  for (std::size_t t = 0; t < types.size(); ++t) {
    std::size_t count = 0, first = refAt;
    // References of one type must lie side by side, because a type entry gives just a count and
    // the place of the first one. Resources of mixed types are therefore gathered type by type,
    // each keeping the data offset worked out above.
    for (std::size_t i = 0; i < res.size(); ++i) {
      if (res[i].type != types[t]) continue;
      put16(map, refAt, res[i].id);
      put32(map, refAt + 4, offsets[i]);
      refAt += 12;
      ++count;
    }
    // A stored count cannot express zero, so the filler takes one reference whose 12 bytes stay
    // zero. It adds to the number of resources as well as to the number of types.
    if (count == 0) {  // a filler type with one empty reference
      refAt += 12;
      count = 1;
    }
    std::size_t e = typeList + 2 + 8 * t;
    put32(map, e, types[t]);
    put16(map, e + 4, UInt32(count - 1));
    // Measured from the type list, not from the map: with two types the first list is at 46 - 28 =
    // 18.
    put16(map, e + 6, UInt32(first - typeList));
  }
  // The header's four numbers are the data offset, map offset, data length and map length, in that
  // order. The tests that damage a fork overwrite them at 4 and 8.
  std::vector<UInt8> fork(256);
  put32(fork, 0, 256);
  put32(fork, 4, UInt32(256 + data.size()));
  put32(fork, 8, UInt32(data.size()));
  put32(fork, 12, UInt32(map.size()));
  fork.insert(fork.end(), data.begin(), data.end());
  fork.insert(fork.end(), map.begin(), map.end());
  return fork;
}

// The block passes to the parser whether it succeeds or not, so it must not be freed here. The
// copy is skipped for an empty vector, whose data pointer may be null.
OSErr parse(const std::vector<UInt8>& bytes, ResourceForkMap** map, bool requireLarge = false) {
  void* block = allocateSizedBlock(bytes.size());
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  return parseResourceForkBlock(block, UInt32(bytes.size()), map, true, requireLarge);
}

// Frees the Handle, so it can be used once. "<null>" keeps an absent resource apart from one that
// exists with no bytes, which gives an empty string.
std::string handleText(Handle h) {
  std::string s = h ? std::string(*h, std::size_t(GetHandleSize(h))) : "<null>";
  if (h) DisposeHandle(h);
  return s;
}

// The limits are tested on both sides: 30 types and 500 resources pass, one more of either is
// refused.
TEST(ResourceForkMap, RefusesForksOutsideTheLimits) {
  std::vector<Res> many;
  for (int i = 0; i < 500; ++i) many.push_back({FOUR_CHAR_CODE("ICON"), UInt16(i), ""});
  std::vector<Res> tooMany = many;
  tooMany.push_back({FOUR_CHAR_CODE("ICON"), 999, ""});
  std::vector<UInt8> badData = buildFork({{FOUR_CHAR_CODE("PICT"), 1, "x"}});
  // The data length alone is damaged; the map's place stays valid, so the refusal must come from
  // checking the data section.
  put32(badData, 8, 0x7FFFFFFF);
  std::vector<UInt8> badMap = buildFork({{FOUR_CHAR_CODE("PICT"), 1, "x"}});
  // A map with one type and one reference takes 28 + 2 + 8 + 12 = 50 bytes. Starting 20 bytes
  // before the end, it would run 30 bytes past it.
  put32(badMap, 4, UInt32(badMap.size() - 20));
  struct Case {
    const char* what;
    std::vector<UInt8> fork;
    bool requireLarge;
    OSErr expected;
  } cases[] = {
      {"63 bytes", std::vector<UInt8>(63), false, memFullErr},
      {"4,095 bytes when large is required", [] {
         // Zeros added at the end leave the header and map intact, so the length is what decides
         // this case.
         auto f = buildFork({{FOUR_CHAR_CODE("PICT"), 1, "x"}});
         f.resize(4095);
         return f;
       }(), true, memFullErr},
      {"30 types", buildFork({{FOUR_CHAR_CODE("PICT"), 1, "x"}}, 29), false, noErr},
      {"31 types", buildFork({{FOUR_CHAR_CODE("PICT"), 1, "x"}}, 30), false, memFullErr},
      {"500 resources", buildFork(many), false, noErr},
      {"501 resources", buildFork(tooMany), false, memFullErr},
      {"data section past the end", badData, false, memFullErr},
      {"map past the end", badMap, false, memFullErr},
  };
  for (auto& c : cases) {
    ResourceForkMap* map = nullptr;
    EXPECT_EQ(parse(c.fork, &map, c.requireLarge), c.expected) << c.what;
    // A refused fork must leave the pointer null; the dispose below then has nothing to free and
    // is still called.
    EXPECT_EQ(map != nullptr, c.expected == noErr) << c.what;
    disposeResourceForkMap(&map);
    EXPECT_EQ(map, nullptr);
  }
}

TEST(ResourceForkMap, LooksUpByIdAndIndexAndTreatsOutOfRangeEntriesAsAbsent) {
  auto fork = buildFork({{FOUR_CHAR_CODE("PICT"), 128, "first"},
                         {FOUR_CHAR_CODE("PICT"), 0xFFFF, "minus one"},
                         {FOUR_CHAR_CODE("icns"), 7, "icon"},
                         {FOUR_CHAR_CODE("icns"), 8, "bad"}});
  // The last resource's data offset points far past the end of the fork.
  std::size_t mapAt = (UInt32(fork[4]) << 24) | (UInt32(fork[5]) << 16) | (UInt32(fork[6]) << 8) | fork[7];
  // Two type entries and three references come before the last one: 28 + 2 + 16 + 36 = 82 bytes
  // into the map.
  std::size_t lastRef = mapAt + 28 + 2 + 8 * 2 + 12 * 3;
  // A reference's second four bytes are one attribute byte and a 24-bit data offset. The value
  // leaves the attributes zero and sets the offset to 16,777,200.
  put32(fork, lastRef + 4, 0x00FFFFF0);
  ResourceForkMap* map = nullptr;
  ASSERT_EQ(parse(fork, &map), noErr);
  // The damaged resource still counts and keeps its index; it is the lookup that yields nothing.
  EXPECT_EQ(map->resourceCount, 4);
  EXPECT_EQ(countResourcesOfType(map, FOUR_CHAR_CODE("PICT")), 2);
  EXPECT_EQ(handleText(getResourceFromMap(map, FOUR_CHAR_CODE("PICT"), 128)), "first");
  EXPECT_EQ(handleText(getResourceFromMap(map, FOUR_CHAR_CODE("PICT"), -1)), "minus one");
  EXPECT_EQ(handleText(getIndexedResourceFromMap(map, FOUR_CHAR_CODE("icns"), 1)), "icon");
  EXPECT_EQ(handleText(getIndexedResourceFromMap(map, FOUR_CHAR_CODE("icns"), 2)), "<null>");
  EXPECT_EQ(handleText(getResourceFromMap(map, FOUR_CHAR_CODE("icns"), 8)), "<null>");
  EXPECT_EQ(handleText(getIndexedResourceFromMap(map, FOUR_CHAR_CODE("icns"), 3)), "<null>");
  // Starts at a value neither lookup should give, so that the missing type below must really store
  // 0.
  SInt64 id = 5;
  getIndexedResourceIDFromMap(map, FOUR_CHAR_CODE("PICT"), 2, &id);
  EXPECT_EQ(id, -1);
  getIndexedResourceIDFromMap(map, FOUR_CHAR_CODE("TEXT"), 1, &id);
  EXPECT_EQ(id, 0);
  disposeResourceForkMap(&map);

  // A reference list placed past the end of the fork gives absent resources.
  auto shifted = buildFork({{FOUR_CHAR_CODE("PICT"), 1, "x"}});
  // Found from the end of the fork, since the map is its last part and is 50 bytes long here.
  std::size_t m = shifted.size() - (28 + 2 + 8 + 12);
  // Overwrites the list offset in the single type entry. 65,520 bytes past the type list is far
  // outside this 311-byte fork, yet parsing succeeds and the resource is merely absent.
  put16(shifted, m + 28 + 2 + 6, 0xFFF0);
  ASSERT_EQ(parse(shifted, &map), noErr);
  EXPECT_EQ(handleText(getResourceFromMap(map, FOUR_CHAR_CODE("PICT"), 1)), "<null>");
  disposeResourceForkMap(&map);
}

TEST(ResourceForkMap, ReadsForksFromAppleDoubleFilesAndArchives) {
  TestFolder t;
  t.write("icon.rsrc", "data");
  FSRef file = t.ref("icon.rsrc");
  auto fork = buildFork({{FOUR_CHAR_CODE("icns"), 128, "pixels"}});
  FSIORefNum f;
  ASSERT_EQ(openResourceForkRaw(&file, fsWrPerm, &f), noErr);
  UInt32 done = 0;
  ASSERT_EQ(FSWriteFork(f, fsAtMark, 0, UInt32(fork.size()), fork.data(), &done), noErr);
  ASSERT_EQ(FSCloseFork(f), noErr);
  // The fork is kept in a separate "._" file here, which is what the copy further down relies on.
  EXPECT_TRUE(t.exists("._icon.rsrc"));
  ResourceForkMap* map = nullptr;
  ASSERT_EQ(parseResourceForkMap(&file, &map, false, false), noErr);
  EXPECT_EQ(handleText(getResourceFromMap(map, FOUR_CHAR_CODE("icns"), 128)), "pixels");
  disposeResourceForkMap(&map);
  UInt64 dataSize = 0, rsrcSize = 0;
  ASSERT_EQ(getFSRefForkSizes(&file, &dataSize, &rsrcSize), noErr);
  EXPECT_EQ(dataSize, 4u);
  // The size is that of the fork alone, without the AppleDouble wrapping around it in the "._"
  // file.
  EXPECT_EQ(rsrcSize, fork.size());

  // Unpacked archives keep the "._" member in a __MACOSX folder above the file.
  t.write("unpacked/pics/a.pict", "data");
  std::filesystem::create_directories(t.at("unpacked/__MACOSX/pics"));
  // The member's path mirrors that of its file: unpacked/pics/a.pict belongs to
  // unpacked/__MACOSX/pics/._a.pict, so the search has to climb above the file's own folder.
  std::filesystem::copy_file(t.at("._icon.rsrc"), t.at("unpacked/__MACOSX/pics/._a.pict"));
  FSRef archived = t.ref("unpacked/pics/a.pict");
  ASSERT_EQ(parseResourceForkMap(&archived, &map, false, false), noErr);
  EXPECT_EQ(countResourcesOfType(map, FOUR_CHAR_CODE("icns")), 1);
  disposeResourceForkMap(&map);

  // A file without a fork: the empty fork is refused as a map.
  t.write("plain", "x");
  FSRef plain = t.ref("plain");
  EXPECT_EQ(parseResourceForkMap(&plain, &map, false, false), memFullErr);
}

// From a/b/c, "../../x" climbs to a and gives a/x; read from the process's working directory it
// would lead elsewhere. The last case is no link and must be its own target.
TEST(SymbolicLinks, ResolveRelativeTextsFromTheLinksFolder) {
  TestFolder t;
  t.write("a/x", "target");
  std::filesystem::create_directories(t.at("a/b/c"));
  ASSERT_EQ(symlink("../../x", t.at("a/b/c/link").c_str()), 0);
  ASSERT_EQ(symlink(t.at("a/x").c_str(), t.at("abs").c_str()), 0);
  struct Case {
    const char* link;
    std::string expected;
  } cases[] = {{"a/b/c/link", t.at("a/x")}, {"abs", t.at("a/x")}, {"a/x", t.at("a/x")}};
  for (const auto& c : cases) {
    FSRef link = t.ref(c.link), target{};
    SInt64 folder = 7;
    ASSERT_EQ(resolveAliasOrSymlink(&link, &target, &folder, 1), noErr) << c.link;
    EXPECT_EQ(POSIXPathOfFSRef(&target), c.expected) << c.link;
  }
  FSRef link = t.ref("a/b/c/link"), target;
  SInt64 folder;
  // Depth 6 is over the limit of 5, so even a link with a good target is refused.
  EXPECT_EQ(resolveAliasOrSymlink(&link, &target, &folder, 6), fnfErr);
  void* block = nullptr;
  UInt32 len = 0;
  ASSERT_EQ(readWholeDataForkResolvingLinks(&link, &block, &len), noErr);
  EXPECT_EQ(std::string(static_cast<char*>(block), len), "target");
  // The caller owns the block that was read and must free it.
  freeSizedBlock(&block);
}

TEST(FileMapping, MapsWholeFilesAndRefusesTheRest) {
  TestFolder t;
  t.write("empty", "");
  t.write("full", "abc");
  struct Case {
    std::string path;
    // Results mix errno values with -128. Of the two missing paths one gives ENOENT and the other
    // -128, so callers cannot take ENOENT as the one sign of a missing file.
    int expected;
  } cases[] = {{t.at("empty"), -128}, {t.at("missing"), ENOENT}, {t.at("Sookasa/missing"), -128}, {t.at("full"), 0}};
  for (const auto& c : cases) {
    // The outputs start with junk so that a refused mapping must reset all three; a caller can
    // then test any of them.
    const void* address = reinterpret_cast<const void*>(1);
    std::size_t length = 9;
    int fd = 9;
    EXPECT_EQ(mapFileReadOnly(c.path.c_str(), &address, &length, &fd), c.expected) << c.path;
    if (c.expected) {
      EXPECT_EQ(address, nullptr);
      EXPECT_EQ(length, 0u);
      EXPECT_EQ(fd, -1);
    } else {
      EXPECT_EQ(std::string(static_cast<const char*>(address), length), "abc");
      EXPECT_EQ(unmapFile(&address, length, fd), 0);
      EXPECT_EQ(address, nullptr);
    }
  }
}

// A file shortened by another program while a scanner reads its mapping: the vanished
// pages read as zeros, the process goes on.
TEST(FileMapping, AFileShortenedWhileMappedReadsAsZeros) {
  TestFolder t;
  t.write("photo.jpg", std::string(3 * 4096, 'x'));
  const void* address = nullptr;
  std::size_t length = 0;
  int fd = -1;
  ASSERT_EQ(mapFileReadOnly(t.at("photo.jpg").c_str(), &address, &length, &fd), 0);
  // The mapping keeps its old length of 12,288 bytes. With 4,096-byte pages, offset 5000 and the
  // last byte lie in pages the file no longer backs, where a plain mapping would raise SIGBUS on
  // reading.
  ASSERT_EQ(::truncate(t.at("photo.jpg").c_str(), 100), 0);
  const auto* bytes = static_cast<const char*>(address);
  EXPECT_EQ(std::string(bytes, 100), std::string(100, 'x'));
  EXPECT_EQ(bytes[5000], 0);
  EXPECT_EQ(bytes[length - 1], 0);
  EXPECT_EQ(unmapFile(&address, length, fd), 0);
}

// Opening a FIFO for reading waits for a writer: mapping refuses it at once, as it
// refuses everything that is not a regular file.
TEST(FileMapping, RefusesFIFOsAndFoldersWithoutWaiting) {
  TestFolder t;
  const std::string fifo = t.at("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(t.at("folder"));
  for (const std::string& path : {fifo, t.at("folder")}) {
    SCOPED_TRACE(path);
    const void* address = nullptr;
    std::size_t length = 9;
    int fd = 9;
    // Runs on another thread so that a blocked open shows up as a timeout. The outputs are
    // captured by reference and may be read only once the future is ready.
    auto mapping = std::async(std::launch::async, [&] { return mapFileReadOnly(path.c_str(), &address, &length, &fd); });
    if (mapping.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // The future's destructor waits for the thread, so without this a blocked open would hang
      // the test run instead of failing it. Opening for writing without blocking succeeds when a
      // reader waits, and fails with -1 for a folder.
      const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);  // lets the waiting open return
      mapping.wait();
      if (writer >= 0) close(writer);
      ADD_FAILURE() << "mapFileReadOnly waited for a writer";
    }
    EXPECT_EQ(mapping.get(), -128);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(fd, -1);
  }
}

TEST(ResourceForkWriting, WrittenForksParseBackWithTheirNames) {
  // The two 'vers' resources are split by another type, so the writer has to group them. The list
  // also covers a negative ID, an empty name and a resource without bytes.
  std::vector<ResourceToWrite> resources = {
      {FOUR_CHAR_CODE("vers"), 1, "short", {'a', 'b', 'c'}},
      {FOUR_CHAR_CODE("STR "), -16397, "", {5, 'h', 'e', 'l', 'l', 'o'}},
      {FOUR_CHAR_CODE("vers"), 2, "", {}},
  };
  std::vector<UInt8> bytes = buildResourceFork(resources);
  ResourceForkMap* map = nullptr;
  ASSERT_EQ(parse(bytes, &map), noErr);
  EXPECT_EQ(map->resourceCount, 3);
  EXPECT_EQ(countResourcesOfType(map, FOUR_CHAR_CODE("vers")), 2);
  EXPECT_EQ(handleText(getResourceFromMap(map, FOUR_CHAR_CODE("vers"), 1)), "abc");
  EXPECT_EQ(handleText(getResourceFromMap(map, FOUR_CHAR_CODE("vers"), 2)), "");
  // The hex escape ends before the h, which is no hex digit, so this is the byte 5 and five
  // letters.
  EXPECT_EQ(handleText(getResourceFromMap(map, FOUR_CHAR_CODE("STR "), -16397)), "\x05hello");
  SInt64 id = 0;
  getIndexedResourceIDFromMap(map, FOUR_CHAR_CODE("vers"), 2, &id);
  EXPECT_EQ(id, 2);
  disposeResourceForkMap(&map);

  // Through a file: added, closed, opened again with the names; read-only refuses.
  TestFolder t;
  t.write("f", "data");
  FSRef f = t.ref("f");
  ResourceMapFile* file = nullptr;
  // The file has no resource fork yet. Opening it here gives an empty list, whereas
  // parseResourceForkMap refuses an empty fork.
  ASSERT_EQ(openResourceMapFile(&f, fsRdWrPerm, &file), noErr);
  EXPECT_TRUE(file->resources.empty());
  for (const auto& r : resources)
    ASSERT_EQ(addResourceToMapFile(file, r.type, r.id, r.name, r.data.data(), r.data.size()), noErr);
  ASSERT_EQ(addResourceToMapFile(file, FOUR_CHAR_CODE("vers"), 1, "short", "xyz", 3), noErr);  // replaces
  ASSERT_EQ(closeResourceMapFile(&file), noErr);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(t.read("f"), "data");
  ASSERT_EQ(openResourceMapFile(&f, fsRdPerm, &file), noErr);
  ASSERT_EQ(file->resources.size(), 3u);
  // The replaced resource comes back first, so replacing kept its place ahead of the other 'vers'
  // rather than moving it to the end.
  EXPECT_EQ(file->resources[0].name, "short");
  EXPECT_EQ(std::string(file->resources[0].data.begin(), file->resources[0].data.end()), "xyz");
  EXPECT_EQ(addResourceToMapFile(file, FOUR_CHAR_CODE("icl8"), 1, "", "x", 1), wrPermErr);
  EXPECT_EQ(removeResourceFromMapFile(file, FOUR_CHAR_CODE("vers"), 2), wrPermErr);
  EXPECT_EQ(countResourcesInMapFile(file, FOUR_CHAR_CODE("vers")), 2);
  ASSERT_NE(findResourceInMapFile(file, FOUR_CHAR_CODE("STR "), -16397), nullptr);
  EXPECT_EQ(findResourceInMapFile(file, FOUR_CHAR_CODE("STR "), 1), nullptr);
  ASSERT_EQ(closeResourceMapFile(&file), noErr);

  // Removed, and gone after the fork is written again.
  ASSERT_EQ(openResourceMapFile(&f, fsRdWrPerm, &file), noErr);
  EXPECT_EQ(removeResourceFromMapFile(file, FOUR_CHAR_CODE("vers"), 2), noErr);
  EXPECT_EQ(removeResourceFromMapFile(file, FOUR_CHAR_CODE("vers"), 2), resNotFound);
  ASSERT_EQ(closeResourceMapFile(&file), noErr);
  ASSERT_EQ(openResourceMapFile(&f, fsRdPerm, &file), noErr);
  EXPECT_EQ(countResourcesInMapFile(file, FOUR_CHAR_CODE("vers")), 1);
  ASSERT_EQ(closeResourceMapFile(&file), noErr);

  // The last resources removed leave a fork that opens again (empty, with no "._" file),
  // not one of no types that every later open refuses.
  ASSERT_EQ(openResourceMapFile(&f, fsRdWrPerm, &file), noErr);
  // A copy, because each removal changes file->resources and would invalidate a loop running over
  // it.
  const std::vector<ResourceToWrite> present = file->resources;
  for (const ResourceToWrite& r : present) EXPECT_EQ(removeResourceFromMapFile(file, r.type, r.id), noErr);
  ASSERT_EQ(closeResourceMapFile(&file), noErr);
  EXPECT_FALSE(std::filesystem::exists(t.at("._f")));
  ASSERT_EQ(openResourceMapFile(&f, fsRdWrPerm, &file), noErr);
  EXPECT_TRUE(file->resources.empty());
  ASSERT_EQ(addResourceToMapFile(file, FOUR_CHAR_CODE("vers"), 1, "", "v", 1), noErr);
  ASSERT_EQ(closeResourceMapFile(&file), noErr);

  // A fork that is no resource map is refused and left alone.
  FSIORefNum fork;
  ASSERT_EQ(openResourceForkRaw(&f, fsRdWrPerm, &fork), noErr);
  std::vector<UInt8> junk(100, 0xEE);
  UInt32 done = 0;
  ASSERT_EQ(FSWriteFork(fork, fsFromStart, 0, 100, junk.data(), &done), noErr);
  // Cuts off whatever the earlier fork had beyond the 100 bytes, so that just the junk is left.
  FSSetForkSize(fork, fsFromStart, 100);
  ASSERT_EQ(FSCloseFork(fork), noErr);
  EXPECT_EQ(openResourceMapFile(&f, fsRdWrPerm, &file), mapReadErr);
  EXPECT_EQ(file, nullptr);
}

/// A version-2 alias record whose tags are (tag, text) pairs; a length of -1 makes
/// the last tag claim more bytes than the record holds.
std::vector<UInt8> aliasRecord(const std::vector<std::pair<int, std::string>>& tags, bool overlong = false) {
  // The fixed part of the record is 150 bytes with the version at offset 6; the tags follow it.
  std::vector<UInt8> r(150, 0);
  put16(r, 6, 2);
  for (const auto& [tag, text] : tags) {
    std::vector<UInt8> head(4);
    put16(head, 0, UInt32(tag & 0xFFFF));
    // With overlong set, the stored length is 100 more than the text, while little more than the
    // end tag follows it.
    put16(head, 2, UInt32(overlong ? text.size() + 100 : text.size()));
    r.insert(r.end(), head.begin(), head.end());
    r.insert(r.end(), text.begin(), text.end());
    // Tags start at even offsets, and the padding byte is not part of the stored length. Tag 19
    // with "/" becomes 00 13 00 01 2F 00.
    if (text.size() & 1) r.push_back(0);
  }
  // Tag -1 with length 0 ends the list.
  r.insert(r.end(), {0xFF, 0xFF, 0, 0});
  return r;
}

// Covers a path with and without its mount point, a target that is gone, and records that cannot
// be read. The last three must still return noErr, with the alias as its own target.
TEST(AliasFiles, ResolveByTheStoredPathOrStayTheirOwnTarget) {
  TestFolder t;
  t.write("photos/real.jpg", "jpeg");
  struct Case {
    const char* name;
    std::vector<UInt8> record;
    std::string expected;  // relative to the test folder; the alias itself when not matched
  } cases[] = {
      {"a1", aliasRecord({{19, "/"}, {18, t.at("photos/real.jpg")}}), "photos/real.jpg"},
      {"a2", aliasRecord({{18, t.at("photos")}}), "photos"},
      {"a3", aliasRecord({{18, t.at("photos/gone.jpg")}}), "a3"},
      {"a4", aliasRecord({{18, t.at("photos/real.jpg")}}, true), "a4"},  // tag past the record's end
      {"a5", std::vector<UInt8>(40, 0), "a5"},                             // no record at all
  };
  for (const Case& c : cases) {
    t.write(c.name, "");
    FSRef alias = t.ref(c.name);
    FileInfo fi{};
    fi.finderFlags = kIsAlias;
    ASSERT_EQ(setFSRefFinderInfo(&alias, &fi), noErr);
    // Without a stored alias flag a file counts as its own target: a1 and a2 would fail and the
    // rest would pass without testing anything. The flag is therefore read back first.
    if (getFSRefFinderInfo(&alias, &fi) != noErr || !(fi.finderFlags & kIsAlias))
      GTEST_SKIP() << "no extended attributes here";
    std::vector<UInt8> fork = buildResourceFork({{FOUR_CHAR_CODE("alis"), 0, "", c.record}});
    FSIORefNum f;
    ASSERT_EQ(openResourceForkRaw(&alias, fsWrPerm, &f), noErr);
    UInt32 done = 0;
    ASSERT_EQ(FSWriteFork(f, fsFromStart, 0, UInt32(fork.size()), fork.data(), &done), noErr);
    ASSERT_EQ(FSCloseFork(f), noErr);

    // Source and target are the same FSRef, so the source must not be needed any more once the
    // target is stored.
    FSRef target = alias;  // resolved in place
    // Neither 0 nor 1, so the check below fails if the flag is left unset, also for an alias that
    // is not matched.
    SInt64 folder = 7;
    ASSERT_EQ(resolveAliasOrSymlink(&target, &target, &folder, 1), noErr) << c.name;
    EXPECT_EQ(POSIXPathOfFSRef(&target), t.at(c.expected)) << c.name;
    EXPECT_EQ(folder, c.expected == "photos" ? 1 : 0) << c.name;
  }
}

}  // namespace
}  // namespace od
