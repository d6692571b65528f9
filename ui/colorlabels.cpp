#include "colorlabels.h"

#include "clicklabel.h"
#include "namerule.h"
#include "twips.h"

#include <QLabel>

namespace murmelo::ui {

namespace {
constexpr qreal MinSampleFontPoints = 6;
} // namespace

ColorLabels buildColorLabels(QWidget *window, int captionTop, int boxTop, int boxWidth)
{
    auto *label4 = new QLabel(QStringLiteral("Colors:"), window);
    label4->setObjectName(QStringLiteral("Label4"));
    label4->move(px(120), px(captionTop));
    label4->adjustSize();

    // The white box lies behind the two colour labels, which are made after it and so drawn on it.
    auto *label3 = new QLabel(window);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setGeometry(pxRect(120, boxTop, boxWidth, 285));
    label3->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label3->setLineWidth(1);
    label3->setAutoFillBackground(true);
    QPalette white = label3->palette();
    white.setColor(QPalette::Window, Qt::white);
    label3->setPalette(white);

    ColorLabels labels;
    labels.name = new ColorLabel(QStringLiteral("Name:"), window);
    labels.name->setObjectName(QStringLiteral("lblNameCol"));
    QFont bold = labels.name->font();
    bold.setBold(true);
    labels.name->setFont(bold);
    labels.name->move(px(195), px(boxTop + 45));
    labels.name->adjustSize();

    labels.text = new ColorLabel(QStringLiteral("This is How Your Text Will Appear."), window);
    labels.text->setObjectName(QStringLiteral("lblTextCol"));
    // Right of the name label even when the font is wider than the one the layout was drawn for.
    labels.text->move(qMax(px(765), labels.name->geometry().right() + 2), px(boxTop + 45));
    labels.text->adjustSize();
    // A font wider than the one the layout was drawn for would run the sample text off the box:
    // such a font is made smaller until the text fits.
    const int boxRight = label3->geometry().right() - label3->frameWidth();
    QFont font = labels.text->font();
    while (labels.text->geometry().right() > boxRight && font.pointSizeF() > MinSampleFontPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        labels.text->setFont(font);
        labels.text->adjustSize();
    }
    return labels;
}

void connectColorPicking(const ColorLabels &labels, platform::ColorDialogState &state,
                         platform::Toolkit &toolkit)
{
    for (ColorLabel *label : {labels.name, labels.text}) {
        QObject::connect(label, &ClickLabel::Click, label,
                         [label, &state, &toolkit] { PickColor(*label, state, toolkit); });
    }
}

} // namespace murmelo::ui
