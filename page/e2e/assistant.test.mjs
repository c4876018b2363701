// The assistant folder over the real core: the Claude Code tab's working folder with its guide and
// commands, proposals dropped into the folder and confirmed in the frame's dialog, files that are
// no proposals, and the manual import; the settings page's General tab.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, startServe } from './harness.mjs'
import { answerDialog, focusedTestId, importReports, ipcCall, openApp, settled, themeShots } from './pageSteps.mjs'
import { startLoopbackCloud } from './loopbackCloud.mjs'
import { syntheticReport, syntheticTrades } from './syntheticReport.mjs'
import { until } from './waits.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')

const COMMANDS = [
  'lrv-studio list',
  'lrv-studio show <id>',
  'lrv-studio portfolio <id1,id2,...>',
  'lrv-studio optimize all --objective maxRetDd',
  'lrv-studio save-portfolio --name "Mix" --items "1:1,2:0.5"',
]

let bin
let opened
let cloud
let serve
let browser
let context
let page
let folder
let errors
const ids = {}
const names = {}

// The opener stand-in: an "xdg-open" first on the program's PATH that writes down its argument.
function openerStandIn() {
  bin = mkdtempSync(join(tmpdir(), 'lrv-opener-'))
  opened = join(bin, 'opened.txt')
  const script = join(bin, 'xdg-open')
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`)
  chmodSync(script, 0o755)
}

const openedPaths = () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : [])

// A query on the program's database through its SQL service, as the page sends it.
const sql = (query, values = []) => ipcCall(page, 'plugin:sql|select', { db: 'sqlite:lrv.db', query, values })

const answerOpenDialog = (path) => answerDialog(page, 'open', 'ok', path)

const importReport = (path) => importReports(page, [path])

async function openSettings(tab) {
  await page.getByTestId('topnav').locator('[data-section="settings"]').click()
  await page.getByTestId(`settings-tab-${tab}`).click()
}

async function screenshots(name, options = {}) {
  if (options.fullPage) await page.evaluate(() => window.scrollTo(0, 0))
  await themeShots(page, join(shots, `assistant-${name}`), options)
}

function drop(file, content) {
  writeFileSync(join(folder, file), typeof content === 'string' ? content : JSON.stringify(content))
}

const present = (file) => existsSync(join(folder, file))


const dialog = () => page.getByTestId('proposal-dialog')
const counts = async () =>
  (await sql('SELECT (SELECT COUNT(*) FROM reports) AS reports, (SELECT COUNT(*) FROM portfolios) AS portfolios'))[0]

before(async () => {
  mkdirSync(shots, { recursive: true })
  openerStandIn()
  cloud = await startLoopbackCloud({
    releases: [
      { version: '0.2.6', pub_date: '2025-06-01T12:00:00Z', notes: 'Assistant proposals reviewed in the frame.\n- <b>not bold</b>' },
      { version: '0.2.5', pub_date: '2025-05-02T08:00:00Z' },
    ],
  })
  serve = await startServe({ PATH: `${bin}:${process.env.PATH}`, LRV_CLOUD_URL: cloud.baseUrl })
  folder = join(serve.home, 'Documents', 'Lorvane Studio - Claude Code')
  browser = await launchBrowser()
  context = await browser.newContext({ viewport: { width: 1300, height: 860 } })
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: serve.origin })
  ;({ page, errors } = await openApp(context, serve))

  const reports = mkdtempSync(join(serve.home, 'reports-'))
  for (const [key, expert] of [
    ['alpha', 'Alpha EA'],
    ['beta', 'Beta EA'],
  ]) {
    const path = join(reports, `${key}.html`)
    writeFileSync(path, syntheticReport(syntheticTrades(6), { expert }))
    await importReport(path)
    const [row] = await sql('SELECT id, name FROM reports WHERE expert = $1', [expert])
    ids[key] = row.id
    names[key] = row.name
  }
  rmSync(reports, { recursive: true, force: true })
})

after(async () => {
  await browser?.close()
  await serve?.stop()
  await cloud?.close()
  if (bin) rmSync(bin, { recursive: true, force: true })
  assert.deepEqual(errors, [])
})

test('the General tab holds the cloud card and the updates card with the version history', async () => {
  await openSettings('general')
  await page.getByTestId('cloud-card').waitFor()
  await page.getByTestId('updates-changelog').click()
  const releases = page.getByTestId('release-item')
  await releases.nth(1).waitFor()
  assert.deepEqual(await page.getByTestId('release-version').allTextContents(), ['v0.2.6', 'v0.2.5'])
  assert.deepEqual(await page.getByTestId('release-date').allTextContents(), ['2025-06-01', '2025-05-02'])
  assert.equal(await page.getByTestId('release-notes').count(), 1)
  assert.equal(await releases.first().locator('b').count(), 0)
  await screenshots('general', { fullPage: true })
})

test('the working folder is set up with its guide and opened, and each command copies', async () => {
  await openSettings('claudecode')
  assert.equal(existsSync(folder), false)
  await page.getByTestId('cc-launch').click()
  const done = page.getByTestId('cc-launch-done')
  await done.waitFor()
  assert.equal(await done.locator('div').first().textContent(), 'Folder ready:')
  assert.equal(await page.getByTestId('cc-folder-path').textContent(), folder)
  const guide = readFileSync(join(folder, 'CLAUDE.md'), 'utf8')
  assert.deepEqual(
    guide.split('\n').filter((l) => l.startsWith('#')),
    ['# Lorvane Studio — Claude Code integration', '## Commands (all output JSON)', '## How to work', '## Limits'],
  )
  await until(() => openedPaths().length > 0, 'the opener')
  assert.deepEqual(openedPaths(), [folder])

  assert.deepEqual(await page.getByTestId('cc-command-text').allTextContents(), COMMANDS)
  const keys = ['cmd_list', 'cmd_show', 'cmd_portfolio', 'cmd_optimize', 'cmd_save']
  for (const [i, key] of keys.entries()) {
    const button = page.getByTestId(`cc-copy-${key}`)
    await button.click()
    await page.locator(`[data-testid="cc-copy-${key}"][data-copied="yes"]`).waitFor()
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), COMMANDS[i])
  }
  await page.locator('[data-copied="yes"]').waitFor({ state: 'detached' })
  await screenshots('claudecode', { fullPage: true })
})

test('a proposed portfolio is shown and created with its members in order', async () => {
  drop('proposed_portfolio.json', {
    kind: 'lrv-studio.portfolio-proposal',
    name: 'Claude mix',
    items: [
      { report_id: ids.beta, multiplier: 2, label: 'beta' },
      { report_id: 999, multiplier: 1 },
      { report_id: ids.alpha, multiplier: 0.5 },
    ],
  })
  await dialog().waitFor()
  assert.equal(await page.getByTestId('proposal-title').textContent(), 'Предложен портфель')
  assert.deepEqual(await page.getByTestId('proposal-item').allTextContents(), [`${names.beta}×2`, `${names.alpha}×0.5`])
  assert.equal((await page.getByTestId('proposal-missing').textContent()).trim(), 'Не найдены локально: 999')
  assert.equal(present('proposed_portfolio.json'), false)
  await screenshots('portfolio-proposal')
  await page.getByTestId('proposal-create').click()
  await dialog().waitFor({ state: 'detached' })
  const [portfolio] = await sql("SELECT id, name, description FROM portfolios WHERE name = 'Claude mix'")
  assert.equal(portfolio.description, 'Imported from Claude Code')
  assert.deepEqual(
    await sql('SELECT report_id, multiplier, sort_order FROM portfolio_items WHERE portfolio_id = $1 ORDER BY sort_order', [portfolio.id]),
    [
      { report_id: ids.beta, multiplier: 2, sort_order: 0 },
      { report_id: ids.alpha, multiplier: 0.5, sort_order: 1 },
    ],
  )
})

test('a proposed backtest with a symbol filter shows its deal count and is listed once created', async () => {
  drop('proposed_backtest.json', {
    kind: 'lrv-studio.backtest-proposal',
    name: 'Alpha, EURUSD only',
    source_report_id: ids.alpha,
    filter: { kind: 'symbol', keep: ['EURUSD'] },
    preview: { net_profit: 120.5, profit_factor: 1.4, max_dd_pct: 'n/a', return_dd: 2 },
  })
  await dialog().waitFor()
  assert.equal(await page.getByTestId('proposal-title').textContent(), 'Предложен бэктест')
  assert.equal(await page.getByTestId('proposal-source').textContent(), `из «${names.alpha}» · фильтр symbol: EURUSD`)
  // three EURUSD trades of two deals each
  assert.equal(await page.getByTestId('proposal-deals').textContent(), 'Сделок в новом бэктесте: 6')
  assert.equal((await page.getByTestId('proposal-preview').textContent()).trim(), 'net 120.5 · PF 1.4 · DD% — · Ret/DD 2')
  await screenshots('backtest-proposal')
  await page.getByTestId('proposal-create').click()
  await dialog().waitFor({ state: 'detached' })
  await page.getByTestId('topnav').locator('[data-section="backtests"]').click()
  await page.getByTestId('report-name').getByText('Alpha, EURUSD only', { exact: true }).waitFor()
  assert.deepEqual(await sql("SELECT source, symbol FROM reports WHERE name = 'Alpha, EURUSD only'"), [
    { source: 'optimizer', symbol: 'EURUSD' },
  ])
})

test('files that are no proposals or not yet JSON show nothing, faulty proposals show their error, a marked file and a hostile name show as text', async () => {
  const before = await counts()
  // the portfolio file is read first in a pass: once the backtest file has gone, it has been read
  drop('proposed_portfolio.json', '{"kind": "lrv-studio.portfolio-proposal", "name": ')
  drop('proposed_backtest.json', { kind: 'lrv-studio.portfolio-proposal', name: 'wrong kind', items: [] })
  await until(() => !present('proposed_backtest.json'), 'the wrong kind to be deleted')
  assert.equal(present('proposed_portfolio.json'), true)
  assert.equal(await dialog().count(), 0)
  // a file that is not JSON stays and shows nothing however long it stands, until it is fixed
  await page.waitForTimeout(8000)
  assert.equal(present('proposed_portfolio.json'), true)
  assert.equal(await dialog().count(), 0)
  drop('proposed_portfolio.json', { kind: 'lrv-studio.portfolio-proposal', name: 'Fixed', items: [] })
  await dialog().waitFor()
  assert.equal(await page.getByTestId('proposal-title').textContent(), 'Предложен портфель')
  assert.equal(await page.getByTestId('proposal-error').textContent(), 'В предложении нет позиций.')
  assert.equal(await page.getByTestId('proposal-create').isDisabled(), true)
  await until(() => !present('proposed_portfolio.json'), 'the shown file to go')
  await page.getByTestId('proposal-decline').click()
  await dialog().waitFor({ state: 'detached' })

  drop('proposed_backtest.json', {
    kind: 'lrv-studio.backtest-proposal',
    name: 'From nowhere',
    source_report_id: 987654,
    filter: { kind: 'symbol', keep: ['EURUSD'] },
  })
  await dialog().waitFor()
  assert.equal(await page.getByTestId('proposal-check-error').textContent(), 'Исходный бэктест #987654 не найден локально.')
  assert.equal(await page.getByTestId('proposal-create').isDisabled(), true)
  await page.getByTestId('proposal-decline').click()
  await dialog().waitFor({ state: 'detached' })

  const faulty = [
    [
      'proposed_portfolio.json',
      { kind: 'lrv-studio.portfolio-proposal', name: 'Too heavy', items: [{ report_id: ids.alpha, multiplier: 5000 }] },
      'Предложен портфель',
      'Позиция 1: нужны report_id (целое число больше 0) и multiplier от 0 до 1000.',
    ],
    [
      'proposed_backtest.json',
      { kind: 'lrv-studio.backtest-proposal', name: 'Keep as text', source_report_id: ids.alpha, filter: { kind: 'symbol', keep: 'EURUSD' } },
      'Предложен бэктест',
      'Фильтр предложения должен иметь kind (текст) и keep (список текстов).',
    ],
  ]
  for (const [file, content, title, error] of faulty) {
    drop(file, content)
    await dialog().waitFor()
    assert.equal(await page.getByTestId('proposal-title').textContent(), title)
    assert.equal(await page.getByTestId('proposal-error').textContent(), error)
    assert.equal(await page.getByTestId('proposal-create').isDisabled(), true)
    await until(() => !present(file), 'the shown file to go')
    await page.getByTestId('proposal-decline').click()
    await dialog().waitFor({ state: 'detached' })
  }
  assert.deepEqual(await counts(), before)

  // written with a byte-order mark, as some editors save
  drop(
    'proposed_portfolio.json',
    '\uFEFF' + JSON.stringify({ kind: 'lrv-studio.portfolio-proposal', name: '<b>x</b>', items: [{ report_id: ids.alpha, multiplier: 1 }] }),
  )
  await dialog().waitFor()
  assert.equal(await page.getByTestId('proposal-name').textContent(), '<b>x</b>')
  assert.equal(await dialog().locator('b').count(), 0)
  await page.getByTestId('proposal-decline').click()
  await dialog().waitFor({ state: 'detached' })
  await until(() => !present('proposed_portfolio.json'), 'the marked file to go')
  assert.deepEqual(await counts(), before)
})

test('a proposal file larger than 1 MiB cannot be read: it stays and shows nothing', async () => {
  const before = await counts()
  const proposal = { kind: 'lrv-studio.portfolio-proposal', name: 'Padded', items: [{ report_id: ids.alpha, multiplier: 1 }] }
  drop('proposed_portfolio.json', JSON.stringify(proposal) + ' '.repeat(2 * 1024 * 1024))
  await page.waitForTimeout(8000)
  assert.equal(await dialog().count(), 0)
  assert.equal(present('proposed_portfolio.json'), true)
  rmSync(join(folder, 'proposed_portfolio.json'))
  assert.deepEqual(await counts(), before)
})

test('a proposal picked by hand is reviewed and created on the settings page', async () => {
  const file = join(serve.home, 'Documents', 'picked-proposal.json')
  writeFileSync(
    file,
    JSON.stringify({
      kind: 'lrv-studio.portfolio-proposal',
      name: 'Picked by hand',
      items: [
        { report_id: ids.alpha, multiplier: 1 },
        { report_id: 4242, multiplier: 1 },
      ],
    }),
  )
  await openSettings('claudecode')
  await page.getByTestId('cc-import-pick').click()
  await answerOpenDialog(file)
  await page.getByTestId('cc-review').waitFor()
  assert.equal(await page.getByTestId('cc-review-name').textContent(), 'Picked by hand')
  assert.deepEqual(await page.getByTestId('cc-review-item').allTextContents(), [`${names.alpha}×1`])
  assert.equal((await page.getByTestId('cc-review-missing').textContent()).trim(), 'Not found locally (skipped): 4242')
  await page.getByTestId('cc-review').scrollIntoViewIfNeeded()
  await screenshots('import-review')
  // Enter on accept: the review leaves with it, and the file's button has the keyboard
  await page.getByTestId('cc-import-accept').focus()
  await page.keyboard.press('Enter')
  await page.getByTestId('cc-import-message').filter({ hasText: 'Portfolio from Claude Code created.' }).waitFor()
  assert.equal(await page.getByTestId('cc-review').count(), 0)
  assert.equal(await settled(() => focusedTestId(page), 'cc-import-pick'), 'cc-import-pick')
  assert.equal((await sql("SELECT COUNT(*) AS n FROM portfolios WHERE name = 'Picked by hand'"))[0].n, 1)
  assert.equal(existsSync(file), true)

  writeFileSync(file, JSON.stringify({ kind: 'lrv-studio.backtest-proposal', name: 'x' }))
  await page.getByTestId('cc-import-pick').click()
  await answerOpenDialog(file)
  await page.getByTestId('cc-import-message').filter({ hasText: 'Это не файл предложения lrv-studio.' }).waitFor()
})
