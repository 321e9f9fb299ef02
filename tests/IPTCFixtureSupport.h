// A photo's IPTC and XMP as another program writes them, and the two read back by
// ExifTool: the fixture of the tests that check a metadata write changes the fields
// it is given and nothing else.
#pragma once

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "tests/ToolSupport.h"

namespace od::test {

/// 1,200 keywords: some holding a ";" or a ",", one outside ASCII.
inline std::vector<std::string> fixtureKeywords() {
  std::vector<std::string> keywords;
  for (int i = 0; i < 1200; ++i) {
    char word[32];
    std::snprintf(word, sizeof word, "word%04d", i);
    keywords.push_back(i % 100 == 7 ? std::string("rock;roll ") + word
                       : i % 150 == 9 ? std::string("Smith, John ") + word
                                      : word);
  }
  keywords[1] = "Łódź ☀";
  return keywords;
}

/// The fixture's JPEG comment: 60,000 bytes, more than one segment of many writers.
inline std::string fixtureComment() {
  std::string comment(60000, ' ');
  for (std::size_t i = 0; i < comment.size(); ++i) comment[i] = char('a' + i % 26);
  return comment;
}

/// The fixture's EXIF description, a field apart from the comment.
inline std::string fixtureDescription() { return "The EXIF description"; }

/// Writes the fixture's IPTC and XMP into the JPEG with ExifTool (through an argument
/// file beside it): the keywords, a UTF-8 caption, by-line, city, copyright and title,
/// each in IPTC and in its XMP mirror; the envelope record and the news-photo record;
/// the date and time created, in XMP with its zone; a location in IPTC and in IPTC
/// Core; a 60,000-byte comment and an EXIF description that differs from it. True when
/// ExifTool succeeded.
inline bool writeIPTCFixture(const std::string& jpeg) {
  const std::string args = jpeg + ".args";
  {
    std::ofstream f(args);
    f << "-overwrite_original\n-sep\n\x1f\n-IPTC:CodedCharacterSet=UTF8\n";
    std::string list;
    for (const std::string& k : fixtureKeywords()) list += (list.empty() ? "" : "\x1f") + k;
    f << "-IPTC:Keywords=" << list << "\n-XMP-dc:Subject=" << list << "\n";
    f << "-IPTC:Caption-Abstract=Élan vital — 日本\n-XMP-dc:Description=Élan vital — 日本\n";
    f << "-IPTC:By-line=Ann Author\n-XMP-dc:Creator=Ann Author\n";
    f << "-IPTC:City=Lyon\n-XMP-photoshop:City=Lyon\n";
    f << "-IPTC:CopyrightNotice=© Ann\n-XMP-dc:Rights=© Ann\n";
    f << "-IPTC:ObjectName=Old title\n-XMP-dc:Title=Old title\n";
    f << "-IPTC:Destination=Desk\n-IPTC:ServiceIdentifier=SVC\n-IPTC:EnvelopeNumber=00000042\n"
         "-IPTC:ProductID=P1\n-IPTC:EnvelopePriority=5\n-IPTC:DateSent=2025:06:02\n"
         "-IPTC:TimeSent=08:00:00+02:00\n-IPTC:UniqueObjectName=UNO-1-of-the-fixture\n";
    f << "-IPTC:IPTCImageWidth=24\n-IPTC:IPTCImageHeight=16\n";
    f << "-IPTC:DateCreated=2025:06:01\n-IPTC:TimeCreated=10:11:12+02:00\n"
         "-XMP-photoshop:DateCreated=2025:06:01 10:11:12+02:00\n";
    f << "-IPTC:Sub-location=Hall\n-XMP-iptcCore:Location=Hall\n";
    f << "-Comment<=" << jpeg << ".comment\n";
    f << "-EXIF:ImageDescription=" << fixtureDescription() << "\n";
  }
  {
    std::ofstream c(jpeg + ".comment", std::ios::binary);
    c << fixtureComment();
  }
  const bool ok = runCommand("exiftool -q -@ '" + args + "' '" + jpeg + "'");
  std::remove(args.c_str());
  std::remove((jpeg + ".comment").c_str());
  return ok;
}

/// The file's IPTC and XMP tags ("IPTC:City", "XMP-photoshop:City"...), its JPEG
/// comment and its EXIF description, as ExifTool reads them with every duplicate shown; the stamp each writer
/// puts on its own XMP (the toolkit) left out.
inline QJsonObject iptcAndXMP(const std::string& path) {
  // -m: ExifTool reads no more than 1,000 items of an XMP list without it.
  const std::string out =
      captureCommand("exiftool -m -j -a -G1 -struct -IPTC:All -XMP:All -File:Comment -IFD0:ImageDescription '" +
                    path + "'");
  QJsonObject tags = QJsonDocument::fromJson(QByteArray::fromStdString(out)).array().at(0).toObject();
  for (const char* stamp : {"SourceFile", "XMP-x:XMPToolkit"}) tags.remove(QLatin1String(stamp));
  return tags;
}

/// The tags whose values differ between the two readings (one missing counts).
inline std::set<std::string> changedTags(const QJsonObject& before, const QJsonObject& after) {
  std::set<std::string> changed;
  for (auto it = before.begin(); it != before.end(); ++it)
    if (after.value(it.key()) != it.value()) changed.insert(it.key().toStdString());
  for (auto it = after.begin(); it != after.end(); ++it)
    if (!before.contains(it.key())) changed.insert(it.key().toStdString());
  return changed;
}

/// A list tag as texts (ExifTool gives one entry as a plain value).
inline std::vector<std::string> listTag(const QJsonObject& tags, const char* name) {
  const QJsonValue v = tags.value(QLatin1String(name));
  std::vector<std::string> list;
  if (v.isArray())
    for (const QJsonValue& e : v.toArray()) list.push_back(e.toVariant().toString().toStdString());
  else if (!v.isUndefined())
    list.push_back(v.toVariant().toString().toStdString());
  return list;
}

}  // namespace od::test
