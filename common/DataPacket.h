#pragma once
#include "Spreadsheet.h"

#include <QHash>

namespace vm {

// The records of a file saved by a client dataset (its XML data packet): the
// field names of its metadata and one value per field and record. A field a
// record leaves out reads as the empty text.
class DataPacket {
public:
    const QStringList &fields() const { return m_fields; }
    int recordCount() const { return static_cast<int>(m_records.size()); }
    // Field names match without regard to case, as the dataset's did.
    bool hasField(const QString &name) const;
    QString value(int record, const QString &field) const;   // record from 0

    void addField(const QString &name);
    void addRecord(const QHash<QString, QString> &valuesByLowerName);

private:
    QStringList m_fields;
    QList<QHash<QString, QString>> m_records;
};

// Parses the file; texts in GBK without a declaration are understood too.
// Throws SpreadsheetError, also for a file past `limits` (its size, its records
// as rows, its values as cells) and when memory runs out.
DataPacket readDataPacket(const QString &path, const SpreadsheetLimits &limits = kSpreadsheetLimits);

} // namespace vm
