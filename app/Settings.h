// Compile-time settings of the program.
#pragma once

// Text of the host field when the window opens.
inline constexpr const char* DefaultHost = "www.debian.org";
// Credit that follows the program name in the window caption; the licences of the
// geolocation and network data ask for it.
inline constexpr const char* CaptionCredit = "IP-Geodaten: DB-IP.com, RouteViews.org, GeoNames.org";

// The release, as the build names it.
inline constexpr const char* ProgramVersion = TRACEMAP_VERSION;

// Title of the program's message boxes.
inline constexpr const char* ProgramTitle = "Tracemap";
// Language of the toolkit's own texts (dialog buttons, edit menus): the interface is German.
inline constexpr const char* InterfaceCatalog = "qtbase";
inline constexpr const char* InterfaceLanguage = "de";

// Size cap of a NetGeo reply page in the browser; its frames together get as much again. A
// reply is under 1 KiB, and a hostile one brings at most 64 KiB, read in a moment.
inline constexpr long long NetGeoReplyMaxBytes = 32 * 1024;
