#include "route/RouteText.h"

#include <initializer_list>
#include <string_view>

namespace {

// The hop table's six columns.
const std::vector<std::string> TableHeader = {"#",   "IP-Adresse", "Hostname",
                                              "RTT", "Breiten",    "Längen"};

std::vector<std::string> TableCells(const SavedHop& hop) {
    return {hop.Number, hop.Address, hop.Name, hop.RoundTrip, hop.Latitude, hop.Longitude};
}

// An optional sign, digits, and at most one decimal point or comma with digits after it.
bool IsPlainNumber(const std::string& text) {
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > start;
    };
    if (!digits())
        return false;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        ++i;
        if (!digits())
            return false;
    }
    return i == text.size();
}

std::string CsvRecordField(const std::string& text) {
    return CsvField(SpreadsheetText(text));
}

std::string TsvField(const std::string& cell) {
    std::string text = SpreadsheetText(cell);
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return text;
}

template <class Field>
std::string Line(const std::vector<std::string>& fields, char separator, const char* end,
                 Field field) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += separator;
        line += field(fields[i]);
    }
    return line + end;
}

} // namespace

std::string SpreadsheetText(const std::string& text) {
    if (text.empty() || std::string_view("=+-@\t\r").find(text[0]) == std::string_view::npos ||
        IsPlainNumber(text))
        return text;
    return "'" + text;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string RouteToCsv(const SavedRoute& route) {
    std::vector<std::string> header = {"Host", "Zieladresse", "Zielname", "Zeit (UTC)"};
    header.insert(header.end(), TableHeader.begin(), TableHeader.end());
    for (const char* detail : {"Stadt", "Region", "Land", "AS-Nummer", "AS-Name", "Genauigkeit",
                               "Quelle", "Status", "Gezeichnet", "Begründung"})
        header.push_back(detail);
    std::string text = Line(header, ',', "\r\n", CsvField);
    for (const SavedHop& hop : route.Hops) {
        std::vector<std::string> fields = {route.Host, route.DestinationAddress,
                                           route.DestinationName, route.Time};
        for (std::string& cell : TableCells(hop))
            fields.push_back(std::move(cell));
        const HopDetails& d = hop.Details;
        for (const std::string* detail : {&d.City, &d.State, &d.Country, &d.AsNumber, &d.AsName,
                                          &d.Granularity, &d.LookupType, &d.Status})
            fields.push_back(*detail);
        fields.push_back(d.Drawn == "true" ? "ja" : d.Drawn == "false" ? "nein" : "");
        fields.push_back(d.Verdict);
        text += Line(fields, ',', "\r\n", CsvRecordField);
    }
    return text;
}

std::string RouteToTsv(const SavedRoute& route) {
    std::vector<std::string> header = TableHeader;
    header.insert(header.end(), {"Ort", "Netz"});
    std::string text = Line(header, '\t', "\n", TsvField);
    for (const SavedHop& hop : route.Hops) {
        std::vector<std::string> fields = TableCells(hop);
        fields.insert(fields.end(), {PlaceText(hop.Details), NetworkText(hop.Details)});
        text += Line(fields, '\t', "\n", TsvField);
    }
    return text;
}
