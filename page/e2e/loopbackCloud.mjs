// A stand-in for the Lorvane cloud service on 127.0.0.1, for the page's unit tests and the
// end-to-end tests. It speaks the service's API under "/api/studio" with a bearer API key, keeps
// one store per key, gives ids, treats the same content hash under one key as a duplicate and
// logs every request. Hooks replace the answer of one method and path: a status and body, a
// hold until the test lets it go, or a dropped connection.
import { createServer } from 'node:http'
import { WAIT_MS, within } from './waits.mjs'

const BASE = '/api/studio'

function json(res, status, value) {
  const text = JSON.stringify(value)
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) })
  res.end(text)
}

function symbolsOf(upload) {
  const seen = []
  for (const d of upload.deals ?? []) if (typeof d.symbol === 'string' && d.symbol && !seen.includes(d.symbol)) seen.push(d.symbol)
  return seen
}

function backtestSummary(id, upload) {
  const s = upload.settings ?? {}
  const r = upload.results ?? {}
  return {
    cloud_id: id,
    name: upload.name ?? null,
    ea_name: s.ea_name ?? null,
    source_type: upload.source_type,
    symbols: symbolsOf(upload),
    timeframe: s.timeframe ?? null,
    period_from: s.period_from ?? null,
    period_to: s.period_to ?? null,
    total_net_profit: r.total_net_profit ?? null,
    gross_profit: r.gross_profit ?? null,
    gross_loss: r.gross_loss ?? null,
    profit_factor: r.profit_factor ?? null,
    profit_trades: r.profit_trades ?? null,
    loss_trades: r.loss_trades ?? null,
    total_trades: r.total_trades ?? null,
    balance_dd_max: r.balance_dd_max ?? null,
    balance_dd_max_pct: r.balance_dd_max_pct ?? null,
  }
}

function backtestRecord(id, upload) {
  return {
    cloud_id: id,
    name: upload.name ?? null,
    source_type: upload.source_type,
    settings: { ...upload.settings, symbols: symbolsOf(upload) },
    results: upload.results ?? {},
    deals: upload.deals ?? [],
  }
}

function portfolioSummary(id, upload, store) {
  const sum = (key) =>
    upload.items.reduce((s, i) => s + (store.backtests.get(i.cloud_backtest_id)?.results?.[key] ?? 0) * i.multiplier, 0)
  const count = (key) => upload.items.reduce((s, i) => s + (store.backtests.get(i.cloud_backtest_id)?.results?.[key] ?? 0), 0)
  return {
    cloud_id: id,
    name: upload.name,
    description: upload.description ?? null,
    items_count: upload.items.length,
    net_profit: sum('total_net_profit'),
    gross_profit: sum('gross_profit'),
    gross_loss: sum('gross_loss'),
    trades: count('total_trades'),
    wins: count('profit_trades'),
  }
}

// `accounts`: API key -> account record answered by /auth/me (for instance {user: {email}}).
// `releases`: the items of /releases.
export async function startLoopbackCloud({ accounts = {}, releases = [], firstId = 101 } = {}) {
  const stores = new Map()
  const hooks = new Map()
  const log = []
  const waiters = []
  let nextId = firstId

  function count(method, path) {
    return log.filter((r) => r.method === method && r.path === `${BASE}${path}`).length
  }

  function wake() {
    for (const w of [...waiters]) {
      if (count(w.method, w.path) >= w.n) {
        waiters.splice(waiters.indexOf(w), 1)
        w.resolve()
      }
    }
  }

  function storeOf(key) {
    if (!stores.has(key)) stores.set(key, { backtests: new Map(), portfolios: new Map() })
    return stores.get(key)
  }

  // Adds one upload under the key as a POST would; answers {cloud_id, duplicate}.
  function add(key, kind, upload) {
    const store = storeOf(key)[kind]
    for (const [id, held] of store) if (held.content_hash === upload.content_hash) return { cloud_id: id, duplicate: true }
    const id = nextId++
    store.set(id, upload)
    return { cloud_id: id, duplicate: false }
  }

  function route(method, path, key, body, res) {
    const account = accounts[key]
    if (path === '/releases' && method === 'GET') return json(res, 200, { items: releases })
    if (!account) return json(res, 401, { error: 'Invalid API key' })
    const store = storeOf(key)
    if (path === '/auth/me' && method === 'GET') return json(res, 200, account)
    const m = /^\/(backtests|portfolios)(?:\/(\d+))?$/.exec(path)
    if (!m) return json(res, 404, { error: 'Not found' })
    const [, kind, idText] = m
    if (idText !== undefined) {
      if (method !== 'GET') return json(res, 405, { error: 'Method not allowed' })
      const id = Number(idText)
      const held = store[kind].get(id)
      if (!held) return json(res, 404, { error: `No ${kind.slice(0, -1)} #${id}` })
      if (kind === 'backtests') return json(res, 200, backtestRecord(id, held))
      return json(res, 200, { cloud_id: id, name: held.name, description: held.description ?? null, items: held.items })
    }
    if (method === 'GET') {
      const items = [...store[kind]].map(([id, held]) =>
        kind === 'backtests' ? backtestSummary(id, held) : portfolioSummary(id, held, store),
      )
      return json(res, 200, { items })
    }
    if (method !== 'POST') return json(res, 405, { error: 'Method not allowed' })
    let upload
    try {
      upload = JSON.parse(body)
    } catch {
      return json(res, 400, { error: 'Body is not JSON' })
    }
    if (typeof upload?.content_hash !== 'string') return json(res, 400, { error: 'content_hash missing' })
    if (kind === 'portfolios') {
      const missing = (upload.items ?? []).find((i) => !store.backtests.has(i.cloud_backtest_id))
      if (!Array.isArray(upload.items) || missing) return json(res, 409, { error: 'Unknown member backtest' })
    }
    return json(res, 200, add(key, kind, upload))
  }

  async function answer(req, res, body) {
    const url = new URL(req.url, 'http://127.0.0.1')
    const auth = req.headers.authorization ?? null
    log.push({ method: req.method, path: url.pathname, authorization: auth, headers: req.headers, body })
    wake()
    if (!url.pathname.startsWith(`${BASE}/`)) return json(res, 404, { error: 'Not found' })
    const path = url.pathname.slice(BASE.length)
    const hook = hooks.get(`${req.method} ${path}`)
    if (hook?.wait) await hook.wait
    if (hook?.drop) {
      req.socket.destroy()
      return
    }
    if (hook && hook.status !== undefined) {
      const text = typeof hook.body === 'string' ? hook.body : hook.body === undefined ? '' : JSON.stringify(hook.body)
      res.writeHead(hook.status, { 'Content-Type': 'application/json', ...hook.headers })
      if (hook.dropBody) {
        res.flushHeaders()
        setImmediate(() => req.socket.destroy())
        return
      }
      res.end(text)
      return
    }
    const key = auth?.startsWith('Bearer ') ? auth.slice('Bearer '.length) : ''
    route(req.method, path, key, body, res)
  }

  const server = createServer((req, res) => {
    const chunks = []
    req.on('data', (c) => chunks.push(c))
    req.on('end', () => {
      answer(req, res, Buffer.concat(chunks).toString('utf8')).catch(() => req.socket.destroy())
    })
  })
  const sockets = new Set()
  server.on('connection', (s) => {
    sockets.add(s)
    s.on('close', () => sockets.delete(s))
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const port = server.address().port

  return {
    port,
    baseUrl: `http://127.0.0.1:${port}${BASE}`,
    // every request, in order: {method, path, authorization, headers, body (text)}
    log,
    // Replaces the answer of `method` and `path` (under the base path, e.g. "/backtests") until
    // cleared: {status, body, headers} answers that; {wait: promise} holds the request until the
    // promise settles, then answers as given or as usual; {drop: true} closes the connection
    // without an answer; with {status, headers, dropBody: true} the head is sent, then the
    // connection is closed.
    hook(method, path, behaviour) {
      hooks.set(`${method} ${path}`, behaviour)
    },
    clearHooks() {
      hooks.clear()
    },
    // A hook that holds `method path` until release() is called.
    hold(method, path, behaviour = {}) {
      let release
      const wait = new Promise((r) => (release = r))
      hooks.set(`${method} ${path}`, { ...behaviour, wait })
      return () => {
        hooks.delete(`${method} ${path}`)
        release()
      }
    },
    addBacktest: (key, upload) => add(key, 'backtests', upload),
    addPortfolio: (key, upload) => add(key, 'portfolios', upload),
    // the uploads held under a key: {backtests: Map(id -> upload), portfolios: Map}
    storeOf,
    // Settles once `n` requests of `method path` have arrived in all; fails after `ms`.
    arrived(method, path, n = 1, ms = WAIT_MS) {
      const arrival = new Promise((resolve) => {
        waiters.push({ method, path, n, resolve })
        wake()
      })
      return within(arrival, `${n} ${method} ${path} request(s) at the loopback cloud`, ms)
    },
    requests(method, path) {
      return log.filter((r) => r.method === method && r.path === `${BASE}${path}`)
    },
    async close() {
      for (const s of sockets) s.destroy()
      await new Promise((resolve) => server.close(resolve))
    },
  }
}
