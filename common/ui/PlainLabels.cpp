#include "PlainLabels.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace vm {
namespace {
class PlainLabelFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polish comes once per widget, after its constructor and before its
        // first paint, so it sees the finished QLabel (ChildAdded would see a
        // bare QWidget) and a format set by the form itself.
        if (event->type() == QEvent::Polish) {
            if (auto *label = qobject_cast<QLabel *>(watched); label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        }
        return false;
    }
};
} // namespace

void keepLabelsPlain()
{
    static QPointer<PlainLabelFilter> installed;
    if (installed || !qApp)
        return;
    installed = new PlainLabelFilter(qApp);
    qApp->installEventFilter(installed);
}

} // namespace vm
