/*
 * Declares the staff pass records form: a begin and end date pair, a search text, refresh and
 * export buttons and a grid, with handlers that work through a PassRecFlow member and the shared
 * DeskContext.
 */
#pragma once
#include "DeskContext.h"
#include "PassRecFlow.h"
#include "UnitBaseForm.h"

class QDateEdit;
class QLineEdit;
class QPushButton;

namespace desk {

class DeskGrid;

// The staff passes of the entrance gate.
class TFormPassRec : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormPassRec(DeskContext &ctx, QWidget *parent = nullptr);

    QDateEdit *DateB = nullptr;
    QDateEdit *DateE = nullptr;
    QLineEdit *edtStr = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnExport = nullptr;
    DeskGrid *DBGrid = nullptr;

    void btnRefreshClick();
    void btnExportClick();

private:
    DeskContext &m_ctx;
    PassRecFlow m_flow;
};

} // namespace desk
