#pragma once

#include "platform/base/UserDefaults.h"
#include "platform/interface/Alert.h"

#include <QList>
#include <QObject>

// Tells the person, once and in words, what is wrong with a settings or destinations file: it was damaged
// and set aside, it cannot be read or written, or it holds values this version cannot read. Each says
// where their data is kept and what to do. Without it they would only meet the first-launch pages again,
// an empty grid or a lost grant, and never learn why.
class DefaultsTroubleNotice : public QObject {
    Q_OBJECT
public:
    explicit DefaultsTroubleNotice(QObject* parent = nullptr) : QObject(parent) {}
    ~DefaultsTroubleNotice() override;

    // From now on every trouble is told as soon as the event loop turns; so are those recorded before.
    void start();

    // One alert for the troubles recorded together.
    static hb::Alert alertFor(const QList<hb::DefaultsTrouble>& troubles);

private:
    void tell();
};
