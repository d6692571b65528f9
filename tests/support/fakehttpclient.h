#pragma once

#include "httpclient.h"

#include <QList>
#include <QString>

namespace murmelo::testing {

/// An HTTP client driven by the test: it records requests, and the test reports states.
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

    void Cancel() override { ++cancels; }
    void Execute(const QString &operation, const QString &data, const QString &headers) override
    {
        requests.append({operation, data, headers});
    }
    QString GetChunk(int size) override
    {
        ++chunkReads;
        return body.left(size);
    }
    QString ResponseInfo() const override { return responseInfo; }
    QString URL() const override { return QStringLiteral("http://cache.test/brivet/brivet.php"); }

    /// Completes the last request with `answer`: the usual states, then 12.
    void answer(const QString &answer)
    {
        body = answer;
        for (int state : {net::icRequesting, net::icRequestSent, net::icReceivingResponse,
                          net::icResponseReceived, net::icResponseCompleted})
            emit StateChanged(state);
    }
    /// Fails the last request.
    void fail(const QString &info)
    {
        responseInfo = info;
        emit StateChanged(net::icError);
    }

    QList<Request> requests;
    int cancels = 0;
    int chunkReads = 0;
    QString body;
    QString responseInfo;
};

} // namespace murmelo::testing
