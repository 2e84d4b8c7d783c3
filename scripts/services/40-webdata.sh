# The web data service on 127.0.0.1 (tests/servers/web_data_service.py), an SQLite database behind
# it. Plain HTTP, as the service's addresses are. Sourced by scripts/with-services.
#
# Exports:
#   CUSCAR_WEBDATA_URL       the service's address (path /ws/wsdata.exe)
#   CUSCAR_WEBDATA_ALIAS, CUSCAR_WEBDATA_USER, CUSCAR_WEBDATA_PASSWORD   the one account it knows;
#                            the password holds XML markup and ";"

webdata_dir=$CUSCAR_SERVICES_DIR/webdata
mkdir -p "$webdata_dir"
export CUSCAR_WEBDATA_ALIAS=CONTA CUSCAR_WEBDATA_USER=web CUSCAR_WEBDATA_PASSWORD='p<a>s&s;"1'
python3 "$CUSCAR_SOURCE_DIR/tests/servers/web_data_service.py" "$webdata_dir/port" "$webdata_dir/data.sqlite" \
    "$CUSCAR_WEBDATA_ALIAS" "$CUSCAR_WEBDATA_USER" "$CUSCAR_WEBDATA_PASSWORD" 2>"$webdata_dir/stderr" &
SERVICE_PIDS+=($!)
webdata_deadline=$((SECONDS + 10))
until [[ -s $webdata_dir/port ]]; do
    if ((SECONDS >= webdata_deadline)); then
        echo "with-services: the web data service did not start" >&2
        cat "$webdata_dir/stderr" >&2
        return 1
    fi
    sleep 0.05
done
export CUSCAR_WEBDATA_URL="http://127.0.0.1:$(cat "$webdata_dir/port")/ws/wsdata.exe"
