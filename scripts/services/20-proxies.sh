# Two proxies in front of the HTTPS echo server (10-https.sh), both asking for credentials:
# tinyproxy with Basic authentication (it answers a wrong password with 401), and squid offering
# Basic, Digest and NTLM (its fake NTLM helper accepts any password; a wrong one gets 407 from
# Basic and Digest). Both tunnel (CONNECT) only to the echo server's port.
# Exports CUSCAR_TINYPROXY_PORT, CUSCAR_SQUID_PORT, CUSCAR_PROXY_USER and CUSCAR_PROXY_PASS.
export CUSCAR_PROXY_USER=cuscar CUSCAR_PROXY_PASS='pr0xy-Pass'
export CUSCAR_TINYPROXY_PORT CUSCAR_SQUID_PORT

tinyproxy_dir=$CUSCAR_SERVICES_DIR/tinyproxy
mkdir -p "$tinyproxy_dir"
CUSCAR_TINYPROXY_PORT=$(free_port)
cat >"$tinyproxy_dir/tinyproxy.conf" <<CONF
Port $CUSCAR_TINYPROXY_PORT
Listen 127.0.0.1
Allow 127.0.0.1
Timeout 30
ConnectPort $CUSCAR_HTTPS_PORT
BasicAuth $CUSCAR_PROXY_USER $CUSCAR_PROXY_PASS
LogFile "$tinyproxy_dir/tinyproxy.log"
PidFile "$tinyproxy_dir/tinyproxy.pid"
LogLevel Connect
CONF
# As root tinyproxy wants to drop to an unprivileged user, who must be able to write its folder.
if [[ $(id -u) -eq 0 ]]; then
    echo "User nobody" >>"$tinyproxy_dir/tinyproxy.conf"
    chown -R nobody "$tinyproxy_dir"
fi
tinyproxy -d -c "$tinyproxy_dir/tinyproxy.conf" >"$tinyproxy_dir/stdout" 2>&1 &
SERVICE_PIDS+=($!)

squid_dir=$CUSCAR_SERVICES_DIR/squid
mkdir -p "$squid_dir"
CUSCAR_SQUID_PORT=$(free_port)
printf '%s:%s\n' "$CUSCAR_PROXY_USER" "$(openssl passwd -apr1 "$CUSCAR_PROXY_PASS")" >"$squid_dir/passwd"
printf '%s:%s\n' "$CUSCAR_PROXY_USER" "$CUSCAR_PROXY_PASS" >"$squid_dir/digest_passwd"
cat >"$squid_dir/squid.conf" <<CONF
http_port 127.0.0.1:$CUSCAR_SQUID_PORT
pid_filename $squid_dir/squid.pid
cache_log $squid_dir/cache.log
access_log stdio:$squid_dir/access.log
cache deny all
cache_mem 8 MB
coredump_dir $squid_dir
netdb_filename none
pinger_enable off
logfile_rotate 0
shutdown_lifetime 0 seconds
auth_param basic program /usr/lib/squid/basic_ncsa_auth $squid_dir/passwd
auth_param basic realm cuscar
auth_param basic children 1 startup=1 idle=1
auth_param digest program /usr/lib/squid/digest_file_auth $squid_dir/digest_passwd
auth_param digest realm cuscar
auth_param digest children 1 startup=1 idle=1
auth_param ntlm program /usr/lib/squid/ntlm_fake_auth
auth_param ntlm children 1 startup=1 idle=1
acl authed proxy_auth REQUIRED
acl echo_port port $CUSCAR_HTTPS_PORT
acl CONNECT method CONNECT
http_access deny CONNECT !echo_port
http_access allow localhost authed
http_access deny all
CONF
# As root squid drops to the user proxy, which must own its folder.
if [[ $(id -u) -eq 0 ]]; then chown -R proxy "$squid_dir"; fi
squid -N -f "$squid_dir/squid.conf" >"$squid_dir/stdout" 2>&1 &
SERVICE_PIDS+=($!)

wait_port "$CUSCAR_TINYPROXY_PORT" 10 || { cat "$tinyproxy_dir/stdout" >&2; return 1; }
wait_port "$CUSCAR_SQUID_PORT" 30 || { cat "$squid_dir/stdout" "$squid_dir/cache.log" >&2; return 1; }
