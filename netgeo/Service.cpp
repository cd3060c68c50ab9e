#include "netgeo/Service.h"

#include "netgeo/Defaults.h"
#include "netgeo/HttpServer.h"
#include "netgeo/Locator.h"
#include "netgeo/Log.h"

#include <optional>

namespace netgeo {

namespace {

Overrides loadOverrides(const std::string& path) {
    if (path.empty())
        return {};
    try {
        return Overrides::load(path);
    } catch (const OverrideError& error) {
        throw ServiceError(error.what());
    }
}

} // namespace

struct Service::Impl {
    explicit Impl(const ServiceOptions& options)
        : databasePath(options.databasePath.empty() ? defaultDatabasePath() : options.databasePath),
          locator(databasePath, loadOverrides(options.overridesPath)),
          log(options.logRequests), context{locator,
                                            {options.readTimeout, options.maxConnections},
                                            log} {}

    std::string databasePath;
    Locator locator;
    Log log;
    ServerContext context;
    std::optional<HttpServer> server; // last: stops before what it uses goes away
};

Service::Service(const ServiceOptions& options) : impl_(std::make_unique<Impl>(options)) {
    if (options.requireDatabase && !impl_->locator.database().isOpen())
        throw ServiceError(impl_->locator.database().problem());
    try {
        impl_->server.emplace(impl_->context, options.address, options.port, options.threads);
    } catch (const std::exception& error) {
        throw ListenError("cannot listen on " + options.address + " port " +
                          std::to_string(options.port) + ": " + error.what());
    }
}

Service::~Service() = default;

std::uint16_t Service::port() const {
    return impl_->server->port();
}

const std::string& Service::databasePath() const {
    return impl_->databasePath;
}

const std::string& Service::databaseProblem() const {
    return impl_->locator.database().problem();
}

void Service::stop() {
    impl_->server->stop();
}

} // namespace netgeo
