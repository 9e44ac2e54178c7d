#pragma once
#include <QList>
#include <QPair>
#include <QString>

namespace vm {

// The fee answer as records, in place of the outside XML-to-dataset transform.
// A record is an element that carries `JFBJ`, as a child element or an
// attribute; its fields are its attributes and its text-only child elements.
// Records come in the order their elements start. Field names match without
// regard to case, as dataset fields do.
struct TFeeCheckDataSet {
    using Record = QList<QPair<QString, QString>>;

    bool Active = false;
    QList<Record> Records;

    bool HasField(const QString &name) const;
    // The field's text in that record; empty when it has no such field.
    QString FieldText(int record, const QString &name) const;
};

// Fills cds from the XML text; false (and an inactive dataset) when the text is
// not well-formed XML.
bool XMLToDataSetEX(const QString &xml, TFeeCheckDataSet &cds);

} // namespace vm
