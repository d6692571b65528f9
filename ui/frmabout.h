#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace murmelo::platform {
class Toolkit;
}

namespace murmelo::ui {

class ClickLabel;

/// The About box: the product's name and version, its icon, a credit line and a link to its home
/// page. Modal, without caption or close box; Ok closes it.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    static inline const QString Version = QStringLiteral("1.14");

    /// Loads the box and centres it over `mainWindow`, its owner.
    frmAbout(const QString &homePage, platform::Toolkit &toolkit, QWidget &mainWindow);

    QLabel *lblVersion() const { return m_lblVersion; }
    ClickLabel *lblUrl() const { return m_lblUrl; }
    QPushButton *cmdOk() const { return m_cmdOk; }

    /// Neither Escape nor the window manager closes the box; Ok does.
    void reject() override {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Form_Load(QWidget &mainWindow);

    QString m_homePage;
    platform::Toolkit &m_toolkit;
    QLabel *m_lblVersion = nullptr;
    ClickLabel *m_lblUrl = nullptr;
    QPushButton *m_cmdOk = nullptr;
};

} // namespace murmelo::ui
