import { describe, expect, it } from 'vitest'
import type { DukaCoverage } from '../../src/instruments/dukaRecords'
import {
  doneTone,
  hasImportData,
  importArgs,
  importRange,
  importSymbolName,
  mt5Terminals,
  pickReference,
  type ImportForm,
} from '../../src/history/historyImport'
import { catalogInstruments, type CatalogInstrument } from '../../src/instruments/instrumentCatalog'
import type { TerminalInstance } from '../../src/terminal/terminalDiscovery'

const byName = (duka: string): CatalogInstrument => catalogInstruments.find((i) => i.duka === duka)!
const EURUSD = byName('EURUSD')
const BRENT = byName('BRENT.CMD/USD')

const D4 = Date.UTC(2024, 2, 4) / 1000
const D5 = Date.UTC(2024, 2, 5) / 1000
const coverage = (first: number | null, last: number | null, hours = 3): DukaCoverage => ({
  hours_cached: hours,
  hours_with_data: hours,
  bytes_on_disk: 100,
  first_unix: first,
  last_unix: last,
})

function terminal(fields: Partial<TerminalInstance>): TerminalInstance {
  return {
    platform: 'mt5',
    data_dir: '/d/A',
    install_dir: '/i/A',
    terminal_exe: '/i/A/terminal64.exe',
    broker_hint: 'A',
    installed: true,
    has_tester: true,
    ...fields,
  }
}

describe('mt5Terminals', () => {
  it('keeps installed MT5 terminals in discovery order, with or without a tester', () => {
    const list = [
      terminal({ data_dir: '/d/1' }),
      terminal({ data_dir: '/d/2', platform: 'mt4' }),
      terminal({ data_dir: '/d/3', installed: false }),
      terminal({ data_dir: '/d/4', has_tester: false }),
    ]
    expect(mt5Terminals(list).map((t) => t.data_dir)).toEqual(['/d/1', '/d/4'])
  })
})

describe('importSymbolName', () => {
  it.each([
    [EURUSD, '.lrv', 'EURUSD.lrv'],
    [EURUSD, '', 'EURUSD'],
    [EURUSD, ' x', 'EURUSD x'],
    [BRENT, '.lrv', 'BRENT.lrv'],
    [null, '.lrv', ''],
  ])('%j with %j is %j', (i, suffix, name) => {
    expect(importSymbolName(i, suffix)).toBe(name)
  })
})

describe('importRange', () => {
  it.each([
    ['typed dates, whole UTC days', '2024-03-04', '2024-03-05', { fromUnix: D4, toUnix: D5 + 86399 }],
    ['one day', '2024-03-04', '2024-03-04', { fromUnix: D4, toUnix: D4 + 86399 }],
    ['empty dates take the cached span', '', '', { fromUnix: D4 + 36000, toUnix: D5 + 50400 + 3600 }],
    ['an invalid date counts as empty', '2024-02-30', '', { fromUnix: D4 + 36000, toUnix: D5 + 50400 + 3600 }],
    ['a start after the end', '2024-03-05', '2024-03-04', null],
    ['a start after the cached end', '2024-03-07', '', null],
  ])('%s', (_name, from, to, range) => {
    expect(importRange(from, to, coverage(D4 + 36000, D5 + 50400))).toEqual(range)
  })
})

describe('hasImportData', () => {
  it.each([
    [undefined, false],
    [coverage(D4, D5, 0), false],
    [coverage(null, D5), false],
    [coverage(D4, null), false],
    [coverage(D4, D5), true],
  ])('%j has data: %j', (entry, has) => {
    expect(hasImportData(entry)).toBe(has)
  })
})

describe('pickReference', () => {
  const list = (...names: string[]) => names.map((name) => ({ name, path: '', watch: true }))
  it.each([
    [['EURUSD.c', 'EURUSDm'], 'EURUSD', 'EURUSD.c'],
    [['EURUSD.c', 'eurusd'], 'EURUSD', 'eurusd'],
    [['GBPUSD', 'EurUsd.pro'], 'EURUSD', 'EurUsd.pro'],
    [['GBPUSD', 'XAUUSD'], 'EURUSD', null],
    [[], 'EURUSD', null],
  ])('in %j, %j gives %j', (names, wanted, found) => {
    expect(pickReference(list(...names), wanted)).toBe(found)
  })
})

describe('doneTone', () => {
  it.each([
    [true, 'OK ticks 8 (bars auto from ticks)', 'ok'],
    [true, 'OK ticks 12', 'ok'],
    [false, 'OK ticks 8 (errors r=0 t=1 last=5310)', 'warning'],
    [true, 'OK ticks 8 (errors t=1 last=5310)', 'warning'],
    [false, 'ERROR: cannot open csv LRV\\lrv_import_EURUSD.lrv.csv', 'error'],
    [false, '', 'error'],
  ])('ok %j, %j: %s', (ok, message, tone) => {
    expect(doneTone({ done: true, ok, message })).toBe(tone)
  })
})

describe('importArgs', () => {
  const form: ImportForm = {
    instrument: BRENT,
    terminalExe: '/i/A/terminal64.exe',
    dataDir: '/d/A',
    destDir: '/cache',
    suffix: '.lrv',
    group: 'Dukascopy',
    reference: 'BRENT.c',
    digitsText: '2',
    kind: 'm1',
    range: { fromUnix: D4, toUnix: D5 },
    gmtText: '3',
    dst: 'eu',
    force: true,
    account: '1234567|Broker-Demo',
  }

  it('sends the storage name, the custom name and the account', () => {
    expect(importArgs(form)).toEqual({
      terminalExe: '/i/A/terminal64.exe',
      dataDir: '/d/A',
      destDir: '/cache',
      dukaSymbol: 'BRENTCMDUSD',
      symbolName: 'BRENT.lrv',
      group: 'Dukascopy',
      reference: 'BRENT.c',
      digits: 2,
      kind: 'm1',
      fromUnix: D4,
      toUnix: D5,
      gmtOffset: 3,
      dst: 'eu',
      force: true,
      login: '1234567',
      server: 'Broker-Demo',
    })
  })

  it.each([
    ['', 3],
    ['0', 3],
    ['abc', 3],
    ['-2', 3],
    ['5', 5],
    ['4.7', 4],
  ])('digits %j are sent as %j', (digitsText, digits) => {
    expect(importArgs({ ...form, digitsText }).digits).toBe(digits)
  })

  it('sends the default group for an empty one, null login and server for the current account', () => {
    const args = importArgs({ ...form, group: '', account: '', gmtText: 'x', dst: '' })
    expect(args).toMatchObject({ group: 'Dukascopy', login: null, server: null, gmtOffset: 0, dst: 'us' })
  })
})
