#pragma once
#include "DeskContext.h"
#include "NoticeFlow.h"
#include "UnitBaseForm.h"

#include <functional>

class QPushButton;

namespace desk {

class DeskGrid;

// Today's full-screen notices of the call boards.
class TFormFullDisplay : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormFullDisplay(DeskContext &ctx, QWidget *parent = nullptr);

    DeskGrid *Grid = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnMod = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnQuit = nullptr;

    // Load errors are not caught here: they reach the desk's error report.
    void LoadList();
    void btnAddClick();
    void btnModClick();
    void btnDelClick();

    const QList<FullNotice> &notices() const { return m_rows; }

    // Runs the editing dialog and says whether it saved; a test replaces it.
    std::function<bool(bool editing, const FullNotice *row)> runEditor;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void guarded(const std::function<void()> &action);

    DeskContext &m_ctx;
    NoticeFlow m_flow;
    QList<FullNotice> m_rows;
};

} // namespace desk
