#pragma once

#include <QString>

namespace murmelo::chat {

/// Removes leading and trailing spaces (U+0020 only).
QString trimSpaces(const QString &text);

/// Markup of a chat line: the name bold in the name colour, ": ", the text in the text colour.
QString chatLineBody(const QString &userName, quint32 nameColor, quint32 textColor,
                     const QString &text);
/// Markup of an action line; `rest` is the typed line from its fourth character on (" waves").
QString actionLineBody(const QString &userName, const QString &rest);
/// Markup of a join or leave line: the prefix, the name in its colour, the message in the text
/// colour.
QString systemLineBody(const QString &systemPrefix, const QString &userName, quint32 nameColor,
                       quint32 textColor, const QString &message);
/// Markup of a name-change line.
QString nameChangeBody(const QString &systemPrefix, const QString &oldName, const QString &newName,
                       quint32 nameColor, quint32 textColor);

inline const QString JoinMessage = QStringLiteral(" Joined the Room.");
inline const QString LeaveMessage = QStringLiteral(" Left the Room.");

/// What a line typed into the input box becomes.
struct TypedLine
{
    enum Kind { Quit, Nick, Clear, Chat, Action };
    Kind kind = Chat;
    QString body; // the markup to send, for Chat and Action
};

/// Reads a typed line: removes every field separator, trims spaces, recognises the commands
/// "/quit", "/nick" and "cls" in any letter case, and builds the chat or action line otherwise.
TypedLine composeTypedLine(const QString &typed, const QString &userName, quint32 nameColor,
                           quint32 textColor);

} // namespace murmelo::chat
