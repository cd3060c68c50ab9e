// The tables of router names with the places they denote. The held-out table, written before
// the rules and never tuned on, gives the figures for the README: how many names a rule
// takes, and how many of those it places within 50 km. The development table, names from
// published traceroutes that the rules were tuned on, must come out exactly.

#include "netgeo/HostnamePlace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Truth {
    std::string name;
    std::string city; // "-": the name gives no place
    double latitude = 0;
    double longitude = 0;
};

std::vector<Truth> readTable(const char* path) {
    std::vector<Truth> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Truth row;
        std::string country;
        std::string latitude;
        std::string longitude;
        if (std::getline(fields, row.name, '\t') && std::getline(fields, row.city) &&
            row.city == "-") {
            rows.push_back(row);
            continue;
        }
        fields = std::istringstream(line);
        if (std::getline(fields, row.name, '\t') && std::getline(fields, row.city, '\t') &&
            std::getline(fields, country, '\t') && std::getline(fields, latitude, '\t') &&
            std::getline(fields, longitude)) {
            row.latitude = std::stod(latitude);
            row.longitude = std::stod(longitude);
            rows.push_back(row);
        } else {
            ADD_FAILURE() << "malformed line: " << line;
        }
    }
    return rows;
}

double kilometres(double lat1, double lon1, double lat2, double lon2) {
    constexpr double radius = 6371.0;
    constexpr double toRadians = 3.14159265358979323846 / 180.0;
    const double dLat = (lat2 - lat1) * toRadians;
    const double dLon = (lon2 - lon1) * toRadians;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * toRadians) * std::cos(lat2 * toRadians) * std::sin(dLon / 2) *
                         std::sin(dLon / 2);
    return 2 * radius * std::asin(std::sqrt(a));
}

TEST(HeldOutNames, MostAreTakenAndNearlyAllTakenArePlacedRight) {
    const std::vector<Truth> table = readTable(HELDOUT_TABLE);
    ASSERT_GE(table.size(), 150u);
    for (const Truth& row : table)
        ASSERT_NE(row.city, "-") << "the held-out table names only routers with a place";
    std::size_t taken = 0;
    std::size_t near = 0;
    for (const Truth& row : table) {
        const auto place = netgeo::placeByHostname(row.name);
        if (!place) {
            std::printf("  not taken: %s (%s)\n", row.name.c_str(), row.city.c_str());
            continue;
        }
        ++taken;
        const double km =
            kilometres(place->latitude, place->longitude, row.latitude, row.longitude);
        if (km <= 50)
            ++near;
        else
            std::printf("  misplaced: %s in %s, is %s (%.0f km)\n", row.name.c_str(),
                        place->city.c_str(), row.city.c_str(), km);
    }
    const double takenShare = 100.0 * static_cast<double>(taken) / table.size();
    const double nearShare = taken ? 100.0 * static_cast<double>(near) / taken : 0;
    std::printf("held-out router names: %zu; taken %zu (%.1f %%); within 50 km %zu of the "
                "taken (%.1f %%)\n",
                table.size(), taken, takenShare, near, nearShare);
    EXPECT_GE(takenShare, 80.0);
    EXPECT_GE(nearShare, 95.0);
}

TEST(DevelopmentNames, EachIsPlacedWhereItSaysOrNotAtAll) {
    const std::vector<Truth> table = readTable(DEVELOPMENT_TABLE);
    ASSERT_GE(table.size(), 100u);
    std::size_t placed = 0;
    for (const Truth& row : table) {
        const auto place = netgeo::placeByHostname(row.name);
        if (row.city == "-") {
            EXPECT_FALSE(place) << row.name << ": placed in " << place->city;
            continue;
        }
        if (!place) {
            ADD_FAILURE() << row.name << ": nothing, want " << row.city;
            continue;
        }
        const double km =
            kilometres(place->latitude, place->longitude, row.latitude, row.longitude);
        EXPECT_LE(km, 50) << row.name << ": " << place->city << ", want " << row.city;
        placed += km <= 50;
    }
    std::printf("development router names: %zu; placed right %zu\n", table.size(), placed);
}

} // namespace
