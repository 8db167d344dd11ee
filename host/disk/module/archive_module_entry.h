// The archive module's entry point, for the build that links the archive
// source in (the tests) and reaches it through the same table of C calls.
#pragma once

#include "host/disk/archive_module_abi.h"

extern "C" const QvdArchiveModule* qvdmenu_archive_module(uint32_t version);
