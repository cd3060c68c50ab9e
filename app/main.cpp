// Tracemap: traces the network route to a host and draws it on a world map.
#include "app/GraphicalSession.h"
#include "app/HopJudgement.h"
#include "app/NetGeoService.h"
#include "app/Report.h"
#include "app/Settings.h"
#include "app/Tracemap.h"
#include "netgeo/Files.h"
#include "route/CommandLine.h"

#include <QTimer>

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    // The command line is read before the toolkit starts, so that --help and a wrong option
    // need no display.
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (line.What == CommandLine::Help) {
        std::cout << CommandLineHelp(argv[0]);
        return 0;
    }
    if (line.What == CommandLine::Version) {
        std::cout << "tracemap " << ProgramVersion << "\n";
        return 0;
    }
    // The start of the route: --origin, else TRACEMAP_ORIGIN, else estimated by the window.
    std::string origin = line.Origin;
    if (line.What != CommandLine::Fail && !origin.empty() && !netgeo::parseOrigin(origin)) {
        std::cerr << argv[0] << ": --origin „" << origin
                  << "“ ist kein Ort (erwartet: BREITE,LÄNGE in Grad, z. B. 52.52,13.40)\n";
        return 2;
    }
    std::string originProblem;
    if (origin.empty() && OriginFromEnvironment(originProblem))
        origin = std::getenv("TRACEMAP_ORIGIN");
    if (!originProblem.empty())
        std::cerr << argv[0] << ": " << originProblem << "\n";
    if (line.What == CommandLine::Fail) {
        std::cerr << argv[0] << ": " << line.Error << "\n" << CommandLineHelp(argv[0]);
        return ReportUsage;
    }

    netgeo::raiseOpenFileLimit();
    // A report needs no graphical session: it draws on the offscreen platform.
    if (line.What == CommandLine::Report)
        return RunReport(line.Request, argc, argv);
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
        Tracemap->NetGeo = &netGeo;
        Tracemap->OriginSetting = origin;
        // A saved route named on the command line shows once the window does; a file that
        // cannot be read is reported over the window, which stays.
        // Without a database every hop would end at "0,0" unexplained: the user is told
        // once, over the window.
        if (!netGeo.Problem().empty())
            QTimer::singleShot(0,
                               [problem = netGeo.Problem()] { Application->ShowMessage(problem); });
        if (!line.RouteFile.empty())
            QTimer::singleShot(0, [file = line.RouteFile] {
                DispatchEvent([&file] { Tracemap->OpenRouteFile(file); });
            });
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    }
    // The window is gone, and the built-in service stops when netGeo goes out of scope.
    // Threads that nobody waits for may still run while the static objects are destroyed:
    // a search's probe thread writes only into its own object and uses platform parts
    // that are never destroyed (win32::CurrentPlatform and what it installs), and the
    // service's name look-ups touch nothing outside the state they share in owning once
    // it has stopped (netgeo::HostnameLookup::stop). So the program may end the ordinary
    // way; it need not cut its exit short.
    return 0;
}
