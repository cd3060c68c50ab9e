// Tracemap: traces the network route to a host and draws it on a world map.
#include "app/GraphicalSession.h"
#include "app/NetGeoService.h"
#include "app/Settings.h"
#include "app/Tracemap.h"
#include "netgeo/Files.h"

#include <iostream>

int main(int argc, char** argv) {
    netgeo::raiseOpenFileLimit();
    RequireGraphicalSession();
    TApplication application(argc, argv);
    GraphicalSessionOpened();
    // The geolocation service is chosen, and started when it is our own, before the
    // window shows.
    NetGeoService netGeo(std::cerr);
    try {
        Application->Initialize();
        Application->SetTitle(ProgramTitle);
        Application->InstallTranslation(InterfaceCatalog, InterfaceLanguage);
        Application->CreateForm(Tracemap);
        Tracemap->NetGeoHost = netGeo.Host();
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    }
    return 0;
}
