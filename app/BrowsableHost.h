// Which host texts the hop context menu hands to the web browser.
#pragma once

#include <string>

// True for a host name (labels of letters, digits, hyphens and underscores, separated by
// single dots, each label 1 to 63 characters, at most 253 characters in all, the last one
// not a number) that the desktop's URL parser takes as exactly this host (letter case
// aside), and for a strict dotted IPv4 address ("192.0.2.1"). Any other text is false: it
// could carry a scheme, user-info, a port, a path or a query into the address the browser
// opens, or be read as another address ("0x7f.1", "2130706433" and "0" are 127.0.0.1 and
// 0.0.0.0 to the parser).
bool IsBrowsableHost(const std::string& host);
