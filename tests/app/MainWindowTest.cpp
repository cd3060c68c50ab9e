#include "MainWindowFixture.h"

#include "app/Settings.h"
#include "app/Tracemap.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The main window as the program creates and shows it.
class MainWindow : public testing::Test {
protected:
    MainWindow() : form(ShowMainWindow(true)) {}
    ~MainWindow() override { CloseMainWindow(form); }

    // The control whose widget is topmost at a point of the window's client area.
    QWidget* TopmostAt(int x, int y) const { return form->Widget()->childAt(x, y); }
    static bool Covers(TControl* control, QWidget* widget) {
        return widget && (control->Widget() == widget || control->Widget()->isAncestorOf(widget));
    }
    static void Type(int key, const QString& text = {}) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
    }

    TTracemap* form = nullptr;
};

TEST_F(MainWindow, HopTableRightAfterStart) {
    ASSERT_EQ(form->SG->ColCount(), 6);
    EXPECT_EQ(form->SG->RowCount(), 2);
    const char* headers[] = {"#", "IP-Adresse", "Hostname", "RTT", "Breiten", "Längen"};
    const int widths[] = {22, 116, 271, 60, 51, 51};
    for (int col = 0; col < TTracemap::HopColumns; ++col) {
        EXPECT_EQ(form->SG->Cells(col, 0), headers[col]);
        EXPECT_EQ(form->SG->ColWidths(col), widths[col]);
        EXPECT_EQ(form->SG->Cells(col, 1), "");
    }
    EXPECT_EQ(form->SG->DefaultRowHeight(), 15);
    EXPECT_EQ(form->SG->Options() & (goRowSelect | goRangeSelect | goEditing),
              goRowSelect | goRangeSelect);
}

TEST_F(MainWindow, HopColumnsStandSideBySideInTheVisibleTable) {
    // Along the header row, left to right across the visible table: every column in its
    // order, each as wide on screen as its width says and the grid line that follows it (one
    // pixel, as the class library draws its grids), the last one still inside the table
    // (no scrolling to see it), and each header and a full dotted address readable whole.
    const int visibleWidth = form->SG->Widget()->width();
    std::vector<int> columns;
    std::vector<int> seenWidths;
    for (int x = 0; x < visibleWidth; ++x) {
        int col = -1;
        int row = -1;
        form->SG->MouseToCell(x, form->SG->DefaultRowHeight() / 2, col, row);
        if (col < 0)
            continue;
        EXPECT_EQ(row, 0) << x;
        if (columns.empty() || columns.back() != col) {
            columns.push_back(col);
            seenWidths.push_back(0);
        }
        ++seenWidths.back();
    }
    ASSERT_EQ(columns, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    const QFontMetrics metrics(form->SG->Widget()->font());
    for (int col = 0; col < TTracemap::HopColumns; ++col) {
        EXPECT_EQ(seenWidths[col], form->SG->ColWidths(col) + 1) << col;
        EXPECT_LT(metrics.horizontalAdvance(QString::fromStdString(form->SG->Cells(col, 0))),
                  seenWidths[col])
            << col;
    }
    EXPECT_LT(metrics.horizontalAdvance("255.255.255.255"), seenWidths[1]);
    // The host names, the longest texts, get the widest column.
    EXPECT_EQ(std::max_element(seenWidths.begin(), seenWidths.end()) - seenWidths.begin(), 2);
}

TEST_F(MainWindow, ControlsAndFieldsRightAfterStart) {
    EXPECT_TRUE(form->STARTB->Enabled());
    EXPECT_FALSE(form->STOPB->Enabled());
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 1000);
    for (TLabel* value : {form->IP, form->HOST, form->STATUS})
        EXPECT_EQ(value->Caption(), "...");
    EXPECT_EQ(form->Label1->Caption(), "Status:");
    EXPECT_EQ(form->Label2->Caption(), "IP-Adresse:");
    EXPECT_EQ(form->Label3->Caption(), "Hostname:");
    EXPECT_EQ(form->STARTB->Caption(), "Start");
    EXPECT_EQ(form->STOPB->Caption(), "Stop");
    EXPECT_EQ(form->IPV4->Text(), DefaultHost);
    EXPECT_EQ(form->RE->Lines()->Count(), 0);
    EXPECT_EQ(form->CORD->Lines()->Count(), 0);
    EXPECT_FALSE(form->OPEN_URI->Visible());
    EXPECT_EQ(form->OPEN_URI->Caption(), "_");
    EXPECT_EQ(form->SG->PopupMenu(), form->PopupMenu1);
    EXPECT_EQ(form->PopupMenu1->Count(), 1);
    EXPECT_EQ(form->ImageList1->Count(), 1);
    EXPECT_EQ(form->Ping, nullptr);
    EXPECT_EQ(form->GeoRow, 0);
    EXPECT_EQ(form->SelectedHost, "");
    EXPECT_EQ(form->ComponentCount(), 21);
}

TEST_F(MainWindow, WindowIsAFixedToolWindowOnTop) {
    EXPECT_EQ(form->Caption().rfind("Tracemap 1.0 ", 0), 0u);
    EXPECT_NE(form->Caption().find("DB-IP"), std::string::npos);
    EXPECT_EQ(form->ClientWidth(), 620);
    EXPECT_EQ(form->ClientHeight(), 454);
    const QWidget* window = form->Widget();
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->DoubleBuffered());

    // Nothing is cut off: every control lies wholly inside the client area, and the map
    // panel spans it from edge to edge.
    const QRect client(QPoint(0, 0), window->size());
    for (int i = 0; i < form->ComponentCount(); ++i) {
        const auto* control = dynamic_cast<TControl*>(form->Components(i));
        if (control == nullptr || control->Widget()->parentWidget() != window)
            continue;
        const QRect placed = control->Widget()->geometry();
        EXPECT_TRUE(client.contains(placed)) << i << ": " << placed.x() << "," << placed.y() << " "
                                             << placed.width() << "x" << placed.height();
    }
    EXPECT_EQ(form->WPANEL->Widget()->width(), client.width());
}

TEST_F(MainWindow, MapPanelFillsTheLowerPartWithThePicture) {
    // The panel spans the whole width below the hop table, down to the bottom edge; the
    // world map is shown at its own size, its first row and column hidden behind the
    // panel's edge; the paint box covers the whole panel.
    const QRect window(0, 0, form->ClientWidth(), form->ClientHeight());
    const QRect panel = form->WPANEL->Widget()->geometry();
    const QRect table = form->SG->Widget()->geometry();
    EXPECT_EQ(panel.left(), window.left());
    EXPECT_EQ(panel.right(), window.right());
    EXPECT_EQ(panel.bottom(), window.bottom());
    EXPECT_EQ(panel.top(), 144);
    EXPECT_GE(panel.top(), table.bottom());
    EXPECT_EQ(form->PAINT->Widget()->geometry(), QRect(QPoint(0, 0), panel.size()));
    EXPECT_EQ(form->Image1->Widget()->geometry(), QRect(QPoint(1, 1), panel.size()));

    const QImage& map = form->Image1->Picture().Bitmap();
    ASSERT_EQ(map.size(), panel.size());
    ASSERT_EQ(map.size(), QSize(620, 310));
    const auto pixel = [&](double lat, double lon) {
        return map.pixelColor(static_cast<int>((lon + 180) * 620 / 360),
                              static_cast<int>((90 - lat) * 310 / 180));
    };
    const auto isSea = [](QColor c) { return c.blue() > c.green() && c.blue() > c.red(); };
    const auto isLand = [](QColor c) { return c.green() > c.blue() && c.green() > c.red(); };
    EXPECT_TRUE(isSea(pixel(0, -150)));   // Pacific
    EXPECT_TRUE(isSea(pixel(30, -40)));   // Atlantic
    EXPECT_TRUE(isSea(pixel(-85, 0)));    // no Antarctica
    EXPECT_TRUE(isLand(pixel(5, 20)));    // central Africa
    EXPECT_TRUE(isLand(pixel(50, 10)));   // central Europe
    EXPECT_TRUE(isLand(pixel(-25, 133))); // Australia
}

TEST_F(MainWindow, CoveredControlsLieUnderTheTableAndTheMap) {
    // The hop table covers the browser control, the map panel the two rich edits and the
    // speed button; in the panel the paint box lies over the picture.
    EXPECT_TRUE(Covers(form->SG, TopmostAt(300, 100)));
    EXPECT_TRUE(Covers(form->SG, TopmostAt(17, 81)));
    EXPECT_TRUE(Covers(form->SG, TopmostAt(592, 128)));
    for (const QPoint p : {QPoint(100, 200), QPoint(500, 200), QPoint(20, 160), QPoint(9, 153)}) {
        QWidget* top = TopmostAt(p.x(), p.y());
        EXPECT_TRUE(Covers(form->WPANEL, top)) << p.x() << "," << p.y();
        EXPECT_EQ(top, form->PAINT->Widget()) << p.x() << "," << p.y();
    }
    EXPECT_TRUE(form->CppWebBrowser1->Widget()->isVisible());
    EXPECT_TRUE(form->RE->Widget()->isVisible());
    EXPECT_TRUE(form->CORD->Widget()->isVisible());
    EXPECT_TRUE(form->SpeedButton1->Widget()->isVisible());
    EXPECT_TRUE(form->SpeedButton1->Enabled());
}

TEST_F(MainWindow, TypingGoesToTheHostFieldFirstAndReplacesTheDefaultHost) {
    EXPECT_EQ(form->ActiveControl(), form->IPV4);
    Type(Qt::Key_X, "x");
    EXPECT_EQ(form->IPV4->Text(), "x");
    EXPECT_EQ(form->RE->Lines()->Text(), "") << "the covered log took nothing";
    // A tab round from there comes back to the host field, tabbed in: its text selected.
    for (int tab = 0; tab < 5; ++tab)
        Type(Qt::Key_Tab);
    EXPECT_EQ(form->ActiveControl(), form->IPV4);
    Type(Qt::Key_Y, "y");
    EXPECT_EQ(form->IPV4->Text(), "y");
}

TEST_F(MainWindow, TabOrderFollowsTheStoredLayout) {
    const std::vector<TWinControl*> expected = {form->RE,     form->IPV4,           form->SG,
                                                form->WPANEL, form->CppWebBrowser1, form->CORD};
    EXPECT_EQ(form->TabList(), expected);
    EXPECT_EQ(form->WPANEL->Widget()->focusPolicy(), Qt::NoFocus);
    // From the host field, where the focus starts.
    Type(Qt::Key_Tab);
    EXPECT_EQ(form->ActiveControl(), form->SG);
    Type(Qt::Key_Tab); // past the panel, which takes no focus
    EXPECT_EQ(form->ActiveControl(), form->CppWebBrowser1);
    // The round goes on to the reply holder, the log and back to the host field.
    Type(Qt::Key_Tab);
    EXPECT_EQ(form->ActiveControl(), form->CORD);
    Type(Qt::Key_Tab);
    EXPECT_EQ(form->ActiveControl(), form->RE);
    Type(Qt::Key_Tab);
    EXPECT_EQ(form->ActiveControl(), form->IPV4);
}

} // namespace
