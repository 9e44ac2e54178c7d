#pragma once
#include <QApplication>

#include <functional>

namespace charge {

// Runs one delivery; an error no handler caught is dropped without a message.
bool deliverDroppingErrors(const std::function<bool()> &deliver) noexcept;

// The station's application: every error that escapes an event handler is
// dropped silently and the program goes on.
class TChargeApplication : public QApplication {
public:
    TChargeApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace charge
