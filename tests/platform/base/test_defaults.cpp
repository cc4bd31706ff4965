/*
 * Tests the persistent key-value store end to end. Values are set, flushed with synchronize, and
 * the shared instances are dropped with resetSharedInstances so that the next access reads the
 * JSON file again; reread values are then compared by value and by type. Some tests start this
 * same test binary again with an environment variable naming one DISABLED_ helper test, so a
 * second process reads or writes the same file. Others write raw documents with env.writeFile to
 * check how broken or unknown content is set aside in corrupt-* or unread-* copies, kept byte for
 * byte, or reported through takeTroubles.
 */
#include "TestEnvironment.h"

#include "platform/base/UserDefaults.h"
#include "platform/base/UserDefaultsController.h"
#include "platform/base/UserDefaultsTypedJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <thread>

using hb::UserDefaults;

namespace {

// Another process of this test binary running one of the DISABLED_ helper tests below.
std::unique_ptr<QProcess> startHelper(const QString& mode)
{
    // The caller owns the returned process, which has been started but not waited for.
    auto process = std::make_unique<QProcess>();
    auto environment = QProcessEnvironment::systemEnvironment();
    // The mode travels in the environment as well as in the filter, so the helper fixture's SetUp
    // can tell that it was launched on purpose.
    environment.insert("HB_DEFAULTS_HELPER", mode);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The filter names exactly one DISABLED_ test, and the flag lets gtest run it; stderr is
    // forwarded so the child's failures show in this run's output.
    process->start(QCoreApplication::applicationFilePath(),
                   {"--gtest_also_run_disabled_tests", "--gtest_filter=DefaultsHelper.DISABLED_" + mode});
    return process;
}

bool runHelper(const QString& mode)
{
    const auto process = startHelper(mode);
    // A timeout after 30 s, a crash or a nonzero exit code all give false.
    return process->waitForFinished(30000) && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

QStringList corruptCopies(const QString& configFile)
{
    const QFileInfo info(configFile);
    // Lists the siblings named "<config file name>.corrupt-<anything>", sorted by name, so tests
    // can count the copies and take the last one as the copy of the latest document.
    return QDir(info.path()).entryList({info.fileName() + ".corrupt-*"}, QDir::Files, QDir::Name);
}

}  // namespace

// The inherited fixture supplies env (root and writeFile) and waitUntil, which the tests below
// use.
class Defaults : public HarbrillTest {};

// Each case is stored in both the standard store and a named suite, so both file locations go
// through the same round trip.
TEST_F(Defaults, ValuesKeepTheirTypeAcrossProcesses)
{
    const QVariantMap nested{{"list", QVariantList{true, qlonglong(3), "x", QVariantMap{{"k", 1.5}}}},
                             {"empty", QVariantMap{}}};
    const struct {
        const char* key;
        QVariant value;
    } cases[] = {
        {"bool", true},
        {"int", qlonglong(42)},
        {"bigInt", std::numeric_limits<qlonglong>::max()},
        {"smallInt", std::numeric_limits<qlonglong>::min()},
        {"double", 0.1},
        {"wholeDouble", 2.0},
        {"infinity", -std::numeric_limits<double>::infinity()},
        {"string", QString("Grüße \u201Cquoted\u201D")},
        {"numericString", QString("12")},
        {"date", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::UTC)},
        {"data", QByteArray("\0\xff\x80 binary", 11)},
        {"emptyData", QByteArray("")},
        {"array", QVariantList{qlonglong(1), QString("1"), QByteArray("1"), false}},
        {"dict", nested},
    };
    UserDefaults* suite = UserDefaults::suite("R4KX7PZ2QD.com.mirelda.Harbrill.Locations");
    ASSERT_NE(suite, nullptr);
    for (const auto& c : cases) {
        UserDefaults::standard().setObject(c.key, c.value);
        suite->setObject(c.key, c.value);
    }
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    ASSERT_TRUE(suite->synchronize());
    EXPECT_EQ(UserDefaults::standard().filePath(), env.root() + "/config/harbrill/com.mirelda.Harbrill.json");
    EXPECT_EQ(suite->filePath(), env.root() + "/config/harbrill/R4KX7PZ2QD.com.mirelda.Harbrill.Locations.json");

    // Drops the shared stores, so standard() is built again from the file that was just written.
    UserDefaults::resetSharedInstances();
    for (UserDefaults* store : {&UserDefaults::standard(), suite}) {
        for (const auto& c : cases) {
            const QVariant read = store->object(c.key);
            EXPECT_EQ(read, c.value) << c.key;
            // Checking the type as well as the value catches a value that compares equal but
            // changed type, for example wholeDouble 2.0 coming back as the integer 2.
            EXPECT_EQ(read.typeId(), c.value.typeId()) << c.key;
        }
    }
    // A NaN never equals itself: check it apart.
    UserDefaults::standard().setObject("nan", std::nan(""));
    UserDefaults::standard().synchronize();
    UserDefaults::resetSharedInstances();
    // The typed accessor is used because NaN cannot pass an equality check.
    EXPECT_TRUE(std::isnan(UserDefaults::standard().doubleForKey("nan")));
}

// setObject widens int and unsigned to LongLong and float to Double, and refuses types it cannot
// store.
TEST_F(Defaults, StoresIntegersOfEveryWidthAsIntegersAndRefusesOtherTypes)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject("int", 7);
    defaults.setObject("unsigned", 7u);
    defaults.setObject("float", 0.5f);
    defaults.setObject("strings", QStringList{"a", "b"});
    EXPECT_EQ(defaults.object("int").typeId(), QMetaType::LongLong);
    EXPECT_EQ(defaults.object("unsigned").typeId(), QMetaType::LongLong);
    EXPECT_EQ(defaults.object("float").typeId(), QMetaType::Double);
    // A QStringList is stored as a plain list of strings.
    EXPECT_EQ(defaults.arrayForKey("strings"), (QVariantList{"a", "b"}));

    defaults.setObject("url", QUrl("file:///tmp"));
    defaults.setObject("listWithUrl", QVariantList{1, QUrl("file:///tmp")});
    // The maximum of qulonglong (18446744073709551615) is above the qlonglong maximum
    // (9223372036854775807), so this set is refused and "int" keeps 7.
    defaults.setObject("int", std::numeric_limits<qulonglong>::max());
    // A refused value leaves a key that never had one absent.
    EXPECT_FALSE(defaults.object("url").isValid());
    EXPECT_FALSE(defaults.object("listWithUrl").isValid());
    EXPECT_EQ(defaults.integerForKey("int"), 7);
}

// Shows how each typed getter converts a stored value of another type, and what it returns when no
// conversion applies.
TEST_F(Defaults, TypedAccessorsConvertLikeTheirNamesSay)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject("yes", "YES");
    defaults.setObject("no", "no");
    defaults.setObject("number", "17");
    defaults.setObject("double", 2.9);
    defaults.setObject("true", true);
    EXPECT_TRUE(defaults.boolForKey("yes"));
    EXPECT_FALSE(defaults.boolForKey("no"));
    // A numeric string and a nonzero double both read as true; "no" reads as false.
    EXPECT_TRUE(defaults.boolForKey("number"));
    EXPECT_TRUE(defaults.boolForKey("double"));
    EXPECT_FALSE(defaults.boolForKey("missing"));
    EXPECT_EQ(defaults.integerForKey("number"), 17);
    // A double is truncated, so 2.9 gives 2, and true gives 1.
    EXPECT_EQ(defaults.integerForKey("double"), 2);
    EXPECT_EQ(defaults.integerForKey("true"), 1);
    EXPECT_EQ(defaults.stringForKey("number"), "17");
    // stringForKey does not format numbers, so a double gives an empty string; data and dictionary
    // getters on a string give empty results.
    EXPECT_EQ(defaults.stringForKey("double"), "");
    EXPECT_TRUE(defaults.dataForKey("number").isEmpty());
    EXPECT_TRUE(defaults.dictionaryForKey("number").isEmpty());
}

// Registered defaults are fallbacks kept in memory only. They never override a stored value, are
// not written to the file, and are gone after a reset.
TEST_F(Defaults, RegisteredDefaultsApplyOnlyWhileNothingIsStored)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.registerDefaults({{"playSoundEffects", true}, {"scriptRun", 0}});
    EXPECT_TRUE(defaults.boolForKey("playSoundEffects"));

    defaults.setBool("playSoundEffects", false);
    defaults.registerDefaults({{"playSoundEffects", true}});
    EXPECT_FALSE(defaults.boolForKey("playSoundEffects"));
    ASSERT_TRUE(defaults.synchronize());

    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Parses the file's typed JSON into a map; has_value is false when the text cannot be parsed.
    const auto stored = hb::TypedJson::decodeDocument(file.readAll());
    ASSERT_TRUE(stored.has_value());
    // Only the stored key is in the file: the registered scriptRun and the registered value of
    // playSoundEffects are not.
    EXPECT_EQ(*stored, (QVariantMap{{"playSoundEffects", false}}));

    defaults.removeObject("playSoundEffects");
    // Once the stored value is removed, the registered value shows through again.
    EXPECT_TRUE(defaults.boolForKey("playSoundEffects"));
    UserDefaults::resetSharedInstances();
    EXPECT_FALSE(UserDefaults::standard().object("scriptRun").isValid());
}

// The three documents are truncated JSON, text that is not JSON, and valid JSON whose top level is
// an array rather than an object.
TEST_F(Defaults, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty)
{
    const QString path = UserDefaults::standard().filePath();
    const QByteArray documents[] = {
        "{\"truncated\": {\"type\": \"bool\", \"val",
        "not json at all",
        "[]",
    };
    QStringList kept;
    for (const QByteArray& document : documents) {
        env.writeFile("config/harbrill/com.mirelda.Harbrill.json", document);
        // Each start finds an unreadable file, keeps a copy and starts empty; the write that
        // follows replaces the original.
        UserDefaults::resetSharedInstances();
        EXPECT_FALSE(UserDefaults::standard().object("truncated").isValid());
        UserDefaults::standard().setObject("after", 1);
        ASSERT_TRUE(UserDefaults::standard().synchronize());

        kept = corruptCopies(path);
        // &document - documents is the index of the current document, so the count of copies is
        // expected to be 1, 2 and then 3.
        ASSERT_EQ(kept.size(), qsizetype(&document - documents + 1));
        QFile copy(QFileInfo(path).path() + "/" + kept.last());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // The newest copy holds the bytes exactly as they were written.
        EXPECT_EQ(copy.readAll(), document);
    }
    UserDefaults::resetSharedInstances();
    // After the last bad document, the file written by the store itself reads back normally.
    EXPECT_EQ(UserDefaults::standard().integerForKey("after"), 1);
}

// The document parses, but three values do not decode: an unknown tag, a date with an empty
// string, and a bool element holding 3. Only those values are lost, and no corrupt copy is made.
TEST_F(Defaults, OneValueThatDoesNotDecodeCostsOnlyThatValue)
{
    const QString path = UserDefaults::standard().filePath();
    env.writeFile("config/harbrill/com.mirelda.Harbrill.json",
                  "{\"kept\": {\"type\": \"int\", \"value\": 1},"
                  " \"colour\": {\"type\": \"colour\", \"value\": 1},"
                  " \"emptyDate\": {\"type\": \"date\", \"value\": \"\"},"
                  " \"list\": {\"type\": \"array\", \"value\": [{\"type\": \"bool\", \"value\": 3}]}}");
    UserDefaults::resetSharedInstances();
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.integerForKey("kept"), 1);
    for (const char* key : {"colour", "emptyDate"})
        EXPECT_FALSE(defaults.object(key).isValid()) << key;
    // A list keeps its place for the element it cannot read.
    const QVariantList list = defaults.arrayForKey("list");
    ASSERT_EQ(list.size(), 1);
    // The unreadable element is held as an UndecodedValue placeholder, so the indices of the other
    // elements stay the same.
    EXPECT_EQ(list[0].typeId(), qMetaTypeId<hb::TypedJson::UndecodedValue>());
    EXPECT_TRUE(corruptCopies(path).isEmpty());
}

// Values a newer version wrote, or without a type, survive this version's writes byte for byte: whole
// values beside the ones it reads, and single entries inside a list it reads and writes back.
TEST_F(Defaults, WhatThisVersionCannotReadIsWrittenBackByteForByte)
{
    const QByteArray colour = R"({"type": "colour",   "value": [1.50, 12345678901234567890, "caf\u00e9"]})";
    const QByteArray untagged = R"({"value": true})";
    const QByteArray entry = R"({"type": "url", "value": "file:///x"})";
    env.writeFile("config/harbrill/com.mirelda.Harbrill.json",
                  "{\"kept\": {\"type\": \"int\", \"value\": 1},\n \"colour\": " + colour
                      + ",\n \"untagged\": " + untagged
                      + ",\n \"list\": {\"type\": \"array\", \"value\": [{\"type\": \"string\", \"value\": \"a\"}, "
                      + entry + "]}}");
    UserDefaults::resetSharedInstances();
    UserDefaults& defaults = UserDefaults::standard();
    QVariantList list = defaults.arrayForKey("list");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], "a");
    list.append("b");
    // The list now holds "a", the placeholder for the url entry, and "b"; writing it back must
    // reproduce the placeholder's original text.
    defaults.setObject("list", list);  // read, changed and written back
    defaults.setObject("kept", 2);
    ASSERT_TRUE(defaults.synchronize());

    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    for (const QByteArray& text : {colour, untagged, entry})
        EXPECT_TRUE(written.contains(text)) << text.toStdString() << " not in\n" << written.toStdString();
    UserDefaults::resetSharedInstances();
    EXPECT_EQ(UserDefaults::standard().integerForKey("kept"), 2);
    // Three elements: "a", the kept url entry and "b".
    EXPECT_EQ(UserDefaults::standard().arrayForKey("list").size(), 3);
    EXPECT_FALSE(UserDefaults::standard().object("colour").isValid());
    EXPECT_TRUE(corruptCopies(defaults.filePath()).isEmpty());
}

// Values that parse but that this version could only hold by changing them are kept as they are written.
TEST_F(Defaults, WhatThisVersionCannotHoldUnchangedIsWrittenBackByteForByte)
{
    // Each case parses, but could only be held by changing it, so each must read as absent and
    // still be written back unchanged.
    struct Case {
        const char* key;
        QByteArray text;
    };
    // 12345678901234567890 is above 9223372036854775807 and -9223372036854775809 is one below the
    // 64-bit minimum. 23:30 at -01:00 on 9999-12-31 is 00:30 UTC on 10000-01-01. The last two
    // carry a member besides type and value.
    const Case cases[] = {
        {"beyond64Bits", R"({"type": "int", "value": 12345678901234567890})"},
        {"belowInt64", R"({"type": "int", "value": -9223372036854775809})"},
        {"utcYear10000", R"({"type": "date", "value": "9999-12-31T23:30:00.000-01:00"})"},
        {"memberBesideTag", R"({"type": "int", "value": 1, "unit": "s"})"},
        {"listWithMemberBesideTag", R"({"type": "array", "value": [], "ordered": true})"},
    };
    // An element with an extra member becomes the UndecodedValue at index 1 of the list.
    const QByteArray element = R"({"type": "string", "value": "b", "lang": "en"})";
    QByteArray document = "{\"kept\": {\"type\": \"int\", \"value\": 1},\n \"list\": {\"type\": \"array\", \"value\": "
                          "[{\"type\": \"string\", \"value\": \"a\"}, "
                          + element + "]}";
    for (const Case& c : cases)
        document += ",\n \"" + QByteArray(c.key) + "\": " + c.text;
    env.writeFile("config/harbrill/com.mirelda.Harbrill.json", document + "}");

    UserDefaults::resetSharedInstances();
    UserDefaults& defaults = UserDefaults::standard();
    for (const Case& c : cases)
        EXPECT_FALSE(defaults.object(c.key).isValid()) << c.key;
    const QVariantList list = defaults.arrayForKey("list");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].typeId(), qMetaTypeId<hb::TypedJson::UndecodedValue>());
    defaults.setObject("kept", 2);
    // Appending to a list that holds a placeholder must still write the placeholder's original
    // text.
    defaults.setObject("list", list + QVariantList{"c"});
    ASSERT_TRUE(defaults.synchronize());

    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    for (const Case& c : cases)
        EXPECT_TRUE(written.contains(c.text)) << c.key << " not in\n" << written.toStdString();
    EXPECT_TRUE(written.contains(element)) << written.toStdString();
}

// The reader takes documents nested so far and no further: a value it could not read back is refused
// when it is set, rather than costing the whole file at the next start.
TEST_F(Defaults, AValueNestedDeeperThanTheReaderReadsIsRefused)
{
    // nested(d) wraps d lists around one another, with d in the innermost one; for example
    // nested(2) is [[2]].
    const auto nested = [](int depth) {
        QVariant value = QVariantList{qlonglong(depth)};
        for (int level = 1; level < depth; ++level)
            value = QVariantList{value};
        return value;
    };
    UserDefaults& defaults = UserDefaults::standard();
    // A value that is already stored shows that refusing the deep value costs nothing else.
    defaults.setObject("grant", QByteArray("bookmark"));
    defaults.setObject("deep", nested(2000));
    EXPECT_FALSE(defaults.object("deep").isValid());

    // The deepest value taken reads back; one level more is refused.
    int deepest = 0;
    // Scans upward from depth 300 until a set is refused; deepest is then the last depth accepted.
    // If nothing is refused below 700, deepest stays 0 and the next assertion fails.
    for (int depth = 300; depth < 700 && deepest == 0; ++depth) {
        // Removing first means a refused set cannot leave the previous, shallower value visible as
        // if it had been accepted.
        defaults.removeObject("deep");
        defaults.setObject("deep", nested(depth));
        if (!defaults.object("deep").isValid())
            deepest = depth - 1;
    }
    ASSERT_GT(deepest, 300);
    defaults.setObject("deep", nested(deepest));
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults::resetSharedInstances();
    // The accepted depth must survive a write, a restart and a read without any corrupt copy.
    EXPECT_TRUE(hb::TypedJson::identical(UserDefaults::standard().object("deep"), nested(deepest)));
    EXPECT_EQ(UserDefaults::standard().dataForKey("grant"), "bookmark");
    EXPECT_TRUE(corruptCopies(UserDefaults::standard().filePath()).isEmpty());
}

// Dates outside years 0 to 9999 are refused, even inside a list, and the refusal leaves both the
// previous value of the key and the other keys untouched.
TEST_F(Defaults, AValueThatWouldNotReadBackIsRefusedAndCostsNothingElse)
{
    struct Case {
        const char* name;
        QVariant value;
    };
    const Case cases[] = {
        {"date before year 0", QDateTime(QDate(-1, 6, 1), QTime(12, 0), Qt::UTC)},
        {"date after year 9999", QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)},
        {"date inside a list", QVariantList{1, QDateTime(QDate(12000, 1, 1), QTime(0, 0), Qt::UTC)}},
    };
    for (const Case& c : cases) {
        // Each case starts from freshly loaded stores, so one case's leftovers cannot hide
        // another's failure.
        UserDefaults::resetSharedInstances();
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setObject("grant", QByteArray("bookmark"));
        defaults.setObject("value", "before");
        defaults.setObject("value", c.value);
        // A refused set keeps the earlier "before" instead of clearing the key.
        EXPECT_EQ(defaults.stringForKey("value"), "before") << c.name;
        ASSERT_TRUE(defaults.synchronize()) << c.name;

        UserDefaults::resetSharedInstances();
        EXPECT_EQ(UserDefaults::standard().dataForKey("grant"), "bookmark") << c.name;
        EXPECT_EQ(UserDefaults::standard().stringForKey("value"), "before") << c.name;
        EXPECT_TRUE(corruptCopies(UserDefaults::standard().filePath()).isEmpty()) << c.name;
    }
    // The edges of what can be written still are.
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    UserDefaults::standard().setObject("edge", last);
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    UserDefaults::resetSharedInstances();
    EXPECT_EQ(UserDefaults::standard().object("edge").toDateTime(), last);
}

// A folder where the file belongs is neither read, nor written, nor moved: the trouble is recorded once,
// with why, and every write says why it could not be made.
TEST_F(Defaults, AFolderInPlaceOfTheFileIsRecordedOnceAndEveryWriteSaysWhy)
{
    const QString path = UserDefaults::standard().filePath();
    // A folder with content sits at the file's path, so a write cannot simply replace it.
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    UserDefaults::resetSharedInstances();
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_FALSE(defaults.object("SETUPCOMPLETE").isValid());
    for (int attempt = 0; attempt < 2; ++attempt) {
        defaults.setObject("SETUPCOMPLETE", true);
        // synchronizeWithReason returns the reason text; both attempts give the same reason.
        EXPECT_EQ(defaults.synchronizeWithReason(), QString("it is a folder, not a file")) << attempt;
    }
    const QList<hb::DefaultsTrouble> troubles = UserDefaults::takeTroubles();
    // Two failed writes still record a single trouble, of kind unreadable, for the store's path.
    ASSERT_EQ(troubles.size(), 1);
    EXPECT_EQ(troubles[0].kind, hb::DefaultsTrouble::Kind::unreadable);
    EXPECT_EQ(troubles[0].path, path);
    EXPECT_EQ(troubles[0].reason, "it is a folder, not a file");
    // The folder and its content are left in place, and no corrupt copy is made of it.
    EXPECT_TRUE(QFileInfo(path + "/inside").isDir());
    EXPECT_TRUE(corruptCopies(path).isEmpty());
}

// Values that parse but cannot be read (a tag this version does not know, a grant whose data holds a NUL)
// are recorded once with a copy of the file as it was; replacing one is then safe, and while a copy holds
// them they are not told again.
TEST_F(Defaults, ValuesThatCannotBeReadAreRecordedOnceWithACopyOfTheFile)
{
    const QByteArray document = R"({"SETUPCOMPLETE": {"type": "boolean", "value": true},
 "/home/someone": {"type": "data", "value": "Ym9v\u0000a21hcms="},
 "kept": {"type": "int", "value": 1}})";
    const QString path = env.writeFile("config/harbrill/com.mirelda.Harbrill.json", document);
    UserDefaults::resetSharedInstances();
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.integerForKey("kept"), 1);
    EXPECT_FALSE(defaults.object("/home/someone").isValid());
    QList<hb::DefaultsTrouble> troubles = UserDefaults::takeTroubles();
    ASSERT_EQ(troubles.size(), 1);
    EXPECT_EQ(troubles[0].kind, hb::DefaultsTrouble::Kind::valuesUnread);
    // The keys come in sorted order, not in the order of the document.
    EXPECT_EQ(troubles[0].keys, (QStringList{"/home/someone", "SETUPCOMPLETE"}));
    // keptAs names the copy made when the values were found; it must hold the original bytes.
    QFile copy(troubles[0].keptAs);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << troubles[0].keptAs.toStdString();
    EXPECT_EQ(copy.readAll(), document);

    // Storing a fresh value replaces one of the unreadable entries.
    defaults.setObject("SETUPCOMPLETE", true);
    EXPECT_TRUE(defaults.boolForKey("SETUPCOMPLETE"));
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults::resetSharedInstances();
    EXPECT_TRUE(UserDefaults::standard().boolForKey("SETUPCOMPLETE"));
    // The other unreadable value is still absent after a restart, yet no new trouble is reported
    // for it.
    EXPECT_FALSE(UserDefaults::standard().object("/home/someone").isValid());
    EXPECT_TRUE(UserDefaults::takeTroubles().isEmpty());
    const QFileInfo info(path);
    // Exactly one .unread-* copy exists, so the restart did not make another one.
    EXPECT_EQ(QDir(info.path()).entryList({info.fileName() + ".unread-*"}, QDir::Files).size(), 1);
}

// There is no synchronize call: the store must flush by itself, and a second process then checks
// the value.
TEST_F(Defaults, ChangesReachTheFileWithoutAnExplicitSynchronize)
{
    UserDefaults::standard().setObject("soon", "written");
    const QString path = UserDefaults::standard().filePath();
    // Polls until the file appears.
    EXPECT_TRUE(waitUntil([&] { return QFile(path).exists(); }));
    EXPECT_TRUE(runHelper("ExpectSoon"));
}

TEST_F(Defaults, ChangesPendingAtExitAreWritten)
{
    // The helper sets a value and returns without synchronize, so the value can only reach the
    // file through the flush at exit.
    ASSERT_TRUE(runHelper("SetAndExit"));
    EXPECT_EQ(UserDefaults::standard().stringForKey("atExit"), "kept");
}

// A write from another process is merged, not overwritten: its added and removed keys are taken
// in, and our pending key survives.
TEST_F(Defaults, AnotherProcessDoesNotLoseOurKeys)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject("first", 1);
    defaults.setObject("removedByHelper", 0);
    ASSERT_TRUE(defaults.synchronize());
    // Still unsaved when the helper writes, so the merge must keep it.
    defaults.setObject("third", 3);  // pending while the other process writes

    // QSignalSpy records each emission's arguments as a list, so contains({"second"}) means that
    // key was signalled.
    QSignalSpy changes(&defaults, &UserDefaults::valueChanged);
    ASSERT_TRUE(runHelper("WriteSecond"));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.integerForKey("second"), 2);
    EXPECT_TRUE(changes.contains(QVariantList{"second"}));
    EXPECT_TRUE(changes.contains(QVariantList{"removedByHelper"}));
    // valueChanged fires for keys changed by the other process, but not for our own pending key.
    EXPECT_FALSE(changes.contains(QVariantList{"third"}));

    UserDefaults::resetSharedInstances();
    for (const char* key : {"first", "second", "third"})
        EXPECT_TRUE(UserDefaults::standard().object(key).isValid()) << key;
    EXPECT_FALSE(UserDefaults::standard().object("removedByHelper").isValid());
}

// The writer is killed at a random moment. The file must then hold one complete write: a 1 MiB
// "big" filled with a single letter that matches counter % 26 (for example, counter 27 gives 'b'),
// and no corrupt copy.
TEST_F(Defaults, KilledWriterLeavesOldOrNewContents)
{
    const QString path = UserDefaults::standard().filePath();
    for (int round = 0; round < 6; ++round) {
        const auto writer = startHelper("WriteForever");
        ASSERT_TRUE(writer->waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return QFile(path).exists(); }, 20000));
        // Waits 20 to 199 ms, so the kill lands at a different point in the write loop each round.
        QThread::msleep(QRandomGenerator::global()->bounded(20, 200));
        writer->kill();
        ASSERT_TRUE(writer->waitForFinished());

        UserDefaults::resetSharedInstances();
        UserDefaults& defaults = UserDefaults::standard();
        const qlonglong counter = defaults.integerForKey("counter");
        const QByteArray big = defaults.dataForKey("big");
        ASSERT_EQ(big.size(), 1 << 20);
        EXPECT_EQ(big.count(char('a' + counter % 26)), big.size());
        EXPECT_TRUE(corruptCopies(path).isEmpty());
    }
}

// Leftover files are planted beside the real one: a partial file for this store, one for another
// store, and one whose suffix is not a temporary name.
TEST_F(Defaults, TheTemporaryFileOfAKilledWriteIsRemovedAtTheNextStart)
{
    UserDefaults::standard().setObject("kept", 1);
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    const QString path = UserDefaults::standard().filePath();
    const QString folder = QFileInfo(path).path();
    env.writeFile("config/harbrill/com.mirelda.Harbrill.json.Ab12Cd", "{\"half\": ");
    env.writeFile("config/harbrill/R4KX7PZ2QD.com.mirelda.Harbrill.Locations.json.Ab12Cd", "another store's");
    env.writeFile("config/harbrill/com.mirelda.Harbrill.json.notes", "not a temporary name");

    UserDefaults::resetSharedInstances();
    EXPECT_EQ(UserDefaults::standard().integerForKey("kept"), 1);
    // Only this store's own leftover is removed; the other store's leftover and the .notes file
    // stay.
    EXPECT_FALSE(QFile::exists(path + ".Ab12Cd"));
    EXPECT_TRUE(QFile::exists(folder + "/R4KX7PZ2QD.com.mirelda.Harbrill.Locations.json.Ab12Cd"));
    EXPECT_TRUE(QFile::exists(path + ".notes"));
}

// With umask 022 a new file would normally be created 0644. Both the new standard file and the
// existing suite file, which is readable by others, must end up 0600.
TEST_F(Defaults, FilesAreReadableByTheirOwnerOnly)
{
    // An older file readable by everyone becomes private at the next write, whatever the umask.
    const mode_t savedMask = ::umask(022);
    UserDefaults* suite = UserDefaults::suite("private");
    env.writeFile("config/harbrill/private.json", "{}");
    QFile::setPermissions(suite->filePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    for (UserDefaults* store : {&UserDefaults::standard(), suite}) {
        store->setObject("/home/someone/Documents", QByteArray("bookmark"));
        ASSERT_TRUE(store->synchronize());
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(store->filePath()).constData(), &info), 0);
        // Masking with 0777 keeps only the permission bits.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << store->filePath().toStdString();
    }
    ::umask(savedMask);
}

// Only three sets or removes are real changes: the first set of 1, the switch from the integer to
// a bool, and the first remove. Repeating a value or removing an absent key emits nothing.
TEST_F(Defaults, ValueChangedOnlyForRealChanges)
{
    UserDefaults& defaults = UserDefaults::standard();
    QSignalSpy changes(&defaults, &UserDefaults::valueChanged);
    defaults.setObject("k", 1);
    defaults.setObject("k", 1);
    defaults.setObject("k", true);
    defaults.removeObject("k");
    defaults.removeObject("k");
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(Defaults, SuiteNamesThatEscapeTheFolderAreRefused)
{
    // An empty name, a name with a slash, and names with ".." are refused.
    for (const char* name : {"", "a/b", "..", "../x"})
        EXPECT_EQ(UserDefaults::suite(name), nullptr) << name;
    // The same name gives the same instance, and the standard store's own name gives the standard
    // instance.
    EXPECT_EQ(UserDefaults::suite("x"), UserDefaults::suite("x"));
    EXPECT_EQ(UserDefaults::suite("com.mirelda.Harbrill"), &UserDefaults::standard());
}

// Key paths starting with "values." map onto keys of the standard store. Observers are called on
// the GUI thread, survive a reset of the stores, and stop after removeObserver.
TEST_F(Defaults, ControllerObserversFollowTheirKeyOnTheGuiThread)
{
    auto& controller = hb::UserDefaultsController::shared();
    auto context = std::make_unique<QObject>();
    QVariantList seen;
    QList<bool> onGuiThread;
    const auto connection = controller.addObserver("values.sourceAvailable", context.get(), [&](const QVariant& value) {
        seen.append(value);
        onGuiThread.append(QThread::currentThread() == qApp->thread());
    });
    ASSERT_TRUE(connection);

    controller.setValueForKeyPath("values.sourceAvailable", true);
    UserDefaults::standard().setObject("other", 1);
    // The GUI-thread change is seen at once without waiting, and the change to an unrelated key
    // calls nothing.
    EXPECT_EQ(seen, QVariantList{true});
    EXPECT_EQ(controller.valueForKeyPath("values.sourceAvailable"), QVariant(true));
    // A path without the "values." prefix does not resolve.
    EXPECT_FALSE(controller.valueForKeyPath("sourceAvailable").isValid());

    // A change made on another thread is delivered later on the GUI thread, so the test polls for
    // it.
    std::thread([] { UserDefaults::standard().setBool("sourceAvailable", false); }).join();
    EXPECT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.value(1), QVariant(false));
    EXPECT_EQ(onGuiThread, (QList<bool>{true, true}));

    // Observers survive a reset of the shared stores.
    UserDefaults::resetSharedInstances();
    // The observer still fires for the store created after the reset.
    UserDefaults::standard().setBool("sourceAvailable", true);
    EXPECT_EQ(seen.size(), 3);

    controller.removeObserver(connection);
    UserDefaults::standard().setBool("sourceAvailable", false);
    context.reset();
    // A path with nothing after the prefix, together with a null context, is refused.
    EXPECT_FALSE(controller.addObserver("values.", nullptr, [](const QVariant&) {}));
    // No calls arrive after removeObserver.
    EXPECT_EQ(seen.size(), 3);
}

// Helpers run in a second process by the tests above; they do nothing in a normal run.
class DefaultsHelper : public ::testing::Test {
protected:
    // mid(9) strips "DISABLED_" from the test name, so DISABLED_WriteSecond is compared with
    // "WriteSecond". Any other value, or no variable at all, skips the test, which keeps helpers
    // inert in a normal run.
    void SetUp() override
    {
        if (qEnvironmentVariable("HB_DEFAULTS_HELPER")
            != QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).mid(9))
            GTEST_SKIP() << "runs only as a helper process";
    }
};

TEST_F(DefaultsHelper, DISABLED_WriteSecond)
{
    UserDefaults::standard().setObject("second", 2);
    // The removal, the added key and the synchronize happen while the parent still has an unsaved
    // key.
    UserDefaults::standard().removeObject("removedByHelper");
    EXPECT_TRUE(UserDefaults::standard().synchronize());
}

TEST_F(DefaultsHelper, DISABLED_ExpectSoon)
{
    EXPECT_EQ(UserDefaults::standard().stringForKey("soon"), "written");
}

TEST_F(DefaultsHelper, DISABLED_SetAndExit)
{
    // There is no synchronize call: the parent checks that the value was written when the process
    // exited.
    UserDefaults::standard().setObject("atExit", "kept");
}

TEST_F(DefaultsHelper, DISABLED_WriteForever)
{
    // The loop never ends on its own; it stops only when the parent kills the process. Each round
    // writes a 1 MiB block of one letter, then the counter that picks the letter, then
    // synchronizes.
    for (qlonglong counter = 0;; ++counter) {
        UserDefaults::standard().setObject("big", QByteArray(1 << 20, char('a' + counter % 26)));
        UserDefaults::standard().setObject("counter", counter);
        UserDefaults::standard().synchronize();
    }
}
