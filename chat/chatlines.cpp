/*
 * Builds the markup text of chat, action, join or leave, and name-change lines. It also turns a
 * line typed into the input box into a command or a line body. composeTypedLine cleans the text
 * first, then hands what is left to chatLineBody or actionLineBody. nameChangeBody reuses
 * systemLineBody and appends the new name.
 */
#include "chatlines.h"

#include "markup.h"

namespace murmelo::chat {

using markup::ColorCode;
using markup::MarkCode;

QString trimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    // This loop stops at begin, so an all-space text gives an empty result: for "   ", begin
    // reaches 3 and end stays 3.
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString chatLineBody(const QString &userName, quint32 nameColor, quint32 textColor,
                     const QString &text)
{
    return MarkCode(u'<') + MarkCode(u'B') + ColorCode(nameColor) + userName + MarkCode(u'b') +
           QStringLiteral(": ") + ColorCode(textColor) + text;
}

QString actionLineBody(const QString &userName, const QString &rest)
{
    return MarkCode(u'<') + MarkCode(u'B') + ColorCode(0) + QStringLiteral("* ") + MarkCode(u'b') +
           userName + rest;
}

QString systemLineBody(const QString &systemPrefix, const QString &userName, quint32 nameColor,
                       quint32 textColor, const QString &message)
{
    return systemPrefix + ColorCode(nameColor) + userName + MarkCode(u'b') + ColorCode(textColor) +
           message;
}

QString nameChangeBody(const QString &systemPrefix, const QString &oldName, const QString &newName,
                       quint32 nameColor, quint32 textColor)
{
    // systemLineBody ends the old name with bold off; the appended 'B' turns bold on again for the
    // new name.
    return systemLineBody(systemPrefix, oldName, nameColor, textColor,
                          QStringLiteral(" Changed Name To ")) +
           MarkCode(u'B') + ColorCode(nameColor) + newName;
}

TypedLine composeTypedLine(const QString &typed, const QString &userName, quint32 nameColor,
                           quint32 textColor)
{
    QString line = typed;
    // A field separator in the body would split the datagram's fields, so every one is removed
    // before anything else.
    line.remove(markup::FieldSepChar);
    line = trimSpaces(line);

    const QString lower = line.toLower();
    if (lower == QLatin1String("/quit"))
        return {TypedLine::Quit, {}};
    if (lower == QLatin1String("/nick"))
        return {TypedLine::Nick, {}};
    if (lower == QLatin1String("cls"))
        return {TypedLine::Clear, {}};
    // A trimmed "/me" without text has no fourth character and becomes a chat line. For "/me
    // waves", mid(3) keeps " waves" with its leading space.
    if (lower.left(4) == QLatin1String("/me "))
        return {TypedLine::Action, actionLineBody(userName, line.mid(3))};
    return {TypedLine::Chat, chatLineBody(userName, nameColor, textColor, line)};
}

} // namespace murmelo::chat
