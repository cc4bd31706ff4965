#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

namespace hb {

// What the person must learn about a defaults file: it could not be read or written, or it holds values
// this version cannot read. Nothing of theirs is overwritten in any of these cases.
struct DefaultsTrouble {
    enum class Kind {
        setAside,      // did not parse: moved aside to `keptAs`, and the store started empty
        unreadable,    // cannot be read (`reason`) and stays where it is; the store works without it
        unwritable,    // cannot be written (`reason`): changes last until the program ends
        valuesUnread,  // the values under `keys` cannot be read: they stay in the file as they are written, and
                       // a copy of the file is kept as `keptAs` (empty when none could be made: then they are
                       // never replaced)
    };
    Kind kind = Kind::setAside;
    QString path;
    QString keptAs;
    QString reason;
    QStringList keys;
};

// Posted on the default centre, on the main thread, after a trouble was recorded.
inline const QString UserDefaultsTroubleNotification = QStringLiteral("UserDefaultsTrouble");

// A defaults store: the standard one (applicationConfigDirectory()/<application id>.json) or a named
// suite (applicationConfigDirectory()/<suite>.json). Values are Bool, integer (qlonglong), double,
// QString, QDateTime, QByteArray, QVariantList and QVariantMap, nested freely; the file keeps each
// value's type. Safe to use from any thread. Every change is announced through valueChanged (emitted
// on the changing thread). The file is written atomically and locked against a second process; a file
// that does not parse is moved aside (kept) and the store starts empty. Each trouble with a file is
// recorded once per run, to be told to the person.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    static UserDefaults& standard();
    // One shared instance per suite name; none for an empty or unsafe name (containing '/', or "." / "..");
    // the standard store's own name answers the standard store.
    static UserDefaults* suite(const QString& suiteName);
    // Writes what is pending, then empties every shared store (values and registered defaults) so its next
    // use reads the file again from the current roots (tests redirect them), and forgets the troubles
    // recorded. References stay valid.
    static void resetSharedInstances();
    // The troubles recorded since the last call, in the order they happened; each is also announced by
    // UserDefaultsTroubleNotification.
    static QList<DefaultsTrouble> takeTroubles();
    ~UserDefaults() override;

    QVariant object(const QString& key) const;  // the stored value, else the registered default
    // As object(), but a stored value this version cannot read gives the list or dictionary it holds, read
    // as far as it goes, where it holds one.
    QVariant salvagedObject(const QString& key) const;
    bool boolForKey(const QString& key) const;
    qlonglong integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;  // empty unless the value is a string
    QByteArray dataForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;

    void setObject(const QString& key, const QVariant& value);  // an invalid QVariant removes
    void setBool(const QString& key, bool value) { setObject(key, value); }
    void removeObject(const QString& key);

    // A value that reads but that its reader finds damaged: a copy of the file keeps it as it is written,
    // and it is recorded (once) as a value this version cannot read. The value itself is not changed.
    void noteUnreadable(const QString& key);

    void registerDefaults(const QVariantMap& defaults);
    bool synchronize();  // writes pending changes through; false when the file cannot be written
    // synchronize, answering why the file could not be written; none when it was.
    std::optional<QString> synchronizeWithReason();

    QString filePath() const;

signals:
    void valueChanged(const QString& key);

private:
    explicit UserDefaults(const QString& name);  // the file is <name>.json in the configuration folder
    static void installExitHooks();
    static void writeAllPending();
    class Private;
    std::unique_ptr<Private> d;
};

}  // namespace hb
