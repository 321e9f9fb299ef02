#include "Scripting/ODScriptCommand.h"

#include <sys/stat.h>

#include <QUrl>

#include "Scripting/ODScriptCommandRegistry.h"

namespace od {

void ODScriptCommand::resumeExecutionWithResult(const QStringList& result) {
  suspended_ = false;
  if (answered_ || !done_) return;
  answered_ = true;
  Completion done = std::move(done_);
  done(*this, result);
}

void ODScriptCommand::execute(Completion done) {
  done_ = std::move(done);
  if (usesSharedContext() && isSilentScriptJobRunning()) {
    setScriptError(-1713, QStringLiteral("Task is already in progress"));
    resumeExecutionWithResult({});
    return;
  }
  const QStringList result = performDefaultImplementation();
  if (!suspended_) resumeExecutionWithResult(result);
}

std::optional<std::string> pathOfFileURI(const QVariant& value, bool mustExist) {
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  const QString text = value.toString();
  if (text.isEmpty() || text.contains(QChar(0))) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("file")) return std::nullopt;
  if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) return std::nullopt;
  if (url.hasQuery() || url.hasFragment()) return std::nullopt;
  const QString path = url.path(QUrl::FullyDecoded);
  if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) return std::nullopt;
  // No climbing out of the named folder, also not as "." segments.
  for (const QString& segment : path.split(QLatin1Char('/')))
    if (segment == QLatin1String("..") || segment == QLatin1String(".")) return std::nullopt;
  std::string result = path.toStdString();
  struct stat st{};
  if (mustExist && ::stat(result.c_str(), &st) != 0) return std::nullopt;
  return result;
}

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
  static const ODScriptCommandRegistry registry = [] {
    ODScriptCommandRegistry r;
    registerFileScriptCommands(r);
    registerSilentScriptCommands(r);
    return r;
  }();
  return registry.make(name);
}

}  // namespace od
