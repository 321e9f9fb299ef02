#include "AutomatorSources/ODAutomatorActions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

namespace od {
namespace {

using K = ODActionValueKind;

std::string value(const ODActionParameters& p, const char* key) {
  const auto it = p.find(key);
  return it == p.end() ? std::string() : it->second;
}

bool given(const ODActionParameters& p, const char* key) { return p.find(key) != p.end(); }

/// The number of the parameter as its option reads it; the option's neutral value when
/// it is not given (a missing option leaves the picture as it is, never 0).
double number(const ODActionParameters& p, const char* key, double neutral) {
  const auto it = p.find(key);
  return it == p.end() ? neutral : std::strtod(it->second.c_str(), nullptr);
}

int integer(const ODActionParameters& p, const char* key, double neutral = 0) {
  return int(std::lround(number(p, key, neutral)));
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

/// The path's extension in lower case (cameras name their files "DSC_0001.JPG").
std::string extensionOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

/// The value as the option's kind reads it, whole text only; none when it is not one.
std::optional<double> parsed(const ODActionOption& option, const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  if (option.kind == K::integer) {
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno || *end) return std::nullopt;
    return double(v);
  }
  const double v = std::strtod(text.c_str(), &end);
  if (errno || *end || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string numberText(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

/// "from 0 to 200" or "8, 16, 32 or 64".
std::string rangeText(const ODActionOption& option) {
  if (option.allowed.empty()) return "from " + numberText(option.minimum) + " to " + numberText(option.maximum);
  std::string text;
  for (std::size_t i = 0; i < option.allowed.size(); ++i) {
    if (i) text += i + 1 == option.allowed.size() ? " or " : ", ";
    text += numberText(option.allowed[i]);
  }
  return text;
}

/// Whether the value is one the option takes.
bool takes(const ODActionOption& option, double v) {
  return option.allowed.empty() ? v >= option.minimum && v <= option.maximum
                                : std::find(option.allowed.begin(), option.allowed.end(), v) != option.allowed.end();
}

/// A number whose neutral value is none it takes has no value to go by when it is not
/// given: the option is needed.
bool needed(const ODActionOption& option) {
  return (option.kind == K::integer || option.kind == K::real) && !option.unsupported &&
         !takes(option, option.neutral);
}

const char* const kCaptionKeys[22] = {
    "captionValue",  "captionWriterValue", "headLinesValue", "instructionValue", "byLineValue",
    "byLineTitleValue", "creditValue",     "sourceValue",    "titleValue",       "dateValue",
    "cityValue",     "stateValue",         "countryValue",   "referenceValue",   "categoryValue",
    "supplementCatValue", "priorityValue", "keywordsValue",  "copyrightValue",   "urlValue",
    "eventValue",    "peopleValue"};

}  // namespace

const std::vector<std::string>& automatorActionNames() {
  static const std::vector<std::string> names = {"stampcaption", "recaster", "quarterturn", "bitfold",
                                                 "opacifier",    "tonetune", "lumacurve",   "netpolish",
                                                 "thumbmaker",   "husker",   "bordertrim"};
  return names;
}

const std::vector<ODActionOption>& automatorActionOptions() {
  static const std::vector<ODActionOption> options = [] {
    std::vector<ODActionOption> o;
    const char* const captionNames[22] = {"caption", "caption-writer", "headline", "instructions", "by-line",
                                          "by-line-title", "credit", "source", "title", "date", "city", "state",
                                          "country", "reference", "category", "supplemental-categories",
                                          "priority", "keywords", "copyright", "url", "event", "people"};
    for (int i = 0; i < 22; ++i) o.push_back({"stampcaption", captionNames[i], kCaptionKeys[i], K::text});
    // The save-format index: checked against the recaster's menu.
    o.push_back({"recaster", "format", "formatType", K::integer});
    // 0, 1 and 2 turn by 90, 180 and 270 degrees.
    o.push_back({"quarterturn", "direction", "directionIndicator", K::integer, 0, 2, 0});
    // Bits per pixel: 8 and 16 grey, 32 and 64 colour.
    o.push_back({"bitfold", "depth", "depthValue", K::integer, 8, 64, 0, {8, 16, 32, 64}});
    // Add, remove, flatten or invert the alpha channel.
    o.push_back({"opacifier", "kind", "actionKind", K::integer, 0, 3, -1});
    // Contrast and saturation in percent of the picture's own, hue turned in steps.
    o.push_back({"tonetune", "contrast", "contrast", K::integer, 0, 200, 100});
    o.push_back({"tonetune", "hue", "hue", K::integer, -43, 43, 0});
    o.push_back({"tonetune", "saturation", "saturation", K::integer, 0, 200, 100});
    o.push_back({"lumacurve", "gamma", "gammaValue", K::real, 0.1, 3, 1});
    // The program keeps no gamma value in the files it writes (and reads none back): the
    // gamma always changes the pixels, so a request to change the file's own gamma is
    // refused rather than answered with changed pixels.
    o.push_back({"lumacurve", "modify-file-gamma", "modifyFileGamma", K::flag, 0, 0, 0, {},
                 "cannot be done: the program stores no gamma value in a file; --gamma alone changes the "
                 "pixels"});
    o.push_back({"netpolish", "remove-metadata", "removeMetadata", K::flag});
    o.push_back({"netpolish", "quality", "qualityPercent", K::integer, 1, 100, 0});
    // Margins in pixels (negative ones cut), the new margins' colour in 0 to 255.
    for (const char* side : {"left", "right", "top", "bottom"})
      o.push_back({"bordertrim", side, nullptr, K::integer, -100000, 100000, 0});
    for (const char* component : {"red", "green", "blue"})
      o.push_back({"bordertrim", component, nullptr, K::integer, 0, 255, 0});
    o.push_back({"quick-convert", "in-folder", "inFolder", K::text});
    o.push_back({"quick-convert", "batch", "batch", K::text});
    return o;
  }();
  return options;
}

const ODActionOption* automatorActionOption(const std::string& action, const std::string& name) {
  for (const ODActionOption& option : automatorActionOptions())
    if (action == option.action && name == option.name) return &option;
  return nullptr;
}

namespace {

/// The parameter key of an option: bordertrim's are named "<side>Value".
std::string keyOf(const ODActionOption& option) {
  return option.key ? std::string(option.key) : std::string(option.name) + "Value";
}

}  // namespace

const std::vector<std::string>& automatorServiceNames() {
  static const std::vector<std::string> names = {"OpenInOrdalith",      "ShowInOrdalithBrowser",
                                                 "ShowInOrdalithSlideshow", "CreateIconPreview",
                                                 "Husker",              "SetFileDateToExifDate",
                                                 "RotateFileToExif",    "RemoveMetadata"};
  return names;
}

std::string automatorActionHelp(const std::string& action) {
  std::string help = "usage: ordalith-action " + action + (action == "service" ? " NAME" : "") +
                     " [--option value ...] FILE...\n";
  if (action == "service") {
    help += "services:";
    for (const std::string& name : automatorServiceNames()) help += " " + name;
    return help + "\n";
  }
  if (action == "recaster") help += "       ordalith-action recaster --list   (the formats --format takes)\n";
  bool any = false;
  for (const ODActionOption& option : automatorActionOptions()) {
    if (action != option.action) continue;
    if (!any) help += "options:\n";
    any = true;
    std::string line = std::string("  --") + option.name;
    switch (option.kind) {
      case K::flag: break;
      case K::text: line += " TEXT"; break;
      case K::integer:
      case K::real:
        line += option.kind == K::integer ? " INTEGER" : " NUMBER";
        if (action == "recaster") line += " (one of ordalith-action recaster --list)";
        else line += " (" + rangeText(option) + ")";
        break;
    }
    if (option.unsupported) line += std::string(": ") + option.unsupported;
    help += line + "\n";
  }
  if (!any) help += "options: none\n";
  if (action == "bitfold")
    help += "  bits a pixel: 8 and 16 are grey, 32 and 64 colour; 8 and 32 rewrite the file itself, 16 and 64\n"
            "  write a 16-bit TIFF beside it. A CMYK file is not rewritten as grey or RGB: its plates would be lost.\n";
  return help;
}

std::optional<std::string> automatorParametersRefusal(const std::string& action, const ODActionParameters& p,
                                                      const std::vector<int>& formats) {
  for (const ODActionOption& option : automatorActionOptions()) {
    if (action != option.action) continue;
    const std::string key = keyOf(option);
    const auto it = p.find(key);
    const std::string name = std::string("--") + option.name;
    if (option.unsupported && it != p.end()) return name + " " + option.unsupported;
    if (action == "recaster" && it == p.end()) return name + " is needed (ordalith-action recaster --list shows them)";
    const char* kind = option.kind == K::integer ? "an integer" : "a number";
    if (it == p.end() && needed(option))
      return name + " is needed: ordalith-action " + action + " " + name + " " +
             (option.kind == K::integer ? "INTEGER" : "NUMBER") + " (" + rangeText(option) + ") FILE...";
    if (it == p.end() || option.kind == K::text || option.kind == K::flag) continue;
    const std::optional<double> v = parsed(option, it->second);
    const std::string shown = it->second.empty() ? std::string("an empty value") : it->second;
    if (action == "recaster") {
      if (!v || std::find(formats.begin(), formats.end(), *v) == formats.end())
        return name + " must be a format the recaster offers (ordalith-action recaster --list shows them), not " +
               shown;
      continue;
    }
    const bool inRange = v && takes(option, *v);
    if (!inRange) return name + " must be " + kind + " " + rangeText(option) + ", not " + shown;
  }
  return std::nullopt;
}

QStringList stampcaptionList(const ODActionParameters& p) {
  constexpr int kFields = 34;
  QStringList list;
  QStringList kept{QStringLiteral("keep")};
  for (int i = 0; i < kFields; ++i) {
    const bool isGiven = i < 22 && given(p, kCaptionKeys[i]);
    list.push_back(isGiven ? QString::fromStdString(value(p, kCaptionKeys[i])) : QString());
    if (!isGiven) kept.push_back(QString::number(i));
  }
  return list + kept;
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
    const auto& services = automatorServiceNames();
    if (name.empty()) return std::nullopt;
    if (std::find(services.begin(), services.end(), name) == services.end()) {
      std::string known;
      for (const std::string& service : services) known += (known.empty() ? "" : ", ") + service;
      plan.refused.push_back("there is no service " + name + "; the services are " + known);
      return plan;
    }
    plan.calls.push_back({QString::fromStdString(name), {uris(input)}, QLatin1String(kActionServicesInterface)});
    return plan;
  }
  const auto& names = automatorActionNames();
  if (std::find(names.begin(), names.end(), action) == names.end()) return std::nullopt;
  plan.answersWrittenFiles =
      action == "recaster" || action == "bitfold" || action == "opacifier" || action == "netpolish";
  if (input.empty()) return plan;
  const QStringList all = uris(input);
  auto send = [&](const char* method, QVariantList arguments) {
    plan.calls.push_back({QString::fromLatin1(method), std::move(arguments), {}});
  };
  // An option that is not given leaves the picture as it is: when nothing would change,
  // nothing is sent.
  if (action == "stampcaption") {
    if (std::none_of(std::begin(kCaptionKeys), std::end(kCaptionKeys), [&](const char* key) { return given(p, key); }))
      return plan;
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
      else
        plan.refused.push_back(path + " is not turned: the lossless turn takes JPEG files, named .jpg or .jpeg");
    }
    if (!kept.isEmpty()) send("Quarterturn", {kept, angle});
  } else if (action == "bitfold") {
    if (given(p, "depthValue")) send("Change", {all, integer(p, "depthValue")});
  } else if (action == "opacifier") {
    if (given(p, "actionKind")) send("Opacifier", {all, integer(p, "actionKind")});
  } else if (action == "tonetune") {
    const int contrast = integer(p, "contrast", 100), hue = integer(p, "hue", 0),
              saturation = integer(p, "saturation", 100);
    // Values given that change nothing are sent all the same: the program answers the
    // file as left as it was, as it does for any change it finds already made.
    if (given(p, "contrast") || given(p, "hue") || given(p, "saturation"))
      send("ChangeContrastHueSaturation", {all, contrast, hue, saturation});
  } else if (action == "lumacurve") {
    const double gamma = number(p, "gammaValue", 1.0);
    // "modifyFileGamma" is refused before anything is sent: the pixels change.
    if (given(p, "gammaValue")) send("Lumacurve", {all, gamma, false});
  } else if (action == "netpolish") {
    send("Netpolish", {all, flag(p, "removeMetadata"), integer(p, "qualityPercent")});
  } else if (action == "thumbmaker") {
    // One file a send: each answer tells whether that file got its thumbnail.
    for (const QString& item : all) send("CreateIcon", {QStringList{item}, 200, true, true});
  } else if (action == "husker") {
    send("Husker", {all});
  } else if (action == "bordertrim") {
    // Lists of integers, sent as arrays of integers.
    const QList<int> margins = {integer(p, "leftValue"), integer(p, "rightValue"), integer(p, "topValue"),
                                integer(p, "bottomValue")};
    const QList<int> colour = {integer(p, "redValue"), integer(p, "greenValue"), integer(p, "blueValue")};
    if (given(p, "leftValue") || given(p, "rightValue") || given(p, "topValue") || given(p, "bottomValue"))
      send("ChangeMargins", {all, QVariant::fromValue(margins), QVariant::fromValue(colour)});
  }
  return plan;
}

std::vector<std::pair<int, std::string>> recasterFormatMenu(const std::string& plistXML) {
  // Besides the formats the menu never offers, the slices (44) are not: they are
  // written from a picture's slices, which a file handed to the action never has.
  static const int never[] = {1, 8, 17, 18, 24, 34, 38, 44, 54, 55, 74};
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
