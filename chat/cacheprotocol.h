#pragma once

#include <QString>

namespace murmelo::chat {

/// Form body of one request to the IP cache.
QString cacheRequestBody(const QString &localIP, const QString &mode);

inline const QString CacheRequestHeader =
    QStringLiteral("Content-Type: application/x-www-form-urlencoded");

/// How much of an answer's body the client reads.
inline constexpr int CacheAnswerChunk = 32000;

struct CacheAnswer
{
    enum Status {
        Framed,     // code and address list read
        NoFrame,    // no "*|" at all
        Unreadable, // "*|" present but no "|*" at least one character after it
    };
    Status status = NoFrame;
    QChar code;          // the code letter, for Framed
    QString addressList; // "addr|addr|...|", possibly empty, for Framed
};

/// Reads an answer of the IP cache by its frame.
CacheAnswer readCacheAnswer(const QString &body);

} // namespace murmelo::chat
