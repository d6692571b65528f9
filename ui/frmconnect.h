#pragma once

#include "components.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QPushButton;

namespace murmelo::net {
class HostNameServices;
}
namespace murmelo::platform {
class ComboBoxAdapter;
}

namespace murmelo::ui {

class ColorLabel;
class NameBox;
class frmMain;

/// The first window: the user name, the local address and the two colours. Connect stores the
/// choices, opens the main window over it and closes; closing it before that ends the program.
class frmConnect : public QDialog
{
    Q_OBJECT
public:
    /// Loads the window: the machine's addresses, and the colours and address choice stored by
    /// the last run.
    frmConnect(const Components &parts, net::HostNameServices &hostNames,
               QWidget *parent = nullptr);
    ~frmConnect() override;

    /// The main window, once Connect has made it; it lives as long as this object.
    frmMain *mainWindow() const { return m_mainWindow.get(); }

    NameBox *txtName() const { return m_txtName; }
    QComboBox *cboLocalIP() const { return m_cboLocalIP; }
    platform::ComboBoxAdapter &cboLocalIPList() const { return *m_cboLocalIPList; }
    ColorLabel *lblNameCol() const { return m_lblNameCol; }
    ColorLabel *lblTextCol() const { return m_lblTextCol; }
    QPushButton *cmdConnect() const { return m_cmdConnect; }

    /// Escape does nothing: the window has no Cancel button.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load(net::HostNameServices &hostNames);
    void updateConnect();
    void cmdConnect_Click();

    Components m_parts;
    NameBox *m_txtName = nullptr;
    QComboBox *m_cboLocalIP = nullptr;
    platform::ComboBoxAdapter *m_cboLocalIPList = nullptr;
    ColorLabel *m_lblNameCol = nullptr;
    ColorLabel *m_lblTextCol = nullptr;
    QPushButton *m_cmdConnect = nullptr;
    std::unique_ptr<frmMain> m_mainWindow;
};

} // namespace murmelo::ui
