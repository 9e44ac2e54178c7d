#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace vmtest {

// Answers the modal windows a form opens through the programs' real dialogs
// and message boxes: each is handed to `look` once it stands, then answered No
// (a question) or closed. For a window other than `except` (the form itself,
// when a test opens it with exec()).
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QWidget &)> look, const QWidget *except = nullptr)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, look = std::move(look), except] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == except || !modal->isVisible())
                return;
            ++answered;
            look(*modal);
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (QAbstractButton *no = box ? box->button(QMessageBox::No) : nullptr)
                no->click();
            else if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
        m_poll.start(10);
    }

    int answered = 0;

private:
    QTimer m_poll;
};

} // namespace vmtest
