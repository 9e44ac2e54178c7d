#include "MessagePrompter.h"

#include <QMessageBox>

#include <cstdlib>

namespace vm {

void MessageBoxPrompter::show(QWidget *parent, const QString &caption, const QString &text, Icon icon)
{
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning
                    : icon == Icon::Information ? QMessageBox::Information
                                                : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool MessageBoxPrompter::ask(QWidget *parent, const QString &caption, const QString &text)
{
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void askExit(MessagePrompter &prompter, QWidget *parent)
{
    if (prompter.ask(parent, QStringLiteral("提示"), QStringLiteral("确定要退出吗?")))
        std::_Exit(0);
}

} // namespace vm
