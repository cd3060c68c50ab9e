// The one libjpeg error manager of the tree: libjpeg reports a fatal error by calling
// error_exit; this manager turns it into a long jump back to the caller, with the library's
// message kept for the report. Used by the class library's picture decoder and by the map
// generator and its tests (library jpeg_errors), which both stand on libjpeg alone here.
//
//     JpegErrorManager errors{};
//     info.err = UseJpegErrors(errors);
//     if (setjmp(errors.Jump) != 0) { ... errors.Message ... }
//
// The frame that calls setjmp may hold only trivially destructible objects.
#pragma once

#include <csetjmp>
#include <cstdio> // jpeglib.h needs size_t and FILE declared before it

#include <jpeglib.h>

struct JpegErrorManager {
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

inline void OnJpegError(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->Message);
    std::longjmp(manager->Jump, 1);
}

// The standard manager with error_exit leading to OnJpegError; for info.err.
inline jpeg_error_mgr* UseJpegErrors(JpegErrorManager& manager) {
    jpeg_error_mgr* base = jpeg_std_error(&manager.Base);
    base->error_exit = OnJpegError;
    return base;
}
