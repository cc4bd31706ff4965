#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

// Items being copied are written under a temporary sibling name that marks them as partial. A name
// alone proves nothing (a user may have such a file): while it writes, the copy holds a lock on a
// record of the partial item in the program's container, and only an item with a record nobody holds
// is the leftover of a killed copy. The record says where the item is, so that leftovers are found
// without waiting for the next copy into their folder.
namespace hb::copying {

// A fresh partial name for `name`, unique to this process, within the file-name length limit.
std::string partialName(const std::string& name);

// The record of one partial item, locked for the life of this object (the copy that writes it).
class PartialRecord {
public:
    PartialRecord(int directory, const std::string& partial);
    ~PartialRecord();
    PartialRecord(const PartialRecord&) = delete;
    PartialRecord& operator=(const PartialRecord&) = delete;

    // Whether the record was written and is held: only then is a partial item known for one.
    bool isHeld() const { return m_fd >= 0; }
    // Lets go of the record and leaves it in place: what it names is removed as a leftover.
    void leaveForLater();

private:
    std::string m_path;
    int m_fd = -1;
};

// Removes the partial items in the folder `directory` whose record no running copy holds.
void removeLeftovers(int directory);

// A partial item whose record no running copy holds, as its record says: the folder's path when the
// copy began (the folder must still be the same one) and the item's name in it. A folder of a volume
// without persistent IDs is known by the volume's UUID and its path, its inode number being another after
// a remount.
struct Leftover {
    QString folder;
    std::string name;
    std::string record;  // the record's own path
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool withoutPersistentIDs = false;
    QString volume;  // its UUID; empty when unknown, then the device number counts
};
// Every leftover that the records in the container name (records of older versions name none).
std::vector<Leftover> leftoversOfKilledCopies();
// How a removal that can be cut short ended.
enum class Removal { removed, stopped, failed };

// Removes the leftover and its record. The folder is reached beneath the grants, so the caller holds
// access to it. Failed, with the record kept for a later try, when the folder is not there now (its
// volume unmounted, say) or is another folder by now; stopped, with the record kept too, when `stop`
// ended the removal between entries.
Removal removeLeftover(const Leftover& leftover, const std::function<bool()>& stop = {});

// Removes the item `name` of the folder `directory`, a whole tree for a folder, never following
// links. Folders we cannot empty are made writable to us first. `stop` is asked before each entry;
// false when it stopped the removal.
bool removeItem(int directory, const std::string& name, const std::function<bool()>& stop = {});

// Removes the item `name` of the folder `directory` so that a removal cut short is never mistaken for
// the item: it first takes a partial name with a record, as an item being copied does, so a removal
// killed halfway leaves a leftover that the next start removes. A removal that `stop` ends between
// entries leaves the rest so too. Without a record it is removed in place.
Removal removeResumably(int directory, const std::string& name, const std::function<bool()>& stop, int* error);

}  // namespace hb::copying
