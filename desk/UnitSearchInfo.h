/*
 * Declares the candidate search form, whose widgets and handlers are public so they can be driven
 * directly. The rows of the last search are kept in m_rows and exposed through rows(). A busy flag
 * keeps one refresh from starting while another is running.
 */
#pragma once
#include "DeskContext.h"
#include "SearchInfoFlow.h"
#include "UnitBaseForm.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace desk {

class DeskGrid;

// The candidate rows of one exam day with their counts.
class TFormSearchInfo : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormSearchInfo(DeskContext &ctx, QWidget *parent = nullptr);

    QDateEdit *DateB = nullptr;
    QDateEdit *DateE = nullptr;
    QComboBox *cbbSort = nullptr;
    QComboBox *cbbSignIn = nullptr;
    QComboBox *cbbYueKao = nullptr;
    QComboBox *cbbTestSub = nullptr;
    QComboBox *cbbCarType = nullptr;
    QComboBox *cbCarModel = nullptr;
    QLineEdit *EditCondition = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *Button1 = nullptr;
    QLabel *LabelTotal = nullptr;
    QLabel *LabelSort = nullptr;
    QLabel *LabelSignIn = nullptr;
    QLabel *LabelExam = nullptr;
    DeskGrid *DBGrid = nullptr;

    void FormShow();
    void btnRefreshClick();
    void btnDelClick();
    void Button1Click();

    const QList<SearchRow> &rows() const { return m_rows; }
    // Builds the filter from the current widget values; no query is made.
    SearchFilter filter() const;

    // Opens the priority statistics; a test replaces it.
    std::function<void()> openPriority;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCounts(const SearchResult &r);

    DeskContext &m_ctx;
    SearchInfoFlow m_flow;
    QList<SearchRow> m_rows;
    // True only while btnRefreshClick is running its search.
    bool m_busy = false;
};

} // namespace desk
