// The tables of router names with the places they denote. The held-out table, written before
// the rules and never tuned on, gives how many names a rule takes and how many of those it
// places within 50 km. The development table, names from published traceroutes that the rules
// were tuned on, may miss names but never place one wrongly. The set-aside table, names from
// other published traces put aside before tuning, gives the honest figures on real names.

#include "netgeo/HostnamePlace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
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

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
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

// How a table's names come out: those with a place that a rule places, and of those how many
// within 50 km; those without a place that a rule places all the same.
struct Figures {
    std::size_t withPlace = 0;
    std::size_t placed = 0;
    std::size_t near = 0;
    std::size_t withoutPlace = 0;
    std::size_t wronglyPlaced = 0;
};

Figures measure(const char* title, const std::vector<Truth>& table) {
    Figures f;
    for (const Truth& row : table) {
        const auto place = netgeo::placeByHostname(row.name);
        if (row.city == "-") {
            ++f.withoutPlace;
            if (place) {
                ++f.wronglyPlaced;
                std::printf("  %s: placed, has no place: %s in %s\n", title, row.name.c_str(),
                            place->city.c_str());
            }
            continue;
        }
        ++f.withPlace;
        if (!place) {
            std::printf("  %s: not placed: %s (%s)\n", title, row.name.c_str(), row.city.c_str());
            continue;
        }
        ++f.placed;
        const double km =
            kilometres(place->latitude, place->longitude, row.latitude, row.longitude);
        if (km <= 50)
            ++f.near;
        else
            std::printf("  %s: misplaced: %s in %s, is %s (%.0f km)\n", title, row.name.c_str(),
                        place->city.c_str(), row.city.c_str(), km);
    }
    const auto share = [](std::size_t part, std::size_t whole) {
        return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    };
    std::printf("%s router names: %zu with a place, placed %zu (%.1f %%), within 50 km %zu of the "
                "placed (%.1f %%); %zu without a place, placed %zu (%.1f %%)\n",
                title, f.withPlace, f.placed, share(f.placed, f.withPlace), f.near,
                share(f.near, f.placed), f.withoutPlace, f.wronglyPlaced,
                share(f.wronglyPlaced, f.withoutPlace));
    return f;
}

// The development table is what the rules are tuned on: every name that a rule places must be
// within 50 km, and no name without a place may be placed.
TEST(DevelopmentNames, NoneIsPlacedWrongly) {
    const std::vector<Truth> table = readTable(DEVELOPMENT_TABLE);
    ASSERT_GE(table.size(), 100u);
    const Figures f = measure("development", table);
    EXPECT_EQ(f.near, f.placed) << "development names placed more than 50 km off";
    EXPECT_EQ(f.wronglyPlaced, 0u) << "development names without a place were placed";
}

// The set-aside table: names from published traces that were put aside, whole traces at a
// time, before the rules were tuned, and never looked at since. Only its figures are printed:
// they are the honest measure of the rules on names not tuned on.
TEST(SetAsideNames, FiguresArePrinted) {
    const std::vector<Truth> table = readTable(SETASIDE_TABLE);
    ASSERT_GE(table.size(), 100u);
    measure("set-aside", table);
    // Put aside whole traces at a time: no name of it may also be in a table that is tuned on.
    for (const char* other : {DEVELOPMENT_TABLE, HELDOUT_TABLE}) {
        std::set<std::string> names;
        for (const Truth& row : readTable(other))
            names.insert(lower(row.name));
        for (const Truth& row : table)
            EXPECT_FALSE(names.contains(lower(row.name))) << row.name << " is also in " << other;
    }
}

} // namespace
