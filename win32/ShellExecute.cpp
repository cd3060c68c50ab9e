#include "win32/ShellAPI.h"

#include "win32/Platform.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

namespace win32 {

namespace {

HINSTANCE Result(INT code) {
    return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(code));
}

// The scheme of "scheme:rest" (a letter, then letters, digits, "+", "-" or "."), or empty.
// One letter is a drive ("C:\\..."), not a scheme.
std::string SchemeOf(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2)
        return {};
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(text[0]))
        return {};
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return {};
    }
    return text.substr(0, colon);
}

} // namespace

HINSTANCE ShellExecuteA(HWND /*hwnd*/, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR /*lpParameters*/,
                        LPCSTR /*lpDirectory*/, INT /*nShowCmd*/) {
    constexpr INT launched = 42;
    if (lpOperation != nullptr && strcasecmp(lpOperation, "open") != 0)
        return Result(SE_ERR_NOASSOC);
    std::string url = lpFile != nullptr ? lpFile : "";
    const std::string scheme = SchemeOf(url);
    if (scheme.empty())
        return Result(SE_ERR_FNF);
    if (strcasecmp(scheme.c_str(), "http") == 0 || strcasecmp(scheme.c_str(), "https") == 0)
        for (char& c : url)
            if (c == '\\')
                c = '/';
    Shell* shell = CurrentPlatform().shell;
    const bool taken = (shell != nullptr ? *shell : DesktopShell()).OpenUrl(url);
    return Result(taken ? launched : SE_ERR_NOASSOC);
}

} // namespace win32
