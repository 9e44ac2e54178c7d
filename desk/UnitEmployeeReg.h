/*
 * The staff list screen. Its widgets and click handlers are public so they can be driven directly.
 * rows() and opTag() expose the loaded rows and the current enable/disable mode. runEditor is the
 * single point through which register and modify open the editing dialog, and the constructor
 * assigns it.
 */
#pragma once
#include "DeskContext.h"
#include "EmployeeFlow.h"
#include "UnitBaseForm.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace desk {

class DeskGrid;
class TFormEmpReg;

// The site's staff: list, filter, register, edit, enable and disable.
class TFormEmployeeReg : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormEmployeeReg(DeskContext &ctx, QWidget *parent = nullptr);

    QComboBox *cbZT = nullptr;
    QLineEdit *edtSearch = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *cbAdd = nullptr;
    QPushButton *btnMod = nullptr;
    QPushButton *btnOp = nullptr;
    QPushButton *btnCharge = nullptr;
    DeskGrid *DBGrid = nullptr;

    void FormShow();
    void btnRefreshClick();
    void cbZTChange();
    void btnOpClick();
    void cbAddClick();
    void btnModClick();
    void btnChargeClick();

    const QList<EmployeeRow> &rows() const { return m_rows; }
    int opTag() const { return m_opTag; }

    // Runs the registration dialog (filled by `prepare`) and says whether it saved.
    std::function<bool(const std::function<void(TFormEmpReg &)> &prepare)> runEditor;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRows();

    DeskContext &m_ctx;
    EmployeeFlow m_flow;
    QList<EmployeeRow> m_rows;
    // The value is 0 while the active list is shown, when the button disables. It is 1 for the
    // disabled list, when the button enables.
    int m_opTag = 0;
};

} // namespace desk
