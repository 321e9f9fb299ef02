// A scripting call's arguments as the bus service hands them on: the method (by its
// place in the file and effect methods, then in the application's methods, or a name of
// the input's), a signature (the method's own, or one of the input's) and the values it
// brings, turned into the command by the service's own unpacking and checked as the
// command checks them before it touches a file: the file list and each file URI, the
// quarter turns of an angle, every command's number checks; an application method's
// file paths and download address likewise. Nothing is run.
//   byte 0 picks the method, byte 1 (even: the method's own signature; odd: a text of the
//   input) the signature; then each complete type of the signature takes its value: s a
//   text, b a byte, i four bytes, x eight, d eight (a double as its bytes, NaN and
//   infinities included), as a count byte and texts, ai and ad a count byte and numbers,
//   o an object path under the scripting windows, another type no value. A text is a
//   length byte and that many bytes (UTF-8 or not).
// An "ai" arrives here as the list the unpacking makes of it (a bus delivers it still to
// be read, which only a live connection can make). Every outcome is fine except a crash,
// a leak, a read outside the data or a check that lets a value through it refuses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "Scripting/ODApplicationScripting.h"
#include "Scripting/ODScriptArguments.h"
#include "Scripting/ODScriptCall.h"
#include "Scripting/ODScriptCommand.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct CallInput {
  const std::uint8_t* at;
  const std::uint8_t* end;
  std::uint8_t byte() { return at < end ? *at++ : 0; }
  std::uint64_t number(int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(byte()) << (8 * i);
    return v;
  }
  QString text() {
    const std::size_t n = std::min<std::size_t>(byte(), std::size_t(end - at));
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(at), qsizetype(n));
    at += n;
    return s;
  }
  double real() {
    const std::uint64_t bits = number(8);
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
};

// The signature's complete types ("asi" → "as", "i"); a structure or dictionary as one.
QStringList typesOf(const QString& signature) {
  QStringList types;
  QString current;
  int depth = 0;
  for (const QChar c : signature) {
    current += c;
    if (c == QLatin1Char('(') || c == QLatin1Char('{')) ++depth;
    else if (c == QLatin1Char(')') || c == QLatin1Char('}')) depth = std::max(0, depth - 1);
    if (c != QLatin1Char('a') && depth == 0) {
      types.push_back(current);
      current.clear();
    }
  }
  return types;
}

QVariant valueOf(const QString& type, CallInput& in) {
  if (type == QLatin1String("s")) return in.text();
  if (type == QLatin1String("b")) return bool(in.byte() & 1);
  if (type == QLatin1String("i")) return qint32(std::uint32_t(in.number(4)));
  if (type == QLatin1String("x")) return qint64(in.number(8));
  if (type == QLatin1String("d")) return in.real();
  if (type == QLatin1String("o"))
    return QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/ordalith/Ordalith/windows/%1").arg(in.number(4))));
  const int count = in.byte() % 32;
  if (type == QLatin1String("as")) {
    QStringList list;
    for (int i = 0; i < count; ++i) list.push_back(in.text());
    return list;
  }
  if (type == QLatin1String("ai") || type == QLatin1String("ad")) {
    QVariantList list;
    for (int i = 0; i < count; ++i)
      list.push_back(type == QLatin1String("ai") ? QVariant(qint32(std::uint32_t(in.number(4)))) : QVariant(in.real()));
    return list;
  }
  return {};
}

// A file the checks let through is a plain absolute path: no "..", no ".", no NUL.
void checkPath(const std::optional<std::string>& path) {
  if (!path) return;
  if (path->empty() || path->front() != '/' || path->find('\0') != std::string::npos) std::abort();
  if (path->find("/../") != std::string::npos || path->find("/./") != std::string::npos) std::abort();
  const std::size_t last = path->rfind('/');
  const std::string tail = path->substr(last + 1);
  if (tail == ".." || tail == ".") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  od::fuzz::startCoreOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 65536) return 0;
  CallInput in{data, data + size};
  const auto& shapes = od::scriptMethodShapes();
  const auto& application = od::applicationScriptMethods();
  const std::size_t pick = in.byte() % (shapes.size() + application.size() + 1);
  QString member, own;
  if (pick < shapes.size()) {
    auto it = shapes.begin();
    std::advance(it, std::ptrdiff_t(pick));
    member = it->first;
    own = QLatin1String(it->second.signature);
  } else if (pick < shapes.size() + application.size()) {
    member = QLatin1String(application[pick - shapes.size()].name);
    own = QLatin1String(application[pick - shapes.size()].signature);
  }
  const bool ownSignature = in.byte() % 2 == 0;
  if (member.isEmpty()) {
    member = in.text();
    if (const auto it = shapes.find(member); it != shapes.end()) own = QLatin1String(it->second.signature);
  }
  const QString signature = ownSignature ? own : in.text();
  QList<QVariant> values;
  for (const QString& type : typesOf(signature)) {
    if (values.size() >= 64) break;
    values.push_back(valueOf(type, in));
  }

  QString expected;
  if (const std::unique_ptr<od::ODScriptCommand> command = od::scriptCommandOfCall(member, signature, values, &expected)) {
    if (signature != own) std::abort();  // only the method's own signature makes a command
    // A call the table lets through holds every number of its rules within their range.
    const QByteArray name = member.toLatin1();
    if (!od::scriptArgumentRefusal(od::ODScriptFamily::file, name.constData(), *command))
      for (const od::ODScriptArgumentRule& rule : od::scriptArgumentRules()) {
        if (rule.family != od::ODScriptFamily::file || name != rule.method || rule.kind != od::ODScriptArgumentKind::range)
          continue;
        const QVariant value =
            *rule.argument ? command->evaluatedArguments().value(QLatin1String(rule.argument)) : command->directParameter();
        if (!value.isValid()) continue;
        const QVariantList numbers = value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
        for (const QVariant& number : numbers) {
          const double v = number.toDouble();
          if (!(v >= rule.low && v <= rule.high)) std::abort();
        }
      }
    if (const std::optional<QStringList> files = od::listOfParameter(command->directParameter()))
      for (const QString& uri : *files) checkPath(od::pathOfFileURI(uri, false));
    checkPath(od::pathOfFileURI(command->directParameter(), false));
    const QVariant angle = command->evaluatedArguments().value(QStringLiteral("angle"));
    if (angle.isValid()) {
      if (const std::optional<int> turns = od::scriptQuarterTurnsOfAngle(angle.toInt()); turns && (*turns < 0 || *turns > 3))
        std::abort();
    }
  } else if (!expected.isEmpty() && (signature == expected || expected != own)) {
    std::abort();  // a refusal names the method's signature, and only for another
  }
  if (const od::ODApplicationScriptMethod* method = od::findApplicationScriptMethod(member);
      method && signature == QLatin1String(method->signature) && !values.isEmpty()) {
    for (const std::string& path : od::scriptPathsOfParameter(values.front())) checkPath(path);
    for (const QVariant& v : values)
      if (v.typeId() == QMetaType::QString)
        if (const std::optional<QUrl> url = od::scriptDownloadURL(v.toString()))
          if (url->scheme() != QLatin1String("http") && url->scheme() != QLatin1String("https") &&
              url->scheme() != QLatin1String("ftp"))
            std::abort();
  }
  return 0;
}
