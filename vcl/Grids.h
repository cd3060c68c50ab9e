// The string grid: a table of texts with one fixed header row (row 0).
#pragma once

#include "vcl/Controls.h"

#include <string>
#include <vector>

// The options a form gives the grid. The header row always shows its lines, whatever
// goFixedVertLine and goFixedHorzLine say, and rows keep their height under goRowSizing (a
// grid without a fixed column offers no edge to drag): Options() reports them as set.
enum TGridOption {
    goFixedVertLine = 1,
    goFixedHorzLine = 2,
    goVertLine = 4,
    goHorzLine = 8,
    goRangeSelect = 16,
    goRowSizing = 32,
    goRowSelect = 64,
    goEditing = 128,
    goColSizing = 256,
    goColMoving = 512,
};
using TGridOptions = int;

class GridView;
class GridModel;

class TStringGrid : public TWinControl {
public:
    explicit TStringGrid(TComponent* owner);
    ~TStringGrid() override;

    int ColCount() const;
    void SetColCount(int count);
    // Rows including the header row; at least 2. Rows cut off lose their texts.
    int RowCount() const;
    void SetRowCount(int count);
    int FixedRows() const { return 1; }

    // A cell outside the table reads as an empty text; a write outside it changes nothing.
    std::string Cells(int col, int row) const;
    void SetCells(int col, int row, const std::string& text);

    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return rowHeight_; }
    void SetDefaultRowHeight(int height);
    TGridOptions Options() const { return options_; }
    void SetOptions(TGridOptions options);
    void SetColor(TColor cells, TColor fixed);
    void SetFont(const std::string& name, int height, TColor color);

    // The row with the focus (1 .. RowCount - 1).
    int Row() const;
    void SetRow(int row);
    // First and last selected rows of the selected range.
    int SelectionTop() const;
    int SelectionBottom() const;

    // The cell under a point of the client area; -1, -1 when there is none.
    void MouseToCell(int x, int y, int& col, int& row) const;

    TMouseEvent OnMouseDown;
    TContextPopupEvent OnContextPopup;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    // The tooltip of a point beyond a cut-off cell's whole text, which comes first.
    TGetHintEvent OnGetHint;

private:
    friend class GridView;
    GridView* view_;
    GridModel* model_;
    int rowHeight_ = 24;
    TGridOptions options_ =
        goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
};
