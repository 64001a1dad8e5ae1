// Real TLS parts for the desktop tests: certificates made with openssl at test time, and Debian's
// nginx as the TLS front of a stand-in server on a loopback port, set up as an organisation would
// deploy it (the event stream passed through unbuffered).
import { spawn, execFile } from 'node:child_process';
import { X509Certificate } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import tls from 'node:tls';
import { promisify } from 'node:util';
import { APP, freePort, waitFor } from './lib.mjs';

const run = promisify(execFile);
// Debian puts it under /usr/sbin, which a user's PATH may leave out.
const NGINX = existsSync('/usr/sbin/nginx') ? '/usr/sbin/nginx' : 'nginx';

/** openssl time text (YYYYMMDDHHMMSSZ) of `days` from now. */
export function certTime(days) {
  return new Date(Date.now() + days * 86_400_000).toISOString().replace(/[-:T]/g, '').slice(0, 14) + 'Z';
}

/**
 * A certificate factory in `dir`: `authority(name)` makes a certificate authority; `server(options)`
 * a server certificate for `options.san` (localhost and 127.0.0.1 unless given), issued by
 * `options.issuer` (an authority) or self-signed, valid from `options.start` to `options.end` (openssl times). Each result holds the
 * paths of its `cert` and `key` and the certificate's SHA-256 `fingerprint` as the app shows it.
 */
export function certificateFactory(dir) {
  mkdirSync(path.join(dir, 'issued'), { recursive: true });
  writeFileSync(path.join(dir, 'index.txt'), '');
  writeFileSync(path.join(dir, 'serial'), '1000\n');
  const config = path.join(dir, 'openssl.cnf');
  writeFileSync(config, `[ca]
default_ca = test
[test]
database = ${dir}/index.txt
new_certs_dir = ${dir}/issued
serial = ${dir}/serial
default_md = sha256
policy = any
unique_subject = no
email_in_dn = no
[any]
organizationName = optional
commonName = supplied
[server]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = $ENV::BRIVAN_TEST_SAN
[authority]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
`);
  let n = 0;
  const issue = async ({ name, issuer, start = certTime(-1), end = certTime(30), extensions, san = 'DNS:localhost,IP:127.0.0.1' }) => {
    const base = path.join(dir, `${++n}`);
    const key = `${base}.key`;
    const csr = `${base}.csr`;
    const cert = `${base}.pem`;
    await run('openssl', ['req', '-new', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', csr,
      '-subj', `/O=Brivan Test/CN=${name}`]);
    const signer = issuer ? ['-cert', issuer.cert, '-keyfile', issuer.key] : ['-selfsign', '-keyfile', key];
    await run('openssl', ['ca', '-batch', '-config', config, '-notext', ...signer, '-in', csr, '-out', cert,
      '-startdate', start, '-enddate', end, '-extensions', extensions], { env: { ...process.env, BRIVAN_TEST_SAN: san } });
    return { cert, key, fingerprint: new X509Certificate(readFileSync(cert)).fingerprint256 };
  };
  return {
    authority: (name) => issue({ name, extensions: 'authority', start: certTime(-1), end: certTime(60) }),
    server: ({ name = 'localhost', ...rest } = {}) => issue({ name, ...rest, extensions: 'server' }),
  };
}

/** The SHA-256 fingerprint of the certificate a TLS server on `port` presents now. */
export function presentedFingerprint(port) {
  return new Promise((resolve, reject) => {
    const socket = tls.connect({ host: '127.0.0.1', port, servername: 'localhost', rejectUnauthorized: false }, () => {
      const fp = socket.getPeerX509Certificate()?.fingerprint256;
      socket.end();
      resolve(fp);
    });
    socket.once('error', reject);
  });
}

/**
 * nginx in front of `upstream` (an http:// origin), listening with TLS on a free loopback port.
 * `certificate` is what it presents; `present(other)` swaps it in (a reload, as a renewal would be)
 * and resolves once it is served. Resolves to { url, port, present, stop }.
 */
export async function startTlsFront(dir, upstream, certificate) {
  const port = await freePort();
  mkdirSync(path.join(dir, 'tmp'), { recursive: true });
  const cert = path.join(dir, 'front.pem');
  const key = path.join(dir, 'front.key');
  const install = (c) => { copyFileSync(c.cert, cert); copyFileSync(c.key, key); };
  install(certificate);
  const conf = path.join(dir, 'nginx.conf');
  const root = process.getuid?.() === 0;
  writeFileSync(conf, `${root ? 'user root;\n' : ''}worker_processes 1;
daemon off;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log warn;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path ${dir}/tmp/body;
  proxy_temp_path ${dir}/tmp/proxy;
  fastcgi_temp_path ${dir}/tmp/fastcgi;
  uwsgi_temp_path ${dir}/tmp/uwsgi;
  scgi_temp_path ${dir}/tmp/scgi;
  server {
    listen 127.0.0.1:${port} ssl;
    server_name localhost;
    ssl_certificate ${cert};
    ssl_certificate_key ${key};
    client_max_body_size 100m;
    location / {
      proxy_pass ${upstream};
      proxy_http_version 1.1;
      proxy_set_header Host $host;
      proxy_set_header X-Forwarded-Proto https;
      proxy_set_header Connection "";
      # Answers stream as they are written: the chat's event stream must not wait in a buffer.
      proxy_buffering off;
      proxy_cache off;
      proxy_read_timeout 300s;
    }
  }
}
`);
  const child = spawn(NGINX, ['-p', dir, '-c', conf, '-e', path.join(dir, 'error.log')], { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  await waitFor(() => presentedFingerprint(port).then((fp) => fp === certificate.fingerprint), {
    timeoutMs: 15_000, what: `nginx on ${port} ${stderr}`,
  });
  return {
    url: `https://localhost:${port}`,
    port,
    async present(other) {
      install(other);
      child.kill('SIGHUP');
      await waitFor(() => presentedFingerprint(port).then((fp) => fp === other.fingerprint), { timeoutMs: 15_000, what: 'the new certificate' });
    },
    async stop() {
      child.kill('SIGQUIT');
      await exited;
    },
  };
}

/**
 * A wrapper around the app that gives it (and its web engine) `bundle` as the system's trust store,
 * in a mount namespace of its own: the machine's store is left as it is. Null when this machine
 * allows no unprivileged namespaces.
 */
export async function appWithTrustStore(dir, bundle) {
  try {
    await run('unshare', ['-rm', 'true']);
  } catch {
    return null;
  }
  const wrapper = path.join(dir, 'app-with-trust-store.sh');
  const uid = process.getuid?.() ?? 0;
  const gid = process.getgid?.() ?? 0;
  // The outer namespace maps us to root so the store can be mounted over; the inner one gives the
  // app its own user id back (the session bus and the display check it).
  writeFileSync(wrapper, `#!/bin/sh
exec unshare -rm sh -c 'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && exec unshare --map-user=${uid} --map-group=${gid} "$@"' '${bundle}' '${APP}' "$@"
`, { mode: 0o755 });
  return wrapper;
}
