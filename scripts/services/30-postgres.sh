# PostgreSQL on 127.0.0.1 in a throw-away cluster, and the ODBC configuration the database tests
# read: drivers and system data sources under ODBCSYSINI, user data sources in ODBCINI. Sourced by
# scripts/with-services. PostgreSQL refuses to run as root: as root, initdb and pg_ctl run as the
# user postgres (through runuser, no sudo needed).
#
# Exports:
#   ODBCSYSINI, ODBCINI          the private ODBC configuration (written before any test starts:
#                                unixODBC reads its data-source list once per process)
#   CUSCAR_PG_PORT               port on 127.0.0.1
#   CUSCAR_PG_DATABASE           database owned by CUSCAR_PG_USER
#   CUSCAR_PG_USER, CUSCAR_PG_PASSWORD   a role with a password holding ";", "}" and "="
#   CUSCAR_PG_DSN, CUSCAR_PG_SYSTEM_DSN          user and system data sources of that database
#   CUSCAR_SQLITE_DSN, CUSCAR_SQLITE_SYSTEM_DSN  user and system data sources of SQLite files
#   CUSCAR_BOTH_DSN              listed for the user (SQLite3) and for the system (PostgreSQL)
#   CUSCAR_PG_SILENT_DSN         a PostgreSQL data source on a port that takes connections and
#                                never answers, as a stuck server would
#   CUSCAR_SQLITE_DIR            a folder where tests may create SQLite database files

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z $pg_bin ]]; then
    echo "with-services: PostgreSQL is not installed (scripts/install-deps)" >&2
    return 1
fi
as_postgres() {
    if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

pg_dir=$CUSCAR_SERVICES_DIR/pg
mkdir -p "$pg_dir"
export CUSCAR_PG_PORT CUSCAR_PG_DATABASE=cuscar CUSCAR_PG_USER=cuscar CUSCAR_PG_PASSWORD='Cu;sc}ar=7'
CUSCAR_PG_PORT=$(free_port)
pg_super_password=super-$RANDOM$RANDOM
printf '%s\n' "$pg_super_password" >"$pg_dir/pwfile"
if [[ $(id -u) -eq 0 ]]; then chown -R postgres "$pg_dir"; fi
as_postgres "$pg_bin/initdb" -D "$pg_dir/data" -U postgres --pwfile="$pg_dir/pwfile" --auth=scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 >"$pg_dir/initdb.log" 2>&1 ||
    { cat "$pg_dir/initdb.log" >&2; return 1; }
rm -f "$pg_dir/pwfile"

stop_postgres() {
    as_postgres "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop
}
# Registered before the start: a start that times out or is interrupted may leave a server running.
SERVICE_STOPS+=(stop_postgres)
as_postgres "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 30 \
    -o "-p $CUSCAR_PG_PORT -c listen_addresses=127.0.0.1 -c unix_socket_directories=$pg_dir -c fsync=off" \
    start >/dev/null || { cat "$pg_dir/server.log" >&2; return 1; }

PGPASSWORD=$pg_super_password psql -h 127.0.0.1 -p "$CUSCAR_PG_PORT" -U postgres -d postgres -v ON_ERROR_STOP=1 -qAt \
    -c "CREATE ROLE $CUSCAR_PG_USER LOGIN PASSWORD '${CUSCAR_PG_PASSWORD//\'/\'\'}'" \
    -c "CREATE DATABASE $CUSCAR_PG_DATABASE OWNER $CUSCAR_PG_USER" >/dev/null

# ODBC: the two drivers, then user and system data sources of each engine. The SQLite files get a
# lock wait, since tests run in parallel processes.
odbc_dir=$CUSCAR_SERVICES_DIR/odbc
export CUSCAR_SQLITE_DIR=$CUSCAR_SERVICES_DIR/sqlite
mkdir -p "$odbc_dir" "$CUSCAR_SQLITE_DIR"
pg_driver=$(dpkg -L odbc-postgresql | grep '/psqlodbcw\.so$' | head -n 1)
sqlite_driver=$(dpkg -L libsqliteodbc | grep '/libsqlite3odbc\.so$' | head -n 1)
cat >"$odbc_dir/odbcinst.ini" <<INI
[PostgreSQL Unicode]
Driver=$pg_driver
[SQLite3]
Driver=$sqlite_driver
INI
pg_source() { # pg_source NAME [PORT]
    printf '[%s]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nDatabase=%s\nSSLmode=disable\n' \
        "$1" "${2:-$CUSCAR_PG_PORT}" "$CUSCAR_PG_DATABASE"
}
sqlite_source() { # sqlite_source NAME FILE
    printf '[%s]\nDriver=SQLite3\nDatabase=%s\nTimeout=20000\n' "$1" "$2"
}
# A stuck server: it takes connections and never says a word.
silent_port=$(free_port)
python3 -c 'import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(64)
held = []
while True:
    held.append(s.accept())' "$silent_port" &
SERVICE_PIDS+=($!)
wait_port "$silent_port" 10
export CUSCAR_PG_DSN=cuscar_pg CUSCAR_PG_SYSTEM_DSN=cuscar_pg_sys CUSCAR_PG_SILENT_DSN=cuscar_pg_silent
export CUSCAR_SQLITE_DSN=cuscar_sqlite CUSCAR_SQLITE_SYSTEM_DSN=cuscar_sqlite_sys CUSCAR_BOTH_DSN=cuscar_both
{
    pg_source "$CUSCAR_PG_SYSTEM_DSN"
    sqlite_source "$CUSCAR_SQLITE_SYSTEM_DSN" "$CUSCAR_SQLITE_DIR/system.sqlite"
    pg_source "$CUSCAR_BOTH_DSN"
    pg_source "$CUSCAR_PG_SILENT_DSN" "$silent_port"
} >"$odbc_dir/odbc.ini"
{
    pg_source "$CUSCAR_PG_DSN"
    sqlite_source "$CUSCAR_SQLITE_DSN" "$CUSCAR_SQLITE_DIR/user.sqlite"
    sqlite_source "$CUSCAR_BOTH_DSN" "$CUSCAR_SQLITE_DIR/both.sqlite"
} >"$odbc_dir/user-odbc.ini"
export ODBCSYSINI=$odbc_dir ODBCINI=$odbc_dir/user-odbc.ini
