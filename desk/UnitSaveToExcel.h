#pragma once
#include "DeskContext.h"
#include "GridExport.h"

class QWidget;

namespace desk {

class DeskGrid;

// The grid's columns and rows as the export takes them.
ExportGrid exportGridOf(const DeskGrid &grid);

// The whole export of a list grid to an ".xls" file, with its dialogs and messages.
void ExportGridToExcel(DeskContext &ctx, QWidget *parent, DeskGrid &grid, const QString &title);

} // namespace desk
