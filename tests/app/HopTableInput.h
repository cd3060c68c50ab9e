// Real mouse, wheel and key input to the hop table and its menu, delivered to the widget
// that lies under the pointer.
#pragma once

#include "app/Tracemap.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <string>
#include <vector>

namespace hoptable {

inline QTableView* View(TStringGrid* grid) {
    return static_cast<QTableView*>(grid->Widget());
}

// The screen point in the middle of a cell; row 0 is the header row.
inline QPoint CellPoint(TStringGrid* grid, int col, int row) {
    QTableView* view = View(grid);
    if (row == 0) {
        QHeaderView* header = view->horizontalHeader();
        const int x = header->sectionViewportPosition(col) + header->sectionSize(col) / 2;
        return header->viewport()->mapToGlobal(QPoint(x, header->height() / 2));
    }
    const QRect cell = view->visualRect(view->model()->index(row - 1, col));
    return view->viewport()->mapToGlobal(cell.center());
}

// A screen point in the table's empty space below its last row.
inline QPoint BelowLastRow(TStringGrid* grid) {
    QTableView* view = View(grid);
    const QRect last = view->visualRect(view->model()->index(grid->RowCount() - 2, 1));
    return view->viewport()->mapToGlobal(QPoint(last.center().x(), last.bottom() + 8));
}

inline QWidget* WidgetUnder(TStringGrid* grid, QPoint screen) {
    QWidget* root = grid->Widget();
    QWidget* child = root->childAt(root->mapFromGlobal(screen));
    return child != nullptr ? child : root;
}

inline void Press(TStringGrid* grid, Qt::MouseButton button, QPoint screen) {
    QWidget* target = WidgetUnder(grid, screen);
    QTest::mousePress(target, button, Qt::NoModifier, target->mapFromGlobal(screen));
}

inline void Release(TStringGrid* grid, Qt::MouseButton button, QPoint screen) {
    QWidget* target = WidgetUnder(grid, screen);
    QTest::mouseRelease(target, button, Qt::NoModifier, target->mapFromGlobal(screen));
}

inline void Click(TStringGrid* grid, Qt::MouseButton button, QPoint screen) {
    Press(grid, button, screen);
    Release(grid, button, screen);
}

// One wheel notch (down: towards the user) with the pointer at a screen point.
inline void WheelNotch(TStringGrid* grid, bool down, QPoint screen) {
    QWidget* target = WidgetUnder(grid, screen);
    QWheelEvent wheel(target->mapFromGlobal(screen), screen, QPoint(), QPoint(0, down ? -120 : 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

inline void Key(TStringGrid* grid, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(grid->Widget(), key, modifiers);
}

// The popup menu as the user sees it.
inline QMenu* Menu(TTracemap* form) {
    return form->PopupMenu1->Menu();
}

inline std::vector<std::string> VisibleItems(TTracemap* form) {
    std::vector<std::string> captions;
    for (QAction* action : Menu(form)->actions())
        if (action->isVisible())
            captions.push_back(action->text().toStdString());
    return captions;
}

inline void CloseMenu(TTracemap* form) {
    if (Menu(form)->isVisible())
        QTest::keyClick(Menu(form), Qt::Key_Escape);
}

// Clicks the item in the open menu.
inline void ChooseItem(TTracemap* form) {
    QMenu* menu = Menu(form);
    const QRect item = menu->actionGeometry(form->OPEN_URI->Action());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                      QPoint(item.left() + 24, item.center().y()));
}

} // namespace hoptable
