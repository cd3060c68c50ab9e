// The main window: the host field, the hop table and the world map.
#pragma once

#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Grids.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/WebBrowser.h"

#include "route/HopDetails.h"
#include "route/SavedRoute.h"

#include <string>
#include <vector>

class NetGeoService;
class TTLPing;

class TTracemap : public TForm {
public:
    // Components, created and owned by the window with its layout.
    TSpeedButton* STARTB; // Start: traces the route to the host in IPV4
    TRichEdit* RE;        // the hop log, a line a hop (under the map panel)
    TEdit* IPV4;          // the host field
    TStringGrid* SG;      // the hop table, one row a hop below its header row
    TTimer* Timer1;
    TSpeedButton* STOPB;
    TSpeedButton* SpeedButton1;
    TPanel* WPANEL;
    TImage* Image1;
    TPaintBox* PAINT; // the route drawn over the world map
    TCppWebBrowser* CppWebBrowser1;
    TRichEdit* CORD; // the NetGeo reply of the row GeoRow (under the map panel)
    TLabel* Label1;  // "Status:", the caption of STATUS
    TLabel* STATUS;
    TLabel* Label2; // "IP-Adresse:", the caption of IP
    TLabel* Label3; // "Hostname:", the caption of HOST
    TLabel* IP;
    TLabel* HOST;
    TPopupMenu* PopupMenu1;
    TMenuItem* OPEN_URI;
    TImageList* ImageList1;

    // The columns of the hop table SG, and the text of a position that is not known, in
    // both position columns.
    enum HopColumn : int {
        ColNumber,
        ColAddress,
        ColHost,
        ColRoundTrip,
        ColLatitude,
        ColLongitude,
        HopColumns
    };
    static constexpr const char* UnknownPosition = "0,0";
    // The Enter key's character, and the end of a line in a NetGeo reply.
    static constexpr char CarriageReturn = 13;

    // Event handlers and the steps they call.
    void STARTROUTE(TObject* Sender);
    void FormCreate(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void STOPBClick(TObject* Sender);
    void SpeedButton1Click(TObject* Sender);
    void GETCORD(TObject* Sender);
    void CppWebBrowser1ProgressChange(TObject* Sender, int Progress, int ProgressMax);
    void Init(const std::string& text);
    void GEOPAINT(TObject* Sender);
    void IPV4KeyPress(TObject* Sender, char& Key);
    void SGContextPopup(TObject* Sender, const TPoint& MousePos, bool& Handled);
    // A mouse button pressed in the hop table: a left click on a hop picks the host that
    // the hop menu offers, a click outside the hops hides the menu item.
    void MD(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // The mouse wheel over the hop table: picks the row under the pointer as MD does.
    void WHEEL(TObject* Sender, TShiftState Shift, const TPoint& MousePos, bool& Handled);
    void OPEN_URIClick(TObject* Sender);

    // The value of a key in a NetGeo reply: a window of ten characters two after the first
    // "KEY:", cut at its CR and trimmed (the reply's own reader, shared with netgeod's tests).
    static std::string GetReplyValue(TStrings* lines, const std::string& key);
    // The whole value of the first line that begins with the key and its colon.
    std::string GetReplyLine(TStrings* lines, const std::string& key);
    // Keeps what the reply in CORD says of row GeoRow beyond its position.
    void KeepHopDetails(const std::string& status);
    // The tooltip text of a hop row: place, network and why it has no position.
    std::string HopHint(int row);
    void SGGetHint(TObject* Sender, int X, int Y, std::string& HintText);
    void PAINTGetHint(TObject* Sender, int X, int Y, std::string& HintText);
    void DrawHopMarker(double x, double y);
    // The hops that the map draws: rows 2 up to GeoRow that have a position, in row order,
    // each with its map point.
    struct MapHop {
        int Row;
        double X;
        double Y;
    };
    std::vector<MapHop> DrawnHops() const;
    // The map's view: a double-click switches between the whole map and the route's frame;
    // Ctrl+Plus and Ctrl+Minus zoom about the map's centre, Ctrl+0 shows the whole map.
    void PAINTDblClick(TObject* Sender);
    void ZoomMap(double factor);
    bool CaptureDocumentText(TCppWebBrowser* browser, TStrings* lines);

    // The current probe thread, from Start until the tick that ends the search.
    TTLPing* Ping = nullptr;
    // The hop table row whose position is being fetched.
    int GeoRow = 0;
    // The host that the hop context menu offers.
    std::string SelectedHost;
    // The NetGeo service that the geolocation sequence asks: "host" or "host:port"; empty
    // when the program has none.
    std::string NetGeoHost;
    // The program's NetGeo service, when it runs one: the geolocation sequence hands it the
    // reverse names that the route search found. Null: nothing is handed over.
    NetGeoService* NetGeo = nullptr;
    // What the geolocation replies said of each hop beyond its position, by table row.
    std::vector<HopDetails> HopInfo;

    // The check of each located hop against its round-trip time. The start of the route: the
    // user's ("LAT,LON", from --origin or TRACEMAP_ORIGIN; empty: estimated), the system's
    // time zone and the tz database's zone1970.tab text that the estimate reads.
    std::string OriginSetting;
    std::string TimeZone;
    std::string Zone1970;
    // Judges every located row up to GeoRow and keeps the verdicts in HopInfo.
    void JudgeHops();
    // The map point of a row as the map draws it: the candidate that the verdict chose, none
    // for a hop whose positions are all impossible; without a verdict, the table's position.
    bool HopDrawnAt(int row, double& x, double& y) const;

    // Keeping a route: Ctrl+C in the hop table, Ctrl+S, Ctrl+O, a file dropped onto the
    // window and the command line. A failure is raised as an Exception with its German
    // message, which the application shows.
    void CopyRoute();
    void SaveRoute();
    void SaveRouteAs(const std::string& path);
    void OpenRoute();
    void OpenRouteFile(const std::string& path);
    // A route shown as a saved one, its positions asked afresh: the geolocation sequence
    // starts (the responder learns the route's names) and has ended once RouteLocated.
    void LocateRoute(const SavedRoute& route);
    bool RouteLocated() const;
    // The route as the window shows it; the time is that of the route opened, or now.
    SavedRoute ShownRoute() const;
    // The time (UTC, ISO 8601) of the saved route that the window shows; empty once a
    // search has started.
    std::string RouteTime;

    explicit TTracemap(TComponent* owner);
    ~TTracemap() override;

private:
    // Creates the components in their stored order with their stored settings, a panel of
    // the window at a time.
    void LoadLayout();
    void LoadWindow();
    void LoadButtons();
    void LoadLabels();
    void LoadHiddenControls();
    void LoadHostField();
    void LoadHopTable();
    void LoadMapPanel();
    void LoadTimer();
    void LoadHopMenu();
    // Binds the keys and the file drop of route keeping; nothing of the window's look changes.
    void BindRouteKeeping();
    // Binds the wheel, the drag, the double-click and the keys of the map's view.
    void BindMapView();
    // Fills the table, the host field and the labels with a saved route.
    void ShowSavedRoute(const SavedRoute& route);
    // The folder that the save and open dialogs show first: the one last used.
    std::string routeFolder_;
};

extern TTracemap* Tracemap;
