#pragma once

#include <QString>

#include <ctime>

namespace support {

// How old an empty lock file must be before it counts as abandoned.
inline constexpr time_t kAbandonedLockSeconds = 10;

// A lock file is created and given its holder's id in one step; one left empty is what a kill or a
// power cut between the two leaves. Nobody holds it, and since it names no holder it would never
// count as stale: every later attempt would find it busy until it grew old. Removes lockPath when
// it is such an empty file older than a live holder's creation could take; any other file stays.
void removeAbandonedLock(const QString& lockPath);

} // namespace support
