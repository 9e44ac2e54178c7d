#include "MessagePrompter.h"

#include <QMessageBox>

#include <cstdlib>

namespace vm {
namespace {
QMessageBox::Icon toIcon(MessagePrompter::Icon icon)
{
    switch (icon) {
    case MessagePrompter::Icon::Information: return QMessageBox::Information;
    case MessagePrompter::Icon::Warning: return QMessageBox::Warning;
    case MessagePrompter::Icon::Question: return QMessageBox::Question;
    case MessagePrompter::Icon::Critical: return QMessageBox::Critical;
    case MessagePrompter::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void MessageBoxPrompter::show(QWidget *parent, const QString &caption, const QString &text, Icon icon)
{
    QMessageBox box(toIcon(icon), caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool MessageBoxPrompter::ask(QWidget *parent, const QString &caption, const QString &text, Icon icon, Default def)
{
    QMessageBox box(toIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(def == Default::No ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void askExit(MessagePrompter &prompter, QWidget *parent)
{
    if (prompter.ask(parent, QStringLiteral("提示"), QStringLiteral("确定要退出吗?")))
        std::_Exit(0);
}

} // namespace vm
