/*
 * Gives the chat logic a main window held entirely in public fields that a test reads and sets
 * directly. The lists, the label and the rich-text view are memory doubles returned by reference,
 * and the plain setters only store values or count calls. Dialog entry points run test-supplied
 * callbacks synchronously, so a test can act from inside an open dialog.
 */
#pragma once

#include "label.h"
#include "listcontrol.h"
#include "mainwindowview.h"
#include "memoryrichtextview.h"

#include <QList>
#include <functional>

namespace murmelo::testing {

/// The main window as the chat logic sees it, in memory.
class FakeMainWindow : public chat::MainWindowView
{
public:
    platform::ListControl &lstNodes() override { return nodes; }
    platform::ListControl &lstCacheStat() override { return cacheStat; }
    platform::Label &lblShowNodeIP() override { return nodeIP; }
    platform::RichTextView &rtfChat() override { return view; }

    QString Caption() const override { return caption; }
    void setCaption(const QString &text) override { caption = text; }
    bool Enabled() const override { return enabled; }
    void SetFocus() override { ++windowFocus; }

    void setSendEnabled(bool on) override { sendOn = on; }
    bool sendEnabled() const override { return sendOn; }
    void setSendText(const QString &text) override { sendText = text; }
    void setSendForeColor(quint32 color) override { sendColor = color; }
    void focusSend() override { ++sendFocus; }

    // changeOpen is true only while onChange runs, so a callback that asks nameWindowOpen sees the
    // window open. changeOpened counts the opening even when no callback is set.
    void mnuChange_Click() override
    {
        ++changeOpened;
        changeOpen = true;
        if (onChange)
            onChange();
        changeOpen = false;
    }
    bool nameWindowOpen() const override { return changeOpen; }
    // The message is recorded before onMsg runs, so the callback can inspect the last entry of
    // shown.
    void Msg(const QString &text, const QString &caption) override
    {
        shown.append({caption, text});
        if (onMsg)
            onMsg();
    }

    platform::MemoryListControl nodes;
    platform::MemoryListControl cacheStat;
    platform::MemoryLabel nodeIP;
    MemoryRichTextView view;
    QString caption;
    bool enabled = true;
    int windowFocus = 0;
    bool sendOn = false;
    QString sendText;
    quint32 sendColor = 0;
    int sendFocus = 0;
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
};

} // namespace murmelo::testing
