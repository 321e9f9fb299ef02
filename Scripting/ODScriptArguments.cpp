/*
 * Checks the values a script command brings against a fixed table of rules before the command's
 * handler uses them. scriptArgumentRefusal walks the table for one family and method, fetches each
 * value from the command and passes it to checkScriptArgument, which judges it by the rule's kind.
 * An empty optional means accepted; otherwise the result holds the error number and the text to
 * report. Numeric kinds go through numbersOf, while paths, dates and file URIs are left to the
 * shared script operations. The table is built on first use and is constant afterwards, so the
 * functions share no changing state.
 */
#include "Scripting/ODScriptArguments.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QUrl>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Shared/Scripting/ScriptOperations.h"

namespace od {
namespace {
namespace sa {

using F = ODScriptFamily;
using K = ODScriptArgumentKind;

// Kept as a double because rules store their limits as doubles; it also serves negated as the
// lower limit of coordinates and margins.
constexpr double kSide = double(kScriptMaximumSide);
// The largest 32-bit signed integer, which a double holds exactly. It caps page numbers and guards
// the cast to std::int32_t in the format check.
constexpr double kInt32Max = 2147483647.0;
constexpr const char* kQualityText = "JPEG Quality value not allowed. Supported are value from 1 to 100.";
constexpr const char* kFolderIndexText = "Folder index out of bounds (1-30).";

// Builds a rule with inclusive limits. Error comes before text here, so a rule with its own text
// must also spell out the error, as the gamma rules do.
ODScriptArgumentRule range(F family, const char* method, const char* argument, const char* meaning, double low,
                           double high, int error = -1702, const char* text = nullptr) {
  return {family, method, argument, K::range, meaning, low, high, {}, error, text};
}
// Builds a rule that accepts only the listed numbers. Unlike in range(), text comes before error,
// because more choice rules bring a text than another error number.
ODScriptArgumentRule choice(F family, const char* method, const char* argument, const char* meaning,
                            std::vector<double> choices, const char* text = nullptr, int error = -1702) {
  // The initialisers are positional, so they must follow the member order of ODScriptArgumentRule:
  // reordering its members means changing all helpers and the rules written out in braces. The two
  // zeros fill low and high, which a choice rule doesn't use.
  return {family, method, argument, K::choice, meaning, 0, 0, std::move(choices), error, text};
}
// Builds a rule for a file in the file family. It takes no text of its own, because
// checkScriptArgument words these refusals with the reason inputFileOfURI gives.
ODScriptArgumentRule fileRead(const char* method, const char* argument, const char* meaning, int error = -1702) {
  return {F::file, method, argument, K::file, meaning, 0, 0, {}, error};
}
// Builds a rule whose only demand is a finite number. Limits, choices, error and text are left to
// the struct's defaults.
ODScriptArgumentRule any(F family, const char* method, const char* argument, const char* meaning) {
  return {family, method, argument, K::any, meaning};
}

// Family, method and argument together form a rule's key; an empty argument stands for the
// command's direct parameter. The same method name may have different limits per family: a
// Lumacurve gamma of 2.5 passes for a file (0.1 to 3) but is refused for a window (0.1 to 1.9).
// Order matters within a method, since the first rule that fails supplies the answer. Rules keep
// bare pointers to their strings, so these must be literals or live as long as the table.
std::vector<ODScriptArgumentRule> makeRules() {
  const F file = F::file, window = F::window, app = F::application;
  return {
      // ---- File commands ----
      // The files read, checked by their status before anything opens them (a list of
      // files is checked item by item as the command reaches each).
      fileRead("GetFileIptc", "", "the file read"),
      fileRead("SetFileIptc", "", "the file written"),
      fileRead("GetFileExif", "", "the file read"),
      fileRead("GetDPXMetadata", "", "the file read"),
      fileRead("GetFileImageinfo", "", "the file read"),
      fileRead("RebuildExifPreview", "", "the file rewritten"),
      fileRead("ConvertFile", "", "the file converted", -43),
      fileRead("ConvertFile", "batch", "the batch file", -43),
      fileRead("ConcatTIFF", "", "the page appended"),
      fileRead("ConcatTIFF", "toFile", "the file appended to"),
      choice(file, "Quarterturn", "angle", "degrees of the lossless turn", {90, 180, 270},
             kScriptAngleNotAllowedText, -1),
      range(file, "SetMoveFolder", "", "the move folder's number", 1, 30, -50, kFolderIndexText),
      {file, "SetMoveFolder", "folder", K::folder, "the move folder", 0, 0, {}, -50, nullptr, true},
      range(file, "GetMoveFolder", "", "the move folder's number", 1, 30, -50, kFolderIndexText),
      any(file, "CreateIcon", "size", "not read: the icon's sizes are the preview's own"),
      // ---- Silent image commands ----
      range(file, "Opacifier", "actionKind", "0 adds the alpha channel, 1 removes it, 2 flattens it, 3 inverts it", 0,
            3),
      choice(file, "Change", "depth", "bits per pixel", {8, 16, 32, 64},
             "invalid bit depth: \"depth\" must be 8, 16, 32 or 64 bits per pixel."),
      range(file, "Feathering", "pixels", "the width of the feathered edge in pixels", 5, 300),
      range(file, "Feathering", "kind", "the feathering's kind", 0, 2),
      {file, "Convert", "format", K::format, "an index of the save-format table"},
      range(file, "ConvertIntoJPEG", "quality", "the JPEG quality", 1, 100, -1702, kQualityText),
      range(file, "Netpolish", "quality", "the JPEG quality", 1, 100, -1702, kQualityText),
      range(file, "ChangeContrastHueSaturation", "contrast", "the contrast in percent, 100 keeps it", 0, 200),
      range(file, "ChangeContrastHueSaturation", "hue", "the hue offset, 0 keeps it", -43, 43),
      range(file, "ChangeContrastHueSaturation", "saturation", "the saturation in percent, 100 keeps it", 0, 200),
      range(file, "Lumacurve", "gamma", "the gamma, 1 keeps the picture", 0.1, 3),
      // The program keeps no gamma value in a file: the gamma always changes the pixels,
      // and a call that asks for the file's own gamma instead is refused, not answered
      // with changed pixels.
      choice(file, "Lumacurve", "modifyFileGamma", "false: the gamma changes the pixels", {0},
             "\"modifyFileGamma\" cannot be true: the program stores no gamma value in a file; give false to "
             "change the pixels by the gamma."),
      any(file, "Rotate", "angle", "degrees counter-clockwise"),
      range(file, "Crop", "cropKind", "the number of the crop ratio", 0, 9),
      range(file, "Mirror", "direction", "0 mirrors horizontally, 1 vertically", 0, 1),
      range(file, "ColorBlindness", "effect", "the kind of colour-vision deficiency; 3 changes nothing", 0, 3),
      range(file, "ChangeBrightnessContrast", "brightness", "the brightness change, 0 keeps it", -100, 100),
      range(file, "ChangeBrightnessContrast", "contrast", "the contrast change, 0 keeps it", -100, 100),
      range(file, "Sharpness", "sharpenPercent", "the sharpening in percent", 0, kScriptMaximumSharpenPercent),
      range(file, "EnhanceLocalContrast", "radius", "the radius in pixels", 0.1, 200),
      range(file, "EnhanceLocalContrast", "amount", "the strength", 0.01, 500),
      range(file, "ChangeMargins", "margin", "the margins left, right, top, bottom in pixels", -kSide, kSide),
      range(file, "ChangeMargins", "background", "the background's red, green, blue", 0, 255),
      range(file, "UnsharpMask", "radius", "the radius in pixels", 0.1, kScriptMaximumUnsharpRadius),
      range(file, "UnsharpMask", "amount", "the strength in percent", 1, kScriptMaximumUnsharpAmount),
      range(file, "UnsharpMask", "threshold", "the threshold of levels", 0, 255),
      range(file, "Shadow", "shadowSize", "the shadow's depth in pixels", 5, 200),
      range(file, "SwapColors", "color1", "the red, green, blue of the colour replaced (1 is full)", 0, 1),
      range(file, "SwapColors", "color2", "the red, green, blue of the new colour (1 is full)", 0, 1),
      range(file, "Scale", "newWidth", "0 keeps the proportions by the width, 1 by the height", 0, 1),
      range(file, "Scale", "widthType", "0 for pixels, 1 for percent", 0, 1),
      range(file, "Scale", "heightType", "0 for pixels, 1 for percent", 0, 1),
      range(file, "Scale", "newWidthValue", "the new width in pixels or percent", 0, kSide),
      range(file, "Scale", "newHeightValue", "the new height in pixels or percent", 0, kSide),
      range(file, "Scale", "newAlgoValue", "the scaling algorithm's number", 1, 11),
      range(file, "Scale", "xResolution", "the horizontal resolution in pixels per inch", 1, 6000),
      range(file, "Scale", "yResolution", "the vertical resolution in pixels per inch", 1, 6000),
      // ---- Window methods ----
      range(window, "Scale", "horizontal", "the horizontal factor", 1e-6, kSide),
      range(window, "Scale", "vertical", "the vertical factor", 1e-6, kSide),
      range(window, "Scale", "algorithm", "the scaling algorithm's number", 1, 11),
      any(window, "Rotate", "angle", "degrees counter-clockwise"),
      range(window, "ChangeMargins", "margin", "the margins left, top, right, bottom in pixels", -kSide, kSide),
      range(window, "Lumacurve", "gamma", "the gamma, 1 keeps the picture", 0.1, 1.9, -1702,
            "Gamma value not allowed. Supported are value from 0.1 to 1.9."),
      range(window, "SharpenEdges", "sharpenPercent", "the sharpening in percent", 0, kScriptMaximumSharpenPercent),
      range(window, "Compare", "intensityDifference", "the factor differences are brightened by", 0.1, 10),
      range(window, "Trim", "tolerance", "the tolerance of levels", 0, 255),
      range(window, "ChangeLevels", "minimumInput", "the darkest input level", 0, 255),
      range(window, "ChangeLevels", "mediumInput", "the gamma of the middle levels, 1 keeps them", 0.1, 9.99),
      range(window, "ChangeLevels", "maximumInput", "the brightest input level", 0, 255),
      range(window, "ChangeLevels", "minimumOutput", "the darkest output level", 0, 255),
      range(window, "ChangeLevels", "maximumOutput", "the brightest output level", 0, 255),
      range(window, "ChangeBrightness", "brightness", "the brightness change, 0 keeps it", -100, 100),
      range(window, "ChangeContrast", "contrast", "the contrast change, 0 keeps it", -100, 100),
      range(window, "ChangeHue", "hue", "the hue offset, 0 keeps it", -43, 43),
      range(window, "ChangeSaturation", "saturation", "the saturation change, 0 keeps it", -100, 100),
      range(window, "ChangeResolution", "resolution", "the resolutions in pixels per inch", 1, 6000, -1702,
            "Resolution values are not allowed. Supported are value from 1 to 6000"),
      range(window, "UnsharpMask", "radius", "the radius in pixels, 0 changes nothing", 0,
            kScriptMaximumUnsharpRadius),
      range(window, "UnsharpMask", "amount", "the strength in percent", 0, kScriptMaximumUnsharpAmount),
      range(window, "UnsharpMask", "threshold", "the threshold of levels", 0, 255),
      any(window, "GetExif", "tag", "the EXIF tag"),
      range(window, "Unskew", "points", "the corners' coordinates in pixels", -32768, 32767, -1702,
            "Point values are not allowed."),
      range(window, "Threshold", "threshold", "the threshold level", 0, 255, -1702,
            "Threshold value is not allowed. Supported are value from 0 to 255."),
      range(window, "Paste", "point", "the point in pixels", -kSide, kSide),
      range(window, "DrawTextInto", "size", "the text's size in points", 1, 4000),
      range(window, "DrawTextInto", "textface", "the style bits (1 bold ... 64 extend)", 0, 127),
      range(window, "DrawTextInto", "justification", "0 left, 1 right, 2 centred", 0, 2),
      range(window, "DrawTextInto", "textRect", "the rectangle's top, left, bottom, right in pixels", -kSide, kSide),
      range(window, "DrawTextLineInto", "size", "the text's size in points", 1, 4000),
      range(window, "DrawTextLineInto", "textface", "the style bits (1 bold ... 64 extend)", 0, 127),
      range(window, "DrawTextLineInto", "justification", "0 left, 1 right, 2 centred", 0, 2),
      range(window, "DrawTextLineInto", "textPoint", "the point in pixels", -kSide, kSide),
      choice(window, "SetImageBitDepth", "", "bits per pixel", {8, 16, 32, 64},
             "Bit depth value is not allowed. Supported values are:  8(grayscale), 32."),
      range(window, "SetJPEGQuality", "", "the JPEG quality", 1, 100, -1702, kQualityText),
      range(window, "SetCodec", "", "the JPEG encoding: 0 baseline, 1 progressive, 2 lossless", 0, 2),
      {window, "SetIPTCDateCreated", "", K::date, "the date created", 0, 0, {}, -50, kScriptIPTCDateText, true},
      range(window, "SetSelection", "", "the rectangle's top, left, bottom, right in pixels", -kSide, kSide),
      range(window, "SetPosition", "", "the window's position in points", -1e6, 1e6, -1702,
            "Position values are not allowed."),
      range(window, "SetImageDimension", "", "the width and height in pixels", 1, kSide),
      range(window, "SetDisplayFactor", "", "the zoom factors", 0.05, 50, -1702,
            "Factor values are not allowed. Supported are value from 0.05 to 50.0"),
      range(window, "SetResolution", "", "the resolutions in pixels per inch", 1, 6000, -1702,
            "Resolution values are not allowed. Supported are value from 1 to 6000"),
      range(window, "SetMode", "", "2 grayscale, 3 RGB, 4 CMYK", 2, 4, -1702,
            "Wrong mode. Avaiable values are: 2 - grayscale, 3 - rgb, 4 - cmyk"),
      range(window, "SetCurrentPage", "", "the page's number, from 1 to the page count", 1, kInt32Max),
      range(window, "SetGamma", "", "the gamma change", -1.5, 1.5, -1702,
            "Gamma value not allowed. Supported are value from -1.5 to 1.5"),
      range(window, "SetTIFFCompression", "", "0 none, 1 PackBits, 2 LZW, 3 LZW with prediction, 4 CCITT3, 5 CCITT4",
            0, 5, -1702,
            "Wrong mode. Avaiable values are: 0=none; 1=packbits; 2=LZW; 3=LZW with prediction; 4=CCITT3; 5=CCITT4"),
      range(window, "SetTIFFFormat", "", "0 Mac, 1 PC byte order", 0, 1, -1702,
            "Wrong mode. Avaiable values are: 0=MAC; 1=PC"),
      range(window, "SetTIFFInterpretation", "", "0 white is zero, 1 black is zero", 0, 1, -1702,
            "Wrong mode. Avaiable values are: 0 = white is zero; 1=black is zero"),
      range(window, "SetTIFFFillOrder", "", "0 high to low, 1 low to high", 0, 1, -1702,
            "Wrong mode. Avaiable values are: 0=high to low; 1=low to high"),
      // ---- Application methods ----
      range(app, "RemoteSlideshow", "", "0 pause or play, 1 next, 2 previous, 3 stop or continue", 0, 3),
      {app, "Browser", "", K::fileURI, "the file or folder shown"},
      {app, "QuickConvertFiles", "inFolder", K::folder, "the destination folder", 0, 0, {}, -43},
  };
}

// Twelve significant digits let large limits appear in full: 2147483647 stays as it is, where the
// default six digits would give 2.14748e+09.
QString number(double v) { return QString::number(v, 'g', 12); }

/// The text of a refusal: the rule's own, else the argument, its meaning and what it may be.
ODScriptRefusal refusal(const ODScriptArgumentRule& rule, const QString& allowed) {
  // A rule's own text replaces the whole sentence, and allowed is then ignored. The conversion is
  // Latin-1, so texts in the table must stay within that set; UTF-8 multi-byte characters would
  // come out garbled.
  if (rule.text) return {rule.error, QString::fromLatin1(rule.text)};
  // A direct parameter has no name to quote, so the sentence speaks of "value" instead.
  const QString name = *rule.argument ? QString::fromLatin1(rule.argument) : QStringLiteral("value");
  // All three parts go into one arg() call, so a percent sign inside one of them isn't taken for a
  // placeholder. For Mirror with direction 2 the result reads: The value of "direction" (0 mirrors
  // horizontally, 1 vertically) is not allowed. Supported are values from 0 to 1.
  return {rule.error, QStringLiteral("The value of \"%1\" (%2) is not allowed. %3")
                          .arg(name, QString::fromLatin1(rule.meaning), allowed)};
}

// Words the closing sentence of a refusal from the rule's own data, so changing a limit or a
// choice in the table changes the message with it.
QString allowedText(const ODScriptArgumentRule& rule) {
  switch (rule.kind) {
    case K::range:
      return QStringLiteral("Supported are values from %1 to %2.").arg(number(rule.low), number(rule.high));
    case K::choice: {
      QStringList values;
      // The choices appear in table order, so {90, 180, 270} becomes "90, 180, 270".
      for (double v : rule.choices) values.push_back(number(v));
      return QStringLiteral("Supported are %1.").arg(values.join(QStringLiteral(", ")));
    }
    case K::any: return QStringLiteral("It must be a finite number.");
    case K::folder:
      return QStringLiteral("It must be the absolute path or file URI of an existing folder%1.")
          .arg(rule.emptyAllowed ? QStringLiteral(", or empty") : QString());
    case K::date: return QStringLiteral("It must be a date as YYYYMMDD.");
    case K::format: return QStringLiteral("It must be a format the save-format table knows.");
    case K::fileURI: return QStringLiteral("It must be a file URI (file:///...).");
    case K::file: return QStringLiteral("It must be the file URI of a file with data that may be read.");
  }
  // Reached only by a kind without a case above; the refusal then ends without a hint.
  return {};
}

/// The numbers of a value: one number, or each of a list (a structure arrives as one).
std::optional<std::vector<double>> numbersOf(const QVariant& value) {
  // An empty result and a missing one differ: an empty list gives an empty vector, which the
  // caller accepts because there is nothing to test, while std::nullopt means something wasn't a
  // number. The count of items isn't checked here.
  std::vector<double> numbers;
  if (value.typeId() == QMetaType::QVariantList) {
    for (const QVariant& item : value.toList()) {
      bool ok = false;
      numbers.push_back(item.toDouble(&ok));
      // One item that doesn't convert, such as a nested list, rejects the whole list.
      if (!ok) return std::nullopt;
    }
    return numbers;
  }
  bool ok = false;
  // QVariant's conversion is generous: a boolean becomes 0 or 1 and a string such as "12" becomes
  // 12. The modifyFileGamma rule relies on this, since its only choice, 0, accepts false and
  // refuses true.
  numbers.push_back(value.toDouble(&ok));
  if (!ok) return std::nullopt;
  return numbers;
}

// stat() follows symbolic links, so a link to a folder counts as a folder. Any failure of the
// call, whether the path is missing or can't be reached, counts as no folder.
bool isFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace sa
}  // namespace


const std::vector<ODScriptArgumentRule>& scriptArgumentRules() {
  // A function-local static is initialised once, even when several threads call at the same time.
  // As the vector is const, references and pointers to its rules stay valid for the rest of the
  // run.
  static const std::vector<ODScriptArgumentRule> rules = sa::makeRules();
  return rules;
}

// Compares the strings' contents, not their addresses, so neither name may be null; pass "" for
// the direct parameter. A caller must be ready for a null result, which means the table has no
// such rule. The pointer belongs to the table and must not be deleted.
const ODScriptArgumentRule* findScriptArgumentRule(ODScriptFamily family, const char* method, const char* argument) {
  for (const ODScriptArgumentRule& rule : scriptArgumentRules())
    if (rule.family == family && std::strcmp(rule.method, method) == 0 && std::strcmp(rule.argument, argument) == 0)
      return &rule;
  return nullptr;
}

// Judges one value by one rule, without looking at the command it came from. Callers should pass a
// valid QVariant; scriptArgumentRefusal filters out absent values first.
ODScriptCheck checkScriptArgument(const ODScriptArgumentRule& rule, const QVariant& value) {
  switch (rule.kind) {
    case ODScriptArgumentKind::range:
    case ODScriptArgumentKind::choice:
    case ODScriptArgumentKind::any:
    // The four numeric kinds share one path: a list passes only if each of its numbers does, so a
    // background of {0, 128, 256} is refused for its last item.
    case ODScriptArgumentKind::format: {
      const std::optional<std::vector<double>> numbers = sa::numbersOf(value);
      if (!numbers) return sa::refusal(rule, sa::allowedText(rule));
      for (double v : *numbers) {
        // Infinity and NaN are turned away for all four kinds. For the kind any this is the entire
        // test.
        bool fits = std::isfinite(v);
        // Both ends are allowed, and whole numbers aren't demanded: a JPEG quality of 100 passes,
        // so does 50.5, and 100.5 is refused.
        if (fits && rule.kind == ODScriptArgumentKind::range) fits = v >= rule.low && v <= rule.high;
        // Exact comparison of doubles works here because the choices are small whole numbers,
        // which doubles represent exactly.
        if (fits && rule.kind == ODScriptArgumentKind::choice) fits = std::find(rule.choices.begin(), rule.choices.end(), v) != rule.choices.end();
        if (fits && rule.kind == ODScriptArgumentKind::format) {
          // The bounds are tested before the cast, since converting a double outside the range of
          // std::int32_t is undefined behaviour. The cast drops a fraction, so 3.7 is looked up as
          // 3.
          const std::optional<std::string> extension =
              v >= 0 && v <= sa::kInt32Max
                  ? ODSaveTypesCollection::sharedCollection().formatExtensionForFormatType(std::int32_t(v))
                  : std::nullopt;
          // A format counts as known only if the collection gives it an extension that isn't
          // empty.
          fits = extension && !extension->empty();
        }
        if (!fits) return sa::refusal(rule, sa::allowedText(rule));
      }
      return std::nullopt;
    }
    case ODScriptArgumentKind::folder: {
      // Only a real string is taken; a number or a list is refused rather than converted to text.
      if (value.typeId() != QMetaType::QString) return sa::refusal(rule, sa::allowedText(rule));
      const QString text = value.toString();
      // Empty text is settled before any path handling: it passes only where the rule allows it,
      // as for SetMoveFolder's folder, and is refused for QuickConvertFiles. Naming ODScriptCheck
      // gives both branches of the conditional a common type.
      if (text.isEmpty())
        return rule.emptyAllowed ? std::nullopt : ODScriptCheck(sa::refusal(rule, sa::allowedText(rule)));
      // Stays empty for text that begins with neither "file:" nor a slash, so relative paths are
      // refused below.
      std::optional<std::string> path;
      // An absolute path is first turned into a file URI, so both spellings pass through the same
      // conversion in pathOfFileURI.
      if (text.startsWith(QLatin1String("file:"))) path = pathOfFileURI(text, false);
      else if (text.startsWith(QLatin1Char('/'))) path = pathOfFileURI(QUrl::fromLocalFile(text).toString(), false);
      if (!path) return sa::refusal(rule, sa::allowedText(rule));
      // A well-formed path may still name nothing, or a plain file. That gets its own message
      // quoting the path, unless the rule brings a text; the error number is the rule's either
      // way.
      if (!sa::isFolder(*path)) {
        ODScriptRefusal missing = sa::refusal(rule, sa::allowedText(rule));
        if (!rule.text)
          missing.text = QStringLiteral("The value of \"%3\" (%1) names no existing folder: \"%2\".")
                             .arg(QString::fromLatin1(rule.meaning), QString::fromStdString(*path),
                                  QString::fromLatin1(rule.argument));
        return missing;
      }
      return std::nullopt;
    }
    case ODScriptArgumentKind::date: {
      // The number 20240131 is refused although its digits form a date, because the value must
      // arrive as text.
      if (value.typeId() != QMetaType::QString) return sa::refusal(rule, sa::allowedText(rule));
      // The parser alone decides what a date is, including whether empty text passes; emptyAllowed
      // is read only for folders.
      if (scriptIPTCDateCreated(value.toString().toStdString())) return std::nullopt;
      return sa::refusal(rule, sa::allowedText(rule));
    }
    case ODScriptArgumentKind::fileURI:
      // Only the form of the URI is judged in this function; unlike the folder kind, there is no
      // isFolder test afterwards.
      if (pathOfFileURI(value, false)) return std::nullopt;
      if (rule.text) return sa::refusal(rule, sa::allowedText(rule));
      // notAFileURIText looks at the value itself, so the message can be more specific than the
      // general sentence from allowedText.
      return ODScriptRefusal{rule.error, QStringLiteral("The value of \"%1\" (%2): %3")
                                             .arg(*rule.argument ? QString::fromLatin1(rule.argument)
                                                                 : QStringLiteral("value"),
                                                  QString::fromLatin1(rule.meaning), notAFileURIText(value))};
    case ODScriptArgumentKind::file: {
      QString why;
      // On failure, why carries the reason into the message below, which is why it is declared
      // outside the condition.
      if (inputFileOfURI(value, &why)) return std::nullopt;
      return ODScriptRefusal{rule.error, QStringLiteral("The value of \"%1\" (%2): %3")
                                             .arg(*rule.argument ? QString::fromLatin1(rule.argument)
                                                                 : QStringLiteral("file"),
                                                  QString::fromLatin1(rule.meaning), why)};
    }
  }
  // Each case above returns by itself, so only a kind without a case gets here, and its value is
  // accepted.
  return std::nullopt;
}

// Tests everything the table knows about one command and stops at the first refusal. For
// SetMoveFolder with 31 as direct parameter and a missing folder, the number's rule comes first in
// the table, so the answer is error -50 with the folder index text, and the folder is never looked
// at. A method without rules is accepted.
ODScriptCheck scriptArgumentRefusal(ODScriptFamily family, const char* method, const ODScriptCommand& command) {
  for (const ODScriptArgumentRule& rule : scriptArgumentRules()) {
    if (rule.family != family || std::strcmp(rule.method, method) != 0) continue;
    // An empty argument name in the rule selects the direct parameter; any other name is the key
    // among the evaluated arguments.
    const bool direct = *rule.argument == 0;
    const QString key = QString::fromLatin1(rule.argument);
    // A value the call did not bring is the handler's to answer (a list of the wrong shape).
    const QVariant value = direct ? command.directParameter() : command.evaluatedArguments().value(key);
    // Because of this skip, an accepted command may still lack an argument, so handlers can't take
    // its presence for granted.
    if (!value.isValid()) continue;
    if (ODScriptCheck refused = checkScriptArgument(rule, value)) return refused;
  }
  // Accepted means that each value present passed its own rule. Relations between values, such as
  // a minimum input below the maximum input, aren't compared here.
  return std::nullopt;
}

}  // namespace od
