// Compile-time settings of the program.
#pragma once

// Text of the host field when the window opens.
inline constexpr const char* DefaultHost = "www.debian.org";
// Credit that follows the program name in the window caption; the geolocation data's
// licence asks for it.
inline constexpr const char* CaptionCredit = "IP-Geodaten: DB-IP.com";
