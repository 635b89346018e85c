/*
 * Edits a vector of UpdateRecord in place, finding records by their name text rather than by
 * position, and steps integer version strings.
 */
#include "ui/admin/UpdateListEdits.h"

#include "engine/IntegerConversion.h"
#include "store/RecordText.h"

#include <limits>

namespace {

bool isNamed(const UpdateRecord& record, const QString& name) { return readText(record.name) == name; }

} // namespace

UpdateRecord& appendUpdateRecord(std::vector<UpdateRecord>& updates)
{
    updates.push_back(zeroRecord<UpdateRecord>());
    return updates.back();
}

void appendRegisteredPrograms(std::vector<UpdateRecord>& updates, const std::vector<ProgramRecord>& programs,
                              const QString& name)
{
    for (const ProgramRecord& program : programs) {
        if (readText(program.name) != name)
            continue;
        UpdateRecord& record = appendUpdateRecord(updates);
        // After the append a size of 1 means the list was empty, so the id is 1; otherwise it
        // copies the record before, e.g. ids [3, 5] give the new record 5.
        record.id = updates.size() == 1 ? 1 : updates[updates.size() - 2].id;
        copyText(record.name, program.name);
        copyText(record.path, program.path);
        // Version "7" is stored as "8".
        storeText(record.version, steppedVersion(readText(program.version), 1));
    }
}

void setComplete(std::vector<UpdateRecord>& updates, const QString& s, bool b)
{
    for (UpdateRecord& record : updates)
        if (isNamed(record, s))
            record.complete = b ? 1 : 0;
}

void setVersionOfName(std::vector<UpdateRecord>& updates, const QString& name, const QString& version)
{
    for (UpdateRecord& record : updates)
        if (isNamed(record, name))
            storeText(record.version, version);
}

std::optional<QString> lastVersionOfName(const std::vector<UpdateRecord>& updates, const QString& name)
{
    for (auto record = updates.rbegin(); record != updates.rend(); ++record)
        if (isNamed(*record, name))
            return readText(record->version);
    return std::nullopt;
}

bool removeLastOfName(std::vector<UpdateRecord>& updates, const QString& name)
{
    for (auto record = updates.rbegin(); record != updates.rend(); ++record) {
        if (isNamed(*record, name)) {
            // base() of the reverse iterator one step further on is the forward iterator to the
            // matched record itself.
            updates.erase(std::next(record).base());
            return true;
        }
    }
    return false;
}

QString steppedVersion(const QString& version, int step)
{
    // Widened to 64 bits before adding, so the sum cannot overflow: "2147483647" with step 1 gives
    // 2147483648, past the 32-bit maximum, which throws.
    const std::int64_t stepped = std::int64_t{toInteger(version)} + step;
    const QString text = QString::number(stepped);
    if (stepped < std::numeric_limits<std::int32_t>::min() || stepped > std::numeric_limits<std::int32_t>::max())
        throw ConversionError(text);
    return text;
}
