#include "Backend/BrowserCommands/EmailPreparation.h"
#include "Backend/Utils/Files/PictureBudget.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "Backend/Formats/JPEGFiles/LosslessJPEG.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/Batch/StoredBatches.h"
#include "Backend/Shared/Batch/TextAndPictureActions.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/CharacterSets.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "Pictures for E-Mail";

// The setting, or its registered value when the user never set it.
std::int64_t setting(ODBContextManager* context, const char* key, std::int64_t registered) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (!defaults || defaults->objectForKey(key).isNull()) return registered;
  return defaults->integerForKey(key);
}

std::string text(ODBContextManager* context, const char* key, const std::string& registered) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (!defaults) return registered;
  const PropertyValue value = defaults->objectForKey(key);
  const std::string* s = value.asString();
  return s ? *s : registered;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

// "name", else "base_2.ext", "base_3.ext", ... : the first name free in the folder.
std::string uniqueNameInFolder(const std::string& folder, const std::string& name) {
  std::error_code ec;
  if (!fs::exists(fs::path(folder) / name, ec)) return name;
  const fs::path p(name);
  const std::string base = p.stem().string();
  std::string extension = p.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  for (long n = 2;; ++n) {
    const std::string candidate = base + "_" + std::to_string(n) + (extension.empty() ? "" : "." + extension);
    if (!fs::exists(fs::path(folder) / candidate, ec)) return candidate;
  }
}

// The size box of the setting, upright for an image that is not wider than tall.
void sizeBox(std::int64_t size, std::int64_t width, std::int64_t height, std::int64_t* boxW, std::int64_t* boxH) {
  *boxW = *boxH = 32000;
  switch (size) {
    case 1:
      *boxW = 320, *boxH = 240;
      break;
    case 2:
      *boxW = 640, *boxH = 480;
      break;
    case 3:
      *boxW = 800, *boxH = 600;
      break;
    case 4:
      *boxW = 1280, *boxH = 960;
      break;
    case 6:
      *boxW = 1600, *boxH = 1200;
      break;
    default:
      return;
  }
  if (width <= height) std::swap(*boxW, *boxH);
}

// The copy with its Finder type and creator: the bytes and the Finder information.
bool copyWithFinderInfo(const std::string& source, const std::string& target) {
  std::error_code ec;
  if (!fs::copy_file(source, target, fs::copy_options::none, ec)) return false;
  char info[32];
  const ssize_t n = getxattr(source.c_str(), "user.com.apple.FinderInfo", info, sizeof info);
  if (n > 0) setxattr(target.c_str(), "user.com.apple.FinderInfo", info, std::size_t(n), 0);
  return true;
}

// A name in the folder that nothing holds yet, for the metadata-free copy.
std::string freeScratchName(const std::string& folder) {
  std::random_device random;
  std::error_code ec;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = ".strip-" + std::to_string(random()) + ".jpg";
    if (!fs::exists(fs::path(folder) / name, ec)) return name;
  }
  return std::string();
}

// Removes EXIF, IPTC, ICC, comment and XMP from the JPEG in place through a copy.
void stripMetadata(const std::string& made) {
  const std::string folder = fs::path(made).parent_path().string();
  const std::string scratch = freeScratchName(folder);
  if (scratch.empty()) return;
  FSRef source{}, folderRef{};
  if (FSRefFromPOSIXPath(made, &source) != noErr || FSRefFromPOSIXPath(folder, &folderRef) != noErr) return;
  const std::string copy = (fs::path(folder) / scratch).string();
  if (stripJPEGMetadata(scratch, 0, true, true, true, true, source, folderRef, false, false, true, false, false,
                        false) != noErr) {
    std::error_code ec;
    fs::remove(copy, ec);
    return;
  }
  std::error_code ec;
  if (fs::exists(copy, ec)) fs::rename(copy, made, ec);
}

// The mail program of the desktop found on PATH; empty when there is none.
std::string xdgEmailPath() {
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string folder = list.substr(start, end - start);
    if (!folder.empty()) {
      const std::string candidate = folder + "/xdg-email";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return std::string();
}

}  // namespace

std::string desktopFolderPath() { return xdgUserDirectory("XDG_DESKTOP_DIR", "Desktop"); }

std::optional<std::string> makeEMailFolder(bool onDesktop) {
  if (onDesktop) {
    const std::string desktop = desktopFolderPath();
    if (desktop.empty()) return std::nullopt;
    for (long n = 1; n <= 98; ++n) {
      const std::string name = n == 1 ? std::string(kFolderName) : std::string(kFolderName) + " " + std::to_string(n);
      const std::string path = desktop + "/" + name;
      // Made without intermediate folders: a missing desktop makes none.
      if (mkdir(path.c_str(), 0755) == 0) return path;
    }
    return std::nullopt;
  }
  const std::string parent = eMailAttachmentsFolder();
  if (parent.empty()) return std::nullopt;
  std::error_code ec;
  fs::create_directories(parent, ec);
  std::string pattern = parent + "/mail-XXXXXX";
  if (!mkdtemp(pattern.data())) return std::nullopt;
  return pattern;
}

std::string eMailAttachmentsFolder() {
  const std::string cache = getSupportFolderURL(22);
  return cache.empty() ? std::string() : cache + "/Mail Attachments";
}

void sweepOldEMailFolders(double maxAge) {
  const std::string parent = eMailAttachmentsFolder();
  if (parent.empty()) return;
  std::error_code ec;
  const double now = double(::time(nullptr));
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    struct stat st;
    // Only the folders this program made there; a link is never followed.
    if (it->path().filename().string().rfind("mail-", 0) != 0 || ::lstat(path.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
      continue;
    if (now - double(st.st_mtim.tv_sec) > maxAge) {
      std::error_code removed;
      fs::remove_all(path, removed);
    }
  }
}

std::optional<std::string> prepareImageForEMail(ODBContextManager* context, const std::string& folder,
                                                const std::string& batchPath, const std::string& source,
                                                std::string* skipped) {
  // What is no readable regular file (empty, a pipe, a dangling link) is named by its kind.
  if (const std::string kind = entryKindReason(source); !kind.empty()) {
    if (skipped) *skipped = "The file " + fs::path(source).filename().string() + " " + kind;
    return std::nullopt;
  }
  std::error_code ec;
  const std::string resolved = fs::weakly_canonical(source, ec).string();
  if (ec || !fs::is_regular_file(resolved, ec)) return std::nullopt;
  std::string name = fs::path(resolved).filename().string();
  transliterateFileName(name, 255, false, false);
  name = uniqueNameInFolder(folder, name);

  const std::int64_t size = setting(context, "browser email size", 4);
  const bool addName = setting(context, "browser email add name", 0) != 0;
  const bool mark = setting(context, "browser email mark images", 0) != 0;
  std::optional<std::string> made;
  LeftOutFiles leftOut;
  const auto tellSkipped = [&] {
    if (skipped) *skipped = leftOut.notice();
    return std::nullopt;
  };
  if (size == 5 && !addName && !mark && batchPath.empty()) {
    // Sent as it is, but only when its picture reads whole: a cut file is not sent on.
    if (!selectionPictureIsWhole(context, resolved, &leftOut)) return tellSkipped();
    const std::string target = folder + "/" + name;
    if (copyWithFinderInfo(resolved, target)) made = target;
  } else {
    std::shared_ptr<ODDocumentData> document = openSelectionPicture(context, resolved, &leftOut);
    if (!document) return tellSkipped();
    if (!batchPath.empty()) applyStoredBatchToDocument(context, document.get(), batchPath, false);
    // The JPEG name goes after the uniqueness test and is made unique itself, so that
    // two sources differing only in extension keep two copies.
    std::string base = fs::path(name).stem().string();
    if (base.size() > 250) base.resize(250);
    const std::string jpegName = uniqueNameInFolder(folder, base + ".jpg");

    SInt64 width = 0, height = 0;
    getImageDimensions(document.get(), &width, &height);
    std::int64_t boxW = 0, boxH = 0;
    sizeBox(size, width, height, &boxW, &boxH);
    const bool scales = width > boxW || height > boxH;
    // A grey or indexed picture becomes colour before it is scaled or marked: the cross is
    // drawn red, which such a picture could not show.
    if (getImageBitsPerComponent(document.get()) > 8 || ((scales || mark) && document->bildPtr()->BitsProPixel < 32))
      convertCurrentImageTo32Bit(context, document.get(), true, false, 0);
    if (scales) {
      // Fitted into the box, proportions kept, whole pixels, never enlarged.
      const double scale = std::min(double(boxW) / double(width), double(boxH) / double(height));
      const std::int64_t newW = std::max<std::int64_t>(1, std::int64_t(double(width) * scale + 0.5));
      const std::int64_t newH = std::max<std::int64_t>(1, std::int64_t(double(height) * scale + 0.5));
      T_ParameterRec* params = context ? context->paramPtr() : nullptr;
      SInt32 algorithm = 0;
      if (params) {
        setParamScaleWithDither(params, 1);
        algorithm = getParamScalingAlgorithm(params);
        setParamScalingAlgorithm(params, 3);
      }
      const bool scaled =
          scaleDocument(context, document.get(), std::min(newW, boxW), std::min(newH, boxH), true, 1, 1.0, 1.0);
      if (params) setParamScalingAlgorithm(params, algorithm);
      if (!scaled) return std::nullopt;
      getImageDimensions(document.get(), &width, &height);
    }
    if (mark) {
      if (CGContextRef image = getCurrentImageContext(document.get())) {
        CGContextSaveGState(image);
        CGContextSetRGBStrokeColor(image, 1, 0, 0, 1);
        CGContextBeginPath(image);
        CGContextMoveToPoint(image, 0, 0);
        CGContextAddLineToPoint(image, CGFloat(width), CGFloat(height));
        CGContextMoveToPoint(image, 0, CGFloat(height));
        CGContextAddLineToPoint(image, CGFloat(width), 0);
        CGContextStrokePath(image);
        CGContextRestoreGState(image);
      }
    }
    if (addName) {
      const std::int64_t fontSize = setting(context, "browser email font size", 12);
      if (!changeCanvasMargins(context, document.get(), 0, SInt32(fontSize + 2), 0, 0, false, true, false, 1, false))
        return std::nullopt;
      const std::string family = text(context, "ODMailFontFamilyName", "Sans");
      drawTextWithFontName(document.get(), kAnchorBottomCentre, 0, 0, fs::path(resolved).filename().string().c_str(),
                           family, double(fontSize), TextDrawingStyle{});
    }
    T_BildRecS* record = document->bildPtr();
    record->Format = FOUR_CHAR_CODE("JPEG");
    record->FarbModus = 4;
    record->JPEGProgressive = 0;
    record->Xdpi = record->Ydpi = 72;
    T_SavePrefsRecS settings{};
    initSavePrefsRecord(&settings);
    settings.JPEGQualitaet = setting(context, "browser email quality", 90);
    FSRef folderRef{}, saved{};
    if (FSRefFromPOSIXPath(folder, &folderRef) != noErr) return std::nullopt;
    document->setFileURL(folder + "/" + jpegName);
    if (!saveImageDocument(context, document.get(), jpegName, &saved, nullptr, nullptr, folderRef, true, true, false,
                           false, 1, false, &settings, context ? context->stdUserDefaults() : nullptr))
      return std::nullopt;
    made = folder + "/" + jpegName;
  }
  if (made && setting(context, "browser email delete all metadata", 0) != 0) {
    const std::string extension = upper(fs::path(*made).extension().string());
    if (extension == ".JPG" || extension == ".JPEG") stripMetadata(*made);
  }
  return made;
}

std::optional<std::string> sendImagesByEMail(ODBContextManager* context, const std::vector<std::string>& files,
                                             ODEMailOutcome* outcome) {
  ODEMailOutcome local;
  ODEMailOutcome& result = outcome ? *outcome : local;
  result = ODEMailOutcome{};
  // The choices 1 to 11 name a mail program; 12, and any number outside them (an old
  // or edited preferences file), send nothing and keep the copies on the desktop.
  const std::int64_t chosen = setting(context, "browser email software", 1);
  const std::int64_t software = chosen >= 1 && chosen < kEMailSoftwareNone ? chosen : kEMailSoftwareNone;
  const bool onDesktop = software == kEMailSoftwareNone || setting(context, "browser email temp to desktop", 0) != 0;
  const std::optional<std::string> folder = makeEMailFolder(onDesktop);
  // Without a folder nothing is converted and no mail is made.
  if (!folder) return std::nullopt;
  std::string batch;
  const std::string batchName = text(context, "ODEMailBatch", "");
  if (!batchName.empty()) batch = findStoredBatchFile(batchName);
  std::vector<std::string>& made = result.prepared;
  // Entries that reach one file (a link and its target, hard links) give one attachment,
  // named after the file itself.
  LeftOutFiles takenOnce;
  const std::vector<std::string> distinct = distinctSelectionFiles(SelectionLinks::filesBeforeLinks(files), &takenOnce);
  made.reserve(std::min(distinct.size(), kEMailMaxAttachments));
  for (const std::string& file : distinct) {
    if (made.size() == kEMailMaxAttachments) break;
    std::string skipped;
    if (auto copy = prepareImageForEMail(context, *folder, batch, file, &skipped)) made.push_back(*copy);
    if (!skipped.empty()) result.skipped += (result.skipped.empty() ? "" : " ") + skipped;
  }
  if (!takenOnce.empty()) result.skipped += (result.skipped.empty() ? "" : " ") + takenOnce.notice();
  if (software != kEMailSoftwareNone && !made.empty()) {
    const std::string program = xdgEmailPath();
    int status = -1;
    if (!program.empty()) {
      ToolArguments arguments;
      // xdg-email refuses an option without its text: empty texts are left out.
      const std::string subject = text(context, "ODMailSubject", "Image from me");
      const std::string body = text(context, "ODMailContent", "This E-Mail contains some nice images.");
      if (!subject.empty()) arguments.insert(arguments.end(), {"--subject", subject});
      if (!body.empty()) arguments.insert(arguments.end(), {"--body", body});
      for (const std::string& copy : made) arguments.insert(arguments.end(), {"--attach", copy});
      // No recipient unless one was typed; one that would read as an option is not
      // passed on.
      const std::string recipient = text(context, "ODMailRecipient", "");
      if (!recipient.empty() && recipient[0] != '-') arguments.push_back(recipient);
      status = runShellCommandCaptureOutput(program.c_str(), arguments);
    }
    // The copies stay: xdg-email returns once it has handed them over, and the mail
    // program reads them later.
    result.mailProgramFailed = status != 0;
  }
  return folder;
}

}  // namespace od
