// Route files on disk: a saved route is read with every size capped before parsing, and
// written to a temporary file beside the target that then replaces it in one step.
#pragma once

#include "route/SavedRoute.h"

#include <string>

enum class RouteFileKind { Json, Csv };

// By the name's extension, ".csv" (any case) or else JSON.
RouteFileKind RouteFileKindOf(const std::string& path);

// On failure the result is false and message says in German which file and what is wrong.
bool ReadRouteFile(const std::string& path, SavedRoute& route, std::string& message);
bool WriteRouteFile(const std::string& path, const SavedRoute& route, std::string& message);
