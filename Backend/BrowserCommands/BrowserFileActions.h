// The browser's per-file actions in one header, for the bridge that the interface calls
// and the per-file command table: metadata copies and transfers, the JPEG and Finder
// commands, IPTC dictionaries and metadata blocks with their pastes, the duplicate
// finder's comparison data, copies with metadata, crops and the device exports. Each
// action takes the backend context and the file's reference; see the headers below.
#pragma once

#include "Backend/BrowserCommands/BrowserCrops.h"
#include "Backend/BrowserCommands/DeviceExports.h"
#include "Backend/BrowserCommands/FileComparison.h"
#include "Backend/BrowserCommands/FileCopying.h"
#include "Backend/BrowserCommands/IPTCDictionaries.h"
#include "Backend/BrowserCommands/JPEGFileCommands.h"
#include "Backend/BrowserCommands/MetadataCopies.h"
