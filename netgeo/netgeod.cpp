// netgeod: the NetGeo-compatible geolocation service as a program of its own.

#include "netgeo/CommandLine.h"
#include "netgeo/Files.h"
#include "netgeo/Service.h"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    netgeo::CommandLine line;
    try {
        line = netgeo::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const netgeo::UsageError& error) {
        std::cerr << "netgeod: " << error.what() << '\n';
        return 2;
    }
    if (line.help) {
        std::cout << netgeo::usageText();
        return 0;
    }
    if (line.version) {
        std::cout << "netgeod " << TRACEMAP_VERSION << '\n';
        return 0;
    }

    netgeo::raiseOpenFileLimit();

    // Block the stop and reload signals before any thread starts, so that all inherit the
    // mask and only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        netgeo::Service service(line.options);
        const std::string& address = line.options.address;
        const bool ipv6 = address.find(':') != std::string::npos;
        std::cerr << "netgeod: listening on " << (ipv6 ? "[" + address + "]" : address) << ':'
                  << service.port() << '\n';
        int received = 0;
        while (sigwait(&signals, &received) == 0 && received == SIGHUP)
            service.reload();
        // Said once the port is closed and every reply says "Connection: close".
        if (!service.drain([] { std::cerr << "netgeod: draining\n"; }))
            std::cerr << "netgeod: drain time over, closing the connections left\n";
        service.stop();
        std::cerr << "netgeod: stopped\n";
        // The process ends the ordinary way, static destructors and all, although name
        // look-ups may still block in the resolver on threads that nobody waits for (the
        // call cannot be interrupted). That is sound because their remaining work is
        // inert: after stop() such a thread takes the look-ups' own lock, finds them
        // stopped and lets go of the state it shares in owning, and nothing of it reads a
        // static object (HostnameLookup::stop). Ending with quick_exit instead would skip
        // what a sanitizer checks at exit and gain nothing.
    } catch (const netgeo::ListenError& error) {
        std::cerr << "netgeod: " << error.what() << '\n';
        return 1;
    } catch (const netgeo::ServiceError& error) {
        std::cerr << "netgeod: " << error.what() << '\n';
        return 2;
    }
    return 0;
}
