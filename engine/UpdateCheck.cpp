/*
 * Finds the registered programs that have a newer published version. Programs are indexed by the
 * exact bytes of their names. Each update is paired with every program of its name, and the two
 * versions are compared as integers. findUpdates reloads the list, runs the pairing and shows the
 * result. The result is shown even when the pairing throws part way, and only a pairing that
 * completes goes on to uncheck every entry.
 */
#include "engine/UpdateCheck.h"

#include "engine/IntegerConversion.h"
#include "store/RecordStores.h"
#include "store/RecordText.h"

#include <string_view>
#include <unordered_map>

namespace {

// Registered programs by name, with their positions in list order: pairing costs one
// look-up per update instead of a walk of the whole program list.
std::unordered_map<std::string_view, std::vector<std::size_t>> indexByName(const std::vector<ProgramRecord>& programs)
{
    std::unordered_map<std::string_view, std::vector<std::size_t>> index;
    index.reserve(programs.size());
    for (std::size_t j = 0; j < programs.size(); ++j)
        index[programs[j].name.bytes()].push_back(j);
    return index;
}

} // namespace

QString foundUpdateText(const UpdateRecord& update)
{
    return QString::number(update.id) + QStringLiteral(" - ") + readText(update.name) + QStringLiteral(" | ") +
           readText(update.version);
}

void pairUpdates(const std::vector<ProgramRecord>& programs, const std::vector<UpdateRecord>& updates,
                 FoundUpdates& found)
{
    const auto index = indexByName(programs);
    for (const UpdateRecord& update : updates) {
        const auto matches = index.find(update.name.bytes());
        if (matches == index.end())
            continue;
        for (const std::size_t j : matches->second) {
            // Versions compare as integers, not as text: a published "12" is newer than an
            // installed "9", although "12" < "9" as strings. A non-integer version throws at this
            // point.
            const std::int32_t published = toInteger(readText(update.version));
            const std::int32_t installed = toInteger(readText(programs[j].version));
            if (published > installed)
                found.push_back({foundUpdateText(update), QByteArray(update.name.bytes().data(),
                                                                     static_cast<qsizetype>(update.name.bytes().size()))});
        }
    }
}

void showFoundUpdates(const FoundUpdates& found, FoundUpdatesList& list)
{
    // A list already showing these entries keeps the user's check marks.
    if (!list.shows(found))
        list.show(found);
}

bool findUpdates(bool programsLoaded, bool updateFolderOk, const std::vector<ProgramRecord>& programs,
                 std::vector<UpdateRecord>& updates, const QString& updateFolder, FoundUpdatesList& list)
{
    if (!programsLoaded || !updateFolderOk || !loadUpdateList(updates, updateFolder))
        return false;

    FoundUpdates found;
    try {
        pairUpdates(programs, updates, found);
    } catch (...) {
        // The entries found before the bad version still reach the screen. The exception then goes
        // on, and no unchecking happens.
        showFoundUpdates(found, list);
        throw;
    }
    showFoundUpdates(found, list);
    list.uncheckAll();
    return list.count() > 0;
}
