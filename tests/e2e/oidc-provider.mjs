// The npm package oidc-provider (a certified OpenID Connect provider) in its default, conformant
// configuration, for browser tests: the authorization code flow with its own login and consent pages,
// profile, e-mail and group claims given through UserInfo only (never in the ID token of a code
// flow), and signing keys made when it starts: RSA for RS256 and an EC P-256 key for ES256.
import { generateKeyPairSync, randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { ROOT } from './lib.mjs';

const require = createRequire(path.join(ROOT, 'web/package.json'));

const signingKey = (type, options, alg) => ({
  ...generateKeyPairSync(type, options).privateKey.export({ format: 'jwk' }), kid: `${alg.toLowerCase()}-key`, use: 'sig', alg,
});

/**
 * Starts the provider on a free loopback port. `clients` are registered as they are given (client
 * metadata); `accounts` maps a login name to the claims the provider holds for it. Resolves to
 * { issuer, events, stop }.
 */
export async function startOidcProvider({ clients, accounts }) {
  const { Provider } = await import(pathToFileURL(require.resolve('oidc-provider')).href);
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const issuer = `http://127.0.0.1:${server.address().port}`;
  const provider = new Provider(issuer, {
    clients,
    jwks: { keys: [signingKey('rsa', { modulusLength: 2048 }, 'RS256'), signingKey('ec', { namedCurve: 'P-256' }, 'ES256')] },
    cookies: { keys: [randomBytes(24).toString('base64url')] },
    // The standard scopes and their claims, and a "groups" scope for the group claim.
    claims: {
      openid: ['sub'], profile: ['name', 'preferred_username'], email: ['email', 'email_verified'], groups: ['groups'],
    },
    async findAccount(ctx, sub) {
      if (!accounts[sub]) return undefined;
      return { accountId: sub, claims: async () => ({ sub, ...accounts[sub] }) };
    },
  });
  // What the relying party asked for and was given: UserInfo requests answered, the ID tokens'
  // algorithms, and the provider's own errors.
  const events = { errors: [], userinfo: 0, idTokenAlgs: [] };
  for (const name of ['server_error', 'grant.error', 'authorization.error', 'userinfo.error']) {
    provider.on(name, (ctx, error) => events.errors.push(`${name}: ${error?.message}`));
  }
  provider.use(async (ctx, next) => {
    await next();
    if (ctx.path === '/me' && ctx.status === 200) events.userinfo += 1;
    if (ctx.path === '/token' && typeof ctx.body?.id_token === 'string') {
      events.idTokenAlgs.push(JSON.parse(Buffer.from(ctx.body.id_token.split('.')[0], 'base64url')).alg);
    }
  });
  server.on('request', provider.callback());
  return {
    issuer,
    events,
    stop: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }),
  };
}
