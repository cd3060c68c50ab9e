// Kernel32 library loading: LoadLibraryA, GetProcAddress, FreeLibrary.
//
// There are no DLLs on Linux: a library name resolves to a built-in table of entry points
// ("ICMP.DLL": IcmpCreateFile, IcmpSendEcho, IcmpCloseHandle). Nothing is dlopen'ed.
#pragma once

#include "wintypes/WinTypes.h"

#include <map>
#include <memory>
#include <mutex>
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

struct Module;

// A module table: names and their exports, and the modules loaded from it. A new table
// holds the built-in modules. Registering a name replaces its entry for later loads
// (modules already loaded stay valid until freed); Unregister makes later loads of it fail;
// RestoreBuiltIns puts the built-in entries back.
class ModuleTable {
public:
    ModuleTable();
    ModuleTable(const ModuleTable&) = delete;
    ModuleTable& operator=(const ModuleTable&) = delete;

    void Register(const std::string& fileName, ModuleExports exports);
    void Unregister(const std::string& fileName);
    void RestoreBuiltIns();

    HMODULE Load(const std::string& fileName);
    FARPROC Find(HMODULE handle, const std::string& procName);
    bool Free(HMODULE handle);
    // Loads of the module that are not yet freed, over all of its registered versions.
    int LoadCount(const std::string& fileName);

private:
    Module* Loaded(HMODULE handle);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Module>> byName_;
    std::map<Module*, std::shared_ptr<Module>> loaded_;
};

// The table of the running program.
ModuleTable& SystemModules();
// Loads of the module in the current table that are not yet freed.
int ModuleLoadCount(const std::string& fileName);

} // namespace win32
