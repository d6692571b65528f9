#pragma once

#include "chatclient.h"
#include "toolkit.h"

#include <QObject>
#include <QStringList>
#include <functional>

namespace murmelo::testing {

/// What the main window would show of one client, in plain values, without a widget: it renders
/// the client's signals and answers them the way the real window does (the collision box, then
/// the name window; the report of a failed request, then the client's retry).
class RecordingWindow : public QObject
{
    Q_OBJECT
public:
    RecordingWindow(chat::ChatClient &client, platform::Toolkit &toolkit)
        : m_client(client), m_toolkit(toolkit)
    {
        using chat::ChatClient;
        connect(&client, &ChatClient::captionChanged, this,
                [this](const QString &text) { caption = text; });
        connect(&client, &ChatClient::inputEnabledChanged, this, [this](bool on) {
            sendOn = on;
            if (!on)
                sendText.clear();
            else if (enabled)
                ++sendFocus;
        });
        connect(&client, &ChatClient::transcriptAppended, this,
                [this](const QString &added, const QString &fragment) {
                    colours += added;
                    chatBody += fragment;
                    notice.clear();
                });
        connect(&client, &ChatClient::transcriptCleared, this, [this] {
            colours.clear();
            chatBody.clear();
            notice = transcript::ClearedNotice;
        });
        connect(&client, &ChatClient::rosterChanged, this,
                [this](const QList<chat::NodeRecord> &records, int selected) {
                    nodes.clear();
                    for (const chat::NodeRecord &node : records)
                        nodes << node.Name;
                    if (selected >= 0)
                        nodeIP = records.at(selected).IP;
                });
        connect(&client, &ChatClient::cacheRequestStarted, this, [this](const QString &line) {
            cacheStat = QStringList{line};
            cacheStatIndex = -1;
        });
        connect(&client, &ChatClient::cacheStatusAdded, this, [this](const QString &line) {
            cacheStat << line;
            cacheStatIndex = int(cacheStat.size()) - 1;
        });
        connect(&client, &ChatClient::nameWindowRequested, this, &RecordingWindow::openChange);
        connect(&client, &ChatClient::nameCollision, this, [this] {
            if (m_collisionOpen || changeOpen)
                return;
            m_collisionOpen = true;
            m_toolkit.MsgBox(QStringLiteral("Username Collision! Choose a New Name."),
                             platform::MsgStyle::Warning, QStringLiteral("Error"));
            m_collisionOpen = false;
            if (!m_client.ended())
                openChange();
        });
        connect(&client, &ChatClient::unexpectedAnswer, this, [this](const QString &answer) {
            shown.append({QStringLiteral("Unexpected Server Response"), answer});
            if (onMsg)
                onMsg();
            m_client.cacheReportClosed();
        });
        connect(&client, &ChatClient::accessError, this, [this](const QString &reason) {
            m_toolkit.MsgBox(reason, platform::MsgStyle::Warning,
                             QStringLiteral("IP-Cache Access Error"));
            m_client.cacheReportClosed();
        });
    }

    /// The Send button pressed with `typed` in the input box.
    void send(const QString &typed)
    {
        sendText = typed;
        m_client.sendTyped(typed);
        if (m_client.ended())
            return;
        sendText.clear();
        if (enabled && sendOn)
            ++sendFocus;
    }

    /// The name window, opened modal: onChange stands for what the user does in it.
    void openChange()
    {
        if (changeOpen)
            return;
        ++changeOpened;
        changeOpen = true;
        if (onChange)
            onChange();
        changeOpen = false;
    }

    QString caption;
    bool enabled = true; // false: a modal window of the program is open over it
    bool sendOn = false;
    QString sendText;
    int sendFocus = 0;
    QString colours;  // the colour entries of the transcript document
    QString chatBody; // the body of the transcript document
    QString notice;   // the plain text shown instead, after Clear Window
    QStringList nodes;
    QString nodeIP;
    QStringList cacheStat;
    int cacheStatIndex = -1;
    int changeOpened = 0;
    bool changeOpen = false;
    std::function<void()> onChange;
    struct Shown
    {
        QString caption;
        QString text;
    };
    QList<Shown> shown;
    std::function<void()> onMsg;

private:
    chat::ChatClient &m_client;
    platform::Toolkit &m_toolkit;
    bool m_collisionOpen = false;
};

} // namespace murmelo::testing
