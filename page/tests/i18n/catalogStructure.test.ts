import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { messageCatalogs, type LanguageCode } from '../../src/i18n/messageCatalogs'
import { WEB_SITE_URL } from '../../src/app/webSite'
import { flattenCatalog, placeholders } from './flattenCatalog'

// The cloud service's host as the core's configuration names it.
const CLOUD_HOST = /default_cloud_url = "https:\/\/([^/"]+)/.exec(
  readFileSync(join(__dirname, '../../../src/host/cloud_endpoint.h'), 'utf8'),
)![1]

const SHORTER: LanguageCode[] = ['de', 'fr', 'es', 'pt', 'it', 'uk', 'ms', 'id']

const SECTIONS = [
  'app', 'launcher', 'models', 'picker', 'modal', 'reports', 'status', 'dashboard', 'analysis', 'days',
  'chart', 'ta', 'trades', 'corr', 'mc', 'pdf', 'sidebar', 'nav', 'bts', 'pfs', 'opt', 'settings',
  'updates', 'cc', 'duka',
]

const SECTION_SIZES: Record<string, [number, number]> = {
  app: [1, 1], launcher: [32, 16], models: [5, 5], picker: [7, 5], modal: [10, 10], reports: [12, 12],
  status: [32, 31], dashboard: [70, 70], analysis: [17, 17], days: [7, 7], chart: [36, 24], ta: [21, 21],
  trades: [23, 23], corr: [19, 18], mc: [28, 28], pdf: [45, 45], sidebar: [5, 5], nav: [8, 6],
  bts: [81, 64], pfs: [28, 28], opt: [59, 44], settings: [55, 20], updates: [14, 14], cc: [27, 0],
  duka: [97, 0],
}

// Keys that English and Russian hold and the eight other languages leave out (besides cc and duka).
const ONLY_EN_RU: Record<string, string> = {
  launcher:
    'leverage delay delayNone delayRandom delay1 delay10 delay50 delay100 delay500 delay1000 recentTests ' +
    'cardTitle manualSymbolHint manualSymbolPlaceholder clearSymbols symbolsCleared',
  picker: 'searchSymbol searchExpert',
  status: 'symbolsTermRunning',
  chart: 'resize ticks dukaNoDir dukaNoData reconSource source dataKind dukaHint terminal account symbolMapping cancel',
  corr: 'byBacktest',
  nav: 'importHtml duka',
  bts:
    'importingN cloudResync cloudSynced cloudNeverSynced listMode_sidebar listMode_bottom listMode_hidden count ' +
    'switchToBottom switchToSidebar filterGroup tabBacktests tabPortfolios pfMembers thItems ungroup newGroupPrompt',
  opt:
    'selectAll deselectAll resultN topN topAll variants variantsCapped usedCount balDdAbs balDdPct eqDdAbs ' +
    'eqDdPct done srcBacktest srcBacktestHint',
  settings:
    'tabGeneral tabClaudeCode listMode listSidebar listBottom listHidden themeClassic tabInterface style ' +
    'styleModern styleClassic dukaTitle dukaDir dukaNoDir dukaChoose dukaDefault dukaThreads dukaThreadsHint ' +
    'dukaGmt dukaGmtHint dukaDst dukaDstHint dstEu dstUs dstOff dukaSize dukaClearAll dukaClearAllConfirm ' +
    'dukaClearAllDone dukaScan dukaScanning dukaScanResult dukaScanEmpty dukaScanSym dukaScanHint',
}

// Keys that the eight may carry in their own language.
const OWN_LANGUAGE: Record<string, string> = {
  launcher:
    'terminal account accountDefault expert paramsLink symbol refresh exporting period mode deposit testPeriod ' +
    'start stop useParams terminalRunningWarn',
  nav: 'tester backtests portfolios optimizer settings',
  bts:
    'newPortfolio newGroup upload searchPh allSources allGroups sortLbl sortRecent move makePortfolio delete ' +
    'cancel save uploadCloud cloudBusy inCloud showLocal showCloud cloudEmpty',
  pfs: 'empty cloudEmpty',
  settings:
    'pageTitle cloudDesc apiKey apiKeyPh connect checking disconnect connected account errUnauthorized ' +
    'errNetwork errServer notConfigured uiTitle language theme themeLight themeDark themeSystem',
  updates:
    'title autoLabel checkLabel check checking upToDate found install downloading restart readyBanner ' +
    'changelog loading noReleases',
}

// Keys that read in English in some of the eight although the others translate them.
const ENGLISH_IN: Record<string, LanguageCode[]> = {
  'bts.upload': ['ms'],
  'bts.showLocal': ['fr', 'es', 'pt'],
  'bts.showCloud': ['de', 'fr', 'it', 'id'],
}

// Russian texts that read as in English.
const RUSSIAN_AS_ENGLISH = [
  'dashboard.maxBalanceDd', 'dashboard.maxEquityDd', 'ta.charts.longShortPl', 'trades.cols.idx',
  'trades.cols.pl', 'trades.cols.plPct', 'pdf.footer', 'pdf.payout', 'pdf.shortWon', 'pdf.longWon',
  'bts.thStrategy', 'bts.thSymbol', 'bts.thTf', 'bts.thNetProfit', 'bts.thTrades', 'bts.thWins', 'bts.thPf',
  'bts.thStability', 'bts.thSymmetry', 'bts.thDd', 'bts.thMaxDdPct', 'bts.thWl', 'bts.thRetDd',
  'bts.thAvgWin', 'bts.thAvgLoss', 'pfs.thMul', 'duka.pageTitle', 'settings.cloudTitle',
]

const NO_COUNT_IN_SHORTER = ['launcher.expert', 'launcher.useParams']

const fullKeys = (table: Record<string, string>) =>
  new Set(Object.entries(table).flatMap(([section, keys]) => keys.split(' ').map((k) => `${section}.${k}`)))

const english = flattenCatalog(messageCatalogs.en)
const englishText = new Map(english)
const englishKeys = english.map(([key]) => key)
const onlyEnRu = fullKeys(ONLY_EN_RU)
const ownLanguage = fullKeys(OWN_LANGUAGE)
const shorterKeys = englishKeys.filter(
  (key) => !key.startsWith('cc.') && !key.startsWith('duka.') && !onlyEnRu.has(key),
)

describe('catalog structure', () => {
  it('lists the catalogs in storage order', () => {
    expect(Object.keys(messageCatalogs)).toEqual(['en', 'ru', 'de', 'fr', 'es', 'pt', 'it', 'uk', 'ms', 'id'])
  })

  it('holds 739 English keys in the section order, with the section sizes', () => {
    expect(englishKeys).toHaveLength(739)
    expect(Object.keys(messageCatalogs.en)).toEqual(SECTIONS)
    for (const section of SECTIONS) {
      const size = englishKeys.filter((key) => key.startsWith(section + '.')).length
      expect([section, size]).toEqual([section, SECTION_SIZES[section][0]])
    }
  })

  it('has the two groups a level deeper and the weekdays 1 to 7', () => {
    expect(englishKeys.filter((key) => key.startsWith('ta.charts.'))).toHaveLength(15)
    expect(englishKeys.filter((key) => key.startsWith('trades.cols.'))).toHaveLength(18)
    expect(Object.keys(messageCatalogs.en.days)).toEqual(['1', '2', '3', '4', '5', '6', '7'])
    expect(englishKeys.filter((key) => key.split('.').length === 3).length).toBe(33)
  })

  it('gives Russian exactly the English keys in the English order', () => {
    expect(flattenCatalog(messageCatalogs.ru).map(([key]) => key)).toEqual(englishKeys)
  })

  it('gives each of the eight the same 514 keys in the English order', () => {
    expect(shorterKeys).toHaveLength(514)
    for (const code of SHORTER) {
      const keys = flattenCatalog(messageCatalogs[code]).map(([key]) => key)
      expect([code, keys]).toEqual([code, shorterKeys])
    }
    for (const section of SECTIONS) {
      const size = shorterKeys.filter((key) => key.startsWith(section + '.')).length
      expect([section, size]).toEqual([section, SECTION_SIZES[section][1]])
    }
  })

  it('keeps the placeholders of the English text in every translation', () => {
    for (const code of Object.keys(messageCatalogs) as LanguageCode[]) {
      for (const [key, text] of flattenCatalog(messageCatalogs[code])) {
        const expected =
          SHORTER.includes(code) && NO_COUNT_IN_SHORTER.includes(key) ? [] : placeholders(englishText.get(key)!)
        expect([code, key, placeholders(text)]).toEqual([code, key, expected])
      }
    }
  })

  it('holds only one-line texts without outer blanks or reserved characters outside placeholders', () => {
    for (const code of Object.keys(messageCatalogs) as LanguageCode[]) {
      for (const [key, text] of flattenCatalog(messageCatalogs[code])) {
        const bare = text.replace(/\{[A-Za-z_][A-Za-z0-9_$-]*\}/g, '')
        const faults = [
          text.length === 0 && 'empty',
          text !== text.trim() && 'outer blank',
          /[\r\n]/.test(text) && 'line break',
          /[{}@|\\<>]/.test(bare) && 'reserved character',
          text.includes('...') && 'three full stops',
        ].filter(Boolean)
        expect([code, key, faults]).toEqual([code, key, []])
      }
    }
  })

  it('translates in the eight only the keys they may carry in their own language', () => {
    for (const code of SHORTER) {
      const own = flattenCatalog(messageCatalogs[code])
        .filter(([key, text]) => text !== englishText.get(key))
        .map(([key]) => key)
      expect(own.filter((key) => !ownLanguage.has(key) || ENGLISH_IN[key]?.includes(code))).toEqual([])
      expect(own.length).toBeGreaterThanOrEqual(67)
      expect(own.length).toBeLessThanOrEqual(75)
      for (const key of NO_COUNT_IN_SHORTER) expect(own).toContain(key)
    }
  })

  it('keeps product and host names and the named Russian texts as they stand', () => {
    for (const code of Object.keys(messageCatalogs) as LanguageCode[]) {
      const texts = new Map(flattenCatalog(messageCatalogs[code]))
      expect(texts.get('settings.cloudTitle')).toBe('Lorvane Cloud')
      expect(texts.get('settings.errUnauthorized')).toContain('Lorvane')
      expect(texts.get('settings.cloudDesc')).toContain(CLOUD_HOST)
      expect(texts.get('pdf.footer')).toBe(`${new URL(WEB_SITE_URL).host} · Lorvane Studio`)
    }
    const russian = new Map(flattenCatalog(messageCatalogs.ru))
    for (const key of RUSSIAN_AS_ENGLISH) expect([key, russian.get(key)]).toEqual([key, englishText.get(key)])
    const asEnglish = [...russian].filter(([key, text]) => text === englishText.get(key)).length
    expect(asEnglish).toBeLessThanOrEqual(36)
  })

  it('follows the typographic conventions of the English texts', () => {
    const texts = english.map(([, text]) => text)
    expect(texts.filter((t) => t.includes('…'))).toHaveLength(36)
    expect(texts.filter((t) => t.startsWith('✅ '))).toHaveLength(4)
    expect(texts.filter((t) => t.startsWith('\u26a0\ufe0f '))).toHaveLength(4)
    expect(texts.filter((t) => t.includes('⚠') && !t.startsWith('\u26a0\ufe0f '))).toEqual([])
    expect(Math.max(...texts.map((t) => t.length))).toBe(199)
    const looseDashes = english.filter(([, text]) =>
      [...text].some((c, i, all) => c === '—' && ((i > 0 && all[i - 1] !== ' ') || (i < all.length - 1 && all[i + 1] !== ' '))),
    )
    expect(looseDashes).toEqual([])
    expect(texts.filter((t) => t.includes('—')).length).toBeGreaterThanOrEqual(28)
  })

  it('names the symbol export time limit of 90 seconds', () => {
    expect(messageCatalogs.en.status.symbolsTimeout).toBe('\u26a0\ufe0f Symbols export did not finish within 90s')
    expect(messageCatalogs.ru.status.symbolsTimeout).toContain('90')
  })

  it('cannot be changed at run time', () => {
    const status = messageCatalogs.en.status as Record<string, string>
    expect(() => {
      status.stopped = 'changed'
    }).toThrow(TypeError)
    expect(messageCatalogs.en.status.stopped).toBe('Stopped')
  })
})
