/*
 * Drives the exam dispatch screen: the operator picks a subject, car type and slot, sees the
 * signed-in candidates in the grid, and calls the next n of them. Opening resets the state and
 * reads the site settings and the choice lists; m_settingsRead and m_listsRead record which reads
 * succeeded, catchUp retries the missing ones before each later reload, and a call is refused
 * until both are read. Every choice, refresh, search and timer tick reconnects the database and
 * then reloads through DispatchFlow, whose input group() builds from the combo boxes. Clearing a
 * queue number goes through QueueClearFlow, and its button is shown only when the site allows it.
 */
#include "UnitDispatch.h"

#include "DeskGrid.h"
#include "Prompter.h"
#include "SubjectName.h"
#include "TDMDesk.h"
#include "UnitAddDispatch.h"
#include "UnitFullDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace desk {
namespace {
// Unit name passed to logFailure for every fault on this screen.
const QString kUnit = QStringLiteral("UnitDispatch");
const QString kNetworkFault = QStringLiteral("网络故障！");

// Numbers each log prefix so the place of a fault can be told apart, for example fail(5) gives the
// prefix ending in _5 used after a subject choice.
QString fail(int n) { return QStringLiteral("程序异常_%1：").arg(n); }
} // namespace

TFormDispatch::TFormDispatch(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm, ctx.op)
    , m_clear(ctx.dm, ctx.op)
{
    setWindowTitle(QStringLiteral("考试调度"));
    // The minimum size is the whole primary screen; without a primary screen no minimum is set.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        setMinimumSize(s->size());

    cbbTestSub = new QComboBox(this);
    // Item data holds the subject number 1 to 4; group() and the handlers read it back with
    // currentData, so the text serves only for display.
    for (int sub = 1; sub <= 4; ++sub)
        cbbTestSub->addItem(vm::subjectName(sub), sub);
    cbbCarType = new QComboBox(this);
    cbKSCC = new QComboBox(this);
    // Starts at "0", which ButtonCallClick refuses, so the operator must type a count; the
    // validator allows at most three digits, so at most 999 people per call.
    edtStuNo = new QLineEdit(QStringLiteral("0"), this);
    edtStuNo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), edtStuNo));
    edtStuNo->setContextMenuPolicy(Qt::NoContextMenu);
    edtTimes = new QLineEdit(this);
    // Read-only because RefreshCallInfo fills it from the flow; ButtonCallClick passes its number
    // on with the call.
    edtTimes->setReadOnly(true);
    edtTimes->setMaxLength(2);   // the settings allow up to 99 repeats
    edtTimes->setContextMenuPolicy(Qt::NoContextMenu);
    ButtonCall = new QPushButton(QStringLiteral("呼叫"), this);
    LabelStr = new QLabel(DispatchFlow::zeroCallText(), this);
    cbAuto = new QCheckBox(QStringLiteral("自动刷新"), this);
    cbbSeconds = new QComboBox(this);
    // Stays disabled and empty until auto-refresh is ticked; cbAutoClick fills it.
    cbbSeconds->setEnabled(false);
    btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    EditSearch = new QLineEdit(this);
    EditSearch->setMaxLength(40);
    EditSearch->setPlaceholderText(QStringLiteral("请输入要查找的考生姓名或证件号码"));
    ButtonSearch = new QPushButton(QStringLiteral("查找"), this);
    Grid = new DeskGrid({QStringLiteral("考试场次"), QStringLiteral("考试序号"), QStringLiteral("姓名"),
                         QStringLiteral("证件号码"), QStringLiteral("科目"), QStringLiteral("车型"),
                         QStringLiteral("驾校"), QStringLiteral("缴费标记"), QStringLiteral("是否呼叫")},
                        this);
    btnClean = new QPushButton(QStringLiteral("清除排号信息"), this);
    // Hidden until readSettings finds that clearing is allowed at this site.
    btnClean->hide();
    ButtonAdd = new QPushButton(QStringLiteral("大屏顶部提示"), this);
    btnFullDisplay = new QPushButton(QStringLiteral("全屏显示信息"), this);
    for (QPushButton *b : {ButtonCall, btnRefresh, ButtonSearch, btnClean, ButtonAdd, btnFullDisplay})
        b->setAutoDefault(false);
    // No interval is set here; cbAutoClick gives the timer its period when auto-refresh is ticked.
    Timer = new QTimer(this);

    auto *choose = new QHBoxLayout;
    choose->addWidget(new QLabel(QStringLiteral("科目"), this));
    choose->addWidget(cbbTestSub);
    choose->addWidget(new QLabel(QStringLiteral("车型"), this));
    choose->addWidget(cbbCarType);
    choose->addWidget(new QLabel(QStringLiteral("场次"), this));
    choose->addWidget(cbKSCC);
    choose->addWidget(new QLabel(QStringLiteral("呼叫人数"), this));
    choose->addWidget(edtStuNo);
    choose->addWidget(new QLabel(QStringLiteral("呼叫次数"), this));
    choose->addWidget(edtTimes);
    choose->addWidget(ButtonCall);
    choose->addStretch();
    auto *tools = new QHBoxLayout;
    tools->addWidget(LabelStr);
    tools->addStretch();
    tools->addWidget(cbAuto);
    tools->addWidget(cbbSeconds);
    tools->addWidget(new QLabel(QStringLiteral("秒"), this));
    tools->addWidget(btnRefresh);
    tools->addWidget(EditSearch);
    tools->addWidget(ButtonSearch);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(btnClean);
    bottom->addStretch();
    bottom->addWidget(ButtonAdd);
    bottom->addWidget(btnFullDisplay);
    auto *main = new QVBoxLayout(this);
    main->addLayout(choose);
    main->addLayout(tools);
    main->addWidget(Grid);
    main->addLayout(bottom);

    // A click selects the whole text of these fields, ready to be typed over.
    for (QLineEdit *e : {edtStuNo, edtTimes, EditSearch})
        e->installEventFilter(this);

    // activated fires only on a choice by the operator, so the index changes made by code in
    // fillLists and cbbTestSubSelect do not start a reload.
    connect(cbbTestSub, &QComboBox::activated, this, &TFormDispatch::cbbTestSubSelect);
    connect(cbbCarType, &QComboBox::activated, this, &TFormDispatch::cbbCarTypeSelect);
    connect(cbKSCC, &QComboBox::activated, this, &TFormDispatch::cbKSCCSelect);
    connect(ButtonCall, &QPushButton::clicked, this, &TFormDispatch::ButtonCallClick);
    connect(btnRefresh, &QPushButton::clicked, this, &TFormDispatch::btnRefreshClick);
    connect(ButtonSearch, &QPushButton::clicked, this, &TFormDispatch::ButtonSearchClick);
    // Enter in the search field runs the same search as the button, so ButtonSearchClick checks
    // m_auto itself.
    connect(EditSearch, &QLineEdit::returnPressed, this, &TFormDispatch::ButtonSearchClick);
    connect(cbAuto, &QCheckBox::clicked, this, &TFormDispatch::cbAutoClick);
    connect(Timer, &QTimer::timeout, this, &TFormDispatch::TimerTimer);
    connect(btnClean, &QPushButton::clicked, this, &TFormDispatch::btnCleanClick);
    connect(ButtonAdd, &QPushButton::clicked, this, &TFormDispatch::ButtonAddClick);
    connect(btnFullDisplay, &QPushButton::clicked, this, &TFormDispatch::btnFullDisplayClick);
}

void TFormDispatch::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

bool TFormDispatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto *e = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, e, &QLineEdit::selectAll);
    }
    return vm::TFormBaseForm::eventFilter(watched, event);
}

DispatchGroup TFormDispatch::group() const
{
    DispatchGroup g;
    g.testSub = cbbTestSub->currentData().toInt();
    const int i = cbbCarType->currentIndex();
    // A car type joins the group only for subjects 2 and 3 with the combo enabled and a valid
    // index. The combo items and m_carTypes were filled in the same order by fillLists, so index i
    // maps to m_carTypes[i]; with index -1 or a disabled combo, carTypeChosen stays false.
    if ((g.testSub == 2 || g.testSub == 3) && cbbCarType->isEnabled() && i >= 0 && i < m_carTypes.size()) {
        g.carTypeChosen = true;
        g.carType = m_carTypes[i].code;
        g.carModel = m_carTypes[i].model;
    }
    // With an empty slot combo, currentData is invalid and toInt gives 0.
    g.kscc = cbKSCC->currentData().toInt();
    return g;
}

void TFormDispatch::ButtonAddClick()
{
    // The car-type text as the list shows it: "C1(新)" for the new model, empty
    // for subjects 1 and 4.
    const int sub = cbbTestSub->currentData().toInt();
    const QString carType = (sub == 2 || sub == 3) ? cbbCarType->currentText() : QString();
    // Modal on the stack; the top-line dialog closes before this returns.
    TFormAddDispatch dlg(m_ctx, sub, carType, this);
    dlg.exec();
}

void TFormDispatch::btnFullDisplayClick()
{
    TFormFullDisplay screen(m_ctx, this);
    screen.exec();
}

void TFormDispatch::FormShow()
{
    // Every opening starts from nothing: no PC details, the first subject, empty flow settings and
    // both flags false, so a failed read leaves the screen marked as not read.
    m_pc = {};
    cbbTestSub->setCurrentIndex(0);
    m_flow.setSettings({});
    m_settingsRead = false;
    m_listsRead = false;
    // A settings fault is only logged; the lists are still tried, and the warning below comes only
    // if that second part fails.
    try {
        readSettings();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, fail(7), e.message());
    }
    try {
        // Inside the try, so the wait cursor is restored when a DbError unwinds the block.
        const WaitCursor wait;
        fillLists();
        // Runs after fillLists so group() sees the choices just made.
        RefreshCallInfo();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, fail(9), e.message());
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("数据查询失败，请检查网络！"));
    }
}

void TFormDispatch::readSettings()
{
    // Throws on a fault before m_settingsRead is set, so the flag is true only after a successful
    // read.
    m_flow.readSettings();
    m_settingsRead = true;
    // The clear permission has its own try: a fault here is logged only, keeps m_settingsRead
    // true, and leaves m_allowClear and the button as they were.
    try {
        m_allowClear = m_clear.allowed();
        btnClean->setVisible(m_allowClear);
        if (m_allowClear)
            m_pc = QueueClearFlow::readPcDetails();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, fail(8), e.message());
    }
}

void TFormDispatch::fillLists()
{
    // Any of these reads may throw, and m_listsRead is set only after all of them succeed.
    m_flow.createCallRec();
    m_carTypes = m_flow.carTypes();
    cbbCarType->clear();
    for (const CarTypeChoice &c : m_carTypes)
        cbbCarType->addItem(c.text, c.model);
    // No car type is chosen and the combo is disabled until a subject of cars applies; the block
    // at the end handles that.
    cbbCarType->setCurrentIndex(-1);
    cbbCarType->setEnabled(false);
    const SlotList slotList = m_flow.slotChoices();
    cbKSCC->clear();
    for (const SlotChoice &s : slotList.choices)
        cbKSCC->addItem(s.text, s.value);
    cbKSCC->setEnabled(slotList.enabled);
    m_listsRead = true;
    // A subject of cars chosen before the lists could be read takes the first
    // car type now, as a choice of the subject would have.
    const int sub = cbbTestSub->currentData().toInt();
    // With no car types read, the combo stays disabled and group() carries no car type.
    if ((sub == 2 || sub == 3) && cbbCarType->count() > 0) {
        cbbCarType->setEnabled(true);
        cbbCarType->setCurrentIndex(0);
    }
}

void TFormDispatch::catchUp()
{
    // Opened while the server was down, the screen knows neither the site's
    // slots nor whether calls are confirmed: it reads them with the first
    // statement that reaches the server again, and calls nobody before.
    if (!m_settingsRead) {
        // Fresh settings may change the slot choices, so the lists are read again even if they
        // were read before.
        readSettings();
        m_listsRead = false;
    }
    if (!m_listsRead)
        fillLists();
}

void TFormDispatch::RefreshCallInfo()
{
    const CallInfo info = m_flow.RefreshCallInfo(group());
    LabelStr->setText(info.label);
    // The count goes back to 0 on every refresh, so each call needs a count typed after the latest
    // reload.
    edtStuNo->setText(QStringLiteral("0"));
    edtTimes->setText(QString::number(info.times));
}

void TFormDispatch::RefreshCandidates(const QString &search)
{
    // m_rows is kept in grid order so btnCleanClick can map the grid's current record to its row.
    m_rows = m_flow.RefreshCandidates(group(), search);
    QList<QStringList> cells;
    cells.reserve(m_rows.size());
    for (const CandidateRow &r : m_rows) {
        // Cell order follows the grid's column headers set in the constructor.
        cells.append({QString::number(r.KSCC), QString::number(r.SortSequence), r.Name, r.IDCardNum, r.Sub,
                      r.CarTypeEX, r.SchoolName, r.JFBJ, r.HasCall});
    }
    Grid->setRows(cells);
}

void TFormDispatch::reconnect()
{
    // Each reload starts on a fresh connection; a fault in opening reaches the caller's catch like
    // any other.
    m_ctx.dm.close();
    m_ctx.dm.open();
}

// The steps run in order, and a fault at any step skips the rest.
bool TFormDispatch::reloadAll(const QString &prefix)
{
    try {
        const WaitCursor wait;
        reconnect();
        catchUp();
        RefreshCandidates();
        RefreshCallInfo();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, prefix, e.message());
        m_ctx.prompter.warn(this, kCaption, kNetworkFault);
        return false;
    }
    return true;
}

// The choice handlers stop the timer before calling this, so no tick runs mid-reload; start()
// without an argument reuses the period set in cbAutoClick.
void TFormDispatch::refreshAfterChoice(const QString &prefix)
{
    // After a fault the timer stays stopped.
    if (reloadAll(prefix) && m_auto)
        Timer->start();
}

void TFormDispatch::cbbTestSubSelect()
{
    Timer->stop();
    const int sub = cbbTestSub->currentData().toInt();
    if (sub == 2 || sub == 3) {
        cbbCarType->setEnabled(true);
        // Subjects 2 and 3 take the first car type when one exists; other subjects clear and
        // disable the combo so group() leaves the car type out.
        cbbCarType->setCurrentIndex(cbbCarType->count() > 0 ? 0 : -1);
    } else {
        cbbCarType->setCurrentIndex(-1);
        cbbCarType->setEnabled(false);
    }
    refreshAfterChoice(fail(5));
}

void TFormDispatch::cbbCarTypeSelect()
{
    Timer->stop();
    refreshAfterChoice(fail(4));
}

void TFormDispatch::cbKSCCSelect()
{
    Timer->stop();
    refreshAfterChoice(fail(6));
}

void TFormDispatch::ButtonCallClick()
{
    // Empty or non-numeric text gives 0 and is refused below; for example "12" calls 12 people.
    const int n = edtStuNo->text().toInt();
    if (n < 1) {
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("请填写呼叫人数！"));
        return;
    }
    if (!m_settingsRead || !m_listsRead) {
        // The screen's choices were made without the site's settings: they are
        // read now and shown, and the operator calls again on them.
        try {
            const WaitCursor wait;
            catchUp();
            RefreshCandidates();
            RefreshCallInfo();
        } catch (const vm::DbError &e) {
            logFailure(kUnit, fail(1), e.message());
        }
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("呼叫失败，请重试！"));
        return;
    }
    // When the site setting CallVerify is 1, the operator must confirm before anyone is called.
    if (m_flow.settings().CallVerify == 1
        && !m_ctx.prompter.ask(this, kCaption, QStringLiteral("是否进行学员呼叫？"), Prompter::Icon::Question))
        return;
    CallOutcome o;
    {
        const WaitCursor wait;
        // The repeat count sent is the one RefreshCallInfo last put in edtTimes.
        o = m_flow.ButtonCall(group(), n, edtTimes->text().toInt());
    }
    // On failure only the call line is refreshed, and a fault in that refresh is logged without a
    // second message.
    if (!o.success) {
        m_ctx.prompter.warn(this, kCaption, o.message);
        try {
            RefreshCallInfo();
        } catch (const vm::DbError &e) {
            logFailure(kUnit, fail(2), e.message());
        }
        return;
    }
    // The count is reset before the message so a second click cannot repeat the same call.
    edtStuNo->setText(QStringLiteral("0"));
    m_ctx.prompter.warn(this, kCaption, o.message);
    try {
        const WaitCursor wait;
        RefreshCallInfo();
        RefreshCandidates();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, fail(2), e.message());
    }
}

// Faults here are logged under the plain prefix, not a numbered one.
void TFormDispatch::btnRefreshClick() { reloadAll(QStringLiteral("程序异常：")); }

void TFormDispatch::ButtonSearchClick()
{
    // Search is off during auto-refresh, since the next tick would replace the results; the check
    // is needed because Enter in the field bypasses the disabled button.
    if (m_auto)
        return;
    const QString s = EditSearch->text().trimmed();
    // Empty text, or text equal to the placeholder, starts no search.
    if (s.isEmpty() || s == EditSearch->placeholderText())
        return;
    try {
        const WaitCursor wait;
        reconnect();
        catchUp();
        // Only the list is filtered by the search term; the call line is not refreshed.
        RefreshCandidates(s);
    } catch (const vm::DbError &e) {
        logFailure(kUnit, fail(3), e.message());
        m_ctx.prompter.warn(this, kCaption, kNetworkFault);
    }
}

void TFormDispatch::cbAutoClick()
{
    m_auto = cbAuto->isChecked();
    if (m_auto) {
        cbbSeconds->clear();
        // Periods run from 3 to 30 seconds and the first is selected, so ticking the box starts a
        // 3000 ms timer.
        for (int s = 3; s <= 30; ++s)
            cbbSeconds->addItem(QString::number(s));
        cbbSeconds->setCurrentIndex(0);
        cbbSeconds->setEnabled(true);
        // Manual refresh and search are disabled while the timer reloads on its own.
        btnRefresh->setEnabled(false);
        ButtonSearch->setEnabled(false);
        // The period is the one chosen now; a later choice does not change it.
        Timer->start(cbbSeconds->currentText().toInt() * 1000);
    } else {
        cbbSeconds->clear();
        cbbSeconds->setEnabled(false);
        btnRefresh->setEnabled(true);
        ButtonSearch->setEnabled(true);
        Timer->stop();
    }
}

void TFormDispatch::TimerTimer()
{
    // Stopped during the work so no tick queues up while a slow reload or the fault warning's
    // message box is open; the restart below counts a full period from the end.
    Timer->stop();
    try {
        reconnect();
        catchUp();
        RefreshCandidates();
        RefreshCallInfo();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, fail(10), e.message());
        m_ctx.prompter.warn(this, kCaption, kNetworkFault);
    }
    // The timer restarts even after a fault, unlike after a choice, so auto-refresh keeps retrying
    // the server.
    if (m_auto)
        Timer->start();
}

void TFormDispatch::btnCleanClick()
{
    // No selection gives a negative record; any index outside m_rows does nothing.
    const int r = Grid->currentRecord();
    if (!m_allowClear || r < 0 || r >= m_rows.size())
        return;
    const CandidateRow row = m_rows[r];
    // A row whose CanVerify is 1 is refused before the question is asked.
    if (row.CanVerify == 1) {
        m_ctx.prompter.warn(this, kCaption, QueueClearFlow::calledText());
        return;
    }
    if (!m_ctx.prompter.ask(this, kCaption, QueueClearFlow::question(row.Name, row.IDCardNum), Prompter::Icon::Question))
        return;
    ClearOutcome o;
    try {
        const WaitCursor wait;
        // An empty message means success, and only then is the list reloaded; on a DbError the
        // exception's message is shown instead.
        o = m_clear.clean(row.id, m_pc);
        if (o.message.isEmpty())
            RefreshCandidates();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        o.message = e.message();
    }
    if (!o.message.isEmpty())
        m_ctx.prompter.warn(this, kCaption, o.message);
}

} // namespace desk
