/*
 * Sets and clears the application wait cursor, which WaitCursor pairs.
 */
#include "TDMDesk.h"

#include <QCursor>
#include <QGuiApplication>

namespace desk {

void TDMDesk::BeginWait() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

void TDMDesk::EndWait()
{
    // An unmatched EndWait restores nothing.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace desk
