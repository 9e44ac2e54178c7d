/*
 * Maps the prompter's icon kinds to QMessageBox icons and shows a modal box, either with OK only
 * or with Yes and No.
 */
#include "Prompter.h"

#include <QMessageBox>

namespace desk {
namespace {
QMessageBox::Icon toIcon(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Warning: return QMessageBox::Warning;
    case Prompter::Icon::Question: return QMessageBox::Question;
    // None, and any value not listed, gives NoIcon.
    case Prompter::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void MessageBoxPrompter::show(QWidget *parent, const QString &caption, const QString &text, Icon icon)
{
    QMessageBox box(toIcon(icon), caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool MessageBoxPrompter::ask(QWidget *parent, const QString &caption, const QString &text, Icon icon)
{
    QMessageBox box(toIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Only Yes returns true; any other result of exec counts as No.
    return box.exec() == QMessageBox::Yes;
}

} // namespace desk
