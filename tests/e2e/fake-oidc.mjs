// A tiny OpenID Connect provider for browser tests: discovery, an approval page that sends the browser
// back with a code, a token endpoint that checks the client secret and the PKCE verifier, a key set and,
// when asked for, a UserInfo endpoint. ID tokens are RS256, signed with a key made when the provider starts.
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { createServer } from 'node:http';

const b64url = (buf) => Buffer.from(buf).toString('base64url');
const escape = (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

/**
 * Starts the provider on a free loopback port. `person` holds the claims of whoever approves
 * (sub, preferred_username, name, email, groups). With `userinfo` (claims), the ID token names only
 * the person's `sub` and the UserInfo endpoint answers `userinfo` to the access token it issued.
 * Resolves to { issuer, tokenRequests, stop }.
 */
export async function startFakeOidc({ clientId, clientSecret, person, userinfo }) {
  const { publicKey, privateKey } = generateKeyPairSync('rsa', { modulusLength: 2048 });
  const jwk = { ...publicKey.export({ format: 'jwk' }), kid: 'e2e-key', use: 'sig', alg: 'RS256' };
  const codes = new Map();
  const accessTokens = new Set();
  const tokenRequests = [];
  let issuer = '';

  const idToken = (claims) => {
    const input = `${b64url(JSON.stringify({ alg: 'RS256', typ: 'JWT', kid: jwk.kid }))}.${b64url(JSON.stringify(claims))}`;
    return `${input}.${b64url(sign('sha256', Buffer.from(input), privateKey))}`;
  };
  const json = (res, status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body));
  };
  const readBody = (req) => new Promise((resolve) => {
    let data = '';
    req.on('data', (d) => { data += d; });
    req.on('end', () => resolve(new URLSearchParams(data)));
  });

  const server = createServer(async (req, res) => {
    const url = new URL(req.url, issuer);
    if (req.method === 'GET' && url.pathname === '/.well-known/openid-configuration') {
      return json(res, 200, {
        issuer, authorization_endpoint: `${issuer}/authorize`, token_endpoint: `${issuer}/token`, jwks_uri: `${issuer}/jwks`,
        response_types_supported: ['code'], id_token_signing_alg_values_supported: ['RS256'],
        code_challenge_methods_supported: ['S256'], token_endpoint_auth_methods_supported: ['client_secret_basic'],
        ...(userinfo ? { userinfo_endpoint: `${issuer}/userinfo` } : {}),
      });
    }
    if (req.method === 'GET' && url.pathname === '/userinfo' && userinfo) {
      const token = (req.headers.authorization ?? '').replace(/^Bearer /, '');
      return accessTokens.has(token) ? json(res, 200, userinfo) : json(res, 401, { error: 'invalid_token' });
    }
    if (req.method === 'GET' && url.pathname === '/jwks') return json(res, 200, { keys: [jwk] });
    if (req.method === 'GET' && url.pathname === '/authorize') {
      // The provider's own sign-in page: the person is known already and only approves.
      const hidden = [...url.searchParams].map(([k, v]) => `<input type="hidden" name="${escape(k)}" value="${escape(v)}">`).join('');
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      return res.end(`<!doctype html><html lang="en"><title>Fake IdP</title><h1>Fake IdP</h1>
        <p>Signed in as ${escape(person.preferred_username)}.</p><form method="post" action="/authorize">${hidden}
        <button>Approve</button></form></html>`);
    }
    if (req.method === 'POST' && url.pathname === '/authorize') {
      const asked = await readBody(req);
      if (asked.get('client_id') !== clientId || asked.get('code_challenge_method') !== 'S256') return json(res, 400, { error: 'invalid_request' });
      const code = b64url(randomBytes(12));
      codes.set(code, asked);
      const back = new URL(asked.get('redirect_uri'));
      back.searchParams.set('code', code);
      back.searchParams.set('state', asked.get('state'));
      res.writeHead(302, { Location: back.href });
      return res.end();
    }
    if (req.method === 'POST' && url.pathname === '/token') {
      const form = await readBody(req);
      tokenRequests.push(Object.fromEntries(form));
      const expected = `Basic ${Buffer.from(`${encodeURIComponent(clientId)}:${encodeURIComponent(clientSecret)}`).toString('base64')}`;
      if (req.headers.authorization !== expected) return json(res, 401, { error: 'invalid_client' });
      const asked = codes.get(form.get('code'));
      codes.delete(form.get('code'));
      const verifier = form.get('code_verifier') ?? '';
      if (!asked || asked.get('redirect_uri') !== form.get('redirect_uri')
        || b64url(createHash('sha256').update(verifier).digest()) !== asked.get('code_challenge')) {
        return json(res, 400, { error: 'invalid_grant' });
      }
      const now = Math.floor(Date.now() / 1000);
      const accessToken = b64url(randomBytes(16));
      accessTokens.add(accessToken);
      return json(res, 200, {
        access_token: accessToken, token_type: 'Bearer', expires_in: 300,
        id_token: idToken({
          iss: issuer, aud: clientId, iat: now, exp: now + 300, nonce: asked.get('nonce'), ...(userinfo ? { sub: person.sub } : person),
        }),
      });
    }
    res.writeHead(404);
    res.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  issuer = `http://127.0.0.1:${server.address().port}`;
  return {
    issuer,
    tokenRequests,
    stop: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }),
  };
}
