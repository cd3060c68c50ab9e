#include "ScriptedPlatform.h"

#include "win32/IcmpAPI.h"
#include "win32/Kernel32.h"
#include "win32/Module.h"

#include <gtest/gtest.h>

using namespace win32;

namespace {

// Each test loads from a module table of its own, which starts with the built-in modules.
class Modules : public ::testing::Test {
protected:
    win32::testing::ScriptedPlatform platform;
};

TEST_F(Modules, IcmpDllResolvesToTheBuiltInEntryPoints) {
    HMODULE module = LoadLibraryA("ICMP.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "IcmpCreateFile"), reinterpret_cast<FARPROC>(&IcmpCreateFile));
    EXPECT_EQ(GetProcAddress(module, "IcmpSendEcho"), reinterpret_cast<FARPROC>(&IcmpSendEcho));
    EXPECT_EQ(GetProcAddress(module, "IcmpCloseHandle"),
              reinterpret_cast<FARPROC>(&IcmpCloseHandle));
    EXPECT_EQ(GetProcAddress(module, "IcmpSendEcho2"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(module, "icmpsendecho"), nullptr); // export names keep case
    EXPECT_EQ(ModuleLoadCount("ICMP.DLL"), 1);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(ModuleLoadCount("ICMP.DLL"), 0);
}

// The IP helper library holds the ICMP calls of both families, the IPv6 ones only there.
TEST_F(Modules, IphlpapiDllResolvesToTheCallsOfBothFamilies) {
    HMODULE module = LoadLibraryA("iphlpapi.dll");
    ASSERT_NE(module, nullptr);
    const std::pair<const char*, FARPROC> exports[] = {
        {"Icmp6CreateFile", reinterpret_cast<FARPROC>(&Icmp6CreateFile)},
        {"Icmp6SendEcho2", reinterpret_cast<FARPROC>(&Icmp6SendEcho2)},
        {"IcmpCloseHandle", reinterpret_cast<FARPROC>(&IcmpCloseHandle)},
        {"IcmpCreateFile", reinterpret_cast<FARPROC>(&IcmpCreateFile)},
        {"IcmpSendEcho", reinterpret_cast<FARPROC>(&IcmpSendEcho)},
    };
    for (const auto& [name, function] : exports)
        EXPECT_EQ(GetProcAddress(module, name), function) << name;
    EXPECT_TRUE(FreeLibrary(module));
    HMODULE icmp = LoadLibraryA("ICMP.DLL");
    EXPECT_EQ(GetProcAddress(icmp, "Icmp6CreateFile"), nullptr);
    FreeLibrary(icmp);
}

TEST_F(Modules, NamesMatchWithoutCaseAndGetTheDllExtension) {
    HMODULE a = LoadLibraryA("icmp.dll");
    HMODULE b = LoadLibraryA("Icmp");
    HMODULE c = LoadLibraryA("C:\\WINDOWS\\SYSTEM32\\ICMP.DLL");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(ModuleLoadCount("ICMP.DLL"), 3);
    for (HMODULE m : {a, b, c})
        EXPECT_TRUE(FreeLibrary(m));
    EXPECT_FALSE(FreeLibrary(a)); // freed as often as loaded
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Modules, UnknownAndUnregisteredModulesDoNotLoad) {
    EXPECT_EQ(LoadLibraryA("WININET.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);

    platform.modules.Unregister("ICMP.DLL");
    EXPECT_EQ(LoadLibraryA("ICMP.DLL"), nullptr);
    platform.modules.RestoreBuiltIns();
    HMODULE module = LoadLibraryA("ICMP.DLL");
    EXPECT_NE(module, nullptr);
    FreeLibrary(module);
}

TEST_F(Modules, AReplacedModuleStaysUsableUntilFreed) {
    HMODULE old = LoadLibraryA("ICMP.DLL");
    platform.modules.Register("ICMP.DLL",
                              {{"IcmpCreateFile", reinterpret_cast<FARPROC>(&IcmpCreateFile)}});
    HMODULE replaced = LoadLibraryA("ICMP.DLL");
    EXPECT_NE(old, replaced);
    EXPECT_EQ(GetProcAddress(replaced, "IcmpSendEcho"), nullptr);
    EXPECT_NE(GetProcAddress(old, "IcmpSendEcho"), nullptr);
    EXPECT_EQ(ModuleLoadCount("ICMP.DLL"), 2);
    EXPECT_TRUE(FreeLibrary(old));
    EXPECT_TRUE(FreeLibrary(replaced));
}

} // namespace
