#include "data/data_sources.h"

#include "common/test_support.h"

namespace {

TEST(EngineForDriver, SubstringsAreTestedInOrderAndALaterHitWins)
{
    struct Case {
        const char* name;
        const char16_t* driver;
        const char16_t* engine;
    };
    const Case cases[] = {
        {"Access driver", u"Microsoft Access Driver (*.mdb)", u"ACCESS"},
        {"Access driver for dBASE files is DBF", u"Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)", u"DBF"},
        {"Adaptive Server in any case", u"adaptive server enterprise", u"SYBASE"},
        {"InterBase", u"InterBase 6 driver", u"INTERBASE"},
        {"IB7", u"Firebird/IB7 ODBC", u"INTERBASE"},
        {"SQL Server with its blank", u"SQL Server Native Client 11.0", u"SQLSERVER"},
        {"SQLServer without the blank is no hit", u"SQLServer", u""},
        {"Oracle", u"Oracle in OraClient11g_home1", u"ORACLE"},
        {"MySQL", u"MySQL ODBC 8.0 Unicode Driver", u"MYSQL"},
        {"MySQL named after Access: the later hit wins", u"Access to MySQL", u"MYSQL"},
        {"SQLite has no engine name", u"SQLite3", u""},
        {"PostgreSQL has no engine name", u"PostgreSQL Unicode", u""},
        {"empty driver text", u"", u""},
        {"only ASCII letters are upper-cased", u"acce\u017F\u017F", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(data::engineForDriver(QString::fromUtf16(c.driver)), QString::fromUtf16(c.engine));
    }
}

TEST(OdbcDataSources, UserListBeforeSystemListIgnoringCase)
{
    CUSCAR_REQUIRE_SERVICE(both, "CUSCAR_BOTH_DSN");
    CUSCAR_REQUIRE_SERVICE(pgSystem, "CUSCAR_PG_SYSTEM_DSN");
    CUSCAR_REQUIRE_SERVICE(pgUser, "CUSCAR_PG_DSN");
    CUSCAR_REQUIRE_SERVICE(sqliteUser, "CUSCAR_SQLITE_DSN");
    struct Case {
        const char* name;
        QString alias;
        QString driver;
    };
    const Case cases[] = {
        {"listed for both: the user's entry wins", both, QStringLiteral("SQLite3")},
        {"system list only", pgSystem, QStringLiteral("PostgreSQL Unicode")},
        {"user list, PostgreSQL", pgUser, QStringLiteral("PostgreSQL Unicode")},
        {"user list, SQLite", sqliteUser, QStringLiteral("SQLite3")},
        {"case does not matter", pgSystem.toUpper(), QStringLiteral("PostgreSQL Unicode")},
        {"not listed", QStringLiteral("no_such_source"), QString()},
        {"empty alias", QString(), QString()},
    };
    const data::OdbcDataSources sources;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sources.driverText(c.alias), c.driver);
    }
}

} // namespace
