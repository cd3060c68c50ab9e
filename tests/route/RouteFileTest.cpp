// Route files: the JSON form read back as written, every kind of bad file refused with a
// German message naming the file, and writes that leave nothing half-written.
#include "route/RouteFile.h"
#include "route/RouteJson.h"
#include "tests/support/SavedRoutes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

SavedRoute ExampleRoute() {
    return RouteToZiel({
        {"1", "192.0.2.1", "router1.example", "3 ms", "", "", {}},
        {"2", "0.0.0.0", "", "5000 ms", "0,0", "0,0", {}},
        {"3",
         "198.51.100.1",
         "„Köln“ \\ \"quoted\", router",
         "5 ms",
         "50.94",
         "-6.96",
         {"Köln", "Nordrhein-Westfalen", "DE", "3320", "Deutsche Telekom AG", "City", "database",
          "OK", ""}},
    });
}

// Compares every HopDetails field, so a field that the writer or reader drops shows up as a
// difference.
bool operator==(const HopDetails& a, const HopDetails& b) {
    return a.City == b.City && a.State == b.State && a.Country == b.Country &&
           a.AsNumber == b.AsNumber && a.AsName == b.AsName && a.Granularity == b.Granularity &&
           a.LookupType == b.LookupType && a.Status == b.Status &&
           a.DatabaseCity == b.DatabaseCity && a.DatabaseState == b.DatabaseState &&
           a.DatabaseCountry == b.DatabaseCountry &&
           a.DatabaseGranularity == b.DatabaseGranularity &&
           a.DatabaseLatitude == b.DatabaseLatitude && a.DatabaseLongitude == b.DatabaseLongitude &&
           a.Drawn == b.Drawn && a.DrawnFrom == b.DrawnFrom && a.Verdict == b.Verdict &&
           a.Origin == b.Origin;
}

void ExpectSameRoute(const SavedRoute& a, const SavedRoute& b) {
    EXPECT_EQ(a.Host, b.Host);
    EXPECT_EQ(a.DestinationAddress, b.DestinationAddress);
    EXPECT_EQ(a.DestinationName, b.DestinationName);
    EXPECT_EQ(a.Time, b.Time);
    // ASSERT stops here before the loop could index past the shorter hop list.
    ASSERT_EQ(a.Hops.size(), b.Hops.size());
    for (std::size_t i = 0; i < a.Hops.size(); ++i) {
        const SavedHop& x = a.Hops[i];
        const SavedHop& y = b.Hops[i];
        // The six text fields are compared as one vector, so a failure prints them all side by
        // side.
        EXPECT_EQ(std::vector<std::string>(
                      {x.Number, x.Address, x.Name, x.RoundTrip, x.Latitude, x.Longitude}),
                  std::vector<std::string>(
                      {y.Number, y.Address, y.Name, y.RoundTrip, y.Latitude, y.Longitude}))
            << "hop " << i + 1;
        EXPECT_TRUE(x.Details == y.Details) << "hop " << i + 1;
    }
}

class RouteFiles : public ::testing::Test {
protected:
    // The modes below are those of the common umask, whatever the caller's is.
    RouteFiles() : umask_(::umask(022)) {}
    ~RouteFiles() override { ::umask(umask_); }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    void Write(const std::string& path, const QByteArray& bytes) const {
        QFile file(QString::fromStdString(path));
        // The ASSERT ends only this helper on failure; the content is written whole.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The names in the folder, to see that nothing is left behind.
    QStringList Entries() const {
        // Hidden entries are listed too, so a leftover dot-named temporary file shows up.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;

private:
    mode_t umask_;
};

TEST_F(RouteFiles, ARouteWrittenAsJsonReadsBackFieldForField) {
    const std::string path = Path("route.json");
    std::string message;
    // The write and the read go through the file functions; the raw JSON is inspected afterwards.
    ASSERT_TRUE(WriteRouteFile(path, ExampleRoute(), message)) << message;
    SavedRoute read;
    ASSERT_TRUE(ReadRouteFile(path, read, message)) << message;
    ExpectSameRoute(read, ExampleRoute());

    // The documented shape: format name, version, and the fields by their names.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root["format"].toString(), "tracemap-route");
    EXPECT_EQ(root["version"].toInt(), 1);
    EXPECT_EQ(root["destination"].toObject()["address"].toString(), "203.0.113.9");
    EXPECT_EQ(root["hops"].toArray()[2].toObject()["asName"].toString(), "Deutsche Telekom AG");
    EXPECT_EQ(root["hops"].toArray()[2].toObject()["latitude"].toString(), "50.94");
}

// The old file's 100,000 bytes are more than the route's JSON, so a write that kept the old length
// would leave an unreadable tail; a clean read and a folder holding only route.json show the file
// was replaced whole.
TEST_F(RouteFiles, AWriteReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    const std::string path = Path("route.json");
    Write(path, QByteArray(100000, 'x'));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string message;
    ASSERT_TRUE(WriteRouteFile(path, ExampleRoute(), message)) << message;
    EXPECT_EQ(Entries(), QStringList{"route.json"});
    SavedRoute read;
    EXPECT_TRUE(ReadRouteFile(path, read, message)) << message;
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "a replaced file keeps its mode";
}

// A saved file is never more open than a new one would be: it takes nothing from a link's
// target, and no set-ID bit from the file it replaces.
TEST_F(RouteFiles, AReplacedFileIsNeverMoreOpenThanANewOne) {
    struct Case {
        const char* what;
        mode_t before;
        bool throughLink;
        mode_t after;
    };
    // before 0 means no file exists; the expected mode keeps a narrower mode such as 0600, caps a
    // wider one at 0644, drops the set-ID bits (04755 and 02775 both become 0644) and, through a
    // link, ignores the target's mode.
    const Case cases[] = {
        {"new file", 0, false, 0644},
        {"narrow file", 0600, false, 0600},
        {"world-writable file", 0666, false, 0644},
        {"set-user-ID program", 04755, false, 0644},
        {"set-group-ID file", 02775, false, 0644},
        {"link to a world-writable file", 0666, true, 0644},
        {"link to a narrow file", 0600, true, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("route.json");
        const std::string target = Path("target.json");
        ::unlink(path.c_str());
        ::unlink(target.c_str());
        if (c.before != 0) {
            const std::string& existing = c.throughLink ? target : path;
            Write(existing, "{}");
            ASSERT_EQ(::chmod(existing.c_str(), c.before), 0);
            if (c.throughLink) {
                ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
            }
        }
        std::string message;
        ASSERT_TRUE(WriteRouteFile(path, ExampleRoute(), message)) << message;
        struct stat status {};
        // lstat looks at the path itself, so a link left in place would fail the regular-file
        // check.
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // The 07777 mask includes the set-ID and sticky bits, which 0777 would hide.
        EXPECT_EQ(status.st_mode & 07777, c.after);
    }
}

TEST_F(RouteFiles, AFailedWriteSaysWhyAndLeavesNothingBehind) {
    struct Case {
        std::string path;
        std::string problem;
    };
    // A folder with a file's name, to be refused as a write target.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ordner.json"));
    const Case cases[] = {
        {Path("fehlt/route.json"), "die Datei oder ihren Ordner gibt es nicht"},
        {Path("ordner.json"), "das ist ein Ordner, keine Datei"},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_FALSE(WriteRouteFile(c.path, ExampleRoute(), message));
        // The whole message is fixed: path, reason and final full stop.
        EXPECT_EQ(message,
                  "Die Route lässt sich nicht in „" + c.path + "“ speichern: " + c.problem + ".");
    }
    // Only the folder made above remains, so neither failed write left a file.
    EXPECT_EQ(Entries(), QStringList{"ordner.json"});
}

// The example route's JSON with one change.
QByteArray Changed(const std::function<void(QJsonObject&)>& change) {
    // Starts from the example route's own JSON, so each bad case differs from a valid file by
    // exactly one change.
    QJsonObject root =
        QJsonDocument::fromJson(QByteArray::fromStdString(RouteToJson(ExampleRoute()))).object();
    change(root);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::function<void(QJsonObject&)> HopField(const char* key, const QJsonValue& value) {
    // QJsonArray and QJsonObject are values, so the changed hop and list must be written back
    // level by level.
    return [key, value](QJsonObject& root) {
        QJsonArray hops = root["hops"].toArray();
        QJsonObject hop = hops[0].toObject();
        hop[key] = value;
        hops[0] = hop;
        root["hops"] = hops;
    };
}

TEST_F(RouteFiles, BadFilesAreRefusedWithTheFileAndTheProblemNamed) {
    struct Case {
        const char* what;
        QByteArray content;
        std::string problem;
    };
    // Hops as short as they come: 10,000 of them pass the size cap, 101 do not.
    const QJsonObject shortHop{{"hop", "1"}, {"address", ""},  {"name", ""},
                               {"rtt", ""},  {"latitude", ""}, {"longitude", ""}};
    // 101 hops is one past the cap; the 10,000-hop case shows the count of the whole list is
    // reported, not the point where it went over.
    QJsonArray hops101;
    for (int i = 0; i < 101; ++i)
        hops101.append(shortHop);
    QJsonArray hops10000 = hops101;
    while (hops10000.size() < 10000)
        hops10000.append(shortHop);
    const Case cases[] = {
        {"not JSON", "Route vom Montag\n", "die Datei ist kein gültiges JSON (Fehler bei Zeichen "},
        {"cut short", QByteArray::fromStdString(RouteToJson(ExampleRoute())).left(200),
         "die Datei ist kein gültiges JSON"},
        {"an array", "[1, 2]", "die Datei ist keine gespeicherte Route"},
        {"another format", Changed([](QJsonObject& r) { r["format"] = "gpx"; }),
         "die Datei ist keine gespeicherte Route (das Feld „format“ fehlt oder lautet nicht "
         "„tracemap-route“)"},
        {"another version", Changed([](QJsonObject& r) { r["version"] = 2; }),
         "die Version 2 des Formats wird nicht unterstützt (nur Version 1)"},
        {"version as text", Changed([](QJsonObject& r) { r["version"] = "1"; }),
         "das Feld „version“ ist keine Zahl"},
        {"no hops", Changed([](QJsonObject& r) { r.remove("hops"); }), "das Feld „hops“ fehlt"},
        {"hops not a list", Changed([](QJsonObject& r) { r["hops"] = "1,2,3"; }),
         "das Feld „hops“ ist keine Liste"},
        {"empty hops", Changed([](QJsonObject& r) { r["hops"] = QJsonArray(); }),
         "die Route hat keinen Hop"},
        {"101 hops", Changed([&](QJsonObject& r) { r["hops"] = hops101; }),
         "die Route hat zu viele Hops (101, höchstens 100)"},
        {"10,000 short hops", Changed([&](QJsonObject& r) { r["hops"] = hops10000; }),
         "die Route hat zu viele Hops (10000, höchstens 100)"},
        {"no destination", Changed([](QJsonObject& r) { r.remove("destination"); }),
         "das Feld „destination“ fehlt"},
        {"host a number", Changed([](QJsonObject& r) { r["host"] = 42; }),
         "das Feld „host“ ist kein Text"},
        {"no time", Changed([](QJsonObject& r) { r["time"] = "gestern"; }),
         "das Feld „time“ ist keine Zeitangabe nach ISO 8601 („gestern“)"},
        {"hop without address", Changed([](QJsonObject& r) {
             // Removing a key needs its own edit, since HopField only sets one.
             QJsonArray hops = r["hops"].toArray();
             QJsonObject hop = hops[0].toObject();
             hop.remove("address");
             hops[0] = hop;
             r["hops"] = hops;
         }),
         "das Feld „address“ von Hop 1 fehlt"},
        {"hop not an object", Changed([](QJsonObject& r) { r["hops"] = QJsonArray{7}; }),
         "Hop 1 ist kein Objekt"},
        {"latitude 999", Changed(HopField("latitude", "999")),
         "das Feld „latitude“ von Hop 1 ist keine gültige Koordinate („999“)"},
        {"latitude NaN", Changed(HopField("latitude", "NaN")),
         "das Feld „latitude“ von Hop 1 ist keine gültige Koordinate („NaN“)"},
        {"longitude 180.5", Changed(HopField("longitude", "180.5")),
         "das Feld „longitude“ von Hop 1 ist keine gültige Koordinate („180.5“)"},
        {"latitude a number", Changed(HopField("latitude", 48.1)),
         "das Feld „latitude“ von Hop 1 ist kein Text"},
        {"control character", Changed(HopField("name", "router\x1b[2J")),
         "das Feld „name“ von Hop 1 enthält Steuerzeichen"},
        {"line break", Changed(HopField("asName", "AS\nFake")),
         "das Feld „asName“ von Hop 1 enthält Steuerzeichen"},
        {"drawn as text", Changed(HopField("drawn", "false")),
         "das Feld „drawn“ von Hop 1 ist weder true noch false"},
        {"drawn from elsewhere", Changed(HopField("drawnFrom", "guess")),
         "das Feld „drawnFrom“ von Hop 1 ist weder „hostname“ noch „database“"},
        {"database latitude 91", Changed(HopField("databaseLatitude", "91")),
         "das Feld „databaseLatitude“ von Hop 1 ist keine gültige Koordinate („91“)"},
        {"10 kB name", Changed(HopField("name", QString(10240, 'a'))),
         "das Feld „name“ von Hop 1 ist zu lang (10240 Bytes, höchstens 4096)"},
    };
    // One file path is rewritten for each case.
    const std::string path = Path("kaputt.json");
    for (const Case& c : cases) {
        Write(path, c.content);
        SavedRoute route = ExampleRoute();
        // A known host shows whether a refused read left the route untouched.
        route.Host = "unverändert";
        std::string message;
        EXPECT_FALSE(ReadRouteFile(path, route, message)) << c.what;
        // Every message opens with the file's path, whatever the problem.
        const std::string prefix = "Die Route in „" + path + "“ lässt sich nicht öffnen: ";
        EXPECT_EQ(message.substr(0, prefix.size()), prefix) << c.what;
        EXPECT_NE(message.find(c.problem), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(route.Host, "unverändert") << c.what;
    }
}

TEST_F(RouteFiles, FilesThatAreNoRouteAreRefusedBeforeAnythingIsRead) {
    struct Case {
        std::string path;
        std::string problem;
    };
    const std::string large = Path("gross.json");
    Write(large, "{}");
    // 100 << 20 is 104,857,600 bytes; the file is sparse, so the size alone must refuse it, before
    // any read.
    ASSERT_EQ(::truncate(large.c_str(), 100 << 20), 0); // 100 MiB, sparse
    const std::string pipe = Path("pipe.json");
    // Refused by its type, so the read never opens the pipe and waits.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0); // nobody writes: a read would block
    // A listening socket in the folder, which a plain open cannot open at all.
    const std::string socketPath = Path("socket.json");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path with its terminating NUL must fit in sun_path; bind then creates the socket file in
    // the folder.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const Case cases[] = {
        {large, "die Datei ist größer als 1 MiB"},
        {dir.path().toStdString(), "das ist ein Ordner, keine Datei"},
        {pipe, "das ist keine gewöhnliche Datei"},
        {socketPath, "das ist keine gewöhnliche Datei"},
        {"/dev/null", "das ist keine gewöhnliche Datei"},
        {Path("fehlt.json"), "die Datei oder ihren Ordner gibt es nicht"},
        {Path("gross.json/x"), "ein Teil des Pfades ist kein Ordner"},
    };
    for (const Case& c : cases) {
        SavedRoute route;
        std::string message;
        EXPECT_FALSE(ReadRouteFile(c.path, route, message));
        EXPECT_EQ(message,
                  "Die Route in „" + c.path + "“ lässt sich nicht öffnen: " + c.problem + ".");
    }
    ::close(listening);
    // Root reads a mode-0 file anyway, so the permission case runs only for other users.
    if (::geteuid() != 0) {
        const std::string locked = Path("gesperrt.json");
        Write(locked, QByteArray::fromStdString(RouteToJson(ExampleRoute())));
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        SavedRoute route;
        std::string message;
        EXPECT_FALSE(ReadRouteFile(locked, route, message));
        EXPECT_NE(message.find("keine Berechtigung"), std::string::npos) << message;
    }
}

TEST_F(RouteFiles, DetailsMayBeMissingButCoordinatesInTheTablesFormsAreKept) {
    // A hop without its details fields reads as details not known; coordinates with a
    // comma, a sign or none at all are the table's texts and are kept as they stand.
    const std::string path = Path("knapp.json");
    // The hop has only the six basic fields, with coordinates in a comma form and with a sign.
    Write(path, Changed([](QJsonObject& root) {
              QJsonObject hop{{"hop", "1"},    {"address", "192.0.2.1"}, {"name", ""},
                              {"rtt", "3 ms"}, {"latitude", "-33,87"},   {"longitude", "+151.21"}};
              root["hops"] = QJsonArray{hop};
          }));
    SavedRoute route;
    std::string message;
    ASSERT_TRUE(ReadRouteFile(path, route, message)) << message;
    ASSERT_EQ(route.Hops.size(), 1u);
    EXPECT_EQ(route.Hops[0].Latitude, "-33,87");
    EXPECT_EQ(route.Hops[0].Longitude, "+151.21");
    // Missing details read as a default HopDetails, with nothing filled in.
    EXPECT_TRUE(route.Hops[0].Details == HopDetails{});
}

// What the map did with each hop, checked against its round trip, is kept: a hop not drawn
// and why, a hop drawn at the database's position beside the name's. A route saved before
// the check (the example's hops, without these fields) reads as not checked.
TEST_F(RouteFiles, TheVerdictsOfTheCheckAreKept) {
    SavedRoute route = ExampleRoute();
    // Hop 3 is checked and not drawn; hop 1 is placed by its name but drawn at the database's
    // position.
    HopDetails& far = route.Hops[2].Details;
    far.Drawn = "false";
    far.Verdict = "Nicht gezeichnet: Laut Datenbank Köln, DE – 480 km vom Start; 1 ms erlauben "
                  "höchstens 200 km";
    far.Origin = "Start eingestellt";
    HopDetails& named = route.Hops[0].Details;
    named = {"Dallas", "Texas", "US", "", "", "City", "hostname", "OK", ""};
    named.DatabaseCity = "Berlin";
    named.DatabaseCountry = "DE";
    named.DatabaseGranularity = "City";
    named.DatabaseLatitude = "52.52";
    named.DatabaseLongitude = "13.40";
    named.Drawn = "true";
    named.DrawnFrom = "database";
    named.Verdict = "Gezeichnet laut Datenbank, denn: …";
    named.Origin = "Start geschätzt nach Zeitzone Europe/Berlin (± 1 200 km)";

    const std::string path = Path("geprueft.json");
    std::string message;
    ASSERT_TRUE(WriteRouteFile(path, route, message)) << message;
    SavedRoute read;
    ASSERT_TRUE(ReadRouteFile(path, read, message)) << message;
    ExpectSameRoute(read, route);
    const QJsonArray hops = QJsonDocument::fromJson(QByteArray::fromStdString(RouteToJson(route)))
                                .object()["hops"]
                                .toArray();
    // Drawn is written as a JSON boolean, and a hop whose Drawn is empty gets no "drawn" key at
    // all.
    EXPECT_EQ(hops[2].toObject()["drawn"], QJsonValue(false));
    EXPECT_EQ(hops[0].toObject()["drawn"], QJsonValue(true));
    EXPECT_FALSE(hops[1].toObject().contains("drawn"));

    SavedRoute old;
    // The example route has none of these fields, so after a read every Drawn and Verdict stays
    // empty.
    ASSERT_TRUE(RouteFromJson(RouteToJson(ExampleRoute()), old, message)) << message;
    for (const SavedHop& hop : old.Hops)
        EXPECT_TRUE(hop.Details.Drawn.empty() && hop.Details.Verdict.empty());
}

} // namespace
