#pragma once

#include <QLabel>

namespace murmelo::ui {

/// A label that reports the mouse as a label control does: MouseDown and MouseUp for every button,
/// then Click when the left button is released over it.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickLabel(const QString &text = QString(), QWidget *parent = nullptr);

    /// The back colour (0x00BBGGRR) and whether it is painted (opaque) or not (transparent).
    quint32 BackColor() const;
    void setBackColor(quint32 color);
    bool opaque() const { return autoFillBackground(); }
    void setOpaque(bool opaque);

    /// The text colour (0x00BBGGRR).
    quint32 ForeColor() const { return m_foreColor; }
    void setForeColor(quint32 color);

signals:
    void MouseDown(Qt::MouseButton button);
    void MouseUp(Qt::MouseButton button);
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    quint32 m_foreColor = 0;
};

/// A colour label of the connect and name windows: its text shows a colour, and its pale yellow
/// back colour shows only while a mouse button is held on it.
class ColorLabel : public ClickLabel
{
    Q_OBJECT
public:
    static constexpr quint32 PressedBackColor = 0xC0FFFF; // red 255, green 255, blue 192

    explicit ColorLabel(const QString &text = QString(), QWidget *parent = nullptr);
};

} // namespace murmelo::ui
