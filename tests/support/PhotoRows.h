#pragma once
#include "DbConnection.h"

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

namespace vmtest {

// A picture as the card reader leaves it: a BMP of one colour.
QByteArray bmpBytes(QSize size = QSize(8, 10), QColor colour = Qt::darkCyan);

// Files `bytes` as the photo of student_info row `id` in this month's photo
// table and points the row at it; returns the table's name.
QString storePhoto(vm::DbConnection &db, int id, const QByteArray &bytes);

} // namespace vmtest
