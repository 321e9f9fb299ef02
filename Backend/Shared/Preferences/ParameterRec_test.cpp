/*
 * Tests the parameter record itself: its defaults, layout and accessors, and the handling of the
 * one current record that the process shares. The accessor tests work on a private record that is
 * never made current, and look at the raw fields beside the getters to tell what is stored from
 * what is answered. The lifecycle tests install a current record, take a kept copy, edit, and then
 * apply or restore; either call ends the use of the kept copy. The last two tests do this while
 * other threads read.
 */
#include "Backend/Shared/Preferences/ParameterRec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

// Stands ahead of the include below, whose text becomes part of this namespace and can use what is
// declared before it. An empty range counts as zero.
bool isZero(const void* p, std::size_t n) {
  const auto* b = static_cast<const UInt8*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i])
      return false;
  return true;
}

#include "Backend/Shared/Preferences/ParameterRecChecks.inc"

// A zero-filled record holding the defaults.
T_ParameterRec* newDefaultRecord() {
  // The caller owns the result and either disposes of it or hands it to setCurrentParameterRecord.
  auto* p = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
  assignParameterRecordDefaultValues(p);
  return p;
}

class ParameterRecord : public ::testing::Test {
 protected:
  void SetUp() override { p = newDefaultRecord(); }
  void TearDown() override { disposeParameterRecord(&p); }
  T_ParameterRec* p = nullptr;
};

TEST_F(ParameterRecord, EveryFieldHoldsItsDefault) {
  for (const auto& check : kGeneratedDefaultChecks) {
    SCOPED_TRACE(check.name);
    check.run(p);
  }
}

TEST(ParameterRecordAccessors, EverySetterRoundTripsThroughItsGetter) {
  for (const auto& check : kGeneratedRoundTripChecks) {
    SCOPED_TRACE(check.name);
    // Each check gets a fresh record, so what one setter wrote cannot hide a fault in the next.
    T_ParameterRec* p = newDefaultRecord();
    check.run(p);
    disposeParameterRecord(&p);
  }
}

TEST(ParameterRecordLayout, FieldsInRecordOrder) {
  // Adding or removing a field changes this number, so the test has to be updated together with
  // the record.
  EXPECT_EQ(kParameterFieldCount, 534u);
  // Starts at 1 because each field is compared with the one before. Gaps for alignment are
  // allowed, but an overlap or a field out of order fails.
  for (std::size_t i = 1; i < kParameterFieldCount; ++i) {
    SCOPED_TRACE(kParameterFields[i].name);
    EXPECT_GE(kParameterFields[i].offset, kParameterFields[i - 1].offset + kParameterFields[i - 1].size);
  }
  // The last field has no successor to check it, so its end is measured against the struct, which
  // may have padding behind it.
  EXPECT_LE(kParameterFields[kParameterFieldCount - 1].offset + kParameterFields[kParameterFieldCount - 1].size,
            sizeof(T_ParameterRec));
}

TEST_F(ParameterRecord, GettersWithRulesOfTheirOwn) {
  struct Case {
    SInt64 stored;
    SInt32 depth;       // getParamKatalogColorDepth
    SInt32 clipboard;   // getParamClipboardTypeLastSelection
    SInt32 creator;     // getParamShouldChangeSaveCreator (stored in saveCreatorKind)
    SInt32 low;         // a low32 getter
  };
  // The rules look at all 64 bits before the value is cut to 32. A stored 5 gives depth 6, but
  // 0x100000005 is not 5 and just yields its low half, 5. In the same way 0x100000000 gives 0 and
  // not the 4 or 3 that a stored 0 gives.
  const Case cases[] = {
      {0, 4, 3, 1, 0},
      {3, 4, 3, 1, 3},
      {4, 4, 4, 0, 4},
      {5, 6, 5, 1, 5},
      {8, 8, 8, 1, 8},
      {-1, 4, -1, 1, -1},
      {0x80000001LL, -2147483647, -2147483647, 1, -2147483647},  // low 32 bits, signed
      {0x100000005LL, 5, 5, 1, 5},
      {0x100000000LL, 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    p->katalogColorDepth = c.stored;
    p->clipboardTypeLastSelection = c.stored;
    p->saveCreatorKind = c.stored;
    p->katalogXAnz = c.stored;
    EXPECT_EQ(getParamKatalogColorDepth(p), c.depth);
    EXPECT_EQ(getParamClipboardTypeLastSelection(p), c.clipboard);
    // Only an exact 4 answers 0; any other stored value in the table, 0 and negative ones
    // included, answers 1.
    EXPECT_EQ(getParamShouldChangeSaveCreator(p), c.creator);
    EXPECT_EQ(getParamKatalogXAnz(p), c.low);
  }

  // Getters that answer a constant whatever was stored.
  setParamKatalogColorPalette(p, 7);
  EXPECT_EQ(p->katalogColorPalette, 7);
  EXPECT_EQ(getParamKatalogColorPalette(p), 2);
  setParamScaleWithDither(p, 1);
  EXPECT_EQ(p->scaleWithDither, 1);
  EXPECT_EQ(getParamScaleWithDither(p), 0);

  // The clamp resets a stored value of 2 or more to 1.
  p->openBrowserUponLaunch = 5;
  EXPECT_EQ(getParamOpenBrowserUponLaunch(p), 1);
  // The getter writes the clamped value back, so reading this setting can change the record.
  EXPECT_EQ(p->openBrowserUponLaunch, 1);

  // Only this pair accepts a missing record.
  EXPECT_EQ(getParamBrowserMaxPreviewsCount(nullptr), 2);
  setParamBrowserMaxPreviewsCount(nullptr, 7);
  setParamBrowserMaxPreviewsCount(p, 7);
  EXPECT_EQ(getParamBrowserMaxPreviewsCount(p), 7);
}

TEST_F(ParameterRecord, SettersThatMapTheirValue) {
  // The stored kind runs against the flag: 1 is stored as 0 and 0 as 4, which matches the getter,
  // where only 4 means no.
  setParamShouldChangeSaveCreator(p, 1);
  EXPECT_EQ(p->saveCreatorKind, 0);
  setParamShouldChangeSaveCreator(p, 0);
  EXPECT_EQ(p->saveCreatorKind, 4);

  // The field holds the opposite of the argument, so code that reads it directly has to invert it.
  setParamUseDefaultTypeForClipboard(p, 1);
  EXPECT_EQ(p->useDefaultTypeForClipboard, 0);
  setParamUseDefaultTypeForClipboard(p, 0);
  EXPECT_EQ(p->useDefaultTypeForClipboard, 1);

  // One call fills two fields, so setting the start index on its own and then calling this setter
  // loses the index.
  setParamConvertAndModifyChangeName(p, 5);
  EXPECT_EQ(p->convertAndModifyChangeName, 5);
  EXPECT_EQ(p->convertAndModifyChangeStartIndex, 5);

  setParamUseTransparentCopy(p, 7);  // flag
  EXPECT_EQ(p->useTransparentCopy, 1);
  setParamAddMaskRegionToClipboard(p, 7);  // stores 1 only for exactly 1
  EXPECT_EQ(p->addMaskRegionToClipboard, 0);

  // -2.5 * 65536 = -163840. The 64-bit field must hold the negative number itself, not its 32-bit
  // pattern widened with zeros.
  setParamRotationAngle(p, -2.5);  // 16.16 sign-extended into 64 bits
  EXPECT_EQ(p->rotationAngle, SInt64(-163840));
  // 1e12 * 65536 is far beyond 32 bits, so the largest 16.16 value is stored, just under 32768,
  // instead of a wrapped one.
  setParamFITSMax(p, 1e12);  // kept within the 16.16 range
  EXPECT_EQ(p->fITSMax, 0x7FFFFFFF);
}

TEST_F(ParameterRecord, CodesAndCharactersOnlyFromTextOfTheirLength) {
  struct Case {
    const char* text;
    OSType code;  // saveCreatorString afterwards, starting from 'ODLT'
  };
  // The length counts after the conversion to Mac Roman: the text with the accented letter is five
  // bytes in UTF-8 but four characters there, so it is accepted. Text of another length, or with a
  // character that has no Mac Roman form, leaves the old code in place.
  const Case cases[] = {
      {"WXYZ", FOUR_CHAR_CODE("WXYZ")},
      {"abc", FOUR_CHAR_CODE("ODLT")},
      {"abcde", FOUR_CHAR_CODE("ODLT")},
      {"", FOUR_CHAR_CODE("ODLT")},
      {"ab\u00e9d", 0x6162'8E64},          // é is one Mac Roman byte
      {"ab\u4e00d", FOUR_CHAR_CODE("ODLT")},  // no Mac Roman form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Set anew for each case; otherwise a rejected text would show the code of the case before.
    p->saveCreatorString = FOUR_CHAR_CODE("ODLT");
    setParamSaveCreatorString(p, c.text);
    EXPECT_EQ(p->saveCreatorString, c.code);
  }
  p->saveCreatorString = 0x6162'8E64;
  EXPECT_EQ(getParamSaveCreatorString(p), "ab\u00e9d");

  // Unlike the four-character codes, a longer text is accepted here and its first character taken.
  // An empty one leaves the old character.
  setParamConvertAndModifyMultiscaleInsertChar(p, "#+");
  EXPECT_EQ(p->convertAndModifyMultiscaleInsertChar, '#');
  setParamConvertAndModifyMultiscaleInsertChar(p, "");
  EXPECT_EQ(p->convertAndModifyMultiscaleInsertChar, '#');
  EXPECT_EQ(getParamConvertAndModifyMultiscaleInsertChar(p), "#");
}

TEST_F(ParameterRecord, PascalStringIsCutAtACharacterBoundary) {
  // The text is 256 bytes and a Pascal string holds 255. Cutting there would keep half of the last
  // letter, so the whole letter goes and the length is 254.
  std::string text(254, 'a');
  text += "\u00fc";  // two bytes: 255 and 256
  setParamBrowserDeleteEXIFExcludeListStr(p, text);
  EXPECT_EQ(p->browserDeleteEXIFExcludeListStr[0], 254);
  EXPECT_EQ(getParamBrowserDeleteEXIFExcludeListStr(p), std::string(254, 'a'));
}

TEST_F(ParameterRecord, ElementAccessors) {
  // Aspect ratios read as pairs of doubles and stored truncated toward zero.
  double w = 0, h = 0;
  getParamUserDefinedAspectRation(p, 1, &w, &h);
  EXPECT_EQ(w, 3.0);
  EXPECT_EQ(h, 4.0);
  // The setter takes the index last, whereas the getter above takes it right after the record.
  // 16.9 and 9.2 are stored as 16 and 9.
  setParamUserDefinedAspectRation(p, 16.9, 9.2, 1);
  EXPECT_EQ(p->userDefinedAspectRationX[1], 16);
  EXPECT_EQ(p->userDefinedAspectRationY[1], 9);

  // One element of the metadata flags leaves the other four alone.
  setParamConvertAndModifyRemoveIPTC(p, 1);
  const SInt64 flags[5] = {1, 1, 1, 1, 1};
  EXPECT_EQ(std::memcmp(p->convertAndModifyRemoveMetadata, flags, sizeof flags), 0);
  // The EOI flag is the last of the five elements; its neighbour at 3 is checked to catch a write
  // at the wrong index.
  setParamConvertAndModifyRemoveEOI(p, 0);
  EXPECT_EQ(p->convertAndModifyRemoveMetadata[3], 1);
  EXPECT_EQ(p->convertAndModifyRemoveMetadata[4], 0);

  // Unskew points: set value first, read as four pairs of doubles.
  for (int i = 0; i < 8; ++i)
    setParamLastUnskewPoint(p, i * 10 - 5, i);
  // Element i was set to i * 10 - 5, so the values run from -5 to 65 and show up any swapped pair.
  double pairs[8];
  getParamLastUnskewPoints(p, pairs);
  EXPECT_EQ(std::vector<double>(pairs, pairs + 8),
            (std::vector<double>{-5, 5, 15, 25, 35, 45, 55, 65}));

  // The filter matrix as a whole, row by row.
  const SInt32 matrix[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  setParamUserDefinedFilterMatrix(p, matrix);
  // Row 1, column 2 is element 1 * 3 + 2 = 5 of the flat array, which holds 6.
  EXPECT_EQ(getParamUserDefinedFilter(p, 1, 2), 6);
  EXPECT_EQ(std::memcmp(getParamUserDefinedFilterMatrix(p), matrix, sizeof matrix), 0);
}

// An index outside the array is ignored by setters and answers zero from getters,
// rather than reaching memory outside the field.
TEST_F(ParameterRecord, IndexOutsideTheArrayIsIgnored) {
  // A byte copy taken before the calls: one comparison then shows a stray write anywhere in the
  // record, not just in the field addressed.
  auto* before = static_cast<T_ParameterRec*>(duplicateSizedBlock(p));
  setParamLotusColorValue(p, RGBColor{1, 2, 3}, 16);
  setParamLotusColorValue(p, RGBColor{1, 2, 3}, -1);
  setParamBrowserChangeEXIFDate(p, 6, 99);
  setParamIptcArr(p, 35, 0);
  // An index of 3 or -1 in a 3 by 3 matrix; both ends of the range are tried.
  setParamUserDefinedFilter(p, 5, 3, 0);
  setParamUserDefinedFilter(p, 5, 0, -1);
  setParamUserDefinedAspectRation(p, 5, 5, 4);
  setParamConvertAndModifyMultiscaleItemActive(p, 1, 20);
  setParamLastUnskewPoint(p, 1, 8);
  EXPECT_EQ(std::memcmp(before, p, sizeof(T_ParameterRec)), 0);
  EXPECT_EQ(getParamLotusColorValue(p, 16), (RGBColor{0, 0, 0}));
  EXPECT_EQ(getParamIptcArr(p, -1), 0);
  EXPECT_EQ(getParamFontTransferGEM(p, 256), 0);
  // Set to -1 so that the zeros have to be written by the getter, and not just left as they were.
  double w = -1, h = -1;
  getParamUserDefinedAspectRation(p, 4, &w, &h);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(h, 0.0);
  freeSizedBlock(&before);
}

// ---------------------------------------------------------------------------------------
// Lifecycle

class CurrentParameterRecord : public ::testing::Test {
 protected:
  // Once setCurrentParameterRecord accepts the record it is the shared one, and TearDown fetches
  // it from there to dispose of it.
  void SetUp() override {
    T_ParameterRec* rec = newDefaultRecord();
    setParamPrinterProfileURL(rec, "/profiles/printer.icc");
    ASSERT_TRUE(setCurrentParameterRecord(rec));
  }
  void TearDown() override {
    T_ParameterRec* rec = currentParameterRecord();
    disposeParameterRecord(&rec);
    // Disposal clears the caller's pointer, but also the shared one when the record was current.
    // The next SetUp depends on that, because a second record is refused while one is installed.
    EXPECT_EQ(currentParameterRecord(), nullptr);
  }
};

TEST_F(CurrentParameterRecord, RestoreDropsTheEdits) {
  T_ParameterRec* current = currentParameterRecord();
  // With a current record in place, setting one again is refused and changes nothing.
  EXPECT_FALSE(setCurrentParameterRecord(current));
  // Despite the name, the current pointer stays where it is; the copy returned is the one that
  // keeps the old values.
  T_ParameterRec* kept = installParameterRecordCopy(nullptr);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(kept, current);
  EXPECT_EQ(currentParameterRecord(), current);
  EXPECT_EQ(getParamPrinterProfileURL(kept), "/profiles/printer.icc");
  // Each record needs a string of its own, or replacing the URL in one would free the one the
  // other still points to.
  EXPECT_NE(kept->printerProfileURL, current->printerProfileURL);

  setParamKatalogXAnz(current, 9);
  setParamPrinterProfileURL(current, "/profiles/other.icc");
  setParamConvertAndModifyCalculateSuperpaletteFile(current, "/palettes/super.act");
  EXPECT_EQ(getParamKatalogXAnz(kept), 3);
  // Copies the kept values back into the current record. The kept record is handed over with the
  // call and must not be used or disposed of afterwards.
  restoreParameterRecord(kept);

  EXPECT_EQ(currentParameterRecord(), current);
  EXPECT_EQ(getParamKatalogXAnz(current), 3);
  EXPECT_EQ(getParamPrinterProfileURL(current), "/profiles/printer.icc");
  // This URL was empty when the copy was taken, so restoring has to clear the one set since, not
  // just replace strings that existed.
  EXPECT_EQ(getParamConvertAndModifyCalculateSuperpaletteFile(current), "");
}

TEST_F(CurrentParameterRecord, ApplyKeepsTheChanges) {
  T_ParameterRec* current = currentParameterRecord();
  T_ParameterRec* kept = installParameterRecordCopy(nullptr);
  setParamKatalogXAnz(current, 9);
  setParamPrinterProfileURL(current, "/profiles/other.icc");
  setParamConvertAndModifyCalculateSuperpaletteFile(current, "/palettes/super.act");
  // The edits are already in the current record, so applying leaves its values alone and gives up
  // the kept copy.
  applyParameterRecordCopy(kept);

  EXPECT_EQ(currentParameterRecord(), current);
  EXPECT_EQ(getParamKatalogXAnz(current), 9);
  EXPECT_EQ(getParamPrinterProfileURL(current), "/profiles/other.icc");
  EXPECT_EQ(getParamConvertAndModifyCalculateSuperpaletteFile(current), "/palettes/super.act");
}

// A pointer to the current record that a job or the shared bridge took while the
// dialog edited stays the current record after the edits are applied or dropped, and
// reads the values current then: no record anyone can reach is freed.
TEST_F(CurrentParameterRecord, PointersTakenDuringAnEditOutliveApplyAndRestore) {
  struct Case {
    bool apply;
    SInt32 edited, afterwards;
    const char* editedURL;
    const char* urlAfterwards;
  };
  // The second case builds on the first: its copy is taken when the record holds 9 and a.icc, so
  // restoring returns to those and not to the defaults of the fixture.
  const Case cases[] = {{true, 9, 9, "/profiles/a.icc", "/profiles/a.icc"},
                        {false, 5, 9, "/profiles/b.icc", "/profiles/a.icc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apply ? "apply" : "restore");
    T_ParameterRec* kept = installParameterRecordCopy(nullptr);
    ASSERT_NE(kept, nullptr);
    T_ParameterRec* taken = currentParameterRecord();  // as a job reads it through the shared context
    setParamKatalogXAnz(taken, c.edited);
    setParamPrinterProfileURL(taken, c.editedURL);
    c.apply ? applyParameterRecordCopy(kept) : restoreParameterRecord(kept);
    // The address has to be the same after both calls, because whoever took the pointer goes on
    // using it.
    EXPECT_EQ(currentParameterRecord(), taken);
    EXPECT_EQ(getParamKatalogXAnz(taken), c.afterwards);
    EXPECT_EQ(getParamPrinterProfileURL(taken), c.urlAfterwards);
  }
}

TEST_F(CurrentParameterRecord, NullKeptRecordDoesNothing) {
  T_ParameterRec* current = currentParameterRecord();
  applyParameterRecordCopy(nullptr);
  restoreParameterRecord(nullptr);
  EXPECT_EQ(currentParameterRecord(), current);
}

TEST_F(CurrentParameterRecord, PrivateCopyIsIndependent) {
  T_ParameterRec* copy = copyParameterRecord(nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(getParamPrinterProfileURL(copy), "/profiles/printer.icc");
  // Clears the copy's own string; the current record must still have its URL after that and after
  // the disposal.
  setParamPrinterProfileURL(copy, "");
  setParamKatalogXAnz(copy, 11);
  disposeParameterRecord(&copy);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(getParamPrinterProfileURL(currentParameterRecord()), "/profiles/printer.icc");
  EXPECT_EQ(getParamKatalogXAnz(currentParameterRecord()), 3);
}

// Jobs copy the current record on their own threads while the main thread edits it,
// applies and drops the edits: every copy is whole and no freed record is read.
TEST_F(CurrentParameterRecord, CopiesOnOtherThreadsDuringReplacement) {
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> jobs;
  for (int t = 0; t < 2; ++t)
    jobs.emplace_back([&] {
      while (!stop.load()) {
        T_ParameterRec* copy = copyParameterRecord(nullptr);
        // The main thread never edits katalogYAnz, whose default is 4, and never sets an empty
        // URL, so either one in a copy means that it is broken.
        if (!copy || getParamKatalogYAnz(copy) != 4 || getParamPrinterProfileURL(copy).empty())
          bad.fetch_add(1);
        disposeParameterRecord(&copy);
      }
    });
  for (int i = 0; i < 300; ++i) {
    T_ParameterRec* kept = installParameterRecordCopy(nullptr);
    setParamPrinterProfileURL(currentParameterRecord(), i % 2 ? "/profiles/a.icc" : "/profiles/b.icc");
    // Rounds 0, 3, 6 and so on restore and the other two thirds apply, so the jobs meet both ways
    // of ending an edit.
    if (i % 3)
      applyParameterRecordCopy(kept);
    else
      restoreParameterRecord(kept);
  }
  // The threads have to end before the count is read and before TearDown disposes of the record
  // they copy from.
  stop = true;
  for (auto& j : jobs)
    j.join();
  EXPECT_EQ(bad.load(), 0);
}

// Jobs read a URL of the current record itself while the main thread replaces it: the
// read never meets the string the replacement freed.
TEST_F(CurrentParameterRecord, URLReadsOnOtherThreadsDuringReplacement) {
  // Names this long make std::string keep its characters in a separate heap block, so a read after
  // the release would touch freed memory and not a buffer inside the string object.
  const std::string a = "/profiles/a-name-too-long-for-the-short-string-buffer.icc";
  const std::string b = "/profiles/b-name-too-long-for-the-short-string-buffer.icc";
  // Set before the threads start, since the URL from SetUp is neither a nor b and would be counted
  // as bad.
  setParamPrinterProfileURL(currentParameterRecord(), b);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> jobs;
  for (int t = 0; t < 2; ++t)
    jobs.emplace_back([&] {
      while (!stop.load()) {
        // The getter returns a string of its own, so comparing it needs no lock, even if the
        // record's URL is replaced meanwhile.
        const std::string url = getParamPrinterProfileURL(currentParameterRecord());
        if (url != a && url != b)
          bad.fetch_add(1);
      }
    });
  // Round 0 sets b, which is there already; from then on each round names the other path and so
  // replaces the string.
  for (int i = 0; i < 20000; ++i)
    setParamPrinterProfileURL(currentParameterRecord(), i % 2 ? a : b);
  stop = true;
  for (auto& j : jobs)
    j.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace od
