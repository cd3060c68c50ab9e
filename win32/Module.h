// Kernel32 library loading: LoadLibraryA, GetProcAddress, FreeLibrary.
//
// There are no DLLs on Linux: a library name resolves to a built-in table of entry points
// ("ICMP.DLL": IcmpCreateFile, IcmpSendEcho, IcmpCloseHandle). Nothing is dlopen'ed.
#pragma once

#include "win32/WinTypes.h"

#include <string>
#include <utility>
#include <vector>

namespace win32 {

// Null when no module has that name (GetLastError: ERROR_MOD_NOT_FOUND). Names match
// without regard to case; a name without an extension gets ".DLL", as on Windows.
HMODULE LoadLibraryA(LPCSTR fileName);
// Null when the module has no such export (ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

using ModuleExports = std::vector<std::pair<std::string, FARPROC>>;

// The module table. Registering a name replaces its entry for later loads (modules already
// loaded stay valid until freed); UnregisterModule makes later loads of it fail.
// RestoreBuiltInModules puts the built-in table back.
void RegisterModule(const std::string& fileName, ModuleExports exports);
void UnregisterModule(const std::string& fileName);
void RestoreBuiltInModules();
// Loads of the module that are not yet freed, over all of its registered versions.
int ModuleLoadCount(const std::string& fileName);

} // namespace win32
