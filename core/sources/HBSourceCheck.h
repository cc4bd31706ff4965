#pragma once

#include "platform/base/URL.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>

// Which URLs of a source pass the filter every source applies: reachable through a stored access
// bookmark, readable, not a volume, and not inside a trash (a shift would take it out and leave its
// record behind). Safe on any thread, so that a large hand-over is checked away
// from the main loop.
struct HBSourceCheck {
    QList<hb::URL> accepted;  // in the given order
    bool rejected = false;    // some URL was left out as unreachable or unreadable
    QStringList trashed;      // the names of those left out as inside a trash

    static HBSourceCheck of(const QList<hb::URL>& urls);
};

using HBSourceCheckRef = std::shared_ptr<const HBSourceCheck>;
Q_DECLARE_METATYPE(HBSourceCheckRef)

// The key of a check that a notification of files carries beside them.
inline const QString sourceCheckUserInfoKey = QStringLiteral("SourceCheck");
