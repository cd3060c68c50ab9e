/*
 * Lays a saved route out as a plain-text table. ReportToText first measures every column, in
 * screen columns, over all hops and their extra addresses. Without wide, it then shrinks place and
 * network so a line fits TableWidth. It writes the title with EndText's reason, the heading, one
 * padded line per hop and the extra address lines. Width, Cut, Left and Right count only UTF-8
 * lead bytes, so "Köln" (5 bytes) takes 4 columns.
 */
#include "report/ReportText.h"

#include <algorithm>
#include <cstdio>

namespace report {

namespace {

// Columns on the screen: a character each (UTF-8 continuation bytes take none).
std::size_t Width(const std::string& text) {
    std::size_t width = 0;
    for (const char c : text)
        width += (static_cast<unsigned char>(c) & 0xc0) == 0x80 ? 0 : 1;
    return width;
}

// At most width columns, cut with "…".
std::string Cut(const std::string& text, std::size_t width) {
    if (Width(text) <= width)
        return text;
    std::string cut;
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xc0) != 0x80;
        // Keeps characters while at most width - 1 have started, leaving one column for "…". The
        // continuation bytes of a kept character still pass. With width 8, "Frankfurt am Main"
        // becomes "Frankfu…". Callers here only cut to 8 or more columns.
        if (starts && ++used > width - 1)
            break;
        cut += text[i];
    }
    return cut + "…";
}

std::string Left(const std::string& text, std::size_t width) {
    return text + std::string(width > Width(text) ? width - Width(text) : 0, ' ');
}

std::string Right(const std::string& text, std::size_t width) {
    return std::string(width > Width(text) ? width - Width(text) : 0, ' ') + text;
}

// "12,3": one decimal with a comma.
std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string result = text;
    std::replace(result.begin(), result.end(), '.', ',');
    return result;
}

std::string Or(const std::string& text, const char* otherwise) {
    return text.empty() ? otherwise : text;
}

// The place as the table shows it: city and country.
std::string Place(const HopDetails& details) {
    // Only city and country, not the state that PlaceText adds; empty when both are unknown.
    if (details.City.empty())
        return details.Country;
    return details.Country.empty() ? details.City : details.City + ", " + details.Country;
}

constexpr std::size_t TimeWidth = 6;
const char* const TimeHeadings[] = {"Letzte", "Mittel", "Beste", "Schl.", "StdAbw", "Jitter"};

} // namespace

// Empty without a report; an End value not listed here is shown as it stands. "unreachable" names
// the hop by the count of hops.
std::string EndText(const SavedRoute& route) {
    if (!route.Report)
        return {};
    const std::string& end = route.Report->End;
    if (end == "destination")
        return "Ziel erreicht";
    if (end == "unreachable")
        return "Ziel nicht erreichbar (Hop " + std::to_string(route.Hops.size()) + ")";
    if (end == "max-silent")
        return "nach " + std::to_string(route.Report->MaxSilent) + " stummen Hops in Folge beendet";
    if (end == "max-ttl")
        return "höchste TTL (" + std::to_string(route.Report->MaxTtl) + ") erreicht";
    return end;
}

std::string ReportToText(const SavedRoute& route, bool wide) {
    std::string text = "Route zu " + route.Host;
    if (!route.DestinationAddress.empty())
        text += " (" + route.DestinationAddress + ")";
    if (route.Report)
        text += ", " + std::to_string(route.Report->Rounds) +
                (route.Report->Rounds == 1 ? " Runde" : " Runden") + ", " + EndText(route);
    text += "; Zeiten in ms\n";

    // Each width starts at its heading's width (1 for "#"); the headings are ASCII, so their byte
    // sizes equal their columns.
    std::size_t number = 1;
    std::size_t address = std::string("IP-Adresse").size();
    std::size_t name = std::string("Hostname").size();
    std::size_t place = std::string("Ort").size();
    std::size_t network = std::string("Netz").size();
    for (const SavedHop& hop : route.Hops) {
        number = std::max(number, Width(hop.Number));
        address = std::max(address, Width(hop.Address));
        name = std::max(name, Width(hop.Name));
        place = std::max(place, Width(Place(hop.Details)));
        network = std::max(network, Width(NetworkText(hop.Details)));
        if (hop.Statistics)
            for (const HopAddress& other : hop.Statistics->Addresses) {
                address = std::max(address, Width(other.Address));
                name = std::max(name, Width(other.Name));
            }
    }
    // number, address, loss, sent, the six times, each with a blank before the next
    const std::size_t fixed =
        number + 1 + address + 1 + (wide ? name + 1 : 0) + 6 + 1 + 4 + 1 + 6 * (TimeWidth + 1);
    if (!wide) {
        // The extra 1 is the blank between place and network. With 73 fixed: left = 46 and
        // placeShare = 23, so a place of 30 is cut to 23 and network to at most 23. A place of
        // only 10 leaves network up to 36. Each keeps at least 8.
        const std::size_t left = TableWidth > fixed + 1 ? TableWidth - fixed - 1 : 0;
        const std::size_t placeShare = std::max<std::size_t>(left / 2, 8);
        place = std::min(place, placeShare);
        network = std::min(network, std::max<std::size_t>(left - std::min(left, place), 8));
    }

    std::string heading = Right("#", number) + " " + Left("IP-Adresse", address) + " ";
    if (wide)
        heading += Left("Hostname", name) + " ";
    heading += Right("Verl.%", 6) + " " + Right("Ges.", 4);
    for (const char* time : TimeHeadings)
        heading += " " + Right(time, TimeWidth);
    heading += " " + Left("Ort", place) + " Netz";
    text += heading + "\n";

    for (const SavedHop& hop : route.Hops) {
        std::string line = Right(hop.Number, number) + " " + Left(hop.Address, address) + " ";
        if (wide)
            line += Left(hop.Name, name) + " ";
        // A route read from a file that the window saved has no statistics.
        const HopStatistics statistics = hop.Statistics.value_or(HopStatistics{});
        line += Right(hop.Statistics ? Decimal(statistics.LossPercent()) + "%" : "-", 6) + " " +
                Right(hop.Statistics ? std::to_string(statistics.Sent) : "-", 4);
        const double times[] = {statistics.Last,  statistics.Mean,   statistics.Best,
                                statistics.Worst, statistics.StdDev, statistics.Jitter};
        for (const double time : times)
            line += " " + Right(statistics.Received > 0 ? Decimal(time) : "-", TimeWidth);
        const std::string where = Or(Place(hop.Details), "-");
        const std::string net = Or(NetworkText(hop.Details), "-");
        // Wide leaves both texts whole, padding the place to the widest; otherwise both are cut to
        // their shares. Network comes last and is not padded.
        line += " " + Left(wide ? where : Cut(where, place), place) + " " +
                (wide ? net : Cut(net, network));
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\n";
        if (!hop.Statistics)
            continue;
        // The other addresses that answered for this hop.
        for (std::size_t i = 1; i < statistics.Addresses.size(); ++i) {
            const HopAddress& other = statistics.Addresses[i];
            // Extra lines start under the address column, past the number and its blank, and end
            // like "(auch, 3 von 10)": this address's answers out of the hop's sent probes.
            std::string also = std::string(number, ' ') + " " + other.Address;
            if (wide && !other.Name.empty())
                also += " " + other.Name;
            also += " (auch, " + std::to_string(other.Received) + " von " +
                    std::to_string(statistics.Sent) + ")";
            text += also + "\n";
        }
    }
    return text;
}

} // namespace report
