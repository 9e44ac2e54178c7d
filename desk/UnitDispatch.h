#pragma once
#include "DeskContext.h"
#include "DispatchFlow.h"
#include "QueueClearFlow.h"
#include "UnitBaseForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace desk {

class DeskGrid;

// The dispatch screen: a group's signed-in candidates, the call of the next
// ones, and the clear of a queue number.
class TFormDispatch : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormDispatch(DeskContext &ctx, QWidget *parent = nullptr);

    QComboBox *cbbTestSub = nullptr;
    QComboBox *cbbCarType = nullptr;
    QComboBox *cbKSCC = nullptr;
    QLineEdit *edtStuNo = nullptr;
    QLineEdit *edtTimes = nullptr;
    QPushButton *ButtonCall = nullptr;
    QLabel *LabelStr = nullptr;
    QCheckBox *cbAuto = nullptr;
    QComboBox *cbbSeconds = nullptr;
    QPushButton *btnRefresh = nullptr;
    QLineEdit *EditSearch = nullptr;
    QPushButton *ButtonSearch = nullptr;
    DeskGrid *Grid = nullptr;
    QPushButton *btnClean = nullptr;
    QPushButton *ButtonAdd = nullptr;
    QPushButton *btnFullDisplay = nullptr;
    QTimer *Timer = nullptr;

    void FormShow();
    void cbbTestSubSelect();
    void cbbCarTypeSelect();
    void cbKSCCSelect();
    void ButtonCallClick();
    void btnRefreshClick();
    void ButtonSearchClick();
    void cbAutoClick();
    void TimerTimer();
    void btnCleanClick();
    void ButtonAddClick();
    void btnFullDisplayClick();

    const QList<CandidateRow> &candidates() const { return m_rows; }
    DispatchGroup group() const;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RefreshCallInfo();
    void RefreshCandidates(const QString &search = {});
    void reconnect();
    // Parts of the opening; each throws DbError.
    void readSettings();
    void fillLists();
    void catchUp();
    // Reconnects and reloads the list and the call line; false after a fault,
    // which is logged under `prefix` and shown.
    bool reloadAll(const QString &prefix);
    void refreshAfterChoice(const QString &prefix);

    DeskContext &m_ctx;
    DispatchFlow m_flow;
    QueueClearFlow m_clear;
    QList<CarTypeChoice> m_carTypes;
    QList<CandidateRow> m_rows;
    bool m_allowClear = false;
    PcDetails m_pc;
    bool m_auto = false;
    bool m_settingsRead = false;   // CallVerify and UseKSCC as the site has them
    bool m_listsRead = false;      // the car-type and slot choices
};

} // namespace desk
