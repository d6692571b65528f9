/*
 * Builds and drives the chat room window. The constructor lays out controls at fixed positions,
 * fills the Chat and Help menus and wires the chat client's signals to handlers; Form_Load then
 * starts the client. After that, data flows from the client to the view through the client_
 * handlers (transcript, roster, cache status, input state), and user actions flow back to the
 * client through the control and menu handlers. m_nodes mirrors the users list so that a selected
 * row maps to its address. The flags m_nameWindowOpen and m_collisionOpen are set for as long as a
 * modal window is open, so that client signals arriving meanwhile cannot stack duplicate windows.
 */
#include "frmmain.h"

#include "chatclient.h"
#include "chatlines.h"
#include "clicklabel.h"
#include "frmabout.h"
#include "frmchange.h"
#include "frmdisplay.h"
#include "httpclient.h"
#include "listwidgetadapter.h"
#include "programicon.h"
#include "qtcolor.h"
#include "rtfview.h"
#include "toolkit.h"
#include "transcript.h"
#include "twips.h"
#include "udpendpoint.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include <climits>
namespace murmelo::ui {

namespace {

// Longest line the input box takes; QLineEdit cuts typed or pasted text beyond 1024 characters.
constexpr int SendMaxLength = 1024;

// Line break placed between the lines of the Server Info text.
const QString CrLf = QStringLiteral("\r\n");

// Creates a group box at a fixed geometry under parent; an empty title gives a frame without a
// caption, as Frame3 uses.
QGroupBox *frame(const QString &name, const QString &title, QRect geometry, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    return box;
}

} // namespace

// The window flags give a title bar with system menu, minimise and close boxes, and no maximise
// box. connectClient must run after buildControls, because it connects to m_rtfChat, which
// buildControls creates.
frmMain::frmMain(const Components &parts, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      m_parts(parts)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(platform::ProgramTitle);
    setWindowIcon(programIcon());
    buildControls();
    buildMenus();
    connectClient();

    // Fixed single border: the client area below the menu bar keeps its drawn size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // With the fixed size constraint, this sizes the window to the menu bar plus the client area's
    // fixed size.
    adjustSize();
}

frmMain::~frmMain() = default;

void frmMain::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("clientArea"));
    // The client area's size is fixed, so the window's size follows from it and never from the
    // frames inside it.
    client->setFixedSize(px(7980), px(3795));
    setCentralWidget(client);

    QGroupBox *frame3 =
        frame(QStringLiteral("Frame3"), QString(), pxRect(120, 0, 5175, 3660), client);

    // The view object is held by this window through the unique pointer, while its widget is
    // placed inside Frame3.
    m_rtfChat = std::make_unique<platform::RtfView>(frame3);
    QPlainTextEdit *rtf = m_rtfChat->widget();
    rtf->setObjectName(QStringLiteral("rtfChat"));
    rtf->setGeometry(pxRect(120, 240, 4935, 2895));
    // Not on the tab path; a click still puts the caret in it for selecting and copying.
    rtf->setFocusPolicy(Qt::ClickFocus);
    // Change moves the caret to the end of the transcript; a double click shows the raw RTF.
    connect(m_rtfChat.get(), &platform::RichTextView::Change, this, &frmMain::rtfChat_Change);
    connect(m_rtfChat.get(), &platform::RichTextView::DblClick, this, &frmMain::rtfChat_DblClick);

    m_txtSend = new QLineEdit(frame3);
    m_txtSend->setObjectName(QStringLiteral("txtSend"));
    m_txtSend->setGeometry(pxRect(120, 3240, 4095, 285));
    m_txtSend->setMaxLength(SendMaxLength);
    // The box stays disabled until the client reports that input is enabled
    // (client_InputEnabledChanged).
    m_txtSend->setEnabled(false);
    // Each edit re-decides whether Send is enabled.
    connect(m_txtSend, &QLineEdit::textChanged, this, &frmMain::txtSend_Change);

    m_cmdSend = new QPushButton(QStringLiteral("Send"), frame3);
    m_cmdSend->setObjectName(QStringLiteral("cmdSend"));
    m_cmdSend->setGeometry(pxRect(4320, 3240, 735, 285));
    m_cmdSend->setEnabled(false);
    // As the default button, Send is what keyPressEvent presses on Enter when no enabled button
    // has the focus.
    m_cmdSend->setDefault(true);
    connect(m_cmdSend, &QPushButton::clicked, this, &frmMain::cmdSend_Click);

    QGroupBox *frame1 = frame(QStringLiteral("Frame1"), QStringLiteral("Users"),
                              pxRect(5400, 0, 2415, 1935), client);

    m_lstNodesWidget = new QListWidget(frame1);
    m_lstNodesWidget->setObjectName(QStringLiteral("lstNodes"));
    m_lstNodesWidget->setGeometry(pxRect(120, 240, 2175, 1230));
    m_lstNodesWidget->setToolTip(
        QStringLiteral("This shows all the users in the room.  <No Reply> means one of the Murmelo "
                       "clients is either not running or not responding."));
    m_lstNodesWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every item is one line of text: the list lays out a long room without measuring each name.
    m_lstNodesWidget->setUniformItemSizes(true);
    // The adapter gives the list the setItems, ListIndex and Click interface that the roster
    // handlers use.
    m_lstNodes = new platform::ListWidgetAdapter(m_lstNodesWidget);
    connect(m_lstNodes, &platform::ListControl::Click, this, &frmMain::lstNodes_Click);

    auto *label1 = new QLabel(QStringLiteral("IP:"), frame1);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->move(px(150), px(1590));
    label1->adjustSize();

    m_lblShowNodeIP = new ClickLabel(QString(), frame1);
    m_lblShowNodeIP->setObjectName(QStringLiteral("lblShowNodeIP"));
    m_lblShowNodeIP->setGeometry(pxRect(480, 1560, 1815, 255));
    m_lblShowNodeIP->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_lblShowNodeIP->setLineWidth(1);
    m_lblShowNodeIP->setAlignment(Qt::AlignCenter);
    m_lblShowNodeIP->setToolTip(QStringLiteral("Click to Copy IP Address"));
    m_lblShowNodeIP->setTextFormat(Qt::PlainText); // a peer chooses what it shows
    // Its back colour is the system's window background (the colour of text boxes and lists).
    m_lblShowNodeIP->setBackColor(platform::toColorValue(palette().color(QPalette::Base)));
    m_lblShowNodeIP->setOpaque(true);
    // First value only; Form_Load reads it again once the client has logged in.
    m_ipLabelBackColor = m_lblShowNodeIP->BackColor();
    // A click copies the address; pressing and releasing the left button tint the label while it
    // is held.
    connect(m_lblShowNodeIP, &ClickLabel::Click, this, &frmMain::lblShowNodeIP_Click);
    connect(m_lblShowNodeIP, &ClickLabel::MouseDown, this, &frmMain::lblShowNodeIP_MouseDown);
    connect(m_lblShowNodeIP, &ClickLabel::MouseUp, this, &frmMain::lblShowNodeIP_MouseUp);

    QGroupBox *frame2 = frame(QStringLiteral("Frame2"), QStringLiteral("IP-Cache Update Status"),
                              pxRect(5400, 2085, 2415, 1575), client);

    m_lstCacheStatWidget = new QListWidget(frame2);
    m_lstCacheStatWidget->setObjectName(QStringLiteral("lstCacheStat"));
    m_lstCacheStatWidget->setGeometry(pxRect(120, 240, 2175, 840));
    m_lstCacheStatWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Click is connected here: this list only shows status lines.
    m_lstCacheStat = new platform::ListWidgetAdapter(m_lstCacheStatWidget);

    m_cmdManual = new QPushButton(QStringLiteral("Force Update"), frame2);
    m_cmdManual->setObjectName(QStringLiteral("cmdManual"));
    m_cmdManual->setGeometry(pxRect(120, 1200, 2175, 255));
    m_cmdManual->setToolTip(
        QStringLiteral("Force an IP-Cache Update, or restart the current one."));
    connect(m_cmdManual, &QPushButton::clicked, this, &frmMain::cmdManual_Click);

    // Tab path: input, Send, users, cache status, Force Update; the transcript is left out.
    setTabOrder(m_txtSend, m_cmdSend);
    setTabOrder(m_cmdSend, m_lstNodesWidget);
    setTabOrder(m_lstNodesWidget, m_lstCacheStatWidget);
    setTabOrder(m_lstCacheStatWidget, m_cmdManual);
}

void frmMain::buildMenus()
{
    // Adds a named menu entry whose triggered signal calls a member handler, and returns the entry
    // so a caller can add a shortcut to it.
    auto action = [this](QMenu *menu, const QString &name, const QString &caption,
                         void (frmMain::*handler)()) {
        QAction *entry = menu->addAction(caption);
        entry->setObjectName(name);
        connect(entry, &QAction::triggered, this, handler);
        return entry;
    };

    QMenu *mnuChat = menuBar()->addMenu(QStringLiteral("&Chat"));
    mnuChat->setObjectName(QStringLiteral("mnuChat"));
    action(mnuChat, QStringLiteral("mnuChange"), QStringLiteral("&Name / Color..."),
           &frmMain::mnuChange_Click);
    action(mnuChat, QStringLiteral("mnuChatClear"), QStringLiteral("&Clear Window"),
           &frmMain::mnuChatClear_Click);
    mnuChat->addSeparator()->setObjectName(QStringLiteral("Hyphen1"));
    action(mnuChat, QStringLiteral("mnuChatExit"), QStringLiteral("E&xit"),
           &frmMain::mnuChatExit_Click);

    QMenu *mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    QAction *about = action(mnuHelp, QStringLiteral("mnuHelpAbout"), QStringLiteral("&About"),
                            &frmMain::mnuHelpAbout_Click);
    about->setShortcut(QKeySequence(Qt::Key_F1));
    // F1 opens About from anywhere in this window, not only while the Help menu is open.
    about->setShortcutContext(Qt::WindowShortcut);
    action(mnuHelp, QStringLiteral("mnuHelpServer"), QStringLiteral("&Server Info..."),
           &frmMain::mnuHelpServer_Click);
}

void frmMain::connectClient()
{
    chat::ChatClient *client = &m_parts.client;
    // The client owns the caption; the window only mirrors it.
    connect(client, &chat::ChatClient::captionChanged, this, &QWidget::setWindowTitle);
    connect(client, &chat::ChatClient::inputEnabledChanged, this,
            &frmMain::client_InputEnabledChanged);
    // m_rtfChat is the context object, so this connection ends when the view is destroyed.
    connect(client, &chat::ChatClient::transcriptAppended, m_rtfChat.get(),
            [this](const QString &colours, const QString &fragment) {
                m_rtfChat->appendRtf(colours, fragment);
            });
    connect(client, &chat::ChatClient::peerLineArrived, this, &frmMain::client_PeerLineArrived);
    connect(client, &chat::ChatClient::transcriptCleared, m_rtfChat.get(),
            [this] { m_rtfChat->setText(transcript::ClearedNotice); });
    connect(client, &chat::ChatClient::rosterChanged, this, &frmMain::client_RosterChanged);
    connect(client, &chat::ChatClient::cacheRequestStarted, this,
            &frmMain::client_CacheRequestStarted);
    connect(client, &chat::ChatClient::cacheStatusAdded, this, &frmMain::client_CacheStatusAdded);
    // Goes through mnuChange_Click, so its one-window guard covers the client's requests too.
    connect(client, &chat::ChatClient::nameWindowRequested, this, &frmMain::mnuChange_Click);
    connect(client, &chat::ChatClient::nameCollision, this, &frmMain::client_NameCollision);
    connect(client, &chat::ChatClient::unexpectedAnswer, this, &frmMain::client_UnexpectedAnswer);
    connect(client, &chat::ChatClient::accessError, this, &frmMain::client_AccessError);
}

void frmMain::Form_Load()
{
    // The input box takes the user's colour before logIn, so the box already has it when input
    // becomes enabled.
    setSendForeColor(m_parts.client.textColor());
    m_parts.client.logIn();
    // Read again after logIn; this is the colour that lblShowNodeIP_MouseUp restores.
    m_ipLabelBackColor = m_lblShowNodeIP->BackColor();
}

QString frmMain::Caption() const
{
    return windowTitle();
}

bool frmMain::Enabled() const
{
    // QDialog::exec leaves the windows under a modal window enabled as widgets; the user still
    // cannot reach them, so while any modal window of the program is open this one counts as
    // disabled.
    if (!isEnabled())
        return false;
    // Example: while frmChange's exec runs, the active modal widget is that dialog, not this
    // window, so Enabled returns false.
    const QWidget *modal = QApplication::activeModalWidget();
    return !modal || modal == this;
}

// Only takes the focus back when this program is already active and the window is not minimised.
void frmMain::SetFocus()
{
    // The window takes the focus back to the control that had it last; another application that
    // the user is working in keeps it.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive && !isMinimized())
        activateWindow();
}

bool frmMain::sendEnabled() const
{
    return m_txtSend->isEnabled();
}

void frmMain::setSendForeColor(quint32 color)
{
    QPalette colors = m_txtSend->palette();
    // Sets Active and Inactive but not Disabled, so the colour holds when the window loses focus,
    // while a disabled box keeps the system's greyed text.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        colors.setColor(group, QPalette::Text, platform::toQColor(color));
    m_txtSend->setPalette(colors);
}

void frmMain::focusSend()
{
    m_txtSend->setFocus(Qt::OtherFocusReason);
}

void frmMain::mnuChange_Click()
{
    // One name window at a time: a second request (a further collision) finds it open already.
    if (m_nameWindowOpen)
        return;
    // The rollback resets the flag when exec returns; frmChange lives on the stack and is
    // destroyed at the end of this call.
    const QScopedValueRollback open(m_nameWindowOpen, true);
    frmChange change(m_parts, *this);
    change.exec();
}

void frmMain::Msg(const QString &text, const QString &caption)
{
    frmDisplay::Msg(text, caption, this);
}

void frmMain::mnuChatClear_Click()
{
    m_parts.client.clearTranscript();
}

void frmMain::mnuChatExit_Click()
{
    close();
}

void frmMain::mnuHelpAbout_Click()
{
    // Modal About box, built afresh on every call.
    frmAbout about(m_parts.homePage, m_parts.toolkit, *this);
    about.exec();
}

QString frmMain::serverInfoText() const
{
    // The port comes from the chat endpoint at call time, and the server address comes from the
    // cache's URL.
    return QStringLiteral("Current Murmelo Server:") + CrLf + CrLf + m_parts.netCache.URL() + CrLf +
           CrLf + QStringLiteral("Note: The only way to change your server is by downloading a") +
           CrLf + QStringLiteral("new version of Murmelo from ") + m_parts.downloadHost +
           QStringLiteral(", if one is available.") + CrLf + CrLf +
           QStringLiteral("This program receives UDP messages on port ") +
           QString::number(m_parts.wskChat.LocalPort()) + QLatin1Char('.');
}

void frmMain::mnuHelpServer_Click()
{
    m_parts.toolkit.MsgBox(serverInfoText(), platform::MsgStyle::Information,
                           QStringLiteral("Server"));
}

// The Exit menu reaches this handler too, through close().
void frmMain::closeEvent(QCloseEvent *event)
{
    // The window never closes: a request to close it starts the log-out, and the program ends as
    // a whole when that is done.
    event->ignore();
    m_parts.client.requestClose();
}

void frmMain::keyPressEvent(QKeyEvent *event)
{
    // Both Enter keys: the main keyboard's, and the keypad's, which carries KeypadModifier.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Masking out KeypadModifier lets keypad Enter pass as plain Enter, while Shift, Ctrl or Alt
    // with Enter fall through to the base class. A focused but disabled button does not take the
    // press; Send does, if it is enabled.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Enter presses the focused button, or else Send, the default button, while it is enabled.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget());
            button && button->isEnabled()) {
            button->click();
            return;
        }
        if (m_cmdSend->isEnabled()) {
            m_cmdSend->click();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void frmMain::txtSend_Change()
{
    // trimSpaces makes a line of spaces only leave Send disabled.
    m_cmdSend->setEnabled(!chat::trimSpaces(m_txtSend->text()).isEmpty());
}

void frmMain::cmdSend_Click()
{
    // sendTyped may end the client; in that case the box and the focus are left untouched.
    m_parts.client.sendTyped(m_txtSend->text());
    if (m_parts.client.ended())
        return;
    // Last, so that a line stays in the box while the name window of "/nick" is open.
    m_txtSend->clear();
    // The focus only returns to the box when no modal window is open and input is still enabled.
    if (Enabled() && m_txtSend->isEnabled())
        focusSend();
}

void frmMain::cmdManual_Click()
{
    m_parts.client.forceUpdate();
}

void frmMain::client_InputEnabledChanged(bool enabled)
{
    if (!enabled) {
        // The log-out: what was typed will not be sent.
        m_txtSend->clear();
        m_txtSend->setEnabled(false);
        return;
    }
    m_txtSend->setEnabled(true);
    if (Enabled())
        focusSend();
}

void frmMain::client_RosterChanged(const QList<chat::NodeRecord> &nodes, int selected)
{
    // m_nodes is replaced before setItems, so lstNodes_Click, raised by setListIndex, reads the
    // new records by the same index.
    m_nodes = nodes;
    QStringList names;
    names.reserve(nodes.size());
    for (const chat::NodeRecord &node : nodes)
        names.append(node.Name);
    m_lstNodes->setItems(names);
    if (selected >= 0)
        m_lstNodes->setListIndex(selected); // raises the list's Click, which shows the address
}

void frmMain::lstNodes_Click()
{
    // Example: no selection (-1) or an index beyond m_nodes clears the label instead of showing a
    // stale address.
    const int index = m_lstNodes->ListIndex();
    m_lblShowNodeIP->setText(index >= 0 && index < m_nodes.size() ? m_nodes.at(index).IP
                                                                  : QString());
}

void frmMain::client_CacheRequestStarted(const QString &statusLine)
{
    // A new request replaces every earlier status line with its first one.
    m_lstCacheStat->setItems({statusLine});
}

void frmMain::client_CacheStatusAdded(const QString &statusLine)
{
    // Example: after the third status line, ListCount is 3, so index 2 is selected.
    m_lstCacheStat->AddItem(statusLine);
    m_lstCacheStat->setListIndex(m_lstCacheStat->ListCount() - 1); // the newest line shows
}

void frmMain::client_PeerLineArrived()
{
    // A window in use needs no nudge; one behind others or minimised asks the desktop to show
    // that somebody spoke.
    if (!isActiveWindow())
        m_parts.toolkit.Alert(this);
}

void frmMain::client_NameCollision()
{
    // Acknowledgements keep arriving while the box or the name window waits for the user; one
    // warning and one name window are enough.
    if (m_collisionOpen || m_nameWindowOpen)
        return;
    {
        const QScopedValueRollback open(m_collisionOpen, true);
        m_parts.toolkit.MsgBox(QStringLiteral("Username Collision! Choose a New Name."),
                               platform::MsgStyle::Warning, QStringLiteral("Error"));
    }
    if (!m_parts.client.ended())
        mnuChange_Click();
}

void frmMain::client_UnexpectedAnswer(const QString &answer)
{
    // cacheReportClosed is only told once the modal viewer has closed.
    Msg(answer, QStringLiteral("Unexpected Server Response"));
    m_parts.client.cacheReportClosed();
}

void frmMain::client_AccessError(const QString &reason)
{
    // As with the unexpected answer, the client learns that the report is closed only after the
    // user dismisses the box.
    m_parts.toolkit.MsgBox(reason, platform::MsgStyle::Warning,
                           QStringLiteral("IP-Cache Access Error"));
    m_parts.client.cacheReportClosed();
}

void frmMain::lblShowNodeIP_Click()
{
    // The clipboard is cleared first, so an empty label leaves an empty clipboard.
    m_parts.toolkit.ClipboardClear();
    m_parts.toolkit.ClipboardSetText(m_lblShowNodeIP->text());
}

void frmMain::lblShowNodeIP_MouseDown(Qt::MouseButton button)
{
    // Only the left button tints the label; other buttons leave its colour alone.
    if (button == Qt::LeftButton)
        m_lblShowNodeIP->setBackColor(PressedIpBackColor);
}

void frmMain::lblShowNodeIP_MouseUp(Qt::MouseButton button)
{
    // Restores the colour remembered at load time, not the colour the label had at the moment it
    // was pressed.
    if (button == Qt::LeftButton)
        m_lblShowNodeIP->setBackColor(m_ipLabelBackColor);
}

void frmMain::rtfChat_Change()
{
    // The caret goes to the end so the newest text shows; the length is clamped to INT_MAX because
    // setSelStart takes an int.
    m_rtfChat->setSelStart(int(qMin<qsizetype>(m_rtfChat->textLength(), INT_MAX)));
    if (Enabled())
        SetFocus();
}

void frmMain::rtfChat_DblClick()
{
    // The viewer shows only the last 65530 characters of a longer RTF text.
    Msg(m_rtfChat->TextRTF(), QStringLiteral("Raw RTF"));
}

} // namespace murmelo::ui
