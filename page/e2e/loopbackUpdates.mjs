// A loopback update host for end-to-end tests, and minisign keys and signatures made here with
// Node's Ed25519 and BLAKE2b-512, in minisign's file formats.
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto'
import { createServer } from 'node:http'

const CHECK_PATH = '/updates/linux/x86_64/0.2.6'

function keyIdHex(id) {
  return Buffer.from(id).reverse().toString('hex').toUpperCase()
}

// A key pair; `pubkey` is the Base64 of the public-key file, as LRV_UPDATE_PUBKEY takes it.
export function minisignKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519')
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url')
  const id = randomBytes(8)
  const file = `untrusted comment: minisign public key: ${keyIdHex(id)}\n${Buffer.concat([Buffer.from('Ed'), id, raw]).toString('base64')}\n`
  return {
    pubkey: Buffer.from(file).toString('base64'),
    // The Base64 of the prehashed ("ED") signature file of `data`, signed as `version` for
    // linux-x86_64, as the release description carries it.
    signature(data, version) {
      const hash = createHash('blake2b512').update(data).digest()
      const sig = sign(null, hash, privateKey)
      const comment = `timestamp:1746093600\tfile:lorvane-studio\thashed\tversion:${version}\ttarget:linux-x86_64`
      const global = sign(null, Buffer.concat([sig, Buffer.from(comment)]), privateKey)
      const text =
        'untrusted comment: signature from a test key\n' +
        `${Buffer.concat([Buffer.from('ED'), id, sig]).toString('base64')}\n` +
        `trusted comment: ${comment}\n${global.toString('base64')}\n`
      return Buffer.from(text).toString('base64')
    },
  }
}

// Serves the check (204, or a release of `version` whose package is "/pkg") and the package with
// its Content-Length. With `holdHalf`, the package stops after its first half until release().
export async function startUpdateHost({ version = null, pkg = Buffer.alloc(0), signature = '', holdHalf = false } = {}) {
  const requests = []
  let releaseGate
  const gate = new Promise((r) => (releaseGate = r))
  const server = createServer(async (req, res) => {
    requests.push(req.url)
    if (req.url === CHECK_PATH) {
      if (version === null) {
        res.writeHead(204).end()
        return
      }
      const url = `http://127.0.0.1:${server.address().port}/pkg`
      const body = JSON.stringify({
        version,
        notes: 'Faster imports.',
        pub_date: '2025-05-01T10:00:00Z',
        platforms: { 'linux-x86_64': { url, signature } },
      })
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(body)
    } else if (req.url === '/pkg') {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': pkg.length })
      const half = Math.floor(pkg.length / 2)
      res.write(pkg.subarray(0, half))
      if (holdHalf) await gate
      res.end(pkg.subarray(half))
    } else {
      res.writeHead(404).end()
    }
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  const base = `http://127.0.0.1:${server.address().port}`
  return {
    // LRV_UPDATE_URL for a start against this host.
    updateUrl: `${base}/updates/{{target}}/{{arch}}/{{current_version}}`,
    requests,
    release: () => releaseGate(),
    stop: () => {
      releaseGate()
      server.closeAllConnections()
      return new Promise((r) => server.close(r))
    },
  }
}
