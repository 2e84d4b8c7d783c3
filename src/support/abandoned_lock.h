#pragma once

#include <QString>

#include <ctime>
#include <functional>

namespace support {

// How old an empty lock file must be before it counts as abandoned.
inline constexpr time_t kAbandonedLockSeconds = 10;

// A lock file is created and given its holder's id in one step; one left empty is what a kill or a
// power cut between the two leaves. Nobody holds it, and since it names no holder it would never
// count as stale: every later attempt would find it busy until it grew old. Removes lockPath when
// it is such an empty file older than a live holder's creation could take; any other file stays.
// Removers take turns, so one never removes a lock another has made in the place of the same file.
void removeAbandonedLock(const QString& lockPath);

// For tests: hook runs after a removal has found lockPath abandoned and before it removes it.
void setAbandonedLockCheckedHookForTests(std::function<void()> hook);

} // namespace support
