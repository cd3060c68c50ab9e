// The route as text for other programs: comma-separated values for a file (RFC 4180) and
// tab-separated values for the clipboard.
#pragma once

#include "route/SavedRoute.h"

#include <string>
#include <vector>

// One field of a CSV record: quoted when it holds a comma, a quote, CR or LF, with its
// quotes doubled.
std::string CsvField(const std::string& text);

// A cell's text as a spreadsheet shows it rather than runs it: a text that begins with "=",
// "+", "-", "@", a tab or a carriage return gets a leading "'" (a formula such as
// =HYPERLINK(...) from a crafted file or reply stays a text); a plain number ("-33.87",
// "8,68", "3") stays as it is.
std::string SpreadsheetText(const std::string& text);

// A header record, then one record per hop; fields as SpreadsheetText gives them; every record ends
// with CR LF. Each record carries the route's host, destination and time, the table's six cells and
// the hop's details, so that every line stands on its own in a spreadsheet.
std::string RouteToCsv(const SavedRoute& route);

// The hop table's header row and one line per hop, fields separated by tabs, each line
// ending with LF; fields as SpreadsheetText gives them, tabs and line breaks inside a
// field become blanks. The place and the
// network of each hop follow the table's columns.
std::string RouteToTsv(const SavedRoute& route);

// The columns that a route report adds to each CSV record after the hop's details (with its
// statistics; the window's CSV has none of them), and their fields for a hop.
const std::vector<std::string>& ReportCsvColumns();
std::vector<std::string> ReportCsvFields(const HopStatistics& statistics);

// Reads a route from CSV text as RouteToCsv writes it (the columns after the hop's details are
// passed over); the texts SpreadsheetText guarded come back as they were. On failure the
// result is false and problem says in German what is wrong.
bool RouteFromCsv(const std::string& text, SavedRoute& route, std::string& problem);
