// Chooses the NetGeo service at start-up: the host that TRACEMAP_NETGEO_HOST names, or a
// responder of the program's own on 127.0.0.1 and a free port.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace netgeo {
class Service;
}

class NetGeoService {
public:
    // Reads the setting from the environment and starts the responder when it is unset.
    // Problems (no database, no free port) are written to errors in German; the program
    // goes on without positions then.
    explicit NetGeoService(std::ostream& errors);
    ~NetGeoService();

    // The host for the NetGeo requests; empty when no service could be had.
    const std::string& Host() const { return host_; }
    // What keeps the responder from locating anything and how to mend it, in German, for
    // the user; empty when nothing does.
    const std::string& Problem() const { return problem_; }
    bool Embedded() const { return service_ != nullptr; }

private:
    std::string host_;
    std::string problem_;
    std::unique_ptr<netgeo::Service> service_;
};
