#include "vcl/HttpDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// What Qt's network reply reports, told to the user.
std::string DescribeError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return "Der Server hat die Verbindung abgelehnt.";
    case QNetworkReply::RemoteHostClosedError:
        return "Der Server hat die Verbindung vorzeitig geschlossen.";
    case QNetworkReply::HostNotFoundError:
        return "Der Server wurde nicht gefunden.";
    case QNetworkReply::TimeoutError:
        return "Der Server antwortet nicht.";
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolInvalidOperationError:
        return "Die Antwort des Servers ist kein gültiges HTTP.";
    default:
        return "Netzwerkfehler (Qt-Fehler " + std::to_string(static_cast<int>(error)) + ").";
    }
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool IsHtml(const QNetworkReply& reply) {
    const QString type = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    const QString media = type.section(';', 0, 0).trimmed().toLower();
    return media == "text/html" || media == "application/xhtml+xml";
}

std::string Seconds(int ms) {
    return std::to_string((ms + 999) / 1000);
}

constexpr qint64 ReadBufferBytes = 256 * 1024;

} // namespace

bool IsSameOrigin(const QUrl& a, const QUrl& b) {
    return b.scheme() == a.scheme() && b.host().compare(a.host(), Qt::CaseInsensitive) == 0 &&
           b.port(80) == a.port(80);
}

THttpDownload::THttpDownload(QNetworkAccessManager* net, const QUrl& url, const THttpLimits& limits,
                             TProgress progress, TDone done)
    : net_(net), limits_(limits), progress_(std::move(progress)), done_(std::move(done)) {
    deadline_.setSingleShot(true);
    QObject::connect(&deadline_, &QTimer::timeout, [this] {
        Fail("Zeitüberschreitung: Die Seite kam nicht innerhalb von " + Seconds(limits_.TimeoutMs) +
             " Sekunden vollständig an.");
    });
    deadline_.start(limits_.TimeoutMs);
    url_ = url;
    first_ = url;
    // Failures found before any request still arrive from the event loop.
    if (url.scheme() != "http" || url.host().isEmpty() || !url.isValid()) {
        const std::string why =
            url.scheme() != "http"
                ? "Die Adresse wird nicht unterstützt: nur http-Adressen werden geladen."
                : "Die Adresse ist ungültig.";
        deadline_.disconnect();
        QObject::connect(&deadline_, &QTimer::timeout, [this, why] { Fail(why); });
        deadline_.start(0);
        return;
    }
    Request(url);
}

THttpDownload::~THttpDownload() {
    finished_ = true;
    Release();
}

void THttpDownload::Request(const QUrl& url) {
    url_ = url;
    body_.clear();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(0);
    reply_ = net_->get(request);
    reply_->setReadBufferSize(ReadBufferBytes);
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, [this] {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!IsRedirect(status) && length.isValid() && length.toLongLong() > limits_.MaxBytes)
            Fail("Die Seite ist größer als " + std::to_string(limits_.MaxBytes) + " Bytes.");
    });
    QObject::connect(reply_, &QNetworkReply::readyRead, [this] { ReadBody(); });
    QObject::connect(reply_, &QNetworkReply::downloadProgress, [this](qint64 got, qint64 total) {
        if (progress_)
            progress_(got, total);
    });
    QObject::connect(reply_, &QNetworkReply::finished, [this] { Finished(); });
}

void THttpDownload::ReadBody() {
    if (finished_ || !reply_)
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (IsRedirect(status) || status >= 400) {
        reply_->skip(reply_->bytesAvailable()); // a body nobody shows
        return;
    }
    // Reads one byte past the cap, so that a body over it is told from one exactly at it.
    const qint64 room = limits_.MaxBytes + 1 - static_cast<qint64>(body_.size());
    const QByteArray chunk = reply_->read(room);
    body_.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    if (static_cast<std::int64_t>(body_.size()) > limits_.MaxBytes)
        Fail("Die Seite ist größer als " + std::to_string(limits_.MaxBytes) + " Bytes.");
}

void THttpDownload::Finished() {
    if (finished_ || !reply_)
        return;
    ReadBody();
    if (finished_)
        return;
    QNetworkReply& reply = *reply_;
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.toInt();
    if (IsRedirect(status) && reply.hasRawHeader("Location")) {
        const QUrl target = url_.resolved(QUrl::fromEncoded(reply.rawHeader("Location")));
        if (++redirects_ > limits_.MaxRedirects) {
            Fail("Zu viele Weiterleitungen (mehr als " + std::to_string(limits_.MaxRedirects) +
                 ").");
        } else if (target.scheme() != "http" || target.host().isEmpty()) {
            Fail("Die Weiterleitung führt zu einer Adresse, die nicht unterstützt wird: nur "
                 "http-Adressen werden geladen.");
        } else if (limits_.SameOrigin && !IsSameOrigin(first_, target)) {
            Fail("Die Weiterleitung führt zu einem anderen Server; sie wird nicht verfolgt.");
        } else {
            Release();
            Request(target);
        }
        return;
    }
    if (statusAttribute.isValid() && (status < 200 || status >= 300)) {
        const std::string reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                                       .toString()
                                       .toLatin1()
                                       .toStdString();
        Fail("Der Server meldet den HTTP-Status " + std::to_string(status) +
             (reason.empty() ? "" : " (" + reason + ")") + ".");
        return;
    }
    if (reply.error() != QNetworkReply::NoError) {
        Fail(DescribeError(reply.error()));
        return;
    }
    Succeed();
}

void THttpDownload::Succeed() {
    THttpResult result;
    result.Url = url_;
    result.Bytes = std::move(body_);
    result.Html = reply_ && IsHtml(*reply_);
    finished_ = true;
    Release();
    done_(result);
}

void THttpDownload::Fail(const std::string& why) {
    if (finished_)
        return;
    finished_ = true;
    Release();
    THttpResult result;
    result.Url = url_;
    result.Error = why;
    done_(result);
}

// Lets go of the reply: no more of its signals reach this object.
void THttpDownload::Release() {
    if (finished_)
        deadline_.stop();
    if (!reply_)
        return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->abort();
    reply->deleteLater();
}
