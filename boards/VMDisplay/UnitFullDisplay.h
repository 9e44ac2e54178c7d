#pragma once
#include "FullDisplayFlow.h"

#include "MessagePrompter.h"
#include "UnitBaseForm.h"

class QLabel;
class QTimer;

namespace display {

// The full-screen notice: covers the board's table and scrolls the active
// notices upwards until the desk withdraws them (or Esc and Yes).
class TFormFullDisplay : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormFullDisplay(const DisplayConfig &cfg, const QString &subjectList, vm::MessagePrompter &prompter,
                     QWidget *parent = nullptr);

    const FullDisplayFlow &flow() const { return m_flow; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void TimerSearchTimer();
    void TimerMoveTimer();
    int memoLines(const QString &text) const;

    FullDisplayFlow m_flow;
    vm::MessagePrompter &m_prompter;
    QLabel *MemoContent;
    QTimer *TimerSearch;
    QTimer *TimerMove;
    int m_lineHeight = 0;
};

} // namespace display
