#include "vcl/Grids.h"

#include "vcl/Graphics.h"
#include "vcl/Menus.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (modifiers & Qt::AltModifier)
        shift |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    if (buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (buttons & Qt::RightButton)
        shift |= ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    return shift;
}

} // namespace

// Texts of all rows; grid row 0 is the header, grid row r is model row r - 1.
class GridModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(cells_.size()) - 1;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : cols_;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return ToQString(Cell(index.column(), index.row() + 1));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return ToQString(Cell(section, 0));
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    int Rows() const { return static_cast<int>(cells_.size()); }
    int Cols() const { return cols_; }
    std::string Cell(int col, int row) const {
        if (col < 0 || col >= cols_ || row < 0 || row >= Rows())
            return {};
        return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    }
    void SetCell(int col, int row, const std::string& text) {
        if (col < 0 || col >= cols_ || row < 0 || row >= Rows())
            return;
        cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = text;
        if (row == 0)
            emit headerDataChanged(Qt::Horizontal, col, col);
        else
            emit dataChanged(index(row - 1, col), index(row - 1, col), {Qt::DisplayRole});
    }
    void Resize(int cols, int rows) {
        cols = std::max(cols, 1);
        rows = std::max(rows, 2);
        if (cols != cols_) {
            beginResetModel();
            cols_ = cols;
            for (auto& row : cells_)
                row.resize(static_cast<std::size_t>(cols_));
            cells_.resize(static_cast<std::size_t>(rows),
                          std::vector<std::string>(static_cast<std::size_t>(cols_)));
            endResetModel();
            return;
        }
        const int old = Rows();
        if (rows > old) {
            beginInsertRows({}, old - 1, rows - 2);
            cells_.resize(static_cast<std::size_t>(rows),
                          std::vector<std::string>(static_cast<std::size_t>(cols_)));
            endInsertRows();
        } else if (rows < old) {
            beginRemoveRows({}, rows - 1, old - 2);
            cells_.resize(static_cast<std::size_t>(rows));
            endRemoveRows();
        }
    }

private:
    int cols_ = 5;
    std::vector<std::vector<std::string>> cells_{5, std::vector<std::string>(5)};
};

// The grid's window: it delivers mouse, wheel and context-menu events in the order of the
// class library's grid, whatever order the windowing system has.
class GridView : public QTableView {
public:
    explicit GridView(TStringGrid* grid) : grid_(grid) {}

protected:
    bool viewportEvent(QEvent* event) override {
        if (event->type() != QEvent::ToolTip)
            return QTableView::viewportEvent(event);
        // A cell whose text does not fit its column shows the whole text as its tooltip,
        // followed by what the grid's hint handler says of the point.
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QRect cell = visualRect(index);
        std::string text;
        if (index.isValid() && sizeHintForIndex(index).width() > cell.width())
            text = FromQString(index.data().toString());
        if (grid_->OnGetHint) {
            const TPoint client =
                grid_->ScreenToClient(TPoint{help->globalPos().x(), help->globalPos().y()});
            std::string hint;
            DispatchEvent([&] { grid_->OnGetHint(grid_, client.X, client.Y, hint); });
            if (!hint.empty())
                text += (text.empty() ? "" : "\n") + hint;
        }
        ShowHintText(text, help->globalPos(), viewport(), cell);
        return true;
    }
    void mousePressEvent(QMouseEvent* event) override { Press(event, false); }
    // The second press of a double click is a press like the first.
    void mouseDoubleClickEvent(QMouseEvent* event) override { Press(event, true); }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Dragging selects a run of rows only from a press on a cell.
        if ((event->buttons() & Qt::LeftButton) && leftOnCell_)
            QTableView::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && leftOnCell_)
            QTableView::mouseReleaseEvent(event);
        else if (event->button() == Qt::RightButton)
            MouseContextRequest(event, viewport());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The header row: a press takes the focus and selects nothing; a right release asks
        // for the context menu as it does over the cells.
        if (watched == horizontalHeader()->viewport()) {
            // Cast only once the type says it is a mouse event: the header gets others too.
            const auto mouseEvent = [event] { return static_cast<QMouseEvent*>(event); };
            if (event->type() == QEvent::MouseButtonPress ||
                event->type() == QEvent::MouseButtonDblClick) {
                setFocus(Qt::MouseFocusReason);
                ReportMouseDown(mouseEvent(), horizontalHeader()->viewport());
                return true;
            }
            if (event->type() == QEvent::MouseButtonRelease) {
                if (mouseEvent()->button() == Qt::RightButton)
                    MouseContextRequest(mouseEvent(), horizontalHeader()->viewport());
                return true;
            }
        }
        return QTableView::eventFilter(watched, event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
        const bool shiftF10 =
            event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
        if (menuKey || shiftF10) {
            // A request from the keyboard has no point; the menu opens at the client origin.
            ContextRequest(TPoint{-1, -1}, grid_->ClientToScreen(TPoint{0, 0}));
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // Some windowing systems send their own request on the right press or the menu key;
        // the grid raises its requests itself, on the right release and on the keys above.
        event->accept();
    }
    void wheelEvent(QWheelEvent* event) override {
        // Wheel notches reach the grid only while it has the keyboard focus.
        if (!hasFocus()) {
            event->ignore();
            return;
        }
        accumulated_ += event->angleDelta().y();
        const TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
        const QPoint screen = event->globalPosition().toPoint();
        while (std::abs(accumulated_) >= 120) {
            const bool down = accumulated_ < 0;
            accumulated_ += down ? 120 : -120;
            bool handled = false;
            const auto& handler = down ? grid_->OnMouseWheelDown : grid_->OnMouseWheelUp;
            if (handler)
                DispatchEvent([&] {
                    handler(grid_, shift, TPoint{screen.x(), screen.y()}, handled);
                });
            if (!handled) {
                const int row = grid_->Row() + (down ? 1 : -1);
                if (row >= 1 && row < grid_->RowCount())
                    grid_->SetRow(row);
            }
        }
        event->accept();
    }

private:
    // Every press takes the focus; a left press on a cell then selects its row, and only
    // then does the program hear of the press. Other buttons leave the selection alone,
    // and so does a press beside the cells.
    void Press(QMouseEvent* event, bool secondOfDoubleClick) {
        setFocus(Qt::MouseFocusReason);
        if (event->button() == Qt::LeftButton) {
            leftOnCell_ = indexAt(event->position().toPoint()).isValid();
            if (leftOnCell_ && secondOfDoubleClick)
                QTableView::mouseDoubleClickEvent(event);
            else if (leftOnCell_)
                QTableView::mousePressEvent(event);
        }
        ReportMouseDown(event, viewport());
    }
    TPoint ClientPoint(QMouseEvent* event, QWidget* source) const {
        const QPoint global = source->mapToGlobal(event->position().toPoint());
        return grid_->ScreenToClient(TPoint{global.x(), global.y()});
    }
    void ReportMouseDown(QMouseEvent* event, QWidget* source) {
        if (!grid_->OnMouseDown)
            return;
        const TPoint client = ClientPoint(event, source);
        const TMouseButton button = event->button() == Qt::LeftButton    ? mbLeft
                                    : event->button() == Qt::RightButton ? mbRight
                                                                         : mbMiddle;
        const TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
        DispatchEvent([&] { grid_->OnMouseDown(grid_, button, shift, client.X, client.Y); });
    }
    void MouseContextRequest(QMouseEvent* event, QWidget* source) {
        const QPoint global = source->mapToGlobal(event->position().toPoint());
        ContextRequest(ClientPoint(event, source), TPoint{global.x(), global.y()});
    }
    // Raises OnContextPopup with the client point; unless the handler took the request,
    // the grid's popup menu opens at the screen point.
    void ContextRequest(const TPoint& client, const TPoint& screen) {
        bool handled = false;
        if (grid_->OnContextPopup)
            DispatchEvent([&] { grid_->OnContextPopup(grid_, client, handled); });
        TPopupMenu* menu = grid_->PopupMenu();
        if (!handled && menu && menu->AutoPopup())
            menu->Popup(screen.X, screen.Y);
    }

    TStringGrid* grid_;
    int accumulated_ = 0;
    bool leftOnCell_ = false;
};

TStringGrid::TStringGrid(TComponent* owner)
    : TWinControl(owner, new GridView(this), true), model_(new GridModel) {
    view_ = static_cast<GridView*>(Widget());
    model_->setParent(view_);
    view_->setModel(model_);
    view_->horizontalHeader()->viewport()->installEventFilter(view_);
    view_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    view_->setLineWidth(2);
    view_->verticalHeader()->hide();
    QHeaderView* header = view_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(1);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setMinimumSectionSize(1);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->setTabKeyNavigation(false); // Tab leaves the grid for the next control
    view_->setTextElideMode(Qt::ElideNone);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    SetDefaultRowHeight(rowHeight_);
    SetOptions(options_);
}

TStringGrid::~TStringGrid() = default;

int TStringGrid::ColCount() const {
    return model_->Cols();
}
void TStringGrid::SetColCount(int count) {
    model_->Resize(count, model_->Rows());
}
int TStringGrid::RowCount() const {
    return model_->Rows();
}
void TStringGrid::SetRowCount(int count) {
    model_->Resize(model_->Cols(), count);
}

std::string TStringGrid::Cells(int col, int row) const {
    return model_->Cell(col, row);
}
void TStringGrid::SetCells(int col, int row, const std::string& text) {
    model_->SetCell(col, row, text);
}

// A column's width excludes the grid line to its right; the view's section includes it.
int TStringGrid::ColWidths(int col) const {
    return view_->horizontalHeader()->sectionSize(col) - 1;
}
void TStringGrid::SetColWidths(int col, int width) {
    if (col >= 0 && col < ColCount())
        view_->horizontalHeader()->resizeSection(col, width + 1);
}
void TStringGrid::SetDefaultColWidth(int width) {
    view_->horizontalHeader()->setDefaultSectionSize(width + 1);
}

void TStringGrid::SetDefaultRowHeight(int height) {
    rowHeight_ = height;
    view_->verticalHeader()->setDefaultSectionSize(height + 1);
    view_->horizontalHeader()->setFixedHeight(height + 1);
}

void TStringGrid::SetOptions(TGridOptions options) {
    options_ = options;
    view_->setShowGrid((options & (goVertLine | goHorzLine)) != 0);
    view_->setSelectionBehavior((options & goRowSelect) ? QAbstractItemView::SelectRows
                                                        : QAbstractItemView::SelectItems);
    view_->setSelectionMode((options & goRangeSelect) ? QAbstractItemView::ContiguousSelection
                                                      : QAbstractItemView::SingleSelection);
    view_->setEditTriggers((options & goEditing) ? QAbstractItemView::DoubleClicked
                                                 : QAbstractItemView::NoEditTriggers);
    view_->horizontalHeader()->setSectionsMovable((options & goColMoving) != 0);
    view_->horizontalHeader()->setSectionResizeMode(
        (options & goColSizing) ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void TStringGrid::SetColor(TColor cells, TColor fixed) {
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Base, ToQColor(cells));
    view_->setPalette(palette);
    view_->horizontalHeader()->setStyleSheet(
        QString("QHeaderView::section { background-color: %1; color: black; padding: 0 2px;"
                " border: none; border-right: 1px solid gray; border-bottom: 1px solid gray; }")
            .arg(ToQColor(fixed).name()));
}

void TStringGrid::SetFont(const std::string& name, int height, TColor color) {
    QFont font(ToQString(name));
    font.setPixelSize(height < 0 ? -height : height);
    font.setStyleHint(QFont::SansSerif);
    view_->setFont(font);
    view_->horizontalHeader()->setFont(font);
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Text, ToQColor(color));
    view_->setPalette(palette);
}

int TStringGrid::Row() const {
    const QModelIndex current = view_->currentIndex();
    return current.isValid() ? current.row() + 1 : 1;
}

void TStringGrid::SetRow(int row) {
    if (row < 1 || row >= RowCount())
        return;
    const int col = std::max(view_->currentIndex().column(), 0);
    view_->setCurrentIndex(model_->index(row - 1, col));
}

int TStringGrid::SelectionTop() const {
    const auto rows = view_->selectionModel()->selectedRows();
    int top = RowCount();
    for (const auto& index : rows)
        top = std::min(top, index.row() + 1);
    return rows.isEmpty() ? Row() : top;
}

int TStringGrid::SelectionBottom() const {
    const auto rows = view_->selectionModel()->selectedRows();
    int bottom = 0;
    for (const auto& index : rows)
        bottom = std::max(bottom, index.row() + 1);
    return rows.isEmpty() ? Row() : bottom;
}

void TStringGrid::MouseToCell(int x, int y, int& col, int& row) const {
    col = -1;
    row = -1;
    const QSize client = view_->contentsRect().size();
    if (x < 0 || y < 0 || x >= client.width() || y >= client.height())
        return;
    const int headerHeight = view_->horizontalHeader()->height();
    const int c = view_->horizontalHeader()->logicalIndexAt(x);
    int r = 0;
    if (y >= headerHeight) {
        const int modelRow = view_->verticalHeader()->logicalIndexAt(y - headerHeight);
        r = modelRow < 0 ? -1 : modelRow + 1;
    }
    if (c < 0 || r < 0)
        return;
    col = c;
    row = r;
}
