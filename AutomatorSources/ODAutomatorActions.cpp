#include "AutomatorSources/ODAutomatorActions.h"

#include <algorithm>
#include <cstdlib>

#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

namespace od {
namespace {

std::string value(const ODActionParameters& p, const char* key) {
  const auto it = p.find(key);
  return it == p.end() ? std::string() : it->second;
}

int integer(const ODActionParameters& p, const char* key) {
  const std::string text = value(p, key);
  return int(std::strtol(text.c_str(), nullptr, 10));
}

double real(const ODActionParameters& p, const char* key) {
  const std::string text = value(p, key);
  return std::strtod(text.c_str(), nullptr);
}

bool flag(const ODActionParameters& p, const char* key) {
  const std::string text = value(p, key);
  return text == "1" || text == "yes" || text == "true" || text == "YES";
}

QStringList uris(const std::vector<std::string>& paths) {
  QStringList list;
  for (const std::string& path : paths) list.push_back(fileURIOfPath(path));
  return list;
}

/// The path's extension exactly as written.
std::string extensionOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

const std::vector<std::string>& automatorActionNames() {
  static const std::vector<std::string> names = {"stampcaption", "recaster", "quarterturn", "bitfold",
                                                 "opacifier",    "tonetune", "lumacurve",   "netpolish",
                                                 "thumbmaker",   "husker",   "bordertrim"};
  return names;
}

QStringList stampcaptionList(const ODActionParameters& p) {
  static const char* const keys[22] = {
      "captionValue",  "captionWriterValue", "headLinesValue", "instructionValue", "byLineValue",
      "byLineTitleValue", "creditValue",     "sourceValue",    "titleValue",       "dateValue",
      "cityValue",     "stateValue",         "countryValue",   "referenceValue",   "categoryValue",
      "supplementCatValue", "priorityValue", "keywordsValue",  "copyrightValue",   "urlValue",
      "eventValue",    "peopleValue"};
  QStringList list;
  for (const char* key : keys) list.push_back(QString::fromStdString(value(p, key)));
  return list;
}

std::optional<ODActionPlan> planAutomatorAction(const std::string& action, const ODActionParameters& p,
                                                const std::vector<std::string>& input) {
  ODActionPlan plan;
  // The file managers' commands: the files (a quick conversion from the folder "inFolder",
  // through the batch file "batch" when given) in one send.
  if (action == "quick-convert" || action == "rename") {
    if (input.empty()) return plan;
    if (action == "rename") {
      plan.calls.push_back({QStringLiteral("RenameFilesWithDialog"), {uris(input)}, {}});
    } else {
      const std::string batch = value(p, "batch");
      plan.calls.push_back({QStringLiteral("QuickConvertFiles"),
                            {uris(input), fileURIOfPath(value(p, "inFolder")),
                             batch.empty() ? QString() : fileURIOfPath(batch)},
                            {}});
    }
    return plan;
  }
  // The Services, by name: the program answers an unknown one with the bus's error.
  if (action == "service") {
    const std::string name = value(p, "service");
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        }))
      return std::nullopt;
    plan.calls.push_back({QString::fromStdString(name), {uris(input)}, QLatin1String(kActionServicesInterface)});
    return plan;
  }
  const auto& names = automatorActionNames();
  if (std::find(names.begin(), names.end(), action) == names.end()) return std::nullopt;
  plan.answersWrittenFiles = action == "recaster" || action == "bitfold" || action == "opacifier";
  if (input.empty()) return plan;
  const QStringList all = uris(input);
  auto send = [&](const char* method, QVariantList arguments) {
    plan.calls.push_back({QString::fromLatin1(method), std::move(arguments), {}});
  };
  if (action == "stampcaption") {
    const QStringList list = stampcaptionList(p);
    for (const QString& item : all) send("SetFileIptc", {item, list});
  } else if (action == "recaster") {
    send("Convert", {all, integer(p, "formatType")});
  } else if (action == "quarterturn") {
    const int direction = integer(p, "directionIndicator");
    const int angle = direction == 1 ? 180 : direction == 2 ? 270 : 90;
    QStringList kept;
    for (const std::string& path : input) {
      const std::string extension = extensionOf(path);
      if (extension == "jpg" || extension == "jpeg") kept.push_back(fileURIOfPath(path));
    }
    send("Quarterturn", {kept, angle});
  } else if (action == "bitfold") {
    send("Change", {all, integer(p, "depthValue")});
  } else if (action == "opacifier") {
    send("Opacifier", {all, integer(p, "actionKind")});
  } else if (action == "tonetune") {
    send("ChangeContrastHueSaturation",
         {all, integer(p, "contrast"), integer(p, "hue"), integer(p, "saturation")});
  } else if (action == "lumacurve") {
    send("Lumacurve", {all, real(p, "gammaValue"), flag(p, "modifyFileGamma")});
  } else if (action == "netpolish") {
    send("Netpolish", {all, flag(p, "removeMetadata"), integer(p, "qualityPercent")});
  } else if (action == "thumbmaker") {
    send("CreateIcon", {all, 200, true, true});
  } else if (action == "husker") {
    send("Husker", {all});
  } else if (action == "bordertrim") {
    // Lists of integers, sent as arrays of integers.
    const QList<int> margins = {integer(p, "leftValue"), integer(p, "rightValue"), integer(p, "topValue"),
                                integer(p, "bottomValue")};
    const QList<int> colour = {integer(p, "redValue"), integer(p, "greenValue"), integer(p, "blueValue")};
    send("ChangeMargins", {all, QVariant::fromValue(margins), QVariant::fromValue(colour)});
  }
  return plan;
}

std::vector<std::pair<int, std::string>> recasterFormatMenu(const std::string& plistXML) {
  static const int never[] = {1, 8, 17, 18, 24, 34, 38, 54, 55, 74};
  std::vector<std::pair<int, std::string>> menu;
  QXmlStreamReader xml(QByteArray::fromStdString(plistXML));
  // plist > dict (the table) > key (the index) + dict (the entry) > key/value pairs.
  int depth = 0;
  QString index, entryKey, name;
  bool disabled = false;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      const QStringView tag = xml.name();
      if (depth == 3 && tag == QLatin1String("key")) {
        index = xml.readElementText();
        --depth;
      } else if (depth == 3 && tag == QLatin1String("dict")) {
        name.clear();
        disabled = false;
      } else if (depth == 4 && tag == QLatin1String("key")) {
        entryKey = xml.readElementText();
        --depth;
      } else if (depth == 4 && entryKey == QLatin1String("Name") && tag == QLatin1String("string")) {
        name = xml.readElementText();
        --depth;
      } else if (depth == 4 && entryKey == QLatin1String("IsDisabled")) {
        disabled = tag == QLatin1String("true");
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (depth == 3 && xml.name() == QLatin1String("dict")) {
        bool ok = false;
        const int number = index.toInt(&ok);
        if (ok && !disabled && std::find(std::begin(never), std::end(never), number) == std::end(never))
          menu.emplace_back(number, name.toStdString());
      }
      --depth;
    }
  }
  return menu;
}

QString fileURIOfPath(const std::string& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
}

std::string pathOfURI(const QString& uri) {
  const QUrl url(uri);
  return url.isLocalFile() ? url.toLocalFile().toStdString() : std::string();
}

}  // namespace od
