#include "win32/CompareString.h"

#include "win32/Kernel32.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <string>

namespace win32 {

namespace {

// The environment's locale for character classes and collation, made once.
locale_t UserLocale() {
    static const locale_t locale = [] {
        locale_t made =
            newlocale(LC_CTYPE_MASK | LC_COLLATE_MASK, "", static_cast<locale_t>(nullptr));
        return made != static_cast<locale_t>(nullptr)
                   ? made
                   : newlocale(LC_CTYPE_MASK | LC_COLLATE_MASK, "C",
                               static_cast<locale_t>(nullptr));
    }();
    return locale;
}

// The text as wide characters of the locale's encoding; a byte that does not decode stands
// for itself.
std::wstring Widen(const char* text, std::size_t size, locale_t locale) {
    std::wstring wide;
    std::mbstate_t state{};
    std::size_t i = 0;
    const locale_t previous = uselocale(locale);
    while (i < size) {
        wchar_t c = 0;
        const std::size_t used = std::mbrtowc(&c, text + i, size - i, &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            wide += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
            state = std::mbstate_t{};
            ++i;
        } else if (used == 0) {
            wide += L'\0';
            ++i;
        } else {
            wide += c;
            i += used;
        }
    }
    uselocale(previous);
    return wide;
}

} // namespace

int CompareStringA(LCID locale, DWORD cmpFlags, LPCSTR string1, int count1, LPCSTR string2,
                   int count2) {
    (void)locale; // every locale identifier means the environment's locale here
    if (string1 == nullptr || string2 == nullptr || count1 < -1 || count2 < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((cmpFlags & ~NORM_IGNORECASE) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const locale_t user = UserLocale();
    std::wstring a =
        Widen(string1, count1 < 0 ? std::strlen(string1) : static_cast<std::size_t>(count1), user);
    std::wstring b =
        Widen(string2, count2 < 0 ? std::strlen(string2) : static_cast<std::size_t>(count2), user);
    if ((cmpFlags & NORM_IGNORECASE) != 0) {
        for (wchar_t& c : a)
            c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), user));
        for (wchar_t& c : b)
            c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), user));
    }
    if (a == b)
        return CSTR_EQUAL;
    int order = wcscoll_l(a.c_str(), b.c_str(), user);
    if (order == 0)
        order = a < b ? -1 : 1;
    return order < 0 ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

} // namespace win32
