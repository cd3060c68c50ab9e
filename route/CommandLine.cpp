#include "route/CommandLine.h"

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options && (argument == "--origin" || argument.rfind("--origin=", 0) == 0)) {
            if (argument == "--origin" && i + 1 == arguments.size())
                return CommandLine{CommandLine::Fail, {}, "--origin braucht BREITE,LÄNGE", {}};
            line.Origin = argument == "--origin" ? arguments[++i] : argument.substr(9);
            continue;
        }
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (options && (argument == "--help" || argument == "-h")) {
            line.What = CommandLine::Help;
            continue;
        }
        if (options && argument == "--version") {
            if (line.What != CommandLine::Help)
                line.What = CommandLine::Version;
            continue;
        }
        if (options && argument.size() > 1 && argument[0] == '-') {
            return CommandLine{CommandLine::Fail, {}, "unbekannte Option „" + argument + "“", {}};
        }
        if (!line.RouteFile.empty())
            return CommandLine{CommandLine::Fail, {}, "nur eine Datei kann geöffnet werden", {}};
        line.RouteFile = argument;
    }
    if (line.What != CommandLine::Run)
        line.RouteFile.clear();
    return line;
}

std::string CommandLineHelp(const std::string& program) {
    return "Aufruf: " + program +
           " [--origin BREITE,LÄNGE] [DATEI.json]\n"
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
           "kann auch auf das Fenster gezogen werden.\n";
}
