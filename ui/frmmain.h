#pragma once

#include "components.h"
#include "mainwindowview.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace murmelo::platform {
class LabelAdapter;
class ListWidgetAdapter;
class RtfView;
} // namespace murmelo::platform

namespace murmelo::ui {

class ClickLabel;

/// The chat room window: the transcript, the input line, the users list with the address of the
/// selected user, the status of the IP-cache requests, and the Chat and Help menus. It never
/// closes: every request to close it goes to the client's log-out, and the program ends as a
/// whole instead.
class frmMain : public QMainWindow, public chat::MainWindowView
{
    Q_OBJECT
public:
    /// Back colour of the address label while the left button is held on it.
    static constexpr quint32 PressedIpBackColor = 0xC0FFC0; // red 192, green 255, blue 192

    explicit frmMain(const Components &parts, QWidget *parent = nullptr);
    ~frmMain() override;

    /// The window's load: binds the chat endpoint, sends the first IP-cache request, starts the
    /// timer, and remembers the address label's normal back colour.
    void Form_Load();

    // chat::MainWindowView
    platform::ListControl &lstNodes() override;
    platform::ListControl &lstCacheStat() override;
    platform::Label &lblShowNodeIP() override;
    platform::RichTextView &rtfChat() override;
    QString Caption() const override;
    void setCaption(const QString &caption) override;
    bool Enabled() const override;
    void SetFocus() override;
    void setSendEnabled(bool enabled) override;
    bool sendEnabled() const override;
    void setSendText(const QString &text) override;
    void setSendForeColor(quint32 color) override;
    void focusSend() override;
    void mnuChange_Click() override;
    bool nameWindowOpen() const override { return m_nameWindowOpen; }
    void Msg(const QString &text, const QString &caption) override;

    void mnuChatClear_Click();
    void mnuChatExit_Click();
    void mnuHelpAbout_Click();
    void mnuHelpServer_Click();

    /// The text of the Server Info box.
    QString serverInfoText() const;
    /// The address label's back colour as it was when the window loaded.
    quint32 IpLabelBackColor() const { return m_ipLabelBackColor; }

    QLineEdit *txtSend() const { return m_txtSend; }
    QPushButton *cmdSend() const { return m_cmdSend; }
    ClickLabel *lblShowNodeIPWidget() const { return m_lblShowNodeIP; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void txtSend_Change();
    void cmdSend_Click();
    void lblShowNodeIP_Click();
    void lblShowNodeIP_MouseDown(Qt::MouseButton button);
    void lblShowNodeIP_MouseUp(Qt::MouseButton button);
    void rtfChat_DblClick();

    Components m_parts;
    std::unique_ptr<platform::RtfView> m_rtfChat;
    QLineEdit *m_txtSend = nullptr;
    QPushButton *m_cmdSend = nullptr;
    QListWidget *m_lstNodesWidget = nullptr;
    platform::ListWidgetAdapter *m_lstNodes = nullptr;
    ClickLabel *m_lblShowNodeIP = nullptr;
    std::unique_ptr<platform::LabelAdapter> m_lblShowNodeIPAdapter;
    QListWidget *m_lstCacheStatWidget = nullptr;
    platform::ListWidgetAdapter *m_lstCacheStat = nullptr;
    QPushButton *m_cmdManual = nullptr;
    quint32 m_ipLabelBackColor = 0;
    bool m_nameWindowOpen = false;
};

} // namespace murmelo::ui
