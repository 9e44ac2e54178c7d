#include "BoardForm.h"

#include "KioskLook.h"
#include "ScreenSize.h"

#include "../BoardPage.h"
#include "../BoardSize.h"
#include "../BoardStyle.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace vm {

namespace {
constexpr int kTitleGap = 8;   // pixels between two texts of the title line

int textWidth(const QFont &font, const QString &text)
{
    return text.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(text);
}

// `text` cut to `width` pixels with an ellipsis; empty where not even that fits.
QString fitText(const QFont &font, const QString &text, int width, Qt::TextElideMode mode)
{
    if (textWidth(font, text) <= width)
        return text;
    if (width <= 0)
        return {};
    const QString cut = QFontMetrics(font).elidedText(text, mode, width);
    return textWidth(font, cut) <= width && cut != QStringLiteral("…") ? cut : QString();
}
} // namespace

BoardForm::BoardForm(MessagePrompter &prompter, QWidget *parent)
    : TFormBaseForm(parent)
    , m_prompter(prompter)
{
    setWindowState(windowState() & ~Qt::WindowMaximized);
    kioskFrame(this, kBoardBackColor);
    PanelTop = boardTitlePanel(this);
}

void BoardForm::placeBoard(int &W, int &H, int panelHeight)
{
    defaultBoardSize(W, H, primaryScreenSize());
    setGeometry(0, 0, W + 4, H);
    PanelTop->setGeometry(0, 0, W + 4, panelHeight);
}

void BoardForm::showTable(const QImage &image, int y)
{
    m_tableImage = image;
    m_tableY = y;
    update();
}

void BoardForm::placeBottomLine(QLabel *label, int top, int H)
{
    // The height the label takes with a text, whatever it holds now.
    label->move(label->x(), bottomLineTopOnBoard(top, boardTextLineHeight(label->font()), H));
}

void BoardForm::setTitleLabels(std::initializer_list<QLabel *> labels)
{
    m_title.clear();
    for (QLabel *l : labels)
        m_title.append({l, l->x(), l->text()});
    layoutTitleLine();
}

void BoardForm::setTitleText(QLabel *label, const QString &text)
{
    for (TitleText &t : m_title) {
        if (t.label == label)
            t.full = text;
    }
    layoutTitleLine();
}

QString BoardForm::fitTitleClock(const QString &text)
{
    m_clockText = text;
    layoutTitleLine();
    return m_clockShown;
}

int BoardForm::fitLastTitleText(QList<QString> &shown, int &clockRoom) const
{
    // The last label with a text shares the room left of the panel's end with
    // the clock; one that gets no room at all gives its place to the one before.
    const int right = PanelTop->width();
    const int clockWidth = textWidth(PanelTop->font(), m_clockText);
    clockRoom = right;
    for (int last = int(m_title.size()) - 1; last >= 0; --last) {
        if (shown[last].isEmpty())
            continue;
        const TitleText &t = m_title[last];
        const QFont font = t.label->font();
        const int room = right - t.x - (m_clockText.isEmpty() ? 0 : kTitleGap);
        const int width = textWidth(font, t.full);
        if (width + clockWidth <= room) {
            clockRoom = room - width;
            return last;
        }
        const int minimum = textWidth(font, t.full.left(1) + QStringLiteral("…"));
        if ((clockWidth == 0 ? room : room / 2) >= minimum) {
            // The longer of the two is cut first; both to half when even the
            // shorter one needs more than that.
            const int shorter = qMin(width, clockWidth);
            const int share = shorter <= room / 2 ? room - shorter : room - room / 2;
            shown[last] = fitText(font, t.full, width >= clockWidth ? share : room - share, Qt::ElideRight);
            clockRoom = room - textWidth(font, shown[last]);
            return last;
        }
        shown[last].clear();
    }
    return -1;
}

void BoardForm::layoutTitleLine()
{
    QList<QString> shown;
    for (const TitleText &t : std::as_const(m_title))
        shown.append(t.full);
    int clockRoom = 0;
    const int last = fitLastTitleText(shown, clockRoom);
    m_clockShown = fitText(PanelTop->font(), m_clockText, clockRoom, Qt::ElideLeft);

    // Every other label ends before the next one with a text begins.
    int nextX = PanelTop->width();
    for (int i = int(m_title.size()) - 1; i >= 0; --i) {
        if (shown[i].isEmpty())
            continue;
        if (i < last)
            shown[i] = fitText(m_title[i].label->font(), shown[i], nextX - kTitleGap - m_title[i].x, Qt::ElideRight);
        if (!shown[i].isEmpty())
            nextX = m_title[i].x;
    }

    for (int i = 0; i < m_title.size(); ++i) {
        QLabel *l = m_title[i].label;
        l->setText(shown[i]);
        l->adjustSize();
        l->move(m_title[i].x, l->y());
    }
    PanelTop->setText(m_clockShown);
}

QList<QRect> BoardForm::titleTextRects() const
{
    QList<QRect> rects;
    for (const TitleText &t : m_title) {
        if (!t.label->text().isEmpty())
            rects.append(QRect(t.label->pos(), QSize(textWidth(t.label->font(), t.label->text()), t.label->height())));
    }
    if (!PanelTop->text().isEmpty()) {
        const int w = textWidth(PanelTop->font(), PanelTop->text());
        rects.append(QRect(PanelTop->width() - w, 0, w, PanelTop->height()));
    }
    return rects;
}

void BoardForm::paintEvent(QPaintEvent *event)
{
    TFormBaseForm::paintEvent(event);
    if (m_tableImage.isNull())
        return;
    QPainter p(this);
    p.drawImage(2, m_tableY, m_tableImage);
}

void BoardForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        askExit(m_prompter, this);
    else
        TFormBaseForm::keyPressEvent(event);
}

} // namespace vm
