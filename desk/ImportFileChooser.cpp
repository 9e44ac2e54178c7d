/*
 * Lets an import screen pick its file through a chooser callback and keep it only when
 * busyFileMessage has no objection.
 */
#include "ImportFileChooser.h"

#include "ImportFile.h"
#include "Prompter.h"

#include <QLineEdit>

namespace desk {

void chooseImportFile(DeskContext &ctx, QWidget *parent, QLineEdit *edit, const std::function<QString()> &chooseFile)
{
    // The edit is cleared first, so a cancelled or refused choice leaves it empty.
    edit->clear();
    const QString name = chooseFile ? chooseFile() : QString();
    if (name.isEmpty())
        return;
    const QString refused = busyFileMessage(name);
    if (!refused.isEmpty()) {
        ctx.prompter.warn(parent, kCaption, refused);
        return;
    }
    edit->setText(name);
}

} // namespace desk
