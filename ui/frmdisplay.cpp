/*
 * A modal text viewer: a read-only, selectable text box and an Ok button. Msg makes one, gives it
 * a caption and the end of the text, centres it on the screen and runs it; the dialog deletes
 * itself once closed.
 */
#include "frmdisplay.h"

#include "twips.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace murmelo::ui {

frmDisplay::frmDisplay(QWidget *parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDisplay"));
    setWindowTitle(QStringLiteral("Murmelo"));
    // The window's size is its client area, so every control lies inside it.
    setFixedSize(px(6150), px(3690));

    m_txtStatus = new QPlainTextEdit(this);
    m_txtStatus->setObjectName(QStringLiteral("txtStatus"));
    m_txtStatus->setGeometry(px(60), px(75), px(6015), px(3135));
    m_txtStatus->setReadOnly(true);
    // Selectable by mouse and keyboard but read-only, so text can be copied and never edited.
    m_txtStatus->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_txtStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Undo is off, as the box takes no edits.
    m_txtStatus->setUndoRedoEnabled(false);

    m_cmdOK = new QPushButton(QStringLiteral("Ok"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setGeometry(px(60), px(3270), px(6015), px(375));
    m_cmdOK->setDefault(true);
    connect(m_cmdOK, &QPushButton::clicked, this, &frmDisplay::cmdOK_Click);
}

void frmDisplay::cmdOK_Click()
{
    accept();
}

void frmDisplay::keyPressEvent(QKeyEvent *event)
{
    // Escape is swallowed, so only Ok or the close button shuts the viewer.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    // Other keys go on to QDialog, so Enter still presses the default Ok.
    QDialog::keyPressEvent(event);
}

void frmDisplay::Msg(const QString &strText, const QString &strCaption, QWidget *parent)
{
    auto *viewer = new frmDisplay(parent);
    // exec() deletes a dialog with this attribute itself once it has closed.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowTitle(strCaption);
    // right() keeps the last MaxTextLength characters; a shorter text is shown whole.
    viewer->m_txtStatus->setPlainText(strText.right(MaxTextLength));
    CenterOnScreen(*viewer);
    viewer->exec();
}

} // namespace murmelo::ui
