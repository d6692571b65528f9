/*
 * Turns a QLabel into a control that reports mouse presses and releases as signals, and keeps its
 * colours as 0x00BBGGRR values, converted to and from QColor by toColorValue and toQColor.
 * ColorLabel builds on those signals and paints its back colour only between MouseDown and
 * MouseUp.
 */
#include "clicklabel.h"

#include "qtcolor.h"

#include <QMouseEvent>

namespace murmelo::ui {

using platform::toColorValue;
using platform::toQColor;

ClickLabel::ClickLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // Plain text, so the label shows its text as written and never reads it as rich text.
    setTextFormat(Qt::PlainText);
    // Black until a caller sets another colour; this also writes the palette, so m_foreColor and
    // the palette agree from the start.
    setForeColor(0);
}

quint32 ClickLabel::BackColor() const
{
    return toColorValue(palette().color(QPalette::Window));
}

void ClickLabel::setBackColor(quint32 color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::Window, toQColor(color));
    setPalette(colors);
}

void ClickLabel::setOpaque(bool opaque)
{
    // opaque() reads the same autoFillBackground flag, so the flag and the painting are one state;
    // update() repaints at once.
    setAutoFillBackground(opaque);
    update();
}

void ClickLabel::setForeColor(quint32 color)
{
    // Only the low 24 bits are kept: 0x12C0FFFF is stored as 0xC0FFFF.
    m_foreColor = color & 0xFFFFFFu;
    QPalette colors = palette();
    // The same colour whether or not the window is active.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        colors.setColor(group, QPalette::WindowText, toQColor(m_foreColor));
    setPalette(colors);
}

void ClickLabel::mousePressEvent(QMouseEvent *event)
{
    emit MouseDown(event->button());
    event->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The release point is tested against rect(), the label's own coordinates: a release after
    // dragging off the label, or with another button, gives MouseUp without Click.
    const bool click =
        event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // MouseUp comes before Click, so a ColorLabel is transparent again before its Click handler
    // opens the colour picker.
    emit MouseUp(event->button());
    if (click)
        emit Click();
    event->accept();
}

ColorLabel::ColorLabel(const QString &text, QWidget *parent) : ClickLabel(text, parent)
{
    // The back colour is set once; a press or release only switches whether it is painted.
    setBackColor(PressedBackColor);
    setOpaque(false);
    // Held down by any button, the label shows its back colour; released, it is transparent again.
    connect(this, &ClickLabel::MouseDown, this, [this] { setOpaque(true); });
    connect(this, &ClickLabel::MouseUp, this, [this] { setOpaque(false); });
}

} // namespace murmelo::ui
