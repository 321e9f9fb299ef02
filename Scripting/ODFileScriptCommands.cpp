// The file commands: metadata of files read and written, image information, lossless
// turns, dates from the picture, resource forks, the numbered move folders and the
// notices switch. Each runs on the shared context; a core step runs between a begin
// and an end of a script operation, and a code it leaves becomes the command's error
// with the recorded text.
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "Backend/BrowserCommands/FileRotation.h"
#include "Backend/BrowserCommands/IconSets.h"
#include "Backend/Formats/SaveRoutine/SaveEntryPoints.h"
#include "Backend/Formats/TIFFFiles/MultiPageTIFF.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Scripting/ScriptOperations.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Metadata/Dates/CaptureDates.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Scripting/ODScriptCommand.h"
#include "Scripting/ODScriptCommandRegistry.h"

namespace od {
namespace {

ODBContextManager* shared() { return ODBContextManager::sharedInstance(); }

QString qtext(const std::string& text) { return QString::fromStdString(text); }

QStringList qlist(const std::vector<std::string>& texts) {
  QStringList list;
  list.reserve(qsizetype(texts.size()));
  for (const std::string& t : texts) list.push_back(qtext(t));
  return list;
}

/// The text of a failure to write the file in place, where the core kept none: the
/// folder or the file that cannot be written named, with the system's reason, else the
/// file with the error's own text.
QString writeFailureText(const std::string& path, int code) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  if (::access(folder.c_str(), W_OK) != 0)
    return QStringLiteral("The folder \"%1\" cannot be written (%2): \"%3\" is left as it was.")
        .arg(qtext(folder), QString::fromLocal8Bit(std::strerror(errno)), qtext(path));
  if (::access(path.c_str(), W_OK) != 0)
    return QStringLiteral("The file \"%1\" cannot be written (%2) and is left as it was.")
        .arg(qtext(path), QString::fromLocal8Bit(std::strerror(errno)));
  return QStringLiteral("\"%1\": %2").arg(qtext(path), scriptErrorText(code));
}

/// Ends the shared operation with the code; a code left becomes the command's error.
/// For a command that writes the file at `written` (may be empty), a failure the core
/// said nothing about names the folder or the file that cannot be written, and why.
void endBracket(ODScriptCommand& command, SInt16 code, const std::string& written = {}) {
  const SInt16 answered = endSharedScriptOperation(code);
  if (!answered) return;
  const std::string text = sharedScriptResultText();
  command.setScriptError(answered, text.empty() && !written.empty() ? writeFailureText(written, answered) : qtext(text));
}

void cantGetFile(ODScriptCommand& command) {
  command.setScriptError(kScriptErrorCantGetFile, QString::fromLatin1(kScriptCantGetFileText));
}

/// The file a command reads, or the command's error naming the value and why it is none.
std::optional<std::string> inputFile(ODScriptCommand& command, const QVariant& value) {
  QString why;
  std::optional<std::string> path = inputFileOfURI(value, &why);
  if (!path) command.setScriptError(kScriptErrorCantGetFile, why);
  return path;
}

/// The file of the direct parameter, or the command's error.
std::optional<std::string> directFile(ODScriptCommand& command) { return inputFile(command, command.directParameter()); }

bool isRegularFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// The answer of a command that wrote the file at path: its URI.
QStringList writtenAnswer(const std::string& path) { return {QUrl::fromLocalFile(qtext(path)).toString()}; }

/// Each item of the list parameter that names a file; -1702 for one that does not
/// (the item skipped). An empty list, where refused, is -1702 before anything runs.
/// The answer: the files the steps wrote, each step saying whether it wrote its file
/// (a step that set an error wrote nothing).
template <typename Step>
QStringList forEachFile(ODScriptCommand& command, bool emptyRefused, Step step) {
  QStringList written;
  const std::optional<QStringList> items = listOfParameter(command.directParameter());
  if (!items) return written;
  if (items->isEmpty()) {
    if (emptyRefused) cantGetFile(command);
    return written;
  }
  // Every file the command leaves is named in its answer with its own reason, one line
  // each (the number is the first failure's): a later file's failure never hides an
  // earlier one's.
  int firstError = 0;
  QString reasons;
  const auto keepFailure = [&](const QString& item) {
    const int error = command.scriptErrorNumber();
    if (!error) return;
    QString sentence = command.scriptErrorString();
    const QString file = QUrl(item).isLocalFile() ? QUrl(item).toLocalFile() : item;
    if (!file.isEmpty() && !sentence.contains(file)) sentence = QStringLiteral("\"%1\": %2").arg(file, sentence);
    if (!firstError) firstError = error;
    if (!reasons.split(QLatin1Char('\n')).contains(sentence))
      reasons += (reasons.isEmpty() ? QString() : QStringLiteral("\n")) + sentence;
    command.setScriptError(0, QString());
  };
  for (const QString& item : *items) {
    command.setScriptError(0, QString());
    std::optional<std::string> path = inputFile(command, item);
    FSRef file{};
    if (!path) {
      keepFailure(item);
      continue;
    }
    // A link is followed: the file it leads to is read and changed, the link stays.
    path = writeThroughPath(*path);
    if (!makeFSRefFromPath(*path, &file)) {
      cantGetFile(command);
      keepFailure(QUrl::fromLocalFile(QString::fromStdString(*path)).toString());
      continue;
    }
    bool wrote = true;
    const bool goOn = step(*path, file, wrote);
    if (wrote && !command.scriptErrorNumber()) written += writtenAnswer(*path);
    keepFailure(QUrl::fromLocalFile(QString::fromStdString(*path)).toString());
    if (!goOn) break;
  }
  command.setScriptError(firstError, reasons);
  return written;
}

class ODGetFileIPTCCommand final : public ODScriptCommand {
  QStringList performDefaultImplementation() override {
    const std::optional<std::string> path = directFile(*this);
    if (!path) return {};
    beginSharedScriptOperation();
    SInt16 error = 0;
    const std::vector<std::string> list = scriptGetFileIPTCList(shared(), *path, &error);
    // The entries read go with the error: a cut list is answered, and said to be cut.
    endBracket(*this, error);
    return qlist(list);
  }
};

class ODSetFileIPTCCommand final : public ODScriptCommand {
  std::vector<const char*> changedFileArguments() const override { return {""}; }
  // A list too short is refused before the file is waited for.
  bool refusesItsArguments() override {
    const qsizetype count = evaluatedArguments().value(QStringLiteral("iptcText")).toStringList().size();
    if (count >= kScriptIPTCListMinimumToWrite) return false;
    setScriptError(-50, QStringLiteral("The value of \"iptcText\" is not allowed: the list must hold at least %1 "
                                       "entries (up to the people shown), it holds %2.")
                            .arg(kScriptIPTCListMinimumToWrite)
                            .arg(count));
    return true;
  }
  QStringList performDefaultImplementation() override {
    const std::optional<std::string> path = directFile(*this);
    if (!path) return {};
    std::vector<std::string> list;
    for (const QString& entry : evaluatedArguments().value(QStringLiteral("iptcText")).toStringList())
      list.push_back(entry.toStdString());
    beginSharedScriptOperation();
    SInt16 error = 0;
    bool leftAsItWas = false;
    scriptSetFileIPTCList(shared(), *path, list, &error, &leftAsItWas);
    // The record is written into the file a link leads to.
    const std::string written = writeThroughPath(*path);
    endBracket(*this, error, written);
    // A list that changes nothing leaves the file untouched: not answered as written.
    if (!scriptErrorNumber() && leftAsItWas) {
      setScriptError(kScriptErrorLeftUnchanged,
                     QStringLiteral("\"%1\" already holds the IPTC it was given; it was left as it was.")
                         .arg(QString::fromStdString(*path)));
      return {};
    }
    return scriptErrorNumber() ? QStringList() : writtenAnswer(written);
  }
};

class ODGetFileEXIFCommand final : public ODScriptCommand {
  QStringList performDefaultImplementation() override {
    const std::optional<std::string> path = directFile(*this);
    if (!path) return {};
    beginSharedScriptOperation();
    const auto lines = scriptGetFileEXIFLines(*path);
    endBracket(*this, 0);
    return lines ? qlist(*lines) : QStringList();
  }
};

class ODGetDPXMetadataCommand final : public ODScriptCommand {
  QStringList performDefaultImplementation() override {
    const std::optional<std::string> path = directFile(*this);
    if (!path) return {};
    beginSharedScriptOperation();
    SInt16 error = 0;
    const std::vector<std::string> texts = scriptGetFileDPXMetadata(shared(), *path, &error);
    endBracket(*this, error);
    return qlist(texts);
  }
};

QString colourSpaceName(ODImageDocumentDataBridge& model) {
  const char* names[] = {"Unknown", "Bitmap", "Indexed", "Grayscale", "RGB", "CMYK"};
  const std::int32_t mode = model.colorspaceMode();
  QString name = qtext(getLocalizedString(mode >= 1 && mode <= 5 ? names[mode] : names[0]));
  if (model.hasAlpha()) name += qtext(getLocalizedString("+Alpha"));
  return name;
}

class ODGetFileImageinfoCommand final : public ODScriptCommand {
  QStringList performDefaultImplementation() override {
    const std::optional<std::string> path = directFile(*this);
    if (!path) return {};
    QStringList info;
    beginSharedScriptOperation();
    std::int64_t loadError = 0;
    const ODDataBridgePtr model = isRegularFile(*path)
                                      ? ODLoaderBridge::documentDataForURL(*path, ODLoaderBridge::kRecogniseFileFormat,
                                                                           shared(), &loadError, true)
                                      : nullptr;
    if (!model && !loadError) loadError = 256;
    if (model) {
      char resolution[64];
      info << QString::number(model->imageWidth()) << QString::number(model->imageHeight());
      std::snprintf(resolution, sizeof resolution, "%.2f", model->imageXDpi());
      info << QString::fromLatin1(resolution);
      std::snprintf(resolution, sizeof resolution, "%.2f", model->imageYDpi());
      info << QString::fromLatin1(resolution) << colourSpaceName(*model) << QString::number(model->bitsPerPixel())
           << qtext(model->infoForKey(6));
    }
    const SInt16 answered = endSharedScriptOperation(0);
    if (answered)
      setScriptError(answered, qtext(sharedScriptResultText()));
    else if (!model)
      setScriptError(int(loadError), QStringLiteral("Cannot open image file"));
    return info;
  }
};

class ODQuarterturnCommand final : public ODScriptCommand {
  std::vector<const char*> changedFileArguments() const override { return {""}; }
  QStringList performDefaultImplementation() override {
    return forEachFile(*this, true, [this](const std::string& path, FSRef file, bool&) {
      const int angle = evaluatedArguments().value(QStringLiteral("angle")).toInt();
      if (const SInt16 code = scriptTurnJPEGLossless(shared(), &file, angle)) {
        const std::string text = sharedScriptResultText();
        setScriptError(code, text.empty() ? writeFailureText(path, code) : qtext(text));
      }
      return true;
    });
  }
};

class ODQuarterturnByEXIFCommand final : public ODScriptCommand {
  std::vector<const char*> changedFileArguments() const override { return {""}; }
  QStringList performDefaultImplementation() override {
    return forEachFile(*this, true, [this](const std::string& path, FSRef file, bool& wrote) {
      beginSharedScriptOperation();
      LeftOutFiles leftOut;
      bool turnedIt = false;
      const bool turned = rotateJPEGByEXIFOrientation(shared(), file, &leftOut, &turnedIt);
      const SInt16 answered = endSharedScriptOperation(0);
      // Only a file turned is answered as written.
      wrote = turnedIt;
      if (answered) {
        setScriptError(answered, qtext(sharedScriptResultText()));
      } else if (!turned) {
        // A file left as it was is no success: the answer names it and why.
        const std::string notice = leftOut.notice();
        setScriptError(-36, notice.empty() ? QStringLiteral("The file \"%1\" was not turned upright.")
                                                 .arg(QString::fromStdString(path))
                                           : qtext(notice));
      } else if (!turnedIt) {
        setScriptError(kScriptErrorLeftUnchanged, QString::fromStdString(leftUnturnedText(path)));
      }
      return true;
    });
  }
};

class ODHuskerCommand final : public ODScriptCommand {
  std::vector<const char*> changedFileArguments() const override { return {""}; }
  QStringList performDefaultImplementation() override {
    return forEachFile(*this, false, [this](const std::string& path, FSRef file, bool& wrote) {
      // A file with no resource fork and no custom icon has nothing to remove: it is
      // left untouched, not answered as written, and named as left as it was.
      bool leftAsItWas = false;
      beginSharedScriptOperation();
      endBracket(*this, scriptDeleteResourceFork(shared(), &file, &leftAsItWas), path);
      wrote = !leftAsItWas;
      if (leftAsItWas) setScriptError(kScriptErrorLeftUnchanged, QString::fromStdString(noResourceForkText(path)));
      return true;
    });
  }
};

class ODCreateIconCommand final : public ODScriptCommand {
  std::vector<const char*> changedFileArguments() const override { return {""}; }
  QStringList performDefaultImplementation() override {
    forEachFile(*this, true, [this](const std::string&, FSRef file, bool&) {
      beginSharedScriptOperation();
      // The user's preference, and it stays set: later saves add the preview too.
      if (ODUserDefaultsStore* defaults = shared()->stdUserDefaults())
        defaults->setBool(true, "ODSaveOptionPreviewWithIcon");
      const bool made = createFileIconAndPreview(shared(), file, 0, kReportByAlert, false, nullptr, 0);
      const SInt16 answered = endSharedScriptOperation(0);
      if (answered) setScriptError(answered, qtext(sharedScriptResultText()));
      // A file that got no icon is a failure even when the core recorded nothing.
      else if (!made) setScriptError(-36, QStringLiteral("Cannot create icon"));
      return true;
    });
    return {};
  }
};

class ODSetDateFromContentCommand final : public ODScriptCommand {
  std::vector<const char*> changedFileArguments() const override { return {""}; }
  QStringList performDefaultImplementation() override {
    const std::optional<QStringList> items = listOfParameter(directParameter());
    if (!items) return {};
    QStringList dated;
    for (const QString& item : *items) {
      const std::optional<std::string> path = inputFile(*this, item);
      FSRef file{};
      if (!path) break;
      if (!makeFSRefFromPath(*path, &file)) {
        cantGetFile(*this);
        break;
      }
      beginSharedScriptOperation();
      UInt32 creation = 0, modification = 0;
      const OSErr err = setFileDatesFromEXIFDate(shared(), &creation, &modification, false, &file);
      const SInt16 answered = endSharedScriptOperation(err);
      // A date found but not set (a read-only volume, a link that leads nowhere) is a
      // failure naming the file, not a success.
      if (answered) {
        const std::string text = sharedScriptResultText();
        setScriptError(answered, text.empty() ? writeFailureText(writeThroughPath(*path), answered) : qtext(text));
        break;
      }
      if (creation == 0 || modification == 0) {
        const std::string text = sharedScriptResultText();
        setScriptError(1, qtext(text.empty() ? noEXIFDateText(*path) : text));
        break;
      }
      dated += writtenAnswer(writeThroughPath(*path));
    }
    return dated;
  }
};

class ODGetRebuildEXIFPreviewCommand final : public ODScriptCommand {
  std::vector<const char*> changedFileArguments() const override { return {""}; }
  QStringList performDefaultImplementation() override {
    const std::optional<std::string> path = directFile(*this);
    FSRef file{};
    if (!path) return {};
    if (!makeFSRefFromPath(*path, &file)) {
      cantGetFile(*this);
      return {};
    }
    beginSharedScriptOperation();
    const std::string written = writeThroughPath(*path);
    endBracket(*this, scriptRebuildEXIFPreview(shared(), &file), written);
    return scriptErrorNumber() ? QStringList() : writtenAnswer(written);
  }
};

class ODConvertFileScriptCommand final : public ODScriptCommand {
  QStringList performDefaultImplementation() override {
    QString why;
    const std::optional<std::string> source = inputFileOfURI(directParameter(), &why);
    if (!source) {
      setScriptError(-43, QStringLiteral("The source file (\"file\"): ") + why);
      return {};
    }
    const std::optional<std::string> batch = inputFileOfURI(evaluatedArguments().value(QStringLiteral("batch")), &why);
    if (!batch) {
      setScriptError(-43, QStringLiteral("The batch file (\"batch\"): ") + why);
      return {};
    }
    const std::optional<std::string> folder = pathOfFileURI(evaluatedArguments().value(QStringLiteral("toFolder")));
    if (!folder) {
      setScriptError(-43, QStringLiteral("The destination folder (\"toFolder\") was not found."));
      return {};
    }
    beginSharedScriptOperation();
    std::vector<std::string> written;
    endBracket(*this, scriptConvertFileWithBatch(shared(), *source, *batch, *folder, &written));
    // The answer is the files the run wrote, as the other writing commands answer theirs.
    QStringList answer;
    if (!scriptErrorNumber())
      for (const std::string& path : written) answer += writtenAnswer(path);
    return answer;
  }
};

class ODConcatTIFFCommand final : public ODScriptCommand {
  std::vector<const char*> changedFileArguments() const override { return {"toFile"}; }
  QStringList performDefaultImplementation() override {
    const std::optional<std::string> source = directFile(*this);
    if (!source) return {};
    // Without a destination file nothing can be appended to.
    const std::optional<std::string> target = inputFile(*this, evaluatedArguments().value(QStringLiteral("toFile")));
    if (!target) return {};
    FSRef page{}, main{};
    if (!makeFSRefFromPath(*source, &page) || !makeFSRefFromPath(*target, &main)) {
      cantGetFile(*this);
      return {};
    }
    // A page that is cut or does not decode, in either file, would be carried into the
    // file written as if it were whole: nothing is appended. The pages are read as a
    // script's, so what a reader has to say goes into the answer, never into a window.
    beginSharedScriptOperation();
    std::string notWhole;
    const bool whole = everyDocumentPageReadsWhole(shared(), page, &notWhole) &&
                       everyDocumentPageReadsWhole(shared(), main, &notWhole);
    endSharedScriptOperation(0);
    if (!whole) {
      setScriptError(kPictureNotWholeErr,
                     qtext("Nothing was appended: " + notWhole + "; \"" + *target + "\" was left as it was."));
      return {};
    }
    beginSharedScriptOperation();
    const bool appended = appendTIFFPages(shared(), &page, &main, 0, false);
    const SInt16 answered = endSharedScriptOperation(0);
    // The pages that were not appended are a failure even when the core recorded nothing.
    if (answered) setScriptError(answered, qtext(sharedScriptResultText()));
    else if (!appended) setScriptError(-36, qtext("The pages of \"" + *source + "\" were not appended to \"" + *target + "\"."));
    return scriptErrorNumber() ? QStringList() : writtenAnswer(writeThroughPath(*target));
  }
};

/// The move folder number of the direct parameter, 1 to 30; none otherwise.
std::optional<int> moveFolderIndex(const ODScriptCommand& command) {
  bool ok = false;
  const int index = command.directParameter().toInt(&ok);
  if (!ok || index < 1 || index > 30) return std::nullopt;
  return index;
}

constexpr const char* kFolderIndexText = "Folder index out of bounds (1-30).";

class ODSetMoveFolderCommand final : public ODScriptCommand {
  bool usesSharedContext() const override { return false; }
  QStringList performDefaultImplementation() override {
    const std::optional<int> index = moveFolderIndex(*this);
    const QVariant folder = evaluatedArguments().value(QStringLiteral("folder"));
    if (!index || folder.typeId() != QMetaType::QString) {
      setScriptError(-50, QString::fromLatin1(kFolderIndexText));
      return {};
    }
    ODFolderAccessController& folders = ODFolderAccessController::sharedFolderAccessController();
    // The table has taken an absolute path or a file URI of an existing folder.
    const QString text = folder.toString();
    const std::string path =
        text.startsWith(QLatin1String("file:")) ? pathOfFileURI(text).value_or(std::string()) : text.toStdString();
    if (path.empty())
      folders.removeMoveFolderPathAtIndex(*index - 1);
    else
      folders.setMoveFolderPath(path, *index - 1);
    return {};
  }
};

class ODGetMoveFolderCommand final : public ODScriptCommand {
  bool usesSharedContext() const override { return false; }
  QStringList performDefaultImplementation() override {
    const std::optional<int> index = moveFolderIndex(*this);
    if (!index) {
      setScriptError(-50, QString::fromLatin1(kFolderIndexText));
      return {};
    }
    const std::optional<std::string> path =
        ODFolderAccessController::sharedFolderAccessController().moveFolderPathAtIndex(*index - 1);
    return {qtext(path.value_or(std::string()))};
  }
};

class ODSetNotificationsCommand final : public ODScriptCommand {
  QStringList performDefaultImplementation() override {
    shared()->showNotifications = directParameter().toBool();
    return {};
  }
};

}  // namespace

void registerFileScriptCommands(ODScriptCommandRegistry& registry) {
  registry.add<ODGetFileIPTCCommand>("GetFileIptc");
  registry.add<ODSetFileIPTCCommand>("SetFileIptc");
  registry.add<ODGetFileEXIFCommand>("GetFileExif");
  registry.add<ODGetDPXMetadataCommand>("GetDPXMetadata");
  registry.add<ODGetFileImageinfoCommand>("GetFileImageinfo");
  registry.add<ODQuarterturnCommand>("Quarterturn");
  registry.add<ODQuarterturnByEXIFCommand>("QuarterturnByExif");
  registry.add<ODHuskerCommand>("Husker");
  registry.add<ODCreateIconCommand>("CreateIcon");
  registry.add<ODSetDateFromContentCommand>("SetDateFromContent");
  registry.add<ODGetRebuildEXIFPreviewCommand>("RebuildExifPreview");
  registry.add<ODConvertFileScriptCommand>("ConvertFile");
  registry.add<ODConcatTIFFCommand>("ConcatTIFF");
  registry.add<ODSetMoveFolderCommand>("SetMoveFolder");
  registry.add<ODGetMoveFolderCommand>("GetMoveFolder");
  registry.add<ODSetNotificationsCommand>("SetNotifications");
}

}  // namespace od
