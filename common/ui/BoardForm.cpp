#include "BoardForm.h"

#include "KioskLook.h"
#include "ScreenSize.h"

#include "../BoardSize.h"
#include "../BoardStyle.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace vm {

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
