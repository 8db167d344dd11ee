// The archive module's entry point: what qvdmenu-archive.so exports, and
// what the tests call to reach the module's code linked in.
#pragma once

#include "host/disk/archive_module_abi.h"

extern "C" const QvdArchiveModule* qvdmenu_archive_module(uint32_t version);
