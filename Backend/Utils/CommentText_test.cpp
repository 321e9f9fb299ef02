/*
 * Drives the comment functions through a block holder that starts out null and compares the
 * complete block after each step. Most tests build on the text left by the preceding calls, so the
 * order of the calls within a test matters. Covered are line-end normalisation, keyed lines and
 * their place before DESCRIPTION, LF removal and appending a file.
 */
#include "Backend/Utils/CommentText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

// Takes the full block size, so NUL bytes inside the text are compared too.
std::string text(const void* block) {
  return std::string(static_cast<const char*>(block), size_t(getSizedBlockSize(block)));
}

// The value arrives as a Pascal string: v[0] is the length and the bytes start at v + 1.
std::string value(const void* block, const char* key) {
  Str255 v;
  getCommentKeyValue(block, key, v);
  return std::string(reinterpret_cast<const char*>(v + 1), v[0]);
}

// Owns the block for one test. The functions may put another block in the holder, so the
// destructor frees whichever one is there at the end.
struct Holder {
  void* block = nullptr;
  ~Holder() { freeSizedBlock(&block); }
};

TEST(CommentText, AppendNormalisesLineEndsAndSeparates) {
  Holder h;
  // LF, CR LF and LF CR each give one CR, and the NUL between c and d is dropped. The separator
  // flag adds nothing here, because the holder has no block yet.
  const char bytes[] = {'a', 10, 'b', 13, 10, 'c', 0, 'd', 10, 13, 'e'};
  appendBytesToComment(bytes, sizeof bytes, true, &h.block, false);
  EXPECT_EQ(text(h.block), "a\rb\rcd\re");
  appendBytesToComment("x", 1, true, &h.block, false);
  EXPECT_EQ(text(h.block), "a\rb\rcd\re\rx");
  // A count of 0 returns before the separator is added, so no stray CR appears.
  appendBytesToComment("", 0, true, &h.block, false);
  EXPECT_EQ(text(h.block), "a\rb\rcd\re\rx");

  Holder p;
  appendStringToComment("y", true, &p.block, false);
  appendStringToComment("x", true, &p.block, true);
  EXPECT_EQ(text(p.block), "x\ry");
}

TEST(CommentText, KeyedLinesKeepDescriptionLast) {
  Holder h;
  setCommentKeyValue(&h.block, "DESCRIPTION", "first\rline two");
  setCommentKeyValue(&h.block, "AUTHOR", "Ann");
  EXPECT_EQ(text(h.block), "AUTHOR: Ann\rDESCRIPTION: first\rline two");
  setCommentKeyValue(&h.block, "AUTHOR", "Bob");
  EXPECT_EQ(text(h.block), "AUTHOR: Bob\rDESCRIPTION: first\rline two");
  // A new key is inserted directly in front of DESCRIPTION, which puts it after the keys already
  // there.
  setCommentKeyInteger(&h.block, "PAGES", 12);
  EXPECT_EQ(text(h.block), "AUTHOR: Bob\rPAGES: 12\rDESCRIPTION: first\rline two");
  setCommentKeyValue(&h.block, "DESCRIPTION", "new");
  EXPECT_EQ(text(h.block), "AUTHOR: Bob\rPAGES: 12\rDESCRIPTION: new");
  setCommentKeyValue(&h.block, "AUTHOR", "");
  EXPECT_EQ(value(h.block, "AUTHOR"), "Bob") << "an empty value changes nothing";
  EXPECT_EQ(value(h.block, "PAGES"), "12");
  EXPECT_EQ(value(h.block, "MISSING"), "");
}

TEST(CommentText, KeysAreFoundOnlyAtLineStarts) {
  Holder h;
  appendCommentLine("CREATIONDATE: 1999", &h.block);
  appendCommentLine("DATE: 2001", &h.block);
  // The first line is 18 bytes plus its CR, hence 19. The "DATE:" at offset 8 does not count
  // because no CR stands before it.
  EXPECT_EQ(findCommentKey(h.block, "DATE"), 19);
  EXPECT_EQ(value(h.block, "DATE"), "2001");
  EXPECT_EQ(findCommentKey(nullptr, "DATE"), -1);
  // The replaced line is always written with a CR, so the last line gains one that it did not
  // have.
  setCommentKeyValue(&h.block, "DATE", "2002");
  EXPECT_EQ(text(h.block), "CREATIONDATE: 1999\rDATE: 2002\r");
}

// The description's value runs over line ends: a line inside it that looks like an
// entry is text of the description, neither read nor replaced as a key.
TEST(CommentText, KeyLinesInsideTheDescriptionAreNotEntries) {
  Holder h;
  // The first DESCRIPTION line, at offset 0, is the entry. Other keys are searched only in front
  // of it, so AUTHOR has nowhere to be found until one is inserted there.
  setCommentKeyValue(&h.block, "DESCRIPTION", "Notes\rAUTHOR: Eve\rDESCRIPTION: quoted");
  EXPECT_EQ(findCommentKey(h.block, "AUTHOR"), -1);
  EXPECT_EQ(value(h.block, "AUTHOR"), "");
  setCommentKeyValue(&h.block, "AUTHOR", "Ann");
  EXPECT_EQ(text(h.block), "AUTHOR: Ann\rDESCRIPTION: Notes\rAUTHOR: Eve\rDESCRIPTION: quoted");
  setCommentKeyValue(&h.block, "AUTHOR", "Bob");
  EXPECT_EQ(text(h.block), "AUTHOR: Bob\rDESCRIPTION: Notes\rAUTHOR: Eve\rDESCRIPTION: quoted");
  EXPECT_EQ(value(h.block, "AUTHOR"), "Bob");
  EXPECT_EQ(value(h.block, "DESCRIPTION"), "Notes\rAUTHOR: Eve\rDESCRIPTION: quoted");
  // Replacing cuts from the first DESCRIPTION to the end, so the quoted lines go with the old
  // value.
  setCommentKeyValue(&h.block, "DESCRIPTION", "new");
  EXPECT_EQ(text(h.block), "AUTHOR: Bob\rDESCRIPTION: new");
}

TEST(CommentText, DescriptionValueRunsToEndCappedAt255) {
  Holder h;
  setCommentKeyValue(&h.block, "DESCRIPTION", "a\rb");
  EXPECT_EQ(value(h.block, "DESCRIPTION"), "a\rb");
  // All 300 bytes are stored; the cap comes from reading into a Pascal string, whose length byte
  // ends at 255.
  setCommentKeyValue(&h.block, "DESCRIPTION", std::string(300, 'z'));
  EXPECT_EQ(value(h.block, "DESCRIPTION"), std::string(255, 'z'));
}

TEST(CommentText, RemoveLineFeeds) {
  Holder h;
  h.block = allocateSizedBlock(5);
  // Copied in directly, since the append functions would have turned each LF into a CR.
  std::memcpy(h.block, "a\nb\nc", 5);
  removeLineFeedsFromBlock(&h.block);
  EXPECT_EQ(text(h.block), "abc");
}

TEST(CommentText, AppendFileAddsItsBytesWithoutLineFeeds) {
  test::TestFolder folder;
  using namespace std::string_literals;
  // The s suffix keeps the bytes after the NUL. Unlike appended text, a file loses its LF bytes
  // without a CR in their place, so "two" and "three" join, and the NUL stays.
  folder.write("note.txt", "one\r\ntwo\nthree\0four"s);
  const FSRef file = folder.ref("note.txt");
  Holder h;
  appendFileToBlock(&h.block, &file);
  EXPECT_EQ(text(h.block), "one\rtwothree\0four"s);
  appendFileToBlock(&h.block, &file);
  EXPECT_EQ(text(h.block), "one\rtwothree\0fourone\rtwothree\0four"s);

  // A file that cannot be opened changes nothing and creates no block.
  const FSRef missing = folder.ref("missing.txt");
  Holder empty;
  appendFileToBlock(&empty.block, &missing);
  EXPECT_EQ(empty.block, nullptr);
  appendFileToBlock(&h.block, &missing);
  // The 19 file bytes lose 2 LF, and two appends of 17 make 34; the failed third adds none.
  EXPECT_EQ(getSizedBlockSize(h.block), 34u);
}

}  // namespace
}  // namespace od
