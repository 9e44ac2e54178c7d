#include "DeskGrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace desk {
namespace {
// The desk's grid colours, given as 0x00BBGGRR.
QColor fromBgr(quint32 bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

class DeskGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QFont font = option.font;
        font.setPointSize(9);
        p->save();
        p->setFont(font);
        p->setPen(Qt::black);
        const QRect r = option.rect;
        const int record = index.row() + 1;
        if (index.column() == 0) {
            p->fillRect(r, fromBgr(15785422));
            const QString text = QString::number(record);
            p->drawText(QPoint(r.left() + (r.width() - 6 * text.size()) / 2, r.top() + 2 + option.fontMetrics.ascent()),
                        text);
        } else {
            const bool selected = option.state & QStyle::State_Selected;
            QColor bg = record % 2 == 1 ? QColor(Qt::white) : fromBgr(16644855);
            if (selected)
                bg = fromBgr(12710143);
            p->fillRect(r, bg);
            p->drawText(r.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
        }
        p->restore();
    }
};
} // namespace

DeskGrid::DeskGrid(const QStringList &headers, QWidget *parent)
    : QTableWidget(0, static_cast<int>(headers.size()) + 1, parent)
{
    QStringList all{QString()};
    all << headers;
    setHorizontalHeaderLabels(all);
    setItemDelegate(new DeskGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    setColumnWidth(0, 40);
}

void DeskGrid::setRows(const QList<QStringList> &rows)
{
    setUpdatesEnabled(false);
    clearContents();
    setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size() && c + 1 < columnCount(); ++c)
            setItem(r, c + 1, new QTableWidgetItem(rows[r][c]));
    }
    if (!rows.isEmpty())
        setCurrentCell(0, 1);
    setUpdatesEnabled(true);
}

int DeskGrid::currentRecord() const
{
    const int r = currentRow();
    return r >= 0 && r < rowCount() ? r : -1;
}

} // namespace desk
