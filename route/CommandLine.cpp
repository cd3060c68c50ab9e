/*
 * Turns the program's arguments into a CommandLine in one pass. Options are recognised until "--";
 * anything else, a lone "-" included, is an operand. Help and version are noted, but parsing goes
 * on, so an unknown option or a bad value fails even alongside --help. Report options are checked
 * as they come and stored in Request, and the first error returns at once as Fail with a German
 * message. After the loop, the action decides which combinations of operands and options are
 * allowed.
 */
#include "route/CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// Every field but What and Error keeps its default.
CommandLine Failed(const std::string& error) {
    CommandLine line;
    line.What = CommandLine::Fail;
    line.Error = error;
    return line;
}

// A whole number in [low, high], digits only.
std::optional<int> Whole(const std::string& text, int low, int high) {
    // At most six digits keeps atoi well inside int (999999 at most); signs and blanks are
    // rejected, while "0050" gives 50.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int value = std::atoi(text.c_str());
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// Seconds in [low, high]: digits with an optional fraction after a point or a comma.
std::optional<double> Seconds(std::string text, double low, double high) {
    // The text is a copy, so the comma can become a point here. The end check rejects what strtod
    // stops short of: "1.2.3" fails, and "." parses nothing. ",5" gives 0.5 and "1," gives 1.
    if (text.empty() || text.size() > 8 ||
        text.find_first_not_of("0123456789.,") != std::string::npos)
        return std::nullopt;
    for (char& c : text)
        if (c == ',')
            c = '.';
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value < low || value > high)
        return std::nullopt;
    return value;
}

std::string Quoted(const std::string& text) {
    return "„" + text + "“";
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool options = true;
    bool report = false;
    std::string reportOption; // the first option that needs --report
    std::vector<std::string> operands;
    ReportRequest& request = line.Request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options && argument == "--") {
            options = false;
            continue;
        }
        // Arguments shorter than two characters, or not starting with '-', are operands.
        if (!options || argument.size() < 2 || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }
        // Help wins whatever the order: Version never replaces Help, while Help replaces Version.
        if (argument == "--help" || argument == "-h") {
            line.What = CommandLine::Help;
            continue;
        }
        if (argument == "--version") {
            if (line.What != CommandLine::Help)
                line.What = CommandLine::Version;
            continue;
        }
        // Only the bare form counts: "--report=x" is split below into name "--report", which no
        // list knows, so it fails as an unknown option.
        if (argument == "--report") {
            report = true;
            continue;
        }
        // The report's options: "--name VALUE" or "--name=VALUE", and the switches.
        std::string name = argument;
        std::optional<std::string> value;
        // Splits at the first '=', so "--png=a=b.png" gives "a=b.png"; "--rounds=" gives an empty
        // value that Whole rejects.
        if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        // Where the route starts, for the window and the report alike.
        if (name == "--origin") {
            if (!value) {
                if (i + 1 >= arguments.size())
                    return Failed("--origin braucht BREITE,LÄNGE");
                // The next argument is taken as the value even when it starts with '-'.
                value = arguments[++i];
            }
            line.Origin = *value;
            continue;
        }
        const bool takesValue = name == "--rounds" || name == "--interval" || name == "--max-ttl" ||
                                name == "--max-silent" || name == "--format" || name == "--png" ||
                                name == "--scale";
        const bool isSwitch = name == "--wide" || name == "--fit";
        // Short options other than -h end here, e.g. "-x".
        if (!takesValue && !isSwitch)
            return Failed("unbekannte Option " + Quoted(argument));
        if (isSwitch && value)
            return Failed("die Option " + Quoted(name) + " nimmt keinen Wert");
        if (takesValue && !value) {
            if (i + 1 >= arguments.size())
                return Failed("der Option " + Quoted(name) + " fehlt ihr Wert");
            value = arguments[++i];
        }
        // Kept only for the error when --report never comes.
        if (reportOption.empty())
            reportOption = name;
        const auto wrong = [&](const std::string& expected) {
            return Failed("ungültiger Wert " + Quoted(*value) + " für " + name +
                          " (erwartet: " + expected + ")");
        };
        if (name == "--rounds") {
            const auto rounds = Whole(*value, 1, 1000);
            if (!rounds)
                return wrong("eine ganze Zahl von 1 bis 1000");
            request.Rounds = *rounds;
        } else if (name == "--interval") {
            const auto seconds = Seconds(*value, 0.5, 60);
            if (!seconds)
                return wrong("Sekunden von 0,5 bis 60");
            request.Interval = *seconds;
        } else if (name == "--max-ttl") {
            const auto ttl = Whole(*value, 1, 255);
            if (!ttl)
                return wrong("eine ganze Zahl von 1 bis 255");
            request.MaxTtl = *ttl;
        } else if (name == "--max-silent") {
            const auto silent = Whole(*value, 1, 255);
            if (!silent)
                return wrong("eine ganze Zahl von 1 bis 255");
            request.MaxSilent = *silent;
        } else if (name == "--format") {
            if (*value == "text")
                request.Output = ReportRequest::Text;
            else if (*value == "json")
                request.Output = ReportRequest::Json;
            else if (*value == "csv")
                request.Output = ReportRequest::Csv;
            else
                return wrong("text, json oder csv");
        } else if (name == "--png") {
            // An empty name fails both as "--png=" and as an empty next argument.
            if (value->empty())
                return wrong("ein Dateiname");
            request.Png = *value;
        } else if (name == "--scale") {
            const auto scale = Whole(*value, 1, 2);
            if (!scale)
                return wrong("1 oder 2");
            request.Scale = *scale;
        } else if (name == "--wide") {
            request.Wide = true;
        } else if (name == "--fit") {
            request.Fit = true;
        }
    }
    // Help and Version skip every later check: "--help --rounds 3 a b" still returns Help, with
    // Request cleared.
    if (line.What == CommandLine::Help || line.What == CommandLine::Version) {
        line.Request = {};
        return line;
    }
    // Without --report, a single operand is the route file to open; a report option, even a valid
    // one, fails.
    if (!report) {
        if (!reportOption.empty())
            return Failed("die Option " + Quoted(reportOption) + " gilt nur mit --report");
        if (operands.size() > 1)
            return Failed("nur eine Datei kann geöffnet werden");
        if (!operands.empty())
            line.RouteFile = operands[0];
        return line;
    }
    if (operands.empty())
        return Failed("--report braucht einen Host oder eine gespeicherte Route");
    if (operands.size() > 1)
        return Failed("--report nimmt nur einen Host oder eine Datei");
    // An explicit "--scale 1" passes, since only the value is compared, not whether the option was
    // given.
    if ((request.Fit || request.Scale != 1) && request.Png.empty())
        return Failed("--fit und --scale gelten nur mit --png");
    request.Target = operands[0];
    line.What = CommandLine::Report;
    return line;
}

// The program name appears in both usage lines; the text only describes behaviour and checks
// nothing.
std::string CommandLineHelp(const std::string& program) {
    return "Aufruf: " + program +
           " [--origin BREITE,LÄNGE] [DATEI.json]\n"
           "       " +
           program +
           " --report [OPTIONEN] HOST|DATEI\n"
           "Verfolgt die Route zu einem Host und zeigt sie auf einer Weltkarte.\n"
           "\n"
           "  DATEI.json   zeigt eine mit Strg+S gespeicherte Route\n"
           "  --origin BREITE,LÄNGE\n"
           "               wo die Route beginnt (Grad, z. B. 52.52,13.40): die Karte\n"
           "               zeichnet keinen Hop, den seine Laufzeit von dort nicht erreicht;\n"
           "               ohne die Option (und ohne TRACEMAP_ORIGIN) wird der Start aus\n"
           "               den ersten Hops oder der Zeitzone geschätzt\n"
           "  -h, --help   zeigt diese Hilfe\n"
           "  --version    zeigt die Version\n"
           "\n"
           "Im Fenster: Strg+C kopiert die Hop-Tabelle, Strg+S speichert die Route\n"
           "(.json oder .csv), Strg+O öffnet eine gespeicherte Route; eine .json-Datei\n"
           "kann auch auf das Fenster gezogen werden.\n"
           "\n"
           "Bericht ohne Fenster (--report): prüft jeden Hop zum HOST in Runden (die Proben\n"
           "einer Runde gleichzeitig unterwegs), ortet die Hops wie das Fenster und schreibt\n"
           "Verlust, Laufzeiten und Jitter je Hop auf die Standardausgabe. Eine gespeicherte\n"
           "Route (DATEI.json oder DATEI.csv) wird nicht erneut verfolgt, nur neu geortet.\n"
           "  --rounds N       Runden (Vorgabe 10)\n"
           "  --interval S     Sekunden vom Beginn einer Runde zur nächsten (Vorgabe 1,\n"
           "                   mindestens 0,5)\n"
           "  --max-ttl N      höchste TTL (Vorgabe 50)\n"
           "  --max-silent N   endet nach N stummen Hops in Folge hinter dem letzten, der\n"
           "                   antwortete (Vorgabe 5)\n"
           "  --format F       text (Vorgabe), json (Routendatei samt Statistik, im Fenster\n"
           "                   zu öffnen) oder csv\n"
           "  --wide           die Tabelle mit Hostnamen und ungekürzt\n"
           "  --png DATEI      die Karte mit der Route als PNG-Bild (ohne Bildschirm)\n"
           "  --scale 2        das Bild in doppelter Auflösung\n"
           "  --fit            das Bild zeigt nur den Ausschnitt der Route\n"
           "Rückgabewerte: 0 fertig, 2 falscher Aufruf, 3 Host nicht gefunden oder Datei\n"
           "unlesbar, 4 Verfolgen nicht erlaubt, 5 Orten fehlgeschlagen, 6 Bild nicht\n"
           "geschrieben.\n";
}
