/*
 * Renders a saved route as a CSV file or as a tab-separated table, and reads the CSV form back.
 * Every written data cell first passes SpreadsheetText, which prefixes an apostrophe to text a
 * spreadsheet could treat as a formula, and UnguardedText strips it again on reading. The CSV
 * header is the base columns, then the two verdict columns, then the report columns when the route
 * carries report settings. RouteFromCsv requires the base header, detects the verdict columns and
 * reads nothing beyond them. Each CSV row repeats the route's host, destination and time beside
 * one hop.
 */
#include "route/RouteText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace {

// The hop table's six columns.
const std::vector<std::string> TableHeader = {"#",   "IP-Adresse", "Hostname",
                                              "RTT", "Breiten",    "Längen"};

// Keeps the same order as TableHeader, and both RouteToCsv and RouteToTsv rely on the two staying
// in step.
std::vector<std::string> TableCells(const SavedHop& hop) {
    return {hop.Number, hop.Address, hop.Name, hop.RoundTrip, hop.Latitude, hop.Longitude};
}

// An optional sign, digits, and at most one decimal point or comma with digits after it.
bool IsPlainNumber(const std::string& text) {
    // The text must not be empty, since text[0] is read unchecked. SpreadsheetText calls this only
    // after its own empty test.
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > start;
    };
    // "-12" and "+3,5" pass. "-" and "1." fail, because a sign or a separator must be followed by
    // digits. "1.2.3" fails at the final length test.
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
    // Guarding comes before quoting, so the apostrophe ends up inside the quotes: =a,b becomes
    // "'=a,b".
    return CsvField(SpreadsheetText(text));
}

std::string TsvField(const std::string& cell) {
    // TSV has no quoting, so tabs and line breaks inside a cell would split it. They become spaces
    // after guarding, so a cell that starts with a tab still gets its apostrophe.
    std::string text = SpreadsheetText(cell);
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return text;
}

template <class Field>
std::string Line(const std::vector<std::string>& fields, char separator, const char* end,
                 Field field) {
    // Joins the fields with the separator through the given cell function and appends the line
    // end, so the header and every row are built the same way.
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
    // Leaves unchanged empty text, text that starts with none of =, +, -, @, tab or CR, and plain
    // numbers. For example, "-5,2" stays as it is, while "-x" and "=SUM(A1)" get a leading
    // apostrophe.
    if (text.empty() || std::string_view("=+-@\t\r").find(text[0]) == std::string_view::npos ||
        IsPlainNumber(text))
        return text;
    return "'" + text;
}

std::string CsvField(const std::string& text) {
    // Quotes only when the text holds a comma, a quote, CR or LF. Inside the quotes each quote is
    // doubled, so a"b,c becomes "a""b,c".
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

namespace {

// The columns of every saved CSV route: the route, the table, the hop's details.
std::vector<std::string> CsvBaseHeader() {
    // Eighteen columns: four for the route, six from the table and eight details. RouteFromCsv
    // reads the details from column 10 onward according to this layout.
    std::vector<std::string> header = {"Host", "Zieladresse", "Zielname", "Zeit (UTC)"};
    header.insert(header.end(), TableHeader.begin(), TableHeader.end());
    for (const char* detail :
         {"Stadt", "Region", "Land", "AS-Nummer", "AS-Name", "Genauigkeit", "Quelle", "Status"})
        header.push_back(detail);
    return header;
}

// Whether the map drew the hop and why; routes saved before the check lack them.
const std::array<std::string, 2> VerdictColumns = {"Gezeichnet", "Begründung"};

std::vector<std::string> CsvHeader() {
    std::vector<std::string> header = CsvBaseHeader();
    // On writing, the verdict columns always follow the base header, so each CSV written here has
    // at least twenty columns.
    header.insert(header.end(), VerdictColumns.begin(), VerdictColumns.end());
    return header;
}

// A number of a report's statistics: milliseconds with three decimals, a point.
std::string Decimal(double value, int decimals) {
    char text[32];
    // Decimal(12.3456, 3) yields "12.346", and Decimal(33.333, 1) yields "33.3".
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

const std::vector<std::string>& ReportCsvColumns() {
    // Ten columns, in the order in which ReportCsvFields returns its values. The function-local
    // static builds the list once.
    static const std::vector<std::string> columns = {
        "Gesendet", "Empfangen",       "Verlust %", "Letzte ms", "Mittel ms",
        "Beste ms", "Schlechteste ms", "StdAbw ms", "Jitter ms", "Adressen"};
    return columns;
}

std::vector<std::string> ReportCsvFields(const HopStatistics& s) {
    std::string addresses;
    for (const HopAddress& address : s.Addresses) {
        if (!addresses.empty())
            addresses += " ";
        // All addresses go into one cell, each followed by its reply count: addresses a and b
        // answered 3 and 1 times give "a (3) b (1)".
        addresses += address.Address + " (" + std::to_string(address.Received) + ")";
    }
    // When no probe was answered, the six time cells stay empty instead of showing zero, while the
    // counts and the loss are always filled.
    const bool answered = s.Received > 0;
    const auto time = [answered](double ms) { return answered ? Decimal(ms, 3) : std::string(); };
    return {std::to_string(s.Sent),
            std::to_string(s.Received),
            Decimal(s.LossPercent(), 1),
            time(s.Last),
            time(s.Mean),
            time(s.Best),
            time(s.Worst),
            time(s.StdDev),
            time(s.Jitter),
            addresses};
}

std::string RouteToCsv(const SavedRoute& route) {
    std::vector<std::string> header = CsvHeader();
    if (route.Report)
        header.insert(header.end(), ReportCsvColumns().begin(), ReportCsvColumns().end());
    // The header passes through CsvField alone, without the spreadsheet guard, while hop rows go
    // through both.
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
        // "true" and "false" map to ja and nein. Any other text, including empty, writes an empty
        // cell, which RouteFromCsv reads back as an empty Drawn.
        fields.push_back(d.Drawn == "true" ? "ja" : d.Drawn == "false" ? "nein" : "");
        fields.push_back(d.Verdict);
        if (route.Report)
            for (std::string& field : ReportCsvFields(hop.Statistics.value_or(HopStatistics{})))
                fields.push_back(std::move(field));
        text += Line(fields, ',', "\r\n", CsvRecordField);
    }
    return text;
}

std::string RouteToTsv(const SavedRoute& route) {
    // Holds only the table columns plus two columns built from the hop details. No route-level
    // fields are written.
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

namespace {

// The records of CSV text (RFC 4180: fields quoted where they hold a comma, a quote or a line
// break, quotes doubled; records end in CR LF or LF). False when a quote is left open or a
// quote stands inside an unquoted field.
bool CsvRecords(const std::string& text, std::vector<std::vector<std::string>>& records) {
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    // wasQuoted marks a field whose closing quote has been seen. After it, any character other
    // than a comma or a line end is an error, and so is a second opening quote.
    bool wasQuoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes everything, commas and line breaks included, is field text. A doubled
            // quote adds one quote, and any other quote closes the field.
            if (c != '"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else
                quoted = false;
            continue;
        }
        if (c == '"') {
            if (!field.empty() || wasQuoted)
                return false;
            quoted = wasQuoted = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r')
                ++i;
            record.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
            records.push_back(std::move(record));
            record.clear();
        } else {
            if (wasQuoted)
                return false;
            field += c;
        }
    }
    if (quoted)
        return false;
    // Text without a final line break still yields its last record, while text that ends in one
    // adds no empty record. A field made only of "" at the very end counts through wasQuoted.
    if (!field.empty() || wasQuoted || !record.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
    }
    return true;
}

// The text that SpreadsheetText was given.
std::string UnguardedText(const std::string& field) {
    // Strips the apostrophe only when it comes before a character that SpreadsheetText guards, so
    // '-x reads back as -x while 'abc stays unchanged.
    if (field.size() >= 2 && field[0] == '\'' &&
        std::string_view("=+-@\t\r").find(field[1]) != std::string_view::npos)
        return field.substr(1);
    return field;
}

} // namespace

bool RouteFromCsv(const std::string& text, SavedRoute& route, std::string& problem) {
    std::vector<std::vector<std::string>> records;
    if (!CsvRecords(text, records)) {
        problem = "die Datei ist kein gültiges CSV (ein Anführungszeichen steht falsch)";
        return false;
    }
    const std::vector<std::string> header = CsvBaseHeader();
    // Extra columns after the base header are allowed, so the header row may be wider, as it is
    // with the verdict and report columns.
    if (records.empty() || records[0].size() < header.size() ||
        !std::equal(header.begin(), header.end(), records[0].begin())) {
        problem = "die Datei ist keine als CSV gespeicherte Route (die Kopfzeile fehlt oder "
                  "lautet anders)";
        return false;
    }
    // The verdict columns count only when both names sit right after the base header, and without
    // them Drawn and Verdict stay empty. Report columns after them are counted for the width check
    // but never read into the route.
    const bool verdicts = records[0].size() >= header.size() + VerdictColumns.size() &&
                          std::equal(VerdictColumns.begin(), VerdictColumns.end(),
                                     records[0].begin() + header.size());
    if (records.size() < 2) {
        problem = "die Route hat keinen Hop";
        return false;
    }
    // records includes the header row, so the number of hops is one less than its size.
    if (records.size() - 1 > MaxSavedHops) {
        problem = "die Route hat zu viele Hops (" + std::to_string(records.size() - 1) +
                  ", höchstens " + std::to_string(MaxSavedHops) + ")";
        return false;
    }
    SavedRoute read;
    for (std::size_t r = 1; r < records.size(); ++r) {
        std::vector<std::string>& fields = records[r];
        // Every row must be exactly as wide as the header. A blank line parses as one empty field
        // and is refused here.
        if (fields.size() != records[0].size()) {
            problem = "Zeile " + std::to_string(r + 1) + " hat " + std::to_string(fields.size()) +
                      " Felder statt " + std::to_string(records[0].size());
            return false;
        }
        for (std::string& field : fields) {
            // Unguarding runs before the length and control checks, so the limits apply to the
            // text as the route stores it.
            field = UnguardedText(field);
            if (field.size() > MaxSavedTextBytes) {
                problem = "ein Feld in Zeile " + std::to_string(r + 1) + " ist zu lang";
                return false;
            }
            for (const char c : field)
                if (static_cast<unsigned char>(c) < 0x20) {
                    problem =
                        "ein Feld in Zeile " + std::to_string(r + 1) + " enthält Steuerzeichen";
                    return false;
                }
        }
        // Route-level fields come from the first data row only, and the same columns in later rows
        // are not compared.
        if (r == 1) {
            read.Host = fields[0];
            read.DestinationAddress = fields[1];
            read.DestinationName = fields[2];
            read.Time = fields[3];
        }
        // Columns 4 to 9 are the table cells in TableCells order, and the two brace-initialised
        // members start empty.
        SavedHop hop{fields[4], fields[5], fields[6], fields[7], fields[8], fields[9], {}, {}};
        HopDetails& d = hop.Details;
        std::string* details[] = {&d.City,   &d.State,       &d.Country,    &d.AsNumber,
                                  &d.AsName, &d.Granularity, &d.LookupType, &d.Status};
        // The details fill columns 10 to 17, in the same order in which RouteToCsv writes them.
        for (std::size_t i = 0; i < std::size(details); ++i)
            *details[i] = fields[10 + i];
        if (verdicts) {
            // header.size() is the base width of 18, so Gezeichnet and Begründung sit at columns
            // 18 and 19.
            const std::string& drawn = fields[header.size()];
            if (drawn != "ja" && drawn != "nein" && !drawn.empty()) {
                problem =
                    "Zeile " + std::to_string(r + 1) + ": „Gezeichnet“ ist weder „ja“ noch „nein“";
                return false;
            }
            d.Drawn = drawn == "ja" ? "true" : drawn == "nein" ? "false" : "";
            d.Verdict = fields[header.size() + 1];
        }
        read.Hops.push_back(std::move(hop));
    }
    // The caller's route is replaced only after every row has passed, so a failure leaves it
    // unchanged.
    route = std::move(read);
    return true;
}
