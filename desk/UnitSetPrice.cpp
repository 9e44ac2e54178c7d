/*
 * Implements the price dialog. It opens with the given amount in a line edit that has a money
 * validator. Save parses the text: an unparsable, zero or negative amount gives a warning and
 * leaves the dialog open. Otherwise the amount goes into PriceAmount and the dialog is accepted.
 * Quit rejects the dialog and leaves PriceAmount at its starting value.
 */
#include "UnitSetPrice.h"

#include "EditRules.h"
#include "PlainLabels.h"
#include "Prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace desk {

TFormSetPrice::TFormSetPrice(DeskContext &ctx, Money price, QWidget *parent)
    : QDialog(parent)
    , PriceAmount(price)
    , m_ctx(ctx)
{
    vm::keepLabelsPlain();   // a plain dialog, not a base form
    setWindowTitle(QStringLiteral("扣费标准设置"));
    edtAmount = new QLineEdit(moneyText(price), this);
    setMoneyValidator(edtAmount);
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnQuit = new QPushButton(QStringLiteral("退出"), this);
    btnSave->setAutoDefault(false);
    btnQuit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnQuit);
    auto *main = new QVBoxLayout(this);
    main->addWidget(new QLabel(QStringLiteral("请输入扣费标准金额："), this));
    main->addWidget(edtAmount);
    main->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, &TFormSetPrice::btnSaveClick);
    connect(btnQuit, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormSetPrice::btnSaveClick()
{
    // Unparsable text becomes 0, so it is refused the same way as a zero amount.
    const Money amount = parseMoney(edtAmount->text()).value_or(0);
    if (amount <= 0) {
        m_ctx.prompter.warn(this, kCaption, QStringLiteral("金额必须大于0！"));
        return;
    }
    PriceAmount = amount;
    accept();
}

} // namespace desk
