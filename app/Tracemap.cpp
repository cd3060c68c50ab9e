#include "app/Tracemap.h"
#include "app/HopJudgement.h"

#include "app/Settings.h"
#include "trace/TTLPingTread.h"

#include <QFile>
#include <QPixmap>

TTracemap* Tracemap = nullptr;

namespace {

std::string ResourceData(const char* path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(std::string("Programmressource fehlt: ") + path);
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

TTracemap::TTracemap(TComponent* owner) : TForm(owner) {
    TimeZone = SystemTimeZone();
    Zone1970 = Zone1970Text();
    LoadLayout();
    BindRouteKeeping();
    BindMapView();
    SetDoubleBuffered(true);
}

TTracemap::~TTracemap() {
    // Closing does not wait for a search that still runs: its thread ends with the program
    // or deletes its own object when it finishes first.
    if (Ping != nullptr)
        Ping->FreeWhenFinished();
}

void TTracemap::LoadLayout() {
    LoadWindow();
    // The components, in creation order; a later windowed control lies above the earlier
    // ones, and every windowed control above the labels and speed buttons.
    LoadButtons();
    LoadLabels();
    LoadHiddenControls();
    LoadHostField();
    LoadHopTable();
    LoadMapPanel();
    LoadTimer();
    LoadHopMenu();
}

// The window itself: caption, frame, size, colours, font, icon.
void TTracemap::LoadWindow() {
    SetCaption(std::string("Tracemap 1.0 ") + CaptionCredit);
    SetBorderStyle(bsToolWindow);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    SetClientSize(620, 454);
    SetColor(clBtnFace);
    SetFont("MS Sans Serif", -11, clWindowText);
    Widget()->setWindowIcon(QPixmap(":/tracemap/tracemap.png"));
    OnCreate = Bind(this, &TTracemap::FormCreate);
}

// Start, Stop and the map button.
void TTracemap::LoadButtons() {
    STARTB = new TSpeedButton(this);
    STARTB->SetParent(this);
    STARTB->SetBounds(416, 32, 129, 22);
    STARTB->SetCaption("Start");
    STARTB->OnClick = Bind(this, &TTracemap::STARTROUTE);

    STOPB = new TSpeedButton(this);
    STOPB->SetParent(this);
    STOPB->SetBounds(544, 32, 68, 22);
    STOPB->SetCaption("Stop");
    STOPB->SetEnabled(false);
    STOPB->OnClick = Bind(this, &TTracemap::STOPBClick);

    SpeedButton1 = new TSpeedButton(this);
    SpeedButton1->SetParent(this);
    SpeedButton1->SetBounds(8, 152, 41, 22);
    SpeedButton1->OnClick = Bind(this, &TTracemap::SpeedButton1Click);
}

// The status line and the destination's address and name, each with its caption.
void TTracemap::LoadLabels() {
    const auto label = [this](int left, int top, const char* caption) {
        auto* created = new TLabel(this);
        created->SetParent(this);
        created->SetBounds(left, top, 1, 13);
        created->SetCaption(caption);
        return created;
    };
    Label1 = label(8, 40, "Status:");
    STATUS = label(72, 40, "...");
    Label2 = label(8, 8, "IP-Adresse:");
    Label3 = label(8, 24, "Hostname:");
    IP = label(72, 8, "...");
    HOST = label(72, 24, "...");
}

// The controls that the map panel covers: the NetGeo reply holder, the browser control and
// the hop log.
void TTracemap::LoadHiddenControls() {
    CORD = new TRichEdit(this);
    CORD->SetParent(this);
    CORD->SetBounds(392, 176, 217, 65);
    CORD->SetTabOrder(5);
    // Nobody sees the reply holder, and a reply of one long line would take the toolkit
    // time growing with the square of its length to wrap.
    CORD->SetWordWrap(false);

    CppWebBrowser1 = new TCppWebBrowser(this);
    CppWebBrowser1->SetParent(this);
    CppWebBrowser1->SetBounds(16, 80, 577, 49);
    CppWebBrowser1->SetTabStop(true);
    CppWebBrowser1->SetTabOrder(4);
    CppWebBrowser1->SetMaxBytes(NetGeoReplyMaxBytes);
    CppWebBrowser1->OnProgressChange = Bind(this, &TTracemap::CppWebBrowser1ProgressChange);

    RE = new TRichEdit(this);
    RE->SetParent(this);
    RE->SetBounds(8, 176, 377, 65);
    RE->SetTabOrder(0);
}

// The host field, which has the focus first.
void TTracemap::LoadHostField() {
    IPV4 = new TEdit(this);
    IPV4->SetParent(this);
    IPV4->SetBounds(416, 8, 193, 21);
    IPV4->SetText(DefaultHost);
    IPV4->SetTabOrder(1);
    IPV4->OnKeyPress = Bind(this, &TTracemap::IPV4KeyPress);
    // The focus starts in the host field, so that a host typed at once and Enter start a
    // search (in tab order the covered log comes first).
    SetActiveControl(IPV4);
}

// The hop table and its events.
void TTracemap::LoadHopTable() {
    SG = new TStringGrid(this);
    SG->SetParent(this);
    SG->SetBounds(5, 56, 605, 85);
    SG->SetColCount(HopColumns);
    SG->SetRowCount(2);
    SG->SetDefaultColWidth(100);
    SG->SetDefaultRowHeight(15);
    const int widths[HopColumns] = {22, 116, 271, 60, 51, 51};
    for (int col = 0; col < HopColumns; ++col)
        SG->SetColWidths(col, widths[col]);
    SG->SetColor(clWhite, clSilver);
    SG->SetFont("MS Sans Serif", -11, clBlack);
    SG->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect |
                   goRowSizing | goRowSelect);
    SG->SetTabOrder(2);
    SG->OnContextPopup = Bind(this, &TTracemap::SGContextPopup);
    SG->OnMouseDown = Bind(this, &TTracemap::MD);
    SG->OnMouseWheelDown = Bind(this, &TTracemap::WHEEL);
    SG->OnMouseWheelUp = Bind(this, &TTracemap::WHEEL);
    SG->OnGetHint = Bind(this, &TTracemap::SGGetHint);
}

// The map panel: the world map and the paint box above it that draws the route.
void TTracemap::LoadMapPanel() {
    WPANEL = new TPanel(this);
    WPANEL->SetParent(this);
    WPANEL->SetBounds(0, 144, 620, 310);
    WPANEL->SetAlign(alBottom);
    WPANEL->SetBevelOuter(bvNone);
    WPANEL->SetCaption("");
    WPANEL->SetTabOrder(3);

    Image1 = new TImage(this);
    Image1->SetParent(WPANEL);
    Image1->SetBounds(1, 1, 620, 310);
    Image1->SetAutoSize(true);
    Image1->Picture().LoadFromData(ResourceData(":/tracemap/worldmap.jpg"));
    Image1->SetPicture(Image1->Picture());
    TJPEGImage sharperMap; // for screens of two or more device pixels per pixel
    sharperMap.LoadFromData(ResourceData(":/tracemap/worldmap@2x.jpg"));
    Image1->AddSharperPicture(2, sharperMap);

    PAINT = new TPaintBox(this);
    PAINT->SetParent(WPANEL);
    PAINT->SetBounds(0, 0, 620, 310);
    PAINT->SetAlign(alClient);
    PAINT->SetColor(clGray);
    PAINT->SetParentColor(false);
    PAINT->OnPaint = Bind(this, &TTracemap::GEOPAINT);
    PAINT->OnGetHint = Bind(this, &TTracemap::PAINTGetHint);
    // Zoomed in, the map is drawn from the land's outlines rather than the picture.
    auto outlines = std::make_shared<TVectorPicture>();
    outlines->LoadFromData(ResourceData(":/tracemap/worldmap-vectors.bin"));
    PAINT->SetViewBackground(outlines);
}

// The tick that shows the probe thread's hops.
void TTracemap::LoadTimer() {
    Timer1 = new TTimer(this);
    Timer1->SetEnabled(false);
    Timer1->OnTimer = Bind(this, &TTracemap::Timer1Timer);
}

// The hop table's context menu with its one item and the emblem.
void TTracemap::LoadHopMenu() {
    PopupMenu1 = new TPopupMenu(this);

    OPEN_URI = new TMenuItem(this);
    OPEN_URI->SetCaption("_");
    OPEN_URI->SetImageIndex(0);
    OPEN_URI->SetVisible(false);
    OPEN_URI->OnClick = Bind(this, &TTracemap::OPEN_URIClick);
    PopupMenu1->Add(OPEN_URI);

    ImageList1 = new TImageList(this, 16, 16);
    ImageList1->Add(QPixmap(":/tracemap/browser-emblem.png"));
    PopupMenu1->SetImages(ImageList1);
    SG->SetPopupMenu(PopupMenu1);
}

void TTracemap::FormCreate(TObject* /*Sender*/) {
    const char* headers[HopColumns] = {"#", "IP-Adresse", "Hostname", "RTT", "Breiten", "Längen"};
    for (int col = 0; col < HopColumns; ++col)
        SG->SetCells(col, 0, headers[col]);
    SG->SetRowCount(2);
}
