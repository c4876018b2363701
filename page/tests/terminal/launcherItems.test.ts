import { describe, expect, it } from 'vitest'
import type { TerminalInstance } from '../../src/terminal/terminalDiscovery'
import {
  accountDisplay,
  accountItems,
  expertDisplay,
  expertItems,
  expertName,
  runMissingKey,
  splitAccount,
  symbolItems,
  terminalLabel,
  testerDate,
  usableTerminals,
} from '../../src/terminal/launcherItems'

function terminal(fields: Partial<TerminalInstance>): TerminalInstance {
  return {
    platform: 'mt5',
    data_dir: 'C:\\Users\\t\\AppData\\Roaming\\MetaQuotes\\Terminal\\ABC',
    install_dir: 'C:\\Program Files\\Broker',
    terminal_exe: 'C:\\Program Files\\Broker\\terminal64.exe',
    broker_hint: 'Broker',
    installed: true,
    has_tester: true,
    ...fields,
  }
}

describe('terminals', () => {
  it('offers installed MetaTrader 5 terminals with a tester, in discovery order', () => {
    const list = [
      terminal({ data_dir: 'a', has_tester: false }),
      terminal({ data_dir: 'b' }),
      terminal({ data_dir: 'c', installed: false, terminal_exe: null }),
      terminal({ data_dir: 'd', platform: 'mt4' }),
      terminal({ data_dir: 'e' }),
    ]
    expect(usableTerminals(list).map((t) => t.data_dir)).toEqual(['b', 'e'])
  })

  it.each([
    ['Broker', 'Broker'],
    [null, 'C:\\Users\\t\\AppData\\Roaming\\MetaQuotes\\Terminal\\ABC'],
    ['', 'C:\\Users\\t\\AppData\\Roaming\\MetaQuotes\\Terminal\\ABC'],
  ])('a broker hint %j is shown as %j', (hint, label) => {
    expect(terminalLabel(terminal({ broker_hint: hint }))).toBe(label)
  })
})

describe('what a run lacks', () => {
  const t = terminal({})
  it.each([
    ['no terminal was discovered', [], null, 'E', 'S', 'duka.mt5NoTerminals'],
    ['none is chosen', [t], null, 'E', 'S', 'duka.mt5NoTerminals'],
    ['the chosen one has no executable', [t], terminal({ terminal_exe: null }), 'E', 'S', 'duka.mt5NoTerminal'],
    ['no expert', [t], t, '', 'S', 'picker.selectExpert'],
    ['no symbol', [t], t, 'E', '', 'picker.selectSymbol'],
    ['the terminal before the expert and the symbol', [], null, '', '', 'duka.mt5NoTerminals'],
    ['nothing', [t], t, 'E', 'S', null],
  ] as const)('%s', (_case, terminals, chosen, expert, symbol, key) => {
    expect(runMissingKey(terminals, chosen, expert, symbol)).toBe(key)
  })
})

describe('accounts', () => {
  it.each([
    ['', '', ''],
    ['123|Demo-Server', '123', 'Demo-Server'],
    ['123', '123', ''],
    ['123|A|B', '123', 'A|B'],
  ])('%j splits into login %j and server %j', (value, login, server) => {
    expect(splitAccount(value)).toEqual({ login, server })
  })

  it('groups accounts by server and shows the chosen one as login @ server', () => {
    const items = accountItems([
      { login: '42', server: 'Live-1', last_seen_ms: 2 },
      { login: '7', server: 'Demo', last_seen_ms: 1 },
    ])
    expect(items).toEqual([
      { id: '42|Live-1', label: '42', parts: ['Live-1', '42'] },
      { id: '7|Demo', label: '7', parts: ['Demo', '7'] },
    ])
    expect(accountDisplay('42|Live-1', 'default')).toBe('42 @ Live-1')
    expect(accountDisplay('', 'default')).toBe('default')
  })
})

describe('experts', () => {
  it('places experts by their folders and names them with ".ex5"', () => {
    expect(expertItems([{ rel_path: 'Trend\\Deep\\MyEA', name: 'MyEA' }, { rel_path: 'Solo', name: 'Solo' }])).toEqual([
      { id: 'Trend\\Deep\\MyEA', label: 'MyEA.ex5', parts: ['Trend', 'Deep', 'MyEA'] },
      { id: 'Solo', label: 'Solo.ex5', parts: ['Solo'] },
    ])
    expect(expertDisplay('Trend\\MyEA', 'pick')).toBe('Trend\\MyEA.ex5')
    expect(expertDisplay('', 'pick')).toBe('pick')
  })

  it.each([
    ['Trend\\Deep\\MyEA', 'MyEA'],
    ['Solo', 'Solo'],
    ['', ''],
  ])('the expert %j is named %j for its parameters', (relPath, name) => {
    expect(expertName(relPath)).toBe(name)
  })
})

describe('symbols', () => {
  it.each([
    ['Forex\\Majors\\EURUSD', 'EURUSD', ['Forex', 'Majors', 'EURUSD']],
    ['Forex\\Majors', 'EURUSD', ['Forex', 'Majors', 'EURUSD']],
    ['\\Metals\\\\XAUUSD\\', 'XAUUSD', ['Metals', 'XAUUSD']],
    ['', 'US30', ['US30']],
  ])('the path %j of %j gives the parts %j', (path, name, parts) => {
    expect(symbolItems([{ name, path, watch: false }])).toEqual([{ id: name, label: name, parts }])
  })
})

describe('testerDate', () => {
  it.each([
    ['2025-01-01', '2025.01.01'],
    ['2025-03-01', '2025.03.01'],
    ['', ''],
  ])('%j is sent as %j', (iso, text) => {
    expect(testerDate(iso)).toBe(text)
  })
})
