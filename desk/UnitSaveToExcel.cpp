/*
 * Turns a DeskGrid into an export snapshot and writes it as an Excel file, with the save dialog,
 * the overwrite question and the opening of the result. ExportGridToExcel takes the file name from
 * the context's hook when one is set, and from Qt's save dialog otherwise. It maps that name
 * through exportName and exportTarget and asks before replacing an existing file. It then writes
 * the snapshot from exportGridOf with WriteExcelHtml and opens the target. Unless the grid was
 * empty, the grid's current row is put back at the end if it is still in range.
 */
#include "UnitSaveToExcel.h"

#include "DeskGrid.h"
#include "Prompter.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QUrl>

namespace desk {
namespace {
// Names the file, not its folders.
QString replaceQuestion(const QString &target)
{
    return QLatin1Char('"') + QFileInfo(target).fileName() + QStringLiteral("\" 文件已存在，\r\n是否替换现在文件？");
}
} // namespace

ExportGrid exportGridOf(const DeskGrid &grid)
{
    ExportGrid g;
    g.fontPointSize = 9;   // the desk's grids draw their cells at 9 pt
    for (int c = 0; c < grid.columnCount(); ++c) {
        const QTableWidgetItem *h = grid.horizontalHeaderItem(c);
        ExportColumn col;
        col.title = h ? h->text() : QString();
        // Column 0 gets an empty field name; every other column uses its header title as its
        // field.
        col.field = c == 0 ? QString() : col.title;
        col.width = grid.columnWidth(c);
        col.visible = !grid.isColumnHidden(c);
        g.columns.append(col);
    }
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid.columnCount(); ++c) {
            const QTableWidgetItem *it = grid.item(r, c);
            // A missing cell becomes an empty string, so each row has exactly columnCount entries,
            // one per column in the list.
            row << (it ? it->text() : QString());
        }
        g.rows.append(row);
    }
    return g;
}

void ExportGridToExcel(DeskContext &ctx, QWidget *parent, DeskGrid &grid, const QString &title)
{
    if (grid.isEmpty()) {
        ctx.prompter.show(nullptr, kCaption, QStringLiteral("没有可导出的数据！"), Prompter::Icon::Information);
        return;
    }
    // Remembered before any dialog opens, so the selection can be restored at the end on every
    // path past the empty check.
    const int current = grid.currentRow();
    const QString chosen = ctx.chooseSaveFile
                               ? ctx.chooseSaveFile(parent, CleanFileName(title))
                               : QFileDialog::getSaveFileName(parent, QString(), CleanFileName(title),
                                                              QStringLiteral("Excel文件(*.xls)"), nullptr,
                                                              QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty()) {
        // The writer receives name, while the existence check, the failure message and the opening
        // all use target.
        const QString name = exportName(chosen);
        const QString target = exportTarget(name);
        // The only question: the dialog's own overwrite prompt is switched off.
        const bool go = !QFile::exists(target)
                        || ctx.prompter.ask(parent, kCaption, replaceQuestion(target), Prompter::Icon::Question,
                                            Prompter::Default::No);
        if (go) {
            if (!WriteExcelHtml(exportGridOf(grid), name, title)) {
                ctx.prompter.warn(parent, kCaption, QStringLiteral("无法写入文件：") + target);
            } else if (ctx.openFile) {
                ctx.openFile(target);
            } else {
                QDesktopServices::openUrl(QUrl::fromLocalFile(target));
            }
        }
    }
    if (current >= 0 && current < grid.rowCount())
        grid.setCurrentCell(current, grid.currentColumn() >= 0 ? grid.currentColumn() : 1);
}

} // namespace desk
