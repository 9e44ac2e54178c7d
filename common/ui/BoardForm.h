#pragma once
#include "MessagePrompter.h"
#include "UnitBaseForm.h"

#include <QImage>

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

protected:
    BoardForm(MessagePrompter &prompter, QWidget *parent);

    // FormShow's layout: a width or height of 0 takes the screen's; the board
    // spans W + 4 by H, the title panel `panelHeight` of it.
    void placeBoard(int &W, int &H, int panelHeight);
    // A table the flow drew, painted `y` pixels from the top from now on.
    void showTable(const QImage &image, int y);

    void paintEvent(QPaintEvent *event) override;
    // Yes to "确定要退出吗?" ends the process at once, without stopping any
    // thread of the board.
    void keyPressEvent(QKeyEvent *event) override;

    MessagePrompter &m_prompter;

private:
    QImage m_tableImage;   // the last table drawn
    int m_tableY = 0;
};

} // namespace vm
