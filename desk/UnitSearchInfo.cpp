/*
 * Builds and drives the candidate search form. filter() reads the widgets; SearchInfoFlow first
 * checks the filter for a refusal and then runs the search. The returned rows fill the grid and
 * the four labels show the result's counts. FormShow runs on each show caused by the program: it
 * resets the date and the coach car model and reloads the car types. m_rows is kept in the grid's
 * row order, so a grid record index selects its SearchRow for deletion. Deletion is followed by a
 * fresh search.
 */
#include "UnitSearchInfo.h"

#include "DeskGrid.h"
#include "Prompter.h"
#include "SubjectName.h"
#include "TDMDesk.h"
#include "UnitOpInfo.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace desk {
namespace {
const QString kUnit = QStringLiteral("UnitSearchInfo");
const QString kHint = QStringLiteral("请输入学员姓名或证件号码");

QComboBox *choices(const QStringList &items, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->addItems(items);
    return c;
}
} // namespace

TFormSearchInfo::TFormSearchInfo(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("信息查询"));
    // The minimum size is the whole primary screen; when there is no primary screen, no minimum is
    // set.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        setMinimumSize(s->size());
    DateB = new QDateEdit(QDate::currentDate(), this);
    DateB->setCalendarPopup(true);
    DateE = new QDateEdit(QDate::currentDate(), this);
    // DateE cannot be edited; it follows DateB through the dateChanged connection below, and
    // filter() reads only DateB.
    DateE->setEnabled(false);
    const QString all = QStringLiteral("全部");
    cbbSort = choices({all, QStringLiteral("已排号"), QStringLiteral("未排号")}, this);
    cbbSignIn = choices({all, QStringLiteral("已签到"), QStringLiteral("未签到")}, this);
    cbbYueKao = choices({all, QStringLiteral("已约考"), QStringLiteral("未约考")}, this);
    // The index is passed on as testSub, so index 0 means all and index i (1 to 4) is
    // subjectName(i).
    cbbTestSub = choices({all, vm::subjectName(1), vm::subjectName(2), vm::subjectName(3), vm::subjectName(4)}, this);
    // Holds only the all entry until FormShow loads the real car types.
    cbbCarType = choices({all}, this);
    cbbCarType->setEnabled(false);
    cbCarModel = choices({all, QStringLiteral("新教练车"), QStringLiteral("老教练车")}, this);
    EditCondition = new QLineEdit(this);
    EditCondition->setPlaceholderText(kHint);
    // Watched so that a click in the box selects its whole text; see eventFilter.
    EditCondition->installEventFilter(this);
    btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    btnDel = new QPushButton(QStringLiteral("删除"), this);
    Button1 = new QPushButton(QStringLiteral("优先排号统计"), this);
    // Keeps these buttons from becoming the default button, so pressing Enter in the inputs does
    // not trigger them.
    for (QPushButton *b : {btnRefresh, btnDel, Button1})
        b->setAutoDefault(false);
    LabelTotal = new QLabel(QStringLiteral("0"), this);
    LabelSort = new QLabel(QStringLiteral("0"), this);
    LabelSignIn = new QLabel(QStringLiteral("0"), this);
    LabelExam = new QLabel(QStringLiteral("0"), this);
    DBGrid = new DeskGrid({QStringLiteral("科目"), QStringLiteral("车型"), QStringLiteral("驾校"), QStringLiteral("考试序号"),
                           QStringLiteral("姓名"), QStringLiteral("证件号码"), QStringLiteral("流水号"),
                           QStringLiteral("考试日期"), QStringLiteral("考试场次"), QStringLiteral("缴费标记"),
                           QStringLiteral("导入时间"), QStringLiteral("是否约考"), QStringLiteral("排号时间"),
                           QStringLiteral("签到时间"), QStringLiteral("进入考区时间")},
                          this);
    DBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto *filters = new QGridLayout;
    int col = 0;
    // Each label/widget pair takes two of eight grid columns, so four pairs fit in a row. For
    // example, the fifth pair has col 8 and lands in row 1, columns 0 and 1; the ninth pair starts
    // row 2.
    auto add = [&](const QString &label, QWidget *w) {
        filters->addWidget(new QLabel(label, this), col / 8, col % 8);
        filters->addWidget(w, col / 8, col % 8 + 1);
        col += 2;
    };
    add(QStringLiteral("起始日期"), DateB);
    add(QStringLiteral("结束日期"), DateE);
    add(QStringLiteral("是否排号"), cbbSort);
    add(QStringLiteral("是否签到"), cbbSignIn);
    add(QStringLiteral("是否约考"), cbbYueKao);
    add(QStringLiteral("考试科目"), cbbTestSub);
    add(QStringLiteral("考试车型"), cbbCarType);
    add(QStringLiteral("教练车型"), cbCarModel);
    add(QStringLiteral("查询条件"), EditCondition);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnDel);
    buttons->addWidget(Button1);
    buttons->addStretch();
    for (auto [label, value] : {std::pair{QStringLiteral("考生总数："), LabelTotal},
                                std::pair{QStringLiteral("已  排  号："), LabelSort},
                                std::pair{QStringLiteral("已  签  到："), LabelSignIn},
                                std::pair{QStringLiteral("已  考  试："), LabelExam}}) {
        buttons->addWidget(new QLabel(label, this));
        buttons->addWidget(value);
    }
    auto *main = new QVBoxLayout(this);
    main->addLayout(filters);
    main->addLayout(buttons);
    main->addWidget(DBGrid);

    // Keeps DateE equal to DateB whenever DateB changes.
    connect(DateB, &QDateEdit::dateChanged, DateE, &QDateEdit::setDate);
    connect(btnRefresh, &QPushButton::clicked, this, &TFormSearchInfo::btnRefreshClick);
    connect(btnDel, &QPushButton::clicked, this, &TFormSearchInfo::btnDelClick);
    connect(Button1, &QPushButton::clicked, this, &TFormSearchInfo::Button1Click);
    // The default opens the priority statistics dialog modally over this form.
    openPriority = [this] {
        TFormOpInfo screen(m_ctx, this);
        screen.exec();
    };
}

void TFormSearchInfo::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    // Window-system shows, such as restoring a minimized window, do not reset the filters; only
    // shows caused by the program do.
    if (!e->spontaneous())
        FormShow();
}

bool TFormSearchInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EditCondition && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, EditCondition, &QLineEdit::selectAll);
    return vm::TFormBaseForm::eventFilter(watched, event);
}

void TFormSearchInfo::FormShow()
{
    DateB->setDate(QDate::currentDate());
    cbCarModel->setCurrentIndex(0);
    try {
        const QStringList types = m_flow.carTypes();
        cbbCarType->clear();
        cbbCarType->addItem(QStringLiteral("全部"));
        cbbCarType->addItems(types);
        // With no car types, the combo holds only the all entry and stays disabled.
        cbbCarType->setEnabled(!types.isEmpty());
        cbbCarType->setCurrentIndex(0);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("数据查询失败，请检查网络！"));
    }
}

SearchFilter TFormSearchInfo::filter() const
{
    SearchFilter f;
    f.date = DateB->date();
    f.yueKao = cbbYueKao->currentIndex();
    f.sort = cbbSort->currentIndex();
    f.signIn = cbbSignIn->currentIndex();
    f.testSub = cbbTestSub->currentIndex();
    // Index 0 is all, so only a real choice sets carType.
    if (cbbCarType->currentIndex() > 0)
        f.carType = cbbCarType->currentText();
    // Index 1 (new coach car) maps to 1 and index 2 (old coach car) maps to 0; index 0 leaves
    // carModel at SearchFilter's default.
    if (cbCarModel->currentIndex() == 1)
        f.carModel = 1;
    else if (cbCarModel->currentIndex() == 2)
        f.carModel = 0;
    const QString text = EditCondition->text();
    // Text equal to the hint counts as no condition.
    if (text != kHint)
        f.condition = text;
    return f;
}

void TFormSearchInfo::showCounts(const SearchResult &r)
{
    LabelTotal->setText(QString::number(r.total));
    LabelSort->setText(QString::number(r.sorted));
    LabelSignIn->setText(QString::number(r.signedIn));
    LabelExam->setText(QString::number(r.examined));
}

void TFormSearchInfo::btnRefreshClick()
{
    // Stops a second search from starting while one is still running.
    if (m_busy)
        return;
    const SearchFilter f = filter();
    // A non-empty refusal from the flow stops the search before any query is made.
    const QString refusal = SearchInfoFlow::refusal(f);
    if (!refusal.isEmpty()) {
        m_ctx.prompter.warn(this, kCaption, refusal);
        return;
    }
    m_busy = true;
    btnRefresh->setEnabled(false);
    // If the query throws, r stays default-constructed and is still shown, replacing the previous
    // rows and counts.
    SearchResult r;
    try {
        const WaitCursor wait;
        r = m_flow.search(f);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常_1："), e.message());
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("数据查询失败，请检查网络！"));
    }
    m_rows = r.rows;
    QList<QStringList> cells;
    cells.reserve(m_rows.size());
    // The cell order must match the header list given to DBGrid in the constructor.
    for (const SearchRow &s : m_rows) {
        cells.append({s.Sub, s.CarTypeEX, s.SchoolName, QString::number(s.SortSequence), s.Name, s.IDCardNum, s.LSH,
                      s.TestDate, QString::number(s.KSCC), s.JFBJ, s.InsertTime, s.IsYueKao, s.SortTime,
                      s.SingnInTime, s.VerifyTime});
    }
    DBGrid->setRows(cells);
    showCounts(r);
    m_busy = false;
    btnRefresh->setEnabled(true);
}

void TFormSearchInfo::btnDelClick()
{
    // Does nothing when there is no current record or the index is outside m_rows.
    const int r = DBGrid->currentRecord();
    if (r < 0 || r >= m_rows.size())
        return;
    // Copied because the refresh after the delete replaces m_rows.
    const SearchRow row = m_rows[r];
    if (!m_ctx.prompter.ask(this, kCaption, SearchInfoFlow::deleteQuestion(row), Prompter::Icon::Question))
        return;
    try {
        m_flow.remove(row.id);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        m_ctx.prompter.inform(this, kCaption, QStringLiteral("操作失败！"));
        return;
    }
    m_ctx.prompter.inform(this, kCaption, QStringLiteral("操作成功！"));
    // Searches again with the current filter, so the grid no longer shows the deleted row.
    btnRefreshClick();
}

void TFormSearchInfo::Button1Click()
{
    if (openPriority)
        openPriority();
}

} // namespace desk
