/*
 * Asks for one recharge amount for the staff member in a BalanceRow. The identity fields and
 * current balance are shown as fixed labels. Save accepts only a positive amount and stores it in
 * RechargeAmount. Quit sets RechargeAmount to 0 and rejects. The caller reads RechargeAmount after
 * exec.
 */
#include "UnitRecharge.h"

#include "EditRules.h"
#include "PlainLabels.h"
#include "Prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace desk {

TFormRecharge::TFormRecharge(DeskContext &ctx, const BalanceRow &row, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    vm::keepLabelsPlain();   // a plain dialog, not a base form: it shows a staff member as typed
    setWindowTitle(QStringLiteral("员工充值"));
    LabelName = new QLabel(row.Name, this);
    LabelIDCardNum = new QLabel(row.IDCardNum, this);
    LabelICCardNum = new QLabel(row.ICCardNum, this);
    LabelICCardNo = new QLabel(row.ICCardNo, this);
    LabelBalance = new QLabel(moneyText(row.Balance), this);
    edtAmount = new QLineEdit(this);
    // The validator limits what can be typed, and the value itself is parsed only when Save is
    // pressed.
    setMoneyValidator(edtAmount);
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnQuit = new QPushButton(QStringLiteral("退出"), this);
    btnSave->setAutoDefault(false);
    btnQuit->setAutoDefault(false);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("姓名："), LabelName);
    form->addRow(QStringLiteral("身份证号："), LabelIDCardNum);
    form->addRow(QStringLiteral("员工卡号："), LabelICCardNum);
    form->addRow(QStringLiteral("员工卡编号："), LabelICCardNo);
    form->addRow(QStringLiteral("当前余额："), LabelBalance);
    form->addRow(QStringLiteral("充值金额："), edtAmount);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnQuit);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, &TFormRecharge::btnSaveClick);
    connect(btnQuit, &QPushButton::clicked, this, [this] {
        // A caller reading RechargeAmount after exec sees 0 whenever the operator quits.
        RechargeAmount = 0;
        reject();
    });
}

void TFormRecharge::btnSaveClick()
{
    // Text that parseMoney cannot read becomes 0 and is refused like zero or a negative amount;
    // the dialog stays open for correction.
    const Money amount = parseMoney(edtAmount->text()).value_or(0);
    if (amount <= 0) {
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("充值金额必须大于0！"));
        return;
    }
    RechargeAmount = amount;
    accept();
}

} // namespace desk
