#pragma once

#include "netgeo/HostnameLookup.h"
#include "netgeo/KnownName.h"
#include "netgeo/NameResolver.h"

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace netgeo {

struct ServiceOptions {
    std::string address = "127.0.0.1"; // IPv4 or IPv6 address to listen on
    std::uint16_t port = 0;            // 0: a free port, see Service::port()
    unsigned threads = 1;
    std::string databasePath;     // empty: TRACEMAP_GEODB, else the installed database
    std::string database6Path;    // IPv6; empty: TRACEMAP_GEODB6, else the installed one
    std::string overridesPath;    // empty: no overrides
    std::string networksPath;     // empty: TRACEMAP_ASNDB, else the installed network table
    bool requireDatabase = false; // true: a database that cannot be opened is an error
    std::chrono::milliseconds readTimeout{10'000};
    std::size_t maxConnections = 10'000;
    std::size_t maxConnectionsPerClient = 100; // from one client (see clientKey)
    // Proxies whose connections begin with a PROXY protocol header (version 1 or 2) naming
    // the client: the per-client limits and the request log see that client. Their
    // connections without a header are refused, as are headers from any other peer.
    std::vector<boost::asio::ip::address> proxies;
    // Only processes of this user may connect (for a service on a loopback address that
    // serves one program); others are closed at once.
    bool ownUserOnly = false;
    bool logRequests = false;
    // How long drain() waits for the requests received to be answered, at most.
    std::chrono::milliseconds drainTime{5'000};
    // Places by reverse name: each address asked for is looked up by resolver, and a place
    // that its name gives wins over the database (not over the overrides).
    // Unset: on, unless TRACEMAP_HOSTNAMES is "off". A resolver given turns it on.
    std::optional<bool> hostnames;
    std::shared_ptr<NameResolver> resolver; // null: the system's
    PlaceOfHostname placeOfHostname;        // null: placeByHostname
    HostnameLimits hostnameLimits;
};

// Start-up failed: a bad override file ("file:line: reason"), a database that cannot be
// opened while requireDatabase is set, or an address that cannot be listened on.
class ServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Start-up failed because the address cannot be listened on (in use, not local, malformed).
class ListenError : public ServiceError {
public:
    using ServiceError::ServiceError;
};

// The NetGeo-compatible geolocation service, running on its own threads:
// GET /perl/netgeo.cgi?method=getLatLong&target=ADDRESS.
// The constructor loads the data and starts listening; the destructor stops and joins.
// Without a usable database the service still runs and answers every look-up with
// NO MATCH (overrides still apply); databaseProblem() then says why.
// A request waits for its target's reverse name (2 s at most, see HostnameLimits) without
// holding up any other request.
class Service {
public:
    explicit Service(const ServiceOptions& options = {});
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    std::uint16_t port() const;
    const std::string& databasePath() const;
    // Empty while a database is in use; otherwise one line naming the path, for stderr.
    std::string databaseProblem() const;
    const std::string& database6Path() const;
    // Empty while an IPv6 database is in use; otherwise one line naming the path. Without
    // one, IPv6 addresses have no position.
    std::string database6Problem() const;
    const std::string& networksPath() const;
    // Empty while a network table is in use; otherwise one line naming the path. Without
    // one, replies carry no network.
    std::string networksProblem() const;

    // Reads the databases, the network table and the override file again (netgeod does on
    // SIGHUP). Look-ups in
    // flight finish on the old data. What cannot be read keeps the old data and is logged on
    // stderr; false then. A database or network table replaced by renaming a new one over it,
    // or rewritten in place, is read again without being asked.
    bool reload();

    // Stops gracefully (netgeod does on SIGTERM and SIGINT): stops accepting, answers
    // /healthz with 503, answers every request already received (each reply then says
    // "Connection: close"), closes the connections that wait for a request, and returns once
    // none is left (true) or ServiceOptions::drainTime has passed (false). Then stop().
    // whenNotAccepting, if given, is called once no connection is accepted any more.
    bool drain(const std::function<void()>& whenNotAccepting = nullptr);

    // Reverse names that the caller has already looked up (the program's route search has,
    // for its hops): each is taken as the answer of a look-up of its address, checked as
    // such, and requests for those addresses wait for no look-up while it is kept. Entries
    // whose address is none are passed over; nothing changes while names are off.
    void knowNames(const std::vector<KnownName>& names);

    // Stops serving and joins the threads; the destructor does the same.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace netgeo
