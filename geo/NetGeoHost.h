// The host of the NetGeo service that the geolocation sequence asks.
#pragma once

#include <string>

// "host" or "host:port"; empty until the program has chosen one.
const std::string& NetGeoHost();
void SetNetGeoHost(const std::string& host);
