/*
 * Declares the priority statistics dialog; its query type, OpInfoFlow, comes from PassRecFlow.h.
 */
#pragma once
#include "DeskContext.h"
#include "PassRecFlow.h"
#include "UnitBaseForm.h"

class QDateEdit;
class QPushButton;

namespace desk {

class DeskGrid;

// Priority candidates who passed the verification gate, with their export.
class TFormOpInfo : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormOpInfo(DeskContext &ctx, QWidget *parent = nullptr);

    QDateEdit *DateB = nullptr;
    QDateEdit *DateE = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnExport = nullptr;
    DeskGrid *DBGrid = nullptr;

    void btnRefreshClick();
    void btnExportClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    DeskContext &m_ctx;
    // Built from the context's data module alone, unlike MockFlow, which also takes the operator.
    OpInfoFlow m_flow;
};

} // namespace desk
