#pragma once

#include "toolkit.h"

namespace murmelo::platform {

/// The window-toolkit services on Qt Widgets: QMessageBox, QColorDialog, the application
/// clipboard and QDesktopServices. Message boxes and the colour dialog run Qt's nested event loop,
/// so datagrams and timer ticks keep being handled while they are open.
class QtToolkit : public Toolkit
{
public:
    int MsgBox(const QString &text, MsgStyle style, const QString &title = QString()) override;
    void ClipboardClear() override;
    void ClipboardSetText(const QString &text) override;
    bool ChooseColor(ColorDialogState &state) override;
    void OpenUrl(const QString &address) override;
    void Alert(QObject *window) override;
    [[noreturn]] void EndProgram() override;
};

} // namespace murmelo::platform
