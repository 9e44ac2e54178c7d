/*
 * Lays out the desk's list grid: a 40-pixel first column and a stretched last one.
 */
#include "DeskGrid.h"

#include <QHeaderView>

namespace desk {

DeskGrid::DeskGrid(const QStringList &headers, QWidget *parent)
    : vm::RecordGrid(headers, parent)
{
    horizontalHeader()->setStretchLastSection(true);
    setColumnWidth(0, 40);
}

} // namespace desk
