/*
 * Finds which database engine stands behind an ODBC data source. dataSources() returns either a
 * list installed through setDataSources or the built-in ODBC list. OdbcDataSources::driverText
 * opens a new ODBC environment on each call, searches the user list and then the system list
 * through findIn, and frees the environment before it returns. engineForDriver then turns the
 * driver text it finds into an engine name by substring.
 */
#include "data/data_sources.h"

#include "support/text.h"

#include <sql.h>
#include <sqlext.h>

#include <optional>

namespace data {

namespace {

const OdbcDataSources g_odbcSources;
// Not owned here; while it is null, dataSources() falls back to g_odbcSources.
const DataSources* g_sources = nullptr;

// The driver text of alias in one of the driver manager's lists; nullopt when it is not listed.
std::optional<QString> findIn(SQLHENV env, SQLUSMALLINT firstDirection, const QString& alias)
{
    SQLUSMALLINT direction = firstDirection;
    // The loop ends only on a match or when SQLDataSources stops succeeding, which happens at the
    // end of the list or on an error.
    for (;;) {
        // A name longer than this buffer comes back cut short but still counts as success, so it
        // cannot match the alias.
        SQLCHAR name[512] = {};
        SQLCHAR driver[1024] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT driverLength = 0;
        const SQLRETURN rc =
            SQLDataSources(env, direction, name, sizeof name, &nameLength, driver, sizeof driver, &driverLength);
        if (!SQL_SUCCEEDED(rc))
            return std::nullopt;
        // After the first fetch, SQL_FETCH_NEXT continues within the list that the first direction
        // chose, so each findIn call walks a single list.
        direction = SQL_FETCH_NEXT;
        const QString found = QString::fromLocal8Bit(reinterpret_cast<const char*>(name));
        if (support::equalsIgnoringAsciiCase(found, alias))
            return QString::fromLocal8Bit(reinterpret_cast<const char*>(driver));
    }
}

} // namespace

void setDataSources(const DataSources* sources)
{
    g_sources = sources;
}

const DataSources& dataSources()
{
    return g_sources ? *g_sources : g_odbcSources;
}

QString OdbcDataSources::driverText(const QString& alias) const
{
    if (alias.isEmpty())
        return {};
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return {};
    // Declares ODBC 3 behaviour before the handle is used for listing; the return value is not
    // checked.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // The user's own entry wins: the system list is read only when the user's does not name it.
    std::optional<QString> driver = findIn(env, SQL_FETCH_FIRST_USER, alias);
    if (!driver)
        driver = findIn(env, SQL_FETCH_FIRST_SYSTEM, alias);
    // Freed whether or not a driver was found.
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return driver.value_or(QString());
}

QString engineForDriver(const QString& driverText)
{
    static const struct {
        const char16_t* part;
        const char16_t* engine;
    } engines[] = {
        {u"ACCESS", u"ACCESS"},        {u"INTERBASE", u"INTERBASE"}, {u"ADAPTIVE", u"SYBASE"}, {u"IB7", u"INTERBASE"},
        {u"SQL SERVER", u"SQLSERVER"}, {u"ORACLE", u"ORACLE"},       {u"MYSQL", u"MYSQL"},     {u"DBASE", u"DBF"},
    };
    // Matching is done on the uppercased text, so the case of the driver text does not matter.
    const QString upper = support::upperAscii(driverText);
    QString engine;
    // Every entry is tested and a later match overwrites an earlier one. For example, a text
    // holding both "ACCESS" and "DBASE" gives "DBF".
    for (const auto& e : engines) {
        if (upper.contains(QStringView(e.part)))
            engine = QString::fromUtf16(e.engine);
    }
    return engine;
}

} // namespace data
