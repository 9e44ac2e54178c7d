#pragma once
#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QTimer>

namespace desk {

// A click into the edit selects its whole text, ready to be typed over.
class SelectOnClick : public QObject {
public:
    explicit SelectOnClick(QLineEdit *edit)
        : QObject(edit)
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            if (auto *e = qobject_cast<QLineEdit *>(watched))
                QTimer::singleShot(0, e, &QLineEdit::selectAll);
        }
        return false;
    }
};

} // namespace desk
