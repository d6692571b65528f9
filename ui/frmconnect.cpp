/*
 * The first window: it fills the address list from the machine's host names, loads the colours and
 * address index stored by the last run, and enables Connect only while the name is valid and an
 * address is chosen. Connect hands the choices to the chat client, stores them, builds and loads
 * the main window and closes this one, which keeps owning the main window. Closing it while the
 * client has no local address ends the program.
 */
#include "frmconnect.h"

#include "chatclient.h"
#include "chatlines.h"
#include "clicklabel.h"
#include "colorlabels.h"
#include "frmmain.h"
#include "listwidgetadapter.h"
#include "localaddresses.h"
#include "namerule.h"
#include "programicon.h"
#include "settingsstore.h"
#include "twips.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace murmelo::ui {

namespace {

// Stored address indices: -1 selects nothing; the list never holds more than 32767 entries.
constexpr int MinIPIndex = -1;
constexpr int MaxIPIndex = 32767;

// The stored address index. A missing key, or text that is no decimal integer, reads as 0, the
// first address; a number outside -1..32767 is no index at all and selects nothing, like -1.
int storedIPIndex(platform::SettingsStore &settings)
{
    // The range check gives -1..32767 or the default 0, so any answer other than 0 is a stored
    // index.
    const int asFirst =
        platform::readIntSetting(settings, platform::settings::IPIndex, 0, MinIPIndex, MaxIPIndex);
    if (asFirst != 0)
        return asFirst;
    // 0 is either the stored value or the default for what could not be read as an index.
    const QString text =
        settings.GetSetting(platform::settings::AppName, platform::settings::Section,
                            platform::settings::IPIndex, QStringLiteral("0"));
    // Telling the two kinds of 0 apart: "abc" fails the pattern and reads as 0; "40000" matches
    // but lies outside -1..32767 and gives -1; "99999999999999999999" matches, but toLongLong
    // fails, so inRange is false and it gives -1.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
    if (!decimal.match(text).hasMatch())
        return 0;
    bool inRange = false;
    const qlonglong value = text.toLongLong(&inRange);
    return inRange && value >= MinIPIndex && value <= MaxIPIndex ? int(value) : -1;
}

} // namespace

frmConnect::frmConnect(const Components &parts, net::HostNameServices &hostNames, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_parts(parts)
{
    setObjectName(QStringLiteral("frmConnect"));
    setWindowTitle(QStringLiteral("Connect to Murmelo"));
    setWindowIcon(programIcon());
    setFixedSize(px(3765), px(2085));

    auto *label1 = new QLabel(QStringLiteral("&Name:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->move(px(120), px(120));
    label1->adjustSize();

    m_txtName = new NameBox(this);
    m_txtName->setObjectName(QStringLiteral("txtName"));
    m_txtName->setGeometry(pxRect(120, 360, 1575, 285));
    m_txtName->setMaxLength(MaxNameLength);
    label1->setBuddy(m_txtName);
    // Both a name edit and an address change re-run updateConnect.
    connect(m_txtName, &QLineEdit::textChanged, this, &frmConnect::updateConnect);

    auto *label2 = new QLabel(QStringLiteral("Local &IP:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->move(px(2040), px(120));
    label2->adjustSize();

    m_cboLocalIP = new QComboBox(this);
    m_cboLocalIP->setObjectName(QStringLiteral("cboLocalIP"));
    m_cboLocalIP->setGeometry(pxRect(2040, 360, 1575, 315));
    m_cboLocalIPList = new platform::ComboBoxAdapter(m_cboLocalIP);
    label2->setBuddy(m_cboLocalIP);
    connect(m_cboLocalIP, &QComboBox::currentIndexChanged, this, &frmConnect::updateConnect);

    // Caption at 840 twips, box at 1080 and 3495 wide, the full width of the window's controls.
    const ColorLabels colors = buildColorLabels(this, 840, 1080, 3495);
    m_lblNameCol = colors.name;
    m_lblTextCol = colors.text;
    connectColorPicking(colors, m_parts.client.colorDialogState(), m_parts.toolkit);

    m_cmdConnect = new QPushButton(QStringLiteral("Connect"), this);
    m_cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    m_cmdConnect->setGeometry(pxRect(120, 1560, 3495, 375));
    // Disabled until updateConnect finds a valid name and a chosen address.
    m_cmdConnect->setEnabled(false);
    m_cmdConnect->setDefault(true);
    connect(m_cmdConnect, &QPushButton::clicked, this, &frmConnect::cmdConnect_Click);

    setTabOrder(m_txtName, m_cboLocalIP);
    setTabOrder(m_cboLocalIP, m_cmdConnect);
    m_txtName->setFocus(Qt::OtherFocusReason);

    Form_Load(hostNames);
}

frmConnect::~frmConnect() = default;

void frmConnect::Form_Load(net::HostNameServices &hostNames)
{
    // The list is filled first, so the stored index below is checked against its real count.
    FillLocalAddresses(hostNames, m_parts.toolkit, *m_cboLocalIPList);
    m_lblNameCol->setForeColor(
        platform::readColorSetting(m_parts.settings, platform::settings::NameCol, 0));
    m_lblTextCol->setForeColor(
        platform::readColorSetting(m_parts.settings, platform::settings::TextCol, 0));
    const int index = storedIPIndex(m_parts.settings);
    // -1 always passes and clears the choice; an index at or past the count, say 3 with two
    // addresses, leaves the list as FillLocalAddresses set it.
    if (index < m_cboLocalIPList->ListCount())
        m_cboLocalIPList->setListIndex(index);
    // Run directly, since the index check may skip setListIndex and so leave no change signal.
    updateConnect();
}

void frmConnect::updateConnect()
{
    // The main window cannot bind without an address: Connect also waits for one to be chosen.
    QString name = m_txtName->text();
    const bool valid = NameIsValid(
        name, [this](const QString &candidate) { return m_parts.client.NameTaken(candidate); });
    m_cmdConnect->setEnabled(valid && m_cboLocalIPList->ListIndex() >= 0);
}

void frmConnect::cmdConnect_Click()
{
    chat::ChatClient &client = m_parts.client;
    // Text() is the chosen address as the list shows it.
    client.connectAs(chat::trimSpaces(m_txtName->text()), m_cboLocalIPList->Text(),
                     m_lblNameCol->ForeColor(), m_lblTextCol->ForeColor());
    // The colours are stored as the client holds them after connectAs, not as the labels show
    // them.
    platform::writeIntSetting(m_parts.settings, platform::settings::NameCol, client.nameColor());
    platform::writeIntSetting(m_parts.settings, platform::settings::TextCol, client.textColor());
    platform::writeIntSetting(m_parts.settings, platform::settings::IPIndex,
                              m_cboLocalIPList->ListIndex());

    // Owned by the unique_ptr, so the main window lives as long as this object, even after this
    // window closes.
    m_mainWindow = std::make_unique<frmMain>(m_parts);
    m_mainWindow->Form_Load();
    // If the client has ended during the main window's Form_Load, the main window is never shown
    // and this window stays open.
    if (client.ended())
        return;
    // Centred over this window while its geometry is still there to centre on.
    CenterOver(*m_mainWindow, *this);
    m_mainWindow->show();
    // closeEvent ends the program only when the client's local address is empty.
    close();
}

void frmConnect::closeEvent(QCloseEvent *event)
{
    // Accepted either way; the program ends only when no local address was ever set.
    event->accept();
    // Closed before Connect: nothing was chosen, and the program ends without a word to anyone.
    if (m_parts.client.localIP().isEmpty())
        m_parts.toolkit.EndProgram();
}

} // namespace murmelo::ui
