#include "qthttpclient.h"

#include "codepage1252.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace murmelo::net {

namespace {

QString durationText(std::chrono::milliseconds timeout)
{
    const auto ms = timeout.count();
    if (ms == 1000)
        return QStringLiteral("1 second");
    if (ms % 1000 == 0)
        return QStringLiteral("%1 seconds").arg(ms / 1000);
    return QStringLiteral("%1 seconds").arg(double(ms) / 1000.0);
}

// Qt reports an HTTP error status (404, 500, even 400) as a reply error too; those are complete
// answers, unlike the failures of the transfer itself (refused, closed early, proxy, protocol).
bool isCompleteResponse(const QNetworkReply &reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const auto error = reply.error();
    return error == QNetworkReply::NoError || (error >= QNetworkReply::ContentAccessDenied &&
                                               error != QNetworkReply::ProtocolUnknownError &&
                                               error != QNetworkReply::ProtocolFailure);
}

} // namespace

QtHttpClient::QtHttpClient(const QString &url, QObject *parent) : HttpClient(parent), m_url(url)
{
    // The cache is on the local network: a proxy from the environment would only be in the way.
    m_manager.setProxy(QNetworkProxy::NoProxy);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QtHttpClient::onTimeout);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &QtHttpClient::onDeadline);
}

QtHttpClient::~QtHttpClient()
{
    Cancel();
}

void QtHttpClient::Cancel()
{
    ++m_generation;
    m_timer.stop();
    m_deadlineTimer.stop();
    if (QNetworkReply *reply = m_reply) {
        // Disconnected first: abort() would otherwise report the abandoned request as failed.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
        m_reply = nullptr;
    }
}

void QtHttpClient::Execute(const QString &operation, const QString &data, const QString &headers)
{
    Cancel();
    m_sentReported = false;
    m_receivingReported = false;
    m_body.clear();
    m_chunkOffset = 0;
    m_responseInfo.clear();

    QNetworkRequest request{QUrl(m_url)};
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    for (const QString &line : headers.split(lineBreak, Qt::SkipEmptyParts)) {
        const auto colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        request.setRawHeader(toWire(line.left(colon).trimmed()),
                             toWire(line.mid(colon + 1).trimmed()));
    }

    // Queued before the request exists, so it is delivered before anything the reply reports.
    reportLater(icRequesting);

    const QByteArray body = toWire(data);
    QNetworkReply *reply = nullptr;
    if (operation == QLatin1String("POST"))
        reply = m_manager.post(request, body);
    else if (operation == QLatin1String("GET"))
        reply = m_manager.get(request);
    else
        reply = m_manager.sendCustomRequest(request, toWire(operation), body);
    m_reply = reply;

    connect(reply, &QNetworkReply::uploadProgress, this, &QtHttpClient::onUploadProgress);
    connect(reply, &QNetworkReply::metaDataChanged, this, &QtHttpClient::onResponseStarted);
    connect(reply, &QNetworkReply::readyRead, this, &QtHttpClient::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &QtHttpClient::onFinished);
    m_timer.start(m_timeout);
    m_deadlineTimer.start(m_deadline);
}

QString QtHttpClient::GetChunk(int size)
{
    if (size <= 0 || m_chunkOffset >= m_body.size())
        return {};
    const auto count = qMin<qsizetype>(size, m_body.size() - m_chunkOffset);
    const QString chunk = fromWire(QByteArrayView(m_body).sliced(m_chunkOffset, count));
    m_chunkOffset += count;
    return chunk;
}

void QtHttpClient::report(int state)
{
    emit StateChanged(state);
}

void QtHttpClient::reportLater(int state)
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, state] {
            if (generation == m_generation)
                report(state);
        },
        Qt::QueuedConnection);
}

// A StateChanged handler may cancel or start a request, or delete this client: after each report
// these slots go on only when the same request is still under way.

void QtHttpClient::onUploadProgress(qint64 sent, qint64 total)
{
    if (m_sentReported || total <= 0 || sent < total)
        return;
    m_sentReported = true;
    report(icRequestSent);
}

void QtHttpClient::onResponseStarted()
{
    if (!m_reply)
        return;
    // The time-out measures silence: an answer that keeps coming is not cut off.
    m_timer.start(m_timeout);
    if (m_receivingReported)
        return;
    m_receivingReported = true;
    report(icReceivingResponse);
}

void QtHttpClient::onReadyRead()
{
    const quint64 generation = m_generation;
    const QPointer<QtHttpClient> alive(this);
    onResponseStarted();
    if (!alive || generation != m_generation || !m_reply)
        return;
    while (m_reply->bytesAvailable() > 0) {
        if (m_body.size() < MaxBodyBytes)
            m_body += m_reply->read(MaxBodyBytes - m_body.size());
        else
            m_reply->skip(m_reply->bytesAvailable());
    }
}

void QtHttpClient::onFinished()
{
    QNetworkReply *const reply = m_reply;
    if (!reply)
        return;
    m_timer.stop();
    m_deadlineTimer.stop();
    const bool complete = isCompleteResponse(*reply);
    if (complete) {
        while (reply->bytesAvailable() > 0 && m_body.size() < MaxBodyBytes)
            m_body += reply->read(MaxBodyBytes - m_body.size());
    } else {
        m_responseInfo = describeFailure();
    }
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    m_reply = nullptr;

    if (!complete) {
        report(icError);
        return;
    }
    const quint64 generation = m_generation;
    const QPointer<QtHttpClient> alive(this);
    if (!m_receivingReported) {
        m_receivingReported = true;
        report(icReceivingResponse);
        if (!alive || generation != m_generation)
            return;
    }
    report(icResponseReceived);
    if (!alive || generation != m_generation)
        return;
    report(icResponseCompleted);
}

void QtHttpClient::onTimeout()
{
    if (!m_reply)
        return;
    fail(m_receivingReported
             ? QStringLiteral("The answer from %1 stopped for %2")
                   .arg(m_url, durationText(m_timeout))
             : QStringLiteral("No answer from %1 within %2").arg(m_url, durationText(m_timeout)));
}

void QtHttpClient::onDeadline()
{
    // The silence time-out restarts with every piece of the answer, so a server that keeps
    // sending a byte now and then would hold the request (and a log-out waiting on it) forever.
    if (!m_reply)
        return;
    fail(m_receivingReported
             ? QStringLiteral("The answer from %1 was not complete within %2")
                   .arg(m_url, durationText(m_deadline))
             : QStringLiteral("No answer from %1 within %2").arg(m_url, durationText(m_deadline)));
}

void QtHttpClient::fail(const QString &info)
{
    m_timer.stop();
    m_deadlineTimer.stop();
    m_responseInfo = info;
    QNetworkReply *const reply = m_reply;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
    m_reply = nullptr;
    report(icError);
}

QString QtHttpClient::describeFailure() const
{
    const QString reason = m_reply ? m_reply->errorString() : QString();
    if (reason.isEmpty())
        return QStringLiteral("The request to %1 failed").arg(m_url);
    if (m_url.isEmpty())
        return QStringLiteral("%1 (the URL is empty)").arg(reason);
    if (reason.contains(m_url))
        return reason;
    return QStringLiteral("%1 (%2)").arg(reason, m_url);
}

} // namespace murmelo::net
