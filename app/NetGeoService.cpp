#include "app/NetGeoService.h"

#include "netgeo/Service.h"

#include <cstdlib>
#include <ostream>

namespace {

// How a user gets a usable database again.
constexpr const char* Remedy =
    "Abhilfe: das Paket neu installieren (sudo apt install --reinstall tracemap) oder, im "
    "Quellbaum, scripts/setup.sh ausführen; eine andere DB-IP-City-Datenbank im MMDB-Format "
    "nennt die Umgebungsvariable TRACEMAP_GEODB, einen anderen NetGeo-Dienst "
    "TRACEMAP_NETGEO_HOST.";

} // namespace

NetGeoService::NetGeoService(std::ostream& errors, std::shared_ptr<netgeo::NameResolver> resolver) {
    if (const char* setting = std::getenv("TRACEMAP_NETGEO_HOST"); setting && *setting) {
        host_ = setting;
        return;
    }
    try {
        netgeo::ServiceOptions options;
        options.address = "127.0.0.1";
        options.port = 0;
        options.threads = 1;
        // Its one client is this program: a few connections suffice, and the window's own
        // sockets and files share the process's file table with them.
        options.maxConnections = 32;
        options.maxConnectionsPerClient = 32;
        // Every local user may connect to 127.0.0.1: only this user's processes are served,
        // so that nobody else can hold the slots that the program's own requests need.
        options.ownUserOnly = true;
        options.resolver = std::move(resolver);
        service_ = std::make_unique<netgeo::Service>(options);
        host_ = "127.0.0.1:" + std::to_string(service_->port());
        if (!service_->databaseProblem().empty()) {
            problem_ = "Die Geodatenbank " + service_->databasePath() + " ist nicht verwendbar (" +
                       service_->databaseProblem() +
                       "). Alle Standorte bleiben unbekannt („0,0“).\n\n" + Remedy;
            errors << "Tracemap: " << problem_ << "\n";
        }
    } catch (const std::exception& e) {
        problem_ = std::string("Der eigene NetGeo-Dienst konnte nicht starten: ") + e.what() +
                   ". Alle Standorte bleiben unbekannt („0,0“).\n\n" + Remedy;
        errors << "Tracemap: " << problem_ << "\n";
        service_.reset();
        host_.clear();
    }
}

NetGeoService::~NetGeoService() = default;

void NetGeoService::KnowNames(const std::vector<netgeo::KnownName>& names) {
    if (service_)
        service_->knowNames(names);
}
