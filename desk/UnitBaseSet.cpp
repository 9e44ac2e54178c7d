/*
 * Builds the site settings dialog: call repeat count and interval, four call-text templates, the
 * LED board's refresh interval, head count and bottom line, and the charge-check flag. Each
 * template line edit is paired with token check boxes, and the two stay in step both ways: a text
 * change ticks the boxes whose token appears, and an operator click inserts or removes that token.
 * When the program opens the dialog, FormShow fills the fields from BaseSetFlow::load. Save
 * gathers the fields into a BaseSettings through fields(), hands it to BaseSetFlow::save, and
 * closes the dialog only on success.
 */
#include "UnitBaseSet.h"

#include "EditRules.h"
#include "Prompter.h"
#include "TDMDesk.h"
#include "UnitKSCCSet.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace desk {
namespace {
// Unit name given to logFailure, so log lines from this dialog can be told apart.
const QString kUnit = QStringLiteral("UnitBaseSet");

// Number field whose allowed length is passed to setDigitsOnly, for example 2 for the call count
// and 3 for the board head count.
QLineEdit *numberEdit(int digits, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    setDigitsOnly(e, digits);
    return e;
}

// Puts the unit label right after the field; the trailing stretch keeps both at the left edge
// instead of spread across the form row.
QWidget *withUnit(QLineEdit *e, const QString &unit, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(e);
    l->addWidget(new QLabel(unit, w));
    l->addStretch();
    return w;
}
} // namespace

TFormBaseSet::TFormBaseSet(DeskContext &ctx, QWidget *parent)
    : vm::TFormBaseForm(parent)
    , m_ctx(ctx)
    , m_flow(ctx.dm)
{
    setWindowTitle(QStringLiteral("基础设置"));
    edtCallTimes = numberEdit(2, this);
    edtCallTimeSpace = numberEdit(2, this);
    edtReFreshTimeSpace = numberEdit(2, this);
    edtStuNo = numberEdit(3, this);
    // Only the theory template, tplContentL, is built without the car-type box, so its boxes[1]
    // stays null; templateRow and refreshBoxes both skip null boxes.
    buildTemplate(tplContent, true);
    buildTemplate(tplContentL, false);
    buildTemplate(tplContentNew, true);
    buildTemplate(tplContentNewEX, true);
    // These names point to the same widgets as the template edits, so FormShow and fields() read
    // and write the templates through them.
    edtCallContent = tplContent.edit;
    edtCallContentL = tplContentL.edit;
    edtCallContentNew = tplContentNew.edit;
    edtCallContentNewEX = tplContentNewEX.edit;
    edtContentBottom = new QLineEdit(this);
    edtContentBottom->setMaxLength(80);
    cbChargeVerify = new QCheckBox(QStringLiteral("考生排号前需人工核查考生的缴费信息（核查通过后方可排号）"), this);
    btnKSCC = new QPushButton(QStringLiteral("考试场次设置"), this);
    ButtonSave = new QPushButton(QStringLiteral("保存"), this);
    ButtonQuit = new QPushButton(QStringLiteral("退出"), this);
    // With autoDefault off, Enter pressed in a field does not press one of these buttons, so it
    // cannot save or quit by accident.
    for (QPushButton *b : {btnKSCC, ButtonSave, ButtonQuit})
        b->setAutoDefault(false);

    auto templateRow = [this](const Template &t) {
        auto *w = new QWidget(this);
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(t.edit, 1);
        for (QCheckBox *b : t.boxes) {
            if (b)
                l->addWidget(b);
        }
        return w;
    };
    auto *voice = new QGroupBox(QStringLiteral("语音广播设置"), this);
    auto *vf = new QFormLayout(voice);
    vf->addRow(QStringLiteral("呼叫次数："), withUnit(edtCallTimes, QStringLiteral("次"), voice));
    vf->addRow(QStringLiteral("呼叫间隔时间："), withUnit(edtCallTimeSpace, QStringLiteral("秒"), voice));
    vf->addRow(QStringLiteral("科目二/三呼叫内容："), templateRow(tplContent));
    vf->addRow(QStringLiteral("理论考试呼叫内容："), templateRow(tplContentL));
    vf->addRow(QStringLiteral("新捷达呼叫内容："), templateRow(tplContentNew));
    vf->addRow(QStringLiteral("新桑塔纳呼叫内容："), templateRow(tplContentNewEX));
    auto *led = new QGroupBox(QStringLiteral("LED屏显示设置"), this);
    auto *lf = new QFormLayout(led);
    lf->addRow(QStringLiteral("刷新间隔时间："), withUnit(edtReFreshTimeSpace, QStringLiteral("秒"), led));
    lf->addRow(QStringLiteral("显示考生人数："), withUnit(edtStuNo, QStringLiteral("人"), led));
    lf->addRow(QStringLiteral("温馨提示："), edtContentBottom);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnKSCC);
    buttons->addStretch();
    buttons->addWidget(ButtonSave);
    buttons->addWidget(ButtonQuit);
    auto *main = new QVBoxLayout(this);
    main->addWidget(voice);
    main->addWidget(led);
    main->addWidget(cbChargeVerify);
    main->addLayout(buttons);

    // Only the four number fields get select-all on click; the template and bottom-line edits keep
    // normal cursor placement.
    for (QLineEdit *e : {edtCallTimes, edtCallTimeSpace, edtReFreshTimeSpace, edtStuNo})
        e->installEventFilter(this);
    // Kept in step on operator clicks only; FormShow sets m_chargeVerify itself because setChecked
    // does not emit clicked.
    connect(cbChargeVerify, &QCheckBox::clicked, this, [this](bool on) { m_chargeVerify = on ? 1 : 0; });
    connect(btnKSCC, &QPushButton::clicked, this, &TFormBaseSet::btnKSCCClick);
    connect(ButtonSave, &QPushButton::clicked, this, &TFormBaseSet::ButtonSaveClick);
    // Quit rejects the dialog without saving anything.
    connect(ButtonQuit, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormBaseSet::buildTemplate(Template &t, bool withCarType)
{
    t.edit = new QLineEdit(this);
    t.edit->setMaxLength(100);
    const QStringList captions{QStringLiteral("科目"), QStringLiteral("车型"), QStringLiteral("序号"),
                               QStringLiteral("场次")};
    // Index order is subject, car type, number, slot and must match BaseSetFlow::tokens(), since
    // refreshBoxes and boxClicked index both with the same i.
    for (int i = 0; i < 4; ++i) {
        if (i == 1 && !withCarType)
            continue;
        t.boxes[i] = new QCheckBox(captions[i], this);
        // clicked() comes only from the operator, so the ticking done below on a
        // text change never runs these.
        connect(t.boxes[i], &QCheckBox::clicked, this, [&t, i] { boxClicked(t, i); });
    }
    // textChanged also fires for setText, so FormShow's loading and boxClicked's edits both
    // re-tick the boxes from the text.
    connect(t.edit, &QLineEdit::textChanged, this, [&t] { refreshBoxes(t); });
}

void TFormBaseSet::refreshBoxes(const Template &t)
{
    // A token counts anywhere in the text, so typing it by hand ticks its box just as a click
    // would.
    const QString text = t.edit->text().trimmed();
    for (int i = 0; i < 4; ++i) {
        if (t.boxes[i])
            t.boxes[i]->setChecked(text.contains(BaseSetFlow::tokens()[i]));
    }
}

void TFormBaseSet::boxClicked(const Template &t, int token)
{
    const QString tk = BaseSetFlow::tokens()[token];
    // By the time clicked arrives the box already shows its new state: ticked inserts the token at
    // the cursor, unticked strips it from the whole text. For example, ticking the subject box in
    // an empty field inserts that token, and the textChanged that follows ticks only that box.
    if (t.boxes[token]->isChecked())
        t.edit->insert(tk);
    else
        t.edit->setText(BaseSetFlow::removeToken(t.edit->text(), tk));
}

void TFormBaseSet::showEvent(QShowEvent *e)
{
    vm::TFormBaseForm::showEvent(e);
    // Only a show caused by the program reloads the fields; a show from the window system, such as
    // a restore, leaves the operator's unsaved edits alone.
    if (!e->spontaneous())
        FormShow();
}

bool TFormBaseSet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto *e = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, e, &QLineEdit::selectAll);
    }
    return vm::TFormBaseForm::eventFilter(watched, event);
}

void TFormBaseSet::FormShow()
{
    BaseSettings s;
    try {
        // A database fault here throws vm::DbError and skips the filling below.
        s = m_flow.load();
    } catch (const vm::DbError &e) {
        logFailure(kUnit, QStringLiteral("程序异常："), e.message());
        // Empty fields saved would wipe the settings: the screen closes instead.
        closeAfterOpening([this] { m_ctx.prompter.warn(this, kCaption, QStringLiteral("数据查询失败，请检查网络！")); });
        return;
    }
    // With no stored row the fields stay empty and m_chargeVerify stays 0, so the first save
    // writes whatever the operator entered.
    if (!s.found)
        return;
    edtCallTimes->setText(s.CallTimes);
    edtCallTimeSpace->setText(s.CallTimeSpace);
    edtCallContent->setText(s.CallContent);
    edtCallContentL->setText(s.CallContentL);
    edtCallContentNew->setText(s.CallContentNew);
    edtCallContentNewEX->setText(s.CallContentNewEX);
    edtReFreshTimeSpace->setText(s.ReFreshTimeSpace);
    edtStuNo->setText(s.StuNo);
    edtContentBottom->setText(s.ContentBottom);
    if (s.hasChargeVerify) {
        cbChargeVerify->setChecked(s.ChargeVerify == 1);
        // The stored value is kept as it is, so a value other than 0 or 1 leaves the box unticked
        // yet goes back unchanged on save unless the operator clicks the box.
        m_chargeVerify = s.ChargeVerify;
    }
}

// Field text is taken raw, without trimming; any checking of it is left to BaseSetFlow::save.
BaseSettings TFormBaseSet::fields() const
{
    BaseSettings s;
    s.CallTimes = edtCallTimes->text();
    s.CallTimeSpace = edtCallTimeSpace->text();
    s.CallContent = edtCallContent->text();
    s.CallContentL = edtCallContentL->text();
    s.CallContentNew = edtCallContentNew->text();
    s.CallContentNewEX = edtCallContentNewEX->text();
    s.ReFreshTimeSpace = edtReFreshTimeSpace->text();
    s.StuNo = edtStuNo->text();
    s.ContentBottom = edtContentBottom->text();
    s.ChargeVerify = m_chargeVerify;
    return s;
}

void TFormBaseSet::ButtonSaveClick()
{
    SaveResult r;
    {
        // The wait cursor lives only in this block, so it is gone before any message box opens.
        const WaitCursor wait;
        r = m_flow.save(fields());
    }
    // On failure the dialog stays open with the entries intact so the operator can correct them
    // and save again.
    if (!r.ok) {
        m_ctx.prompter.warn(this, kCaption, r.message);
        return;
    }
    m_ctx.prompter.show(this, kCaption, r.message, Prompter::Icon::None);
    accept();
}

void TFormBaseSet::btnKSCCClick()
{
    // Opened modally on the stack; this call returns only after the slot-settings screen closes.
    TFormKSCCSet screen(m_ctx, this);
    screen.exec();
}

} // namespace desk
