/*
 * Checks HBDataManager, which keeps the ordered list of drop locations: a pseudo "Add Folder"
 * entry always comes first, and added folders come after it, newest first. Every change is written
 * to the locations suite under sharedDataKey, and stored() reads that raw value back for
 * comparison. A later run is imitated by resetting the UserDefaults shared instances, so the suite
 * is read from disk again, or by resetting the AccessRegistry, so only stored bookmarks give
 * access. Tests on loop and exFAT volumes are skipped when their mounts cannot be set up.
 */
#include "CopyFixtures.h"
#include "RecordingUIDelegate.h"
#include "TestEnvironment.h"

#include "core/store/HBConstants.h"
#include "core/store/HBDataManager.h"
#include "core/store/HBURL.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/files/AccessRegistry.h"
#include "platform/files/Volumes.h"
#include "tests/platform/files/ExfatVolume.h"
#include "tests/platform/files/LoopVolume.h"

#include <QDir>
#include <QJsonDocument>
#include <QFile>
#include <QSignalSpy>

using namespace HBLocationEntryKey;

namespace {

class DataManagerTest : public HarbrillTest {
protected:
    void SetUp() override
    {
        // Every alert is logged as its message and informative text; the answer 0 is returned for
        // each.
        ui.answerAlert = [this](const HBAlertRequest& alert) {
            alerts << QStringList{alert.messageText, alert.informativeText};
            return 0;
        };
    }

    // A folder the user has just chosen (standing access, as after an open panel).
    hb::URL grantedFolder(const QString& relativePath)
    {
        const QString path = env.makeFolder(relativePath);
        env.grant(path);
        return hb::URL::fileURLWithPath(path, true);
    }

    static QStringList column(const HBLocationList& list, const QString& key)
    {
        QStringList values;
        for (const HBLocationEntry& entry : list)
            values << entry.value(key);
        return values;
    }

    static QVariant stored() { return hb::UserDefaults::suite(locationsSuiteName)->object(sharedDataKey); }

    // Alerts are shown from the main queue: let it run.
    void settle()
    {
        // Alerts are only logged once the event loop has run, so tests settle before they read
        // alerts.
        waitUntil([] { return false; }, 50);
    }

    QList<QStringList> alerts;
    RecordingUIDelegate ui;
};

TEST_F(DataManagerTest, FirstStartHoldsExactlyThePseudoEntryAndStoresIt)
{
    HBDataManager manager;
    EXPECT_EQ(manager.numberOfLocations(), 0);
    // A second fillDefaultData adds nothing: the list still holds the single pseudo entry, and
    // that entry is stored.
    manager.fillDefaultData();
    manager.fillDefaultData();
    const HBLocationList expected{HBLocationEntries::pseudoEntry(true)};
    EXPECT_EQ(manager.dropLocations(), expected);
    EXPECT_EQ(expected.first(),
              (HBLocationEntry{
                  {name, "Add Folder"}, {path, ""}, {rule, "None"}, {icon, "addfolder"}, {permissionStatus, "true"}}));
    EXPECT_EQ(stored(), HBLocationEntries::toVariantList(expected));
}

TEST_F(DataManagerTest, NewestFolderComesFirstAndTheListSurvivesARestart)
{
    const hb::URL a = grantedFolder("A");
    const hb::URL b = grantedFolder("B");
    {
        HBDataManager manager;
        manager.fillDefaultData();
        // The spy counts one dropLocationsChanged per addLocation.
        QSignalSpy changes(&manager, &HBDataManager::dropLocationsChanged);
        manager.addLocation(a);
        manager.addLocation(b);
        EXPECT_EQ(changes.count(), 2);
        EXPECT_EQ(column(manager.dropLocations(), path), (QStringList{"", b.path(), a.path()}));
        EXPECT_EQ(column(manager.dropLocations(), name), (QStringList{"Add Folder", "B", "A"}));
        EXPECT_EQ(column(manager.dropLocations(), permissionStatus), (QStringList{"true", "true", "true"}));
    }
    // The first manager has already gone at the end of the block; after the reset, the restarted
    // one builds the same order from what was stored.
    hb::UserDefaults::resetSharedInstances();
    HBDataManager restarted;
    EXPECT_EQ(column(restarted.dropLocations(), path), (QStringList{"", b.path(), a.path()}));
}

TEST_F(DataManagerTest, DuplicatesAreFoundByFileIdentityAndRefusedWithAnAlert)
{
    const hb::URL a = grantedFolder("real/A");
    const hb::URL other = grantedFolder("Other");
    // The same folder through a linked parent.
    ASSERT_TRUE(QFile::link(env.root() + "/real", env.root() + "/linked"));
    const hb::URL link = hb::URL::fileURLWithPath(env.root() + "/linked/A");
    HBDataManager manager;
    manager.setUIDelegate(&ui);
    EXPECT_FALSE(manager.doesLocationExist(a)) << "an empty list holds nothing";
    manager.fillDefaultData();
    manager.addLocation(a);
    const HBLocationList before = manager.dropLocations();

    EXPECT_TRUE(manager.doesLocationExist(a));
    EXPECT_TRUE(manager.doesLocationExist(link));
    EXPECT_FALSE(manager.doesLocationExist(other));
    EXPECT_FALSE(manager.doesLocationExist(hb::URL::fileURLWithPath(env.root() + "/missing")));

    // Neither call adds an entry (the list is compared with before at the end). With the last
    // argument true there is no alert; with false, the duplicate is refused with one alert.
    manager.addToLocationWithURLAndImage(link, std::nullopt, true);
    settle();
    EXPECT_TRUE(alerts.isEmpty());
    manager.addToLocationWithURLAndImage(a, std::nullopt, false);
    settle();
    EXPECT_EQ(manager.dropLocations(), before);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first(), (QStringList{"\"A \" already present in Harbrill",
                                           "The folder you have selected to add is already present in Harbrill"}));

    // Still found in a later run, when only the stored bookmark gives access to the folder.
    hb::AccessRegistry::resetForTesting();
    HBDataManager restarted;
    EXPECT_TRUE(restarted.doesLocationExist(a));
}

TEST_F(DataManagerTest, IconsFollowTheKindOfFolder)
{
    struct Case {
        QString relativePath;
        std::optional<QString> imageName;
        QString icon;
    };
    // Desktop, Documents and Movies get their own icon only directly under home/; the same name
    // elsewhere, or deeper down, gets "folder". An image name passed in wins. Each new entry lands
    // at index 1, just after the pseudo entry.
    const Case cases[] = {
        {"home/Desktop", std::nullopt, "Desktop"},       {"home/Documents", std::nullopt, "Documents"},
        {"home/Movies", std::nullopt, "Movies"},         {"elsewhere/Desktop", std::nullopt, "folder"},
        {"home/Projects/Music", std::nullopt, "folder"}, {"home/Projects", std::nullopt, "folder"},
        {"stick", QStringLiteral("drive"), "drive"},
    };
    HBDataManager manager;
    manager.fillDefaultData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relativePath.toStdString());
        manager.addLocation(grantedFolder(c.relativePath), c.imageName);
        EXPECT_EQ(manager.dropLocations().value(1).value(icon), c.icon);
    }
}

TEST_F(DataManagerTest, FolderWithoutAccessIsRefusedWithAnAlert)
{
    const QString locked = env.makeFolder("locked");
    HBDataManager manager;
    manager.setUIDelegate(&ui);
    manager.fillDefaultData();
    // The folder exists but was never granted, so it is refused with a write-access alert and the
    // list keeps only the pseudo entry.
    manager.addLocation(hb::URL::fileURLWithPath(locked, true));
    settle();
    EXPECT_EQ(manager.numberOfLocations(), 1);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().first(), "Folder \"locked\" does not have write access");

    alerts.clear();
    const hb::URL writeOnly = grantedFolder("writeonly");
    // Granted but without the owner's read bit, so the read-access alert is shown. The read bit is
    // given back afterwards so the folder can still be read and removed.
    QFile::setPermissions(writeOnly.path(), QFile::WriteOwner | QFile::ExeOwner);
    {
        const WithoutFilePermissionOverride asAnyUser;  // root would read it all the same
        manager.addLocation(writeOnly);
        settle();
    }
    QFile::setPermissions(writeOnly.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(manager.numberOfLocations(), 1);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first(), (QStringList{"Folder writeonly does not have read access",
                                           " Folder added has no permission to read. Go to the file manager -> "
                                           "Properties -> Permissions and change the permission "}));
}

TEST_F(DataManagerTest, VolumeWithoutAccessBecomesAnAddEntryUntilTheNextUpdate)
{
    const QList<hb::VolumeInfo> volumes = hb::Volumes::mountedVolumes();
    ASSERT_FALSE(volumes.isEmpty());
    const hb::URL volume = volumes.last().root;
    // An entry for a mounted volume's root that has no access is given an "Add " name, the
    // AltGenericIcon icon and a permissionStatus of "false", and its path is kept; the next
    // updateData drops it and stores the list without it.
    HBLocationEntry entry = HBLocationEntries::folderEntry(volume.path());
    entry[icon] = "drive";
    const QString volumeName = entry.value(name);

    HBDataManager manager;
    manager.fillDefaultData();
    manager.addLocations({entry});
    ASSERT_EQ(manager.numberOfLocations(), 2);
    const HBLocationEntry added = manager.dropLocations().at(1);
    EXPECT_EQ(added.value(name), "Add " + volumeName);
    EXPECT_EQ(added.value(icon), "AltGenericIcon");
    EXPECT_EQ(added.value(permissionStatus), "false");
    EXPECT_EQ(added.value(path), volume.path());

    manager.updateData();
    EXPECT_EQ(manager.dropLocations(), HBLocationList{HBLocationEntries::pseudoEntry(true)});
    EXPECT_EQ(stored(), HBLocationEntries::toVariantList(manager.dropLocations()));
}

TEST_F(DataManagerTest, AnAddEntryShowsTheNoAccessImageOfItsFolderElseTheGenericOne)
{
    // markEntryNeedsPermission adds "Add " to the name and picks "Alt" plus the folder's name for
    // Desktop, Documents, Music, Pictures and Movies; any other name, a drive-like one included,
    // gets AltGenericIcon.
    const std::pair<const char*, const char*> cases[] = {
        {"Desktop", "AltDesktop"},     {"Documents", "AltDocuments"}, {"Music", "AltMusic"},
        {"Pictures", "AltPictures"},   {"Movies", "AltMovies"},       {"Reports", "AltGenericIcon"},
        {"HBSTICK", "AltGenericIcon"},
    };
    for (const auto& [folder, image] : cases) {
        HBLocationEntry entry = HBLocationEntries::folderEntry(QStringLiteral("/home/ann/") + folder);
        HBDataManager::markEntryNeedsPermission(entry);
        EXPECT_EQ(entry.value(name), QStringLiteral("Add ") + folder);
        EXPECT_EQ(entry.value(icon), image) << folder;
    }
}

TEST_F(DataManagerTest, UpdateFollowsRenamedFoldersAndDropsGoneOnes)
{
    // The renamed folder is found at its new path through its bookmark, takes its new name and
    // keeps the Documents icon it was given; the deleted folder is dropped, and the order of the
    // rest is kept.
    const hb::URL renamed = grantedFolder("Reports");
    const hb::URL gone = grantedFolder("Gone");
    const hb::URL kept = grantedFolder("Kept");
    HBDataManager manager;
    manager.fillDefaultData();
    manager.addLocation(kept);
    manager.addLocation(gone);
    manager.addLocation(renamed, QStringLiteral("Documents"));

    ASSERT_TRUE(QDir().rename(renamed.path(), env.root() + "/Reports 2024"));
    ASSERT_TRUE(QDir(gone.path()).removeRecursively());
    hb::AccessRegistry::resetForTesting();  // a new run: only the bookmarks give access
    manager.updateData();

    EXPECT_EQ(column(manager.dropLocations(), path), (QStringList{"", env.root() + "/Reports 2024", kept.path()}));
    EXPECT_EQ(column(manager.dropLocations(), name), (QStringList{"Add Folder", "Reports 2024", "Kept"}));
    EXPECT_EQ(column(manager.dropLocations(), icon), (QStringList{"addfolder", "Documents", "folder"}));
    EXPECT_EQ(stored(), HBLocationEntries::toVariantList(manager.dropLocations()));
}

TEST_F(DataManagerTest, MoveItemKeepsTheOthersInOrderAndThePseudoEntryFirst)
{
    struct Case {
        qsizetype from;
        qsizetype to;
        QString order;
    };
    // The list is p, A, B, D at indexes 0 to 3. {3, 1} moves D to index 1, giving pDAB; {1, 3}
    // moves A to the end, giving pBDA; {1, 2} and {2, 1} both swap A and B. A move from or to
    // index 0, to or from an index out of range (4 or -1), or to the same index leaves pABD.
    const Case cases[] = {
        {3, 1, "pDAB"}, {1, 3, "pBDA"}, {1, 2, "pBAD"}, {2, 1, "pBAD"},  {3, 2, "pADB"}, {0, 2, "pABD"},
        {2, 0, "pABD"}, {1, 4, "pABD"}, {4, 1, "pABD"}, {-1, 1, "pABD"}, {2, 2, "pABD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        HBDataManager manager;
        HBLocationList list{HBLocationEntries::pseudoEntry(true)};
        for (const char* folder : {"/A", "/B", "/D"})
            list << HBLocationEntries::folderEntry(folder);
        manager.setDropLocations(list);
        manager.moveItem(c.from, c.to);
        QString order;
        for (const HBLocationEntry& entry : manager.dropLocations())
            order += HBLocationEntries::isPseudoEntry(entry) ? QString("p") : entry.value(name);
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(DataManagerTest, FirstItemSwitchesOnlyWhenItChanges)
{
    HBDataManager manager;
    manager.fillDefaultData();
    QSignalSpy changes(&manager, &HBDataManager::dropLocationsChanged);
    // Two calls with the same value send only one change, and switching back sends one more, for
    // two in all.
    manager.setFirstItem(false);
    manager.setFirstItem(false);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(manager.dropLocations().first(), HBLocationEntries::pseudoEntry(false));
    manager.setFirstItem(true);
    EXPECT_EQ(manager.dropLocations().first(), HBLocationEntries::pseudoEntry(true));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(DataManagerTest, GrantedPermissionMakesTheEntryUsable)
{
    const QString folder = env.makeFolder("Shared");
    HBDataManager manager;
    manager.fillDefaultData();
    manager.addLocations({HBLocationEntries::folderEntry(folder)});
    ASSERT_EQ(manager.dropLocations().at(1).value(name), "Add Shared");

    // Posts the notification with no sender; the manager looks only at the URL in userInfo.
    auto post = [](const QVariantMap& userInfo) {
        hb::NotificationCenter::defaultCenter().post(permissionGrantedNotification, nullptr, userInfo);
    };
    // No URL, another folder's URL, or this folder's URL while it still has no access each leave
    // the entry marked "false".
    post({});
    post({{urlUserInfoKey, QVariant::fromValue(hb::URL::fileURLWithPath(env.root() + "/Other"))}});
    post({{urlUserInfoKey, QVariant::fromValue(hb::URL::fileURLWithPath(folder))}});  // still no access
    EXPECT_EQ(manager.dropLocations().at(1).value(permissionStatus), "false");

    env.grant(folder);
    post({{urlUserInfoKey, QVariant::fromValue(hb::URL::fileURLWithPath(folder))}});
    // Once access is granted, the entry becomes a normal folder entry: "Add " is dropped from its
    // name and its icon is "folder".
    EXPECT_EQ(manager.dropLocations().at(1),
              (HBLocationEntry{
                  {name, "Shared"}, {path, folder}, {rule, "None"}, {icon, "folder"}, {permissionStatus, "true"}}));
}

TEST_F(DataManagerTest, RemovalKeepsThePseudoEntryAndCleanAllOnlyForgetsTheStoredList)
{
    HBDataManager manager;
    manager.fillDefaultData();
    manager.addLocation(grantedFolder("A"));
    manager.addLocation(grantedFolder("B"));
    // The list is pseudo, B, A. Index 0, the pseudo entry, is not removed, and index 3 is out of
    // range; only index 1, which is B, goes.
    manager.removeFromLocation(0);
    manager.removeFromLocation(3);
    manager.removeFromLocation(1);
    EXPECT_EQ(column(manager.dropLocations(), name), (QStringList{"Add Folder", "A"}));
    EXPECT_EQ(stored(), HBLocationEntries::toVariantList(manager.dropLocations()));

    // Only the stored value is removed; the two entries in memory stay.
    manager.dangerousCleanAll();
    EXPECT_FALSE(stored().isValid());
    EXPECT_EQ(manager.numberOfLocations(), 2);
}

TEST_F(DataManagerTest, DamagedStoredListLosesOnlyWhatCannotBeRead)
{
    const QVariantMap good{{name, "A"}, {path, "/A"}, {rule, "None"}, {icon, "folder"}, {permissionStatus, "true"}};
    struct Case {
        const char* name;
        QVariant stored;
        QStringList paths;
    };
    // A value that is not a map, a name that is not a string, and a relative path are each left
    // out, and a pseudo entry ends up first whatever its stored place. A stored value that is not
    // a list gives an empty list and is copied to sharedDataKey + ".unreadable"; in the other
    // cases that key stays unset.
    const Case cases[] = {
        {"bad entries are left out, the pseudo entry is put first",
         QVariantList{42, good, QVariantMap{{name, 7}, {path, "/B"}}, QVariantMap{{name, "C"}, {path, "relative/C"}},
                      HBLocationEntries::toVariantList({HBLocationEntries::pseudoEntry(false)}).first()},
         {"", "/A"}},
        {"a list without the pseudo entry gets one", QVariantList{good}, {"", "/A"}},
        {"not a list", QVariant(QStringLiteral("garbage")), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hb::UserDefaults* suite = hb::UserDefaults::suite(locationsSuiteName);
        // Cleared first, so a copy made by an earlier case cannot make this case pass.
        suite->removeObject(sharedDataKey + ".unreadable");
        suite->setObject(sharedDataKey, c.stored);
        HBDataManager manager;
        EXPECT_EQ(column(manager.dropLocations(), path), c.paths);
        EXPECT_EQ(suite->object(sharedDataKey + ".unreadable"), c.paths.isEmpty() ? c.stored : QVariant());
    }
}

// Entries this version cannot read (a newer version's, a damaged one) are not shown, and every write
// of the list gives them back in their places.
TEST_F(DataManagerTest, EntriesThatCannotBeReadAreWrittenBackInTheirPlaces)
{
    const QVariantMap a{{name, "A"}, {path, "/A"}, {rule, "None"}, {icon, "folder"}, {permissionStatus, "true"}};
    // B has a key this version does not know, so, like 42, it cannot be read and is not shown.
    const QVariantMap newer{{name, "B"}, {path, "/B"}, {"Colour", QVariantList{1, 2, 3}}};
    const QVariant pseudo = HBLocationEntries::toVariantList({HBLocationEntries::pseudoEntry(true)}).first();
    hb::UserDefaults::suite(locationsSuiteName)->setObject(sharedDataKey, QVariantList{pseudo, newer, a, 42});
    HBDataManager manager;
    EXPECT_EQ(column(manager.dropLocations(), path), (QStringList{"", "/A"}));

    // Stored was pseudo, newer, a, 42; after adding /C it is pseudo, newer, C, a, 42. The
    // unreadable entries are written back around the readable ones, not dropped.
    manager.addLocations({HBLocationEntries::folderEntry("/C")});
    const QVariantList expected{pseudo, newer, HBLocationEntries::toVariantList(manager.dropLocations()).at(1), a, 42};
    // On failure, both lists are printed as JSON to show where they differ.
    EXPECT_EQ(stored(), expected) << QJsonDocument::fromVariant(stored()).toJson().toStdString()
                                  << QJsonDocument::fromVariant(expected).toJson().toStdString();
}

// A destination on a drive, and the drive's own tile: unmounted, the drive's tiles go and their entries stay
// stored in their places; mounted again, they come back where they were. A folder that went from the
// drive meanwhile goes for good once the drive is back.
TEST_F(DataManagerTest, DestinationsOnAnUnmountedDriveComeBackWithIt)
{
    const QString mountPoint = env.root() + "/media/STICK";
    LoopVolume stick(mountPoint);
    // Without a mounted loop volume the test is skipped.
    if (!stick.isMounted())
        HB_SKIP_WITHOUT_ROOT_SETUP(stick.reason().toStdString());
    QDir().mkpath(mountPoint + "/OnStick");
    QDir().mkpath(mountPoint + "/Gone");
    env.grant(mountPoint);
    const hb::URL before = grantedFolder("Before");
    const hb::URL after = grantedFolder("After");
    HBDataManager manager;
    manager.fillDefaultData();
    manager.addLocation(after);
    manager.addLocation(hb::URL::fileURLWithPath(mountPoint + "/Gone", true));
    manager.addLocation(hb::URL::fileURLWithPath(mountPoint, true), QStringLiteral("drive"));
    manager.addLocation(hb::URL::fileURLWithPath(mountPoint + "/OnStick", true));
    manager.addLocation(before);
    // The shown list is newest first: before, OnStick, the drive, Gone, then after.
    ASSERT_EQ(column(manager.dropLocations(), path), (QStringList{"", before.path(), mountPoint + "/OnStick",
                                                                  mountPoint, mountPoint + "/Gone", after.path()}));
    // Gone is removed while the drive is mounted, so storedWhileMounted still holds its entry.
    ASSERT_TRUE(QDir(mountPoint + "/Gone").removeRecursively());
    const QVariant storedWhileMounted = stored();

    stick.unmount();
    hb::AccessRegistry::resetForTesting();  // a new run: only the bookmarks give access
    // Two passes show that an update with the drive gone rewrites nothing: its entries, Gone
    // included, stay stored in their places.
    for (int pass = 0; pass < 2; ++pass) {
        manager.updateData();
        EXPECT_EQ(column(manager.dropLocations(), path), (QStringList{"", before.path(), after.path()})) << pass;
        EXPECT_EQ(stored(), storedWhileMounted) << "the drive's entries stay stored, in their places";
    }

    // Once the drive is back, the folders on it come back where they were, Gone is dropped for
    // good, and the stored list matches the shown one again.
    ASSERT_TRUE(stick.mount());
    manager.updateData();
    EXPECT_EQ(column(manager.dropLocations(), path),
              (QStringList{"", before.path(), mountPoint + "/OnStick", mountPoint, after.path()}));
    EXPECT_EQ(stored(), HBLocationEntries::toVariantList(manager.dropLocations()));
}

// exFAT gives a folder another inode number at each mount (here the one its neighbour had). The drive and
// its folder come back with it, still writable, and cover a folder added on it; mounted so that its UUID
// cannot be read, it can be told from no other stick, and its tiles stay, or come back, as they were.
TEST_F(DataManagerTest, DestinationsOnAnExfatDriveSurviveRemounts)
{
    const QString mountPoint = env.root() + "/media/HBSTICK";
    ExfatVolume stick(mountPoint);
    if (!stick.isMounted())
        HB_SKIP_WITHOUT_ROOT_SETUP(stick.reason().toStdString());
    // Dest, Alpha and Beta are made on the stick; only Dest is added as a location.
    for (const char* name : {"Dest", "Alpha", "Beta"})
        ASSERT_TRUE(QDir().mkpath(mountPoint + "/" + name));
    const hb::URL dest = hb::URL::fileURLWithPath(mountPoint + "/Dest", true);
    env.grant(mountPoint);
    HBDataManager manager;
    manager.setUIDelegate(&ui);
    manager.fillDefaultData();
    manager.addLocation(hb::URL::fileURLWithPath(mountPoint, true), QStringLiteral("drive"));
    manager.addLocation(dest);
    ASSERT_EQ(column(manager.dropLocations(), path), (QStringList{"", dest.path(), mountPoint}));
    const QVariant storedWhileMounted = stored();

    stick.unmount();
    hb::AccessRegistry::resetForTesting();  // a new run: only the bookmarks give access
    manager.updateData();
    EXPECT_EQ(column(manager.dropLocations(), path), QStringList{""});
    EXPECT_EQ(stored(), storedWhileMounted);

    ASSERT_TRUE(stick.mount());
    // The results are not used; these lines only look up the two folders after the remount.
    QDir(mountPoint + "/Alpha").exists();
    QDir(mountPoint + "/Beta").exists();
    manager.updateData();
    EXPECT_EQ(column(manager.dropLocations(), path), (QStringList{"", dest.path(), mountPoint}));
    // The destination comes back writable and a folder newly made on the drive is added with no
    // alert, so it goes in at the front.
    EXPECT_TRUE(HBURL::shared().isWritable(dest));
    ASSERT_TRUE(QDir().mkpath(mountPoint + "/New"));
    EXPECT_EQ(manager.addLocation(hb::URL::fileURLWithPath(mountPoint + "/New", true)),
              HBDataManager::AddOutcome::added);
    settle();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.value(0).join(" ").toStdString();
    const QStringList tiles{"", mountPoint + "/New", dest.path(), mountPoint};
    EXPECT_EQ(column(manager.dropLocations(), path), tiles);

    const QVariant storedWithNew = stored();
    // Each pass mounts with ExfatVolume::Source::vanishedNode; the second pass first runs an
    // update while the drive is gone. Either way the tiles and the stored list come back
    // unchanged.
    for (const bool setAsideFirst : {false, true}) {
        SCOPED_TRACE(setAsideFirst ? "mounted again after an update without it" : "mounted again");
        stick.unmount();
        if (setAsideFirst) {
            manager.updateData();
            EXPECT_EQ(column(manager.dropLocations(), path), QStringList{""});
        }
        ASSERT_TRUE(stick.mount(ExfatVolume::Source::vanishedNode));
        manager.updateData();
        EXPECT_EQ(column(manager.dropLocations(), path), tiles);
        EXPECT_EQ(stored(), storedWithNew);
    }
}

TEST_F(DataManagerTest, UnparsableSuiteFileIsKeptAsideAndTheListStartsFresh)
{
    // The path is read before the reset, then bytes that are not JSON are written over the suite
    // file.
    const QString suiteFile = hb::UserDefaults::suite(locationsSuiteName)->filePath();
    hb::UserDefaults::resetSharedInstances();
    QDir().mkpath(QFileInfo(suiteFile).path());
    QFile file(suiteFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();

    HBDataManager manager;
    manager.fillDefaultData();
    EXPECT_EQ(manager.dropLocations(), HBLocationList{HBLocationEntries::pseudoEntry(true)});
    bool keptAside = false;
    // Some other file in the same folder must hold the bad bytes exactly; the suite file itself
    // does not count.
    for (const QFileInfo& info : QDir(QFileInfo(suiteFile).path()).entryInfoList(QDir::Files)) {
        QFile candidate(info.filePath());
        keptAside = keptAside
                    || (info.filePath() != suiteFile && candidate.open(QIODevice::ReadOnly)
                        && candidate.readAll() == "{ not json");
    }
    EXPECT_TRUE(keptAside);
}

// A list a newer version wrote under a type this one does not know: its folders are shown, and before the
// list is written again a copy of the file as it was is kept, and recorded to be told with where it is.
TEST_F(DataManagerTest, AListOfAnUnknownTypeShowsItsFoldersAndIsKeptBeforeItIsWrittenOver)
{
    const hb::URL a = grantedFolder("A");
    const hb::URL b = grantedFolder("B");
    hb::UserDefaults* suite = hb::UserDefaults::suite(locationsSuiteName);
    {
        HBDataManager manager;
        manager.fillDefaultData();
        manager.addLocation(a);
        manager.addLocation(b);
    }
    QFile file(suite->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    // Exactly one "type" marker is required, so the replace changes just the list's type and
    // nothing else.
    ASSERT_EQ(written.count("\"type\": \"array\""), 1);
    QByteArray newer = written;
    newer.replace("\"type\": \"array\"", "\"type\": \"orderedArray\"");
    env.writeFile("config/harbrill/" + locationsSuiteName + ".json", newer);
    // The changed bytes are written to the config file, and the reset makes the next manager read
    // them from disk.
    hb::UserDefaults::resetSharedInstances();

    HBDataManager manager;
    manager.fillDefaultData();
    // updateData writes the list, and that write leads to the kept copy and the trouble record
    // checked below.
    manager.updateData();
    EXPECT_EQ(column(manager.dropLocations(), path), (QStringList{"", b.path(), a.path()}));
    // takeTroubles gives one valuesUnread trouble naming the suite file and the one key, with
    // keptAs pointing to a copy that holds the changed bytes exactly.
    const QList<hb::DefaultsTrouble> troubles = hb::UserDefaults::takeTroubles();
    ASSERT_EQ(troubles.size(), 1);
    EXPECT_EQ(troubles[0].kind, hb::DefaultsTrouble::Kind::valuesUnread);
    EXPECT_EQ(troubles[0].path, suite->filePath());
    EXPECT_EQ(troubles[0].keys, QStringList{sharedDataKey});
    QFile copy(troubles[0].keptAs);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << troubles[0].keptAs.toStdString();
    EXPECT_EQ(copy.readAll(), newer);

    // Written over once kept: the next start reads the list as it is now, with nothing more to tell.
    hb::UserDefaults::resetSharedInstances();
    HBDataManager next;
    EXPECT_EQ(column(next.dropLocations(), path), (QStringList{"", b.path(), a.path()}));
    // This second call returns nothing: the file now holds a type that can be read.
    EXPECT_TRUE(hb::UserDefaults::takeTroubles().isEmpty());
}

}  // namespace
