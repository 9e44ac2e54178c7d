/*
 * Reads XML text into a flat list of records, using a stack of open elements. Each element
 * collects its attributes as fields. When an element with no child elements ends, it hands its
 * trimmed text to its parent as a field under its own name. Every element whose fields then
 * include kFeeField becomes a record, and the records are sorted into start order.
 */
#include "FeeCheckData.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace vm {
namespace {

const QString kFeeField = QStringLiteral("JFBJ");

struct Frame {
    // The element's start position, used to put records back in document order.
    int order = 0;
    TFeeCheckDataSet::Record fields;
    QString text;
    bool hasChildren = false;
};

bool hasName(const TFeeCheckDataSet::Record &record, const QString &name)
{
    return std::any_of(record.cbegin(), record.cend(),
                       [&](const auto &f) { return f.first.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace

bool TFeeCheckDataSet::HasField(const QString &name) const
{
    return std::any_of(Records.cbegin(), Records.cend(), [&](const Record &r) { return hasName(r, name); });
}

QString TFeeCheckDataSet::FieldText(int record, const QString &name) const
{
    if (record < 0 || record >= Records.size())
        return QString();
    for (const auto &f : Records[record]) {
        if (f.first.compare(name, Qt::CaseInsensitive) == 0)
            return f.second;
    }
    return QString();
}

bool XMLToDataSetEX(const QString &xml, TFeeCheckDataSet &cds)
{
    cds = TFeeCheckDataSet();
    QXmlStreamReader reader(xml);
    QList<Frame> stack;
    QList<QPair<int, TFeeCheckDataSet::Record>> found;
    int order = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (!stack.isEmpty())
                stack.last().hasChildren = true;
            Frame frame;
            frame.order = order++;
            for (const auto &a : reader.attributes())
                frame.fields.append({a.name().toString(), a.value().toString()});
            stack.append(frame);
            break;
        }
        case QXmlStreamReader::Characters:
            // Text may arrive in several chunks and includes the whitespace between children; it
            // is joined here and trimmed only when used.
            if (!stack.isEmpty())
                stack.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            Frame frame = stack.takeLast();
            if (!frame.hasChildren && !stack.isEmpty())
                stack.last().fields.append({reader.name().toString(), frame.text.trimmed()});
            if (hasName(frame.fields, kFeeField))
                found.append({frame.order, frame.fields});
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError())
        return false;
    // Records are collected at their end tags, so an inner record is found before its outer one.
    // Sorting by start order puts the outer one (order 0) ahead of the inner one (order 1).
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &r : found)
        cds.Records.append(r.second);
    cds.Active = true;
    return true;
}

} // namespace vm
