#include "app/Report.h"

#include "app/NetGeoService.h"
#include "app/Settings.h"
#include "app/Tracemap.h"
#include "echo/ProbeChannel.h"
#include "report/ProbeRounds.h"
#include "report/ReportText.h"
#include "report/Statistics.h"
#include "route/RouteFile.h"
#include "route/RouteJson.h"
#include "route/RouteText.h"
#include "trace/PingWithTTL.h"
#include "win32/WinSock.h"

#include <QApplication>
#include <QImage>
#include <QSaveFile>

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

namespace {

// A failure: what the user reads, and the exit status.
struct Failure {
    ReportStatus Status;
    std::string Message;
};

bool IsRouteFile(const std::string& target) {
    std::string lower;
    for (const char c : target)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto endsWith = [&lower](const char* end) {
        const std::string tail = end;
        return lower.size() > tail.size() &&
               lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    return target.find('/') != std::string::npos || endsWith(".json") || endsWith(".csv");
}

// The reverse name of an address text, as the window's probe finds it; empty without one.
std::string ReverseName(const std::string& address, bool ipv6) {
    if (address.empty())
        return {};
    if (ipv6) {
        sockaddr_in6 socketAddress{};
        socketAddress.sin6_family = AF_INET6;
        if (inet_pton(AF_INET6, address.c_str(), &socketAddress.sin6_addr) != 1)
            return {};
        char name[NI_MAXHOST];
        if (getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress,
                        name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
            return {};
        return name;
    }
    in_addr in{};
    if (inet_pton(AF_INET, address.c_str(), &in) != 1)
        return {};
    const win32::hostent* entry =
        win32::gethostbyaddr(reinterpret_cast<const char*>(&in.s_addr), 4, AF_INET);
    return entry != nullptr ? entry->h_name : "";
}

std::string AddressText(const TProbeDestination& destination) {
    char text[INET6_ADDRSTRLEN] = {};
    if (destination.IPv6)
        return inet_ntop(AF_INET6, destination.Address6.data(), text, sizeof text);
    return inet_ntop(AF_INET, &destination.Address, text, sizeof text);
}

// Round k of N on standard error, when it is a terminal; the line is cleared at the end.
class Progress {
public:
    Progress() : shown_(isatty(STDERR_FILENO) == 1) {}
    ~Progress() { Clear(); }
    void Show(int round, int rounds, int answered) {
        if (!shown_)
            return;
        std::fprintf(stderr, "\r\033[KRunde %d von %d, %d %s", round, rounds, answered,
                     answered == 1 ? "Hop antwortet" : "Hops antworten");
        std::fflush(stderr);
    }
    void Clear() {
        if (shown_)
            std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

private:
    bool shown_;
};

// Probes the route to the host: the hops with their statistics and names.
SavedRoute TraceRoute(const ReportRequest& request) {
    win32::WSADATA data;
    win32::WSAStartup(win32::MAKEWORD(1, 1), &data);
    TProbeDestination destination;
    if (!ResolveProbeDestination(request.Target, destination))
        throw Failure{ReportNoRoute, "Adresse " + request.Target + " wurde nicht gefunden."};

    win32::ProbeTarget target;
    if (destination.IPv6)
        target.destination6 = destination.Address6;
    else
        target.destination = destination.Address;
    win32::DWORD error = 0;
    std::unique_ptr<win32::ProbeChannel> channel = win32::OpenProbeChannel(target, error);
    if (!channel)
        throw Failure{ReportRefused, IcmpRefusalText(error) + "."};

    report::ProbeSettings settings;
    settings.Rounds = request.Rounds;
    settings.Interval = std::chrono::milliseconds(static_cast<long>(request.Interval * 1000));
    settings.MaxTtl = request.MaxTtl;
    settings.MaxSilent = request.MaxSilent;
    Progress progress;
    const report::ProbedRoute probed = report::ProbeRoute(
        *channel, destination.IPv6, settings, [&progress](int round, int rounds, int answered) {
            progress.Show(round, rounds, answered);
        });
    progress.Clear();

    SavedRoute route;
    route.Host = request.Target;
    route.DestinationAddress = AddressText(destination);
    route.DestinationName = destination.Name;
    route.Time = NowISO8601();
    route.Report = ReportSettings{request.Rounds, request.Interval, request.MaxTtl,
                                  request.MaxSilent, probed.End};
    std::map<std::string, std::string> names; // each address looked up once
    for (const report::ProbedHop& probedHop : probed.Hops) {
        HopStatistics statistics = report::Summarize(probedHop);
        for (HopAddress& address : statistics.Addresses) {
            if (!names.count(address.Address))
                names[address.Address] = ReverseName(address.Address, destination.IPv6);
            address.Name = names[address.Address];
        }
        SavedHop hop;
        hop.Number = std::to_string(probedHop.Ttl);
        // A silent hop as the window shows it: the address nobody has.
        hop.Address = statistics.Addresses.empty() ? (destination.IPv6 ? "::" : "0.0.0.0")
                                                   : statistics.Addresses.front().Address;
        hop.Name = statistics.Addresses.empty() ? "" : statistics.Addresses.front().Name;
        if (statistics.Received > 0)
            hop.RoundTrip = std::to_string(static_cast<long>(statistics.Mean + 0.5)) + " ms";
        hop.Statistics = std::move(statistics);
        route.Hops.push_back(std::move(hop));
    }
    return route;
}

// The hops' positions and details through the window's geolocation sequence.
void Locate(SavedRoute& route, TTracemap& form, const NetGeoService& netGeo) {
    if (netGeo.Host().empty() || !netGeo.Problem().empty())
        throw Failure{ReportNoPositions, netGeo.Problem()};
    form.LocateRoute(route);
    // The browser gives up on a request after 30 s; every row is asked once.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::seconds(35) * static_cast<int>(route.Hops.size() + 1);
    while (!form.RouteLocated()) {
        if (std::chrono::steady_clock::now() > end)
            throw Failure{ReportNoPositions, "Der NetGeo-Dienst " + netGeo.Host() +
                                                 " hat die Route nicht rechtzeitig geortet."};
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    const SavedRoute located = form.ShownRoute();
    int unanswered = 0;
    for (std::size_t i = 0; i < route.Hops.size() && i < located.Hops.size(); ++i) {
        SavedHop& hop = route.Hops[i];
        hop.Latitude = located.Hops[i].Latitude;
        hop.Longitude = located.Hops[i].Longitude;
        hop.Details = located.Hops[i].Details;
        if (hop.Details.Status.empty())
            ++unanswered;
    }
    if (unanswered > 0)
        throw Failure{ReportNoPositions,
                      "Der NetGeo-Dienst " + netGeo.Host() + " hat für " +
                          std::to_string(unanswered) + " von " + std::to_string(route.Hops.size()) +
                          " Hops nicht geantwortet; die Route bleibt ungeortet."};
}

// The map panel as the window shows it, written to a temporary file beside the target and
// then put in its place.
void WritePicture(TTracemap& form, const ReportRequest& request) {
    if (request.Fit)
        form.PAINTDblClick(nullptr);
    QApplication::processEvents();
    const QImage picture = form.WPANEL->Widget()->grab().toImage();
    QSaveFile file(QString::fromStdString(request.Png));
    if (picture.isNull() || !file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") ||
        !file.commit())
        throw Failure{ReportNotWritten, "Das Bild lässt sich nicht in „" + request.Png +
                                            "“ schreiben: " + file.errorString().toStdString() +
                                            "."};
}

std::string Formatted(const SavedRoute& route, const ReportRequest& request) {
    switch (request.Output) {
    case ReportRequest::Json:
        return RouteToJson(route);
    case ReportRequest::Csv:
        return RouteToCsv(route);
    case ReportRequest::Text:
        break;
    }
    return report::ReportToText(route, request.Wide);
}

// The toolkit's own notes (a missing runtime folder, ...) are no part of a report; its
// fatal messages still end the program.
void QuietToolkit(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Tracemap: %s\n", message.toLocal8Bit().constData());
        std::abort();
    }
}

} // namespace

int RunReport(const ReportRequest& request, int argc, char** argv) {
    try {
        SavedRoute route;
        if (IsRouteFile(request.Target)) {
            std::string message;
            if (!ReadRouteFile(request.Target, route, message))
                throw Failure{ReportNoRoute, message};
        } else {
            route = TraceRoute(request);
        }

        // The window's drawing and geolocation on the offscreen platform: no display needed.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (request.Scale != 1)
            setenv("QT_SCALE_FACTOR", std::to_string(request.Scale).c_str(), 1);
        else
            unsetenv("QT_SCALE_FACTOR");
        qInstallMessageHandler(QuietToolkit);
        TApplication application(argc, argv);
        Application->SetTitle(ProgramTitle);
        std::ostringstream problems;
        NetGeoService netGeo(problems);
        TTracemap* form = nullptr;
        Application->CreateForm(form);
        form->NetGeoHost = netGeo.Host();
        form->NetGeo = &netGeo;
        // Shown only for the picture: the geolocation sequence needs no shown window.
        if (!request.Png.empty())
            form->Show();
        QApplication::processEvents();
        if (!route.Hops.empty())
            Locate(route, *form, netGeo);
        if (!request.Png.empty())
            WritePicture(*form, request);
        const std::string text = Formatted(route, request);
        delete form;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0)
            return ReportNotWritten;
        return ReportDone;
    } catch (const Failure& failure) {
        std::cerr << "Tracemap: " << failure.Message << "\n";
        return failure.Status;
    } catch (const Exception& e) {
        std::cerr << "Tracemap: " << e.Message() << "\n";
        return ReportNoPositions;
    }
}
