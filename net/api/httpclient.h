#pragma once

#include <QObject>
#include <QString>

namespace murmelo::net {

/// Progress of one HTTP request, in the numbering that StateChanged reports.
enum HttpState : int {
    icNone = 0,
    icResolvingHost = 1,
    icHostResolved = 2,
    icConnecting = 3,
    icConnected = 4,
    icRequesting = 5,
    icRequestSent = 6,
    icReceivingResponse = 7,
    icResponseReceived = 8,
    icDisconnecting = 9,
    icDisconnected = 10,
    icError = 11,
    icResponseCompleted = 12,
};

/// The HTTP client that talks to the IP cache: one request at a time, to a URL fixed when the
/// client is made. Only states that really happen are reported; a cancelled request reports
/// nothing more. A request without an answer for the time-out fails with icError. Any complete
/// response, whatever its status code, ends in icResponseCompleted with its body.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~HttpClient() override = default;

    /// Abandons the request under way, silently; harmless when none is.
    virtual void Cancel() = 0;
    /// Starts one request to URL() and returns at once. `headers` is one extra header line
    /// ("Name: value"), or empty.
    virtual void Execute(const QString &operation, const QString &data, const QString &headers) = 0;
    /// The first `size` characters of the completed response's body, one character per byte.
    virtual QString GetChunk(int size) = 0;
    /// Why the last request failed, readable by a user.
    virtual QString ResponseInfo() const = 0;
    virtual QString URL() const = 0;

signals:
    void StateChanged(int state);
};

} // namespace murmelo::net
