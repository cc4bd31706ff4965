/*
 * Collects what became of each item of one service request and turns it into the answer for the
 * person who asked. note appends in order, while count and sentenceFor filter that list by
 * outcome. answer builds a headline from the counts, then one sentence per outcome that has items,
 * each naming up to three of them through listed. Until setHeard is called, answer returns a
 * not-ready failure whatever was noted.
 */
#include "core/sources/HBServiceReply.h"

#include <QStringList>

#include <algorithm>

namespace {

// How many names listed shows before summing up the rest as a count.
constexpr qsizetype namesShown = 3;

QString counted(qsizetype count, const QString& one, const QString& many)
{
    return count == 1 ? QStringLiteral("1 ") + one : QStringLiteral("%1 ").arg(count) + many;
}

// "a", "a and b", "a, b and c", "a, b, c and 2 more".
QString listed(const QStringList& names)
{
    // Five names a to e give "a, b, c and 2 more", two give "a and b"; names must not be empty,
    // which sentenceFor checks before calling.
    QStringList shown = names.mid(0, namesShown);
    if (names.size() > namesShown)
        shown << QStringLiteral("%1 more").arg(names.size() - namesShown);
    if (shown.size() == 1)
        return shown.first();
    const QString last = shown.takeLast();
    return shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

}  // namespace

void HBServiceReply::note(const QString& item, Outcome outcome, const QString& why)
{
    m_noted.append({item, outcome, why});
}

qsizetype HBServiceReply::count(Outcome outcome) const
{
    return std::count_if(m_noted.cbegin(), m_noted.cend(), [outcome](const Noted& n) { return n.outcome == outcome; });
}

QString HBServiceReply::sentenceFor(Outcome outcome) const
{
    QStringList items;
    QString why;
    for (const Noted& noted : m_noted)
        if (noted.outcome == outcome) {
            items << noted.item;
            // Overwritten on each match, so the last noted reason of this outcome is the one
            // quoted; only notStored's sentence uses it.
            why = noted.why;
        }
    if (items.isEmpty())
        return {};
    const QString names = listed(items);
    switch (outcome) {
    case Outcome::taken:
        // Taken items need no sentence of their own; the headline counts them.
        return {};
    case Outcome::takenWithoutAccess:
        return QStringLiteral("Harbrill may use %1 only once you click its tile and grant access.").arg(names);
    case Outcome::alreadyPresent:
        return QStringLiteral("Already among Harbrill's folders: %1.").arg(names);
    case Outcome::notAFolder:
        return QStringLiteral("Not added, as only folders can be: %1.").arg(names);
    case Outcome::missing:
        return QStringLiteral("Not found: %1.").arg(names);
    case Outcome::notAFileOnThisComputer:
        return QStringLiteral("Not a file or folder on this computer: %1.").arg(names);
    case Outcome::notWritable:
        return QStringLiteral("Not added, as Harbrill cannot write into them: %1.").arg(names);
    case Outcome::notReadable:
        return QStringLiteral("Not added, as Harbrill cannot read them: %1.").arg(names);
    case Outcome::notStored:
        return QStringLiteral("Not kept, as Harbrill cannot save its list of folders (%1), so it shows them only "
                              "until it quits: %2.")
            .arg(why, names);
    case Outcome::unusable:
        return QStringLiteral("Left out, as Harbrill cannot read them, has no access to their folder (add that "
                              "folder to Harbrill first) or they are drives: %1.")
            .arg(names);
    }
    return {};
}

hb::ServiceAnswer HBServiceReply::answer(const QString& messageName) const
{
    if (!m_heard)
        return {false,
                QStringLiteral("Harbrill is not ready to act on %1 yet. Try again in a moment.").arg(messageName)};
    const qsizetype total = m_noted.size();
    // takenWithoutAccess counts as taken in the headline but still gets its own sentence below.
    const qsizetype taken = count(Outcome::taken) + count(Outcome::takenWithoutAccess);
    // The success flag: 3 items, 2 taken and 1 alreadyPresent give true, and any other outcome
    // makes it false; with nothing noted 0 equals 0, so an empty request counts as done.
    const bool asAsked = taken + count(Outcome::alreadyPresent) == total;

    QStringList sentences;
    // addToLocation counts folders added; other messages compare taken items with the total.
    if (messageName == QLatin1String("addToLocation")) {
        sentences << (taken == 0 ? QStringLiteral("Harbrill added no folder.")
                                 : QStringLiteral("Harbrill added %1.")
                                       .arg(counted(taken, QStringLiteral("folder"), QStringLiteral("folders"))));
    } else if (taken == total) {
        sentences << QStringLiteral("Harbrill took %1 for %2.")
                         .arg(counted(total, QStringLiteral("item"), QStringLiteral("items")), messageName);
    } else {
        // Taken 2 of 5 gives "Harbrill took 2 of the 5 items for moveHarbrill."
        sentences << QStringLiteral("Harbrill took %1 of the %2 items for %3.").arg(taken).arg(total).arg(messageName);
    }
    // A fixed order, so the sentences do not depend on the order items were noted.
    for (const Outcome outcome : {Outcome::takenWithoutAccess, Outcome::alreadyPresent, Outcome::notAFolder,
                                  Outcome::missing, Outcome::notAFileOnThisComputer, Outcome::notWritable,
                                  Outcome::notReadable, Outcome::notStored, Outcome::unusable}) {
        if (const QString sentence = sentenceFor(outcome); !sentence.isEmpty())
            sentences << sentence;
    }
    // Sentences are joined by single spaces into one text.
    return {asAsked, sentences.join(u' ')};
}
