/*
 * Checks the text conversions on two levels: the byte and string functions directly with small
 * inputs, then whole runs over real files. The run tests build a batch list from files in a test
 * folder, pass each entry to the function under test, free the list and read the results back from
 * disk.
 */
#include "Backend/Shared/Batch/TextFileKinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Backend/Shared/Batch/BatchTestSupport.h"

namespace od {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(TextFileKinds, CharacterSetsAndLineBreaksConvertBetweenTheKinds) {
  // Between them the cases exercise the reading and the writing half of the conversion. In {3, 2}
  // the pair LF CR is read as a single CR and written as a single LF, so four bytes become three.
  const struct {
    int source, dest;
    Bytes in, out;
  } cases[] = {
      {1, 0, {0x82, 0x0D, 0x0A}, {0x8E, 0x0D}},           // é in code page 437 with CR LF
      {0, 1, {0x8E, 0x0D}, {0x82, 0x0D, 0x0A}},
      {1, 0, {0x89, 'a'}, {0x89, 'a'}},                   // no mapping: unchanged
      {2, 4, {'a', 0x0A, 'b'}, {'a', 0x0D, 0x0A, 'b'}},
      {3, 2, {'a', 0x0A, 0x0D, 'b'}, {'a', 0x0A, 'b'}},
      {4, 3, {'a', 0x0D, 0x0A}, {'a', 0x0A, 0x0D}},
      {0, 7, {'a', 'b'}, {}},                             // no such destination kind
  };
  for (const auto& c : cases)
    EXPECT_EQ(convertTextBytes(c.in, c.source, c.dest), c.out) << c.source << " -> " << c.dest;

  // Holds the four forms of a break in turn, CR LF, LF CR, CR and LF, so five letters must come
  // out with exactly four breaks between them.
  const Bytes mixed = {'a', 0x0D, 0x0A, 'b', 0x0A, 0x0D, 'c', 0x0D, 'd', 0x0A, 'e'};
  EXPECT_EQ(convertLineEndingBytes(mixed, 1), (Bytes{'a', 0x0A, 'b', 0x0A, 'c', 0x0A, 'd', 0x0A, 'e'}));
  EXPECT_EQ(convertLineEndingBytes({'a', 0x0A, 0x0A, 'b'}, 2), (Bytes{'a', 0x0D, 0x0A, 0x0D, 0x0A, 'b'}));
  EXPECT_EQ(convertLineEndingBytes({'a', 0x0D, 'b'}, 5), (Bytes{'a', 'b'}));
}

TEST(TextFileKinds, LinkValuesChangeCaseAndNothingElse) {
  std::string html = "<a href=\"Pics/A.JPG\">Go Home</a><IMG SRC=Logo.PNG alt=X><A NAME=\"Top\">";
  for (const char* tag : {"<A HREF=", "<IMG SRC=", "<A NAME="}) convertAttributeValueCase(html, false, tag);
  EXPECT_EQ(html, "<a href=\"pics/a.jpg\">Go Home</a><IMG SRC=logo.png alt=X><A NAME=\"top\">");
  std::string tail = "text <a href=";  // a tag at the very end
  // The position behind the tag equals the text's length here, so both the quote test and the
  // value loop must check the size before reading a character.
  convertAttributeValueCase(tail, true, "<A HREF=");
  EXPECT_EQ(tail, "text <a href=");
  // The text has 6 characters and the tag 8, so the search must answer false without computing a
  // last start position.
  std::size_t at = 0;
  EXPECT_FALSE(findTagInText("<A HREF=", "<a hre", &at));
}

class TextFileRuns : public test::BatchTest {};

TEST_F(TextFileRuns, NamesTakeTheirCaseAndHTMLValuesFollow) {
  const std::string folder = makeFolder("site");
  // The path appears as link value and as link text. The second must keep its case, which shows
  // that the change ends at the closing quote.
  makeFile("site/Index.HTML", "<A HREF=\"Pics/A.JPG\">Pics/A.JPG</A>");
  makeFile("site/lower.htm", "<a href=\"X.html\">");
  T_BatchFileRecS* head = nullptr;
  SInt32 files = 0, folders = 0;
  buildBatchFileList(context.get(), {folder + "/Index.HTML", folder + "/lower.htm"}, &head, 40, &files, &folders, 0);
  for (T_BatchFileRecS* e = head; e; e = e->next) EXPECT_TRUE(convertFileNameCase(context.get(), e, false));
  freeBatchFileList(head);
  std::ifstream index(folder + "/index.html");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(index), {}), "<A HREF=\"pics/a.jpg\">Pics/A.JPG</A>");
  std::ifstream lower(folder + "/lower.htm");  // not renamed, still converted
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(lower), {}), "<a href=\"x.html\">");
  EXPECT_FALSE(std::filesystem::exists(folder + "/Index.HTML"));
}

TEST_F(TextFileRuns, LineEndingsAreWrittenIntoTheDestinationUnderTheTargetName) {
  const std::string folder = makeFolder("in");
  const std::string out = makeFolder("out");
  // Contains CR LF, a lone CR and a lone LF; setting 1 must turn them into three LF bytes.
  makeFile("in/notes.txt", "a\r\nb\rc\n");
  makeFile("in/empty.txt", "");
  setParamConvertAndModifyConvertLineEndings(context->paramPtr(), 1);
  T_BatchFileRecS* head = nullptr;
  SInt32 files = 0, folders = 0;
  context->stdUserDefaults()->setBool(true, "ODConvertAndModifyForceOverwrite");
  buildBatchFileList(context.get(), {folder + "/notes.txt", folder + "/empty.txt"}, &head, 10, &files, &folders, 0);
  const FSRef destination = refOf(out);
  T_MehrfachKonvertRecS record{};
  std::vector<bool> written;
  // The true flag selects the line break conversion, so the text kinds in the defaults play no
  // part. The empty file answers false and must leave nothing in the destination.
  for (T_BatchFileRecS* e = head; e; e = e->next) written.push_back(convertTextFile(context.get(), &record, e, true, &destination));
  freeBatchFileList(head);
  EXPECT_EQ(written, (std::vector<bool>{true, false}));
  std::ifstream notes(out + "/notes.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "a\nb\nc\n");
  EXPECT_FALSE(std::filesystem::exists(out + "/empty.txt"));
}

}  // namespace
}  // namespace od
