#pragma once

class QCoreApplication;

namespace vm {

// Makes Qt's own texts (message-box buttons, file dialogs, date pickers) the
// Chinese ones the site's operators expect: a zh_CN default locale and Qt's
// qtbase_zh_CN translation. Call once, right after the application object is
// made and before any widget. Returns false when the translation file is not
// installed; the programs still run, with Qt's English texts.
bool installChineseTexts(QCoreApplication &app);

} // namespace vm
