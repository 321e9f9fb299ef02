/*
 * Takes a script command from its checks to its single answer, and holds the helpers that read
 * file URIs, bound numbers and word errors. execute first refuses a busy shared context, then
 * values outside the argument table, then what the command itself refuses; only after that does it
 * wait for file locks and run performDefaultImplementation. Early refusals and results alike leave
 * through resumeExecutionWithResult, which calls the completion at most once. A suspended command
 * gives no answer until that method is called.
 */
#include "Scripting/ODScriptCommand.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <sys/stat.h>

#include <QUrl>

#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/HostServices.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Scripting/ODScriptArguments.h"
#include "Scripting/ODScriptCommandRegistry.h"

namespace od {

QString scriptErrorText(int number) {
  switch (number) {
    case -34: return QStringLiteral("The disk is full.");
    case -36: return QStringLiteral("The file could not be read or written (input/output error).");
    case -43: return QStringLiteral("The file or folder was not found.");
    case fBsyErr: return QStringLiteral("The file is in use by another program; try again when it has finished with it.");
    case -44:
    case -45:
    case -46:
    case -54:
    case -61:
    case -5000: return QStringLiteral("Permission denied: the file or its folder cannot be written.");
    case -50: return QStringLiteral("A value of the command is not allowed.");
    case -108: return QStringLiteral("Not enough memory.");
    case kScriptErrorTaskInProgress: return QStringLiteral("Task is already in progress");
    // The number goes into the text, so an error without wording of its own can still be told
    // apart.
    default: return QStringLiteral("The command failed (error %1).").arg(number);
  }
}

void ODScriptCommand::resumeExecutionWithResult(const QStringList& result) {
  suspended_ = false;
  // Makes a second call harmless. A command that suspends and resumes itself before
  // performDefaultImplementation returns has suspended_ false again, so execute calls here once
  // more, and that call ends at this line.
  if (answered_ || !done_) return;
  // Every failure is answered with a text, also where the core recorded none; it names
  // the file the command was given when that was one.
  if (errorNumber_ && errorString_.isEmpty()) {
    errorString_ = scriptErrorText(errorNumber_);
    const std::optional<QStringList> items = listOfParameter(direct_);
    if (items && items->size() == 1)
      if (const std::optional<std::string> path = pathOfFileURI(items->front(), false))
        errorString_ = QStringLiteral("\"%1\": %2").arg(QString::fromStdString(*path), errorString_);
  }
  // The flag is set and the completion moved to a local before it runs, so a completion that calls
  // back into this method finds the command answered. No member is used after the call.
  answered_ = true;
  Completion done = std::move(done_);
  done(*this, result);
}

void ODScriptCommand::execute(Completion done) {
  done_ = std::move(done);
  // Only commands that use the shared context are turned away while a silent job runs; the others
  // go on.
  if (usesSharedContext() && isSilentScriptJobRunning()) {
    setScriptError(-1713, QStringLiteral("Task is already in progress"));
    resumeExecutionWithResult({});
    return;
  }
  // Every number, choice and path is checked before anything is opened or stored.
  if (!methodName_.isEmpty()) {
    // Held in a local because constData points into it and must stay valid during the check.
    const QByteArray name = methodName_.toLatin1();
    if (refuseScriptValue(*this, {scriptArgumentRefusal(ODScriptFamily::file, name.constData(), *this)})) {
      resumeExecutionWithResult({});
      return;
    }
  }
  // Runs after the table, so a command's own check sees values that have already passed their
  // rules.
  if (refusesItsArguments()) {
    resumeExecutionWithResult({});
    return;
  }
  if (const std::vector<std::string> files = changedFiles(); !files.empty()) {
    // A file another program holds (a backup or sync tool) is waited for on a worker,
    // never here: the answer waits, and this thread goes on answering other calls.
    suspendExecution();
    // Exactly one of the two callbacks' paths should end in an answer. Both hold a copy of alive_,
    // which outlasts the command, and look at it before touching any member.
    runWhenFileLocksAreFree(
        files,
        [this, alive = alive_] {
          if (!*alive) return;
          // Cleared before the command runs: left set from the wait, it would keep the result
          // below from being answered. The command may set it again to answer later.
          suspended_ = false;
          const QStringList result = performDefaultImplementation();
          if (!suspended_) resumeExecutionWithResult(result);
        },
        [this, alive = alive_](const std::vector<std::string>& inUse) {
          if (!*alive) return;
          // Nothing is changed under another program's lock: the held files are the answer.
          suspended_ = false;
          QStringList texts;
          for (const std::string& path : inUse) texts.push_back(QString::fromStdString(fileInUseText(path)));
          setScriptError(fBsyErr, texts.join(QLatin1Char(' ')));
          resumeExecutionWithResult({});
        },
        hostServices().postToMain);
    return;
  }
  const QStringList result = performDefaultImplementation();
  if (!suspended_) resumeExecutionWithResult(result);
}

// Tells lock callbacks still pending that the command is gone, so they return without touching it.
ODScriptCommand::~ODScriptCommand() { *alive_ = false; }

// An empty key stands for the direct parameter. Items that are no file URI are skipped, and a file
// named twice is listed twice; an empty result lets execute run the command without waiting.
std::vector<std::string> ODScriptCommand::changedFiles() const {
  std::vector<std::string> files;
  for (const char* key : changedFileArguments()) {
    const QVariant value = *key ? arguments_.value(QLatin1String(key)) : direct_;
    if (const std::optional<QStringList> items = listOfParameter(value))
      for (const QString& item : *items)
        if (const std::optional<std::string> path = pathOfFileURI(item)) files.push_back(*path);
  }
  return files;
}

namespace {

bool isHexDigit(QChar c) {
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool everyPercentStartsAnEscape(const QString& text) {
  for (qsizetype at = text.indexOf(QLatin1Char('%')); at >= 0; at = text.indexOf(QLatin1Char('%'), at + 1))
    if (at + 2 >= text.size() || !isHexDigit(text[at + 1]) || !isHexDigit(text[at + 2])) return false;
  return true;
}

}  // namespace

std::optional<std::string> pathOfFileURI(const QVariant& value, bool mustExist) {
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  const QString text = value.toString();
  if (text.isEmpty() || text.contains(QChar(0))) return std::nullopt;
  // A file URI written without its percent signs (a space or a letter beyond ASCII as
  // it is) is taken as the desktop's file layer takes it; every "%" must still start an
  // escape (a name's own "%" is written %25, as "#" is %23 and "?" %3F).
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() && text.startsWith(QLatin1String("file:")) && everyPercentStartsAnEscape(text))
    url = QUrl(text, QUrl::TolerantMode);
  if (!url.isValid() || url.scheme() != QLatin1String("file")) return std::nullopt;
  // An empty host and localhost both mean this machine; a path on another host must not be read as
  // a local one.
  if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) return std::nullopt;
  // An unescaped "#" or "?" ends the path: "photo#1.jpg" would be cut to "photo" and could name a
  // different file.
  if (url.hasQuery() || url.hasFragment()) return std::nullopt;
  // Decoded before the checks below, so that "..", "." and a null character are also found when
  // written as escapes.
  const QString path = url.path(QUrl::FullyDecoded);
  if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) return std::nullopt;
  // No climbing out of the named folder, also not as "." segments.
  for (const QString& segment : path.split(QLatin1Char('/')))
    if (segment == QLatin1String("..") || segment == QLatin1String(".")) return std::nullopt;
  std::string result = path.toStdString();
  struct stat st{};
  // stat follows links, so a link whose target is gone counts as missing.
  if (mustExist && ::stat(result.c_str(), &st) != 0) return std::nullopt;
  return result;
}

QString notAFileURIText(const QVariant& value) {
  const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString();
  return QLatin1Char('"') + text +
         QLatin1String("\" names no file: a file is given as its absolute file URI, such as "
                       "file:///home/me/My%20Photos/photo.jpg (a space may be written %20; a name's own "
                       "#, % and ? are percent-encoded as %23, %25 and %3F).");
}

std::optional<std::string> inputFileOfURI(const QVariant& value, QString* why) {
  const std::optional<std::string> path = pathOfFileURI(value, false);
  // The path is read without asking whether it exists; otherwise a missing file would be reported
  // as a malformed URI instead of by inputFileProblem, whose empty answer means the file can be
  // used.
  if (!path) {
    if (why) *why = notAFileURIText(value);
    return std::nullopt;
  }
  const std::string problem = inputFileProblem(*path);
  if (!problem.empty()) {
    if (why) *why = QString::fromStdString(inputFileProblemText(*path, problem));
    return std::nullopt;
  }
  return path;
}

// Both limits are allowed values; NaN and infinity are refused whatever the limits.
ODScriptCheck scriptRangeCheck(double value, double low, double high, const QString& text) {
  if (std::isfinite(value) && value >= low && value <= high) return std::nullopt;
  return ODScriptRefusal{kScriptErrorCantGetFile, text};
}

ODScriptCheck scriptRangeCheck(const char* argument, double value, double low, double high) {
  if (std::isfinite(value) && value >= low && value <= high) return std::nullopt;
  return ODScriptRefusal{kScriptErrorCantGetFile, QStringLiteral("The value of \"%1\" is not allowed. Supported are "
                                                                 "values from %2 to %3.")
                                                      .arg(QLatin1String(argument))
                                                      .arg(low)
                                                      .arg(high)};
}

ODScriptCheck scriptSizeCheck(double width, double height) {
  // Rounded first, so the limits apply to whole pixels: a side of 0.5 becomes 1 and passes, 0.4
  // becomes 0 and is refused.
  width = std::round(width);
  height = std::round(height);
  // Two sides within their limit can still exceed the pixel total, hence the third test; the
  // product is taken in double, so it cannot overflow an integer.
  if (std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1 &&
      width <= double(kScriptMaximumSide) && height <= double(kScriptMaximumSide) &&
      width * height <= double(kScriptMaximumPixels))
    return std::nullopt;
  return ODScriptRefusal{kScriptErrorCantGetFile,
                         QStringLiteral("The resulting image size is not allowed. Supported are 1 to %1 pixels a side "
                                        "and %2 pixels in all.")
                             .arg(kScriptMaximumSide)
                             .arg(kScriptMaximumPixels)};
}

// All checks have been evaluated by the time the list is built; their order decides only which
// refusal is reported.
ODScriptCheck firstScriptRefusal(std::initializer_list<ODScriptCheck> checks) {
  for (const ODScriptCheck& check : checks)
    if (check) return check;
  return std::nullopt;
}

// True means refused, with the error already set on the command; the caller still has to answer
// it, as execute does. When all pass, the command's error is left as it was.
bool refuseScriptValue(ODScriptCommand& command, std::initializer_list<ODScriptCheck> checks) {
  const ODScriptCheck refused = firstScriptRefusal(checks);
  if (refused) command.setScriptError(refused->number, refused->text);
  return bool(refused);
}

// An empty list is a valid result and differs from none, which means the value is neither text nor
// a list of texts. A single text becomes a list of one, and one item that is not text rejects the
// whole list.
std::optional<QStringList> listOfParameter(const QVariant& value) {
  if (value.typeId() == QMetaType::QStringList) return value.toStringList();
  if (value.typeId() == QMetaType::QString) return QStringList{value.toString()};
  if (value.typeId() == QMetaType::QVariantList) {
    QStringList items;
    for (const QVariant& item : value.toList()) {
      if (item.typeId() != QMetaType::QString) return std::nullopt;
      items.push_back(item.toString());
    }
    return items;
  }
  return std::nullopt;
}

}  // namespace od

namespace od {

std::unique_ptr<ODScriptCommand> makeScriptCommand(const QString& name) {
  // Filled once, at the first call, and shared by all later ones.
  static const ODScriptCommandRegistry registry = [] {
    ODScriptCommandRegistry r;
    registerFileScriptCommands(r);
    registerSilentScriptCommands(r);
    return r;
  }();
  std::unique_ptr<ODScriptCommand> command = registry.make(name);
  // The name is what makes execute consult the argument table; a command without one skips that
  // check.
  if (command) command->setMethodName(name);
  return command;
}

}  // namespace od
