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

/// Writes the fixture's IPTC and XMP into the JPEG with ExifTool (through an argument
/// file beside it): the keywords, a UTF-8 caption, by-line, city, copyright and title,
/// each in IPTC and in its XMP mirror. True when ExifTool succeeded.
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
  }
  const bool ok = runCommand("exiftool -q -@ '" + args + "' '" + jpeg + "'");
  std::remove(args.c_str());
  return ok;
}

/// The file's IPTC and XMP tags ("IPTC:City", "XMP-photoshop:City"...), as ExifTool
/// reads them with every duplicate shown; the stamps each writer puts on its own record
/// (toolkit, record versions) left out.
inline QJsonObject iptcAndXMP(const std::string& path) {
  // -m: ExifTool reads no more than 1,000 items of an XMP list without it.
  const std::string out = captureCommand("exiftool -m -j -a -G1 -struct -IPTC:All -XMP:All '" + path + "'");
  QJsonObject tags = QJsonDocument::fromJson(QByteArray::fromStdString(out)).array().at(0).toObject();
  for (const char* stamp : {"SourceFile", "XMP-x:XMPToolkit", "IPTC:EnvelopeRecordVersion",
                            "IPTC:ApplicationRecordVersion", "IPTC:CodedCharacterSet"})
    tags.remove(QLatin1String(stamp));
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
