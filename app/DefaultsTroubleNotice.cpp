/*
 * Turns the troubles recorded while reading or writing settings files into one warning alert.
 * start subscribes to UserDefaultsTroubleNotification and also schedules a zero-delay tell, so
 * troubles recorded before it listened are reported too. tell takes the recorded troubles and
 * shows an alert only when there are some. alertFor picks the headline from which files and kinds
 * appear, and adds one paragraph per trouble from paragraphFor. The wording there depends on
 * whether the path is the standard settings file, the locations suite's file, or another file.
 */
#include "app/DefaultsTroubleNotice.h"

#include "core/store/HBConstants.h"
#include "platform/base/NotificationCenter.h"

#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace {

using Kind = hb::DefaultsTrouble::Kind;

bool isSettingsFile(const QString& path)
{
    // An exact string comparison with the standard file's path.
    return path == hb::UserDefaults::standard().filePath();
}

bool isDestinationsFile(const QString& path)
{
    // With no such suite, no path counts as the destinations file.
    const hb::UserDefaults* suite = hb::UserDefaults::suite(locationsSuiteName);
    return suite && path == suite->filePath();
}

// Settings keys that are paths hold the access given to that folder.
bool isGrant(const QString& key)
{
    return key.startsWith(u'/');
}

// "a", "a and b", "a, b and c".
QString listed(QStringList items)
{
    // {} gives an empty string through value(0), and {"a"} gives "a". For {"a", "b", "c"}, "c" is
    // taken off, and the result is "a, b" + " and " + "c".
    if (items.size() < 2)
        return items.value(0);
    const QString last = items.takeLast();
    return items.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString whatWasReset(const QString& path)
{
    if (isSettingsFile(path))
        return QStringLiteral("Harbrill's settings were reset, among them the hot key and the access you gave it to "
                              "your folders, so it starts as on its first launch.");
    if (isDestinationsFile(path))
        return QStringLiteral("Your list of favourite folders was reset.");
    return QStringLiteral("What it held was reset.");
}

QString whileUnreadable(const QString& path)
{
    if (isSettingsFile(path))
        return QStringLiteral("Until it can be read, Harbrill starts as on its first launch, without the access you "
                              "gave it to your folders, and cannot save any setting.");
    if (isDestinationsFile(path))
        return QStringLiteral("Until it can be read, your list of favourite folders is empty and no folder you add "
                              "is kept.");
    return QStringLiteral("Until it can be read, what it holds is not used and nothing is saved there.");
}

QString whileUnwritable(const QString& path)
{
    if (isSettingsFile(path))
        return QStringLiteral("Settings you change now last only until Harbrill quits.");
    if (isDestinationsFile(path))
        return QStringLiteral("Folders you add or remove now are kept only until Harbrill quits.");
    return QStringLiteral("Changes to it last only until Harbrill quits.");
}

QString describedValues(const hb::DefaultsTrouble& trouble)
{
    QStringList values;
    // For the settings file with keys {"/home/x", "theme"}, this gives "the access you gave it to
    // /home/x and the setting \"theme\"". A key is read as a folder grant only in the settings
    // file, and sharedDataKey as the folder list only in the destinations file.
    for (const QString& key : trouble.keys) {
        if (isDestinationsFile(trouble.path) && key == sharedDataKey)
            values << QStringLiteral("your list of favourite folders");
        else if (isSettingsFile(trouble.path) && isGrant(key))
            values << QStringLiteral("the access you gave it to %1").arg(key);
        else
            values << QStringLiteral("the setting \"%1\"").arg(key);
    }
    return listed(values);
}

QString whatToDoWithUnread(const hb::DefaultsTrouble& trouble)
{
    const bool settings = isSettingsFile(trouble.path);
    QStringList advice;
    // For the settings file with keys {"/a"}, only the grant advice is added. With {"/a", "x"},
    // both pieces are added. For any other file there is never grant advice.
    if (settings && std::any_of(trouble.keys.cbegin(), trouble.keys.cend(), isGrant))
        advice << QStringLiteral("Harbrill has no access to those folders until you give it again: click the "
                                 "folder's tile, or add the folder again.");
    // The destinations file with sharedDataKey gets the "shows the folders it could read"
    // sentence; every other case gets the "works as if they were not set" sentence.
    if (!settings || !std::all_of(trouble.keys.cbegin(), trouble.keys.cend(), isGrant))
        advice << (isDestinationsFile(trouble.path) && trouble.keys.contains(sharedDataKey)
                       ? QStringLiteral("Harbrill shows the folders it could read from it.")
                       : QStringLiteral("Harbrill works as if they were not set: set them again if you need "
                                        "them (the first-launch pages may come back for that)."));
    // Every paragraph of this kind ends with this sentence, whatever the keys.
    advice << QStringLiteral("If a newer version of Harbrill wrote them, that version reads them again.");
    return advice.join(u' ');
}

QString paragraphFor(const hb::DefaultsTrouble& trouble)
{
    // Each kind gets its own paragraph. Only valuesUnread changes its text when keptAs is empty:
    // it says the values stay in the file instead of pointing to a kept copy.
    switch (trouble.kind) {
    case Kind::setAside:
        return QStringLiteral("The file %1 was damaged and could not be read. It is kept as %2. %3")
            .arg(trouble.path, trouble.keptAs, whatWasReset(trouble.path));
    case Kind::unreadable:
        return QStringLiteral("Harbrill cannot read the file %1: %2. It is left as it is. %3 Move it out of the way "
                              "or make it readable, then start Harbrill again.")
            .arg(trouble.path, trouble.reason, whileUnreadable(trouble.path));
    case Kind::unwritable:
        return QStringLiteral("Harbrill cannot save the file %1: %2. %3 Make sure the folder %4 can be written and "
                              "its disk has room, then start Harbrill again.")
            .arg(trouble.path, trouble.reason, whileUnwritable(trouble.path), QFileInfo(trouble.path).path());
    case Kind::valuesUnread:
        return QStringLiteral(
                   "The file %1 holds %2, which this version of Harbrill cannot read (damaged, or written by "
                   "a newer version). %3 %4")
            .arg(trouble.path, describedValues(trouble),
                 trouble.keptAs.isEmpty()
                     ? QStringLiteral("They stay in the file as they are written, and are not replaced, as no copy "
                                      "of the file could be kept.")
                     : QStringLiteral("A copy of the file as it was is kept as %1, so nothing of them is lost when "
                                      "they are written anew.")
                           .arg(trouble.keptAs),
                 whatToDoWithUnread(trouble));
    }
    // Reached only for a kind that none of the cases names, which gives an empty paragraph.
    return {};
}

}  // namespace

DefaultsTroubleNotice::~DefaultsTroubleNotice()
{
    // The observer lambda captures this, so it is removed before the object goes.
    hb::NotificationCenter::defaultCenter().removeObserver(this);
}

void DefaultsTroubleNotice::start()
{
    // Removing first means a second start does not leave two observers, which would call tell
    // twice for each notification.
    hb::NotificationCenter::defaultCenter().removeObserver(this);
    hb::NotificationCenter::defaultCenter().addObserver(this, hb::UserDefaultsTroubleNotification, nullptr,
                                                        [this](const hb::Notification&) { tell(); });
    // Also what was recorded before anyone listened, once the window it explains has come up.
    QTimer::singleShot(0, this, [this] { tell(); });
}

// A single unwritable settings trouble gives "Harbrill cannot save its settings". Adding an
// unreadable destinations trouble gives "Harbrill could not read its settings and your folders",
// because any kind other than unwritable switches the verb.
hb::Alert DefaultsTroubleNotice::alertFor(const QList<hb::DefaultsTrouble>& troubles)
{
    bool settings = false;
    bool destinations = false;
    bool unread = false;
    QStringList paragraphs;
    for (const hb::DefaultsTrouble& trouble : troubles) {
        settings = settings || isSettingsFile(trouble.path);
        destinations = destinations || isDestinationsFile(trouble.path);
        unread = unread || trouble.kind != Kind::unwritable;
        paragraphs << paragraphFor(trouble);
    }
    const QString verb = unread ? QStringLiteral("could not read") : QStringLiteral("cannot save");
    hb::Alert alert;
    alert.alertStyle = hb::AlertStyle::warning;
    alert.messageText = QStringLiteral("Harbrill %1 ").arg(verb)
                        + (settings && destinations ? QStringLiteral("its settings and your folders")
                           : settings               ? QStringLiteral("its settings")
                           : destinations           ? QStringLiteral("your list of folders")
                                                    : QStringLiteral("some of its files"));
    // Paragraphs follow the order of the troubles, each separated by a blank line.
    alert.informativeText = paragraphs.join(QStringLiteral("\n\n"));
    return alert;
}

void DefaultsTroubleNotice::tell()
{
    // The troubles are taken as they stand, and an empty list shows nothing. runModal waits until
    // the alert is dismissed.
    const QList<hb::DefaultsTrouble> troubles = hb::UserDefaults::takeTroubles();
    if (!troubles.isEmpty())
        alertFor(troubles).runModal();
}
