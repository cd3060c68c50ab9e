// The shell: ShellExecuteA, which hands a URL to the desktop's program for it.
#pragma once

#include "wintypes/WinTypes.h"

#include <string>

namespace win32 {

inline constexpr INT SW_SHOWNORMAL = 1;

// ShellExecuteA's failures (a result above 32 means the request was handed over).
inline constexpr INT SE_ERR_FNF = 2;
inline constexpr INT SE_ERR_NOASSOC = 31;

// Opens a URL ("scheme:..."; for http and https a backslash reads as a slash, as the
// Windows shell reads "http:\\host") with the verb "open" or the default verb (null).
// The desktop chooses the program; no command line is built. Parameters, directory and
// show command do not apply to a URL. Returns a value above 32 when the desktop took the
// URL, SE_ERR_FNF for a text that is no URL, SE_ERR_NOASSOC for another verb or a URL
// that the desktop refused.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                        LPCSTR lpDirectory, INT nShowCmd);

// Where ShellExecuteA hands its URL: the platform's shell part (win32/Platform.h), or when
// it has none the desktop shell, which gives the URL to the desktop's URL handler
// (QDesktopServices).
class Shell {
public:
    virtual ~Shell() = default;
    // True when the desktop took the URL.
    virtual bool OpenUrl(const std::string& url) = 0;
};

Shell& DesktopShell();

} // namespace win32
