#include "route/CommandLine.h"

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool options = true;
    for (const std::string& argument : arguments) {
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
            return CommandLine{CommandLine::Fail, {}, "unbekannte Option „" + argument + "“"};
        }
        if (!line.RouteFile.empty())
            return CommandLine{CommandLine::Fail, {}, "nur eine Datei kann geöffnet werden"};
        line.RouteFile = argument;
    }
    if (line.What != CommandLine::Run)
        line.RouteFile.clear();
    return line;
}

std::string CommandLineHelp(const std::string& program) {
    return "Aufruf: " + program +
           " [DATEI.json]\n"
           "Verfolgt die Route zu einem Host und zeigt sie auf einer Weltkarte.\n"
           "\n"
           "  DATEI.json   zeigt eine mit Strg+S gespeicherte Route\n"
           "  -h, --help   zeigt diese Hilfe\n"
           "  --version    zeigt die Version\n"
           "\n"
           "Im Fenster: Strg+C kopiert die Hop-Tabelle, Strg+S speichert die Route\n"
           "(.json oder .csv), Strg+O öffnet eine gespeicherte Route; eine .json-Datei\n"
           "kann auch auf das Fenster gezogen werden.\n";
}
