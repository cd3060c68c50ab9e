// libjpeg reports a fatal error by calling error_exit; this manager turns it into a long
// jump back to the caller, with the library's message kept for the report.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace tracemap::tools {

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

inline void OnJpegError(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

} // namespace tracemap::tools
