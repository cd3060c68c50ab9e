// The route file's JSON form: writing, and reading with every field checked.
#pragma once

#include "route/SavedRoute.h"

#include <string>

std::string RouteToJson(const SavedRoute& route);

// Reads a route from the bytes of a file. On failure the result is false and problem says
// in German what is wrong ("das Feld „hops“ fehlt").
bool RouteFromJson(const std::string& bytes, SavedRoute& route, std::string& problem);
