#include "netgeo/Service.h"

#include "netgeo/Defaults.h"
#include "netgeo/FileWatch.h"
#include "netgeo/HttpServer.h"
#include "netgeo/Locator.h"
#include "netgeo/Log.h"

#include <mutex>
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
          overridesPath(options.overridesPath),
          networksPath(options.networksPath.empty() ? defaultNetworksPath() : options.networksPath),
          database6Path(options.database6Path.empty() ? defaultDatabase6Path()
                                                      : options.database6Path),
          log(options.logRequests), locator(openDatabase(), loadOverrides(options.overridesPath),
                                            openNetworks(), openDatabase6()),
          context{locator,
                  {options.readTimeout, options.maxConnections, options.maxConnectionsPerClient},
                  log} {}

    std::shared_ptr<const GeoDatabase> openDatabase() {
        // A look-up that finds part of the file gone asks for the file to be read again.
        return std::make_shared<const GeoDatabase>(databasePath, [this] {
            if (watch)
                watch->trigger();
        });
    }

    std::shared_ptr<const GeoDatabase> openDatabase6() {
        return std::make_shared<const GeoDatabase>(database6Path, [this] {
            if (database6Watch)
                database6Watch->trigger();
        });
    }

    bool reloadDatabase6() {
        const std::lock_guard lock(reloadMutex);
        auto database = openDatabase6();
        if (!database->isOpen()) {
            log.message("reload failed, the IPv6 data in use stays: " + database->problem());
            return false;
        }
        locator.replaceDatabase6(std::move(database));
        log.message("IPv6 database reloaded from " + database6Path);
        return true;
    }

    std::shared_ptr<const AsDatabase> openNetworks() {
        return std::make_shared<const AsDatabase>(networksPath, [this] {
            if (networksWatch)
                networksWatch->trigger();
        });
    }

    bool reloadNetworks() {
        const std::lock_guard lock(reloadMutex);
        auto networks = openNetworks();
        if (!networks->isOpen()) {
            log.message("reload failed, the network table in use stays: " + networks->problem());
            return false;
        }
        locator.replaceNetworks(std::move(networks));
        log.message("network table reloaded from " + networksPath);
        return true;
    }

    bool reloadDatabase() {
        const std::lock_guard lock(reloadMutex);
        auto database = openDatabase();
        if (!database->isOpen()) {
            log.message("reload failed, the data in use stays: " + database->problem());
            return false;
        }
        locator.replaceDatabase(std::move(database));
        log.message("database reloaded from " + databasePath);
        return true;
    }

    bool reloadOverrides() {
        if (overridesPath.empty())
            return true;
        const std::lock_guard lock(reloadMutex);
        try {
            locator.replaceOverrides(Overrides::load(overridesPath));
        } catch (const OverrideError& error) {
            log.message(std::string("reload failed, the overrides in use stay: ") + error.what());
            return false;
        }
        log.message("overrides reloaded from " + overridesPath);
        return true;
    }

    std::string databasePath;
    std::string overridesPath;
    std::string networksPath;
    std::string database6Path;
    Log log;
    Locator locator;
    ServerContext context;
    std::mutex reloadMutex;
    std::optional<FileWatch> watch;
    std::optional<FileWatch> networksWatch;
    std::optional<FileWatch> database6Watch;
    std::optional<HttpServer> server; // last: stops before what it uses goes away
};

Service::Service(const ServiceOptions& options) : impl_(std::make_unique<Impl>(options)) {
    if (options.requireDatabase && !impl_->locator.database()->isOpen())
        throw ServiceError(impl_->locator.database()->problem());
    impl_->watch.emplace(impl_->databasePath, [impl = impl_.get()] { impl->reloadDatabase(); });
    if (!impl_->watch->problem().empty())
        impl_->log.message(impl_->watch->problem());
    if (const std::string problem = database6Problem(); !problem.empty())
        impl_->log.message(problem + "; IPv6 addresses have no position");
    impl_->database6Watch.emplace(impl_->database6Path,
                                  [impl = impl_.get()] { impl->reloadDatabase6(); });
    if (!impl_->database6Watch->problem().empty())
        impl_->log.message(impl_->database6Watch->problem());
    if (const std::string problem = networksProblem(); !problem.empty())
        impl_->log.message(problem + "; replies carry no network");
    impl_->networksWatch.emplace(impl_->networksPath,
                                 [impl = impl_.get()] { impl->reloadNetworks(); });
    if (!impl_->networksWatch->problem().empty())
        impl_->log.message(impl_->networksWatch->problem());
    try {
        impl_->server.emplace(impl_->context, options.address, options.port, options.threads);
    } catch (const std::exception& error) {
        throw ListenError("cannot listen on " + options.address + " port " +
                          std::to_string(options.port) + ": " + error.what());
    }
}

Service::~Service() {
    // The server first: no look-up may call into the watch once it is gone.
    impl_->server.reset();
    impl_->watch.reset();
    impl_->networksWatch.reset();
    impl_->database6Watch.reset();
}

std::uint16_t Service::port() const {
    return impl_->server->port();
}

const std::string& Service::databasePath() const {
    return impl_->databasePath;
}

std::string Service::databaseProblem() const {
    return impl_->locator.database()->problem();
}

const std::string& Service::database6Path() const {
    return impl_->database6Path;
}

std::string Service::database6Problem() const {
    return impl_->locator.database6()->problem();
}

const std::string& Service::networksPath() const {
    return impl_->networksPath;
}

std::string Service::networksProblem() const {
    return impl_->locator.networks()->problem();
}

bool Service::reload() {
    const bool database = impl_->reloadDatabase();
    const bool database6 = impl_->reloadDatabase6();
    const bool networks = impl_->reloadNetworks();
    const bool overrides = impl_->reloadOverrides();
    return database && database6 && networks && overrides;
}

void Service::stop() {
    impl_->server->stop();
}

} // namespace netgeo
