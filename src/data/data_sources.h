#pragma once

#include <QString>

// Which database engine stands behind an ODBC data source, read from the system's data-source
// list: the driver text of the data source, then the engine name it contains.
namespace data {

// The list of ODBC data sources, as a seam so that tests can give driver texts of their own.
class DataSources {
public:
    virtual ~DataSources() = default;
    // The driver text of the data source named alias (ignoring ASCII case): the current user's
    // list first, then the system's; empty when neither lists it or alias is empty.
    [[nodiscard]] virtual QString driverText(const QString& alias) const = 0;
};

// Installs the list used from now on; nullptr restores the ODBC one. The caller keeps ownership.
void setDataSources(const DataSources* sources);
[[nodiscard]] const DataSources& dataSources();

// The ODBC driver manager's own list (SQLDataSources), user data sources before system ones.
// unixODBC reads its files once per process: the ODBCINI and ODBCSYSINI in force then hold.
class OdbcDataSources : public DataSources {
public:
    [[nodiscard]] QString driverText(const QString& alias) const override;
};

// The engine name for a driver text: "ACCESS", "INTERBASE", "SYBASE", "SQLSERVER", "ORACLE",
// "MYSQL" or "DBF" by the substrings the text holds (a later one wins), else empty.
[[nodiscard]] QString engineForDriver(const QString& driverText);

} // namespace data
