#include "vcl/WebBrowser.h"

#include "vcl/HtmlFrames.h"

#include <QNetworkAccessManager>
#include <QWidget>

#include <fstream>

// --- THTMLDocument ---

THTMLDocument::THTMLDocument(std::string url, std::string text, bool failed)
    : url_(std::move(url)), text_(std::move(text)), failed_(failed) {}

bool THTMLDocument::Save(const std::string& fileName) const {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    out.close();
    return static_cast<bool>(out);
}

THTMLDocument* THTMLDocument::Frame(int index) const {
    if (index < 0 || index >= FrameCount())
        return nullptr;
    return frames_[static_cast<std::size_t>(index)].get();
}

// --- TCppWebBrowser ---

namespace {

std::unique_ptr<THTMLDocument> ErrorDocument(const QUrl& url, const std::string& why) {
    return std::make_unique<THTMLDocument>(
        url.toString().toStdString(),
        "Fehler: Die Seite konnte nicht geladen werden.\r\n" + why + "\r\n", true);
}

std::unique_ptr<THTMLDocument> Loaded(const THttpResult& result) {
    return std::make_unique<THTMLDocument>(result.Url.toString().toStdString(), result.Bytes,
                                           false);
}

} // namespace

// One navigation: the page, then the frames it names, each its own download.
struct TCppWebBrowser::Navigation {
    int Id = 0;
    std::unique_ptr<THttpDownload> Page;
    std::unique_ptr<THTMLDocument> Document;
    std::vector<std::unique_ptr<THttpDownload>> FrameLoads;
    std::vector<std::unique_ptr<THTMLDocument>> Frames;
    std::size_t FramesPending = 0;
};

TCppWebBrowser::TCppWebBrowser(TComponent* owner)
    : TWinControl(owner, new QWidget, true), net_(std::make_unique<QNetworkAccessManager>()),
      reports_(std::make_unique<QObject>()) {
    Widget()->setAutoFillBackground(true);
}

TCppWebBrowser::~TCppWebBrowser() = default;

std::string TCppWebBrowser::LocationURL() const {
    return document_ ? document_->URL() : "about:blank";
}

void TCppWebBrowser::Navigate(const std::string& url) {
    Stop();
    navigation_ = std::make_unique<Navigation>();
    const int id = navigation_->Id = ++lastId_;
    const QUrl target(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                      QUrl::TolerantMode);
    navigation_->Page = std::make_unique<THttpDownload>(
        net_.get(), target, limits_,
        [this, id](std::int64_t received, std::int64_t total) { Progress(id, received, total); },
        [this, id](const THttpResult& result) { PageLoaded(id, result); });
}

void TCppWebBrowser::Stop() {
    navigation_.reset();
}

void TCppWebBrowser::PageLoaded(int id, const THttpResult& result) {
    Navigation& navigation = *navigation_;
    if (!result.Error.empty()) {
        navigation.Document = ErrorDocument(result.Url, result.Error);
        Post(id, [this, id] { Complete(id); });
        return;
    }
    navigation.Document = Loaded(result);
    std::vector<std::string> sources;
    if (result.Html)
        sources = FrameSources(result.Bytes);
    if (sources.size() > static_cast<std::size_t>(MaxFrames))
        sources.resize(MaxFrames);
    navigation.Frames.resize(sources.size());
    navigation.FramesPending = sources.size();
    // The frames share one document's size cap, so that a navigation holds at most twice
    // the cap whatever its page names.
    // A frame comes from the page's own scheme, host and port, on every redirect step too: a
    // page may not send requests elsewhere through the frames it names.
    THttpLimits frameLimits = limits_;
    frameLimits.SameOrigin = true;
    if (!sources.empty())
        frameLimits.MaxBytes = limits_.MaxBytes / static_cast<std::int64_t>(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].empty() || sources[i] == "about:blank") {
            navigation.Frames[i] = std::make_unique<THTMLDocument>("about:blank", "", false);
            --navigation.FramesPending;
            continue;
        }
        const QUrl frameUrl = result.Url.resolved(QUrl(QString::fromUtf8(sources[i].c_str())));
        if (!IsSameOrigin(result.Url, frameUrl)) {
            --navigation.FramesPending; // left out: the frame has no document
            continue;
        }
        navigation.FrameLoads.push_back(std::make_unique<THttpDownload>(
            net_.get(), frameUrl, frameLimits,
            [this, id](std::int64_t received, std::int64_t total) {
                Progress(id, received, total);
            },
            [this, id, i](const THttpResult& frame) { FrameLoaded(id, i, frame); }));
    }
    if (navigation.FramesPending == 0)
        Post(id, [this, id] { Complete(id); });
}

void TCppWebBrowser::FrameLoaded(int id, std::size_t index, const THttpResult& result) {
    Navigation& navigation = *navigation_;
    if (result.Error.empty())
        navigation.Frames[index] = Loaded(result);
    if (--navigation.FramesPending == 0)
        Post(id, [this, id] { Complete(id); });
}

void TCppWebBrowser::Progress(int id, std::int64_t received, std::int64_t total) {
    const std::int64_t most = total > 0 ? total : limits_.MaxBytes;
    const int progressMax = static_cast<int>(std::min<std::int64_t>(most, INT32_MAX));
    const int progress = static_cast<int>(std::clamp<std::int64_t>(received, 0, progressMax));
    Post(id, [this, progress, progressMax] {
        if (OnProgressChange)
            DispatchEvent([&] { OnProgressChange(this, progress, progressMax); });
    });
}

// The navigation's end: the document becomes the browser's, Busy turns false, and the
// completion is reported.
void TCppWebBrowser::Complete(int /*id*/) {
    Navigation& navigation = *navigation_;
    for (auto& frame : navigation.Frames)
        navigation.Document->AddFrame(std::move(frame));
    document_ = std::move(navigation.Document);
    navigation_.reset();
    if (OnProgressChange)
        DispatchEvent([this] { OnProgressChange(this, -1, -1); });
}

// Raises a report from the event loop, unless its navigation has been cancelled or has
// ended by then.
void TCppWebBrowser::Post(int id, std::function<void()> report) {
    QMetaObject::invokeMethod(
        reports_.get(),
        [this, id, report = std::move(report)] {
            if (navigation_ && navigation_->Id == id)
                report();
        },
        Qt::QueuedConnection);
}
