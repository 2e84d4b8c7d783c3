#include "data/db_conn.h"

#include "data/data_sources.h"
#include "data/date_settings.h"
#include "data/odbc_link.h"
#include "support/error.h"

#include "common/test_support.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

namespace {

using data::DBConn;
using data::TDBAccess;
using data::TDBParameters;

TDBParameters params(TDBAccess kind, const QString& alias, const QString& user = {}, const QString& password = {},
                     const QString& path = {})
{
    TDBParameters p;
    p.Tipo = kind;
    p.Alias = alias;
    p.Username = user;
    p.Password = password;
    p.Path = path;
    return p;
}

// Driver texts of our own, so the engine name does not depend on the machine's data sources.
class FixedSources : public data::DataSources {
public:
    explicit FixedSources(QString driver) : m_driver(std::move(driver)) { data::setDataSources(this); }
    ~FixedSources() override { data::setDataSources(nullptr); }
    FixedSources(const FixedSources&) = delete;
    FixedSources& operator=(const FixedSources&) = delete;
    QString driverText(const QString& alias) const override { return alias.isEmpty() ? QString() : m_driver; }

private:
    QString m_driver;
};

QSqlDatabase sqlOf(const DBConn& conn)
{
    return QSqlDatabase::database(conn.link()->connectionName(), false);
}

void run(const DBConn& conn, const QString& statement)
{
    QSqlQuery query(sqlOf(conn));
    ASSERT_TRUE(query.exec(statement)) << statement.toStdString() << ": " << query.lastError().text().toStdString();
}

int countRows(const DBConn& conn, const QString& table)
{
    QSqlQuery query(sqlOf(conn));
    if (!query.exec(QStringLiteral("select count(*) from ") + table) || !query.next())
        return -1;
    return query.value(0).toInt();
}

TEST(DBConn, ANewConnectionIsOfTheFireDacKindAndClosed)
{
    DBConn conn;
    EXPECT_EQ(conn.tipo, data::BDFireDac);
    EXPECT_FALSE(conn.IsConnected());
    conn.DeConnect();
    QStringList tables{QStringLiteral("kept")};
    conn.GetTableNames(tables);
    EXPECT_EQ(tables, QStringList{QStringLiteral("kept")});
    EXPECT_EQ(conn.link(), nullptr);
    EXPECT_TRUE(conn.Host.startsWith(QStringLiteral("http://")));
    EXPECT_TRUE(conn.Host.endsWith(QStringLiteral("/ws/wsdata.exe")));
    EXPECT_TRUE(conn.Request);
}

TEST(DBConn, ConnectRecordsEachKindsTextsWithTheDefaultUserAndPassword)
{
    const QString alias = QStringLiteral("NO_SUCH_SOURCE_X");
    DBConn conn;

    EXPECT_FALSE(conn.Connect(params(data::BDSqlConn, alias), {}));
    EXPECT_EQ(conn.Usuario, QStringLiteral("sysdba"));
    EXPECT_EQ(conn.Password, QStringLiteral("plinthowl"));
    EXPECT_FALSE(conn.lastError().isEmpty());
    ASSERT_TRUE(conn.SDB);
    EXPECT_EQ(conn.SDB->Params,
              (QStringList{QStringLiteral("DriverName=Odbc"), QStringLiteral("User_Name=sysdba"),
                           QStringLiteral("Password=plinthowl"), QStringLiteral("DataBase=") + alias,
                           QStringLiteral("IsolationLevel=ReadCommitted"), QStringLiteral("RowSetSize=20")}));
    EXPECT_EQ(conn.SDB->DriverName, QStringLiteral("Odbc"));
    EXPECT_EQ(conn.SDB->ConnectionName, QStringLiteral("OdbcConnection"));
    EXPECT_FALSE(conn.SDB->LoginPrompt);
    EXPECT_EQ(conn.SDB->name(), QStringLiteral("_") + alias);

    EXPECT_FALSE(conn.Connect(params(data::BDFireDac, alias, QStringLiteral("ana"), QStringLiteral("pw")), {}));
    ASSERT_TRUE(conn.FDB);
    EXPECT_EQ(conn.FDB->Params, (QStringList{QStringLiteral("User_Name=ana"), QStringLiteral("Password=pw"),
                                             QStringLiteral("DataSource=") + alias, QStringLiteral("DriverID=ODBC")}));
    EXPECT_EQ(conn.FDB->DriverName, QStringLiteral("ODBC"));
    EXPECT_EQ(conn.FDB->ParamsDriverID, QStringLiteral("ODBC"));
    EXPECT_TRUE(conn.FDB->ForwardOnly);
    EXPECT_EQ(conn.FDB->RowsetSize, 100);

    EXPECT_FALSE(conn.Connect(params(data::BDFireDac, {}, {}, {}, QStringLiteral("/no/such/dir/a.mdb")), {}));
    EXPECT_EQ(conn.FDB->Params, (QStringList{QStringLiteral("User_Name=sysdba"), QStringLiteral("Password=plinthowl"),
                                             QStringLiteral("DataBase=/no/such/dir/a.mdb"),
                                             QStringLiteral("ConnectionDef=Access_Demo")}));
    EXPECT_EQ(conn.FDB->DriverName, QStringLiteral("MSAcc"));
    EXPECT_EQ(conn.FDB->ParamsDriverID, QString()) << "the data source's driver ID went with its parameter list";

    struct AdoCase {
        const char* name;
        QString alias;
        QString path;
        QString connectionString;
    };
    const AdoCase adoCases[] = {
        {"alias only",
         alias,
         {},
         QStringLiteral(
             "Provider=MSDASQL.1;Password=plinthowl;Persist Security Info=True;User ID=sysdba;Data Source=") +
             alias},
        {"path replaces the alias", alias, QStringLiteral("/no/such/dir/b.mdb"),
         QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/no/such/dir/b.mdb;Persist Security Info=False")},
        {"neither: empty, and nothing opens", {}, {}, QString()},
    };
    for (const AdoCase& c : adoCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(conn.Connect(params(data::BDAdo, c.alias, {}, {}, c.path), QStringLiteral("Ado1")));
        ASSERT_TRUE(conn.ADB);
        EXPECT_EQ(conn.ADB->ConnectionString, c.connectionString);
        EXPECT_EQ(conn.ADB->name(), QStringLiteral("Ado1"));
        EXPECT_EQ(conn.ADB->IsolationLevel, QStringLiteral("ReadUncommitted"));
        EXPECT_TRUE(conn.ADB->KeepConnection);
        EXPECT_FALSE(conn.lastError().isEmpty());
        EXPECT_FALSE(conn.IsConnected());
    }
}

TEST(DBConn, TheLinkIsNamedAfterTheAliasAndANameThatIsNoIdentifierRaises)
{
    struct Case {
        const char* name;
        const char16_t* alias;
        const char16_t* dbName;
        const char16_t* linkName; // nullptr: Connect raises
    };
    const Case cases[] = {
        {"underscore and the alias", u"CONTA", u"", u"_CONTA"},
        {"a given name is used unchanged", u"CONTA", u"Contable2", u"Contable2"},
        {"empty alias", u"", u"", u"_"},
        {"alias with a blank", u"MI CONTA", u"", nullptr},
        {"alias with a hyphen", u"MI-CONTA", u"", nullptr},
        {"a given name with a blank", u"CONTA", u"Mi Base", nullptr},
        {"a given name starting with a digit", u"CONTA", u"2base", nullptr},
        {"an identifier avoids the blank of the alias", u"MI CONTA", u"MiConta", u"MiConta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DBConn conn;
        const TDBParameters p = params(data::BDSqlConn, QString::fromUtf16(c.alias));
        if (c.linkName == nullptr) {
            EXPECT_THROW((void)conn.Connect(p, QString::fromUtf16(c.dbName)), support::Error);
            EXPECT_FALSE(conn.IsConnected());
            // The fields set before the name stay.
            EXPECT_EQ(conn.Alias, QString::fromUtf16(c.alias));
            EXPECT_EQ(conn.Usuario, QStringLiteral("sysdba"));
        } else {
            EXPECT_FALSE(conn.Connect(p, QString::fromUtf16(c.dbName)));
            EXPECT_EQ(conn.SDB->name(), QString::fromUtf16(c.linkName));
        }
    }
}

TEST(DBConn, KindsWithoutALinkOpenNothingAndTheEngineComesFromTheDataSource)
{
    const FixedSources sources(QStringLiteral("Microsoft Access Driver (*.mdb)"));
    struct Case {
        const char* name;
        TDBAccess kind;
        const char16_t* engine;
    };
    const Case cases[] = {
        {"Paradox is PARADOX whatever the source says", data::BDParadox, u"PARADOX"},
        {"BDE", data::BDBDE, u"ACCESS"},
        {"undefined", data::BDUnDefined, u"ACCESS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DBConn conn;
        EXPECT_FALSE(conn.Connect(params(c.kind, QStringLiteral("CONTA")), {}));
        EXPECT_EQ(conn.TipoMotor, QString::fromUtf16(c.engine));
        EXPECT_EQ(conn.tipo, c.kind);
        EXPECT_FALSE(conn.IsConnected());
        EXPECT_EQ(conn.link(), nullptr);
    }
    DBConn conn;
    EXPECT_FALSE(conn.Connect(params(data::BDFireDac, QStringLiteral("CONTA")), {}));
    EXPECT_EQ(conn.TipoMotor, QStringLiteral("ACCESS"));
    EXPECT_FALSE(conn.Connect(params(data::BDFireDac, {}, {}, {}, QStringLiteral("/no/such/dir/a.db")), {}));
    EXPECT_EQ(conn.TipoMotor, QString()) << "a file connection looks up the empty alias";
}

TEST(DBConn, ValuesThatCannotBePassedToOdbcAreRefused)
{
    struct Case {
        const char* name;
        TDBAccess kind;
        const char16_t* alias;
        const char16_t* user;
        const char16_t* path;
    };
    const Case cases[] = {
        {"alias with a semicolon", data::BDSqlConn, u"a;UID=x", u"", u""},
        {"alias with a brace", data::BDFireDac, u"a{b", u"", u""},
        {"alias with an equals sign", data::BDAdo, u"DRIVER=x", u"", u""},
        {"alias with a line feed", data::BDSqlConn, u"a\nb", u"", u""},
        {"alias naming a file data source", data::BDSqlConn, u"ventas.dsn", u"", u""},
        {"user with a semicolon", data::BDSqlConn, u"CONTA", u"u;PWD=x", u""},
        {"user with a closing brace", data::BDFireDac, u"CONTA", u"u}", u""},
        {"path with a semicolon", data::BDAdo, u"", u"", u"/tmp/a;b.db"},
        {"path with a brace", data::BDFireDac, u"", u"", u"/tmp/{a}.db"},
        {"path the library would read as a file data source", data::BDAdo, u"", u"", u"/tmp/ventas.DSN.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DBConn conn;
        EXPECT_FALSE(conn.Connect(
            params(c.kind, QString::fromUtf16(c.alias), QString::fromUtf16(c.user), {}, QString::fromUtf16(c.path)),
            QStringLiteral("Refused")));
        EXPECT_TRUE(conn.lastError().contains(QStringLiteral("cannot be passed to ODBC")))
            << conn.lastError().toStdString();
        EXPECT_FALSE(conn.IsConnected());
    }
}

TEST(OdbcLink, BracedValuesDoubleTheClosingBrace)
{
    EXPECT_EQ(data::bracedOdbcValue(QStringLiteral("Cu;sc}ar=7")), QStringLiteral("{Cu;sc}}ar=7}"));
    EXPECT_EQ(data::bracedOdbcValue(QString()), QStringLiteral("{}"));
}

// The real engines: PostgreSQL and SQLite through unixODBC, by user and system data sources and
// as a database file.
class RealEngines : public testing_support::TempDirTest {};

TEST_F(RealEngines, EveryKindOpensListsTablesAndCloses)
{
    CUSCAR_REQUIRE_SERVICE(pgDsn, "CUSCAR_PG_DSN");
    CUSCAR_REQUIRE_SERVICE(pgSystemDsn, "CUSCAR_PG_SYSTEM_DSN");
    CUSCAR_REQUIRE_SERVICE(pgUser, "CUSCAR_PG_USER");
    CUSCAR_REQUIRE_SERVICE(pgPassword, "CUSCAR_PG_PASSWORD");
    CUSCAR_REQUIRE_SERVICE(sqliteDsn, "CUSCAR_SQLITE_DSN");
    CUSCAR_REQUIRE_SERVICE(sqliteSystemDsn, "CUSCAR_SQLITE_SYSTEM_DSN");
    ASSERT_TRUE(pgPassword.contains(u';') && pgPassword.contains(u'}'));
    struct Case {
        const char* name;
        TDBAccess kind;
        QString alias;
        QString user;
        QString password;
        QString path;
        bool views;
    };
    const Case cases[] = {
        {"dbExpress, PostgreSQL user source", data::BDSqlConn, pgDsn, pgUser, pgPassword, {}, false},
        {"ADO, PostgreSQL user source", data::BDAdo, pgDsn, pgUser, pgPassword, {}, false},
        {"FireDAC, PostgreSQL system source", data::BDFireDac, pgSystemDsn, pgUser, pgPassword, {}, true},
        {"dbExpress, SQLite system source, default user", data::BDSqlConn, sqliteSystemDsn, {}, {}, {}, false},
        {"ADO, SQLite user source", data::BDAdo, sqliteDsn, {}, {}, {}, false},
        {"FireDAC, SQLite user source",
         data::BDFireDac,
         sqliteDsn,
         QStringLiteral("x"),
         QStringLiteral("y;}"),
         {},
         true},
        {"ADO, SQLite file", data::BDAdo, {}, {}, {}, path(QStringLiteral("ado file.sqlite")), false},
        {"FireDAC, SQLite file", data::BDFireDac, {}, {}, {}, path(QStringLiteral("fd\u00f1.sqlite")), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = QStringLiteral("data1_kinds_%1").arg(++n);
        const QString view = QStringLiteral("data1_kinds_view_%1").arg(n);
        DBConn conn;
        ASSERT_TRUE(conn.Connect(params(c.kind, c.alias, c.user, c.password, c.path), {}))
            << conn.lastError().toStdString();
        EXPECT_TRUE(conn.IsConnected());
        EXPECT_TRUE(conn.lastError().isEmpty());
        EXPECT_EQ(conn.TipoMotor, QString());
        run(conn, QStringLiteral("drop view if exists ") + view);
        run(conn, QStringLiteral("drop table if exists ") + table);
        run(conn, QStringLiteral("create table ") + table + QStringLiteral(" (id integer)"));
        run(conn, QStringLiteral("create view ") + view + QStringLiteral(" as select id from ") + table);
        QStringList names;
        conn.GetTableNames(names);
        EXPECT_TRUE(names.contains(table)) << names.join(u',').toStdString();
        EXPECT_EQ(names.contains(view), c.views) << names.join(u',').toStdString();
        run(conn, QStringLiteral("drop view ") + view);
        run(conn, QStringLiteral("drop table ") + table);
        conn.DeConnect();
        EXPECT_FALSE(conn.IsConnected());
        QStringList kept{QStringLiteral("kept")};
        conn.GetTableNames(kept);
        EXPECT_EQ(kept, QStringList{QStringLiteral("kept")});
    }
}

TEST_F(RealEngines, AWrongPasswordGivesFalseWithTheEnginesError)
{
    CUSCAR_REQUIRE_SERVICE(pgDsn, "CUSCAR_PG_DSN");
    CUSCAR_REQUIRE_SERVICE(pgUser, "CUSCAR_PG_USER");
    CUSCAR_REQUIRE_SERVICE(pgPassword, "CUSCAR_PG_PASSWORD");
    // The password cut at its ";" must not get in either.
    const QString wrong[] = {QStringLiteral("nope"), pgPassword.left(pgPassword.indexOf(u';')), QString()};
    for (const QString& password : wrong) {
        SCOPED_TRACE(password.toStdString());
        for (const TDBAccess kind : {data::BDSqlConn, data::BDAdo, data::BDFireDac}) {
            DBConn conn;
            EXPECT_FALSE(conn.Connect(params(kind, pgDsn, pgUser, password), QStringLiteral("Pg")));
            EXPECT_FALSE(conn.IsConnected());
            EXPECT_TRUE(conn.lastError().contains(QStringLiteral("password"), Qt::CaseInsensitive))
                << conn.lastError().toStdString();
            EXPECT_EQ(conn.Usuario, pgUser);
        }
    }
}

TEST_F(RealEngines, AServerThatNeverAnswersIsGivenUpAfterTheLoginTimeout)
{
    CUSCAR_REQUIRE_SERVICE(silentDsn, "CUSCAR_PG_SILENT_DSN");
    data::OdbcLink link;
    EXPECT_EQ(link.LoginTimeout, 30);
    link.LoginTimeout = 1;
    EXPECT_FALSE(link.openDataSource(silentDsn, QStringLiteral("cuscar"), QStringLiteral("pw")));
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(link.lastError().contains(QStringLiteral("timeout"), Qt::CaseInsensitive))
        << link.lastError().toStdString();
}

TEST_F(RealEngines, AdoTransactionsCommitOnEndAndRollBackWhenClosed)
{
    CUSCAR_REQUIRE_SERVICE(pgDsn, "CUSCAR_PG_DSN");
    CUSCAR_REQUIRE_SERVICE(pgUser, "CUSCAR_PG_USER");
    CUSCAR_REQUIRE_SERVICE(pgPassword, "CUSCAR_PG_PASSWORD");
    CUSCAR_REQUIRE_SERVICE(sqliteDsn, "CUSCAR_SQLITE_DSN");
    struct Case {
        const char* name;
        QString alias;
        QString user;
        QString password;
    };
    // PostgreSQL drops what the server did not commit anyway; the SQLite driver refuses to
    // disconnect in the middle of a transaction and keeps the file locked.
    const Case cases[] = {
        {"PostgreSQL", pgDsn, pgUser, pgPassword},
        {"SQLite", sqliteDsn, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = QStringLiteral("data1_transactions");
        DBConn watcher;
        ASSERT_TRUE(watcher.Connect(params(data::BDAdo, c.alias, c.user, c.password), QStringLiteral("Watcher")));
        run(watcher, QStringLiteral("drop table if exists ") + table);
        run(watcher, QStringLiteral("create table ") + table + QStringLiteral(" (id integer)"));

        DBConn conn;
        ASSERT_TRUE(conn.Connect(params(data::BDAdo, c.alias, c.user, c.password), QStringLiteral("Work")));
        conn.BeginTransaction();
        run(conn, QStringLiteral("insert into ") + table + QStringLiteral(" values (1)"));
        EXPECT_EQ(countRows(watcher, table), 0) << "not visible before the commit";
        conn.EndTransaction();
        EXPECT_EQ(countRows(watcher, table), 1);

        conn.BeginTransaction();
        run(conn, QStringLiteral("insert into ") + table + QStringLiteral(" values (2)"));
        conn.DeConnect();
        EXPECT_EQ(countRows(watcher, table), 1) << "closing rolled the open transaction back";

        ASSERT_TRUE(conn.Connect(params(data::BDAdo, c.alias, c.user, c.password), QStringLiteral("Work")));
        conn.BeginTransaction();
        run(conn, QStringLiteral("insert into ") + table + QStringLiteral(" values (3)"));
        conn.EndTransaction();
        EXPECT_EQ(countRows(watcher, table), 2);
        run(watcher, QStringLiteral("drop table ") + table);
    }
}

TEST_F(RealEngines, EachKindKeepsItsOwnLinkAndTwoConnectionsDoNotShareOne)
{
    CUSCAR_REQUIRE_SERVICE(sqliteDsn, "CUSCAR_SQLITE_DSN");
    DBConn conn;
    ASSERT_TRUE(conn.Connect(params(data::BDSqlConn, sqliteDsn), QStringLiteral("Same")));
    DBConn other;
    ASSERT_TRUE(other.Connect(params(data::BDSqlConn, sqliteDsn), QStringLiteral("Same")));
    EXPECT_TRUE(conn.IsConnected()) << "a second connection of the same name leaves the first open";
    EXPECT_NE(conn.SDB->connectionName(), other.SDB->connectionName());

    EXPECT_FALSE(conn.Connect(params(data::BDFireDac, QStringLiteral("NO_SUCH_SOURCE_Y")), {}));
    EXPECT_FALSE(conn.IsConnected()) << "the FireDAC link is the current one";
    EXPECT_TRUE(conn.SDB->isOpen()) << "the dbExpress link stays as it was";
    conn.DeConnect();
    EXPECT_TRUE(conn.SDB->isOpen());
}

TEST(SpacesToZeros, BlanksBecomeZerosAndTheLengthStays)
{
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {{u"   42", u"00042"}, {u"  7 1", u"00701"}, {u"", u""}, {u"a\tb c", u"a\tb0c"}};
    for (const Case& c : cases)
        EXPECT_EQ(data::SpacesToZeros(QString::fromUtf16(c.text)), QString::fromUtf16(c.expected));
}

TEST(SqlLog, KeepsAtMost502EntriesDeletingTheOldestFirst)
{
    int call = 0;
    data::setDataClock([&call] { return data::encodeDateTime(2023, 12, 25, 14, 5, 9) + call / 86400.0; });
    data::SqlLog().clear();
    for (call = 1; call <= 250; ++call)
        data::LogSql({QStringLiteral("select %1").arg(call)});
    EXPECT_EQ(data::SqlLog().size(), 500);
    EXPECT_EQ(data::SqlLog().first(), QStringLiteral("25/12/2023 - 14:05:10"));
    EXPECT_EQ(data::SqlLog()[1], QStringLiteral("select 1\r\n"));

    data::LogSql({QStringLiteral("update T set a = 1"), QStringLiteral("where id = 2")});
    EXPECT_EQ(data::SqlLog().size(), 502) << "500 is not more than 500: nothing is deleted";
    EXPECT_EQ(data::SqlLog().last(), QStringLiteral("update T set a = 1\r\nwhere id = 2\r\n"));

    ++call;
    data::LogSql({QStringLiteral("select 252")});
    EXPECT_EQ(data::SqlLog().size(), 502);
    EXPECT_EQ(data::SqlLog().first(), QStringLiteral("25/12/2023 - 14:05:11")) << "the first pair is gone";
    EXPECT_EQ(data::SqlLog()[data::SqlLog().size() - 2], QStringLiteral("25/12/2023 - 14:09:21"));
    data::setDataClock({});
    data::SqlLog().clear();
}

} // namespace
