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

// True for an address text, dotted IPv4 or IPv6, that names no host to browse to: the
// unspecified address (a silent hop's 0.0.0.0 or ::), loopback, link-local, multicast,
// the reserved and broadcast block 240.0.0.0/4, and IPv4 carried in IPv6 (::/96,
// ::ffff:0:0/96). Such an address would reach the local machine, its link or nobody.
bool IsSpecialAddress(const std::string& host);

// True for a name that always means this machine, whatever the name service says:
// "localhost" and every name under it ("foo.localhost"; browsers resolve them all to
// loopback without asking), and the loopback names of the usual hosts files
// ("localhost.localdomain", "ip6-localhost", "ip6-loopback", ...), in any letter case,
// with or without a final dot.
bool IsLocalName(const std::string& host);

// True for a host text that the hop menu never offers nor opens: a special address or a
// name of this machine.
bool IsNeverOpened(const std::string& host);

// What the hop menu hands to the shell to open a host: "http:\\" and the host, for a global
// IPv6 address "http:\\[ADDRESS]/"; empty for a host that is not opened (not a plain
// host, or a special address).
std::string BrowserTextFor(const std::string& host);
