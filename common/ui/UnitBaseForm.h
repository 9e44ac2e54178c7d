#pragma once
#include "../CardDetect.h"
#include "../GateDevices.h"
#include "../IdLookup.h"
#include "../UnitWebCheck.h"

#include <QDialog>

#include <functional>

namespace vm {

// Base of the programs' windows and dialogs: the suite's look (fixed border,
// maximised, very light blue, Tahoma 8 pt) and the card and masking helpers the
// forms call. Database work goes through DM and the flow classes, never here.
// Making one keeps every label of the program plain text (PlainLabels.h).
class TFormBaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TFormBaseForm(QWidget *parent = nullptr);

    static void ClearIDCardInfo(TIDCardData &data) { vm::ClearIDCardInfo(data); }
    static void DetectCardReader(TIDCardData &data, QString &msg, QString &readerId)
    {
        vm::DetectCardReader(data, msg, readerId);
    }
    static void MaskText(const QString &text, int first, int last, QChar mask, QString &result)
    {
        result = vm::MaskText(text, first, last, mask);
    }

    static bool OpenControllerCom(const QString &port) { return vm::OpenControllerCom(port); }
    static void CloseControllerCom(const QString &port) { vm::CloseControllerCom(port); }
    static void SetupMSComm(int port, QSerialPort &comm) { vm::SetupMSComm(port, comm); }
    static void SendMSCommFrame(QSerialPort &comm, const GateRelaySettings &relay) { vm::SendMSCommFrame(comm, relay); }

    // The fee-state and booking web checks, addressed on the database server's host.
    static bool QueryFeeCheck(int subject, const QString &idCardNum, int &feeFlag)
    {
        return vm::QueryFeeCheck(subject, idCardNum, feeFlag, vm::FeeCheckAddress());
    }
    static void StuYYCheck(const QString &jkxlh, const QString &qqlx, const QString &kcdm, const QString &sfzmhm,
                           const QString &lsh, const QString &kskm, const QString &checkYYUseDef, QString &result)
    {
        vm::StuYYCheck(jkxlh, qqlx, kcdm, sfzmhm, lsh, kskm, vm::BookingCheckAddress(checkYYUseDef), result);
    }

    static QColor formColor();

protected:
    // Applies the look; derived forms call it first from their own set-up.
    void FormCreate();
    // For a read that failed as the window opened: runs `tell` (its message)
    // and then closes the window (rejected), both once the window stands, so
    // that the message is seen before the window goes, and the modal loop of
    // exec() is running to take the close.
    void closeAfterOpening(std::function<void()> tell);
};

} // namespace vm
