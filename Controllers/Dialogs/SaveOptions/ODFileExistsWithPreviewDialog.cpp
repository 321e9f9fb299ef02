/*
 * Asks what to do when a copied file meets an item of the same name, showing both side by side
 * with preview, pixels, size and dates. In the dialog, ask() stores the paths first, buildWindow()
 * makes empty widgets, prepareToShow() fills them, and choose() records a result code before it
 * closes the window. Each edit of the name goes through setCorrectedFileName(), which decides
 * whether Rename is allowed and which button gets Return. The accessory view shows the same
 * comparison as a plain widget, built at once and refreshed by its setters.
 */
#include "Controllers/Dialogs/SaveOptions/ODFileExistsWithPreviewDialog.h"
#include "Extensions/Foundation/ODUserImageReader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "Backend/Utils/FoundationDates.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Backend/Utils/ODStringExtension.h"
#include "Backend/Utils/Files/PlainFileNames.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

constexpr int kPreviewSide = 128;

// Uses lstat, so a link whose target is gone still counts as an item that holds the name.
bool itemAt(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// An unset preference means true. The object is looked up first because a bool alone cannot tell
// unset from a stored false.
bool replaceIsDefault() {
  const UserDefaults& d = UserDefaults::standardUserDefaults();
  return d.objectForKey("ODBrowserDuplicateFilenameReplaceIsDefault").isNull()
             ? true
             : d.boolForKey("ODBrowserDuplicateFilenameReplaceIsDefault");
}

// The creation (birth) time where the file system keeps one, else the last change.
double creationSeconds(const std::string& path, const struct stat& st) {
  struct statx sx;
  // statx can succeed without giving a birth time, so the mask must be checked before the field is
  // used. Links are not followed, to match the lstat that supplied st.
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
    return double(sx.stx_btime.tv_sec);
  return double(st.st_ctime);
}

// The picture read at the preview's size (its own size is the pixels shown) and the
// file's size and dates; "-" for what is missing.
void fillComparisonSide(QLabel* image, QLabel* pixels, QLabel* size, QLabel* created, QLabel* modified,
                        const std::string& path) {
  // Through the one open: a pipe or a device at either name is never waited on.
  ODUserImageReader file(path);
  QImageReader& reader = file.reader();
  // The orientation is applied by read(), after scaling; because the preview box is square, the
  // picture fits it whether or not it is turned. reader.size() stays the stored size, before any
  // turn.
  reader.setAutoTransform(true);
  const QSize pictureSize = path.empty() ? QSize() : reader.size();
  QImage preview;
  if (pictureSize.isValid() && pictureSize.width() > 0 && pictureSize.height() > 0) {
    // Must be set before read(), so that the picture comes out at preview size. A 4000 × 3000
    // picture becomes 128 × 96. A 10000 × 20 one would get a height of 0, which expandedTo lifts
    // to 1. Small pictures are enlarged.
    reader.setScaledSize(pictureSize.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    preview = reader.read();
  }
  image->setPixmap(preview.isNull() ? QPixmap() : QPixmap::fromImage(preview));
  // The dimensions appear only when the picture could be read, even if its header gave a size.
  pixels->setText(preview.isNull() ? QStringLiteral("-")
                                   : QStringLiteral("%1 \u00D7 %2").arg(pictureSize.width()).arg(pictureSize.height()));
  struct stat st;
  // Independent of the picture, so a file that is no image still shows its size and dates.
  if (!path.empty() && lstat(path.c_str(), &st) == 0) {
    size->setText(QString::fromStdString(stringFromFileSize(std::uint64_t(st.st_size), 1)));
    created->setText(QString::fromStdString(shortDayString(dateFromSecondsSince1970(creationSeconds(path, st)))));
    modified->setText(QString::fromStdString(shortDayString(dateFromSecondsSince1970(double(st.st_mtime)))));
  } else {
    for (QLabel* l : {size, created, modified}) l->setText(QStringLiteral("-"));
  }
}

/// Seconds from 1970 to 2001, the information objects' reference date.
constexpr double kSecondsFrom1970To2001 = 978307200;

// Information objects count seconds from 2001 and the formatter's input counts from 1970: a date
// of 0 becomes 978307200, the first day of 2001 in UTC.
QString dayText(const ODFileItemInformation::Date& date) {
  return date ? QString::fromStdString(shortDayString(dateFromSecondsSince1970(*date + kSecondsFrom1970To2001)))
              : QStringLiteral("-");
}

}  // namespace

ODFileExistsWithPreviewDialog::ODFileExistsWithPreviewDialog()
    : ODWindowController(QStringLiteral("ODFileExistsWithPreviewDialog")) {}

ODFileExistsWithPreviewDialog::~ODFileExistsWithPreviewDialog() {
  // The observer's callback captures this, so it must not outlive the dialog.
  if (reloadObservation_) ODNotificationCenter::defaultCenter().removeObserver(reloadObservation_);
}

// Leaves replacingFilePath_ alone: an item given only this way has no path to name, and
// deleteNewText() falls back to its short wording. Set it before the window is shown, since
// prepareToShow() ties the reload observer to the object held then.
void ODFileExistsWithPreviewDialog::setReplacingFileInfo(std::shared_ptr<ODFileItemInformation> info) {
  replacingFileInfo_ = std::move(info);
}

void ODFileExistsWithPreviewDialog::setReplacingFilePath(const std::string& path) {
  // The information object supplies the figures on the new file's side, the path only the wording
  // of deleteNewText(). An empty path clears both.
  setReplacingFileInfo(path.empty() ? nullptr : ODRealFileItemInfo::fileInfoWithPath(path));
  replacingFilePath_ = path;
}

QString ODFileExistsWithPreviewDialog::deleteNewTitle() const { return localizedText("Move New to Trash"); }
QString ODFileExistsWithPreviewDialog::renameReason() const {
  return localizedText("Type a name no item in the folder has first");
}

QString ODFileExistsWithPreviewDialog::deleteNewText() const {
  // The button removes the file being copied, not the one in the way: say which.
  const std::size_t slash = replacingFilePath_.rfind('/');
  // Without a path, or with a bare name that has no folder part, there is no folder to mention.
  if (replacingFilePath_.empty() || slash == std::string::npos)
    return localizedText("\u201C%1\u201D moves the new file to the Trash; Undo brings it back.").arg(deleteNewTitle());
  const std::string name = replacingFilePath_.substr(slash + 1);
  const std::string folder = replacingFilePath_.substr(0, slash);
  // The three texts go in with one arg() call, so a file name that itself contains "%1" is not
  // taken for a place to fill. For "/b.jpg" the folder part is empty and is shown as "/".
  return localizedText("\u201C%1\u201D moves the new file \u201C%2\u201D from \u201C%3\u201D to the Trash; Undo "
                       "brings it back.")
      .arg(deleteNewTitle(), QString::fromStdString(name), QString::fromStdString(folder.empty() ? "/" : folder));
}

// Refills the new file's side from its information object, at first showing and again after each
// reload. Size and dates do not depend on the preview, so they are shown even when no picture
// comes back.
void ODFileExistsWithPreviewDialog::updateReplacingFileImage() {
  Side& side = replacing_;
  if (!side.image) return;
  // A local share keeps the object alive to the end of this method.
  const std::shared_ptr<ODFileItemInformation> info = replacingFileInfo_;
  ODPreviewInformation information;
  // The label's minimum size, set in buildWindow(), is the size asked of the preview.
  const QSize frame = side.image->minimumSize();
  CGPtr<CGImage> preview =
      info ? info->copyPreviewImageForSize(CGSizeMake(frame.width(), frame.height()), false, &information) : CGPtr<CGImage>();
  const QImage picture = preview ? imageWithCGImage(preview.get()) : QImage();
  side.image->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
  QString pixels = QStringLiteral("-");
  // The dimensions come from the dictionary filled by the preview call above, and are used only if
  // that call gave a picture.
  if (auto it = information.find(kODPreviewImagePropertyExifDimensionsKey); preview && it != information.end())
    if (const std::string* text = it->second.asString())  // "640x480", shown as the other side's
      pixels = QString::fromStdString(*text).replace(QLatin1Char('x'), QStringLiteral(" \u00D7 "));
  side.pixels->setText(pixels);
  side.size->setText(info ? QString::fromStdString(stringFromFileSize(info->fileSize(), 1)) : QStringLiteral("-"));
  side.created->setText(info ? dayText(info->fileCreationDate()) : QStringLiteral("-"));
  side.modified->setText(info ? dayText(info->fileModificationDate()) : QStringLiteral("-"));
}

std::unique_ptr<ODFileExistsWithPreviewDialog> ODFileExistsWithPreviewDialog::fileExistsWithPreviewDialog() {
  return std::make_unique<ODFileExistsWithPreviewDialog>();
}

void ODFileExistsWithPreviewDialog::setExistingFilePath(const std::string& path) {
  existingFilePath_ = path;
  const std::size_t slash = path.rfind('/');
  fileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
  // "/a/b.jpg" gives "/a"; "/b.jpg" keeps the slash and gives "/"; a bare "b.jpg" gives ".", the
  // current folder.
  parentPath_ = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  // Comes last because it looks the name up in parentPath_. The first proposal is the taken name
  // itself, so while that item exists Rename is off until another name is typed.
  setCorrectedFileName(fileName_);
}

// Stores the name even when it cannot be used, so the field and correctedFileName() agree. The
// test for a plain name comes before the lookup, so only a single name is ever joined to the
// folder.
void ODFileExistsWithPreviewDialog::setCorrectedFileName(const std::string& name) {
  correctedFileName_ = name;
  // A name is free when it is one plain name and nothing of it is in the folder.
  const bool free = !name.empty() && isPlainFileName(name) && !itemAt(parentPath_ + "/" + name);
  nameFree_ = free;
  keys_ = fileExistsKeys(!free, replaceIsDefault());
  // The button is null when ask() sets the path before the window is built; prepareToShow()
  // repeats this step for that case.
  if (renameButton_) validateWithReason(renameButton_, free, renameReason());
  giveOutKeys();
}

bool ODFileExistsWithPreviewDialog::renameEnabled() const { return nameFree_; }

bool ODFileExistsWithPreviewDialog::deleteNewEnabled() const { return allowDeleteNew_; }

void ODFileExistsWithPreviewDialog::giveOutKeys() {
  const auto buttonOf = [this](ODFileExistsButton b) -> QPushButton* {
    switch (b) {
      case ODFileExistsButton::replace: return replaceButton_;
      case ODFileExistsButton::rename: return renameButton_;
      case ODFileExistsButton::cancel: return cancelButton_;
      case ODFileExistsButton::none: return nullptr;
    }
    return nullptr;
  };
  // Push buttons in a QDialog are auto-default, so a focused one would take Return. All are
  // cleared first, which leaves the key to the button chosen below.
  for (QPushButton* b : {renameButton_.data(), replaceButton_.data(), cancelButton_.data(), deleteNewButton_.data(),
                         keepButton_.data(), autoRenameAll_.data()})
    if (b) {
      b->setAutoDefault(false);
      b->setDefault(false);
    }
  // With none as the Return key, or before the buttons exist, no button becomes the default.
  if (QPushButton* b = buttonOf(keys_.returnKey)) b->setDefault(true);
}

// Repeats the conditions behind the two buttons, so a refused choice leaves both the result code
// and the open window as they were.
void ODFileExistsWithPreviewDialog::choose(ODFileExistsChoice choice) {
  if (choice == ODFileExistsChoice::rename && !nameFree_) return;
  if (choice == ODFileExistsChoice::deleteNew && !allowDeleteNew_) return;
  // Stored before the window is closed, because ask() reads it as soon as the modal run ends.
  // Without a window the box counts as not ticked.
  resultCode_ = fileExistsResultCode(choice, applyToAllButton_ && applyToAllButton_->isChecked());
  if (choice == ODFileExistsChoice::cancel)
    cancelClick();
  else
    okClick();
}

QString ODFileExistsWithPreviewDialog::pixelsText(bool existing) const {
  const Side& side = existing ? existing_ : replacing_;
  // Empty before the window is built, unlike "-", which stands for a picture that could not be
  // shown.
  return side.pixels ? side.pixels->text() : QString();
}

void ODFileExistsWithPreviewDialog::fillSide(Side& side, const std::string& path) {
  if (!side.image) return;
  fillComparisonSide(side.image, side.pixels, side.size, side.created, side.modified, path);
}

// Makes the widgets and connections only; the message and the note stay empty here because their
// texts depend on the files. The window is the parent of the widgets and deletes them with itself.
bool ODFileExistsWithPreviewDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(localizedText("File Exists"));
  auto* column = new QVBoxLayout(window);
  auto* message = new QLabel(window);
  // prepareToShow() finds this label again by its object name, so the two strings must match; the
  // same goes for the note below.
  message->setObjectName(QStringLiteral("fileExistsMessage"));
  message->setWordWrap(true);
  column->addWidget(message);
  auto* sides = new QGridLayout;
  column->addLayout(sides);
  const auto makeSide = [&](Side& side, const QString& title, int col, const QString& name) {
    auto* heading = new QLabel(title, window);
    sides->addWidget(heading, 0, col);
    side.image = new QLabel(window);
    side.image->setMinimumSize(kPreviewSide, kPreviewSide);
    side.image->setAlignment(Qt::AlignCenter);
    side.image->setAccessibleName(name);
    sides->addWidget(side.image, 1, col);
    side.pixels = new QLabel(window);
    side.size = new QLabel(window);
    side.created = new QLabel(window);
    side.modified = new QLabel(window);
    sides->addWidget(side.pixels, 2, col);
    sides->addWidget(side.size, 3, col);
    sides->addWidget(side.created, 4, col);
    sides->addWidget(side.modified, 5, col);
  };
  makeSide(existing_, localizedText("Existing file"), 0, localizedText("Existing file"));
  makeSide(replacing_, localizedText("New file"), 1, localizedText("New file"));

  newFileNameField_ = new QLineEdit(window);
  newFileNameField_->setAccessibleName(localizedText("New name"));
  column->addWidget(newFileNameField_);
  auto* deleteNewNote = new QLabel(window);
  deleteNewNote->setObjectName(QStringLiteral("fileExistsDeleteNewNote"));
  deleteNewNote->setWordWrap(true);
  column->addWidget(deleteNewNote);
  applyToAllButton_ = new QCheckBox(localizedText("Apply to All"), window);
  column->addWidget(applyToAllButton_);
  auto* buttons = new QHBoxLayout;
  column->addLayout(buttons);
  const auto button = [&](const char* title, ODFileExistsChoice choice) {
    auto* b = new QPushButton(localizedText(title), window);
    buttons->addWidget(b);
    // The choice is captured by value, since the lambda outlives this call. Passing this as
    // context ends the connection when the dialog object goes.
    QObject::connect(b, &QPushButton::clicked, this, [this, choice] { choose(choice); });
    return b;
  };
  keepButton_ = button("Keep Existing", ODFileExistsChoice::keep);
  deleteNewButton_ = button("Move New to Trash", ODFileExistsChoice::deleteNew);
  autoRenameAll_ = button("Rename All Automatically", ODFileExistsChoice::autoRenameAll);
  renameButton_ = button("Rename", ODFileExistsChoice::rename);
  replaceButton_ = button("Replace", ODFileExistsChoice::replace);
  cancelButton_ = button("Cancel", ODFileExistsChoice::cancel);
  // textEdited fires for typing only, so the setText in prepareToShow() does not run the check
  // again.
  QObject::connect(newFileNameField_, &QLineEdit::textEdited, this,
                   [this](const QString& t) { setCorrectedFileName(t.toStdString()); });
  // Escape presses Cancel only where the table gives it the key.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  QObject::connect(escape, &QShortcut::activated, this, [this] {
    // The table is read at the moment of the press, so it reflects the name typed by then.
    if (keys_.escapeKey == ODFileExistsButton::cancel) choose(ODFileExistsChoice::cancel);
  });
  return true;
}

void ODFileExistsWithPreviewDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  // The answer if the window closes without choose(); setting it here also clears the code of an
  // earlier run.
  resultCode_ = 2;
  if (auto* message = window() ? window()->findChild<QLabel*>(QStringLiteral("fileExistsMessage")) : nullptr) {
    const std::size_t slash = parentPath_.rfind('/');
    // The message shows only the folder's last part: "/a/b" is shown as "b".
    const std::string folder = slash == std::string::npos ? parentPath_ : parentPath_.substr(slash + 1);
    message->setText(localizedText("An item named \u201C%1\u201D already exists in \u201C%2\u201D.")
                         .arg(QString::fromStdString(fileName_), QString::fromStdString(folder)));
  }
  if (newFileNameField_) newFileNameField_->setText(QString::fromStdString(correctedFileName_));
  if (deleteNewButton_) {
    validateWithReason(deleteNewButton_, allowDeleteNew_, deleteNewText());
    deleteNewButton_->setText(deleteNewTitle());
    // Set outright, so the explanation stands on the button whether or not it can be pressed.
    deleteNewButton_->setToolTip(deleteNewText());
    deleteNewButton_->setAccessibleDescription(deleteNewText());
  }
  if (auto* note = window() ? window()->findChild<QLabel*>(QStringLiteral("fileExistsDeleteNewNote")) : nullptr) {
    note->setText(allowDeleteNew_ ? deleteNewText() : QString());
    note->setVisible(allowDeleteNew_);
  }
  // Name and keys were settled before the buttons existed, so both are applied again now.
  if (renameButton_) validateWithReason(renameButton_, nameFree_, renameReason());
  giveOutKeys();
  fillSide(existing_, existingFilePath_);
  updateReplacingFileImage();
  // The new file's side follows its information object's reloads.
  if (reloadObservation_) ODNotificationCenter::defaultCenter().removeObserver(reloadObservation_);
  // Zeroed so that the destructor does not remove the same observer twice when there is no new
  // object to watch.
  reloadObservation_ = 0;
  if (replacingFileInfo_) {
    // A guarded pointer that turns null once the window is destroyed, so a late reload does
    // nothing.
    QPointer<QDialog> shown = window();
    // The object's address is the sender filter: reloads of other items do not refill this side.
    reloadObservation_ = ODNotificationCenter::defaultCenter().addObserver(
        "ODReplaceItemDidReloadNotification",
        [this, shown](const std::string&, ODNotificationCenter::Sender) {
          // A reload may be told from a worker: the side is refilled on the main thread.
          if (shown) QMetaObject::invokeMethod(shown, [this] { updateReplacingFileImage(); });
        },
        replacingFileInfo_.get());
  }
}

int ODFileExistsWithPreviewDialog::ask(const std::string& existingPath, const std::string& incomingPath,
                                       bool allowDeleteNew, std::string* typedName) {
  // Owned by this call and destroyed on return, so the typed name and the code are copied out
  // first.
  const auto dialog = fileExistsWithPreviewDialog();
  dialog->setAllowDeleteNew(allowDeleteNew);
  dialog->setExistingFilePath(existingPath);
  // A camera's picture is described by its item (thumbnail, size, dates); a file on disk
  // by the file.
  if (auto provided = providedFileItemInformation(incomingPath))
    dialog->setReplacingFileInfo(std::move(provided));
  else
    dialog->setReplacingFilePath(incomingPath);
  dialog->runModalForHostWindow(nullptr);
  // Written after every choice, Cancel included; if nothing was typed it is the existing file's
  // name.
  if (typedName) *typedName = dialog->correctedFileName();
  return dialog->resultCode();
}

// ---- The overwrite accessory ------------------------------------------------------------

ODOverwriteFileAccessoryViewController::ODOverwriteFileAccessoryViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ODOverwriteFileAccessoryViewController"));
  auto* sides = new QGridLayout(this);
  sides->setContentsMargins(0, 0, 0, 0);
  const auto makeSide = [&](Side& side, const QString& title, int col) {
    sides->addWidget(new QLabel(title, this), 0, col);
    side.image = new QLabel(this);
    side.image->setMinimumSize(kPreviewSide, kPreviewSide);
    side.image->setAlignment(Qt::AlignCenter);
    side.image->setAccessibleName(title);
    sides->addWidget(side.image, 1, col);
    int row = 2;
    // Goes through the members' addresses, so the order of the list sets both which label is made
    // and its row, from 2 to 5.
    for (QLabel** label : {&side.pixels, &side.size, &side.created, &side.modified}) {
      *label = new QLabel(this);
      sides->addWidget(*label, row++, col);
    }
  };
  makeSide(existing_, localizedText("Existing file"), 0);
  makeSide(replacing_, localizedText("New file"), 1);
  // No path is set yet, so both sides start with "-" in each line.
  updateExistingFileImage();
  updateReplacingFileImage();
}

void ODOverwriteFileAccessoryViewController::setExistingFilePath(const std::string& path) {
  // The same path again is not reread, even if the file has changed since.
  if (path == existingFilePath_) return;
  existingFilePath_ = path;
  updateExistingFileImage();
}

void ODOverwriteFileAccessoryViewController::setReplacingFilePath(const std::string& path) {
  if (path == replacingFilePath_) return;
  replacingFilePath_ = path;
  updateReplacingFileImage();
}

void ODOverwriteFileAccessoryViewController::setReplacingPicture(const QImage& picture) {
  // Forgets the path, so that setting the same file again later is not skipped as unchanged and
  // replaces this picture.
  replacingFilePath_.clear();
  const Side& s = replacing_;
  // The target size already keeps the proportions, with at least 1 pixel a side, so the scaling
  // itself may ignore them.
  s.image->setPixmap(picture.isNull() ? QPixmap()
                                      : QPixmap::fromImage(picture.scaled(picture.size()
                                                                              .scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio)
                                                                              .expandedTo(QSize(1, 1)),
                                                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  // Taken from the picture as given, not from its scaled copy.
  s.pixels->setText(picture.isNull() ? QStringLiteral("-")
                                     : QStringLiteral("%1 \u00D7 %2").arg(picture.width()).arg(picture.height()));
  for (QLabel* l : {s.size, s.created, s.modified}) l->setText(QStringLiteral("-"));
}

void ODOverwriteFileAccessoryViewController::updateExistingFileImage() {
  const Side& s = existing_;
  fillComparisonSide(s.image, s.pixels, s.size, s.created, s.modified, existingFilePath_);
}

// Reads the file itself, where the dialog's new side asks an information object. No null check is
// needed, as the constructor makes the labels before the first call.
void ODOverwriteFileAccessoryViewController::updateReplacingFileImage() {
  const Side& s = replacing_;
  fillComparisonSide(s.image, s.pixels, s.size, s.created, s.modified, replacingFilePath_);
}

}  // namespace od
