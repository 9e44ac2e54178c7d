#pragma once
#include <QString>
#include <QTemporaryDir>

namespace vmtest {

// The card the identity-card reader simulator serves (IDCARD_SIM_FILE), with a
// photo the reader library hands out as its own file. It starts with no card
// on a present reader; both are restored when it goes.
class CardReaderSim {
public:
    CardReaderSim();
    ~CardReaderSim();
    CardReaderSim(const CardReaderSim &) = delete;
    CardReaderSim &operator=(const CardReaderSim &) = delete;

    void lay(const QString &name, const QString &number, bool withPhoto = true);
    void lift();
    // No reader answers any more (IDCARD_SIM_NOREADER).
    void unplug();

private:
    QTemporaryDir m_dir;
};

} // namespace vmtest
