#include "geo/NetGeoHost.h"

namespace {
std::string host;
}

const std::string& NetGeoHost() {
    return host;
}
void SetNetGeoHost(const std::string& value) {
    host = value;
}
