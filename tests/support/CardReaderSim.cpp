/*
 * Drives the card-reader simulator through environment variables. The constructor saves a 102x126
 * photo in its temporary folder and starts with no card. lay() writes card.ini there and points
 * IDCARD_SIM_FILE at it, and the destructor unsets both variables.
 */
#include "CardReaderSim.h"

#include <QFile>
#include <QImage>

namespace vmtest {

CardReaderSim::CardReaderSim()
{
    QImage photo(102, 126, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    photo.save(m_dir.filePath(QStringLiteral("photo.bmp")), "BMP");
    lift();
}

CardReaderSim::~CardReaderSim()
{
    qunsetenv("IDCARD_SIM_FILE");
    qunsetenv("IDCARD_SIM_NOREADER");
}

void CardReaderSim::lay(const QString &name, const QString &number, bool withPhoto)
{
    const QString path = m_dir.filePath(QStringLiteral("card.ini"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(QStringLiteral("[default]\nname=%1\nsex=1\nnumber=%2\nphoto=%3\n")
                    .arg(name, number, withPhoto ? QStringLiteral("photo.bmp") : QString())
                    .toUtf8());
    }
    qputenv("IDCARD_SIM_FILE", QFile::encodeName(path));
}

void CardReaderSim::lift()
{
    // no-card.ini is never written in this folder, so the variable points at a file that does not
    // exist.
    qputenv("IDCARD_SIM_FILE", QFile::encodeName(m_dir.filePath(QStringLiteral("no-card.ini"))));
}

void CardReaderSim::unplug() { qputenv("IDCARD_SIM_NOREADER", "1"); }

} // namespace vmtest
