#pragma once
#include "DeskContext.h"
#include "UnMockLimitFlow.h"
#include "UnitBaseForm.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QPushButton;

namespace desk {

class DeskGrid;

// The quotas of candidates off the mock list.
class TFormUnMockLimit : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormUnMockLimit(DeskContext &ctx, QWidget *parent = nullptr);

    QDateEdit *DateB = nullptr;
    QDateEdit *DateE = nullptr;
    QComboBox *cbSub = nullptr;
    QComboBox *cbCarType = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnMod = nullptr;
    DeskGrid *DBGrid = nullptr;

    void QueryLimits();
    void btnAddClick();
    void btnModClick();

    const QList<LimitRow> &rows() const { return m_rows; }
    // Runs the add dialog for `editingId` (empty adds) and says whether it saved.
    std::function<bool(const QString &editingId)> runEditor;

protected:
    void showEvent(QShowEvent *e) override;

private:
    DeskContext &m_ctx;
    UnMockLimitFlow m_flow;
    QList<LimitRow> m_rows;
};

} // namespace desk
