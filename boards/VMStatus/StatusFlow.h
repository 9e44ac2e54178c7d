#pragma once
#include "StatusConfig.h"

#include <QDateTime>
#include <QFont>
#include <QImage>

#include <array>
#include <optional>

namespace status {

using SubjectCounts = std::array<int, 4>;   // subjects 1, 2, 3, 4

// The site name and the server's clock, read together.
struct SiteRead {
    QDateTime serverTime;
    QString groundLabel;   // LabelGround: the site name and "排号情况"
};

// Where the table goes on the board; all divisions truncate.
struct StatusGeometry {
    int h = 0;
    int f = 0;
    int bitmapHeight = 0;
    int drawY = 0;
    int labelBottomTop = 0;
    int pageRows = 0;   // the four subjects, or fewer a page where four would not all be seen
};
StatusGeometry statusGeometry(const StatusConfig &cfg);
// The bottom line's font, which decides how low it may stand.
QFont bottomLineFont(const StatusConfig &cfg);

// DrawStatusTable: the header row and one row per subject, from subject
// `first` + 1 on as many as a page holds.
QImage drawStatusTable(const StatusConfig &cfg, const SubjectCounts &counts, int first = 0);

// The status board's reads, every one on the data module's connection after
// closing and reopening it.
class StatusFlow {
public:
    StatusFlow(const StatusConfig &cfg, vm::DbConnection &dm);

    struct Start {
        std::optional<SiteRead> site;   // empty: no clock yet
        QString bottom;                 // LabelBottom
    };
    Start FormShow();

    struct Refresh {
        std::optional<SiteRead> site;          // read because the clock was not running
        std::optional<SubjectCounts> counts;   // empty: the table keeps what it shows
        QImage image;
        int firstSubject = 0;   // the page shows subjects firstSubject + 1 …
        int subjects = 0;       // … this many of them
        QString bottom;
    };
    Refresh TimerPaintTimer(bool clockValid);

private:
    SiteRead readSite();

    const StatusConfig &m_cfg;
    vm::DbConnection &m_dm;
    int m_firstSubject = 0;   // of the next page, 0-based
};

} // namespace status
