// The embedded web browser control: loads pages over HTTP, with the frames they name, and
// holds the document it loaded last.
#pragma once

#include "vcl/Controls.h"
#include "vcl/HttpDownload.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QNetworkAccessManager;

// A loaded page: its bytes as received, and the documents of the frames it names.
class THTMLDocument {
public:
    THTMLDocument(std::string url, std::string text, bool failed);

    const std::string& URL() const { return url_; }
    const std::string& Text() const { return text_; }
    // An error document: the page could not be loaded, and the text says why.
    bool Failed() const { return failed_; }

    // Writes the text, the bytes as received, to the file; false when it cannot be written.
    bool Save(const std::string& fileName) const;

    // The frames collection: one entry for each frame the page names (frames of a frame's
    // own page are not loaded, nor frames from another scheme, host or port than the
    // page's).
    int FrameCount() const { return static_cast<int>(frames_.size()); }
    // The document in frame index; null when there is no such frame or its page could not
    // be loaded.
    THTMLDocument* Frame(int index) const;
    void AddFrame(std::unique_ptr<THTMLDocument> frame) { frames_.push_back(std::move(frame)); }

private:
    std::string url_;
    std::string text_;
    bool failed_;
    std::vector<std::unique_ptr<THTMLDocument>> frames_;
};

using TProgressChangeEvent = std::function<void(TObject*, int, int)>;

class TCppWebBrowser : public TWinControl {
public:
    // Frames loaded for one page at most; further frame elements are not loaded. The
    // frames of a page share one document's size cap: each gets its equal part.
    static constexpr int MaxFrames = 20;

    explicit TCppWebBrowser(TComponent* owner);
    ~TCppWebBrowser() override;

    // Starts loading the page (http only); a navigation still running is cancelled without
    // a completion report. Returns at once: the end is reported through OnProgressChange.
    void Navigate(const std::string& url);
    // Cancels the navigation in progress, if any, without a completion report.
    void Stop();

    // True from Navigate until the navigation's completion is reported.
    bool Busy() const { return navigation_ != nullptr; }
    // The document of the last completed navigation (an error document when it failed);
    // null before the first one.
    THTMLDocument* Document() const { return document_.get(); }
    // Where the document came from; "about:blank" before the first navigation.
    std::string LocationURL() const;

    // Time-out of each document of a navigation; 30 s unless set.
    void SetTimeout(int ms) { limits_.TimeoutMs = ms; }
    // Size cap of a page, which its frames share: a navigation holds at most twice the cap.
    // 1 MiB unless set.
    void SetMaxBytes(std::int64_t bytes) { limits_.MaxBytes = bytes; }

    // Progress reports while a navigation loads (progress 0 or more of a positive maximum),
    // then one completion report with both values -1, raised after Busy has turned false.
    // Every report arrives from the event loop, never from within Navigate.
    TProgressChangeEvent OnProgressChange;

private:
    struct Navigation;
    void PageLoaded(int id, const THttpResult& result);
    void FrameLoaded(int id, std::size_t index, const THttpResult& result);
    void Progress(int id, std::int64_t received, std::int64_t total);
    void Complete(int id);
    void Post(int id, std::function<void()> report);

    std::unique_ptr<QNetworkAccessManager> net_;
    std::unique_ptr<QObject> reports_;
    // After net_: its downloads go before the manager they use.
    std::unique_ptr<Navigation> navigation_;
    std::unique_ptr<THTMLDocument> document_;
    THttpLimits limits_;
    int lastId_ = 0;
};
