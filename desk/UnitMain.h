#pragma once
#include "DeskContext.h"
#include "UnitBaseForm.h"

#include <functional>

class QLabel;
class QToolButton;

namespace desk {

class ClickLabel;

// The desk's launcher: the operator's name and the eight buttons that open the
// working screens. It opens the login when first shown.
class TFormMain : public vm::TFormBaseForm {
    Q_OBJECT
public:
    explicit TFormMain(DeskContext &ctx, QWidget *parent = nullptr);

    QLabel *LabelTopLeft = nullptr;
    QLabel *LabelUser = nullptr;
    QLabel *LabelDate = nullptr;
    ClickLabel *LabelExit = nullptr;
    QLabel *LabelVer = nullptr;
    QList<QToolButton *> buttons;

    void FormShow();
    void FormActivate();
    void ToolButtonClick(int tag);
    void N0Click();
    void N1Click();
    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N7Click();
    void NQuitClick() { close(); }

    // Runs the login dialog and says whether it succeeded; a test replaces it.
    std::function<bool()> runLogin;
    bool loginFailed() const { return m_loginFailed; }

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    template <typename Form>
    void openScreen();
    void placeLabels();

    DeskContext &m_ctx;
    bool m_shown = false;
    bool m_loginFailed = false;
};

} // namespace desk
