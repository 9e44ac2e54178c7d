#pragma once
#include "DisplayConfig.h"

#include "UnitBaseForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace display {

// The settings dialog "参数配置". "取消", or closing it without the OK flag,
// ends the process at once.
class TFormConfig : public vm::TFormBaseForm {
    Q_OBJECT
public:
    TFormConfig(DisplayConfig &cfg, vm::DbConnection &dm, QString path, QWidget *parent = nullptr);

    bool okFlag() const { return m_ok; }
    void setHost(const QString &host);

    // Escape, the close button and "取消" all end here.
    void reject() override;

private:
    void BtnLogInClick();
    void SetConfigControls();
    void cbDefineWindowClick();

    DisplayConfig &m_cfg;
    vm::DbConnection &m_dm;
    QString m_path;
    bool m_ok = false;

    QLineEdit *RzEditHost;
    QCheckBox *cbSub1, *cbSub2, *cbSub3, *cbSub4;
    QCheckBox *cbHide, *cbShowTop, *cbDefineWindow;
    QWidget *PanelWindow;
    QLineEdit *EditWidth, *EditHeight, *EditLines, *EditFontSize;
    QPushButton *BtnLogIn, *BtnCancel;
};

// Start-up loader: reads the board's file (or asks for the settings) and
// connects the data module. False: the program ends without a window.
bool LoadConfig(DisplayConfig &cfg, vm::DbConnection &dm, const QString &exeDir);

} // namespace display
