/*
 * Builds and runs the service from ServiceOptions. Impl opens the two GeoDatabase files, the
 * AsDatabase network table and the overrides into one Locator, and prepares the ServerContext with
 * the optional reverse-name look-up. The Service constructor then starts a FileWatch per data file
 * and last the HttpServer. A watch, or a look-up that finds part of a file gone, leads to reload,
 * which opens the file again under reloadMutex and swaps it into the locator only if it opened.
 * Teardown keeps a fixed order: name look-ups, then the server, then the watches.
 */
#include "netgeo/Service.h"

#include "netgeo/Defaults.h"
#include "netgeo/FileWatch.h"
#include "netgeo/HostnamePlace.h"
#include "netgeo/HttpServer.h"
#include "netgeo/Locator.h"
#include "netgeo/Log.h"

#include <mutex>
#include <optional>

namespace netgeo {

namespace {

// An empty path means no overrides; a broken file stops start-up as a ServiceError, whereas
// reloadOverrides keeps the old overrides.
Overrides loadOverrides(const std::string& path) {
    if (path.empty())
        return {};
    try {
        return Overrides::load(path);
    } catch (const OverrideError& error) {
        throw ServiceError(error.what());
    }
}

// The reverse-name look-ups that the options ask for; null for none.
std::unique_ptr<HostnameLookup> makeHostnameLookup(const ServiceOptions& options, Log& log) {
    // A resolver given turns look-ups on even when hostnames is set to false.
    const bool on = options.resolver != nullptr || options.hostnames.value_or(hostnamesByDefault());
    if (!on)
        return nullptr;
    std::shared_ptr<NameResolver> resolver = options.resolver;
    if (!resolver)
        resolver = std::make_shared<SystemNameResolver>();
    PlaceOfHostname place = options.placeOfHostname;
    if (!place)
        place = [](std::string_view name) { return placeByHostname(name); };
    // The problem callback holds log by reference; log is declared before hostnames, so it
    // outlives the look-up.
    return std::make_unique<HostnameLookup>(
        std::move(resolver), std::move(place), options.hostnameLimits, HostnameLookup::Clock(),
        [&log](const std::string& problem) { log.errorOnce("name look-up", problem); });
}

} // namespace

struct Service::Impl {
    // Members are set in declaration order, so the paths exist before the open calls read them and
    // locator exists before context takes it; the watches are still empty when the files are first
    // opened.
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
                  log},
          hostnames(makeHostnameLookup(options, log)), drainTime(options.drainTime) {
        context.hostnames = hostnames.get();
        context.proxies = options.proxies;
        context.ownUserOnly = options.ownUserOnly;
    }

    // A look-up that finds part of the file gone asks for the file to be read again.
    template <typename Data>
    std::shared_ptr<const Data> open(const std::string& path, std::optional<FileWatch>& fileWatch) {
        // The callback keeps a reference to the optional, not to a watch, so it triggers whichever
        // watch watchFile emplaces later and does nothing while none is set.
        return std::make_shared<const Data>(path, [&fileWatch] {
            if (fileWatch)
                fileWatch->trigger();
        });
    }
    std::shared_ptr<const GeoDatabase> openDatabase() {
        return open<GeoDatabase>(databasePath, watch);
    }
    std::shared_ptr<const GeoDatabase> openDatabase6() {
        return open<GeoDatabase>(database6Path, database6Watch);
    }
    std::shared_ptr<const AsDatabase> openNetworks() {
        return open<AsDatabase>(networksPath, networksWatch);
    }

    // Reads the file again and puts it in place of the data in use (replace); a file that
    // cannot be used leaves the data in use, and the log says why.
    template <typename Data, typename Replace>
    bool reload(const std::string& path, std::optional<FileWatch>& fileWatch, Replace replace,
                const std::string& inUse, const std::string& name) {
        // One reload at a time, whether it comes from reload() or from a file watch.
        const std::lock_guard lock(reloadMutex);
        auto data = open<Data>(path, fileWatch);
        // A file that fails to open leaves the locator untouched; the unused data is released when
        // data goes out of scope.
        if (!data->isOpen()) {
            log.message("reload failed, " + inUse + " in use stays: " + data->problem());
            return false;
        }
        replace(std::move(data));
        log.message(name + " reloaded from " + path);
        return true;
    }
    bool reloadDatabase() {
        return reload<GeoDatabase>(
            databasePath, watch, [this](auto data) { locator.replaceDatabase(std::move(data)); },
            "the data", "database");
    }
    bool reloadDatabase6() {
        return reload<GeoDatabase>(
            database6Path, database6Watch,
            [this](auto data) { locator.replaceDatabase6(std::move(data)); }, "the IPv6 data",
            "IPv6 database");
    }
    bool reloadNetworks() {
        return reload<AsDatabase>(
            networksPath, networksWatch,
            [this](auto data) { locator.replaceNetworks(std::move(data)); }, "the network table",
            "network table");
    }

    // Follows the file at path: a new version of it is read by readAgain.
    void watchFile(std::optional<FileWatch>& fileWatch, const std::string& path,
                   bool (Impl::*readAgain)()) {
        // Each watch calls the member function given, so each file gets its own reload; a watch
        // that could not start is only logged, and the service runs without it.
        fileWatch.emplace(path, [this, readAgain] { (this->*readAgain)(); });
        if (!fileWatch->problem().empty())
            log.message(fileWatch->problem());
    }

    bool reloadOverrides() {
        // With no override file there is nothing to read, which counts as success.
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
    std::unique_ptr<HostnameLookup> hostnames; // null: no look-ups
    std::chrono::milliseconds drainTime;
    std::mutex reloadMutex;
    std::optional<FileWatch> watch;
    std::optional<FileWatch> networksWatch;
    std::optional<FileWatch> database6Watch;
    std::optional<HttpServer> server; // last: stops before what it uses goes away
};

Service::Service(const ServiceOptions& options) : impl_(std::make_unique<Impl>(options)) {
    // Checked before any watch or the server exists; ~Service does not run after this throw, and
    // impl_ is destroyed with nothing running.
    if (options.requireDatabase && !impl_->locator.database()->isOpen())
        throw ServiceError(impl_->locator.database()->problem());
    impl_->watchFile(impl_->watch, impl_->databasePath, &Impl::reloadDatabase);
    // A missing IPv6 database or network table is only logged, unlike the main database under
    // requireDatabase.
    if (const std::string problem = database6Problem(); !problem.empty())
        impl_->log.message(problem + "; IPv6 addresses have no position");
    impl_->watchFile(impl_->database6Watch, impl_->database6Path, &Impl::reloadDatabase6);
    if (const std::string problem = networksProblem(); !problem.empty())
        impl_->log.message(problem + "; replies carry no network");
    impl_->watchFile(impl_->networksWatch, impl_->networksPath, &Impl::reloadNetworks);
    try {
        // Any exception from starting the server becomes a ListenError naming the address and
        // port.
        impl_->server.emplace(impl_->context, options.address, options.port, options.threads);
    } catch (const std::exception& error) {
        throw ListenError("cannot listen on " + options.address + " port " +
                          std::to_string(options.port) + ": " + error.what());
    }
}

Service::~Service() {
    // The name look-ups before the server: none may post to its threads once they are gone.
    if (impl_->hostnames)
        impl_->hostnames->stop();
    // The server first: no look-up may call into the watch once it is gone.
    impl_->server.reset();
    // The watches go before any member of Impl is destroyed, since their callbacks reload into
    // locator and write to log.
    impl_->watch.reset();
    impl_->networksWatch.reset();
    impl_->database6Watch.reset();
}

std::uint16_t Service::port() const {
    // The constructor either emplaces server or throws, so server is set here.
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
    // Each reload writes its own flag, so a failed database reload still lets the other three run;
    // true only when all four succeed.
    const bool database = impl_->reloadDatabase();
    const bool database6 = impl_->reloadDatabase6();
    const bool networks = impl_->reloadNetworks();
    const bool overrides = impl_->reloadOverrides();
    return database && database6 && networks && overrides;
}

bool Service::drain(const std::function<void()>& whenNotAccepting) {
    // The deadline is fixed at the call: drainTime from now.
    return impl_->server->drain(std::chrono::steady_clock::now() + impl_->drainTime,
                                whenNotAccepting);
}

void Service::knowNames(const std::vector<KnownName>& names) {
    if (!impl_->hostnames)
        return;
    for (const KnownName& known : names) {
        // The address as requests name it in the cache: as the locator writes it.
        const Answer answer = impl_->locator.locate(known.address);
        if (answer.address)
            impl_->hostnames->remember(answer.target, known.name);
    }
}

void Service::stop() {
    // As in the destructor, look-ups stop before the server.
    if (impl_->hostnames)
        impl_->hostnames->stop();
    impl_->server->stop();
}

} // namespace netgeo
