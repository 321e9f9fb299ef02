#include "Backend/Formats/TIFFFiles/MultiPageTIFF.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "Backend/Formats/TIFFFiles/TIFFWriterTestSupport.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::Kind;
using test::TIFFSaver;

constexpr std::size_t kW = 12, kH = 5;

/// Reads the directories of a TIFF file the way a reader would: for each, its tags with
/// type, count and value field, the sub-directory values and the first strip's bytes.
struct ReadPage {
  std::map<UInt16, std::pair<UInt32, UInt32>> entries;  // tag -> (count, value)
  std::map<UInt16, UInt32> exifTags;                       // tag -> value of the Exif directory
  Bytes firstStrip;
};

std::vector<ReadPage> pagesOf(const Bytes& f) {
  std::vector<ReadPage> pages;
  const bool le = f.size() > 1 && f[0] == 'I';
  const auto u16 = [&](std::size_t at) -> UInt32 {
    if (at + 2 > f.size()) return 0;
    return le ? f[at] | f[at + 1] << 8 : f[at] << 8 | f[at + 1];
  };
  const auto u32 = [&](std::size_t at) { return le ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
  std::set<UInt32> seen;
  for (UInt32 dir = u32(4); dir && dir < f.size() && seen.insert(dir).second && pages.size() < 20;) {
    ReadPage p;
    const UInt32 n = u16(dir);
    for (UInt32 i = 0; i < n; ++i) {
      const std::size_t e = dir + 2 + 12 * i;
      const UInt16 type = UInt16(u16(e + 2));
      p.entries[UInt16(u16(e))] = {u32(e + 4), type == 3 && u32(e + 4) == 1 ? u16(e + 8) : u32(e + 8)};
    }
    if (p.entries.count(34665)) {
      const UInt32 exif = p.entries[34665].second;
      for (UInt32 i = 0; i < u16(exif); ++i) p.exifTags[UInt16(u16(exif + 2 + 12 * i))] = u32(exif + 2 + 12 * i + 8);
    }
    const auto offsets = p.entries[273], counts = p.entries[279];
    const UInt32 first = offsets.first == 1 ? offsets.second : u32(offsets.second);
    const UInt32 length = counts.first == 1 ? counts.second : u32(counts.second);
    if (std::size_t(first) + length <= f.size()) p.firstStrip.assign(f.begin() + first, f.begin() + first + length);
    pages.push_back(p);
    dir = u32(dir + 2 + 12 * n);
  }
  return pages;
}

/// A grey page filled with one value (uncompressed, BlackIsZero), so its strip shows it.
void makeFilled(TIFFSaver& s, UInt8 value) {
  s.make(Kind::grey8, kW, kH);
  std::memset(CGBitmapContextGetData(s.image), value, ODQGetBitmapContextDataSize(s.image));
  s.options.setInteger(1, "ODSaveTIFFPhotometric");
}

/// Metadata of every kind the first page alone carries.
void addMetadata(TIFFSaver& s) {
  createEXIFStructIfNeeded(&s.rec()->EXIFDataPtr);
  setEXIFEntryRational(s.rec()->EXIFDataPtr, kEXIFSectionExif, 33434, 1, 250);
  appendEXIFShort(s.rec()->EXIFDataPtr, kEXIFSectionExif, 34855, 400);
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  for (Handle* h : {&s.rec()->XMPHdl, &s.rec()->PathArr[0].NameHdl, &s.rec()->PathArr[0].DataHdl})
    if (*h) DisposeHandle(*h), *h = nullptr;
  s.rec()->XMPHdl = NewHandle(Size(packet.size()));
  std::memcpy(*s.rec()->XMPHdl, packet.data(), packet.size());
  s.rec()->PathAnz = 1;
  s.rec()->PathArr[0].ResIndex = 2000;
  s.rec()->PathArr[0].NameHdl = NewHandle(2);
  std::memcpy(*s.rec()->PathArr[0].NameHdl, "\x01P", 2);
  s.rec()->PathArr[0].DataLen = 26;
  s.rec()->PathArr[0].DataHdl = NewHandle(26);
  std::memset(*s.rec()->PathArr[0].DataHdl, 3, 26);
}

bool hasFirstPageMetadata(const ReadPage& p) {
  return p.entries.count(34665) && p.entries.count(700) && p.entries.count(34377);
}
bool hasNoFirstPageMetadata(const ReadPage& p) {
  return !p.entries.count(34665) && !p.entries.count(700) && !p.entries.count(34377) && !p.entries.count(34853);
}

std::vector<std::string> folderNames(const test::TestFolder& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder.path)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

/// A 'GIFf' animation of three grey frames filled with base, base + 40 and base + 80.
void makeThreeFrameFilm(TIFFSaver& s, int base = 60) {
  makeFilled(s, UInt8(base));
  T_BildRecS* r = s.rec();
  r->BitsProPixel = 8;
  r->FilmPtr = allocateFilmTable();
  r->FilmTyp = FOUR_CHAR_CODE("GIFf");
  for (int i = 0; i < 3; ++i) {
    CGPtr<CGContext> frame(ODQCreateGrayBitmapContext(kW, kH, 8));
    std::memset(CGBitmapContextGetData(frame.get()), base + 40 * i, ODQGetBitmapContextDataSize(frame.get()));
    setFilmFrameContext(s.document.get(), i, frame.get());
    r->FilmPtr->BildArr[i].FrameRect = LongRectangleS{0, 0, SInt32(kW), SInt32(kH)};
    r->FilmPtr->BildArr[i].DelayZeit = 100;
    r->FilmPtr->BildArr[i].Gueltig = 1;
  }
  r->FilmBilderAnz = 3;
  selectFilmFrame(s.document.get(), 0);
}

TEST(MultiPageTIFF, FrameAnimationSavedInteractivelyGivesOnePagePerFrameWithMetadataOnTheFirst) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "libtiff-tools");
  TIFFSaver s;
  makeThreeFrameFilm(s);
  addMetadata(s);
  test::writeFileBytes(s.path(), Bytes(100, 1));  // an older file of that name
  ASSERT_TRUE(s.save("out.tif", 0));
  EXPECT_EQ(test::tiffinfoComplaints(s.path()), "");
  const std::string info = test::captureCommand("tiffinfo " + s.path());
  std::size_t directories = 0;
  for (std::size_t at = info.find("=== TIFF directory"); at != std::string::npos;
       at = info.find("=== TIFF directory", at + 1))
    ++directories;
  EXPECT_EQ(directories, 3u) << info;
  const auto pages = pagesOf(s.file());
  ASSERT_EQ(pages.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pages[std::size_t(i)].firstStrip, Bytes(kW * kH, UInt8(60 + 40 * i)));
  EXPECT_TRUE(hasFirstPageMetadata(pages[0]));
  EXPECT_EQ(pages[0].exifTags.count(34855), 1u);
  EXPECT_TRUE(hasNoFirstPageMetadata(pages[1]));
  EXPECT_TRUE(hasNoFirstPageMetadata(pages[2]));
  // The options are as they were, the last frame is shown, nothing else is left behind.
  EXPECT_TRUE(s.options.boolForKey("ODSaveTIFFEmbedEXIF"));
  EXPECT_TRUE(s.options.boolForKey("ODSaveTIFFEmbedPaths"));
  EXPECT_EQ(s.rec()->FilmAktBild, 2);
  EXPECT_EQ(folderNames(s.folder), std::vector<std::string>{"out.tif"});

  // From a batch (alert mode not 0) the current frame alone.
  ASSERT_TRUE(s.save("batch.tif", 1));
  const auto single = pagesOf(s.file("batch.tif"));
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].firstStrip, Bytes(kW * kH, 140));
}

TEST(MultiPageTIFF, AnimationsSavedAtOnceIntoOneFolderKeepTheirOwnPages) {
  // Work files named after the clock would be shared by saves that start together.
  constexpr int kSaves = 4;
  std::vector<std::unique_ptr<TIFFSaver>> savers;
  for (int i = 0; i < kSaves; ++i) {
    savers.push_back(std::make_unique<TIFFSaver>());
    makeThreeFrameFilm(*savers.back(), 20 + i);
  }
  const FSRef folder = savers[0]->folder.ref();
  std::vector<std::thread> threads;
  std::vector<int> results(kSaves, 0);
  for (int i = 0; i < kSaves; ++i)
    threads.emplace_back([&, i] {
      TIFFSaver& s = *savers[std::size_t(i)];
      results[std::size_t(i)] =
          writeTIFFImage(s.context.get(), s.document.get(), s.image, kW, kH, "out" + std::to_string(i) + ".tif", 72,
                         72, &folder, &s.options, 0, nullptr, nullptr, nullptr);
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kSaves; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(results[std::size_t(i)]) << savers[std::size_t(i)]->context->messageStr;
    const auto pages = pagesOf(savers[0]->file("out" + std::to_string(i) + ".tif"));
    ASSERT_EQ(pages.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(pages[std::size_t(k)].firstStrip, Bytes(kW * kH, UInt8(20 + i + 40 * k)));
  }
  EXPECT_EQ(folderNames(savers[0]->folder).size(), std::size_t(kSaves));
}

TEST(MultiPageTIFF, AppendingMovesThePageAndItsExifAndGpsDirectories) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiff2rgba"), "libtiff-tools");
  for (int order = 0; order <= 1; ++order) {
    SCOPED_TRACE(order ? "II" : "MM");
    TIFFSaver s;
    s.options.setInteger(order, "ODSaveTIFFNumberFormat");
    makeFilled(s, 70);  // 60 strip bytes: an even main file
    s.make(Kind::grey8, 11, 3);  // 33 strip bytes: an odd main file, one byte of filler
    std::memset(CGBitmapContextGetData(s.image), 70, ODQGetBitmapContextDataSize(s.image));
    ASSERT_TRUE(s.save("main.tif"));
    ASSERT_EQ(s.file("main.tif").size() % 2, 1u);
    makeFilled(s, 90);
    addMetadata(s);
    setEXIFRationalTriple(s.rec()->EXIFDataPtr, kEXIFSectionGPS, 2, 48, 1, 51, 1, 30, 1);
    appendEXIFEntry(s.rec()->EXIFDataPtr, kEXIFSectionGPS, 5, kEXIFTypeByte, 0, 1);
    s.options.setBool(true, "ODSaveTIFFStripeStream");  // strip tables as arrays
    ASSERT_TRUE(s.save("page.tif"));
    const FSRef page = s.folder.ref("page.tif"), main = s.folder.ref("main.tif");
    ASSERT_TRUE(appendTIFFPages(s.context.get(), &page, &main, 1, true));
    EXPECT_FALSE(s.folder.exists("page.tif"));
    EXPECT_EQ(test::tiffinfoComplaints(s.path("main.tif")), "");
    const Bytes f = s.file("main.tif");
    const auto pages = pagesOf(f);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].firstStrip, Bytes(33, 70));
    EXPECT_EQ(pages[1].firstStrip.size(), kW * 3);  // 8 KB strips: 3 rows in the first
    EXPECT_EQ(pages[1].firstStrip, Bytes(kW * 3, 90));
    // The moved Exif directory holds the entries, its rational value points at 1/250.
    ASSERT_EQ(pages[1].exifTags.count(33434), 1u);
    const UInt32 rational = pages[1].exifTags.at(33434);
    ASSERT_LT(rational + 8, f.size());
    const auto u32 = [&](std::size_t at) {
      return order ? UInt32(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | UInt32(f[at + 3]) << 24)
                   : UInt32(UInt32(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3]);
    };
    EXPECT_EQ(u32(rational), 1u);
    EXPECT_EQ(u32(rational + 4), 250u);
    // The GPS directory too: its latitude is the three rationals.
    const UInt32 gps = pages[1].entries.at(34853).second;
    ASSERT_LT(gps + 2 + 24, f.size());
    const UInt32 latitude = u32(gps + 2 + 8);  // entry of tag 2 comes first
    EXPECT_EQ(u32(latitude), 48u);
    EXPECT_EQ(u32(latitude + 16), 30u);
    // libtiff reads the second page's pixels.
    ASSERT_TRUE(test::runCommand("tiffcp " + s.path("main.tif") + ",1 " + s.path("second.tif")));
    const Bytes second = test::tiff2rgbaPixels(s.path("second.tif"), s.path("rgba.tif"));
    ASSERT_EQ(second.size(), kW * kH * 4);
    EXPECT_EQ(second[0], 90);
  }
}

TEST(MultiPageTIFF, AppendRefusesAnotherByteOrderOrABrokenChainAndChangesNothing) {
  TIFFSaver s;
  makeFilled(s, 50);
  ASSERT_TRUE(s.save("main.tif"));
  s.options.setInteger(0, "ODSaveTIFFNumberFormat");
  ASSERT_TRUE(s.save("page.tif"));
  const FSRef page = s.folder.ref("page.tif"), main = s.folder.ref("main.tif");
  const Bytes mainBefore = s.file("main.tif"), pageBefore = s.file("page.tif");
  EXPECT_FALSE(appendTIFFPages(s.context.get(), &page, &main, 1, true));
  EXPECT_NE(s.context->messageStr.find("different numbering (little and big endian)"), std::string::npos)
      << s.context->messageStr;
  EXPECT_EQ(s.file("main.tif"), mainBefore);
  EXPECT_EQ(s.file("page.tif"), pageBefore);

  // A main file whose last directory points back at itself, and one that points outside.
  s.options.setInteger(1, "ODSaveTIFFNumberFormat");
  ASSERT_TRUE(s.save("page.tif"));
  for (UInt32 next : {0u, 0x7FFFFFF0u}) {
    Bytes looped = mainBefore;
    const UInt32 dir = looped[4] | looped[5] << 8 | looped[6] << 16 | UInt32(looped[7]) << 24;
    const UInt32 n = looped[dir] | looped[dir + 1] << 8;
    const UInt32 target = next ? next : dir;
    for (int i = 0; i < 4; ++i) looped[dir + 2 + 12 * n + UInt32(i)] = UInt8(target >> (8 * i));
    test::writeFileBytes(s.path("main.tif"), looped);
    EXPECT_FALSE(appendTIFFPages(s.context.get(), &page, &main, 1, false));
    EXPECT_EQ(s.file("main.tif"), looped);
  }
  EXPECT_EQ(folderNames(s.folder), (std::vector<std::string>{"main.tif", "page.tif"}));

  // The file onto itself, under its own name or a hard link's: refused, nothing removed.
  test::writeFileBytes(s.path("main.tif"), mainBefore);
  ASSERT_EQ(::link(s.path("main.tif").c_str(), s.path("linked.tif").c_str()), 0);
  for (const char* name : {"main.tif", "linked.tif"}) {
    SCOPED_TRACE(name);
    const FSRef same = s.folder.ref(name);
    s.context->messageStr.clear();
    EXPECT_FALSE(appendTIFFPages(s.context.get(), &same, &main, 1, true));
    EXPECT_NE(s.context->messageStr.find("same file"), std::string::npos) << s.context->messageStr;
    EXPECT_EQ(s.file("main.tif"), mainBefore);
    EXPECT_EQ(s.file("linked.tif"), mainBefore);
  }
}

// Fields carried from one file's first page into another's: read in either byte order
// and written in the other's, added only where the page lacks them, the file reading
// whole in libtiff; a cut file gives none, and a file of several pages or fields it
// already has are left byte for byte.
TEST(MultiPageTIFF, FieldsCarriedIntoAPageAreAddedOnlyWhereMissing) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffset") && test::haveTool("tiffinfo") && test::haveTool("tiffcp"),
                       "libtiff-tools");
  TIFFSaver s;
  makeFilled(s, 50);
  s.options.setInteger(0, "ODSaveTIFFNumberFormat");
  ASSERT_TRUE(s.save("from.tif"));
  s.options.setInteger(1, "ODSaveTIFFNumberFormat");
  ASSERT_TRUE(s.save("into.tif"));
  ASSERT_TRUE(test::runCommand("tiffset -s 285 'Page A' " + s.path("from.tif") + " && tiffset -s 297 2 5 " +
                               s.path("from.tif") + " && tiffset -s 318 0.3127 0.329 " + s.path("from.tif")));
  const std::vector<TIFFField> fields = tiffFirstPageFields(s.path("from.tif"), {285, 297, 318, 256});
  ASSERT_EQ(fields.size(), 4u);
  const auto widthLine = [&](const std::string& name) {
    const std::string text = test::captureCommand("tiffinfo " + s.path(name) + " 2>&1");
    const std::size_t at = text.find("Image Width:");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };
  const std::string width = widthLine("into.tif");
  ASSERT_FALSE(width.empty());
  ASSERT_TRUE(addTIFFFirstPageFields(s.path("into.tif"), fields));
  EXPECT_EQ(widthLine("into.tif"), width);
  const std::string info = test::captureCommand("tiffinfo " + s.path("into.tif") + " 2>&1");
  EXPECT_NE(info.find("PageName: Page A"), std::string::npos) << info;
  EXPECT_NE(info.find("Page Number: 2-5"), std::string::npos) << info;
  EXPECT_NE(info.find("White Point: 0.3127-0.329"), std::string::npos) << info;
  EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
  EXPECT_TRUE(test::runCommand("tiffcp " + s.path("into.tif") + " " + s.path("copy.tif")));
  // Nothing to add, a file of several pages, a cut source: nothing changes.
  const Bytes carried = s.file("into.tif");
  EXPECT_FALSE(addTIFFFirstPageFields(s.path("into.tif"), fields));
  EXPECT_EQ(s.file("into.tif"), carried);
  ASSERT_TRUE(test::runCommand("tiffcp " + s.path("from.tif") + " " + s.path("from.tif") + " " + s.path("two.tif")));
  ASSERT_TRUE(test::runCommand("tiffcp " + s.path("from.tif") + " " + s.path("from.tif") + " " + s.path("two.tif")));
  const Bytes two = s.file("two.tif");
  std::vector<TIFFField> other = fields;
  for (TIFFField& field : other) field.tag = UInt16(field.tag + 40000 - 200);
  EXPECT_FALSE(addTIFFFirstPageFields(s.path("two.tif"), other));
  EXPECT_EQ(s.file("two.tif"), two);
  Bytes cut = s.file("from.tif");
  cut.resize(cut.size() / 2);
  test::writeFileBytes(s.path("cut.tif"), cut);
  EXPECT_TRUE(tiffFirstPageFields(s.path("cut.tif"), {285, 297, 318}).empty());
}

// A page file of several pages moves whole: each of its directories' links to the next
// one moves with it, and every page reads, in libtiff too.
TEST(MultiPageTIFF, AppendingAFileOfSeveralPagesKeepsItsChain) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "libtiff-tools");
  for (int order = 0; order <= 1; ++order) {
    SCOPED_TRACE(order ? "II" : "MM");
    TIFFSaver s;
    s.options.setInteger(order, "ODSaveTIFFNumberFormat");
    const UInt8 fills[] = {40, 80, 120, 160};
    const char* names[] = {"main.tif", "pages.tif", "p2.tif", "p3.tif"};
    for (int i = 0; i < 4; ++i) {
      makeFilled(s, fills[i]);
      ASSERT_TRUE(s.save(names[i]));
    }
    // pages.tif gets three pages, then goes onto main.tif.
    for (const char* more : {"p2.tif", "p3.tif"}) {
      const FSRef page = s.folder.ref(more), pages = s.folder.ref("pages.tif");
      ASSERT_TRUE(appendTIFFPages(s.context.get(), &page, &pages, 1, true));
    }
    const FSRef pages = s.folder.ref("pages.tif"), main = s.folder.ref("main.tif");
    ASSERT_TRUE(appendTIFFPages(s.context.get(), &pages, &main, 1, false));
    EXPECT_EQ(test::tiffinfoComplaints(s.path("main.tif")), "");
    const auto read = pagesOf(s.file("main.tif"));
    ASSERT_EQ(read.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(read[i].firstStrip, Bytes(kW * kH, fills[i])) << i;
  }
}

/// The single-page file of page i of the five-page file.
std::string partName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "p%d.tif", i);
  return name;
}

/// A five-page file whose page i is filled with 30 + 20 i, the first with metadata; and
/// an opener that gives page i of it as a document of that fill value, counting calls.
struct FivePages {
  TIFFSaver s;
  std::vector<SInt32> opened;
  SInt32 failAt = -1;
  SInt32 pageCount = 5;

  FivePages() {
    for (int i = 4; i >= 0; --i) {
      makeFilled(s, UInt8(30 + 20 * i));
      if (i == 0) addMetadata(s);
      EXPECT_TRUE(s.save(i == 0 ? "five.tif" : partName(i)));
    }
    for (int i = 1; i <= 4; ++i) {
      const FSRef page = s.folder.ref(partName(i)), main = s.folder.ref("five.tif");
      EXPECT_TRUE(appendTIFFPages(s.context.get(), &page, &main, 1, true));
    }
  }
  TIFFPageOpener opener() {
    return [this](const FSRef& file, SInt32 page, SInt32 count, std::shared_ptr<ODDocumentData>* document) {
      EXPECT_TRUE(isSameFSRef(&file, &static_cast<const FSRef&>(s.folder.ref("five.tif"))));
      EXPECT_EQ(count, pageCount);
      opened.push_back(page);
      if (page == failAt) return false;
      *document = ODDocumentData::create(s.context.get());
      CGPtr<CGContext> image(ODQCreateGrayBitmapContext(kW, kH, 8));
      std::memset(CGBitmapContextGetData(image.get()), 30 + 20 * page, ODQGetBitmapContextDataSize(image.get()));
      setCurrentImageContext(document->get(), image.get());
      setImageDimensions(document->get(), kW, kH);
      (*document)->bildPtr()->Xdpi = (*document)->bildPtr()->Ydpi = 72;
      return true;
    };
  }
};

TEST(MultiPageTIFF, ReplacingPageThreeOfFiveKeepsTheOrderAndTheFirstPageMetadata) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "libtiff-tools");
  FivePages five;
  TIFFSaver& s = five.s;
  const Bytes before = s.file("five.tif");
  ASSERT_EQ(pagesOf(before).size(), 5u);
  // Files of the user with the names such jobs once used stay as they are.
  const std::vector<std::string> userFiles = {"tifftmp.tif", "tifftmp1.tif", "tifftmpz.tif"};
  for (const std::string& name : userFiles) test::writeFileBytes(s.path(name), Bytes(7, 'u'));
  makeFilled(s, 222);
  addMetadata(s);  // the edited page's own metadata stays off its page
  s.rec()->AktSeite = 3;
  s.rec()->Seiten = 5;
  const FSRef folder = s.folder.ref();
  ASSERT_TRUE(replaceTIFFPageInFile(s.context.get(), s.document.get(), s.image, kW, kH, "five.tif", 72, 72, &folder,
                                    &s.options, 1, nullptr, five.opener()));
  EXPECT_EQ(five.opened, (std::vector<SInt32>{0, 1, 2, 4}));
  const auto pages = pagesOf(s.file("five.tif"));
  ASSERT_EQ(pages.size(), 5u);
  const UInt8 fills[] = {30, 50, 70, 222, 110};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(pages[i].firstStrip, Bytes(kW * kH, fills[i])) << "page " << i;
  for (std::size_t i = 1; i < 5; ++i) EXPECT_TRUE(hasNoFirstPageMetadata(pages[i])) << "page " << i;
  EXPECT_TRUE(s.options.boolForKey("ODSaveTIFFEmbedEXIF"));
  for (const std::string& name : userFiles) EXPECT_EQ(s.file(name), Bytes(7, 'u')) << name;
  EXPECT_EQ(folderNames(s.folder), (std::vector<std::string>{"five.tif", "tifftmp.tif", "tifftmp1.tif", "tifftmpz.tif"}));
  EXPECT_EQ(test::tiffinfoComplaints(s.path("five.tif")), "");

  // Page 0 saved from the document keeps its metadata on page 0.
  FivePages again;
  makeFilled(again.s, 200);
  addMetadata(again.s);
  again.s.rec()->AktSeite = 0;
  again.s.rec()->Seiten = 5;
  const FSRef folder2 = again.s.folder.ref();
  ASSERT_TRUE(replaceTIFFPageInFile(again.s.context.get(), again.s.document.get(), again.s.image, kW, kH,
                                    "five.tif", 72, 72, &folder2, &again.s.options, 1, nullptr, again.opener()));
  const auto pages0 = pagesOf(again.s.file("five.tif"));
  ASSERT_EQ(pages0.size(), 5u);
  EXPECT_EQ(pages0[0].firstStrip, Bytes(kW * kH, 200));
  EXPECT_TRUE(hasFirstPageMetadata(pages0[0]));
}

// Saving one edited page keeps every page's compression (deflate, PackBits, LZW with
// the predictor), the edited one's too unless the options name another; the option is
// as it was afterwards.
TEST(MultiPageTIFF, ReplacingAPageKeepsEachPagesCompression) {
  struct Case {
    SInt64 chosen;          // the options' compression when the page is saved
    UInt32 expected[3];     // the compression tags of the pages written
  };
  for (const Case& c : {Case{1, {8, 32773, 5}}, Case{3, {8, 5, 5}}}) {
    SCOPED_TRACE(c.chosen);
    FivePages file;  // written uncompressed: rewritten below as three pages of their own kinds
    TIFFSaver& s = file.s;
    const SInt64 kinds[3] = {7, 2, 4};
    for (int i = 2; i >= 0; --i) {
      makeFilled(s, UInt8(30 + 20 * i));
      s.options.setInteger(kinds[i], "ODSaveTIFFCompression");
      ASSERT_TRUE(s.save(i == 0 ? "five.tif" : partName(i)));
    }
    for (int i = 1; i <= 2; ++i) {
      const FSRef page = s.folder.ref(partName(i)), main = s.folder.ref("five.tif");
      ASSERT_TRUE(appendTIFFPages(s.context.get(), &page, &main, 1, true));
    }
    file.pageCount = 3;
    makeFilled(s, 222);
    s.options.setInteger(c.chosen, "ODSaveTIFFCompression");
    s.rec()->AktSeite = 1;
    s.rec()->Seiten = 3;
    const FSRef folder = s.folder.ref();
    ASSERT_TRUE(replaceTIFFPageInFile(s.context.get(), s.document.get(), s.image, kW, kH, "five.tif", 72, 72,
                                      &folder, &s.options, 1, nullptr, file.opener()));
    const auto pages = pagesOf(s.file("five.tif"));
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(pages[i].entries.at(259).second, c.expected[i]) << "page " << i;
    EXPECT_EQ(pages[2].entries.count(317) ? pages[2].entries.at(317).second : 1u, 2u);  // the predictor stays
    EXPECT_EQ(s.options.integerForKey("ODSaveTIFFCompression"), c.chosen);
    if (test::haveTool("tiffinfo")) {
      EXPECT_EQ(test::tiffinfoComplaints(s.path("five.tif")), "");
    }
  }
}

TEST(MultiPageTIFF, APageThatCannotBeReadLeavesTheFileAsItWasAndNoTemporaries) {
  FivePages five;
  TIFFSaver& s = five.s;
  const Bytes before = s.file("five.tif");
  makeFilled(s, 222);
  s.rec()->AktSeite = 1;
  s.rec()->Seiten = 5;
  five.failAt = 3;
  const FSRef folder = s.folder.ref();
  EXPECT_FALSE(replaceTIFFPageInFile(s.context.get(), s.document.get(), s.image, kW, kH, "five.tif", 72, 72, &folder,
                                     &s.options, 1, nullptr, five.opener()));
  EXPECT_EQ(s.file("five.tif"), before);
  EXPECT_EQ(folderNames(s.folder), std::vector<std::string>{"five.tif"});
  EXPECT_TRUE(s.options.boolForKey("ODSaveTIFFEmbedXMP"));
}

TEST(MultiPageTIFF, EveryPageOfASourceBecomesOnePageUnderTheTargetName) {
  FivePages five;
  five.pageCount = 3;
  TIFFSaver& s = five.s;
  test::writeFileBytes(s.path("target.tif"), Bytes(10, 9));
  const TIFFPageSaver saver = [&](ODDocumentData* document, const std::string& name, const FSRef& folder,
                                  FSRef* saved) {
    EXPECT_EQ(document->bildPtr()->Format, kTIFFDocumentFileType);
    EXPECT_EQ(document->bildPtr()->Seiten, 0);
    CGContextRef image = getCurrentImageContext(document);
    return writeSingleTIFFFile(s.context.get(), document, image, kW, kH, name, 72, 72, &folder, &s.options, 1,
                               nullptr, saved, nullptr);
  };
  FSRef saved{};
  ASSERT_TRUE(saveMultiPageDocumentAsTIFF(s.context.get(), "target.tif", 3, &saved, s.folder.ref("five.tif"),
                                          s.folder.ref(), five.opener(), saver));
  EXPECT_TRUE(isSameFSRef(&saved, &static_cast<const FSRef&>(s.folder.ref("target.tif"))));
  const auto pages = pagesOf(s.file("target.tif"));
  ASSERT_EQ(pages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(pages[i].firstStrip, Bytes(kW * kH, UInt8(30 + 20 * i)));
  EXPECT_EQ(folderNames(s.folder), (std::vector<std::string>{"five.tif", "target.tif"}));

  // A page that fails: the old target stays and nothing is left behind.
  test::writeFileBytes(s.path("target.tif"), Bytes(10, 9));
  five.failAt = 2;
  EXPECT_FALSE(saveMultiPageDocumentAsTIFF(s.context.get(), "target.tif", 3, nullptr, s.folder.ref("five.tif"),
                                           s.folder.ref(), five.opener(), saver));
  EXPECT_EQ(s.file("target.tif"), Bytes(10, 9));
  EXPECT_EQ(folderNames(s.folder), (std::vector<std::string>{"five.tif", "target.tif"}));
}

}  // namespace
}  // namespace od
