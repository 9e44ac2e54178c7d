/*
 * Paints a read-only list grid in which column 0 shows each row's 1-based record number and the
 * other columns show the row's texts. A private delegate draws every cell with a 9-point font, its
 * own colours and right-end eliding. setRows puts items only in columns 1 and up, so column 0 has
 * no item and its number comes from the row index at paint time. shownText repeats the delegate's
 * font size, padding and eliding, so it returns the text as it is drawn.
 */
#include "RecordGrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>

namespace vm {
namespace {
// Reads the colour with its low byte first: red from bits 0–7, green from bits 8–15 and blue from
// bits 16–23. For example, 0x0000FF gives (255, 0, 0).
QColor fromBgr(quint32 bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

constexpr int kCellPadding = 2;   // each side of a data cell's text

// Keeps the family of the font it is given and sets only the size, so paint and shownText measure
// the same font.
QFont cellFont(QFont font)
{
    font.setPointSize(9);
    return font;
}

// Insets 2 pixels on the left and right only and keeps the full height. Both paint and shownText
// elide to this width.
QRect textRect(const QRect &cell) { return cell.adjusted(kCellPadding, 0, -kCellPadding, 0); }

QString elided(const QFont &font, const QString &text, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

// A tooltip takes a text that looks like markup for markup; a row's text is
// shown as it stands.
QString plainToolTip(const QString &text)
{
    // A text Qt would take as markup is escaped and wrapped in a pre-whitespace paragraph, so its
    // tags, spaces and line breaks show literally. Any other text is returned unchanged.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

constexpr quint32 kNumberColumnColor = 15785422;
constexpr quint32 kSelectedColor = 12710143;
constexpr quint32 kEvenRecordColor = 16644855;

class RecordGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFont font = cellFont(option.font);
        const QFontMetrics metrics(font);
        // Save and restore bracket the font and pen changes, so the painter goes back to the view
        // as it came.
        p->save();
        p->setFont(font);
        p->setPen(Qt::black);
        const QRect r = option.rect;
        const int record = index.row() + 1;
        if (index.column() == 0) {
            p->fillRect(r, fromBgr(kNumberColumnColor));
            const QString text = QString::number(record);
            // Centres by 6 pixels per digit rather than by measuring. For "12" in a 40-pixel cell,
            // the text starts at left + (40 − 12) / 2 = left + 14. The baseline is 2 pixels below
            // the top plus the ascent.
            p->drawText(QPoint(r.left() + (r.width() - 6 * int(text.size())) / 2, r.top() + 2 + metrics.ascent()), text);
        } else {
            // Odd records are white and even ones tinted. Selection overrides both, but only in
            // data columns, since column 0 ignores the selected state.
            QColor bg = record % 2 == 1 ? QColor(Qt::white) : fromBgr(kEvenRecordColor);
            if (option.state & QStyle::State_Selected)
                bg = fromBgr(kSelectedColor);
            p->fillRect(r, bg);
            const Qt::Alignment align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
            const QRect textAt = textRect(r);
            // Uses the item's horizontal alignment when it has one, otherwise left; the text is
            // always centred vertically.
            p->drawText(textAt, Qt::AlignVCenter | (align & Qt::AlignHorizontal_Mask ? align & Qt::AlignHorizontal_Mask : Qt::AlignLeft),
                        elided(font, index.data().toString(), textAt.width()));
        }
        p->restore();
    }
};
} // namespace

// One column more than the headers, and column 0's header label is empty.
RecordGrid::RecordGrid(const QStringList &headers, QWidget *parent)
    : QTableWidget(0, int(headers.size()) + 1, parent)
{
    QStringList all{QString()};
    all << headers;
    setHorizontalHeaderLabels(all);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    setItemDelegate(new RecordGridDelegate(this));
    // Whole-row single selection with no editing; the vertical header is hidden because column 0
    // carries the numbers.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
}

void RecordGrid::setRows(const QList<QStringList> &rows)
{
    // Drops the old items but keeps the headers and the column count.
    clearContents();
    setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        // Texts beyond the data columns are dropped. A shorter row leaves its later cells without
        // items, and these are painted with an empty text.
        for (int c = 0; c < rows[r].size() && c + 1 < columnCount(); ++c) {
            auto *item = new QTableWidgetItem(rows[r][c]);
            // A cell too narrow for its text still lets it be read whole.
            item->setToolTip(plainToolTip(rows[r][c]));
            setItem(r, c + 1, item);
        }
    }
    // With no rows, no cell is made current, so currentRecordNumber returns 0.
    if (!rows.isEmpty())
        setCurrentCell(0, 1);
}

int RecordGrid::currentRecordNumber() const
{
    const int r = currentRow();
    // Current row 2 gives record 3; row −1 (none) gives 0.
    return r >= 0 && r < rowCount() ? r + 1 : 0;
}

QString RecordGrid::shownText(int row, int column) const
{
    const QTableWidgetItem *it = item(row, column);
    if (!it)
        return {};
    // Measures against the cell's present visual rectangle, so the result changes as the column is
    // resized.
    return elided(cellFont(font()), it->text(), textRect(visualRect(indexFromItem(it))).width());
}

} // namespace vm
