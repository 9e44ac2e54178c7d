/*
 * Gives each derived window the suite's look as it is constructed. The constructor turns on
 * plain-text labels, then applies a fixed-size hint, removes the help button, fills the background
 * with formColor, sets Tahoma 8 pt (falling back to a sans-serif font) and maximises.
 */
#include "UnitBaseForm.h"

#include "PlainLabels.h"

#include <QFont>
#include <QPalette>

namespace vm {

TFormBaseForm::TFormBaseForm(QWidget *parent)
    : QDialog(parent)
{
    keepLabelsPlain();
    FormCreate();
}

QColor TFormBaseForm::formColor() { return QColor(0xF0, 0xF8, 0xFD); }

void TFormBaseForm::FormCreate()
{
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, formColor());
    setPalette(pal);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    f.setStyleHint(QFont::SansSerif);
    setFont(f);
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TFormBaseForm::closeAfterOpening(std::function<void()> tell)
{
    // Queued, so both steps run on a later event-loop turn. The lambda captures this, so the form
    // must still exist then.
    QMetaObject::invokeMethod(
        this,
        [this, tell = std::move(tell)] {
            tell();
            reject();
        },
        Qt::QueuedConnection);
}

} // namespace vm
