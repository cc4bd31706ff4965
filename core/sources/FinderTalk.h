#pragma once

#include "platform/base/URL.h"

#include <QList>

#include <optional>

#include <QString>

// Told the file manager's selection, on the main thread: the file URLs, or none when the script failed;
// and what the person should be told about it (why it failed, or what was left out), empty when nothing.
class FinderTalk {
public:
    virtual ~FinderTalk() = default;
    virtual void finderURLs(const std::optional<QList<hb::URL>>& urls, const QString& remark) = 0;
};
