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
/// to 98 on the desktop when asked, else a private "mail-" folder of its own in the
/// cache's "Mail Attachments" folder. None when no folder can be made.
std::optional<std::string> makeEMailFolder(bool onDesktop);
/// The cache's folder of the private attachment folders; empty without a cache folder.
std::string eMailAttachmentsFolder();
/// Removes the private attachment folders older than maxAge seconds: a mail program may
/// read its attachments long after xdg-email has returned (one already running, or one
/// started in the background), so they stay for a day and a later start sweeps them.
void sweepOldEMailFolders(double maxAge = 86400.0);

/// Makes the e-mail-ready copy of the file in the folder; its path, or none when the
/// file could not be copied, opened or saved. batchPath empty: no batch. A file to be
/// converted that does not open whole (cut, damaged, no picture) is skipped, never sent
/// as if it were whole: the sentence that names it goes to skipped when given.
std::optional<std::string> prepareImageForEMail(ODBContextManager* context, const std::string& folder,
                                                const std::string& batchPath, const std::string& source,
                                                std::string* skipped = nullptr);

/// The mail program takes at most this many attachments.
inline constexpr std::size_t kEMailMaxAttachments = 1000;

/// How a send ended, for the caller to tell the user.
struct ODEMailOutcome {
  /// The copies made.
  std::vector<std::string> prepared;
  /// The mail program was asked for and could not be started or failed.
  bool mailProgramFailed = false;
  /// The files skipped, one sentence each (as a conversion names them); empty when none.
  std::string skipped;
};

/// Prepares every file into a new folder and, unless the choice is 12 or nothing was
/// made, starts xdg-email with the subject, the text, the copies (at most 1,000) and
/// the recipient when one was typed, each as an argument of its own (no shell). The
/// folder stays: the mail program reads the copies when it will (sweepOldEMailFolders).
/// Answers the folder (none when none could be made; nothing is converted then).
std::optional<std::string> sendImagesByEMail(ODBContextManager* context, const std::vector<std::string>& files,
                                             ODEMailOutcome* outcome = nullptr);

}  // namespace od
