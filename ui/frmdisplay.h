#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace murmelo::ui {

/// The text viewer: a long text shown read-only in a small modal window under a caption of the
/// caller's choosing.
class frmDisplay : public QDialog
{
    Q_OBJECT
public:
    /// The viewer shows at most this many characters, the last ones of a longer text.
    static constexpr qsizetype MaxTextLength = 65530;

    explicit frmDisplay(QWidget *parent = nullptr);

    /// Shows the end of strText under strCaption in a viewer of its own, modal, centred on the
    /// screen; returns when the viewer has been closed by Ok or its close box. Each call makes
    /// a fresh viewer and discards it on closing.
    static void Msg(const QString &strText, const QString &strCaption, QWidget *parent = nullptr);

    QPlainTextEdit *txtStatus() const { return m_txtStatus; }
    QPushButton *cmdOK() const { return m_cmdOK; }

protected:
    /// Escape does nothing: the viewer closes by Ok or its close box alone.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void cmdOK_Click();

    QPlainTextEdit *m_txtStatus;
    QPushButton *m_cmdOK;
};

} // namespace murmelo::ui
