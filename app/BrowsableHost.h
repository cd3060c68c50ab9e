// Which host texts the hop context menu hands to the web browser.
#pragma once

#include <string>

// True for a host name (labels of letters, digits, hyphens and underscores, separated by
// single dots, each label 1 to 63 characters, at most 253 characters in all); a dotted
// IPv4 address fits the same rule. Any other text is false: it could carry a scheme,
// user-info, a port, a path or a query into the address the browser opens.
bool IsBrowsableHost(const std::string& host);
