/*
 * Declares the recharge management form, a tabbed page whose widgets, query methods and click
 * handlers are public so they can be driven directly. The two amount prompts are replaceable
 * function objects. The form holds a reference to the shared DeskContext, a RechargeFlow, and a
 * list of balance rows that balances() exposes by reference.
 */
#pragma once
#include "DeskContext.h"
#include "RechargeFlow.h"
#include "UnitBaseForm.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace desk {

class DeskGrid;

// Staff-card balances with recharges, and the recharge and consumption report.
class TFormRechargeMgr : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormRechargeMgr(DeskContext &ctx, QWidget *parent = nullptr);

    QTabWidget *PageControl = nullptr;
    QLineEdit *edtSearch = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *cbAdd = nullptr;
    QPushButton *btnSet = nullptr;
    DeskGrid *DBGrid = nullptr;
    QDateEdit *DateB = nullptr;
    QDateEdit *DateE = nullptr;
    QComboBox *cbType = nullptr;
    QLineEdit *edtStr = nullptr;
    QPushButton *btnInit = nullptr;
    DeskGrid *DBGridRep = nullptr;
    QPushButton *btnExport = nullptr;

    void QueryBalances();
    void QueryRechargeReport();
    void cbAddClick();
    void btnSetClick();
    void btnExportClick();

    // Returns a reference into the form's own list, so it is valid only while the form exists.
    const QList<BalanceRow> &balances() const { return m_balances; }

    // The two amount dialogs; a test replaces them. 0: cancelled.
    std::function<Money(const BalanceRow &row)> askAmount;
    std::function<Money(Money current)> askPrice;

private:
    void guarded(const std::function<void()> &action);

    // Held by reference, so the context must outlive the form.
    DeskContext &m_ctx;
    RechargeFlow m_flow;
    QList<BalanceRow> m_balances;
};

} // namespace desk
