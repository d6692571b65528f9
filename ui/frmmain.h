#pragma once

#include "components.h"
#include "roster.h"

#include <QMainWindow>
#include <memory>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace murmelo::platform {
class ListWidgetAdapter;
class RtfView;
} // namespace murmelo::platform

namespace murmelo::ui {

class ClickLabel;

/// The chat room window: the transcript, the input line, the users list with the address of the
/// selected user, the status of the IP-cache requests, and the Chat and Help menus. It renders
/// what the client reports and hands the user's intents to it. It never closes: every request to
/// close it goes to the client's log-out, and the program ends as a whole instead.
class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    /// Back colour of the address label while the left button is held on it.
    static constexpr quint32 PressedIpBackColor = 0xC0FFC0; // red 192, green 255, blue 192

    explicit frmMain(const Components &parts, QWidget *parent = nullptr);
    ~frmMain() override;

    /// The window's load: the input box takes the text colour, the client logs in (binds the chat
    /// endpoint, sends the first IP-cache request, starts the timer), and the address label's
    /// normal back colour is remembered.
    void Form_Load();

    QString Caption() const;
    /// False while a modal window of the program is open over it.
    bool Enabled() const;
    /// Gives the focus to the window itself (not to one of its controls).
    void SetFocus();
    bool sendEnabled() const;
    void setSendForeColor(quint32 color);
    void focusSend();
    /// Opens the name and colour window modal; returns when it has closed.
    void mnuChange_Click();
    /// True while the name and colour window is open.
    bool nameWindowOpen() const { return m_nameWindowOpen; }
    /// Shows a long text modal in the text viewer; returns when it has closed.
    void Msg(const QString &text, const QString &caption);

    void mnuChatClear_Click();
    void mnuChatExit_Click();
    void mnuHelpAbout_Click();
    void mnuHelpServer_Click();

    /// The text of the Server Info box.
    QString serverInfoText() const;
    /// The address label's back colour as it was when the window loaded.
    quint32 IpLabelBackColor() const { return m_ipLabelBackColor; }

    platform::RtfView &rtfChat() const { return *m_rtfChat; }
    QLineEdit *txtSend() const { return m_txtSend; }
    QPushButton *cmdSend() const { return m_cmdSend; }
    QListWidget *lstNodes() const { return m_lstNodesWidget; }
    ClickLabel *lblShowNodeIPWidget() const { return m_lblShowNodeIP; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void connectClient();

    // What the client reports.
    void client_InputEnabledChanged(bool enabled);
    void client_RosterChanged(const QList<chat::NodeRecord> &nodes, int selected);
    void client_CacheRequestStarted(const QString &statusLine);
    void client_CacheStatusAdded(const QString &statusLine);
    void client_NameCollision();
    void client_PeerLineArrived();
    void client_UnexpectedAnswer(const QString &answer);
    void client_AccessError(const QString &reason);

    // The controls' events.
    void txtSend_Change();
    void cmdSend_Click();
    void cmdManual_Click();
    void lstNodes_Click();
    void lblShowNodeIP_Click();
    void lblShowNodeIP_MouseDown(Qt::MouseButton button);
    void lblShowNodeIP_MouseUp(Qt::MouseButton button);
    void rtfChat_Change();
    void rtfChat_DblClick();

    Components m_parts;
    std::unique_ptr<platform::RtfView> m_rtfChat;
    QLineEdit *m_txtSend = nullptr;
    QPushButton *m_cmdSend = nullptr;
    QListWidget *m_lstNodesWidget = nullptr;
    platform::ListWidgetAdapter *m_lstNodes = nullptr;
    ClickLabel *m_lblShowNodeIP = nullptr;
    QListWidget *m_lstCacheStatWidget = nullptr;
    platform::ListWidgetAdapter *m_lstCacheStat = nullptr;
    QPushButton *m_cmdManual = nullptr;
    QList<chat::NodeRecord> m_nodes; // as the users list shows them: item i is m_nodes[i]
    quint32 m_ipLabelBackColor = 0;
    bool m_nameWindowOpen = false;
    bool m_collisionOpen = false;
};

} // namespace murmelo::ui
