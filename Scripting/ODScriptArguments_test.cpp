// The argument table against the interface it guards: every number a method takes has
// its rule, every rule names a real argument, and each rule refuses what lies outside it
// with its error and a text that names the argument; the file commands refuse before any
// file is touched.
#include "Scripting/ODScriptArguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QUrl>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Scripting/ODApplicationScripting.h"
#include "Scripting/ODScriptCall.h"
#include "Scripting/ODWindowScripting.h"
#include "Scripting/ScriptArgumentsTestSupport.h"

namespace od {
namespace {

// The members are strings, not the tables' char pointers, so that == in the searches below
// compares text and not addresses.
struct Argument {
  ODScriptFamily family;
  std::string method, key, type;
};

/// Every argument of every method of the interface, with its key and D-Bus type (the
/// file methods' direct parameter first, under the empty key).
std::vector<Argument> interfaceArguments() {
  std::vector<Argument> all;
  for (const auto& [name, shape] : scriptMethodShapes()) {
    const QStringList types = scriptSignatureTypes(shape.signature);
    // Keys start after the direct parameter, hence i - 1: for Rotate, "asibbb", type 1 is "i" and
    // belongs to key 0, "angle". A signature with more types than keys makes at() throw.
    for (qsizetype i = 0; i < types.size(); ++i)
      all.push_back({ODScriptFamily::file, name.toStdString(), i == 0 ? "" : shape.keys.at(std::size_t(i - 1)),
                     types[i].toStdString()});
  }
  // These two tables give a key to the first argument as well, so type i pairs with key i without
  // the shift used for the file methods.
  auto add = [&all](ODScriptFamily family, const char* name, const char* signature, const std::vector<const char*>& keys) {
    const QStringList types = scriptSignatureTypes(signature);
    for (qsizetype i = 0; i < types.size(); ++i) all.push_back({family, name, keys.at(std::size_t(i)), types[i].toStdString()});
  };
  for (const ODWindowScriptMethod& m : windowScriptMethods()) add(ODScriptFamily::window, m.name, m.signature, m.keys);
  for (const ODApplicationScriptMethod& m : applicationScriptMethods())
    add(ODScriptFamily::application, m.name, m.signature, m.keys);
  return all;
}

/// A number whose range its type does not settle: every integer and real type but the
/// 16-bit colour components.
bool isOpenNumber(const std::string& type) {
  // The letters are looked for anywhere in the type, so a list such as "ai" counts as a number
  // too, while "s", "as" and "b" hold none of them.
  return type != "(qqq)" && type.find_first_of("ynixtd") != std::string::npos;
}

TEST(ScriptArguments, EveryNumberOfTheInterfaceHasARuleAndEveryRuleAnArgument) {
  const std::vector<Argument> arguments = interfaceArguments();
  for (const Argument& a : arguments) {
    if (!isOpenNumber(a.type)) continue;
    // EXPECT rather than ASSERT lets one run list every argument that lacks a rule.
    EXPECT_NE(findScriptArgumentRule(a.family, a.method.c_str(), a.key.c_str()), nullptr)
        << a.method << " " << a.key << " (" << a.type << ") has no rule";
  }
  for (const ODScriptArgumentRule& rule : scriptArgumentRules()) {
    // The reverse direction: a rule whose method or key is misspelt would match no call and so
    // check nothing, which the first loop alone reports only for numbers.
    const bool named = std::any_of(arguments.begin(), arguments.end(), [&rule](const Argument& a) {
      return a.family == rule.family && a.method == rule.method && a.key == rule.argument;
    });
    EXPECT_TRUE(named) << rule.method << " " << rule.argument << ": no such argument";
    EXPECT_TRUE(*rule.meaning) << rule.method << " " << rule.argument;
    if (rule.kind == ODScriptArgumentKind::range) {
      // Strictly less, so a range rule left at its default limits of 0 and 0 fails here.
      EXPECT_LT(rule.low, rule.high) << rule.method << " " << rule.argument;
    }
  }
}

TEST(ScriptArguments, EachRuleTakesWhatLiesWithinAndRefusesTheRestWithItsText) {
  using K = ODScriptArgumentKind;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const ODScriptArgumentRule& rule : scriptArgumentRules()) {
    // The kinds left out depend on folders, files, dates or the format table, so their limits
    // cannot be read from low, high or choices.
    if (rule.kind != K::range && rule.kind != K::choice && rule.kind != K::any) continue;
    // Tried on every rule: small values of both signs, both ends of the 32-bit integers, NaN and
    // infinity.
    std::vector<double> values{0, -1, -8, 7, 2147483647, -2147483648.0, nan, HUGE_VAL};
    // For a range of 1 to 100 this adds 1 and 100, which must pass, and 0.5 and 100.5, which must
    // not.
    if (rule.kind == K::range) values.insert(values.end(), {rule.low, rule.high, rule.low - 0.5, rule.high + 0.5});
    // v + 1 may itself be another listed choice, so the expected result is worked out below and
    // not assumed from how the value was made.
    for (double v : rule.choices) values.insert(values.end(), {v, v + 1});
    // Each value is tried alone and then as the second entry of a list. The first entry is low for
    // a range and 90 otherwise; a choice rule need not list 90, so there the expected result also
    // requires 90 itself to pass.
    for (double v : values) {
      bool allowed = std::isfinite(v);
      if (rule.kind == K::range) allowed = allowed && v >= rule.low && v <= rule.high;
      // NaN equals nothing, itself included, so find refuses it without a separate test for finite
      // values.
      if (rule.kind == K::choice) allowed = std::find(rule.choices.begin(), rule.choices.end(), v) != rule.choices.end();
      const std::string what = std::string(rule.method) + " " + rule.argument + " = " + std::to_string(v);
      const ODScriptCheck refused = checkScriptArgument(rule, QVariant(v));
      EXPECT_EQ(!refused, allowed) << what;
      // Each number of a list counts.
      EXPECT_EQ(!checkScriptArgument(rule, QVariantList{rule.kind == K::range ? rule.low : 90.0, v}),
                allowed && (rule.kind != K::choice || checkScriptArgument(rule, QVariant(90.0)) == std::nullopt))
          << what;
      // A taken value leaves the optional empty, and the checks below read through it.
      if (!refused) continue;
      EXPECT_EQ(refused->number, rule.error) << what;
      if (rule.text) {
        // A rule's own text replaces the table's wording whole, so neither the argument's name nor
        // the limits are looked for in it.
        EXPECT_EQ(refused->text, QString::fromLatin1(rule.text)) << what;
      } else {
        // A direct parameter has no key to name; its refusal must say "value" instead.
        EXPECT_TRUE(refused->text.contains(*rule.argument ? QString::fromLatin1(rule.argument) : QStringLiteral("value")))
            << what << ": " << refused->text.toStdString();
        if (rule.kind == K::range) {
          // Twelve significant digits write a limit such as 2147483647 in full; the default of six
          // would give 2.14748e+09.
          EXPECT_TRUE(refused->text.contains(QString::number(rule.low, 'g', 12)) &&
                      refused->text.contains(QString::number(rule.high, 'g', 12)))
              << what << ": " << refused->text.toStdString();
        }
      }
    }
    // Text that is no number is refused by all three kinds, also by the one that takes every
    // finite number.
    EXPECT_TRUE(checkScriptArgument(rule, QStringLiteral("twelve"))) << rule.method << " " << rule.argument;
  }
}

TEST(ScriptArguments, PathsDatesAndFormats) {
  test::TestFolder folder;
  const std::string existing = folder.path;
  const ODScriptArgumentRule* move = findScriptArgumentRule(ODScriptFamily::file, "SetMoveFolder", "folder");
  const ODScriptArgumentRule* destination =
      findScriptArgumentRule(ODScriptFamily::application, "QuickConvertFiles", "inFolder");
  const ODScriptArgumentRule* date = findScriptArgumentRule(ODScriptFamily::window, "SetIPTCDateCreated", "");
  const ODScriptArgumentRule* shown = findScriptArgumentRule(ODScriptFamily::application, "Browser", "");
  const ODScriptArgumentRule* format = findScriptArgumentRule(ODScriptFamily::file, "Convert", "format");
  // The cases below read through these pointers, so a lookup that finds no rule has to end the
  // test here.
  ASSERT_TRUE(move && destination && date && shown && format);
  const QString uri = QUrl::fromLocalFile(QString::fromStdString(existing)).toString();
  const QString missing = QString::fromStdString(existing + "/gone");
  struct Case {
    const ODScriptArgumentRule* rule;
    QVariant value;
    int error;  // 0: taken
  };
  // The same missing folder gives -50 for one rule and -43 for the other, and an empty text is
  // taken by one only, so each case states its own number. 20240229 is a leap day and passes;
  // 20241301 has a thirteenth month and does not.
  const Case cases[] = {
      {move, QString::fromStdString(existing), 0}, {move, uri, 0}, {move, QString(), 0},
      {move, QStringLiteral("relative/folder"), -50}, {move, missing, -50},
      {move, QStringLiteral("http://host/folder"), -50},
      {destination, uri, 0}, {destination, QString(), -43}, {destination, missing, -43},
      {date, QStringLiteral("20240229"), 0}, {date, QStringLiteral("2024-02-29"), 0}, {date, QString(), 0},
      {date, QStringLiteral("yesterday"), -50}, {date, QStringLiteral("20241301"), -50},
      {shown, uri, 0}, {shown, QString::fromStdString(existing), -1702}, {shown, QStringLiteral("relative"), -1702},
      {format, 2147483647, -1702}, {format, -1, -1702}, {format, nan(""), -1702},
  };
  for (const Case& c : cases) {
    const ODScriptCheck refused = checkScriptArgument(*c.rule, c.value);
    EXPECT_EQ(refused ? refused->number : 0, c.error) << c.rule->method << " " << c.value.toString().toStdString();
    if (refused) {
      EXPECT_FALSE(refused->text.isEmpty()) << c.rule->method;
    }
  }
  // A missing folder is named as missing, with the argument.
  const ODScriptCheck gone = checkScriptArgument(*destination, missing);
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->text.contains(QStringLiteral("destination folder")) && gone->text.contains(missing) &&
              gone->text.contains(QStringLiteral("inFolder")))
      << gone->text.toStdString();
}

// Binary mode keeps the comparison exact. A file that cannot be opened gives an empty string, not
// an error.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class ScriptArgumentEntries : public test::BrowserCommandsTest {};

// Every rule of the file and silent commands, through the command's own entry: the
// refusal is answered and the photo stays byte for byte as it was, no copy beside it.
TEST_F(ScriptArgumentEntries, FileCommandsRefuseBeforeTouchingAFile) {
  const std::string photo = makePicture("p.jpg", 24, 16);
  // Read once and compared after every rule, so a changed photo is reported with the method that
  // changed it.
  const std::string before = fileBytes(photo);
  const QString photoURI = QUrl::fromLocalFile(QString::fromStdString(photo)).toString();
  for (const ODScriptArgumentRule& rule : scriptArgumentRules()) {
    if (rule.family != ODScriptFamily::file) continue;
    const auto shape = scriptMethodShapes().find(QString::fromLatin1(rule.method));
    ASSERT_NE(shape, scriptMethodShapes().end()) << rule.method;
    // A new command for each rule, since a command answers only once.
    std::unique_ptr<ODScriptCommand> command = makeScriptCommand(QString::fromLatin1(rule.method));
    ASSERT_NE(command, nullptr) << rule.method;
    const bool direct = !*rule.argument;
    const QStringList types = scriptSignatureTypes(shape->second.signature);
    // Only the argument under test is filled in. Keys the call did not bring are not checked, so
    // the refusal can come from no other argument's rule.
    QVariantMap arguments;
    for (std::size_t i = 0; i < shape->second.keys.size(); ++i)
      if (shape->second.keys[i] == std::string(rule.argument))
        arguments.insert(QString::fromLatin1(rule.argument),
                         testsupport::refusedValueOf(rule, types[qsizetype(i) + 1].startsWith(QLatin1Char('a'))));
    // When another argument is under test, the direct parameter gets a usable value of its type: a
    // list holding the photo, the number 1, or the photo's URI as text.
    command->setDirectParameter(direct ? testsupport::refusedValueOf(rule, false)
                                : types[0] == QLatin1String("as") ? QVariant(QStringList{photoURI})
                                : types[0] == QLatin1String("i") ? QVariant(1)
                                                                  : QVariant(photoURI));
    command->setEvaluatedArguments(arguments);
    bool answered = false;
    command->execute([&](const ODScriptCommand& c, const QStringList& result) {
      answered = true;
      EXPECT_EQ(c.scriptErrorNumber(), rule.error) << rule.method << " " << rule.argument;
      EXPECT_FALSE(c.scriptErrorString().isEmpty()) << rule.method;
      EXPECT_TRUE(result.isEmpty()) << rule.method;
    });
    // No event loop runs between execute and this line, so an answer that waited for file locks or
    // a worker would fail here.
    EXPECT_TRUE(answered) << rule.method << " answers at once";
    EXPECT_EQ(fileBytes(photo), before) << rule.method << " " << rule.argument;
  }
  // Only the photo and the picture it was made of.
  const auto entries = std::distance(std::filesystem::directory_iterator(std::filesystem::path(photo).parent_path()),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 2);
}

}  // namespace
}  // namespace od
