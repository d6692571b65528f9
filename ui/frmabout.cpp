/*
 * Builds the About box at fixed twip positions converted by px and pxRect, fills in the version
 * line and centres the box over the main window, all while constructing. The link label opens the
 * home page through the toolkit on Click; Ok accepts, and reject is empty, so Ok is the only way
 * out. paintEvent draws a raised panel edge over the dialog, because the window has no caption to
 * frame it.
 */
#include "frmabout.h"

#include "clicklabel.h"
#include "programicon.h"
#include "toolkit.h"
#include "twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <qdrawutil.h>

namespace murmelo::ui {

namespace {

// Each bordered label is centred in a plain one-pixel box; `geometry` is already in pixels.
QLabel *borderedLabel(const QString &name, const QString &text, QRect geometry, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    return label;
}

} // namespace

// CustomizeWindowHint without title or close hints leaves the window with neither caption nor
// close box.
frmAbout::frmAbout(const QString &homePage, platform::Toolkit &toolkit, QWidget &mainWindow)
    : QDialog(&mainWindow, Qt::Dialog | Qt::CustomizeWindowHint), m_homePage(homePage),
      m_toolkit(toolkit)
{
    setObjectName(QStringLiteral("frmAbout"));
    setFixedSize(px(5190), px(3015));

    QLabel *label1 = borderedLabel(QStringLiteral("Label1"), QStringLiteral("Murmelo"),
                                   pxRect(240, 240, 4695, 375), this);
    QFont title = label1->font();
    title.setPointSizeF(12);
    title.setBold(true);
    label1->setFont(title);

    m_lblVersion = borderedLabel(QStringLiteral("lblVersion"), QStringLiteral("Version 0.00"),
                                 pxRect(240, 720, 4695, 255), this);

    QLabel *image1 =
        borderedLabel(QStringLiteral("Image1"), QString(), pxRect(240, 1200, 1020, 1020), this);
    // The picture is made at the width inside the one-pixel frame, and setScaledContents stretches
    // it over the whole contents rectangle.
    image1->setPixmap(programPicture(image1->contentsRect().width()));
    image1->setScaledContents(true);

    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("fraTheFrame"));
    frame->setGeometry(pxRect(1440, 1080, 3495, 1215));

    auto *label3 = new QLabel(QStringLiteral("By the Murmelo team"), frame);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setGeometry(pxRect(120, 240, 3255, 255));
    label3->setAlignment(Qt::AlignCenter);
    // Arial, 12 points, bold, and italic (the last argument).
    label3->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold, true));

    // The link's text is the home page itself, so it shows exactly what a click opens.
    m_lblUrl = new ClickLabel(m_homePage, frame);
    m_lblUrl->setObjectName(QStringLiteral("lblUrl"));
    QFont link(QStringLiteral("Arial"));
    link.setPointSizeF(9.75);
    link.setUnderline(true);
    m_lblUrl->setFont(link);
    m_lblUrl->setForeColor(0xFF0000); // pure blue
    m_lblUrl->setAlignment(Qt::AlignCenter);
    m_lblUrl->setCursor(Qt::PointingHandCursor);
    // adjustSize comes before the move, so width() is the text's own width when centring. The
    // drawn place has its centre at 1050 + 1410 / 2 = 1755 twips, close to half of the frame's
    // 3495.
    m_lblUrl->adjustSize();
    // Sized to its text, about the middle of its drawn place, which is the middle of the frame.
    const QRect drawn = pxRect(1050, 720, 1410, 240);
    m_lblUrl->move(drawn.center().x() - m_lblUrl->width() / 2, drawn.y());
    // The handler reads the members m_toolkit and m_homePage, which live as long as the dialog.
    connect(m_lblUrl, &ClickLabel::Click, this, [this] { m_toolkit.OpenUrl(m_homePage); });

    m_cmdOk = new QPushButton(QStringLiteral("Ok"), this);
    m_cmdOk->setObjectName(QStringLiteral("cmdOk"));
    m_cmdOk->setGeometry(pxRect(240, 2400, 4695, 375));
    // Default button, so Enter presses Ok.
    m_cmdOk->setDefault(true);
    connect(m_cmdOk, &QPushButton::clicked, this, &QDialog::accept);

    // Runs last, once m_lblVersion exists and the size is fixed for centring.
    Form_Load(mainWindow);
}

void frmAbout::Form_Load(QWidget &mainWindow)
{
    // The class constant gives "Version 1.14".
    m_lblVersion->setText(QStringLiteral("Version ") + Version);
    CenterOver(*this, mainWindow);
}

void frmAbout::paintEvent(QPaintEvent *event)
{
    // Without a caption the window manager may draw no frame at all; the box draws its own edge.
    QDialog::paintEvent(event);
    QPainter painter(this);
    // false asks for a raised panel; it is drawn after the base painting, so it lies over the
    // background.
    qDrawWinPanel(&painter, rect(), palette(), false);
}

} // namespace murmelo::ui
