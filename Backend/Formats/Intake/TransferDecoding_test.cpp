/*
 * Builds small files in each transfer encoding from a known byte pattern, runs them through the
 * decoders and compares what comes out with what went in. The yEnc, uuencode and MacBinary
 * builders are written out by hand here, so they check the decoders independently; base64 comes
 * from the program's own encoder. A table of cases goes through decodeTransferEncodings with one
 * shared context: the encoded file lies in a test folder, the result must appear in the private
 * temporary folder. MacBinary metadata and the name rule have tests that call their functions
 * directly.
 */
#include "Backend/Formats/Intake/TransferDecoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/CoreContextSupport.h"
#include "Backend/Utils/Base64.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/TestFolder.h"

namespace od {
namespace {

// The step 7 is odd, so 256 successive bytes take each value once. A payload of 301 bytes
// therefore holds zero, CR, LF and the bytes yEnc has to escape.
std::string payload(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(char((i * 7 + 3) & 0xFF));
  return s;
}

// The header gives the real length of dataFork but whatever rsrcLength says, and the file is then
// cut or filled with 'R' to totalLength. That lets a case contradict its own header: a 301-byte
// fork in a file of 128 + 302 bytes has one byte too many.
std::string macBinary(const std::string& name, const std::string& dataFork, std::size_t rsrcLength,
                      std::size_t totalLength) {
  std::string h(128, '\0');
  h[1] = char(name.size());
  // Replaces as many characters as it inserts, so the header stays 128 bytes and the fields behind
  // the name keep their offsets.
  h.replace(2, name.size(), name);
  h.replace(65, 8, "PNGfODLT");
  auto be32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) h[at + k] = char(v >> (24 - 8 * k));
  };
  be32(83, std::uint32_t(dataFork.size()));
  be32(87, std::uint32_t(rsrcLength));
  std::string out = h + dataFork;
  out.resize(totalLength, 'R');
  return out;
}

std::string yEncode(const std::string& bytes) {
  std::string out;
  for (char ch : bytes) {
    // The sum wraps at 256: byte 214 gives 0, which is critical and goes out as "=@" (0 + 64).
    UInt8 c = UInt8(UInt8(ch) + 42);
    if (c == 0 || c == '\n' || c == '\r' || c == '=') {
      out.push_back('=');
      c = UInt8(c + 64);
    }
    out.push_back(char(c));
    // Before the first line break rfind gives npos, and the unsigned subtraction wraps to size +
    // 1, as if a line break stood just before the text; the first line is thus cut at 128 like the
    // later ones. The test runs after a whole escape pair, so a pair is never split and a line may
    // reach 129.
    if (out.size() - out.rfind('\n') > 128) out += "\r\n";  // lines of about 128, as encoders write
  }
  return out;
}

std::string uuEncode(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 45) {
    std::string chunk = bytes.substr(i, 45);
    // The count of real bytes, not of characters: 45 gives 'M'. For 301 bytes the seventh line
    // holds 31 and starts with '?'; its last group is filled up with zeros that only this count
    // tells the decoder to drop.
    out.push_back(char(32 + chunk.size()));
    for (std::size_t j = 0; j < chunk.size(); j += 3) {
      UInt8 b[3] = {0, 0, 0};
      for (std::size_t k = 0; k < 3 && j + k < chunk.size(); ++k) b[k] = UInt8(chunk[j + k]);
      UInt8 v[4] = {UInt8(b[0] >> 2), UInt8((b[0] & 3) << 4 | b[1] >> 4), UInt8((b[1] & 15) << 2 | b[2] >> 6),
                    UInt8(b[2] & 63)};
      // Zero is written as a grave accent instead of a space, so no line ends in blanks.
      for (UInt8 x : v) out.push_back(x ? char(x + 32) : '`');
    }
    out += "\n";
  }
  return out;
}

std::string lines(const std::string& b64, std::size_t width) {
  std::string out;
  for (std::size_t i = 0; i < b64.size(); i += width) out += b64.substr(i, width) + "\r\n";
  return out;
}

TEST(TransferDecoding, DecodesEachEncodingIntoThePrivateFolder) {
  const std::string pic = payload(301);  // not a multiple of 3: the base64 ends with "="
  const std::string b64 = base64EncodedString(pic.data(), pic.size());
  struct Case {
    const char* label;
    std::string fileName;
    std::string encoded;
    bool decoded;
    std::string expectedName;  // "" = any
    std::string expectedBytes;
    // Tells which decoder took the file: the TXT row expects 1, from the MIME decoder, the whole
    // base64 row 0.
    SInt32 expectedCount;
    const char* message;  // the message kept in the context, "" none
  };
  const std::string mime = "From: a@b\r\nContent-Type: multipart/mixed; boundary=\"x\"\r\n\r\n--x\r\n"
                           "Content-Type: image/png; name=\"p.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                           lines(b64, 76) + "\r\n--x--\r\n";
  std::string vcard = "BEGIN:VCARD\r\nPHOTO;ENCODING=BASE64;JPEG:\r\n";
  // The picture lines are indented by two spaces, which the decoder has to skip before it sees
  // base64.
  for (std::size_t i = 0; i < b64.size(); i += 72) vcard += "  " + b64.substr(i, 72) + "\r\n";
  vcard += "\r\nEND:VCARD\r\n";
  // 300 bytes make 400 characters with no padding. The same text is refused as pic.b64 and decoded
  // as pic.txt, so the extension decides.
  const std::string unpadded = base64EncodedString(pic.data(), 300);  // no "="
  // Lines longer than the 255 characters the decoders read at a time: the state runs
  // on across the cut (a base64 group, a yEnc escape) and the markers count at line
  // starts only.
  const std::string big = payload(1000);
  const std::string oneLineMime = "From: a@b\r\nContent-Type: image/jpeg\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                  base64EncodedString(big.data(), big.size()) + "\r\n";
  // A part whose header stands at the very start: its header lines are not decoded.
  const std::string partAtStart =
      "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\n" + lines(b64, 76) + "\r\n";
  std::string escapedAtCut(600, 'A');  // 'A' encodes as 'k'; 19 encodes as the escape "=}"
  // Byte 254 puts its "=" at the 255th character of the line, the last of the first piece, and the
  // "}" at the start of the next.
  escapedAtCut[254] = 19;
  // "begin 644 " and 300 letters make 310 characters, so the header line comes in two pieces; the
  // second must not be taken for data. The result's name keeps 31 letters.
  const std::string longName(300, 'n');
  // Success and message are independent: uuencode without its end still delivers the bytes and
  // leaves a message, while multipart yEnc leaves a message and is refused.
  const Case cases[] = {
      {"MacBinary", "mb.bin", macBinary("pic.png", pic, 0, 128 + 301), true, "pic.png", pic, 0, ""},
      {"MacBinary lengths that do not add up", "mb.bin", macBinary("pic.png", pic, 0, 128 + 302), false, "", "", 0,
       ""},
      {"MacBinary fork beyond the data", "mb.bin", macBinary("pic.png", pic.substr(0, 130), 20, 128 + 150), false,
       "", "", 0, ""},
      {"MacBinary name with folders", "mb.bin", macBinary("../../evil", pic, 0, 128 + 301), true, "evil", pic, 0, ""},
      {"MIME image part", "mail.eml", mime, true, "", pic, 1, ""},
      {"vCard photo", "card.vcf", vcard, true, "", pic, 1, ""},
      {"whole base64", "pic.b64", lines(b64, 64), true, "pic.b64", pic, 0, ""},
      {"base64 without padding", "pic.b64", lines(unpadded, 64), false, "", "", 0, ""},
      {"TXT with two equal base64 lines", "pic.txt", lines(unpadded, 64), true, "", pic.substr(0, 300), 1, ""},
      {"yEnc", "p.yenc", "=ybegin line=128 size=301 name=p.png  \r\n" + yEncode(pic) + "\r\n=yend size=301\r\n",
       true, "p.png", pic, 0, ""},
      {"yEnc multipart", "p.yenc", "=ybegin part=1 name=p.png\r\n=ypart begin=1 end=100\r\n" + yEncode(pic), false,
       "", "", 0, "The file \"p.yenc\" is multipart yEnd encoded. Ordalith can't decode such files, yet."},
      {"yEnc name with a path", "p.yenc", "=ybegin name=/tmp/abs.png\r\n" + yEncode(pic) + "\r\n=yend\r\n", true,
       "abs.png", pic, 0, ""},
      {"uuencode", "p.uu", "begin 644 p.png\n" + uuEncode(pic) + "`\nend\n", true, "p.png", pic, 0, ""},
      {"uuencode without end", "p.uu", "begin 644 p.png\n" + uuEncode(pic), true, "p.png", pic, 0,
       "An error occurred during uudecode of the file \"p.uu\". The file may be corrupt."},
      {"uuencode name leaving the folder", "p.uu", "begin 644 ../../../etc/evil\n" + uuEncode(pic) + "end\n", true,
       "evil", pic, 0, ""},
      {"MIME base64 on one long line", "mail.eml", oneLineMime, true, "", big, 1, ""},
      {"MIME part header at the start", "part.eml", partAtStart, true, "", pic, 1, ""},
      {"yEnc escape at the cut", "p.yenc",
       "=ybegin line=1000 size=600 name=p.png\r\n" + std::string(254, 'k') + "=}" + std::string(345, 'k') +
           "\r\n=yend size=600\r\n",
       true, "p.png", escapedAtCut, 0, ""},
      {"uuencode name longer than a line piece", "p.uu", "begin 644 " + longName + "\n" + uuEncode(pic) + "end\n",
       true, longName.substr(0, 31), pic, 0, ""},
      {"plain text", "a.txt", "Hello, this is no encoding at all.\n", false, "", "", 0, ""},
  };
  auto context = test::makeCoreContext();
  test::TestFolder folder;
  const std::string temp = makeTemporaryFolderPath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    folder.write(c.fileName, c.encoded);
    FSRef ref = folder.ref(c.fileName);
    // The context serves all cases, so a message left by the previous one would be compared here.
    context->messageStr.clear();
    SInt32 count = -1;
    std::vector<UInt8> data = test::bytesOf(c.encoded);
    bool done = decodeTransferEncodings(context.get(), &ref, data.data(), data.size(), 0, &count);
    EXPECT_EQ(done, c.decoded);
    EXPECT_EQ(context->messageStr, c.message);
    if (!c.decoded) {
      // A refused file must leave the caller's reference on the original. The loop goes on before
      // the deletion below, which is meant for decoded files.
      EXPECT_EQ(POSIXPathOfFSRef(&ref), folder.at(c.fileName));
      continue;
    }
    EXPECT_EQ(count, c.expectedCount);
    std::string path = POSIXPathOfFSRef(&ref);
    EXPECT_EQ(path.substr(0, temp.size() + 1), temp + "/");
    // No further slash behind the folder's path: the result lies directly in the temporary folder,
    // whatever path its name carried.
    EXPECT_EQ(path.find('/', temp.size() + 1), std::string::npos);
    if (!c.expectedName.empty()) {
      EXPECT_EQ(getNameStringOfFSRef(&ref), c.expectedName);
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.expectedBytes);
    EXPECT_TRUE(hasStationeryFlag(&ref));
    FSDeleteObject(&ref);
  }
}

TEST(TransferDecoding, MacBinaryKeepsTypeCreatorAndResourceFork) {
  // Data fork of 130 bytes: the resource fork starts at 128 + 256.
  std::string data = payload(130), rsrc = "RSRC-BYTES";
  std::string file(128, '\0');
  file[1] = 5;
  file.replace(2, 5, "a.pct");
  file.replace(65, 8, "PICTttxt");
  file[83 + 3] = char(130);
  file[87 + 3] = char(rsrc.size());
  file += data;
  file.resize(128 + 256, '\0');
  file += rsrc;
  // The exact-length rule cannot hold for this layout, so it is not decoded.
  FSRef ref{};
  // The file has 128 + 256 + 10 = 394 bytes, but the header's lengths add up to 128 + 130 + 10 =
  // 268.
  EXPECT_FALSE(decodeMacBinary(nullptr, &ref, reinterpret_cast<const UInt8*>(file.data()), file.size()));

  // A data fork of a multiple of 128 with a resource fork behind it.
  std::string d2 = payload(256);
  std::string f2(128, '\0');
  f2[1] = 5;
  f2.replace(2, 5, "b.pct");
  f2.replace(65, 8, "PICTttxt");
  // The length is big-endian, so a 1 in the third of its four bytes is 256.
  f2[83 + 2] = 1;  // 256
  f2[87 + 3] = char(rsrc.size());
  f2 += d2 + rsrc;
  // 256 needs no filling up to a multiple of 128, so the fork's place and the exact length agree:
  // 128 + 256 + 10 = 394. A failure stops the test, as the checks below read the file behind ref.
  ASSERT_TRUE(decodeMacBinary(nullptr, &ref, reinterpret_cast<const UInt8*>(f2.data()), f2.size()));
  FileInfo info{};
  ASSERT_EQ(getFSRefFinderInfo(&ref, &info), noErr);
  EXPECT_EQ(info.fileType, FOUR_CHAR_CODE("PICT"));
  EXPECT_EQ(info.fileCreator, FOUR_CHAR_CODE("ttxt"));
  void* block = nullptr;
  UInt32 length = 0;
  ASSERT_EQ(readWholeResourceFork(&ref, &block, &length), noErr);
  EXPECT_EQ(std::string(static_cast<char*>(block), length), rsrc);
  // The block read from the resource fork belongs to the caller.
  freeSizedBlock(&block);
  FSDeleteObject(&ref);
}

TEST(TransferDecoding, SafeNamesStayOneComponent) {
  struct Case {
    const char* in;
    const char* out;
  };
  // "a/.." shows that the check for dots has to follow the cut at the last slash, and "dir/" that
  // nothing may be left after it. The tab and the trailing space both go from "tab\tname ".
  const Case cases[] = {{"pic.png", "pic.png"}, {"../../x", "x"},       {"/etc/passwd", "passwd"},
                        {"..", "decoded"},      {"a/..", "decoded"},    {"", "decoded"},
                        {"tab\tname ", "tabname"}, {"dir/", "decoded"}};
  for (const Case& c : cases) EXPECT_EQ(safeDecodedFileName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace od
