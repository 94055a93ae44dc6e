#pragma once

#include <string_view>

namespace tavrimex {

// The error numbers that the board's tools have always used; they are the
// exit codes of a run that ends on a failure nobody tests for.
namespace dos {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kDiskFull = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kWriteProtected = 150;
inline constexpr int kGeneralFailure = 162;
inline constexpr int kRangeError = 201;
inline constexpr int kUserBreak = 255;
}  // namespace dos

// Maps an errno value to its DOS number. ENOENT is 2 (file not found) unless
// a folder on the way to `host_path` is missing, which DOS calls 3 (path not
// found); pass the host path the failed call was given. Notes the failure
// with its path and the system's text (os/error_detail.h).
int DosErrorFromErrno(int error, std::string_view host_path = {});

}  // namespace tavrimex
