#include "Backend/Shared/Batch/HTMLCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Backend/Formats/Further/CameraRawTestSupport.h"
#include "Backend/Shared/Batch/BatchRunEntries.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

class HTMLCatalogTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    std::filesystem::create_directory(folder.file("photos"));
    std::filesystem::create_directory(folder.file("catalog"));
    setParamKatalogXAnz(params, 3);
    setParamKatalogYAnz(params, 2);
    setParamKatalogThumbWidth(params, 40);
    setParamKatalogThumbHeight(params, 30);
    setParamCreateImagesFolder(params, 1);
    setParamLinkThumbsToImages(params, 1);
    setParamHtmlImagesOpenKind(params, 0);
    setParamLinkedImageWidth(params, 100);
    setParamLinkedImageHeight(params, 100);
    setParamNavigationKind(params, 0);
    setParamKatalogDisplayName(params, 1);
    setParamKatalogDisplayNameWithExtension(params, 1);
    setParamKatalogLineEnds(params, 1);
    defaults->setObject(PropertyValue(std::string("index.html")), "ODKatalogHTMLNameStr");
  }
  /// Pillow pictures of the sizes under the names in the photos folder.
  void makePhotos(const std::vector<std::pair<std::string, std::pair<int, int>>>& photos) {
    std::string script = "import sys, os\nfrom PIL import Image\n";
    for (const auto& [name, size] : photos)
      script += "Image.new('RGB', (" + std::to_string(size.first) + ", " + std::to_string(size.second) +
                "), (200, 40, 90)).save(os.path.join(sys.argv[1], " + pythonText(name) + "), 'PNG')\n";
    ASSERT_TRUE(test::runPython(folder.path(), script, test::shellQuoted(folder.file("photos"))));
  }
  static std::string pythonText(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    return out + "'";
  }
  std::vector<std::string> photoPaths() {
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(folder.file("photos"))) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  void run() {
    const std::string destination = folder.file("catalog");
    runCatalogBatch(context, photoPaths(), &destination, 0, nullptr, nullptr);
  }
  std::string read(const std::string& relative) {
    std::ifstream in(folder.file("catalog/" + relative), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  /// Every page passes xmllint, every href and src names a file of the catalogue
  /// (file URLs are checked on disk too), and every thumbnail fits the box. Prints
  /// what is wrong; empty when all is well.
  std::string checkCatalog(int boxWidth, int boxHeight) {
    const std::string script = R"PY(
import sys, os, subprocess, urllib.parse
from html.parser import HTMLParser
from PIL import Image
root = os.path.realpath(sys.argv[1]); bw = int(sys.argv[2]); bh = int(sys.argv[3])
problems = []; checked = 0
class Links(HTMLParser):
    def __init__(self):
        super().__init__(); self.links = []
    def handle_starttag(self, tag, attrs):
        for k, v in attrs:
            if k in ('href', 'src') and v is not None: self.links.append(v)
for folder, _, files in os.walk(root):
    for f in files:
        path = os.path.join(folder, f)
        if f.endswith('.html'):
            r = subprocess.run(['xmllint', '--html', '--noout', path], capture_output=True, text=True)
            if r.returncode != 0 or r.stderr.strip(): problems.append('xmllint ' + f + ': ' + r.stderr.strip())
            p = Links(); p.feed(open(path, 'rb').read().decode('utf-8'))
            for link in p.links:
                checked += 1
                if link.startswith('file:///'): target = urllib.parse.unquote(link[7:])
                else:
                    target = os.path.realpath(os.path.join(folder, urllib.parse.unquote(link)))
                    if not target.startswith(root + os.sep): problems.append('outside: ' + link)
                if not os.path.isfile(target): problems.append('missing in ' + f + ': ' + link)
        elif os.path.basename(folder) == 'thumbnails':
            w, h = Image.open(path).size
            if w > bw or h > bh: problems.append('thumbnail %s is %dx%d' % (f, w, h))
if not checked: problems.append('no links found')
sys.stdout.write('\n'.join(problems))
)PY";
    std::ofstream(folder.file("check.py")) << script;
    return test::captureCommand("/usr/bin/python3 " + test::shellQuoted(folder.file("check.py")) + " " +
                                test::shellQuoted(folder.file("catalog")) + " " + std::to_string(boxWidth) + " " +
                                std::to_string(boxHeight));
  }
  test::ScratchFolder folder;
};

TEST(HTMLCatalogNames, PageNamesByCount) {
  struct Case {
    const char* base;
    SInt32 page, count;
    const char* name;
  };
  const Case cases[] = {
      {"index.html", 1, 2, "index.html"},     {"index.html", 2, 2, "index2.html"},
      {"index.html", 1, 12, "index.html"},    {"index.html", 2, 12, "index02.html"},
      {"index.html", 12, 12, "index12.html"}, {"index.html", 7, 100, "index007.html"},
      {"Katalog Übersicht.HTML", 3, 3, "katalog_uebersicht3.html"}, {"plain", 2, 5, "plain2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(makeCatalogPageFileName(nullptr, c.base, c.page, c.count, false), c.name) << c.base << " " << c.page;
}

TEST(HTMLCatalogNames, TextForMarkupAndLinks) {
  EXPECT_EQ(escapeSpacesForURL("a b c"), "a%20b%20c");
  EXPECT_EQ(escapeQuestionMarksForURL("why?.jpg"), "why%3F.jpg");
  EXPECT_EQ(encodeCatalogURLComponent("my photo?.jpg"), "my%20photo%3F.jpg");
  EXPECT_EQ(encodeCatalogURLComponent("a\"b<c>&'../x"), "a%22b%3Cc%3E%26%27..%2Fx");
  struct Case {
    const char* text;
    const char* charset;
    const char* encoded;
  };
  const Case cases[] = {
      {"Grüße 東京", "utf-8", "Grüße 東京"},
      {"Grüße 東京", "", "Grüße 東京"},
      {"Grüße 東京", "ISO-8859-1", "Gr\xFC\xDF"
                                   "e &#26481;&#20140;"},
      {"Grüße", "us-ascii", "Gr&#252;&#223;e"},
  };
  for (const Case& c : cases) EXPECT_EQ(encodeForCatalogCharset(c.text, c.charset), c.encoded) << c.charset;
}

// Seven readable pictures and one unreadable file on pages of 3 x 2: two index pages
// with the navigation between them, seven sub pages chained by their links, thumbnails
// within the box, linked images scaled to the linked size or copied, and hostile names
// escaped in the markup while every file stays inside the catalogue.
TEST_F(HTMLCatalogTest, TwoPagesWithSubPagesAndHostileNames) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("xmllint"), "Debian's libxml2-utils");
  makePhotos({{"a<b>.png", {200, 100}},
              {"q\"u&o.png", {80, 60}},
              {"..x.png", {60, 120}},
              {"sp ace?.png", {100, 100}},
              {"e.png", {101, 50}},
              {"f.png", {30, 20}},
              {"g.png", {300, 300}}});
  std::ofstream(folder.file("photos/broken.png")) << "not a picture";
  run();

  const std::string first = read("index.html"), second = read("index2.html");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_FALSE(std::filesystem::exists(folder.file("catalog/index3.html")));
  EXPECT_NE(first.find(">Last Page</a>]"), std::string::npos);
  EXPECT_EQ(first.find("First Page"), std::string::npos);
  EXPECT_NE(second.find("[<a href=\"index.html\">First Page</a>]"), std::string::npos);
  EXPECT_EQ(second.find("Last Page"), std::string::npos);
  // The second page's single cell: its open row is closed before the table ends.
  EXPECT_NE(second.find("</td>\n</tr>\n</table>"), std::string::npos);

  // Captions carry the names escaped; no raw markup of a name reaches the page.
  EXPECT_NE(first.find("a&lt;b&gt;.png"), std::string::npos);
  EXPECT_NE(first.find("q&quot;u&amp;o.png"), std::string::npos);
  EXPECT_EQ(first.find("a<b>"), std::string::npos);

  // Seven sub pages: none before the first, no next after the last.
  for (int i = 1; i <= 7; ++i) EXPECT_TRUE(std::filesystem::exists(folder.file("catalog/images/" + std::to_string(i) + ".html"))) << i;
  EXPECT_FALSE(std::filesystem::exists(folder.file("catalog/images/8.html")));
  const std::string sub1 = read("images/1.html"), sub7 = read("images/7.html");
  EXPECT_EQ(sub1.find("Previous Page"), std::string::npos);
  EXPECT_NE(sub1.find("<a href=\"2.html\">Next Page</a>"), std::string::npos);
  EXPECT_NE(sub7.find("<a href=\"6.html\">Previous Page</a>"), std::string::npos);
  EXPECT_EQ(sub7.find("Next Page"), std::string::npos);
  EXPECT_NE(sub7.find("<a href=\"../index2.html\">Index</a>"), std::string::npos);

  EXPECT_EQ(checkCatalog(40, 30), "");
  // A picture within the linked size is copied unchanged; a larger one is scaled.
  EXPECT_EQ(std::filesystem::file_size(folder.file("catalog/images/f.png")),
            std::filesystem::file_size(folder.file("photos/f.png")));
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; print(Image.open(sys.argv[1]).size)\" " +
                                 test::shellQuoted(folder.file("catalog/images/g.png"))),
            "(100, 100)\n");
}

// Carriage returns only, a custom head whose first "%depth%" is removed on index pages
// and becomes "../" on sub pages, and a user's own body text written as typed.
// Caption kinds 3 and 4: the creation and modification date and time of the document's
// file, "date time"; none for a document without a file.
TEST_F(HTMLCatalogTest, DateCaptionsOfTheFile) {
  const std::string path = folder.file("photos/dated.png");
  std::ofstream(path) << "x";
  const std::filesystem::file_time_type stamp =
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  std::filesystem::last_write_time(path, stamp);
  const std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context);
  EXPECT_EQ(makeCatalogCaptionText(context, 4, document.get(), 0, 0, 0), "");
  document->setFileURL(path);
  const std::string modified = makeCatalogCaptionText(context, 4, document.get(), 0, 0, 0);
  const std::string created = makeCatalogCaptionText(context, 3, document.get(), 0, 0, 0);
  // A date, a blank and a time with seconds; a modification a year back is not today's.
  for (const std::string& text : {modified, created}) {
    EXPECT_NE(text.find(' '), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), ':'), 2) << text;
  }
  const std::string fresh = folder.file("photos/fresh.png");
  std::ofstream(fresh) << "x";
  document->setFileURL(fresh);
  EXPECT_NE(makeCatalogCaptionText(context, 4, document.get(), 0, 0, 0), modified);
}

TEST_F(HTMLCatalogTest, LineEndsAndCustomHead) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  setParamKatalogLineEnds(params, 0);
  defaults->setObject(PropertyValue(std::string("<link href=\"%depth%s.css\" x=\"%depth%\">")), "ODHTMLHead");
  defaults->setObject(PropertyValue(std::string("<p class=\"intro\">Hello</p>")), "ODHTMLAfterBody");
  makePhotos({{"one.png", {50, 50}}, {"two.png", {50, 50}}});
  run();
  const std::string index = read("index.html"), sub = read("images/1.html");
  ASSERT_FALSE(index.empty());
  EXPECT_EQ(index.find('\n'), std::string::npos);
  EXPECT_EQ(sub.find('\n'), std::string::npos);
  EXPECT_NE(index.find("<link href=\"s.css\" x=\"%depth%\">\r"), std::string::npos);
  EXPECT_NE(sub.find("<link href=\"../s.css\" x=\"%depth%\">\r"), std::string::npos);
  EXPECT_NE(index.find("<p class=\"intro\">Hello</p>\r"), std::string::npos);
  EXPECT_NE(index.find("<meta name=\"robots\" content=\"noindex\">"), std::string::npos);
}

// Without an images folder a thumbnail opens the picture where it lies: no sub pages,
// file URLs with their blanks escaped.
TEST_F(HTMLCatalogTest, NoImagesFolderLinksTheSources) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  setParamCreateImagesFolder(params, 0);
  makePhotos({{"my photo.png", {50, 40}}});
  run();
  const std::string index = read("index.html");
  ASSERT_FALSE(index.empty());
  EXPECT_FALSE(std::filesystem::exists(folder.file("catalog/1.html")));
  EXPECT_NE(index.find("href=\"file:///"), std::string::npos);
  EXPECT_NE(index.find("/photos/my%20photo.png\""), std::string::npos);
  EXPECT_EQ(checkCatalog(40, 30), "");
}

// Only a whole picture takes a cell: a PNG cut short (a solid picture would still decode
// its first rows) and a text named .jpg get none, and the run's report names each once.
TEST_F(HTMLCatalogTest, DamagedAndUnreadableFilesTakeNoCellAndAreNamedOnce) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makePhotos({{"a.png", {50, 40}}, {"b.png", {40, 50}}});
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys, os\nfrom PIL import Image\n"
                              "p = os.path.join(sys.argv[1], 'cut.png')\n"
                              "Image.frombytes('RGB', (300, 200), bytes(i % 251 for i in range(180000))).save(p)\n"
                              "d = open(p, 'rb').read()\nopen(p, 'wb').write(d[:len(d) * 55 // 100])\n"
                              "open(os.path.join(sys.argv[1], 'letter.jpg'), 'w').write('Dear reader,\\n' * 90)\n",
                              test::shellQuoted(folder.file("photos"))));
  BatchRunReport report;
  {
    const BatchRunReport::Scope running(&report);
    run();
  }
  const std::string index = read("index.html");
  for (const char* shown : {"a.png", "b.png"}) EXPECT_NE(index.find(shown), std::string::npos) << shown;
  for (const char* left : {"cut.png", "letter.jpg"}) EXPECT_EQ(index.find(left), std::string::npos) << left;
  std::size_t thumbnails = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.file("catalog/thumbnails")))
    ++thumbnails;
  EXPECT_EQ(thumbnails, 2u);
  const BatchRunReport::Contents contents = report.contents();
  EXPECT_EQ(contents.failedFiles, 2u);
  std::string all;
  for (const std::string& line : contents.failures) all += line + "\n";
  EXPECT_NE(all.find("cut.png"), std::string::npos) << all;
  EXPECT_NE(all.find("letter.jpg"), std::string::npos) << all;
}

// Files left out after the last picture (and enough of them to have made a third page)
// leave no link to a page that was never written: the last sub page has no next page,
// and the index pages end at the second.
TEST_F(HTMLCatalogTest, LeftOutFilesLeaveNoLinkToAPageNotWritten) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("xmllint"), "Debian's libxml2-utils");
  makePhotos({{"a.png", {50, 40}}, {"b.png", {40, 50}}, {"c.png", {60, 30}}, {"d.png", {30, 60}},
              {"e.png", {50, 50}}, {"f.png", {20, 40}}, {"g.png", {40, 20}}});
  for (const char* name : {"x1.png", "x2.png", "x3.png", "x4.png", "x5.png", "x6.png"})
    std::ofstream(folder.file(std::string("photos/") + name)) << "not a picture";
  run();
  EXPECT_TRUE(std::filesystem::exists(folder.file("catalog/index2.html")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("catalog/index3.html")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("catalog/images/8.html")));
  EXPECT_EQ(read("images/7.html").find("Next Page"), std::string::npos);
  EXPECT_NE(read("index.html").find("Last Page"), std::string::npos);
  EXPECT_EQ(read("index2.html").find("Next Page"), std::string::npos);
  EXPECT_EQ(checkCatalog(40, 30), "");
}

// Image navigation: the pictures of the chosen set lie beside the index pages, and the
// index and sub pages link to them.
TEST_F(HTMLCatalogTest, ImageNavigationInstallsItsPictures) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  setParamNavigationKind(params, 3);
  makePhotos({{"a.png", {50, 50}}, {"b.png", {50, 50}}, {"c.png", {50, 50}}, {"d.png", {50, 50}},
              {"e.png", {50, 50}}, {"f.png", {50, 50}}, {"g.png", {50, 50}}, {"h.png", {50, 50}},
              {"i.png", {50, 50}}, {"j.png", {50, 50}}, {"k.png", {50, 50}}, {"l.png", {50, 50}},
              {"m.png", {50, 50}}});
  run();
  for (const char* gif : {"first.gif", "last.gif", "next.gif", "previous.gif", "up.gif"})
    EXPECT_TRUE(std::filesystem::exists(folder.file(std::string("catalog/") + gif))) << gif;
  const std::string middle = read("index2.html");
  EXPECT_NE(middle.find("<a href=\"index.html\"><img src=\"first.gif\"  alt=\"first\" border=\"0\"></a>"),
            std::string::npos);
  EXPECT_NE(middle.find("<a href=\"index3.html\"><img src=\"last.gif\"  alt=\"last\" border=\"0\"></a>"),
            std::string::npos);
  EXPECT_NE(read("images/5.html").find("<img src=\"../up.gif\"  alt=\"index\" border=\"0\">"), std::string::npos);
  EXPECT_EQ(checkCatalog(40, 30), "");
}

// Square thumbnails padded with the square colour and framed in the frame colour, as
// PNG: the box's size, the frame on the edge, the padding beside the picture.
TEST_F(HTMLCatalogTest, SquareFramedThumbnails) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  setParamHtmlKatalogThumbnailformat(params, 2);
  setParamKatalogThumbMakeSquare(params, 1);
  setParamKatalogSquareColor(params, RGBColor{0, 0, 65535});
  setParamKatalogThumbFrame(params, 1);
  setParamKatalogThumbFrameColor(params, RGBColor{0, 65535, 0});
  setParamKatalogThumbSharpen(params, 0);
  makePhotos({{"wide.png", {200, 50}}});
  run();
  const std::string seen = test::captureCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
      "print(im.size, im.getpixel((0, 0)), im.getpixel((20, 3)), im.getpixel((20, 15)))\" " +
      test::shellQuoted(folder.file("catalog/thumbnails/wide.png")));
  EXPECT_EQ(seen, "(40, 30) (0, 255, 0) (0, 0, 255) (200, 40, 90)\n");
}

// A chosen background picture is copied beside the linked images and named by the index
// pages (through the images folder) and the sub pages (beside it), its name encoded.
TEST_F(HTMLCatalogTest, BackgroundPictureBesideTheImages) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makePhotos({{"a.png", {60, 40}}});
  const std::string picture = folder.file("paper \"1\".png");
  std::ofstream(picture) << "picture";
  installCatalogBackgroundImageLookup([picture] { return picture; });
  defaults->setObject(PropertyValue(std::int64_t(1)), "ODHTMLKatalogBackgroundImage");
  run();
  installCatalogBackgroundImageLookup(nullptr);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.file("catalog/images/paper \"1\".png")));
  EXPECT_NE(read("index.html").find("<body background=\"images/paper%20%221%22.png\" text="), std::string::npos);
  EXPECT_NE(read("images/1.html").find("<body background=\"paper%20%221%22.png\" text="), std::string::npos);
  EXPECT_EQ(checkCatalog(40, 30), "");
}

// A catalogue made into a folder that already holds files of the names it would make
// (picture pages, a linked image, the background picture) replaces none of them: each
// of its own takes a free name, and its pages link those, chained as before.
TEST_F(HTMLCatalogTest, FilesAlreadyInTheFolderAreNeverWrittenOver) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("xmllint"), "Debian's libxml2-utils");
  makePhotos({{"a.png", {60, 40}}, {"b.png", {40, 60}}, {"c.png", {50, 50}}});
  const std::string picture = folder.file("paper.png");
  std::ofstream(picture) << "the chosen background";
  std::filesystem::create_directory(folder.file("catalog/images"));
  const std::pair<const char*, const char*> users[] = {{"images/1.html", "user page one\n"},
                                                      {"images/2.html", "user page two\n"},
                                                      {"images/a.png", "the user's own a.png"},
                                                      {"images/paper.png", "the user's own paper"}};
  for (const auto& [name, text] : users) std::ofstream(folder.file(std::string("catalog/") + name)) << text;
  installCatalogBackgroundImageLookup([picture] { return picture; });
  defaults->setObject(PropertyValue(std::int64_t(1)), "ODHTMLKatalogBackgroundImage");
  run();
  installCatalogBackgroundImageLookup(nullptr);
  for (const auto& [name, text] : users) EXPECT_EQ(read(name), text) << name;

  // The pages the run made, linked from the index page and from each other.
  std::vector<std::string> pages;
  for (const auto& e : std::filesystem::directory_iterator(folder.file("catalog/images")))
    if (e.path().extension() == ".html" && read("images/" + e.path().filename().string()).find("user page") == std::string::npos)
      pages.push_back(e.path().filename().string());
  std::sort(pages.begin(), pages.end());
  ASSERT_EQ(pages.size(), 3u);
  const std::string index = read("index.html");
  for (const std::string& page : pages) EXPECT_NE(index.find("href=\"images/" + page + "\""), std::string::npos) << page;
  EXPECT_EQ(index.find("href=\"images/1.html\""), std::string::npos);
  EXPECT_NE(read("images/" + pages[0]).find("background=\"paper_2.png\""), std::string::npos);
  EXPECT_EQ(read("images/paper_2.png"), "the chosen background");
  EXPECT_EQ(checkCatalog(40, 30), "");
}

// The user's own index page stays, and the catalogue's index takes a free name: every
// page of the catalogue (the other index page, each sub page) links to the index
// written, never to the user's page.
TEST_F(HTMLCatalogTest, PagesLinkToTheIndexActuallyWritten) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("xmllint"), "Debian's libxml2-utils");
  makePhotos({{"a.png", {60, 40}}, {"b.png", {40, 60}}, {"c.png", {50, 50}}, {"d.png", {50, 50}},
              {"e.png", {50, 50}}, {"f.png", {50, 50}}, {"g.png", {50, 50}}});
  const std::string photo = folder.file("photo.jpg");
  ASSERT_TRUE(test::writeFileBytes(photo, {0xFF, 0xD8, 0xFF, 0xD9}));
  const std::string photoBefore = test::sha256Of(photo), at = folder.file("catalog/index.html");
  // The user's page, when nobody is there to answer; a link to a photo, about which no
  // question is asked at all (the test's host would answer Stop).
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to a photo" : "the user's own page");
    std::filesystem::remove_all(folder.file("catalog"));
    std::filesystem::create_directory(folder.file("catalog"));
    if (link)
      std::filesystem::create_symlink(photo, at);
    else
      std::ofstream(at) << "the user's own index\n";
    const std::string before = test::sha256Of(at);
    context->unattended = !link;
    run();
    context->unattended = false;
    EXPECT_EQ(test::sha256Of(at), before);
    EXPECT_EQ(test::sha256Of(photo), photoBefore);
    EXPECT_EQ(std::filesystem::is_symlink(at), link);
    std::vector<std::string> indexes;
    for (const auto& e : std::filesystem::directory_iterator(folder.file("catalog")))
      if (e.is_regular_file() && !e.is_symlink() && e.path().extension() == ".html" &&
          e.path().filename() != "index.html")
        indexes.push_back(e.path().filename().string());
    std::sort(indexes.begin(), indexes.end());
    ASSERT_EQ(indexes.size(), 2u);  // the first page under a free name, and index2.html
    const std::string first = indexes[0] == "index2.html" ? indexes[1] : indexes[0];
    EXPECT_NE(read("index2.html").find("<a href=\"" + first + "\">First Page</a>"), std::string::npos);
    std::size_t subPages = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.file("catalog/images"))) {
      if (e.path().extension() != ".html") continue;
      ++subPages;
      const std::string page = read("images/" + e.path().filename().string());
      EXPECT_EQ(page.find("\"../index.html\""), std::string::npos) << e.path().filename();
      const bool toFirst = page.find("\"../" + first + "\"") != std::string::npos,
                 toSecond = page.find("\"../index2.html\"") != std::string::npos;
      EXPECT_TRUE(toFirst || toSecond) << e.path().filename() << " links to no index page";
    }
    EXPECT_EQ(subPages, 7u);
    if (!link) {
      EXPECT_EQ(checkCatalog(40, 30), "");  // (the checker would read the linked photo as a page)
    }
  }
}

// With the raw preview switch a camera raw file is catalogued by the JPEG preview it
// carries (copied as its linked image under a ".jpg" name), else developed in full.
TEST_F(HTMLCatalogTest, RawFilesByTheirPreviewWhenAsked) {
  OD_REQUIRE_INSTALLED(test::haveRawTools(), "python3-tifffile, libraw-bin, dcraw and python3-pil");
  ASSERT_TRUE(test::makeDNG(folder, "photos/cam.dng", 640, 480, "FC300X") &&
              test::runPython(folder.path(), test::kDNGPreviewScript, folder.file("photos/cam.dng") + " 320 240 jpeg"));
  setParamLinkedImageWidth(params, 1000);
  setParamLinkedImageHeight(params, 1000);
  const auto linked = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.file("catalog/images")))
      if (e.path().extension() != ".html") names.push_back(e.path().filename());
    if (names.size() != 1) return std::string("images: ") + std::to_string(names.size());
    return names[0] + " " + test::captureCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                                 "print(Image.open(sys.argv[1]).size)\" " +
                                                 test::shellQuoted(folder.file("catalog/images/" + names[0])));
  };
  setParamUseJPEGofRAWforCatalog(params, 1);
  run();
  EXPECT_EQ(linked(), "cam.jpg (320, 240)\n");
  std::filesystem::remove_all(folder.file("catalog"));
  std::filesystem::create_directory(folder.file("catalog"));
  setParamUseJPEGofRAWforCatalog(params, 0);
  run();
  EXPECT_EQ(linked(), "cam.jpg (640, 480)\n");
}

}  // namespace
}  // namespace od
