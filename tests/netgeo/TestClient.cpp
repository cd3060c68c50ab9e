#include "TestClient.h"

#include "app/Tracemap.h"
#include "vcl/Classes.h"

namespace netgeo::test {

std::string lookupTarget(std::string_view address) {
    return "/perl/netgeo.cgi?method=getLatLong&target=" + std::string(address);
}

std::string desktopReadValue(std::string_view reply, std::string_view key) {
    TStringList lines;
    lines.SetText(std::string(reply));
    return TTracemap::GetReplyValue(&lines, std::string(key));
}

} // namespace netgeo::test
