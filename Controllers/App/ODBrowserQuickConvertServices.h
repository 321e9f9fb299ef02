// The program's answers to the browser's quick conversion (see ODBrowserQuickConvert).
#pragma once

namespace od {

void installBrowserQuickConvertServices();

}  // namespace od
