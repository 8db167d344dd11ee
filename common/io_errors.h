// I/O result codes: DOS error numbers for failing opens, the runtime's own
// numbers for read, write and device errors.
#pragma once

namespace qvd {

constexpr int IoOk = 0;
constexpr int DosFileNotFound = 2;
constexpr int DosPathNotFound = 3;
constexpr int DosTooManyOpenFiles = 4;
constexpr int DosAccessDenied = 5;
constexpr int RtDiskReadError = 100;
constexpr int RtDiskWriteError = 101;
constexpr int RtFileNotOpen = 103;
constexpr int RtDeviceWriteFault = 160;
constexpr int RtDeviceReadFault = 161;

}  // namespace qvd
