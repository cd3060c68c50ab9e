// The Windows-API layer in one include: base types, Kernel32, library loading, locale
// comparison, the ICMP library and WinSock. Everything is in namespace win32.
#pragma once

#include "win32/CompareString.h"
#include "win32/IcmpAPI.h"
#include "win32/Kernel32.h"
#include "win32/Module.h"
#include "win32/WinSock.h"
#include "wintypes/WinTypes.h"
