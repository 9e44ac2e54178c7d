// The controller library's notices as the operator sees them in a program
// with windows: a message box with one OK button, owned by the window that has
// the keyboard focus. The library finds this function in the program at run
// time (PTR516Notice.h); the build exports it from every program with windows.
#include "MessagePrompter.h"

#include "PTR516Notice.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

namespace {

void showBox(const QString &text, const QString &caption)
{
    QWidget *const focus = QApplication::focusWidget();
    vm::MessageBoxPrompter().show(focus ? focus->window() : nullptr, caption, text, vm::MessagePrompter::Icon::None);
}

} // namespace

extern "C" int ptr516ShowNotice(const char *text, const char *caption)
{
    // Nothing may unwind into the library.
    try {
        auto *const app = qobject_cast<QApplication *>(QCoreApplication::instance());
        if (!app || !text || !caption)
            return 0;
        const QString t = QString::fromUtf8(text);
        const QString c = QString::fromUtf8(caption);
        if (QThread::currentThread() == app->thread())
            showBox(t, c);
        else   // widgets live on the GUI thread; the caller waits there as it would for its own box
            QMetaObject::invokeMethod(app, [&] { showBox(t, c); }, Qt::BlockingQueuedConnection);
        return 1;
    } catch (...) {
        return 0;
    }
}
