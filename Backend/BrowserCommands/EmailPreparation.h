// Sending pictures by e-mail: a fresh folder of e-mail-ready copies (copied unchanged,
// or converted: a batch, a size box, a red cross, the name under the picture, JPEG at the
// chosen quality and 72 dpi, metadata stripped on request), handed to the desktop's mail
// program through xdg-email. The user defaults of the e-mail dialog steer both steps.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"

namespace od {

/// The mail-program choice that sends no mail: the copies stay in a desktop folder.
inline constexpr long kEMailSoftwareNone = 12;

/// The desktop folder of the session: XDG_DESKTOP_DIR of the user-dirs file, else
/// ~/Desktop; empty without a home folder.
std::string desktopFolderPath();
/// A new folder for the copies: "Pictures for E-Mail", then "Pictures for E-Mail 2" up
/// to 98 on the desktop when asked, else a private "temp_email_folder_" folder in the
/// temporary folder. None when no folder can be made.
std::optional<std::string> makeEMailFolder(bool onDesktop);

/// Makes the e-mail-ready copy of the file in the folder; its path, or none when the
/// file could not be copied, opened or saved. batchPath empty: no batch.
std::optional<std::string> prepareImageForEMail(ODBContextManager* context, const std::string& folder,
                                                const std::string& batchPath, const std::string& source);

/// The mail program takes at most this many attachments.
inline constexpr std::size_t kEMailMaxAttachments = 1000;

/// How a send ended, for the caller to tell the user.
struct ODEMailOutcome {
  /// The copies made (the folder removed afterwards holds none of them any longer).
  std::vector<std::string> prepared;
  /// The mail program was asked for and could not be started or failed.
  bool mailProgramFailed = false;
  /// The private folder went away once the mail program had taken the copies.
  bool folderRemoved = false;
};

/// Prepares every file into a new folder and, unless the choice is 12 or nothing was
/// made, starts xdg-email with the subject, the text, the copies (at most 1,000) and
/// the recipient, each as an argument of its own (no shell). A private folder is
/// removed once the mail program has started; a desktop folder, or any folder when
/// the program could not be started, stays. Answers the folder (none when none could
/// be made; nothing is converted then).
std::optional<std::string> sendImagesByEMail(ODBContextManager* context, const std::vector<std::string>& files,
                                             ODEMailOutcome* outcome = nullptr);

}  // namespace od
