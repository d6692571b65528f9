/*
 * Shows the user's name and colours from the chat client, and enables Change only while the name
 * box holds a valid name that nobody else in the room uses. Change stores both colours in the
 * settings, gives the text colour to the main window for sending and passes the name and colours
 * to the client. closeEvent keeps the window open while the client's current name is taken, and
 * reject is empty, so Escape does nothing.
 */
#include "frmchange.h"

#include "chatclient.h"
#include "chatlines.h"
#include "clicklabel.h"
#include "colorlabels.h"
#include "frmmain.h"
#include "namerule.h"
#include "settingsstore.h"
#include "twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace murmelo::ui {

frmChange::frmChange(const Components &parts, frmMain &mainWindow)
    : QDialog(&mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_parts(parts), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("frmChange"));
    setWindowTitle(QStringLiteral("Change Name / Color"));
    setFixedSize(px(3510), px(1950));

    auto *label1 = new QLabel(QStringLiteral("&Name:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->move(px(120), px(120));
    label1->adjustSize();

    m_txtName = new NameBox(this);
    m_txtName->setObjectName(QStringLiteral("txtName"));
    m_txtName->setGeometry(pxRect(120, 360, 3255, 285));
    m_txtName->setMaxLength(MaxNameLength);
    label1->setBuddy(m_txtName);
    connect(m_txtName, &QLineEdit::textChanged, this, &frmChange::txtName_Change);

    // Caption at 720 twips, box at 960 and 3255 wide, the width of the name box; both labels share
    // the client's colour dialog record.
    const ColorLabels colors = buildColorLabels(this, 720, 960, 3255);
    m_lblNameCol = colors.name;
    m_lblTextCol = colors.text;
    connectColorPicking(colors, m_parts.client.colorDialogState(), m_parts.toolkit);

    m_cmdChange = new QPushButton(QStringLiteral("&Change"), this);
    m_cmdChange->setObjectName(QStringLiteral("cmdChange"));
    m_cmdChange->setGeometry(pxRect(120, 1440, 3255, 375));
    // Disabled until txtName_Change finds the name valid; Form_Load runs it once.
    m_cmdChange->setEnabled(false);
    m_cmdChange->setDefault(true);
    connect(m_cmdChange, &QPushButton::clicked, this, &frmChange::cmdChange_Click);

    setTabOrder(m_txtName, m_cmdChange);
    Form_Load();
}

void frmChange::Form_Load()
{
    CenterOver(*this, m_mainWindow);
    m_lblNameCol->setForeColor(m_parts.client.nameColor());
    m_lblTextCol->setForeColor(m_parts.client.textColor());
    m_txtName->setText(m_parts.client.userName());
    txtName_Change(); // also when the text was already the same
    // With all text selected, typing replaces the current name.
    SelectAllText(*m_txtName);
    m_txtName->setFocus(Qt::OtherFocusReason);
}

void frmChange::txtName_Change()
{
    QString name = m_txtName->text();
    // The callback lets the name rule ask the client whether the room already uses a candidate.
    m_cmdChange->setEnabled(NameIsValid(
        name, [this](const QString &candidate) { return m_parts.client.NameTaken(candidate); }));
}

void frmChange::cmdChange_Click()
{
    const QString newName = chat::trimSpaces(m_txtName->text());
    const quint32 nameColor = m_lblNameCol->ForeColor();
    const quint32 textColor = m_lblTextCol->ForeColor();
    // The main window sends its next lines in the new text colour.
    m_mainWindow.setSendForeColor(textColor);
    // The stored colours are the ones the connect window loads on the next run.
    platform::writeIntSetting(m_parts.settings, platform::settings::NameCol, nameColor);
    platform::writeIntSetting(m_parts.settings, platform::settings::TextCol, textColor);
    // A new name goes to the room in the new colours.
    m_parts.client.changeNameAndColors(newName, nameColor, textColor);
    // close() goes through closeEvent, which lets the window go only if the current name is free.
    close();
}

void frmChange::closeEvent(QCloseEvent *event)
{
    // Nobody leaves this window with a name that another address in the room uses.
    if (m_parts.client.NameTaken(m_parts.client.userName())) {
        // Ignored, the window stays open until another name is chosen.
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace murmelo::ui
