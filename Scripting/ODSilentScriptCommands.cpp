// The silent image commands: each file of the list opened in the background, changed
// by the command's operation, saved and closed, with no dialog. The work runs as one
// job of the progress listener ("Script Command", with its stop button); the command
// answers when the job has ended, with the last error of any file and, for the
// commands with results, the files written. While a job runs every further silent
// command, and every command on the shared context, answers -1713.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include <memory>
#include <optional>

#include <QUrl>

#include "Backend/Formats/Pipeline/DocumentColorConversion.h"
#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Formats/SaveRoutine/FileHoldings.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Scripting/ScriptOperations.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyValue.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/LoadSave/ODSaverBridge.h"
#include "Scripting/ODScriptCommand.h"
#include "Scripting/ODScriptCommandRegistry.h"
#include "Scripting/ODWindowScripting.h"

namespace od {
namespace {

std::atomic<int> silentJobs{0};
std::function<bool()>& modalWindowTest() {
  static std::function<bool()> test;
  return test;
}

/// The path with the extension of its last component replaced (or added).
std::string withExtension(const std::string& path, const std::string& extension) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)
                               ? path.substr(0, dot)
                               : path;
  return stem + "." + extension;
}

/// The extension in lower case: "DSC_0001.JPG" is a JPEG as "a.jpg" is.
std::string extensionOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

/// Where a copy beside the source goes: the source itself when the name is its own,
/// else the first free name, so that another file already there is never replaced.
std::string besideSource(const std::string& source, const std::string& target) {
  return target == source ? target : makeUniqueFilePath(target);
}

constexpr SInt32 kCMYKColorMode = 5;

/// The four-character file type of a save format, as the save table names it.
std::uint32_t fileTypeOf(std::int32_t format) {
  const ODOrderedDictionary* entry = ODSaveTypesCollection::sharedCollection().dictionaryForFormatType(format);
  const PropertyValue* value = entry ? entry->objectForKey("OSType") : nullptr;
  const std::string* code = value ? value->asString() : nullptr;
  if (!code || code->size() != 4) return 0;
  std::uint32_t type = 0;
  for (const char c : *code) type = type << 8 | std::uint8_t(c);
  return type;
}

/// The CMYK plates the picture holds as they are now (those it was read with, while it
/// is unchanged); null for a picture that is not CMYK.
CGPtr<CGContext> currentCMYKPlates(ODImageDocumentDataBridge& model) {
  ODDocumentData* document = model.docData().get();
  if (!document || document->bildPtr()->FarbModus != kCMYKColorMode || !cmykPlatesAreCurrent(document)) return {};
  return CGPtr<CGContext>::retained(getCMYKContext(document));
}

/// What one job reports back to its command on the main thread.
/// What a job over many files answers: the files written, and every file it left, each
/// named with its own reason (the number is the first failure's; a file left as it was
/// because it already was what was asked gives its number only while nothing failed).
struct JobOutcome {
  QStringList written;
  int error = 0;
  QString text;
  void fail(int number, const QString& message, const std::string& path) {
    if (!error || (error == kScriptErrorLeftUnchanged && number != kScriptErrorLeftUnchanged)) error = number;
    const QString file = QString::fromStdString(path);
    QString sentence = message;
    if (!file.isEmpty() && !sentence.contains(file)) sentence = QStringLiteral("\"%1\": %2").arg(file, sentence);
    if (text.split(QLatin1Char('\n')).contains(sentence)) return;
    text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + sentence;
  }
};

/// Why a picture could not be opened, in words (never a bare error number).
QString openFailureText(std::int64_t loadError, const std::string& path) {
  const std::string sentence = fileOpenErrorMessage(OSErr(loadError), "\"" + path + "\"");
  if (loadError && sentence.find("(error ") == std::string::npos) return QString::fromStdString(sentence);
  return QStringLiteral("Cannot open image file \"%1\": its picture could not be read; it was left as it was.")
      .arg(QString::fromStdString(path));
}

/// Why a file given values that change nothing (a contrast of 0, a gamma of 1, no
/// margins) is left as it was.
constexpr const char* kValuesChangeNothing = "is not changed by the values given, which change nothing";

class ODSilentExecutableCommand : public ODScriptCommand {
 public:
  explicit ODSilentExecutableCommand(bool withResults = false) : withResults_(withResults) {}

 protected:
  // The busy test is the listener's own (below).
  bool usesSharedContext() const override { return false; }
  /// The change of one opened picture, in its script operation on the context.
  virtual void applyChangesTo(ODImageDocumentDataBridge& /*model*/, ODBContextManager* /*context*/) {}
  /// Saves the changed picture; the path written, or none. The plain commands write the
  /// file over itself in its own format.
  virtual std::optional<std::string> save(ODImageDocumentDataBridge& model, const std::string& source,
                                          ODBContextManager* context) {
    return write(model, source, std::int32_t(model.fileFormatType()), context);
  }
  /// The job's own settings before the first file (the private defaults of a job).
  virtual void prepare(ODBContextManager* /*context*/) {}
  /// The numbers checked against one opened picture (the size they would give it) before
  /// it is changed: a refused picture is neither changed nor saved.
  virtual ODScriptCheck pictureCheck(ODImageDocumentDataBridge& /*model*/) const { return std::nullopt; }
  /// Called by applyChangesTo when the numbers change nothing: the file is not written
  /// again (no new encoding of a photo for nothing), and the answer names it as left as
  /// it was, with why (the words after the file's name: "already is ...").
  void leaveUnchanged(std::string why = {}) {
    unchanged_ = true;
    unchangedWhy_ = std::move(why);
  }
  /// The bits a pixel the change asks the picture to have, 0 when it asks no depth.
  void askDepth(int bitsPerPixel) { askedBitsPerPixel_ = bitsPerPixel; }
  /// The file the picture being changed was opened from.
  const std::string& source() const { return source_; }
  /// The files a save wrote besides the one it answers (a format written as several).
  std::vector<std::string> alsoWritten_;

  std::optional<std::string> write(ODImageDocumentDataBridge& model, const std::string& path, std::int32_t format,
                                   ODBContextManager* context) {
    // A CMYK file is written back over itself only with its plates: a change made on the
    // picture's RGB rendering alone would have the writer make new plates from that
    // rendering (other inks, the black plate remade), losing the file's own.
    // Nor is it written back as grey or RGB, whatever depth was asked: its plates would
    // be gone (a CMYK JPEG, whose holdings the save does not read, as well as a TIFF).
    ODDocumentData* document = model.docData().get();
    const bool cmykNow = document && document->bildPtr()->FarbModus == kCMYKColorMode;
    if (path == source_ && readAsCMYK_ && document && (!cmykNow || !cmykPlatesAreCurrent(document))) {
      if (context) {
        context->setScriptFehler(SInt16(kScriptErrorSaveRefused));
        context->setScriptResultStr(
            "\"" + path + "\" is a CMYK picture, and " +
            (cmykNow ? "this change can be made only on its RGB rendering, which would replace its CMYK plates"
                     : "this change would write it without its CMYK plates") +
            "; it was left as it was.");
      }
      return std::nullopt;
    }
    // Written back over itself, a picture that the numbers left as it was is not
    // written at all, and a changed one replaces its file only when the writer keeps
    // what the file held (colour model, bits, channels, layers, pages) but for the
    // depth the action asks for.
    const bool inPlace = path == source_;
    if (inPlace && unchanged_) return path;
    // A file of a kind that holds CMYK is not made from the rendering of plates the
    // reader did not give, unless the action asks for grey or a palette (and so for its
    // colours): a colour depth asks for no colour model.
    const bool coloursAsked = askedBitsPerPixel_ != 0 && askedBitsPerPixel_ <= 16;
    if (!coloursAsked) {
      if (const std::string notHeld = cmykPlatesNotHeld(source_, document, fileTypeOf(format)); !notHeld.empty()) {
        if (context) {
          context->setScriptFehler(SInt16(kScriptErrorSaveRefused));
          context->setScriptResultStr("\"" + source_ + "\" cannot be written as \"" + path + "\": " + notHeld +
                                      "; nothing was written.");
        }
        return std::nullopt;
      }
    }
    // A file written beside its source keeps the source's plates, their depth and its
    // other pages (see KeepWhatFileHolds), or is not written.
    std::optional<KeepWhatFileHolds> keep;
    if (inPlace) keep.emplace(path, askedBitsPerPixel_);
    else keep.emplace(path, KeepWhatFileHolds::Conversion{source_, coloursAsked});
    if (ODSaverBridge::writeDocumentData(&model, path, format, context)) {
      // A picture written one file a page answers its pages' files, not the name asked.
      const std::vector<std::string>& written = keep->written();
      if (written.empty() || std::find(written.begin(), written.end(), path) != written.end()) return path;
      alsoWritten_.assign(written.begin() + 1, written.end());
      return written.front();
    }
    if (keep && !keep->refusal().empty()) {
      if (context) {
        context->setScriptFehler(SInt16(kScriptErrorSaveRefused));
        context->setScriptResultStr(
            inPlace ? "\"" + path + "\" cannot be written back in its own format without losing " + keep->refusal() +
                          "; it was left as it was."
                    : "\"" + source_ + "\" cannot be written as \"" + path + "\" without losing " + keep->refusal() +
                          "; nothing was written.");
      }
      return std::nullopt;
    }
    // A failed write is a failure even when the writer recorded nothing.
    if (context && !context->scriptFehler) {
      context->setScriptFehler(-36);
      context->setScriptResultStr("Cannot save image file");
    }
    return std::nullopt;
  }
  int integerArgument(const char* key) const { return evaluatedArguments().value(QLatin1String(key)).toInt(); }
  bool flagArgument(const char* key) const { return evaluatedArguments().value(QLatin1String(key)).toBool(); }
  /// The integers of a list argument; a missing key, or a list shorter than count,
  /// reads as zeros.
  std::vector<std::int64_t> integersArgument(const char* key, std::size_t count) const {
    std::vector<std::int64_t> values(count, 0);
    const QVariantList list = evaluatedArguments().value(QLatin1String(key)).toList();
    for (std::size_t i = 0; i < count && qsizetype(i) < list.size(); ++i) values[i] = list[qsizetype(i)].toLongLong();
    return values;
  }
  /// Stores a user preference through the shared preferences bridge (it stays set).
  static void storePreference(const PropertyValue& value, const char* key) {
    if (ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults()) bridge->setValueForKey(value, key);
  }

  QStringList performDefaultImplementation() override {
    ODProgressListener& listener = ODProgressListener::sharedInstance();
    if (listener.inUse() || silentJobs.load() > 0) {
      setScriptError(-1713, QStringLiteral("Task is already in progress"));
      return {};
    }
    // A dialog waiting for the user is no task: the answer says what holds the command.
    if (withResults_ && refuseWhileADialogWaits(*this)) return {};
    std::optional<QStringList> items = listOfParameter(directParameter());
    if (!items) {
      setScriptError(kScriptErrorCantGetFile, QString::fromLatin1(kScriptCantGetFileText));
      return {};
    }
    // A list handed on twice over (a, b, a, b) is handled once.
    if (withResults_ && items->size() > 1 && items->size() % 2 == 0 &&
        QUrl(items->front()) == QUrl(items->at(items->size() / 2)))
      *items = items->mid(0, items->size() / 2);
    suspendExecution();
    auto outcome = std::make_shared<JobOutcome>();
    std::shared_ptr<ODBContextManager> own =
        withResults_ ? std::shared_ptr<ODBContextManager>(ODBContextManager::privateInstance()) : nullptr;
    ODBContextManager* context = own ? own.get() : ODBContextManager::sharedInstance();
    ++silentJobs;
    // The end context keeps the listener in use while the job runs.
    auto endContext = std::make_shared<int>(0);
    listener.startSelectorInBackground(
        [this, outcome, own, context, list = *items, &listener] { loop(list, context, *outcome, listener); }, nullptr,
        getLocalizedString("Script Command"), true,
        [this, outcome](bool, const std::shared_ptr<void>&) {
          --silentJobs;
          if (outcome->error) setScriptError(outcome->error, outcome->text);
          resumeExecutionWithResult(outcome->written);
        },
        endContext, std::nullopt, true);
    return {};
  }

 private:
  void loop(const QStringList& list, ODBContextManager* context, JobOutcome& outcome, ODProgressListener& listener) {
    prepare(context);
    const ProgressCallback callback = ODProgressListener::progressCallback();
    void* callbackContext = listener.progressCallbackContext();
    const std::string processing = getLocalizedString("Processing file: %@");
    UInt8 stop = 0;
    for (qsizetype index = 0; index < list.size(); ++index) {
      if (stop) break;
      const SInt16 percent = SInt16(index * 100 / list.size());
      QString why;
      // Checked by its status before anything opens it: a pipe or a device would hold
      // the job, and every script waiting on it, until a writer came.
      const std::optional<std::string> path = inputFileOfURI(list[index], &why);
      // The file's edit lock is held from the read to the write back (the job runs off the
      // main thread, so another program's lock is waited for, for a bounded time): another
      // writer of the file side by side waits, and neither writes back what it read
      // before the other's change.
      std::optional<FileEditLock> lock;
      if (path) lock.emplace(*path);
      if (!path) {
        outcome.fail(kScriptErrorCantGetFile, why, QUrl(list[index]).toLocalFile().toStdString());
      } else if (lock->busy()) {
        outcome.fail(fBsyErr, QString::fromStdString(fileInUseText(*path)), *path);
        if (withResults_) break;
      } else {
        // The script operation covers the open too: a damaged file is recorded, never asked about.
        beginScriptOperation(context);
        std::int64_t loadError = 0;
        const ODDataBridgePtr model =
            ODLoaderBridge::documentDataForURL(*path, ODLoaderBridge::kRecogniseFileFormat, context, &loadError, true);
        // A picture that arrived in part, that its reader found damaged, or a film cut
        // short is refused as a conversion refuses it: its made-up rest (or its missing
        // frames) must not be written into any file, least of all over the file itself.
        const bool cut = model && (incompleteImageDataReported() || shortenedFilmReported());
        if (!model || cut) {
          endScriptOperation(context, 0);
          const std::string reason =
              incompleteImageDataReported() ? incompleteImageDataReason() : "its film is longer than can be opened";
          outcome.fail(loadError ? int(loadError) : 256,
                       cut ? QStringLiteral("Cannot open image file \"%1\" whole (%2); it was left as it was.")
                                 .arg(QString::fromStdString(*path), QString::fromStdString(reason))
                           : openFailureText(loadError, *path),
                       *path);
          if (withResults_) break;
        } else if (const ODScriptCheck refused = pictureCheck(*model)) {
          endScriptOperation(context, 0);
          outcome.fail(refused->number, refused->text, *path);
        } else {
          unchanged_ = false;
          unchangedWhy_.clear();
          askedBitsPerPixel_ = 0;
          source_ = *path;
          readAsCMYK_ = bool(currentCMYKPlates(*model));
          applyChangesTo(*model, context);
          // An operation that reported a failure, or changed nothing, leaves the file as it
          // was and writes no other: a command that answers files answers the source itself.
          const bool failed = context && context->scriptFehler;
          if (!failed && unchanged_) {
            // Not written, so not answered as written: said, with why, as ordalith-action says it.
            outcome.fail(kScriptErrorLeftUnchanged,
                         QStringLiteral("\"%1\" %2; it was left as it was.")
                             .arg(QString::fromStdString(*path),
                                  QString::fromStdString(unchangedWhy_.empty() ? "already is what was asked"
                                                                               : unchangedWhy_)),
                         *path);
          } else if (!failed && !unchanged_) {
            alsoWritten_.clear();
            // Every command answers the files it wrote, the plain ones too (their file over itself).
            if (std::optional<std::string> written = save(*model, *path, context)) {
              outcome.written.push_back(QUrl::fromLocalFile(QString::fromStdString(*written)).toString());
              for (const std::string& also : alsoWritten_)
                outcome.written.push_back(QUrl::fromLocalFile(QString::fromStdString(also)).toString());
            }
          }
          if (const SInt16 code = endScriptOperation(context, 0)) outcome.fail(code, QString::fromStdString(scriptResultText(context)), *path);
        }
      }
      if (callback) {
        const std::size_t slash = path ? path->rfind('/') : std::string::npos;
        std::string text = processing;
        if (const std::size_t at = text.find("%@"); at != std::string::npos)
          text.replace(at, 2, path ? path->substr(slash == std::string::npos ? 0 : slash + 1) : std::string());
        callback(-1, callbackContext, &text, &stop);
        callback(percent, callbackContext, nullptr, &stop);
      }
    }
  }

  bool withResults_;
  bool unchanged_ = false;
  std::string unchangedWhy_;
  std::string source_;
  bool readAsCMYK_ = false;
  int askedBitsPerPixel_ = 0;
};

// ---- with results --------------------------------------------------------------------

/// The commands that answer what they wrote: their job has a private context of its own.
class ODSilentExecutableCommandWithResults : public ODSilentExecutableCommand {
 public:
  ODSilentExecutableCommandWithResults() : ODSilentExecutableCommand(true) {}
};

class ODOpacifierCommand final : public ODSilentExecutableCommandWithResults {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    kind_ = integerArgument("actionKind");
    hadAlpha_ = model.hasAlpha();
    if (kind_ == 0 && !hadAlpha_) model.addRemoveOpacifier();
    else if (kind_ == 1 && hadAlpha_) model.addRemoveOpacifier();
    else if (kind_ == 2 && hadAlpha_) model.flattenOpacifier();
    else if (kind_ == 3 && hadAlpha_) model.invertOpacifier();
    else leaveUnchanged(kind_ == 0 ? "already has an alpha channel" : "has no alpha channel");
  }
  std::optional<std::string> save(ODImageDocumentDataBridge& model, const std::string& source,
                                  ODBContextManager* context) override {
    if (kind_ == 0 && !hadAlpha_) return write(model, besideSource(source, withExtension(source, "png")), 26, context);
    if (kind_ > 0 && kind_ <= 3 && hadAlpha_) return write(model, source, std::int32_t(model.fileFormatType()), context);
    return source;
  }

 private:
  int kind_ = 0;
  bool hadAlpha_ = false;
};

class ODBitfoldCommand final : public ODSilentExecutableCommandWithResults {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    depth_ = integerArgument("depth");
    // A picture already at the depth asked (8 and 16 bits are grey) is left as it was,
    // its file not encoded again. The file's own samples decide, however it was opened:
    // 16-bit samples are not at a depth of 8-bit ones, and 32-bit (float) samples at
    // neither.
    const std::optional<FileHoldings> held = readFileHoldings(source());
    const int fileBits = held ? held->bitsPerSample : 0;
    const bool wide = depth_ == 16 || depth_ == 64;
    constexpr SInt32 kGreyColorMode = 3;
    if (ODDocumentData* document = model.docData().get();
        document && document->bildPtr()->BitsProPixel == depth_ &&
        (document->bildPtr()->FarbModus == kGreyColorMode) == (depth_ == 8 || depth_ == 16) &&
        (!held || (wide ? fileBits == 16 : fileBits <= 8)))
      return leaveUnchanged("already is at " + std::to_string(depth_) + " bits a pixel" +
                            (depth_ == 8 || depth_ == 16 ? " of grey" : ""));
    askDepth(depth_);
    model.pictureColorDepthChange(depth_, depth_ == 8 || depth_ == 16, true, false, 1);
  }
  std::optional<std::string> save(ODImageDocumentDataBridge& model, const std::string& source,
                                  ODBContextManager* context) override {
    if (depth_ == 16 || depth_ == 64) return write(model, besideSource(source, withExtension(source, "tiff")), 3, context);
    if (depth_ == 8 || depth_ == 32) return write(model, source, std::int32_t(model.fileFormatType()), context);
    return source;
  }

 private:
  int depth_ = 0;
};

class ODFeatheringCommand final : public ODSilentExecutableCommandWithResults {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    hadAlpha_ = model.hasAlpha();
    kind_ = integerArgument("kind");
    model.applyFeatheringWithKind(kind_, integerArgument("pixels"), model.toolBackColor());
  }
  std::optional<std::string> save(ODImageDocumentDataBridge& model, const std::string& source,
                                  ODBContextManager* context) override {
    if (kind_ == 0 && !hadAlpha_) return write(model, besideSource(source, withExtension(source, "png")), 26, context);
    return write(model, source, std::int32_t(model.fileFormatType()), context);
  }

 private:
  int kind_ = 0;
  bool hadAlpha_ = false;
};

class ODRecasterCommand final : public ODSilentExecutableCommandWithResults {
 protected:
  std::optional<std::string> save(ODImageDocumentDataBridge& model, const std::string& source,
                                  ODBContextManager* context) override {
    const std::int32_t format = integerArgument("format");
    std::optional<std::string> extension = ODSaveTypesCollection::sharedCollection().formatExtensionForFormatType(format);
    if (!extension || extension->empty()) {
      // No name can be made for a format the table does not know.
      context->setScriptFehler(kScriptErrorCantGetFile);
      context->setScriptResultStr(kScriptCantGetFileText);
      return std::nullopt;
    }
    std::string lower = *extension;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string target = makeUniqueFilePath(withExtension(source, lower));
    if (format == kNativeDocumentFormat) {
      // The program's own document is a package the document writes itself.
      if (model.writeToFileWrapper(target) == noErr) return target;
      context->setScriptFehler(-36);
      context->setScriptResultStr("Cannot save image file");
      return std::nullopt;
    }
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    const std::set<std::string> before = namesIn(folder);
    const std::optional<std::string> written = write(model, target, format, context);
    if (!written) return std::nullopt;
    std::error_code error;
    if (*written != target || std::filesystem::exists(target, error)) return written;
    // A format written as several files (a text picture's three channels, an icon set)
    // answers the files it made, not the name it was given.
    std::vector<std::string> made;
    for (const std::string& name : namesIn(folder))
      if (!before.count(name)) made.push_back(folder + name);
    if (made.empty()) {
      context->setScriptFehler(-36);
      context->setScriptResultStr("Cannot save image file");
      return std::nullopt;
    }
    alsoWritten_.assign(made.begin() + 1, made.end());
    return made.front();
  }

 private:
  static constexpr std::int32_t kNativeDocumentFormat = 91;
  /// The visible names in the folder, in order.
  static std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      if (!name.empty() && name[0] != '.') names.insert(name);
    }
    return names;
  }
};

class ODConvertIntoJPEGCommand : public ODSilentExecutableCommandWithResults {
 protected:
  /// The quality the script asked for is the one written, also over a JPEG source whose
  /// own quality the user's preferences would keep (in the job's private defaults).
  static void obeyQuality(ODUserDefaultsStore* defaults, int quality) {
    defaults->setInteger(quality, "ODSaveOptionJPEGQuality");
    defaults->setBool(false, "ODJPEGSetQualityToSourceQuality");
  }
  void prepare(ODBContextManager* context) override {
    // The job's private defaults: the user's own preferences stay as they are.
    ODUserDefaultsStore* defaults = context->stdUserDefaults();
    obeyQuality(defaults, integerArgument("quality"));
    defaults->setInteger(0, "ODSaveOptionJPEGCodec");
    // The writer reads the context's save record, not the defaults: the quality asked
    // for was never used.
    ODBContextManager::syncSavePrefs(context->savePrefsPtr(), defaults);
  }
  std::optional<std::string> save(ODImageDocumentDataBridge& model, const std::string& source,
                                  ODBContextManager* context) override {
    const std::string extension = extensionOf(source);
    const std::string target = extension == "jpg" || extension == "jpeg" ? source : withExtension(source, "jpg");
    // A JPEG source is never overwritten: its copy takes the next numbered name.
    return write(model, makeUniqueFilePath(target), 11, context);
  }
};

class ODNetpolishCommand final : public ODConvertIntoJPEGCommand {
 protected:
  void prepare(ODBContextManager* context) override {
    const int quality = integerArgument("quality");
    // The web-ready quality is the user's own preference.
    ODBContextManager::sharedInstance()->stdUserDefaults()->setInteger(quality, "ODSaveOptionJPEGQuality");
    ODUserDefaultsStore* defaults = context->stdUserDefaults();
    obeyQuality(defaults, quality);
    if (flagArgument("removeMetadata")) {
      // The written copy carries none of the source's descriptions (the source itself is
      // never changed).
      for (const char* key : {"ODSaveOptionJPEGEmbed_IPTC", "ODSaveOptionJPEGEmbed_EXIF", "ODSaveOptionJPEGEmbed_XMP",
                              "ODSaveOptionJPEGEmbed_Comment", "ODSaveOptionJPEGEmbed_EXIF_Preview",
                              "ODSaveOptionJPEGStoreWithOrgEXIF"})
        defaults->setInteger(0, key);
      if (T_SavePrefsRecS* prefs = context->savePrefsPtr()) {
        prefs->JPEGEmbed_IPTC = prefs->JPEGEmbed_EXIF = prefs->JPEGEmbed_XMP = 0;
        prefs->JPEGEmbed_Comment = prefs->JPEG_Embed_EXIF_Preview = prefs->StoreJPEGWithOrgEXIF = 0;
      }
    }
    ODBContextManager::syncSavePrefs(context->savePrefsPtr(), defaults);
  }
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager* context) override {
    const std::string source = model.fileURL();
    FSRef file{};
    if (!source.empty() && makeFSRefFromPath(source, &file)) scriptDeleteResourceFork(context, &file);
  }
};

// ---- saved in place --------------------------------------------------------------------

class ODChangeConrastHueSaturationCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    const int contrast = integerArgument("contrast"), saturation = integerArgument("saturation"),
              hue = integerArgument("hue");
    if (contrast == 100 && saturation == 100 && hue == 0) return leaveUnchanged(kValuesChangeNothing);
    model.applyBrightnessContrastHueByBrightnessRed(100, 100, 100, contrast, contrast, contrast, saturation, hue, hue,
                                                    hue);
  }
};

class ODLumacurveCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    const double gamma = double(float(evaluatedArguments().value(QStringLiteral("gamma")).toDouble()));
    if (gamma == 1) return leaveUnchanged(kValuesChangeNothing);
    model.applyGamma(gamma);
  }
};

class ODRotateCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    storePreference(PropertyValue(flagArgument("isAddAlpha")), "rotationShouldAddAlpha");
    storePreference(PropertyValue(flagArgument("isErrorCorrection")), "rotationUseErrorCorrection");
    storePreference(PropertyValue(flagArgument("autocrop")), "rotationUseAutoCrop");
    const int angle = integerArgument("angle");
    const std::optional<int> turns = scriptQuarterTurnsOfAngle(angle);
    if (!turns) model.applyRotationWithAngle(double(angle));
    else if (*turns == 1) model.rotateCounterclockwise();
    else if (*turns == 2) model.rotate180Degrees();
    else if (*turns == 3) model.rotateClockwise();
    else leaveUnchanged(kValuesChangeNothing);
  }
};

class ODCropCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    static const int table[10][2] = {{3, 5}, {4, 6}, {5, 7}, {8, 10}, {9, 13}, {10, 15}, {1, 1}, {0, 0}, {4, 3}, {3, 2}};
    const int kind = integerArgument("cropKind");
    const int* pair = kind >= 0 && kind < 10 ? table[kind] : table[7];
    // A picture already of the ratio is not written again.
    if (!model.cropImageToSize(pair[0], pair[1])) leaveUnchanged();
  }
};

class ODMirrorCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    const int direction = integerArgument("direction");
    if (direction == 0) model.mirrorHorizontal();
    else if (direction == 1) model.mirrorVertical();
    else leaveUnchanged();
  }
};

class ODScaleCommand final : public ODSilentExecutableCommand {
 protected:
  ODScriptCheck pictureCheck(ODImageDocumentDataBridge& model) const override {
    const Plan plan = planFor(model);
    return scriptSizeCheck(double(model.imageWidth()) * plan.sx, double(model.imageHeight()) * plan.sy);
  }
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    const std::int64_t bits = model.bitsPerPixel();
    if (bits == 32 || bits == 64) storePreference(PropertyValue(std::int64_t(integerArgument("newAlgoValue"))), "scalingAlgorithm");
    const double X = model.imageXDpi(), Y = model.imageYDpi();
    const bool keep = flagArgument("keepProportions");
    const double xRes = resolution("xResolution"), yRes = resolution("yResolution");
    const Plan plan = planFor(model);
    if (!plan.unchanged) {
      const bool onlyScale = keep ? (X == xRes || Y == yRes || (X == 100 && Y == 100))
                                  : ((X == xRes && Y == yRes) || (X == 100 && Y == 100));
      model.scaleWithXFactor(plan.sx, plan.sy);
      if (!onlyScale) model.changeResolutionForXDpi(xRes, yRes, false);
    } else if (!(X == xRes && Y == yRes)) {
      model.scaleWithXFactor(1.0, 1.0);
      model.changeResolutionForXDpi(xRes, yRes, false);
    } else {
      leaveUnchanged();
    }
  }

 private:
  /// The factors for each axis, and whether the size stays as it is.
  struct Plan {
    double sx, sy;
    bool unchanged;
  };
  double resolution(const char* key) const {
    return double(float(evaluatedArguments().value(QLatin1String(key)).toDouble()));
  }
  Plan planFor(ODImageDocumentDataBridge& model) const {
    const double W = double(model.imageWidth()), H = double(model.imageHeight());
    const int widthValue = integerArgument("newWidthValue"), heightValue = integerArgument("newHeightValue");
    const double fx = integerArgument("widthType") == 0 ? (W > 0 ? widthValue / W : 1.0) : widthValue / 100.0;
    const double fy = integerArgument("heightType") == 0 ? (H > 0 ? heightValue / H : 1.0) : heightValue / 100.0;
    const bool widthSame = std::lround(W * fx) == std::lround(W);
    const bool heightSame = std::lround(H * fy) == std::lround(H);
    if (flagArgument("keepProportions")) {
      const bool byWidth = integerArgument("newWidth") == 0;
      const double f = byWidth ? fx : fy;
      return {f, f, byWidth ? widthSame : heightSame};
    }
    return {fx, fy, widthSame && heightSame};
  }
};

class ODAutolevelCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override { model.performAutoLevel(); }
};

class ODVelcronAutoCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override { model.applyVelcron(); }
};

class ODColorBlindnessCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    // Only the kinds 0 to 2 change a picture.
    const int effect = integerArgument("effect");
    if (effect < 0 || effect > 2) return leaveUnchanged();
    model.applyColorBlindnessWithActionID(effect);
  }
};

class ODChangeBrightnessContrastCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    const int brightness = integerArgument("brightness") + 100, contrast = integerArgument("contrast") + 100;
    if (brightness == 100 && contrast == 100) return leaveUnchanged(kValuesChangeNothing);
    model.applyBrightnessContrastHueByBrightnessRed(brightness, brightness, brightness, contrast, contrast, contrast,
                                                    100, 0, 0, 0);
  }
};

class ODSharpnessCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    if (integerArgument("sharpenPercent") == 0) return leaveUnchanged(kValuesChangeNothing);
    model.applySharpenEdges(integerArgument("sharpenPercent"), flagArgument("diagonal"), nullptr, nullptr);
  }
};

class ODEnhanceLocalContrastCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    const double radius = double(float(evaluatedArguments().value(QStringLiteral("radius")).toDouble()));
    const double amount = double(float(evaluatedArguments().value(QStringLiteral("amount")).toDouble()));
    model.applyEnhanceLocalContrastWithRadius(radius, amount, nullptr, nullptr);
  }
};

class ODChangeMarginsCommand final : public ODSilentExecutableCommand {
 protected:
  ODScriptCheck pictureCheck(ODImageDocumentDataBridge& model) const override {
    const std::vector<std::int64_t> margin = integersArgument("margin", 4);
    return scriptSizeCheck(double(model.imageWidth()) + double(margin[0]) + double(margin[1]),
                           double(model.imageHeight()) + double(margin[2]) + double(margin[3]));
  }
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager* context) override {
    // "margin" is left, right, top, bottom; "background" red, green, blue of 0 to 255.
    const std::vector<std::int64_t> margin = integersArgument("margin", 4);
    if (margin == std::vector<std::int64_t>(4, 0)) return leaveUnchanged(kValuesChangeNothing);
    const std::vector<std::int64_t> background = integersArgument("background", 3);
    auto component = [](std::int64_t v) { return UInt16(std::clamp<std::int64_t>(v, 0, 255) * 257); };
    model.setToolBackColor(RGBColor{component(background[0]), component(background[1]), component(background[2])});
    // The core takes 32-bit margins: a larger value is held at the limit, never wrapped.
    auto side = [](std::int64_t v) { return std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX); };
    // A CMYK picture is cut (or given its margins) in its own plates too.
    const CGPtr<CGContext> plates = currentCMYKPlates(model);
    const std::int64_t width = model.imageWidth(), height = model.imageHeight();
    model.changeMarginsForTop(side(margin[2]), side(margin[3]), side(margin[0]), side(margin[1]));
    if (plates && model.imageWidth() == width + side(margin[0]) + side(margin[1]) &&
        model.imageHeight() == height + side(margin[2]) + side(margin[3]))
      moveCMYKPlatesWithMargins(context, model.docData().get(), plates.get(), side(margin[0]), side(margin[2]));
  }
};

class ODUnsharpMaskCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    const double radius = evaluatedArguments().value(QStringLiteral("radius")).toDouble();
    const double amount = double(integerArgument("amount"));
    const int threshold = integerArgument("threshold");
    storePreference(PropertyValue(radius), "unsharpMaskRadius");
    storePreference(PropertyValue(amount), "unsharpMaskAmount");
    storePreference(PropertyValue(std::int64_t(threshold)), "unsharpMaskThreshold");
    model.applyUnsharpMaskWithRadius(radius, amount, threshold, nullptr, nullptr);
  }
};

class ODShadowCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    storePreference(PropertyValue(std::int64_t(integerArgument("shadowSize"))), "shadowDepth");
    model.applyShadow(model.toolBackColor());
  }
};

class ODSwapColorsCommand final : public ODSilentExecutableCommand {
 protected:
  void applyChangesTo(ODImageDocumentDataBridge& model, ODBContextManager*) override {
    // Device components: 1 is full intensity.
    auto colour = [this](const char* key) {
      const std::vector<std::int64_t> c = integersArgument(key, 3);
      auto component = [](std::int64_t v) { return UInt16(std::clamp<std::int64_t>(v, 0, 1) * 65535); };
      return RGBColor{component(c[0]), component(c[1]), component(c[2])};
    };
    const RGBColor first = colour("color1"), second = colour("color2");
    // A colour swapped for itself.
    if (first == second) return leaveUnchanged();
    model.swapColor(model.swapColor1Index(), first, model.swapColor2Index(), second);
  }
};

}  // namespace

std::optional<int> scriptQuarterTurnsOfAngle(int angle) {
  if (angle % 90 != 0) return std::nullopt;
  const int remainder = angle % 360;
  return remainder / 90 + (remainder <= -90 ? 4 : 0);
}

bool isSilentScriptJobRunning() { return silentJobs.load() > 0; }

void setScriptModalWindowTest(std::function<bool()> test) { modalWindowTest() = std::move(test); }

bool refuseWhileADialogWaits(ODScriptCommand& command) {
  if (!modalWindowTest() || !modalWindowTest()()) return false;
  command.setScriptError(kScriptErrorTaskInProgress, QStringLiteral("A dialog of the program waits for the user; the "
                                                                    "command can run once it is closed."));
  return true;
}

void registerSilentScriptCommands(ODScriptCommandRegistry& registry) {
  registry.add<ODOpacifierCommand>("Opacifier");
  registry.add<ODBitfoldCommand>("Change");
  registry.add<ODFeatheringCommand>("Feathering");
  registry.add<ODRecasterCommand>("Convert");
  registry.add<ODConvertIntoJPEGCommand>("ConvertIntoJPEG");
  registry.add<ODNetpolishCommand>("Netpolish");
  registry.add<ODChangeConrastHueSaturationCommand>("ChangeContrastHueSaturation");
  registry.add<ODLumacurveCommand>("Lumacurve");
  registry.add<ODRotateCommand>("Rotate");
  registry.add<ODCropCommand>("Crop");
  registry.add<ODMirrorCommand>("Mirror");
  registry.add<ODScaleCommand>("Scale");
  registry.add<ODAutolevelCommand>("Autolevel");
  registry.add<ODVelcronAutoCommand>("VelcronAuto");
  registry.add<ODColorBlindnessCommand>("ColorBlindness");
  registry.add<ODChangeBrightnessContrastCommand>("ChangeBrightnessContrast");
  registry.add<ODSharpnessCommand>("Sharpness");
  registry.add<ODEnhanceLocalContrastCommand>("EnhanceLocalContrast");
  registry.add<ODChangeMarginsCommand>("ChangeMargins");
  registry.add<ODUnsharpMaskCommand>("UnsharpMask");
  registry.add<ODShadowCommand>("Shadow");
  registry.add<ODSwapColorsCommand>("SwapColors");
}

}  // namespace od
