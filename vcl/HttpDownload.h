// One document fetched over HTTP: a GET that follows redirects, under a time-out and a
// size cap.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

struct THttpLimits {
    int TimeoutMs = 30000;           // for the whole document, redirects included
    int MaxRedirects = 10;           // redirects followed; one more fails the load
    std::int64_t MaxBytes = 1 << 20; // bytes of the document's body
    bool SameOrigin = false;         // every redirect stays at the first URL's origin
};

// Whether b lies at a's scheme, host and port (80 where none is written).
bool IsSameOrigin(const QUrl& a, const QUrl& b);

struct THttpResult {
    QUrl Url;          // where the document came from, after the redirects
    std::string Bytes; // the body as received
    bool Html = false; // served as an HTML document
    std::string Error; // why the load failed, in German; empty on success
};

class THttpDownload {
public:
    using TProgress = std::function<void(std::int64_t received, std::int64_t total)>;
    using TDone = std::function<void(const THttpResult&)>;

    // Starts at once. Only http URLs are fetched; anything else fails. The callbacks run on
    // the thread of the access manager; done is called exactly once, never from within the
    // constructor (a load that cannot start fails on the next turn of the event loop).
    THttpDownload(QNetworkAccessManager* net, const QUrl& url, const THttpLimits& limits,
                  TProgress progress, TDone done);
    // Cancels a load still running; its callbacks are not called.
    ~THttpDownload();
    THttpDownload(const THttpDownload&) = delete;
    THttpDownload& operator=(const THttpDownload&) = delete;

private:
    void Request(const QUrl& url);
    void ReadBody();
    void Finished();
    void Fail(const std::string& why);
    void Succeed();
    void Release();

    QNetworkAccessManager* net_;
    THttpLimits limits_;
    TProgress progress_;
    TDone done_;
    QPointer<QNetworkReply> reply_;
    QTimer deadline_;
    QUrl url_;
    QUrl first_; // the URL asked for, before any redirect
    int redirects_ = 0;
    std::string body_;
    bool finished_ = false;
};
