#pragma once
#include "MessagePrompter.h"
#include "UnitBaseForm.h"

#include <QImage>
#include <QList>
#include <QString>

#include <initializer_list>

class QLabel;

namespace vm {

// Base of the boards' main windows (call, status and fee boards): frameless on
// the board colour and not maximised, the title panel across the top, the
// table its flow draws off screen painted in its place, and Esc asking before
// the process ends. It has no signals or slots of its own, so it goes without
// Q_OBJECT.
class BoardForm : public TFormBaseForm {
public:
    QLabel *PanelTop;   // the title panel; its own text is the clock

    const QImage &tableImage() const { return m_tableImage; }
    int tableTop() const { return m_tableY; }

    // Where the title line's texts stand on the panel: the labels registered
    // with setTitleLabels, then the clock, as far as each holds text.
    QList<QRect> titleTextRects() const;

protected:
    BoardForm(MessagePrompter &prompter, QWidget *parent);

    // FormShow's layout: a width or height of 0 takes the screen's; the board
    // spans W + 4 by H, the title panel `panelHeight` of it.
    void placeBoard(int &W, int &H, int panelHeight);
    // A table the flow drew, painted `y` pixels from the top from now on.
    void showTable(const QImage &image, int y);
    // A bottom line placed at `top`, or higher where it would reach past the
    // board's bottom edge `H`: on short boards the table leaves it no room.
    static void placeBottomLine(QLabel *label, int top, int H);

    // The title line: the labels on the panel, left to right at the places
    // they have now, and the panel's own text, the clock, at its right end.
    // On a narrow board they do not fit at their sizes: the longer of two
    // texts that would meet is elided first (the clock from its left, so the
    // time stays), and a text with no room at all is left out.
    void setTitleLabels(std::initializer_list<QLabel *> labels);
    // A title label's full text; lays the line out again.
    void setTitleText(QLabel *label, const QString &text);
    // For the clock's text function: keeps the full text, lays the line out
    // and returns what the panel shows of it.
    QString fitTitleClock(const QString &text);
    // Again after a font of the line changed.
    void layoutTitleLine();

    void paintEvent(QPaintEvent *event) override;
    // Yes to "确定要退出吗?" ends the process at once, without stopping any
    // thread of the board.
    void keyPressEvent(QKeyEvent *event) override;

    MessagePrompter &m_prompter;

private:
    // Fits the last label with a text and the clock together; returns that
    // label's index (-1: none) and the room left for the clock.
    int fitLastTitleText(QList<QString> &shown, int &clockRoom) const;

    struct TitleText {
        QLabel *label;
        int x;          // where the text starts
        QString full;   // what it would show with room enough
    };

    QImage m_tableImage;   // the last table drawn
    int m_tableY = 0;
    QList<TitleText> m_title;
    QString m_clockText;   // in full
    QString m_clockShown;
};

} // namespace vm
