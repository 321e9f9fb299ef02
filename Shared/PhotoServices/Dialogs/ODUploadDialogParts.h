// The parts the photo services' upload dialogs share: the album choice (an existing album
// or a new one by name), the image size pop-up remembered under a key, the foot with the
// status, the indicator and Upload/Cancel, and the sign-in notices of one account type.
#pragma once

#include <QVBoxLayout>

#include <array>
#include <functional>

#include "Bridge/Runtime/ODNotificationCenter.h"

class QButtonGroup;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace od {

struct UploadAlbumChoice {
  QButtonGroup* group = nullptr;  // ids 0 (existing) and 1 (new)
  QRadioButton* existing = nullptr;
  QRadioButton* newAlbum = nullptr;
  QComboBox* albums = nullptr;
  QLineEdit* name = nullptr;  // the new album's name, "New Album" at first
};
/// The choice's controls, labelled by the localised texts given (the existing album
/// chosen); the caller places them.
UploadAlbumChoice makeUploadAlbumChoice(QDialog* dialog, const char* existingLabel, const char* newLabel,
                                        const char* albumsName, const char* nameName);

/// The image size pop-up: the original size and the three widths given (tags 0–3), the
/// tag stored under key chosen.
QComboBox* makeUploadImageSizeBox(QDialog* dialog, const char* key, const std::array<const char*, 3>& widths);

struct UploadFooter {
  QLabel* status = nullptr;
  QProgressBar* indicator = nullptr;
  QPushButton* upload = nullptr;
};
/// The status line, the spinning indicator and Upload and Cancel at the foot of an
/// upload dialog; Upload calls upload (the dialog closes itself when it started).
UploadFooter addUploadFooter(QDialog* dialog, QVBoxLayout* layout, std::function<void()> upload);

/// Calls changed for every sign-in notice of the account type.
ODNotificationCenter::Token observeSignInOf(int accountType, std::function<void()> changed);

}  // namespace od
