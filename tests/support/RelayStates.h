#pragma once
#include "PtyPeer.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <ostream>

namespace vmtest {

// What happens to a station's relay adapter before a candidate comes.
enum class RelayEvent {
    None,       // as it was
    HungUp,     // its line dies, its path stays (the far end closed)
    LinkGone,   // its path goes, the old line still there
    Pulled,     // both: the adapter pulled out
    Folder,     // its path now names a folder
    Back,       // a new device at the same path
};

// One candidate at the reader after `event`: he passes (a frame goes out,
// success spoken) or is refused with nothing spoken and no frame.
struct RelayStep {
    RelayEvent event;
    bool passes;
};

// A relay's life at a station: plugged in or missing at start, then one
// candidate per step.
struct RelayLife {
    const char *name;
    bool pluggedAtStart;
    QList<RelayStep> steps;
};
inline void PrintTo(const RelayLife &c, std::ostream *os) { *os << c.name; }

// The same lives for every station with a relay.
inline QList<RelayLife> relayLives()
{
    using E = RelayEvent;
    return {
        {"Plugged", true, {{E::None, true}, {E::None, true}}},
        {"MissingAtStartThenBack", false, {{E::None, false}, {E::None, false}, {E::Back, true}, {E::None, true}}},
        {"PulledWhileRunningThenBack", true, {{E::None, true}, {E::Pulled, false}, {E::Back, true}}},
        {"LineHungUpThenBack", true, {{E::None, true}, {E::HungUp, false}, {E::Back, true}}},
        {"LinkGoneThenBack", true, {{E::None, true}, {E::LinkGone, false}, {E::Back, true}}},
        {"PathBecomesAFolderThenBack", true, {{E::None, true}, {E::Folder, false}, {E::Back, true}}},
        {"LostTwiceBackTwice", true,
         {{E::None, true}, {E::Pulled, false}, {E::Back, true}, {E::HungUp, false}, {E::Back, true}}},
    };
}

// A name for the link to the relay that no test running beside this one uses:
// the serial port's lock file is named after the link's own name.
inline QString relayLinkName() { return QStringLiteral("ttyRelay%1").arg(QCoreApplication::applicationPid()); }

// Does `event` to the relay; `folder` is a folder the path may be made to name.
inline bool apply(PluggedPty &relay, RelayEvent event, const QString &folder)
{
    switch (event) {
    case RelayEvent::None: return true;
    case RelayEvent::HungUp: relay.unplug(true, false); return true;
    case RelayEvent::LinkGone: relay.unplug(false, true); return true;
    case RelayEvent::Pulled: relay.unplug(); return true;
    case RelayEvent::Folder: relay.unplug(); return relay.pointAt(folder);
    case RelayEvent::Back: return relay.plug();
    }
    return false;
}

} // namespace vmtest
