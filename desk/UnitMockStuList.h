/*
 * Declares the candidate list: public widget pointers, its slots, rows() for read access to the
 * last query result in grid order, and runEditor, the replaceable add and edit dialog.
 */
#pragma once
#include "DeskContext.h"
#include "MockFlow.h"
#include "UnitBaseForm.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QPushButton;

namespace desk {

class DeskGrid;

// The mock-exam candidate list.
class TFormMockStuList : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormMockStuList(DeskContext &ctx, QWidget *parent = nullptr);

    QDateEdit *DateB = nullptr;
    QDateEdit *DateE = nullptr;
    QComboBox *cbSub = nullptr;
    QComboBox *cbCarType = nullptr;
    QComboBox *cbCarModel = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnImport = nullptr;
    QPushButton *cbAdd = nullptr;
    QPushButton *btnMod = nullptr;
    QPushButton *btnLimit = nullptr;
    DeskGrid *DBGrid = nullptr;

    void FormShow();
    void QueryMockList();
    void btnImportClick();
    void cbAddClick();
    void btnModClick();
    void btnLimitClick();

    // The reference points at m_rows, which each QueryMockList replaces.
    const QList<MockRow> &rows() const { return m_rows; }

    // Runs the add dialog for `editingId` and says whether it saved; a test replaces it.
    std::function<bool(int editingId)> runEditor;

protected:
    void showEvent(QShowEvent *e) override;

private:
    DeskContext &m_ctx;
    MockFlow m_flow;
    // Indexed like DBGrid's rows; btnModClick relies on that to find a row's id and HasSort.
    QList<MockRow> m_rows;
};

} // namespace desk
