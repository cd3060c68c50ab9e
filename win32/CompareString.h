// CompareStringA from the Windows locale support.
#pragma once

#include "wintypes/WinTypes.h"

namespace win32 {

inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_INVARIANT = 0x007f;

inline constexpr DWORD NORM_IGNORECASE = 0x00000001;

inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// Compares two texts (a count of -1: up to the NUL) under the user's locale (LC_CTYPE and
// LC_COLLATE of the environment); NORM_IGNORECASE folds letter case first. Returns
// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, or 0 on bad arguments
// (ERROR_INVALID_PARAMETER, ERROR_INVALID_FLAGS).
int CompareStringA(LCID locale, DWORD cmpFlags, LPCSTR string1, int count1, LPCSTR string2,
                   int count2);

} // namespace win32
