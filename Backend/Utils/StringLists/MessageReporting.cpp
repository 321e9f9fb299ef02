#include "Backend/Utils/StringLists/MessageReporting.h"

#include <optional>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/StringLists.h"

namespace od {
namespace {

void appendToLog(ReportContext& context, const std::string& message) {
  if (context.appendToLog) context.appendToLog(message, context.fileInProgress);
}

}  // namespace

std::string fillNumberedPlaceholders(std::string_view templateText, std::string_view first,
                                     std::string_view second) {
  std::string out(templateText);
  size_t at = out.find('#');
  if (at == std::string::npos) return out;
  out.replace(at, 1, first);
  // The second text goes into the first "#" left over from the template, not into a
  // "#" that the first text brought in (a file named "a#b" stays whole).
  size_t next = out.find('#', at + first.size());
  if (next != std::string::npos) out.replace(next, 1, second);
  return out;
}

void reportMessageByMode(ReportContext& context, const std::string& message, SInt16 mode) {
  const HostServices& host = hostServices();
  if (context.useVerboseConsole) host.log("Error: " + message);
  if (context.scriptActive || context.useSilentModeForNotifications) {
    context.scriptResultStr = message;
    context.scriptFehler = -1;
    return;
  }
  if (!context.messageNormal) {
    context.messageStr = message;
    return;
  }
  switch (mode) {
    case kReportToBatch: {
      if (context.convertAndModifySaveErrorsToLog) appendToLog(context, message);
      host.log("Error during batch: " + message);
      if (context.convertAndModifyShowErrorMessage) {
        // The first button is the default one, so a host that answers quietly lets
        // the batch go on.
        int answer = 0;
        HostAlert alert{message, "", {getLocalizedString("Continue"), getLocalizedString("Abort")}, true};
        host.runOnMain([&] { answer = host.alert(alert); });
        if (answer == 1) context.abortValue = true;
      }
      break;
    }
    case kReportToBrowserPreview:
      if (context.browserCreatesLog) appendToLog(context, message);
      host.log("Error during browser preview: " + message);
      break;
    case kReportToSlideShow:
      host.log("Error during slideshow: " + message);
      break;
    default: {
      HostAlert alert{message, "", {getLocalizedString("OK")}, false};
      host.runOnMain([&] { host.alert(alert); });
      break;
    }
  }
}

void reportNumberedMessage(ReportContext& context, SInt32 number, std::string_view first,
                           std::string_view second, SInt16 mode) {
  std::optional<std::string> text = getNumberedMessage(number);
  if (!text || text->empty()) return;
  reportMessageByMode(context, fillNumberedPlaceholders(*text, first, second), mode);
}

void showNumberedNote(ReportContext& context, SInt32 number, std::string_view text, SInt16 mode) {
  std::optional<std::string> note = getNumberedNote(number);
  if (!note || note->empty()) return;
  std::string message = *note;
  if (size_t at = message.find('#'); at != std::string::npos) message.replace(at, 1, text);
  if (mode == kReportToBatch) {
    if (context.convertAndModifySaveErrorsToLog) appendToLog(context, message);
    return;
  }
  if (mode == kReportToBrowserPreview) {
    if (context.browserCreatesLog) appendToLog(context, message);
    return;
  }
  if (mode == kReportToSlideShow) return;
  if (!context.showNotifications || context.useSilentModeForNotifications || context.scriptActive) return;
  if (context.notesTurnedOff.count(number)) return;
  const HostServices& host = hostServices();
  bool showNextTime = true;
  host.runOnMain([&] { showNextTime = host.noteAlert(message); });
  if (!showNextTime) context.notesTurnedOff.insert(number);
}

}  // namespace od
