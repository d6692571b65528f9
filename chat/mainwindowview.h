#pragma once

#include "window.h"

#include <QString>

namespace murmelo::platform {
class Label;
class ListControl;
class RichTextView;
} // namespace murmelo::platform

namespace murmelo::chat {

/// What the chat logic uses of the main window: its controls and the windows it opens.
class MainWindowView : public platform::Window
{
public:
    virtual platform::ListControl &lstNodes() = 0;
    virtual platform::ListControl &lstCacheStat() = 0;
    virtual platform::Label &lblShowNodeIP() = 0;
    virtual platform::RichTextView &rtfChat() = 0;

    /// The input box txtSend.
    virtual void setSendEnabled(bool enabled) = 0;
    virtual bool sendEnabled() const = 0;
    virtual void setSendText(const QString &text) = 0;
    virtual void setSendForeColor(quint32 color) = 0;
    virtual void focusSend() = 0;

    /// Opens the name and colour window modal; returns when it has closed.
    virtual void mnuChange_Click() = 0;
    /// True while the name and colour window is open.
    virtual bool nameWindowOpen() const = 0;
    /// Shows a long text modal in the text viewer; returns when it has closed.
    virtual void Msg(const QString &text, const QString &caption) = 0;
};

} // namespace murmelo::chat
