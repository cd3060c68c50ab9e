// The hop table's context menu, driven by real mouse, wheel and key events on the grid.
#include "HopTableInput.h"
#include "MainWindowFixture.h"
#include "ScriptedPlatform.h"

#include "app/Tracemap.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace hoptable;

namespace {

using Items = std::vector<std::string>;
using Urls = std::vector<std::string>;

std::string Offer(const std::string& host) {
    return "< " + host + " > im Browser öffnen";
}

// The main window as it shows right after start, on the scripted platform, whose shell
// records what it is asked to open.
class HopMenu : public ::testing::Test {
protected:
    HopMenu() { form = ShowMainWindow(true); }
    ~HopMenu() override {
        CloseMenu(form);
        CloseMainWindow(form);
    }

    TStringGrid* Grid() const { return form->SG; }
    QPoint At(int col, int row) const { return CellPoint(form->SG, col, row); }
    void LeftClick(int col, int row) { Click(Grid(), Qt::LeftButton, At(col, row)); }
    // A right click somewhere; returns the items the opened menu shows, and closes it.
    Items RightClickAt(QPoint screen) {
        Click(Grid(), Qt::RightButton, screen);
        EXPECT_TRUE(Menu(form)->isVisible());
        Items items = VisibleItems(form);
        CloseMenu(form);
        return items;
    }
    Items RightClick(int col, int row) { return RightClickAt(At(col, row)); }
    // Scrolls the table by its scroll bar so that the given row is the first one shown.
    void ScrollTo(int firstRow) { View(Grid())->verticalScrollBar()->setValue(firstRow - 1); }
    std::pair<int, int> Highlighted() const {
        return {Grid()->SelectionTop(), Grid()->SelectionBottom()};
    }

    win32::testing::ScriptedPlatform platform;
    TTracemap* form = nullptr;
};

// The window with a route of six hops in its table.
class HopMenuOnRoute : public HopMenu {
protected:
    HopMenuOnRoute() {
        const char* rows[][3] = {
            {"192.0.2.1", "router1.example", "3 ms"},
            {"192.0.2.2", "router2.example", "4 ms"},
            {"198.51.100.3", "", "5 ms"},
            {"", "", "5000 ms"},
            {"203.0.113.5", "fuenf.example", "8 ms"},
            {"203.0.113.9", "ziel.example", "9 ms"},
        };
        form->SG->SetRowCount(7);
        for (int row = 1; row <= 6; ++row) {
            form->SG->SetCells(TTracemap::ColNumber, row, std::to_string(row));
            for (int col = 1; col <= 3; ++col)
                form->SG->SetCells(col, row, rows[row - 1][col - 1]);
        }
        QApplication::processEvents();
    }
};

TEST_F(HopMenu, RightAfterStartARightClickOpensTheMenuWithNoItem) {
    EXPECT_EQ(RightClick(2, 1), Items{});
    EXPECT_FALSE(form->OPEN_URI->Visible());
    EXPECT_EQ(form->SelectedHost, "");
    EXPECT_TRUE(Grid()->Focused());
}

TEST_F(HopMenu, ALeftClickOnTheEmptyRowAfterStartOffersNothing) {
    LeftClick(2, 1);
    EXPECT_EQ(Highlighted(), std::make_pair(1, 1));
    EXPECT_FALSE(form->OPEN_URI->Visible());
    EXPECT_EQ(RightClick(2, 1), Items{});
}

TEST_F(HopMenuOnRoute, ALeftClickPicksTheHostNameOrElseTheAddressAndChoosingOpensIt) {
    struct Case {
        int col, row;
        std::string offered; // empty: no item
    };
    const Case cases[] = {
        {2, 1, "router1.example"}, {5, 2, "router2.example"}, {1, 3, "198.51.100.3"}, {3, 4, ""},
        {4, 1, "router1.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + ", column " + std::to_string(c.col));
        platform.shell.Clear();
        LeftClick(c.col, c.row);
        EXPECT_EQ(Highlighted(), std::make_pair(c.row, c.row));
        EXPECT_EQ(form->SelectedHost, c.offered);
        Click(Grid(), Qt::RightButton, At(c.col, c.row));
        ASSERT_TRUE(Menu(form)->isVisible());
        if (c.offered.empty()) {
            EXPECT_EQ(VisibleItems(form), Items{});
            CloseMenu(form);
            continue;
        }
        EXPECT_EQ(VisibleItems(form), Items{Offer(c.offered)});
        ChooseItem(form);
        EXPECT_FALSE(Menu(form)->isVisible());
        EXPECT_EQ(platform.shell.Urls(), Urls{"http://" + c.offered});
    }
}

TEST_F(HopMenuOnRoute, ALeftClickInTheNumberColumnSelectsTheRowButHidesTheItem) {
    LeftClick(2, 1);
    LeftClick(0, 2);
    EXPECT_EQ(Highlighted(), std::make_pair(2, 2));
    EXPECT_FALSE(form->OPEN_URI->Visible());
    EXPECT_EQ(form->SelectedHost, "router1.example");
    EXPECT_EQ(RightClick(2, 2), Items{});
}

TEST_F(HopMenuOnRoute, ARightOrMiddlePressElsewhereKeepsTheLeftClickedHostAndTheSelection) {
    ScrollTo(2); // rows 2 to 5 are shown
    LeftClick(2, 2);
    Press(Grid(), Qt::MiddleButton, At(2, 5));
    Release(Grid(), Qt::MiddleButton, At(2, 5));
    EXPECT_FALSE(Menu(form)->isVisible());
    EXPECT_EQ(form->SelectedHost, "router2.example");
    EXPECT_EQ(RightClick(2, 5), Items{Offer("router2.example")});
    EXPECT_EQ(Highlighted(), std::make_pair(2, 2));

    Click(Grid(), Qt::RightButton, At(1, 5));
    EXPECT_EQ(Menu(form)->pos(), At(1, 5)); // the menu opens at the pointer
    ChooseItem(form);
    EXPECT_EQ(platform.shell.Urls(), Urls{"http://router2.example"});
}

TEST_F(HopMenuOnRoute, PressesOffTheDataCellsHideTheItemUntilTheNextLeftClick) {
    form->SG->SetRowCount(3); // room below the last row
    LeftClick(2, 1);
    // The release decides where the menu was asked for: here on the header row.
    Press(Grid(), Qt::RightButton, At(2, 1));
    EXPECT_TRUE(form->OPEN_URI->Visible());
    Release(Grid(), Qt::RightButton, At(2, 0));
    EXPECT_EQ(VisibleItems(form), Items{});
    CloseMenu(form);
    EXPECT_EQ(RightClick(2, 1), Items{});

    LeftClick(2, 1);
    EXPECT_EQ(RightClickAt(BelowLastRow(Grid())), Items{});
    EXPECT_EQ(RightClick(3, 1), Items{});

    // Left clicks on the header or below the rows select nothing and hide the item.
    LeftClick(2, 1);
    Click(Grid(), Qt::LeftButton, At(2, 0));
    EXPECT_FALSE(form->OPEN_URI->Visible());
    LeftClick(2, 1);
    Click(Grid(), Qt::LeftButton, BelowLastRow(Grid()));
    EXPECT_FALSE(form->OPEN_URI->Visible());
    EXPECT_EQ(Highlighted(), std::make_pair(1, 1));
    EXPECT_EQ(form->SelectedHost, "router1.example");
    EXPECT_EQ(form->OPEN_URI->Caption(), Offer("router1.example"));
}

TEST_F(HopMenuOnRoute, TheMenuKeyAndShiftF10OpenAnEmptyMenuAtTheTopLeftCorner) {
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Menu, Qt::NoModifier},
                                                              {Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(key);
        LeftClick(2, 1);
        ASSERT_TRUE(form->OPEN_URI->Visible());
        Key(Grid(), key, modifiers);
        ASSERT_TRUE(Menu(form)->isVisible());
        const TPoint corner = Grid()->ClientToScreen(TPoint{0, 0});
        EXPECT_EQ(Menu(form)->pos(), QPoint(corner.X, corner.Y));
        EXPECT_EQ(VisibleItems(form), Items{});
        CloseMenu(form);
        EXPECT_EQ(RightClick(2, 1), Items{});
        EXPECT_EQ(form->SelectedHost, "router1.example");
    }
}

TEST_F(HopMenuOnRoute, ArrowKeysMoveTheHighlightButTheMenuOffersTheLeftClickedRow) {
    LeftClick(2, 1);
    Key(Grid(), Qt::Key_Down);
    Key(Grid(), Qt::Key_Down);
    EXPECT_EQ(Highlighted(), std::make_pair(3, 3));
    EXPECT_EQ(RightClick(2, 3), Items{Offer("router1.example")});
}

TEST_F(HopMenuOnRoute, EachWheelNotchMovesTheHighlightByOneAndOffersTheRowUnderThePointer) {
    const QPoint overRow1 = At(2, 1);
    LeftClick(2, 1);
    WheelNotch(Grid(), true, At(2, 3));
    EXPECT_EQ(Highlighted(), std::make_pair(2, 2));
    EXPECT_EQ(form->SelectedHost, "198.51.100.3");
    EXPECT_TRUE(form->OPEN_URI->Visible());

    // Never past the last row, never onto the header row.
    for (int notch = 0; notch < 8; ++notch)
        WheelNotch(Grid(), true, overRow1);
    EXPECT_EQ(Highlighted(), std::make_pair(6, 6));
    for (int notch = 0; notch < 8; ++notch)
        WheelNotch(Grid(), false, At(2, 0));
    EXPECT_EQ(Highlighted(), std::make_pair(1, 1));
    EXPECT_FALSE(form->OPEN_URI->Visible()); // the pointer was on the header row

    // Without the keyboard focus the grid does not hear the wheel.
    LeftClick(2, 2);
    form->IPV4->SetFocus();
    WheelNotch(Grid(), true, At(2, 1));
    EXPECT_EQ(Highlighted(), std::make_pair(2, 2));
    EXPECT_EQ(form->SelectedHost, "router2.example");
    EXPECT_TRUE(form->OPEN_URI->Visible());
}

TEST_F(HopMenu, TheItemShowsTheEmblemBesideItsCaption) {
    const QAction* item = form->OPEN_URI->Action();
    ASSERT_FALSE(item->icon().isNull());
    EXPECT_TRUE(item->isIconVisibleInMenu());
    const QImage shown =
        item->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage emblem =
        form->ImageList1->Image(0).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, emblem);
}

// A hop without a name offers its address: a global one opens (IPv6 in brackets), one that
// leads to no host of the route (a silent hop's 0.0.0.0, the local machine, the link) is not
// offered at all, and a right click shows no item for it.
TEST_F(HopMenuOnRoute, AnAddressIsOfferedOnlyWhereItLeadsToAHost) {
    struct Case {
        std::string address;
        std::string opened; // empty: not offered
    };
    const Case cases[] = {
        {"198.51.100.3", "http://198.51.100.3"},
        {"2001:db8::5", "http://[2001:db8::5]/"},
        {"2001:db8:0:3::10", "http://[2001:db8:0:3::10]/"},
        {"0.0.0.0", ""},
        {"::", ""},
        {"127.0.0.1", ""},
        {"::1", ""},
        {"169.254.169.254", ""},
        {"fe80::1", ""},
        {"224.0.0.1", ""},
        {"ff02::1", ""},
        {"255.255.255.255", ""},
        {"::ffff:127.0.0.1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        platform.shell.Clear();
        form->SG->SetCells(TTracemap::ColAddress, 3, c.address);
        LeftClick(1, 3);
        EXPECT_EQ(form->SelectedHost, c.address);
        EXPECT_EQ(form->OPEN_URI->Visible(), !c.opened.empty());
        Click(Grid(), Qt::RightButton, At(1, 3));
        ASSERT_TRUE(Menu(form)->isVisible());
        if (c.opened.empty()) {
            EXPECT_EQ(VisibleItems(form), Items{});
            CloseMenu(form);
            // Chosen all the same (by a stale menu, say), it opens nothing.
            form->OPEN_URIClick(nullptr);
            EXPECT_EQ(platform.shell.Urls(), Urls{});
            continue;
        }
        EXPECT_EQ(VisibleItems(form), Items{Offer(c.address)});
        ChooseItem(form);
        EXPECT_EQ(platform.shell.Urls(), Urls{c.opened});
    }
}

// A name that always means this machine ("localhost", any name under it, the hosts file's
// loopback names) is never offered and never opened, whatever its letter case or final
// dot; names that merely contain such a word are hosts like any other.
TEST_F(HopMenuOnRoute, ANameOfThisMachineIsNeverOffered) {
    const struct {
        const char* host;
        bool offered;
    } cases[] = {
        {"localhost", false},
        {"LOCALHOST", false},
        {"localhost.", false},
        {"foo.localhost", false},
        {"Foo.LocalHost.", false},
        {"a.b.c.localhost", false},
        {"localhost.localdomain", false},
        {"LocalHost.LocalDomain.", false},
        {"ip6-localhost", false},
        {"ip6-loopback", false},
        {"IP6-LOOPBACK", false},
        {"localhost6", false},
        {"ip6-allnodes", false},
        {"localhost.example", true},
        {"mylocalhost", true},
        {"localhost-1.example", true},
        {"foolocalhost.example", true},
        {"ip6-localhost.example", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        platform.shell.Clear();
        form->SG->SetCells(TTracemap::ColHost, 1, c.host);
        LeftClick(2, 1);
        EXPECT_EQ(form->OPEN_URI->Visible(), c.offered);
        form->OPEN_URIClick(nullptr);
        EXPECT_EQ(platform.shell.Urls(),
                  c.offered ? Urls{"http://" + std::string(c.host)} : Urls{});
    }
}

// Host texts from the name service or the hosts file: only a plain host is opened, as
// exactly that host. The menu offers each text as it is.
struct HostText {
    const char* name;
    std::string host;
    bool opened;
};

class HostTexts : public HopMenuOnRoute, public ::testing::WithParamInterface<HostText> {};

TEST_P(HostTexts, OnlyAPlainHostIsOpened) {
    const HostText& c = GetParam();
    form->SG->SetCells(TTracemap::ColHost, 1, c.host);
    LeftClick(2, 1);
    Click(Grid(), Qt::RightButton, At(2, 1));
    ASSERT_EQ(VisibleItems(form), Items{Offer(c.host)});
    ChooseItem(form);
    EXPECT_FALSE(Menu(form)->isVisible());
    EXPECT_EQ(platform.shell.Urls(), c.opened ? Urls{"http://" + c.host} : Urls{});
}

const std::string label63(63, 'a');
const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');

INSTANTIATE_TEST_SUITE_P(
    HopMenu, HostTexts,
    ::testing::Values(
        HostText{"Name", "router-1.example.net", true},
        HostText{"Underscore", "_srv.Example", true}, HostText{"Address", "198.51.100.3", true},
        HostText{"SingleLabel", "router", true}, HostText{"Label63", label63 + ".example", true},
        HostText{"Total253", longest, true}, HostText{"Label64", label63 + "a.example", false},
        HostText{"Total254", longest + "b", false}, HostText{"Path", "evil.example/phish", false},
        HostText{"Backslash", "evil.example\\phish", false},
        HostText{"UserInfo", "user@evil.example", false},
        HostText{"HostAsUserInfo", "bank.example@evil.example", false},
        HostText{"Query", "evil.example?q=1", false},
        HostText{"Fragment", "evil.example#top", false},
        HostText{"Port", "evil.example:8080", false},
        HostText{"Script", "javascript:alert(1)", false},
        HostText{"FileUrl", "file:///etc/passwd", false}, HostText{"Blank", "evil example", false},
        HostText{"LeadingBlank", " evil.example", false}, HostText{"Tab", "evil.example\t", false},
        HostText{"LineBreak", "evil\r\nexample", false},
        HostText{"NulAndControl", std::string("evil\0\x01.example", 14), false},
        HostText{"PercentEscape", "evil%2eexample", false},
        HostText{"Semicolon", "ev;il.example", false},
        HostText{"CommandSubstitution", "$(reboot)", false}, HostText{"Quotes", "'evil'", false},
        HostText{"NonAscii", "ümlaut.example", false},
        HostText{"FailureText", "Zeitüberschreitung der Anforderung", false},
        HostText{"EmptyLabel", "evil..example", false}, HostText{"LeadingDot", ".example", false},
        HostText{"TrailingDot", "example.", false}, HostText{"OnlyADot", ".", false},
        HostText{"Ipv6Literal", "[::1]", false},
        // Texts that the URL parser reads as other addresses, and near misses that are names.
        HostText{"HexAndShortForm", "0x7f.1", false}, HostText{"OneNumber", "2130706433", false},
        HostText{"Zero", "0", false}, HostText{"ShortDotted", "127.1", false},
        HostText{"OctalOctet", "010.0.0.1", false}, HostText{"LeadingZero", "192.0.2.01", false},
        HostText{"OctetTooLarge", "192.0.2.256", false},
        HostText{"FiveParts", "192.0.2.1.5", false},
        HostText{"DigitsLastLabel", "router.example.123", false},
        HostText{"HexLastLabel", "router.example.0xff", false},
        HostText{"BareHexPrefix", "router.0X", false},
        HostText{"DigitsFirstLabel", "123.example", true},
        HostText{"HexLookingWord", "router.cafe", true},
        HostText{"NotQuiteHex", "router.0xg1", true},
        HostText{"UpperCase", "ROUTER.Example", true}),
    [](const ::testing::TestParamInfo<HostText>& test) { return std::string(test.param.name); });

} // namespace
