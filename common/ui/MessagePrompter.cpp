#include "MessagePrompter.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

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
// The text names people and rows as they were typed: never read as markup.
void prepare(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
}

void showBox(QWidget *parent, const QString &caption, const QString &text, MessagePrompter::Icon icon)
{
    QMessageBox box(toIcon(icon), caption, text, QMessageBox::Ok, parent);
    prepare(box);
    box.exec();
}

// Shown, but not yet on the screen: the window is inside its show event.
bool opening(const QWidget *parent)
{
    const QWidget *w = parent ? parent->window() : nullptr;
    return w && w->isVisible() && !(w->windowHandle() && w->windowHandle()->isVisible());
}
} // namespace

void MessageBoxPrompter::show(QWidget *parent, const QString &caption, const QString &text, Icon icon)
{
    // A box raised while its window opens waits until the window stands: its
    // modal loop would run before the window is on the screen, and on X11 the
    // window then keeps the first geometry the window system gave it (100x30).
    if (opening(parent)) {
        QMetaObject::invokeMethod(
            qApp, [p = QPointer<QWidget>(parent), caption, text, icon] { showBox(p.data(), caption, text, icon); },
            Qt::QueuedConnection);
        return;
    }
    showBox(parent, caption, text, icon);
}

bool MessageBoxPrompter::ask(QWidget *parent, const QString &caption, const QString &text, Icon icon, Default def)
{
    QMessageBox box(toIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    prepare(box);
    box.setDefaultButton(def == Default::No ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void askExit(MessagePrompter &prompter, QWidget *parent)
{
    if (prompter.ask(parent, QStringLiteral("提示"), QStringLiteral("确定要退出吗?")))
        std::_Exit(0);
}

} // namespace vm
