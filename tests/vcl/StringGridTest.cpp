#include "vcl/Forms.h"
#include "vcl/Grids.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QToolTip>

#include "ToolTipAt.h"

#include <gtest/gtest.h>

namespace {

class StringGridTest : public testing::Test {
protected:
    StringGridTest() {
        form.SetClientSize(620, 200);
        grid->SetParent(&form);
        grid->SetBounds(5, 56, 605, 85);
        grid->SetColCount(6);
        grid->SetRowCount(2);
        grid->SetDefaultRowHeight(15);
        const int widths[] = {22, 116, 271, 60, 51, 51};
        for (int col = 0; col < 6; ++col)
            grid->SetColWidths(col, widths[col]);
        grid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine |
                         goRangeSelect | goRowSizing | goRowSelect);
        form.Show();
    }

    TForm form{nullptr};
    TStringGrid* grid = new TStringGrid(&form);
};

TEST_F(StringGridTest, ReadsOutsideAreEmptyAndWritesOutsideChangeNothing) {
    grid->SetCells(1, 1, "192.0.2.1");
    for (const auto& [col, row] :
         std::vector<std::pair<int, int>>{{-1, 0}, {6, 1}, {0, 2}, {0, -1}, {1000000, 1000000}}) {
        grid->SetCells(col, row, "x");
        EXPECT_EQ(grid->Cells(col, row), "") << col << "," << row;
    }
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->ColCount(), 6);
    EXPECT_EQ(grid->Cells(1, 1), "192.0.2.1");
}

TEST_F(StringGridTest, ShrinkingDropsTheCutRowsAndGrowingAddsEmptyOnes) {
    grid->SetRowCount(5);
    for (int row = 1; row < 5; ++row)
        grid->SetCells(2, row, "hop" + std::to_string(row));
    grid->SetRowCount(3);
    EXPECT_EQ(grid->Cells(2, 2), "hop2");
    grid->SetRowCount(5);
    EXPECT_EQ(grid->Cells(2, 3), "");
    EXPECT_EQ(grid->Cells(2, 4), "");
    grid->SetRowCount(0); // never fewer than the header and one data row
    EXPECT_EQ(grid->RowCount(), 2);
}

TEST_F(StringGridTest, ColumnWidthsAndRowsFitLikeTheDesign) {
    const int widths[] = {22, 116, 271, 60, 51, 51};
    for (int col = 0; col < 6; ++col)
        EXPECT_EQ(grid->ColWidths(col), widths[col]);
    EXPECT_EQ(grid->DefaultRowHeight(), 15);
}

TEST_F(StringGridTest, MouseToCellCountsTheHeaderAsRowZero) {
    grid->SetRowCount(4);
    struct Case {
        int x, y, col, row;
    };
    // Columns start at 0, 23, 140, 412, 473, 525; rows are 16 pixels with their line.
    const Case cases[] = {
        {5, 5, 0, 0},    {30, 5, 1, 0},   {30, 20, 1, 1},    {150, 37, 2, 2},  {420, 50, 3, 3},
        {530, 50, 5, 3}, {30, 70, 1, -1}, {590, 20, -1, -1}, {-1, 20, -1, -1}, {30, -1, -1, -1},
    };
    for (const Case& c : cases) {
        int col = 99;
        int row = 99;
        grid->MouseToCell(c.x, c.y, col, row);
        const int expectedCol = c.row < 0 ? -1 : c.col;
        EXPECT_EQ(col, expectedCol) << c.x << "," << c.y;
        EXPECT_EQ(row, c.row) << c.x << "," << c.y;
    }
}

TEST_F(StringGridTest, RowFollowsTheSelectionAndStaysOnDataRows) {
    grid->SetRowCount(4);
    grid->SetRow(3);
    EXPECT_EQ(grid->Row(), 3);
    grid->SetRow(0);
    EXPECT_EQ(grid->Row(), 3);
    grid->SetRow(4);
    EXPECT_EQ(grid->Row(), 3);
}

// A failure line in the host-name column is longer than the column: its cell shows the
// whole text as a tooltip; a text that fits shows none.
TEST_F(StringGridTest, ACellWhoseTextDoesNotFitShowsItAsItsTooltip) {
    grid->SetRowCount(3);
    const std::string cut = "ICMP nicht erlaubt: Abhilfe als root: setcap cap_net_raw+ep "
                            "/usr/libexec/tracemap/tracemap-echo";
    grid->SetCells(2, 1, cut);
    grid->SetCells(2, 2, "r1.tracemap.test");
    QWidget* viewport = static_cast<QAbstractScrollArea*>(grid->Widget())->viewport();
    const auto hover = [&](int x, int y) { return ToolTipAt(viewport, QPoint(x, y)); };
    // Rows are 16 pixels; the host-name column runs from 140 to 411.
    EXPECT_EQ(hover(150, 5), cut);
    EXPECT_EQ(hover(150, 21), "");
    EXPECT_EQ(hover(30, 5), ""); // the empty address cell
    EXPECT_EQ(hover(150, 5), cut);
    EXPECT_EQ(hover(150, 60), ""); // below the last row
    QToolTip::hideText();
}

} // namespace
