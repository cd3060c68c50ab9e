#include "win32/Module.h"

#include "win32/IcmpAPI.h"
#include "win32/Kernel32.h"
#include "win32/Platform.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

namespace win32 {

struct Module {
    std::string name;
    ModuleExports exports;
    int loads = 0;
};

namespace {

template <class F> FARPROC Export(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

std::string CanonicalName(const std::string& fileName) {
    std::string name = fileName;
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!name.empty() && name.find('.') == std::string::npos)
        name += ".DLL";
    return name;
}

ModuleTable& Table() {
    return *CurrentPlatform().modules;
}

} // namespace

ModuleTable::ModuleTable() {
    RestoreBuiltIns();
}

void ModuleTable::RestoreBuiltIns() {
    Register("ICMP.DLL", {{"IcmpCreateFile", Export(&IcmpCreateFile)},
                          {"IcmpSendEcho", Export(&IcmpSendEcho)},
                          {"IcmpCloseHandle", Export(&IcmpCloseHandle)}});
    // The IP helper library holds the ICMP calls of both families.
    Register("IPHLPAPI.DLL", {{"IcmpCreateFile", Export(&IcmpCreateFile)},
                              {"IcmpSendEcho", Export(&IcmpSendEcho)},
                              {"Icmp6CreateFile", Export(&Icmp6CreateFile)},
                              {"Icmp6SendEcho2", Export(&Icmp6SendEcho2)},
                              {"IcmpCloseHandle", Export(&IcmpCloseHandle)}});
}

void ModuleTable::Register(const std::string& fileName, ModuleExports exports) {
    auto module = std::make_shared<Module>();
    module->name = CanonicalName(fileName);
    module->exports = std::move(exports);
    std::lock_guard lock(mutex_);
    byName_[module->name] = module;
}

void ModuleTable::Unregister(const std::string& fileName) {
    std::lock_guard lock(mutex_);
    byName_.erase(CanonicalName(fileName));
}

HMODULE ModuleTable::Load(const std::string& fileName) {
    std::lock_guard lock(mutex_);
    const auto found = byName_.find(CanonicalName(fileName));
    if (found == byName_.end())
        return nullptr;
    Module* module = found->second.get();
    ++module->loads;
    loaded_.emplace(module, found->second);
    return reinterpret_cast<HMODULE>(module);
}

FARPROC ModuleTable::Find(HMODULE handle, const std::string& procName) {
    std::lock_guard lock(mutex_);
    Module* module = Loaded(handle);
    if (module == nullptr)
        return nullptr;
    for (const auto& [name, proc] : module->exports)
        if (name == procName)
            return proc;
    return nullptr;
}

bool ModuleTable::Free(HMODULE handle) {
    std::lock_guard lock(mutex_);
    Module* module = Loaded(handle);
    if (module == nullptr)
        return false;
    if (--module->loads == 0)
        loaded_.erase(module);
    return true;
}

int ModuleTable::LoadCount(const std::string& fileName) {
    const std::string name = CanonicalName(fileName);
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& [module, keep] : loaded_)
        if (module->name == name)
            count += module->loads;
    return count;
}

Module* ModuleTable::Loaded(HMODULE handle) {
    const auto found = loaded_.find(reinterpret_cast<Module*>(handle));
    return found == loaded_.end() ? nullptr : found->first;
}

// Never destroyed: a probe thread may still load and free while the program exits.
ModuleTable& SystemModules() {
    static auto* table = new ModuleTable;
    return *table;
}

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HMODULE module = Table().Load(fileName);
    if (module == nullptr)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (procName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    FARPROC proc = Table().Find(module, procName);
    if (proc == nullptr)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return proc;
}

BOOL FreeLibrary(HMODULE module) {
    if (!Table().Free(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

int ModuleLoadCount(const std::string& fileName) {
    return Table().LoadCount(fileName);
}

} // namespace win32
