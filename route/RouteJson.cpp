/*
 * Converts a saved route to and from indented JSON using Qt's JSON classes. Writing walks the
 * member-pointer tables for hop and detail fields and adds drawn, statistics and report only when
 * the route holds them. Reading checks each field as it goes and throws a Problem with a German
 * message at the first fault. Only RouteFromJson catches it, so a route is assigned only after the
 * whole document has passed. Route-level checks pass hop 0, and hop checks pass the hop's
 * one-based position.
 */
#include "route/RouteJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace {

// Written as the root's format value and required verbatim on reading. A file without it, or with
// another value, is refused before its version is looked at.
constexpr const char* FormatName = "tracemap-route";

// The explicit size converts the whole string, including any embedded zero bytes, instead of
// stopping at the first one.
QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string S(const QString& text) {
    return text.toUtf8().toStdString();
}

// The hop's fields in file order with the member that holds each.
struct HopField {
    const char* Key;
    std::string SavedHop::*Cell;
};
// Both the reader and the writer loop over this table, so a key added here is written and required
// alike. Every hop field in it is mandatory on reading.
constexpr HopField HopCells[] = {
    {"hop", &SavedHop::Number},        {"address", &SavedHop::Address},
    {"name", &SavedHop::Name},         {"rtt", &SavedHop::RoundTrip},
    {"latitude", &SavedHop::Latitude}, {"longitude", &SavedHop::Longitude},
};
struct DetailField {
    const char* Key;
    std::string HopDetails::*Value;
};
// Detail keys are always written, even when empty, but they are optional on reading. A missing key
// leaves the detail empty, so files with fewer keys still load.
constexpr DetailField DetailFields[] = {
    {"city", &HopDetails::City},
    {"state", &HopDetails::State},
    {"country", &HopDetails::Country},
    {"asNumber", &HopDetails::AsNumber},
    {"asName", &HopDetails::AsName},
    {"granularity", &HopDetails::Granularity},
    {"lookupType", &HopDetails::LookupType},
    {"status", &HopDetails::Status},
    {"addressType", &HopDetails::AddressType},
    {"databaseCity", &HopDetails::DatabaseCity},
    {"databaseState", &HopDetails::DatabaseState},
    {"databaseCountry", &HopDetails::DatabaseCountry},
    {"databaseGranularity", &HopDetails::DatabaseGranularity},
    {"databaseLatitude", &HopDetails::DatabaseLatitude},
    {"databaseLongitude", &HopDetails::DatabaseLongitude},
    {"drawnFrom", &HopDetails::DrawnFrom},
    {"verdict", &HopDetails::Verdict},
    {"origin", &HopDetails::Origin},
};

// A failed check: the German text of what is wrong.
struct Problem {
    std::string Text;
};

std::string Quoted(const std::string& text) {
    return "„" + text + "“";
}

// Hop 0 stands for a route-level field and leaves the hop number out. For hop 3 and key rtt the
// text reads: das Feld „rtt“ von Hop 3.
std::string FieldName(const std::string& key, int hop) {
    return hop > 0 ? "das Feld " + Quoted(key) + " von Hop " + std::to_string(hop)
                   : "das Feld " + Quoted(key);
}

bool HasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Flags C0 controls below 0x20, DEL and the C1 range up to 0x9f. The test runs on UTF-16
        // units, and surrogate halves lie above this range, so characters outside the basic plane
        // pass.
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return true;
    }
    return false;
}

// A text field: present, a string, not too long, free of control characters.
std::string Text(const QJsonObject& object, const char* key, int hop, bool required = true) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        if (required)
            throw Problem{FieldName(key, hop) + " fehlt"};
        // An absent optional field yields an empty string, which the caller cannot tell apart from
        // an explicit empty text.
        return {};
    }
    if (!value.isString())
        throw Problem{FieldName(key, hop) + " ist kein Text"};
    const QString text = value.toString();
    // The length limit is counted in UTF-8 bytes, not characters, so a text of umlauts reaches it
    // at half as many letters as plain ASCII.
    const std::string bytes = S(text);
    if (bytes.size() > MaxSavedTextBytes)
        throw Problem{FieldName(key, hop) + " ist zu lang (" + std::to_string(bytes.size()) +
                      " Bytes, höchstens " + std::to_string(MaxSavedTextBytes) + ")"};
    if (HasControlCharacter(text))
        throw Problem{FieldName(key, hop) + " enthält Steuerzeichen"};
    return bytes;
}

// A coordinate as the table holds it: empty (not known) or a decimal number with a point or
// a comma within the limit ("0,0" is the table's text for "no position").
void CheckCoordinate(const std::string& text, double limit, const char* key, int hop) {
    if (text.empty())
        return;
    // Allows an optional sign, one to three integer digits and up to twelve decimals. Exponents,
    // spaces and thousands separators fail the pattern before any conversion.
    static const QRegularExpression number(QStringLiteral("^[+-]?\\d{1,3}([.,]\\d{1,12})?$"));
    QString normal = Q(text);
    bool ok = number.match(normal).hasMatch();
    double value = 0;
    if (ok)
        value = normal.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > limit)
        throw Problem{FieldName(key, hop) + " ist keine gültige Koordinate (" + Quoted(text) + ")"};
}

// A measured number: present, finite, not negative, at most the limit.
double Number(const QJsonObject& object, const char* key, int hop, double limit) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        throw Problem{FieldName(key, hop) + " fehlt"};
    // A JSON number is required. A numeric string such as "12" fails isDouble and is rejected, as
    // is any negative value or one above the limit.
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() < 0 ||
        value.toDouble() > limit)
        throw Problem{FieldName(key, hop) + " ist keine gültige Zahl"};
    return value.toDouble();
}

int Count(const QJsonObject& object, const char* key, int hop) {
    // The 1e9 cap keeps the value inside int's range before the cast, and Number has already
    // rejected negatives. For example, 3.0 passes, while 3.5 fails the floor test.
    const double value = Number(object, key, hop, 1e9);
    if (value != std::floor(value))
        throw Problem{FieldName(key, hop) + " ist keine ganze Zahl"};
    return int(value);
}

// The longest round trip that a report keeps, in milliseconds (its probes wait 10 s at most).
constexpr double MaxRoundTripMs = 60000;
// An addresses array longer than this is refused before any of its entries is read.
constexpr qsizetype MaxHopAddresses = 64;

struct TimeField {
    const char* Key;
    double HopStatistics::*Value;
};
// ReadStatistics and StatisticsToJson both use this table, so the six millisecond values carry the
// same keys in both directions.
constexpr TimeField TimeFields[] = {
    {"last", &HopStatistics::Last},     {"mean", &HopStatistics::Mean},
    {"best", &HopStatistics::Best},     {"worst", &HopStatistics::Worst},
    {"stdDev", &HopStatistics::StdDev}, {"jitter", &HopStatistics::Jitter},
};

HopStatistics ReadStatistics(const QJsonValue& value, int hop) {
    if (!value.isObject())
        throw Problem{FieldName("statistics", hop) + " ist kein Objekt"};
    const QJsonObject object = value.toObject();
    HopStatistics statistics;
    // Both counts go through Count, so each is a whole number from 0 to 1e9. A hop with received
    // above sent, such as 5 replies to 4 probes, is refused.
    statistics.Sent = Count(object, "sent", hop);
    statistics.Received = Count(object, "received", hop);
    if (statistics.Received > statistics.Sent)
        throw Problem{"Hop " + std::to_string(hop) + " hat mehr Antworten als Proben"};
    for (const TimeField& field : TimeFields)
        statistics.*field.Value = Number(object, field.Key, hop, MaxRoundTripMs);
    const QJsonValue addresses = object.value(QLatin1String("addresses"));
    // The array is required even when it is empty. A missing key reads as undefined and fails
    // isArray.
    if (!addresses.isArray() || addresses.toArray().size() > MaxHopAddresses)
        throw Problem{FieldName("addresses", hop) + " ist keine Liste von höchstens " +
                      std::to_string(MaxHopAddresses) + " Adressen"};
    for (const QJsonValue& entry : addresses.toArray()) {
        if (!entry.isObject())
            throw Problem{FieldName("addresses", hop) + " enthält etwas anderes als Objekte"};
        const QJsonObject address = entry.toObject();
        // Each address entry needs an address text and a received count. Its name may be absent
        // and then reads as empty.
        statistics.Addresses.push_back({Text(address, "address", hop),
                                        Text(address, "name", hop, false),
                                        Count(address, "received", hop)});
    }
    return statistics;
}

QJsonObject StatisticsToJson(const HopStatistics& statistics) {
    QJsonObject object;
    object.insert(QStringLiteral("sent"), statistics.Sent);
    object.insert(QStringLiteral("received"), statistics.Received);
    // Loss is written rounded to one decimal, so 33.333 becomes 33.3, but ReadStatistics never
    // reads this key back.
    object.insert(QStringLiteral("loss"), std::round(statistics.LossPercent() * 10) / 10);
    for (const TimeField& field : TimeFields)
        object.insert(QLatin1String(field.Key), std::round(statistics.*field.Value * 1000) / 1000);
    QJsonArray addresses;
    for (const HopAddress& address : statistics.Addresses)
        addresses.append(QJsonObject{{QStringLiteral("address"), Q(address.Address)},
                                     {QStringLiteral("name"), Q(address.Name)},
                                     {QStringLiteral("received"), address.Received}});
    object.insert(QStringLiteral("addresses"), addresses);
    return object;
}

ReportSettings ReadReportSettings(const QJsonValue& value) {
    if (!value.isObject())
        throw Problem{"das Feld „report“ ist kein Objekt"};
    const QJsonObject object = value.toObject();
    ReportSettings settings;
    // These are route-level settings, so hop 0 keeps the hop number out of messages. The interval
    // may be fractional up to 3600, while the three counts must be whole numbers.
    settings.Rounds = Count(object, "rounds", 0);
    settings.Interval = Number(object, "interval", 0, 3600);
    settings.MaxTtl = Count(object, "maxTtl", 0);
    settings.MaxSilent = Count(object, "maxSilent", 0);
    settings.End = Text(object, "end", 0);
    return settings;
}

SavedHop ReadHop(const QJsonValue& value, int hop) {
    if (!value.isObject())
        throw Problem{"Hop " + std::to_string(hop) + " ist kein Objekt"};
    const QJsonObject object = value.toObject();
    SavedHop saved;
    // All six table fields are required. The coordinate checks run only after every field has been
    // read, so a missing field is reported ahead of a bad coordinate.
    for (const HopField& field : HopCells)
        saved.*field.Cell = Text(object, field.Key, hop);
    CheckCoordinate(saved.Latitude, 90, "latitude", hop);
    CheckCoordinate(saved.Longitude, 180, "longitude", hop);
    for (const DetailField& field : DetailFields)
        saved.Details.*field.Value = Text(object, field.Key, hop, false);
    CheckCoordinate(saved.Details.DatabaseLatitude, 90, "databaseLatitude", hop);
    CheckCoordinate(saved.Details.DatabaseLongitude, 180, "databaseLongitude", hop);
    // Whether the map drew the hop: absent in routes saved before the check.
    const QJsonValue drawn = object.value(QLatin1String("drawn"));
    if (!drawn.isUndefined()) {
        if (!drawn.isBool())
            throw Problem{FieldName("drawn", hop) + " ist weder true noch false"};
        // Stored as the text "true" or "false". An absent key leaves Drawn as the freshly built
        // hop has it.
        saved.Details.Drawn = drawn.toBool() ? "true" : "false";
    }
    const std::string& from = saved.Details.DrawnFrom;
    // An empty drawnFrom is accepted because the detail is optional. Any other value must be one
    // of the two words.
    if (!from.empty() && from != "hostname" && from != "database")
        throw Problem{FieldName("drawnFrom", hop) + " ist weder „hostname“ noch „database“"};
    if (const QJsonValue statistics = object.value(QLatin1String("statistics"));
        !statistics.isUndefined())
        saved.Statistics = ReadStatistics(statistics, hop);
    return saved;
}

SavedRoute ReadRoute(const std::string& bytes) {
    // The cap is enforced here as well, so RouteFromJson refuses oversized bytes on its own,
    // whoever read them.
    if (bytes.size() > MaxRouteFileBytes)
        throw Problem{"die Datei ist größer als 1 MiB"};
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(bytes.data(), qsizetype(bytes.size())), &error);
    // The offset is the position in the input where Qt's parser stopped, and it is passed on so
    // the fault can be found.
    if (document.isNull())
        throw Problem{"die Datei ist kein gültiges JSON (Fehler bei Zeichen " +
                      std::to_string(error.offset) + ")"};
    if (!document.isObject())
        throw Problem{"die Datei ist keine gespeicherte Route"};
    const QJsonObject root = document.object();
    // A missing format key converts to an empty string, so absence and a wrong value produce the
    // same message.
    if (root.value(QLatin1String("format")).toString() != QLatin1String(FormatName))
        throw Problem{"die Datei ist keine gespeicherte Route (das Feld „format“ fehlt oder "
                      "lautet nicht „tracemap-route“)"};
    const QJsonValue version = root.value(QLatin1String("version"));
    if (!version.isDouble())
        throw Problem{version.isUndefined() ? "das Feld „version“ fehlt"
                                            : "das Feld „version“ ist keine Zahl"};
    // Compared as a double, so an integer-valued JSON number matches however it is written. Any
    // other number is refused here, while a string was already refused above.
    if (version.toDouble() != RouteFormatVersion)
        throw Problem{"die Version " + S(QString::number(version.toDouble())) +
                      " des Formats wird nicht unterstützt (nur Version " +
                      std::to_string(RouteFormatVersion) + ")"};

    SavedRoute route;
    route.Host = Text(root, "host", 0);
    route.Time = Text(root, "time", 0);
    // An empty string is not a valid ISO date-time, so this required field can never be blank.
    if (!QDateTime::fromString(Q(route.Time), Qt::ISODate).isValid())
        throw Problem{"das Feld „time“ ist keine Zeitangabe nach ISO 8601 (" + Quoted(route.Time) +
                      ")"};
    const QJsonValue destination = root.value(QLatin1String("destination"));
    if (destination.isUndefined())
        throw Problem{"das Feld „destination“ fehlt"};
    if (!destination.isObject())
        throw Problem{"das Feld „destination“ ist kein Objekt"};
    route.DestinationAddress = Text(destination.toObject(), "address", 0);
    route.DestinationName = Text(destination.toObject(), "name", 0);

    const QJsonValue hops = root.value(QLatin1String("hops"));
    if (hops.isUndefined())
        throw Problem{"das Feld „hops“ fehlt"};
    if (!hops.isArray())
        throw Problem{"das Feld „hops“ ist keine Liste"};
    const QJsonArray list = hops.toArray();
    // A route needs at least one hop and at most MaxSavedHops, and the count is checked before any
    // hop is parsed.
    if (list.isEmpty())
        throw Problem{"die Route hat keinen Hop"};
    if (std::size_t(list.size()) > MaxSavedHops)
        throw Problem{"die Route hat zu viele Hops (" + std::to_string(list.size()) +
                      ", höchstens " + std::to_string(MaxSavedHops) + ")"};
    for (qsizetype i = 0; i < list.size(); ++i)
        route.Hops.push_back(ReadHop(list.at(i), int(i) + 1));
    // The report is optional. When it is absent, Report stays unset and RouteToJson then omits it.
    if (const QJsonValue report = root.value(QLatin1String("report")); !report.isUndefined())
        route.Report = ReadReportSettings(report);
    return route;
}

} // namespace

std::string RouteToJson(const SavedRoute& route) {
    QJsonArray hops;
    for (const SavedHop& hop : route.Hops) {
        QJsonObject object;
        for (const HopField& field : HopCells)
            object.insert(QLatin1String(field.Key), Q(hop.*field.Cell));
        for (const DetailField& field : DetailFields)
            object.insert(QLatin1String(field.Key), Q(hop.Details.*field.Value));
        // The drawn key is written only when the value is known. Any text other than "true" is
        // written as false.
        if (!hop.Details.Drawn.empty())
            object.insert(QStringLiteral("drawn"), hop.Details.Drawn == "true");
        if (hop.Statistics)
            object.insert(QStringLiteral("statistics"), StatisticsToJson(*hop.Statistics));
        hops.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), QLatin1String(FormatName));
    root.insert(QStringLiteral("version"), RouteFormatVersion);
    root.insert(QStringLiteral("host"), Q(route.Host));
    root.insert(QStringLiteral("destination"),
                QJsonObject{{QStringLiteral("address"), Q(route.DestinationAddress)},
                            {QStringLiteral("name"), Q(route.DestinationName)}});
    root.insert(QStringLiteral("time"), Q(route.Time));
    root.insert(QStringLiteral("hops"), hops);
    // Writes the same five keys that ReadReportSettings requires.
    if (route.Report)
        root.insert(QStringLiteral("report"),
                    QJsonObject{{QStringLiteral("rounds"), route.Report->Rounds},
                                {QStringLiteral("interval"), route.Report->Interval},
                                {QStringLiteral("maxTtl"), route.Report->MaxTtl},
                                {QStringLiteral("maxSilent"), route.Report->MaxSilent},
                                {QStringLiteral("end"), Q(route.Report->End)}});
    // QJsonObject keeps its keys sorted, so the output order does not follow the order of these
    // insert calls.
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

bool RouteFromJson(const std::string& bytes, SavedRoute& route, std::string& problem) {
    try {
        // The route is assigned only after ReadRoute returns. On any Problem the caller's route
        // keeps its previous contents, and only problem changes.
        route = ReadRoute(bytes);
        return true;
    } catch (const Problem& failed) {
        problem = failed.Text;
        return false;
    }
}
