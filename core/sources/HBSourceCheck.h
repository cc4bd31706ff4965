#pragma once

#include "platform/base/URL.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

// Which URLs of a source pass the filter every source applies: reachable through a stored access
// bookmark, readable, and not a volume. Safe on any thread, so that a large hand-over is checked away
// from the main loop.
struct HBSourceCheck {
    QList<hb::URL> accepted;  // in the given order
    bool rejected = false;    // some URL was left out

    static HBSourceCheck of(const QList<hb::URL>& urls);
};

using HBSourceCheckRef = std::shared_ptr<const HBSourceCheck>;
Q_DECLARE_METATYPE(HBSourceCheckRef)

// The key of a check that a notification of files carries beside them.
inline const QString sourceCheckUserInfoKey = QStringLiteral("SourceCheck");
