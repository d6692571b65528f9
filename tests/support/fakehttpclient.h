#pragma once

#include "httpclient.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

namespace murmelo::testing {

/// An HTTP client driven by the test: it records requests, and the test plays the server's part.
/// Towards the client under test it behaves as the real one does (the contract test runs both on
/// one table): reports come from the event loop, never from inside Execute or Cancel; a cancelled
/// or replaced request reports nothing more; GetChunk takes the body piece by piece.
class FakeHttpClient : public net::HttpClient
{
    Q_OBJECT
public:
    struct Request
    {
        QString operation;
        QString data;
        QString headers;
    };

    using HttpClient::HttpClient;

    void Cancel() override
    {
        ++cancels;
        abandon();
    }
    void Execute(const QString &operation, const QString &data, const QString &headers) override
    {
        abandon();
        requests.append({operation, data, headers});
        m_underWay = true;
    }
    QString GetChunk(int size) override
    {
        ++chunkReads;
        if (size <= 0)
            return {};
        const QString chunk = m_body.mid(m_chunkOffset, size);
        m_chunkOffset += chunk.size();
        return chunk;
    }
    QString ResponseInfo() const override { return m_responseInfo; }
    QString URL() const override { return QStringLiteral("http://cache.test/brivet/brivet.php"); }

    /// The server completes the request under way with `answer`: the usual states, then 12, from
    /// the event loop. Returns once they have been handled. Without a request under way (none
    /// made, or cancelled) nothing is reported.
    void answer(const QString &answer)
    {
        serve(answer, QString(),
              {net::icRequesting, net::icRequestSent, net::icReceivingResponse,
               net::icResponseReceived, net::icResponseCompleted});
    }
    /// The request under way fails with `info`: state 11, as answer() reports.
    void fail(const QString &info) { serve(QString(), info, {net::icError}); }

    /// Whether a request is under way: executed, and neither answered, failed nor cancelled.
    bool underWay() const { return m_underWay; }

    QList<Request> requests;
    int cancels = 0;
    int chunkReads = 0;

private:
    void abandon()
    {
        ++m_generation;
        m_underWay = false;
    }

    void serve(const QString &body, const QString &info, const QList<int> &states)
    {
        if (!m_underWay)
            return;
        m_underWay = false;
        const quint64 generation = m_generation;
        m_pending += int(states.size());
        for (qsizetype i = 0; i < states.size(); ++i) {
            const bool first = i == 0;
            const bool last = i == states.size() - 1;
            QMetaObject::invokeMethod(
                this,
                [this, generation, state = states[i], first, last, body, info] {
                    --m_pending;
                    if (generation != m_generation)
                        return;
                    if (first) {
                        // The client reads the body and the failure text from here on.
                        m_body = body;
                        m_chunkOffset = 0;
                        m_responseInfo = info;
                    }
                    if (last)
                        ++m_generation; // the request is over: nothing of it comes again
                    emit StateChanged(state);
                },
                Qt::QueuedConnection);
        }
        for (int turns = 0; m_pending > 0 && turns < 1000; ++turns)
            QCoreApplication::processEvents();
    }

    bool m_underWay = false;
    quint64 m_generation = 0;
    int m_pending = 0;
    QString m_body;
    qsizetype m_chunkOffset = 0;
    QString m_responseInfo;
};

} // namespace murmelo::testing
