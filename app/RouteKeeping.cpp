// Keeping a route: the hop table copied as text, the route saved to a file and a saved
// route shown again, through keys, a dropped file and the command line.
#include "app/Tracemap.h"

#include "route/RouteFile.h"
#include "route/RouteText.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QShortcut>
#include <QUrl>

namespace {

constexpr int TableColumns = 6;

// The one local file that a drag carries; empty for anything else.
QString DraggedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Takes a file dropped onto the window (or onto the host field, which would otherwise take
// its name as text) and opens it as a saved route.
class RouteDrop : public QObject {
public:
    RouteDrop(QObject* parent, TTracemap* form) : QObject(parent), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (DraggedFile(drag->mimeData()).isEmpty())
                return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString file = DraggedFile(drop->mimeData());
            if (file.isEmpty())
                return false;
            drop->acceptProposedAction();
            const std::string path = FromQString(file);
            DispatchEvent([this, path] { form_->OpenRouteFile(path); });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    TTracemap* form_;
};

// "17.12.2026 05:31" in the user's time zone.
std::string ShownTime(const std::string& iso) {
    const QDateTime time = QDateTime::fromString(ToQString(iso), Qt::ISODate);
    return FromQString(time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

// A file name of letters, digits, ".", "-" and "_" from the host and the time.
QString SuggestedName(const SavedRoute& route) {
    QString host;
    for (const QChar c : ToQString(route.Host))
        host += (c.isLetterOrNumber() && c.unicode() < 0x80) || c == '.' || c == '-' ? c : '_';
    const QDateTime time = QDateTime::fromString(ToQString(route.Time), Qt::ISODate);
    return QStringLiteral("route-%1-%2.json")
        .arg(host.left(64), time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")));
}

} // namespace

void TTracemap::BindRouteKeeping() {
    auto* copy = new QShortcut(QKeySequence::Copy, SG->Widget());
    copy->setContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QShortcut::activated,
                     [this] { DispatchEvent([this] { CopyRoute(); }); });
    auto* save = new QShortcut(QKeySequence::Save, Widget());
    QObject::connect(save, &QShortcut::activated,
                     [this] { DispatchEvent([this] { SaveRoute(); }); });
    auto* open = new QShortcut(QKeySequence::Open, Widget());
    QObject::connect(open, &QShortcut::activated,
                     [this] { DispatchEvent([this] { OpenRoute(); }); });

    auto* drop = new RouteDrop(Widget(), this);
    Widget()->setAcceptDrops(true);
    Widget()->installEventFilter(drop);
    IPV4->Widget()->installEventFilter(drop);

    // The map pass ends with the status "..."; while a saved route shows, the status keeps
    // saying whence the route comes.
    PAINT->OnPaint = [this, paint = PAINT->OnPaint](TObject* sender) {
        if (paint)
            paint(sender);
        if (!RouteTime.empty())
            STATUS->SetCaption("Gespeicherte Route vom " + ShownTime(RouteTime));
    };
}

SavedRoute TTracemap::ShownRoute() const {
    SavedRoute route;
    route.Host = IPV4->Text();
    route.DestinationAddress = IP->Caption();
    route.DestinationName = HOST->Caption();
    route.Time = !RouteTime.empty()
                     ? RouteTime
                     : FromQString(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    for (int row = 1; row < SG->RowCount(); ++row) {
        SavedHop hop{SG->Cells(0, row),
                     SG->Cells(1, row),
                     SG->Cells(2, row),
                     SG->Cells(3, row),
                     SG->Cells(4, row),
                     SG->Cells(5, row),
                     {}};
        // The empty row of a table that has held no route yet.
        if ((hop.Number + hop.Address + hop.Name + hop.RoundTrip + hop.Latitude + hop.Longitude)
                .empty())
            continue;
        if (row < static_cast<int>(HopInfo.size()))
            hop.Details = HopInfo[row];
        route.Hops.push_back(hop);
    }
    return route;
}

void TTracemap::CopyRoute() {
    QGuiApplication::clipboard()->setText(ToQString(RouteToTsv(ShownRoute())));
}

void TTracemap::SaveRoute() {
    const SavedRoute route = ShownRoute();
    if (route.Hops.empty())
        throw Exception("Es gibt noch keine Route zum Speichern: die Hop-Tabelle ist leer.");
    const QString folder = routeFolder_.empty() ? QDir::homePath() : ToQString(routeFolder_);
    const QString json = QStringLiteral("Route als JSON (*.json)");
    const QString csv = QStringLiteral("Tabelle als CSV (*.csv)");
    QFileDialog dialog(Widget(), QStringLiteral("Route speichern"),
                       QDir(folder).filePath(SuggestedName(route)), json + ";;" + csv);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("json"));
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog, [&dialog, csv](const QString& filter) {
            dialog.setDefaultSuffix(filter == csv ? QStringLiteral("csv") : QStringLiteral("json"));
        });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().front();
    routeFolder_ = FromQString(QFileInfo(file).absolutePath());
    SaveRouteAs(FromQString(file));
}

void TTracemap::SaveRouteAs(const std::string& path) {
    std::string message;
    if (!WriteRouteFile(path, ShownRoute(), message))
        throw Exception(message);
}

void TTracemap::OpenRoute() {
    const QString folder = routeFolder_.empty() ? QDir::homePath() : ToQString(routeFolder_);
    const QString file = QFileDialog::getOpenFileName(
        Widget(), QStringLiteral("Route öffnen"), folder,
        QStringLiteral("Gespeicherte Route (*.json);;Alle Dateien (*)"));
    if (file.isEmpty())
        return;
    routeFolder_ = FromQString(QFileInfo(file).absolutePath());
    OpenRouteFile(FromQString(file));
}

void TTracemap::OpenRouteFile(const std::string& path) {
    if (Ping != nullptr)
        throw Exception("Während eine Route gesucht wird, lässt sich keine gespeicherte Route "
                        "öffnen. Bitte erst die Suche mit „Stop“ beenden.");
    SavedRoute route;
    std::string message;
    if (!ReadRouteFile(path, route, message))
        throw Exception(message);

    // A geolocation sequence of the route shown before ends here, as at Start: no reply of
    // it reaches the saved route.
    CppWebBrowser1->Stop();
    for (int row = 1; row < SG->RowCount(); ++row)
        for (int col = 0; col < TableColumns; ++col)
            SG->SetCells(col, row, "");
    const int rows = static_cast<int>(route.Hops.size()) + 1;
    SG->SetRowCount(rows);
    HopInfo.assign(rows, HopDetails{});
    for (int row = 1; row < rows; ++row) {
        const SavedHop& hop = route.Hops[row - 1];
        const std::string* cells[] = {&hop.Number,    &hop.Address,  &hop.Name,
                                      &hop.RoundTrip, &hop.Latitude, &hop.Longitude};
        for (int col = 0; col < TableColumns; ++col)
            SG->SetCells(col, row, *cells[col]);
        HopInfo[row] = hop.Details;
    }
    IPV4->SetText(route.Host);
    IP->SetCaption(route.DestinationAddress);
    HOST->SetCaption(route.DestinationName);
    RE->Lines()->Clear();
    routeFolder_ = FromQString(QFileInfo(ToQString(path)).absolutePath());

    // The route is drawn as at the end of a geolocation sequence: every row asked.
    RouteTime = route.Time;
    GeoRow = rows;
    PAINT->Repaint();
    STATUS->SetCaption("Gespeicherte Route vom " + ShownTime(RouteTime));
}
