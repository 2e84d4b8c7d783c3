#pragma once

#include "data/db_conn.h"
#include "data/odbc_link.h"
#include "data/sql_dataset.h"
#include "data/vel_query.h"

#include "common/test_support.h"

#include <memory>
#include <vector>

namespace testing_support {

using namespace Qt::StringLiterals;

// One connection of one kind to the engine under test, with a query on it.
struct Target {
    QString label;
    std::unique_ptr<data::DBConn> db;
    std::unique_ptr<data::OdbcLink> link;
    std::unique_ptr<data::TVelQuery> query;

    [[nodiscard]] QString connectionName() const
    {
        return link ? link->connectionName() : db->link()->connectionName();
    }
};

// Runs the same cases on a SQLite file of the test's own and on the shared PostgreSQL database
// (tables named after the test), through each kind of connection: the two streaming kinds and the
// buffered one.
class QueryOnEngine : public testing_support::TempDirTest, public ::testing::WithParamInterface<const char*> {
protected:
    [[nodiscard]] bool postgres() const { return QString::fromLatin1(GetParam()) == u"postgres"; }

    // Fresh targets; empty when the engine is not there (the test is then skipped or failed).
    std::vector<Target> openTargets()
    {
        std::vector<Target> targets;
        if (postgres()) {
            const QString dsn = testing_support::serviceValue("CUSCAR_PG_DSN");
            for (const auto kind : {data::BDFireDac, data::BDSqlConn, data::BDAdo}) {
                Target t{kindLabel(kind), std::make_unique<data::DBConn>(), nullptr, nullptr};
                data::TDBParameters p;
                p.Alias = dsn;
                p.Username = testing_support::serviceValue("CUSCAR_PG_USER");
                p.Password = testing_support::serviceValue("CUSCAR_PG_PASSWORD");
                p.Tipo = kind;
                EXPECT_TRUE(t.db->Connect(p, u"pg"_s)) << t.db->lastError().toStdString();
                t.query = std::make_unique<data::TVelQuery>(*t.db, false);
                targets.push_back(std::move(t));
            }
        } else {
            const QString file = path(u"query.sqlite"_s);
            for (const auto kind : {data::BDFireDac, data::BDAdo}) {
                Target t{kindLabel(kind), std::make_unique<data::DBConn>(), nullptr, nullptr};
                data::TDBParameters p;
                p.Path = file;
                p.Tipo = kind;
                EXPECT_TRUE(t.db->Connect(p, u"lite"_s)) << t.db->lastError().toStdString();
                t.query = std::make_unique<data::TVelQuery>(*t.db, false);
                targets.push_back(std::move(t));
            }
            // The dbExpress kind opens data sources only: here it runs on a link to the same file.
            Target t{kindLabel(data::BDSqlConn), nullptr, std::make_unique<data::OdbcLink>(), nullptr};
            EXPECT_TRUE(t.link->openFile(file)) << t.link->lastError().toStdString();
            t.query = std::make_unique<data::TVelQuery>(*t.link, data::BDSqlConn, false);
            targets.push_back(std::move(t));
        }
        return targets;
    }

    static QString kindLabel(data::TDBAccess kind)
    {
        return kind == data::BDFireDac   ? u"FireDAC kind"_s
               : kind == data::BDSqlConn ? u"dbExpress kind"_s
                                         : u"ADO kind"_s;
    }

    static void exec(const Target& t, const QString& statement) { data::runStatement(t.connectionName(), statement); }

    // Replaces table with the given columns and rows (each an INSERT's values).
    static void makeTable(const Target& t, const QString& table, const QString& columns, const QStringList& rows)
    {
        exec(t, u"drop table if exists "_s + table);
        exec(t, u"create table "_s + table + u" ("_s + columns + u')');
        for (const QString& row : rows)
            exec(t, u"insert into "_s + table + u" values ("_s + row + u')');
    }

    // On PostgreSQL, gives the targets a fresh schema of their own, so that tables with fixed
    // names ("TABLESUPDATE", "EDI00001") are never shared with a test running at the same time.
    void useOwnSchema(const std::vector<Target>& targets, const QString& schema) const
    {
        if (!postgres())
            return;
        exec(targets[0], u"drop schema if exists "_s + schema + u" cascade"_s);
        exec(targets[0], u"create schema "_s + schema);
        for (const Target& t : targets)
            exec(t, u"set search_path to "_s + schema);
    }

    // The values of the first column of every row, read by walking the query to its end.
    static QStringList readAll(data::TVelQuery& q)
    {
        QStringList values;
        while (!q.Eof()) {
            values.append(q.Fields(0).AsString());
            q.Next();
        }
        return values;
    }

    static void open(data::TVelQuery& q, const QStringList& sql)
    {
        q.SQL() = sql;
        q.setActive(true);
    }
};

// Skips (or fails, when services are required) the PostgreSQL instance without its service.
#define REQUIRE_ENGINE()                                                                                               \
    if (postgres()) {                                                                                                  \
        CUSCAR_REQUIRE_SERVICE(dsn, "CUSCAR_PG_DSN");                                                                  \
    }

} // namespace testing_support
