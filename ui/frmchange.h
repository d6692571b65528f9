#pragma once

#include "components.h"

#include <QDialog>

class QPushButton;

namespace murmelo::ui {

class ColorLabel;
class NameBox;
class frmMain;

/// The name and colour window, opened modal over the main window. A new name is announced to the
/// room; new colours are used from the next line on. It cannot be closed while somebody else in
/// the room uses the user's current name.
class frmChange : public QDialog
{
    Q_OBJECT
public:
    /// Loads the window from the client state and centres it over `mainWindow`.
    frmChange(const Components &parts, frmMain &mainWindow);

    NameBox *txtName() const { return m_txtName; }
    ColorLabel *lblNameCol() const { return m_lblNameCol; }
    ColorLabel *lblTextCol() const { return m_lblTextCol; }
    QPushButton *cmdChange() const { return m_cmdChange; }

    /// Escape does nothing: the window has no Cancel button.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void txtName_Change();
    void cmdChange_Click();

    Components m_parts;
    frmMain &m_mainWindow;
    NameBox *m_txtName = nullptr;
    ColorLabel *m_lblNameCol = nullptr;
    ColorLabel *m_lblTextCol = nullptr;
    QPushButton *m_cmdChange = nullptr;
};

} // namespace murmelo::ui
