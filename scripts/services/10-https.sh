# HTTPS echo server (tests/servers/https_echo.py) with a CA and a server certificate made for this
# run, and a second CA that signs nothing the server shows.
# Exports CUSCAR_HTTPS_URL (https://localhost:PORT, no trailing slash), CUSCAR_HTTPS_PORT,
# CUSCAR_HTTPS_CA (the run's CA, PEM), CUSCAR_HTTPS_OTHER_CA and CUSCAR_HTTPS_CA_DIR (a hashed
# certificate folder holding the run's CA, as /etc/ssl/certs holds the system's).
https_dir=$CUSCAR_SERVICES_DIR/https
mkdir -p "$https_dir/hashed"
# The server certificate names localhost only, so https://127.0.0.1 shows a host-name mismatch.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=Cuscar Test CA" \
    -keyout "$https_dir/ca.key" -out "$https_dir/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=localhost" \
    -keyout "$https_dir/server.key" -out "$https_dir/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$https_dir/ext.cnf"
openssl x509 -req -in "$https_dir/server.csr" -CA "$https_dir/ca.pem" -CAkey "$https_dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$https_dir/ext.cnf" -out "$https_dir/server.pem" 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=Cuscar Other CA" \
    -keyout "$https_dir/other.key" -out "$https_dir/other.pem" 2>/dev/null
cp "$https_dir/ca.pem" "$https_dir/hashed/"
openssl rehash "$https_dir/hashed"

python3 "$CUSCAR_SOURCE_DIR/tests/servers/https_echo.py" "$https_dir/server.pem" "$https_dir/server.key" \
    "$https_dir/port" 2>"$https_dir/stderr" &
SERVICE_PIDS+=($!)
https_deadline=$((SECONDS + 10))
until [[ -s $https_dir/port ]]; do
    if ((SECONDS >= https_deadline)) || ! kill -0 "${SERVICE_PIDS[-1]}" 2>/dev/null; then
        echo "with-services: the HTTPS echo server did not start:" >&2
        cat "$https_dir/stderr" >&2
        return 1
    fi
    sleep 0.02
done
export CUSCAR_HTTPS_PORT CUSCAR_HTTPS_URL CUSCAR_HTTPS_CA CUSCAR_HTTPS_OTHER_CA CUSCAR_HTTPS_CA_DIR
CUSCAR_HTTPS_PORT=$(cat "$https_dir/port")
CUSCAR_HTTPS_URL=https://localhost:$CUSCAR_HTTPS_PORT
CUSCAR_HTTPS_CA=$https_dir/ca.pem
CUSCAR_HTTPS_OTHER_CA=$https_dir/other.pem
CUSCAR_HTTPS_CA_DIR=$https_dir/hashed
