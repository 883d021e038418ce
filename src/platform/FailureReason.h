// The thread's last failure text with the reason of an error code, in the system's own words.
#pragma once

#include <string>
#include <system_error>

#include "OXEStatus.h"

namespace talvxml {

// OXEFail for an error code (SystemError.h): returns `status` after recording
// "<what> '<path>': <reason>", the reason as error.message() gives it ("Permission denied (the
// file is in use by another process)" for a Win32 sharing violation); without a reason when
// `error` is none.
inline long OXEFailError(long status, const char* what, const std::string& path,
                         const std::error_code& error) {
    OXEFail(status, what, path, 0);
    if (error) OXESetLastErrorText(OXEGetLastErrorText() + ": " + error.message());
    return status;
}

} // namespace talvxml
