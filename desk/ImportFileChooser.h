#pragma once
#include "DeskContext.h"

#include <functional>

class QLineEdit;
class QWidget;

namespace desk {

// EditDocumentButtonClick of the import screens: the edit is cleared, then
// takes the chosen file unless it is no workbook file or another program holds
// it open.
void chooseImportFile(DeskContext &ctx, QWidget *parent, QLineEdit *edit, const std::function<QString()> &chooseFile);

} // namespace desk
