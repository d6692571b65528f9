#pragma once

#include "httpclient.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QNetworkReply;

namespace murmelo::net {

/// The IP-cache client on a QNetworkAccessManager.
///
/// Reports 5 when a request starts, 6 when its body has gone out, 7 when the answer begins, 8 and
/// then 12 when the answer is complete (whatever its status code), or 11 when the request fails
/// (refused, unknown host, no answer within the time-out, an answer that stops for the time-out
/// or is not complete by the deadline). Every report comes from the event loop,
/// never from inside Execute or Cancel. Redirects follow Qt's default policy (those that are not
/// less safe). No proxy is used: the cache sits on the local network.
class QtHttpClient final : public HttpClient
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{30'000};
    /// A whole request, answer included, on a slow local network takes seconds; one that trickles
    /// on for a minute is held up by its server and fails.
    static constexpr std::chrono::milliseconds DefaultDeadline{60'000};
    /// Bytes of a response body kept; the rest is read and dropped.
    static constexpr qsizetype MaxBodyBytes = 64 * 1024;

    explicit QtHttpClient(const QString &url, QObject *parent = nullptr);
    ~QtHttpClient() override;

    void Cancel() override;
    void Execute(const QString &operation, const QString &data, const QString &headers) override;
    /// Takes the next (at first: the first) `size` characters of the body.
    QString GetChunk(int size) override;
    QString ResponseInfo() const override { return m_responseInfo; }
    QString URL() const override { return m_url; }

    /// How long a request may go without hearing from the server before it fails.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    /// How long a request may take in all, however steadily its answer keeps coming.
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }

private:
    void report(int state);
    void reportLater(int state);
    void onUploadProgress(qint64 sent, qint64 total);
    void onResponseStarted();
    void onReadyRead();
    void onFinished();
    void onTimeout();
    void onDeadline();
    void fail(const QString &info);
    QString describeFailure() const;

    QString m_url;
    QNetworkAccessManager m_manager;
    QTimer m_timer;
    QTimer m_deadlineTimer;
    std::chrono::milliseconds m_timeout = DefaultTimeout;
    std::chrono::milliseconds m_deadline = DefaultDeadline;
    QPointer<QNetworkReply> m_reply;
    // Bumped by every Execute and Cancel: a report queued for an abandoned request is dropped.
    quint64 m_generation = 0;
    bool m_sentReported = false;
    bool m_receivingReported = false;
    QByteArray m_body;
    qsizetype m_chunkOffset = 0;
    QString m_responseInfo;
};

} // namespace murmelo::net
