// The classic OSErr codes the core returns. Values are those of the Mac OS
// headers because scripts and logs show them to users.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

enum : OSErr {
  noErr = 0,
  unimpErr = -4,
  ioErr = -36,
  bdNamErr = -37,
  fnOpnErr = -38,
  eofErr = -39,
  posErr = -40,
  mFulErr = -41,
  tmfoErr = -42,
  fnfErr = -43,
  wPrErr = -44,
  fLckdErr = -45,
  vLckdErr = -46,
  fBsyErr = -47,
  dupFNErr = -48,
  opWrErr = -49,
  paramErr = -50,
  rfNumErr = -51,
  wrPermErr = -61,
  dirFulErr = -33,
  dskFulErr = -34,
  nsvErr = -35,
  memFullErr = -108,
  nilHandleErr = -109,
  memWZErr = -111,
  dirNFErr = -120,
  userCanceledErr = -128,
  resNotFound = -192,
  resFNotFound = -193,
  mapReadErr = -199,
  procNotFound = -600,
  errAECoercionFail = -1700,
  errAEDescNotFound = -1701,
  afpAccessDenied = -5000,
  errFSBadFSRef = -1401,
  // File Manager codes of file references, forks and folder walks.
  notAFileErr = -1302,
  diffVolErr = -1303,
  errFSForkNotFound = -1409,
  errFSNoMoreItems = -1417,
  errFSRefsDifferent = -1420,
  buffersTooSmall = -2110,
  notEnoughMemoryErr = -620,
};

}  // namespace od
