// The route over the world map, as the main window shows it.
#include "MainWindowFixture.h"
#include "Screen.h"

#include "app/Tracemap.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace {

constexpr QRgb red = 0xFFFF0000;
constexpr QRgb white = 0xFFFFFFFF;

const QPoint munich(329, 72);  // 48.15, 11.58
const QPoint sydney(570, 213); // -33.87, 151.21

using Coordinates = std::pair<std::string, std::string>; // latitude, longitude texts

// Puts a hop marker centred at (x, y) into an image: a red 2 x 2 dot in a white rim, in
// the 4 x 4 box from (x - 2, y - 2), its corners left out.
void PutMarker(QImage& image, QPoint centre) {
    const char* rows[] = {".WW.", "WRRW", "WRRW", ".WW."};
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) {
            const QPoint p = centre + QPoint(dx - 2, dy - 2);
            if (rows[dy][dx] != '.' && image.rect().contains(p))
                image.setPixel(p, rows[dy][dx] == 'R' ? red : white);
        }
}

// The main window, shown.
class RouteMap : public testing::Test {
protected:
    RouteMap() : form(ShowMainWindow()) {}
    ~RouteMap() override { CloseMainWindow(form); }

    // Writes the coordinate columns of the hop table from row 1 on.
    void SetRows(const std::vector<Coordinates>& rows) {
        form->SG->SetRowCount(static_cast<int>(rows.size()) + 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            form->SG->SetCells(TTracemap::ColLatitude, static_cast<int>(i) + 1, rows[i].first);
            form->SG->SetCells(TTracemap::ColLongitude, static_cast<int>(i) + 1, rows[i].second);
        }
    }

    // A paint of the map area, and the repaint that the marker's colour change asks for.
    void Paint() {
        form->PAINT->Invalidate();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // The map area without a route: the picture one pixel right of and below the panel's
    // origin, the window's face in the top row and the left column.
    QImage Bare() const {
        QImage image(620, 310, QImage::Format_RGB32);
        image.fill(form->Widget()->palette().color(QPalette::Window));
        const QImage& picture = form->Image1->Picture().Bitmap();
        for (int y = 1; y < 310; ++y)
            for (int x = 1; x < 620; ++x)
                image.setPixel(x, y, picture.pixel(x - 1, y - 1));
        return image;
    }

    TTracemap* form = nullptr;
};

// Checks that the changes of the map between two points are one line of the colour, one
// pixel per column, each within half a pixel of the straight line, leaving out `skip`
// columns at each end (where markers lie); and that nothing changed beyond its columns.
void ExpectStraightLine(const QImage& shown, const QImage& bare, QPoint from, QPoint to,
                        QRgb colour, int skip) {
    const int step = to.x() > from.x() ? 1 : -1;
    for (int x = from.x() + skip * step; x != to.x() - skip * step; x += step) {
        std::vector<int> changed;
        for (int y = 0; y < shown.height(); ++y)
            if (shown.pixel(x, y) != bare.pixel(x, y))
                changed.push_back(y);
        ASSERT_EQ(changed.size(), 1u) << "column " << x;
        EXPECT_EQ(shown.pixel(x, changed[0]), colour) << "column " << x;
        const double ideal =
            from.y() + double(x - from.x()) * (to.y() - from.y()) / (to.x() - from.x());
        EXPECT_LE(std::abs(changed[0] - ideal), 0.5) << "column " << x;
    }
}

struct HopCase {
    const char* name;
    Coordinates coordinates;
    std::optional<QPoint> centre; // none: the row is not drawn
};

void PrintTo(const HopCase& c, std::ostream* out) {
    *out << c.name;
}

class Hops : public RouteMap, public testing::WithParamInterface<HopCase> {};

// Row 2 alone (row 1, located too, is never drawn): its marker at the projected pixel, or
// nothing at all.
TEST_P(Hops, MarkerAtTheProjectedPixelOrNothing) {
    const HopCase& c = GetParam();
    SetRows({{"10", "10"}, c.coordinates});
    form->GeoRow = 2;
    Paint();
    QImage expected = Bare();
    if (c.centre)
        PutMarker(expected, *c.centre);
    const QImage shown = Shown(form->PAINT);
    const auto differences = Differences(shown, expected);
    EXPECT_TRUE(differences.empty()) << Describe(differences, shown);
}

INSTANTIATE_TEST_SUITE_P(
    ConversionCases, Hops,
    testing::Values(HopCase{"Munich", {"48.15", "11.58"}, munich},
                    HopCase{"Berlin", {"52.5", "13.4"}, QPoint(333, 64)},
                    HopCase{"Sydney", {"-33.87", "151.21"}, sydney},
                    HopCase{"OnTheEquator", {"0", "5"}, QPoint(318, 155)},
                    HopCase{"TopLeftCorner", {"90", "-180"}, QPoint(0, 0)},
                    HopCase{"BottomRightCornerPartlyVisible", {"-90", "180"}, QPoint(620, 310)},
                    HopCase{"WrittenWithCommas", {"48,15", "11,58"}, munich},
                    HopCase{"BlanksSignAndExponent", {" +4815e-2 ", "1158E-2"}, munich},
                    HopCase{"ZeroZero", {"0", "0"}, std::nullopt},
                    HopCase{"ZeroZeroWithCommas", {"0,0", "0,0"}, std::nullopt},
                    HopCase{"NoLongitude", {"48.15", ""}, std::nullopt},
                    HopCase{"NoLatitude", {"", "11.58"}, std::nullopt},
                    HopCase{"NotANumber", {"48.15", "elf"}, std::nullopt},
                    HopCase{"TwoSeparators", {"48.1.5", "11.58"}, std::nullopt},
                    HopCase{"OutOfRange", {"1e400", "11.58"}, std::nullopt},
                    HopCase{"FarBeyondTheMap", {"-1e300", "1e300"}, std::nullopt}),
    [](const auto& param) { return param.param.name; });

// The conversion cases run once under a German and once under the C locale (see
// CMakeLists.txt); this shows which separator the user's number format has in each run.
TEST(UserNumberFormat, DecimalSeparatorComesFromTheEnvironmentsLocale) {
    const char* all = std::getenv("LC_ALL");
    const std::string locale = all ? all : "";
    if (locale.rfind("de_DE", 0) == 0)
        EXPECT_EQ(DecimalSeparator(), ',');
    else if (locale == "C")
        EXPECT_EQ(DecimalSeparator(), '.');
    else
        GTEST_SKIP() << "LC_ALL names neither a German nor the C locale";
}

TEST_F(RouteMap, RowsTwoAndFourJoinedStraightWhenRowThreeHasNoPosition) {
    SetRows({{"10", "10"}, {"48.15", "11.58"}, {"0,0", "0,0"}, {"-33.87", "151.21"}});
    form->GeoRow = 4;
    Paint();
    const QImage shown = Shown(form->PAINT);
    const QImage bare = Bare();
    ExpectStraightLine(shown, bare, munich, sydney, red, 3);
    QImage endMarker = shown; // the marker at the line's end lies over it, whole
    PutMarker(endMarker, sydney);
    EXPECT_EQ(endMarker, shown);
    EXPECT_EQ(shown.pixel(munich), red);
    for (const QPoint& p : Differences(shown, bare)) {
        EXPECT_GE(p.x(), munich.x() - 2);
        EXPECT_LE(p.x(), sydney.x() + 1);
    }
}

class LeadingRowsWithoutPosition : public RouteMap, public testing::WithParamInterface<int> {};

// On most home networks the hops after the first are private addresses without a position.
// The route then starts at its first located hop, on a fresh canvas (whose pen is black at
// the corner) and in every later pass (whose pen was left at the last hop of the one
// before): the map is exactly that of the same route with no unlocated rows before it.
TEST_P(LeadingRowsWithoutPosition, RouteStartsAtTheFirstLocatedRow) {
    const int unlocated = GetParam();
    const Coordinates tokyo{"35.69", "139.69"};
    std::vector<Coordinates> rows{{"", ""}};
    for (int i = 0; i < unlocated; ++i)
        rows.push_back(i % 2 == 0 ? Coordinates{"0,0", "0,0"} : Coordinates{"", ""});
    rows.insert(rows.end(), {{"-33.87", "151.21"}, {"48.15", "11.58"}, tokyo});
    SetRows(rows);
    form->GeoRow = unlocated + 4;
    form->GEOPAINT(nullptr); // as the reply reader calls it, on the fresh canvas
    const QImage firstPass = Shown(form->PAINT);
    QApplication::processEvents(); // the repaint that the first marker asks for
    const QImage repainted = Shown(form->PAINT);
    Paint(); // a new pass, with the pen at Tokyo
    const QImage paintedAgain = Shown(form->PAINT);

    SetRows({{"", ""}, {"-33.87", "151.21"}, {"48.15", "11.58"}, tokyo});
    form->GeoRow = 4;
    Paint();
    const QImage route = Shown(form->PAINT);
    ASSERT_FALSE(Differences(route, Bare()).empty());
    EXPECT_EQ(route.pixel(sydney), red);
    for (const auto& [name, shown] :
         {std::pair{"first pass", &firstPass}, std::pair{"repaint", &repainted},
          std::pair{"second paint", &paintedAgain}}) {
        const auto differences = Differences(*shown, route);
        EXPECT_TRUE(differences.empty()) << name << ": " << Describe(differences, *shown);
    }
    EXPECT_EQ(form->STATUS->Caption(), "...");
}

INSTANTIATE_TEST_SUITE_P(RouteMap, LeadingRowsWithoutPosition, testing::Values(1, 2, 3),
                         [](const auto& param) {
                             return param.param == 1 ? std::string("Row2")
                                                     : "Rows2To" + std::to_string(param.param + 1);
                         });

TEST_F(RouteMap, DirectCallDrawsOverTheScreenAtOnce) {
    SetRows({{"", ""}, {"48.15", "11.58"}, {"-33.87", "151.21"}});
    form->GeoRow = 2;
    Paint();
    TCanvas* canvas = form->PAINT->Canvas(); // something that no pass draws
    canvas->SetPenColor(clWhite);
    canvas->MoveTo(10, 300);
    canvas->LineTo(100, 300);

    form->GeoRow = 3; // as the reply reader does after writing row 3
    form->GEOPAINT(nullptr);
    const QImage shown = Shown(form->PAINT); // no event handled since
    EXPECT_EQ(shown.pixel(50, 300), white);
    EXPECT_EQ(shown.pixel(450, 143), red); // on the line from Munich to Sydney
    QImage withMarker = shown;
    PutMarker(withMarker, sydney);
    EXPECT_EQ(withMarker, shown);
    EXPECT_EQ(form->STATUS->Caption(), "...");
}

TEST_F(RouteMap, RepaintAfterTheWindowWasCoveredDrawsTheSameRoute) {
    SetRows({{"", ""}, {"48.15", "11.58"}, {"52.5", "13.4"}, {"-33.87", "151.21"}});
    form->GeoRow = 4;
    Paint();
    const QImage before = Shown(form->PAINT);
    ASSERT_FALSE(Differences(before, Bare()).empty());
    form->Widget()->hide();
    QApplication::processEvents();
    form->Widget()->show();
    QApplication::processEvents();
    const QImage after = Shown(form->PAINT);
    EXPECT_EQ(after, before);
}

TEST_F(RouteMap, NoPassBeforeTheSecondRowIsBeingLocated) {
    SetRows({{"48.15", "11.58"}, {"52.5", "13.4"}});
    form->STATUS->SetCaption("Suche nach Längen- und Breitengraden!");
    for (int geoRow : {0, 1}) {
        form->GeoRow = geoRow;
        form->GEOPAINT(nullptr);
        Paint();
        const QImage shown = Shown(form->PAINT);
        EXPECT_TRUE(Differences(shown, Bare()).empty()) << "GeoRow " << geoRow;
        EXPECT_EQ(form->STATUS->Caption(), "Suche nach Längen- und Breitengraden!");
    }
}

TEST_F(RouteMap, ClearedTableLeavesTheBareMapAndTheLabelAtDots) {
    SetRows({{"", ""}, {"48.15", "11.58"}, {"52.5", "13.4"}});
    form->GeoRow = 3;
    Paint();
    ASSERT_FALSE(Differences(Shown(form->PAINT), Bare()).empty());
    // As a new search clears the table; GeoRow stays, so the pass reads past the end.
    for (int row = 1; row < 4; ++row)
        for (int col = 0; col < TTracemap::HopColumns; ++col)
            form->SG->SetCells(col, row, "");
    form->SG->SetRowCount(2);
    form->STATUS->SetCaption("Routensuche begonnen");
    form->PAINT->Repaint();
    EXPECT_TRUE(Differences(Shown(form->PAINT), Bare()).empty());
    EXPECT_EQ(form->STATUS->Caption(), "...");
}

TEST_F(RouteMap, DrawingStaysInsideThePaintBox) {
    // Row 3 lies far above the map: the line toward it leaves through the top edge.
    SetRows({{"", ""}, {"48.15", "11.58"}, {"150", "11.58"}});
    const QImage before = Shown(form);
    form->GeoRow = 3;
    form->GEOPAINT(nullptr);
    const QImage after = Shown(form);
    const int panelTop = form->WPANEL->Top();
    for (const QPoint& p : Differences(before, after))
        EXPECT_GE(p.y(), panelTop) << p.x() << "," << p.y();
    EXPECT_EQ(after.pixel(munich.x(), panelTop), red);
}

TEST_F(RouteMap, BareMapShowsThePictureOnePixelRightOfAndBelowThePanelsOrigin) {
    const QImage shown = Shown(form->PAINT);
    const auto differences = Differences(shown, Bare());
    EXPECT_TRUE(differences.empty()) << Describe(differences, shown);
}

TEST_F(RouteMap, TestLineEndsOnTheLeftAtARandomHeight) {
    std::srand(7);
    const int y = std::rand() % 100 + 23;
    std::srand(7);
    form->SpeedButton1->Click();
    TCanvas* canvas = form->PAINT->Canvas();
    EXPECT_EQ(canvas->PenPos().X, 20);
    EXPECT_EQ(canvas->PenPos().Y, y);
    const QImage shown = Shown(form->PAINT);
    const QImage bare = Bare();
    EXPECT_EQ(shown.pixel(305, 55), red);
    EXPECT_EQ(shown.pixel(20, y), bare.pixel(20, y));
    ExpectStraightLine(shown, bare, QPoint(305, 55), QPoint(20, y), red, 0);

    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::srand(seed);
        form->SpeedButton1->Click();
        EXPECT_EQ(canvas->PenPos().X, 20);
        EXPECT_GE(canvas->PenPos().Y, 23);
        EXPECT_LE(canvas->PenPos().Y, 122);
    }
}

} // namespace

namespace {

// The check against the round trip, started in Berlin: row 2's name says Sydney at 1 ms
// (impossible) but the database says Potsdam, row 3 is in Sydney by the database alone at
// 1 ms, row 4 is in Lisbon at 40 ms. Row 2 is drawn at Potsdam, row 3 not at all, and the
// line runs from Potsdam straight to Lisbon; the table keeps the service's figures.
HopDetails Located(const char* city, const char* country, const char* lookup) {
    HopDetails details;
    details.City = city;
    details.Country = country;
    details.Granularity = "City";
    details.LookupType = lookup;
    return details;
}

TEST_F(RouteMap, ImpossibleHopsAreLeftOutAndTheDatabasesPossiblePositionDrawn) {
    SetRows({{"", ""}, {"-33.87", "151.21"}, {"-33.87", "151.21"}, {"38.72", "-9.14"}});
    for (int row = 1; row <= 4; ++row)
        form->SG->SetCells(TTracemap::ColRoundTrip, row, row == 4 ? "40 ms" : "1 ms");
    form->HopInfo.assign(5, HopDetails{});
    HopDetails& named = form->HopInfo[2];
    named = Located("Sydney", "AU", "hostname");
    named.DatabaseCity = "Potsdam";
    named.DatabaseCountry = "DE";
    named.DatabaseGranularity = "City";
    named.DatabaseLatitude = "52.4";
    named.DatabaseLongitude = "13.07";
    form->HopInfo[3] = Located("Sydney", "AU", "database");
    form->HopInfo[4] = Located("Lisbon", "PT", "database");
    form->OriginSetting = "52.52,13.40";
    form->GeoRow = 4;
    form->JudgeHops();

    std::vector<int> drawn;
    for (const TTracemap::MapHop& hop : form->DrawnHops())
        drawn.push_back(hop.Row);
    EXPECT_EQ(drawn, (std::vector<int>{2, 4}));
    EXPECT_EQ(form->HopInfo[2].DrawnFrom, "database");
    EXPECT_EQ(form->HopInfo[3].Drawn, "false");
    EXPECT_EQ(form->SG->Cells(TTracemap::ColLatitude, 3), "-33.87");
    EXPECT_EQ(form->HopHint(3), "Sydney, AU\nOrt nach IP-Datenbank\n"
                                "Nicht gezeichnet: Laut Datenbank Sydney, AU – 16 090 km vom "
                                "Start; 1 ms erlauben höchstens 200 km\nStart eingestellt");
    EXPECT_NE(form->HopHint(2).find("Gezeichnet laut Datenbank, denn: Laut Hostname Sydney, AU"),
              std::string::npos)
        << form->HopHint(2);

    Paint();
    const QImage shown = Shown(form->PAINT);
    const QImage bare = Bare();
    const QPoint potsdam(332, 64); // 52.4, 13.07
    const QPoint lisbon(294, 88);  // 38.72, -9.14
    EXPECT_EQ(shown.pixel(sydney), bare.pixel(sydney));
    EXPECT_EQ(shown.pixel(potsdam), red);
    ExpectStraightLine(shown, bare, potsdam, lisbon, red, 3);
}

} // namespace
